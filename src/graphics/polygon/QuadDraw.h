#pragma once
// Quad drawing for the drawing interface: picks the quad kernel for a blend
// mode, source kind and opacity (dedicated kernels for modes 1 to 6, the
// operation-driven ones for the others) so that a draw call that has
// prepared its corners only makes one call. Corners and texture corners are
// 16.16, in the order top-left, top-right, bottom-right, bottom-left (as
// PrepareQuadDraw gives them); corner i takes texture corner i. Nothing is
// drawn for an opacity or alpha of 0, a mode outside 1..28 or a buffer
// without pixels.

#include <cstdint>

#include "graphics/Rect.h"
#include "graphics/kernels/BlendMode.h"

class PixelBuffer;

// Nearest sampling; opacity byte 1..255.
void DrawQuadImage(PixelBuffer& dst, const PointI dest[4], const RectI* clip, const PixelBuffer& src,
                   const PointI tex[4], int32_t blend_mode, int32_t opacity);
// Bilinear sampling ("Normal" through the bilinear quad kernels); src_rect
// bounds the neighbours of the other modes (null: the whole source).
void DrawQuadImageBilinear(PixelBuffer& dst, const PointI dest[4], const RectI* clip, const PixelBuffer& src,
                           const PointI tex[4], int32_t blend_mode, int32_t opacity, const RectI* src_rect);
// Any operation (tints, masks, wrapped modes) with the coverage source of
// the source's alpha and the opacity.
void DrawQuadImageOperation(const PixelOperation& op, PixelBuffer& dst, const PointI dest[4], const RectI* clip,
                            const PixelBuffer& src, const PointI tex[4], int32_t opacity, bool bilinear,
                            const RectI* src_rect);
// Texels multiplied by the colour, its alpha acting as opacity.
void DrawQuadImageTinted(PixelBuffer& dst, const PointI dest[4], const RectI* clip, const PixelBuffer& src,
                         const PointI tex[4], uint32_t colour, int32_t blend_mode);
// A quad of one colour; its alpha byte is the strength.
void FillQuadColor(PixelBuffer& dst, const PointI dest[4], const RectI* clip, uint32_t colour, int32_t blend_mode);

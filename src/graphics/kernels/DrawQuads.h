#pragma once
// The quad cases of the drawing interface (rotated, mirrored, skewed or
// flipped placements, and the polygon draw calls), internal to Draw.cpp: the
// preparation of the quad record and the choice among the quad kernels.

#include <cstdint>

#include "graphics/Rect.h"
#include "graphics/kernels/BlendMode.h"
#include "graphics/kernels/BlitKernels.h"
#include "graphics/polygon/PolygonKernels.h"

class PixelBuffer;
class Transform2D;

// A quad record with its own corner storage (the record points into it, so
// the object must not be copied once made).
struct PreparedQuad {
  PointI dest[4];
  PointI texture[4];
  uint8_t opacity = 0;
  QuadRecord record;

  PreparedQuad() = default;
  PreparedQuad(const PreparedQuad&) = delete;
  PreparedQuad& operator=(const PreparedQuad&) = delete;
  void Link(PixelBuffer& dst, const RectI* clip, const PixelBuffer* src);
};

// PrepareQuadDraw (nearest) or PrepareQuadDrawBilinear into q; false when
// nothing is to be drawn.
bool PrepareQuad(PreparedQuad& q, bool bilinear, PixelBuffer& dst, const PixelBuffer& src, const Transform2D& t,
                 const RectI* src_rect, const RectI* clip, bool flip_x, bool flip_y);
// The corners of a width x height rectangle placed by t; false when the size
// has no 16.16 form.
bool PrepareFillQuad(PreparedQuad& q, PixelBuffer& dst, const Transform2D& t, int32_t width, int32_t height,
                     const RectI* clip);

// The dedicated textured-quad kernels by source kind and opacity byte.
void MapQuadDedicated(KernelMode mode, bool alpha, int32_t o, const QuadRecord& q);
void MapQuadBilinearNormal(bool alpha, int32_t o, const QuadRecord& q);
// The dedicated filled-quad kernels with alpha a (1..255).
void FillQuadDedicated(KernelMode mode, uint32_t colour, int32_t a, const QuadRecord& q);

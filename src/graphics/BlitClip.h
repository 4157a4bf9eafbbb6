#pragma once
// The geometry every kernel runs inside: the clip of a one-to-one copy and
// the two mappings of a scaled copy (nearest and bilinear sampling). After a
// true answer the kernels touch only destination pixels inside the
// destination and the clip, over source pixels that exist.

#include <cstdint>

#include "graphics/Rect.h"

class PixelBuffer;

// One-to-one copy: the source rectangle (or the whole source) with its
// top-left corner at (x, y) of the destination, cut to the destination, the
// clip and the source. outSrcRect has the size of outDstRect.
bool ClipBlitRects(const PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect,
                   const RectI* clip, RectI& out_dst_rect, RectI& out_src_rect);

// Start addresses and row skips (in pixels) for two equally sized rectangles.
void GetBlitPointers(PixelBuffer& dst, const PixelBuffer& src, const RectI& dst_rect, const RectI& src_rect,
                     const uint32_t*& out_src_pixel, uint32_t*& out_dst_pixel, int32_t& out_src_skip,
                     int32_t& out_dst_skip);

// ClipBlitRects, then GetBlitPointers; false when nothing is to be drawn.
bool ClipBlit(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect,
              const RectI* clip, RectI& out_dst_rect, RectI& out_src_rect, const uint32_t*& out_src_pixel,
              uint32_t*& out_dst_pixel, int32_t& out_src_skip, int32_t& out_dst_skip);

// Nearest sampling of a scaled copy. For destination row j (0 at
// outDstRect.top) the source row is (startY + j*stepY) >> 16; for column i
// the source column is outSrcRect.left + ((startX + i*stepX) >> 16).
// src_rect, dst_rect and clip are optional (null: the whole buffer, no clip).
bool ClipStretchBlit(const PixelBuffer& dst, const PixelBuffer& src, const RectI* src_rect, const RectD* dst_rect,
                     const RectI* clip, RectI& out_dst_rect, RectI& out_src_rect, Fixed16& out_step_x,
                     Fixed16& out_step_y, Fixed16& out_start_x, Fixed16& out_start_y);

// Bilinear sampling of a scaled copy: absolute 16.16 source positions of the
// upper-left of the four neighbours (pixel centres at whole + 0.5); they may
// lie just outside the source near its edges, where the kernels clamp.
bool ClipBilinearStretch(const PixelBuffer& dst, const PixelBuffer& src, const RectI* src_rect,
                         const RectD* dst_rect, const RectI* clip, RectI& out_dst_rect, RectI& out_src_rect,
                         Fixed16& out_step_x, Fixed16& out_step_y, Fixed16& out_start_x, Fixed16& out_start_y);

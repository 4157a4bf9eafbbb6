#pragma once
// The mask-transition kernels behind UniversalTransit: a grey mask picture
// (its blue byte) decides pixel by pixel, as a function of the progress, how
// much of the source is drawn over the target, with a soft band `fade`
// levels wide. At progress 0 the whole source is drawn, at progress 1
// nothing; pixels with a higher mask value go later.
//
// The drawn rectangle is the overlap of the source rectangle placed at
// (dx, dy), the mask placed at (mask_x, mask_y), the target and the clip.
// A fade of 0 or less draws nothing.
//
// Each kernel has the plain path (the reference) and the "MMX" path (level
// clamped to 0..255, all four channels blended with weight w against
// 256 - w); the path follows the blitters' choice (IsUseMMX and the
// processor).

#include <cstdint>

#include "graphics/Rect.h"
#include "graphics/kernels/KernelPaths.h"

class PixelBuffer;

// Source without alpha, opacity byte 255 or more.
void MaskTransitionOpaque(PixelBuffer& target, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect,
                          const RectI* clip, const PixelBuffer& mask, int32_t fade, int32_t mask_x, int32_t mask_y,
                          double progress);
// Source without alpha, opacity byte below 255.
void MaskTransitionFaded(PixelBuffer& target, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect,
                         const RectI* clip, const PixelBuffer& mask, int32_t fade, int32_t mask_x, int32_t mask_y,
                         double progress, int32_t opacity);
// Source with alpha.
void MaskTransitionAlpha(PixelBuffer& target, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect,
                         const RectI* clip, const PixelBuffer& mask, int32_t fade, int32_t mask_x, int32_t mask_y,
                         double progress, int32_t opacity);

// The same kernels on an explicit path (the tests compare the two).
enum class MaskTransitionKind : uint8_t { kOpaque, kFaded, kAlpha };
void MaskTransitionOnPath(KernelPath path, MaskTransitionKind kind, PixelBuffer& target, int32_t dx, int32_t dy,
                          const PixelBuffer& src, const RectI* src_rect, const RectI* clip, const PixelBuffer& mask,
                          int32_t fade, int32_t mask_x, int32_t mask_y, double progress, int32_t opacity);

// The level of a mask value: (m x K - offset) >> 8 with K = 65536 div fade
// and offset = trunc((fade + 256) x progress x K - 65536).
struct MaskLevel {
  int32_t k = 0;
  int32_t offset = 0;
  MaskLevel(int32_t fade, double progress);
  int32_t Level(uint32_t m) const { return (static_cast<int32_t>(m & 0xFF) * k - offset) >> 8; }
};

#pragma once
// The separable blur passes behind the script's Blur command: three
// weightings ("Box" 1, "Stack" 2, "Gaus" 3), each as a horizontal pass (A,
// along rows) and a vertical pass (B, along columns).
//
// Every pass draws the source rectangle (null: the whole source) with its
// top-left corner at (dx, dy) of the destination, each pixel the weighted
// average of the source pixels within distance r along the pass. With
// overflow set the result spreads r pixels beyond the picture's edges, in the
// edge colour fading to alpha 0. Alpha is averaged over the whole window
// (pixels that do not count as transparent), colour over the pixels that
// count only, so transparent black never darkens a blurred edge.

#include <cstdint>

#include "graphics/Rect.h"

class PixelBuffer;

// Radii above this are treated as this radius: a window far wider than any
// picture gives the same edge-repeated result while keeping every sum inside
// 64 bits.
constexpr int32_t kMaxBlurRadius = 32767;

// The multiplier by which the 512-bit "Box" code divides a colour sum s by
// the number c of counted pixels in its window (1 <= c <= 255, so
// 0 <= s <= 255·c): (s × BoxCountMultiplier(c)) >> 24 is s / c rounded down.
// With M = ceil(2^24 / c) = (2^24 + e) / c, 0 <= e < c, s·M / 2^24 is
// s / c + s·e / (c·2^24); with s = q·c + f (f <= c − 1) the floor stays q
// while s·e < 2^24, and s·e < 255·c² <= 255³ < 2^24. The product stays below
// 2^32 (255·2^24 + 255·c). 0 for no counted pixel (colour 0).
constexpr uint32_t BoxCountMultiplier(int32_t c) {
  return c <= 0 ? 0u : ((uint32_t{1} << 24) + static_cast<uint32_t>(c) - 1) / static_cast<uint32_t>(c);
}

enum class BlurType : int32_t { kBox = 1, kStack = 2, kGaus = 3 };

void BlurPass1A(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow);
void BlurPass1B(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow);
void BlurPass2A(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow);
void BlurPass2B(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow);
void BlurPass3A(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow);
void BlurPass3B(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow);

// The pass of a type and direction (horizontal when true).
void BlurPass(BlurType type, bool horizontal, PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src,
              const RectI* src_rect, int32_t r, uint8_t overflow);

// Grows a rectangle by dx on the left and right and by dy on the top and
// bottom.
inline void InflateRect(RectI& rect, int32_t dx, int32_t dy) {
  rect.left -= dx;
  rect.top -= dy;
  rect.right += dx;
  rect.bottom += dy;
}

// The whole blur as the Blur command runs it: pass A alone when only the
// horizontal radius is positive, pass B alone when only the vertical one is,
// and with both pass A into a temporary picture enlarged by the spread
// (the radius with overflow, else 0) and pass B from it. The temporary has
// alpha when overflow is set or the source has alpha. Nothing happens when
// both radii are 0 or below.
void BlurImage(BlurType type, PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src,
               const RectI* src_rect, int32_t radius_x, int32_t radius_y, uint8_t overflow);

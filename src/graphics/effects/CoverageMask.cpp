/*
 * Blends a colour into pictures through coverage masks, and prepares those masks by extracting
 * alpha, tinting, shrinking and blurring. The compositing loops check the buffers, fetch one
 * coverage value per pixel and hand it to the over or behind rule; both rules reduce to a pair of
 * weights that Lay averages. Buffers that are not created, or whose sizes do not fit together,
 * leave the target untouched without any report. Nothing is kept between calls, so a caller chains
 * steps purely through the buffers it passes.
 */
#include "graphics/effects/CoverageMask.h"

#include <algorithm>

#include "graphics/PixelBuffer.h"

namespace {

// Weighted average of two colours, with the sum of the weights as the new alpha. Both callers keep
// that sum within 255 for coverage up to 255, so the byte masks cut nothing off. With weights 64
// and 95, channels 100 and 200 give (200 x 95 + 100 x 64) / 159 = 159.
uint32_t Lay(uint32_t pixel, uint32_t colour, uint32_t wc, uint32_t wp) {
  const uint32_t t = (wc + wp) & 0xFF;
  // Also guards the division below.
  if (t == 0) return pixel;
  uint32_t out = t << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t ch = (pixel >> shift) & 0xFF, cc = (colour >> shift) & 0xFF;
    out |= (((ch * wp + cc * wc) / t) & 0xFF) << shift;
  }
  return out;
}

bool SameSize(const PixelBuffer& a, const PixelBuffer& b) {
  return a.IsCreated() && b.IsCreated() && a.Width() == b.Width() && a.Height() == b.Height();
}

// The exact factor of two keeps row 2y + 1 and column 2x + 1 inside the mask for every target
// pixel, so Average2x2 needs no bounds checks.
bool DoubleSize(const PixelBuffer& target, const PixelBuffer& mask) {
  return target.IsCreated() && mask.IsCreated() && mask.Width() == 2 * target.Width() &&
         mask.Height() == 2 * target.Height();
}

// Adds whole pixel words, so the mask must hold nothing above its low byte: four coverages sum to
// at most 1020, which uses bits 8 and 9, and stray bits there would corrupt the mean. Values 255,
// 255, 0, 0 give 510 >> 2 = 127.
uint32_t Average2x2(const PixelBuffer& mask, int32_t x, int32_t y) {
  const uint32_t* r0 = mask.Row(2 * y) + 2 * x;
  const uint32_t* r1 = mask.Row(2 * y + 1) + 2 * x;
  return ((r0[0] + r0[1] + r1[0] + r1[1]) >> 2) & 0xFF;
}

}  // namespace

// An opaque pixel stays opaque: its weight becomes exactly 255 - c. With alpha 128 and c = 64 the
// pixel weighs 128 x 191 / 255 = 95, so the new alpha is 159.
uint32_t CoverageOverPixel(uint32_t pixel, uint32_t colour, uint32_t c) {
  const uint32_t a = pixel >> 24;
  return Lay(pixel, colour, c, (a * (255 - c)) / 255);
}

// An opaque pixel comes back unchanged, as the colour's weight is then 0. The shift rounds down,
// so full coverage behind an empty pixel gives 255 x 255 >> 8 = 254, and coverage 1 there gives
// weight 0 and no change.
uint32_t CoverageBehindPixel(uint32_t pixel, uint32_t colour, uint32_t c) {
  const uint32_t a = pixel >> 24;
  return Lay(pixel, colour, ((255 - a) * c) >> 8, a);
}

void RecolorImage(PixelBuffer& image, uint32_t colour) {
  if (!image.IsCreated()) return;
  const uint32_t ca = colour >> 24, rgb = colour & 0xFFFFFF;
  // A fully transparent colour overwrites the old alpha as well, so the picture's shape is lost.
  if (ca == 0) {
    image.Fill(colour);
    return;
  }
  uint32_t* p = image.Pixels();
  const size_t n = static_cast<size_t>(image.Width()) * image.Height();
  for (size_t i = 0; i < n; ++i) {
    if (ca == 255) {
      p[i] = (p[i] & 0xFF000000u) | rgb;
    } else {
      // Scales the picture's alpha by the colour's: 200 with a colour alpha of 128 becomes 25600 /
      // 255 = 100.
      p[i] = ((((p[i] >> 24) * ca) / 255) << 24) | rgb;
    }
  }
}

// Leaves alpha alone in the low byte with the upper bytes cleared, the form that the averaging and
// blurring functions here rely on.
void ExtractAlphaMask(PixelBuffer& image) {
  if (!image.IsCreated()) return;
  uint32_t* p = image.Pixels();
  const size_t n = static_cast<size_t>(image.Width()) * image.Height();
  for (size_t i = 0; i < n; ++i) p[i] >>= 24;
}

// Turns coverage into a flat-coloured picture whose alpha is the coverage times gain, capped at
// 192 so that the shadow never becomes opaque. With colour alpha 128 and gain 2, coverage 100
// gives 100 x 256 >> 8 = 100; a negative gain ends at 0.
void TintMaskShadow(PixelBuffer& mask, int32_t gain, uint32_t colour) {
  if (!mask.IsCreated()) return;
  const uint32_t ca = colour >> 24, rgb = colour & 0xFFFFFF;
  const int64_t g = gain;
  uint32_t* p = mask.Pixels();
  const size_t n = static_cast<size_t>(mask.Width()) * mask.Height();
  for (size_t i = 0; i < n; ++i) {
    const int64_t v = p[i] & 0xFF;
    int64_t a = ca < 255 ? (v * (ca * g)) >> 8 : v * g;
    a = std::clamp<int64_t>(a, 0, 192);
    p[i] = (static_cast<uint32_t>(a) << 24) | rgb;
  }
}

void CompositeCoverageOver(PixelBuffer& target, const PixelBuffer& mask, uint32_t colour) {
  if (!SameSize(target, mask)) return;
  uint32_t* t = target.Pixels();
  const uint32_t* m = mask.Pixels();
  const size_t n = static_cast<size_t>(target.Width()) * target.Height();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = m[i] & 0xFF;
    // Zero coverage would give back the same pixel, so skipping it only saves work.
    if (c != 0) t[i] = CoverageOverPixel(t[i], colour, c);
  }
}

void CompositeCoverage2x(PixelBuffer& target, const PixelBuffer& mask, uint32_t colour) {
  if (!DoubleSize(target, mask)) return;
  for (int32_t y = 0; y < target.Height(); ++y) {
    uint32_t* t = target.Row(y);
    for (int32_t x = 0; x < target.Width(); ++x) {
      const uint32_t c = Average2x2(mask, x, y);
      if (c != 0) t[x] = CoverageOverPixel(t[x], colour, c);
    }
  }
}

void CompositeCoverage(PixelBuffer& target, const PixelBuffer& mask, uint32_t colour) {
  if (!SameSize(target, mask)) return;
  uint32_t* t = target.Pixels();
  const uint32_t* m = mask.Pixels();
  const size_t n = static_cast<size_t>(target.Width()) * target.Height();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = m[i] & 0xFF;
    if (c != 0) t[i] = CoverageBehindPixel(t[i], colour, c);
  }
}

// Unlike the other compositors, this one takes coverage from the mask's alpha byte, so the mask
// must be an ARGB picture and not a low-byte mask.
void CompositeCoverageAt(PixelBuffer& target, int32_t x, int32_t y, const RectI* clip, const PixelBuffer& mask,
                         uint32_t colour) {
  if (!target.IsCreated() || !mask.IsCreated()) return;
  // The placed mask by its real size, cut to the clip and to the target: a
  // clip reaching past either never reads or writes outside them.
  const int64_t right = int64_t{x} + mask.Width(), bottom = int64_t{y} + mask.Height();
  // The 64-bit sums keep a mask placed near the top of the int32 range from overflowing before the
  // edges are capped.
  RectI area(x, y, static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX)),
             static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX)));
  if (clip != nullptr && !IntersectRect(area, area, *clip)) return;
  if (!IntersectRect(area, area, target.Bounds())) return;
  for (int32_t ty = area.top; ty < area.bottom; ++ty) {
    uint32_t* t = target.Row(ty);
    // The area starts no further left or higher than the mask's corner, so these indices are not
    // negative. With x = -5, target column 0 reads mask column 5.
    const uint32_t* m = mask.Row(ty - y);
    for (int32_t tx = area.left; tx < area.right; ++tx) {
      const uint32_t c = m[tx - x] >> 24;
      if (c != 0) t[tx] = CoverageBehindPixel(t[tx], colour, c);
    }
  }
}

// Coverage is ORed in, so it becomes the exact alpha only where the target's alpha was 0; colour
// bits stay.
void DownsampleCoverageToAlpha(PixelBuffer& target, const PixelBuffer& mask) {
  if (!DoubleSize(target, mask)) return;
  for (int32_t y = 0; y < target.Height(); ++y) {
    uint32_t* t = target.Row(y);
    for (int32_t x = 0; x < target.Width(); ++x) t[x] |= Average2x2(mask, x, y) << 24;
  }
}

// Overwrites every pixel, even at zero coverage. The colour's top byte should be 0, since its bits
// would merge with the coverage.
void DownsampleCoverage2x(PixelBuffer& target, const PixelBuffer& mask, uint32_t colour) {
  if (!DoubleSize(target, mask)) return;
  for (int32_t y = 0; y < target.Height(); ++y) {
    uint32_t* t = target.Row(y);
    for (int32_t x = 0; x < target.Width(); ++x) t[x] = (Average2x2(mask, x, y) << 24) | colour;
  }
}

// Each pixel becomes the mean of its eight neighbours, without itself: a lone 255 turns to 0 and
// leaves 31 around it. The outermost pixels lack neighbours and are not written. Source and target
// must be separate buffers, or later rows would read results already averaged.
void BlurCoverageRing(PixelBuffer& target, const PixelBuffer& source, const RectI* rect) {
  if (!SameSize(target, source) || target.Width() < 3 || target.Height() < 3) return;
  const int32_t w = target.Width(), h = target.Height();
  RectI r(0, 0, w, h);
  if (rect != nullptr) r = *rect;
  const int32_t x0 = std::max(r.left, 1), x1 = std::min(r.right, w - 1);
  const int32_t y0 = std::max(r.top, 1), y1 = std::min(r.bottom, h - 1);
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t* a = source.Row(y - 1);
    const uint32_t* b = source.Row(y);
    const uint32_t* c = source.Row(y + 1);
    uint32_t* t = target.Row(y);
    for (int32_t x = x0; x < x1; ++x) {
      t[x] = (a[x - 1] + a[x] + a[x + 1] + b[x - 1] + b[x + 1] + c[x - 1] + c[x] + c[x + 1]) >> 3;
    }
  }
}

// Averages each pixel with those left, above and above-left, so a lone 255 spreads as 63 over
// itself and the pixels right, below and diagonally below. Only the first row and column are left
// unwritten.
void BlurCoverage2x2(PixelBuffer& target, const PixelBuffer& source, const RectI* rect) {
  if (!SameSize(target, source) || target.Width() < 3 || target.Height() < 3) return;
  const int32_t w = target.Width(), h = target.Height();
  RectI r(0, 0, w, h);
  if (rect != nullptr) r = *rect;
  const int32_t x0 = std::max(r.left, 1), x1 = std::min(r.right, w);
  const int32_t y0 = std::max(r.top, 1), y1 = std::min(r.bottom, h);
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t* a = source.Row(y - 1);
    const uint32_t* b = source.Row(y);
    uint32_t* t = target.Row(y);
    for (int32_t x = x0; x < x1; ++x) t[x] = (a[x - 1] + a[x] + b[x - 1] + b[x]) >> 2;
  }
}

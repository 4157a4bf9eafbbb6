// The pixels a line may write, as its walk's rule gives them: a repaint area
// taken from them must hold every pixel the whole line paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"

namespace {

RectI PaintedBounds(const PixelBuffer& b, uint32_t background) {
  RectI r;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const uint32_t* row = b.Row(y);
    for (int32_t x = 0; x < b.Width(); ++x) {
      if (row[x] == background) continue;
      if (r.IsEmpty()) r = RectI(x, y, x + 1, y + 1);
      r = RectI(std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1));
    }
  }
  return r;
}

bool Contains(const RectI& outer, const RectI& inner) {
  return inner.IsEmpty() || (outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
                             outer.bottom >= inner.bottom);
}

}  // namespace

// The smooth line (20.49, 50)-(20.51, 50.6): its rounded ends (20, 50) and
// (21, 51) make it x-major over columns 20 and 21, but it steps by the
// exact slope, 0.6 / 0.02 = 30 rows a column. By the rule: start =
// trunc(50 x 65536), step = trunc(dy / dx x 65536) on the single-precision
// ends, acc = trunc((20 - x0 + 0.5) x step + start + 32768) at column 20,
// one step more at column 21, row acc >> 16 (about 80) and the row above it.
TEST(LineBounds, ShortSmoothLineReachesFarBeyondItsEnds) {
  const double x0 = static_cast<float>(20.49), x1 = static_cast<float>(20.51);
  const double y0 = static_cast<float>(50.0), y1 = static_cast<float>(50.6);
  const int64_t start = static_cast<int64_t>(std::trunc(y0 * 65536.0));
  const int64_t step = static_cast<int64_t>(std::trunc((y1 - y0) / (x1 - x0) * 65536.0));
  const int64_t acc20 = static_cast<int64_t>(std::trunc((20 - x0 + 0.5) * step + start + 32768.0));
  const int64_t row21 = (acc20 + step) >> 16;
  ASSERT_GE(row21, 75);
  ASSERT_LE(row21, 85);

  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(64, 128, 0xFF000000u), 0);
  DrawLineBlend(b, 20.49, 50.0, 20.51, 50.6, 0xFFFFFFFFu, nullptr, kBlendNormal, 1);
  int32_t lit = 0;
  for (int64_t y = row21 - 1; y <= row21; ++y) lit += b.GetPixel(21, static_cast<int32_t>(y)) != 0xFF000000u;
  EXPECT_GT(lit, 0);
  const RectI bounds = DrawLineBlendBounds(20.49, 50.0, 20.51, 50.6, 1);
  EXPECT_EQ(bounds.left, 20);
  EXPECT_EQ(bounds.right, 22);
  EXPECT_LE(bounds.top, 49);
  EXPECT_EQ(bounds.bottom, row21 + 1);
}

// Random hard and smooth lines, many of them a pixel or two long at steep
// slopes, drawn whole where nothing cuts them: the bounds hold every pixel
// painted; a hard line's are exactly the painted pixels' bounds, a smooth
// line's at most one pixel more on each side (a share of weight 0 is not
// written).
TEST(LineBounds, HoldEveryPixelTheWholeLinePaints) {
  std::mt19937 rng(3);
  auto real = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  int bad = 0;
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(480, 480, 0xFF000000u), 0);
  for (int iter = 0; iter < 1200; ++iter) {
    const uint8_t smooth = iter % 2;
    const double x0 = real(200, 280), y0 = real(200, 280);
    const double reach = iter % 3 == 0 ? 100.0 : 1.6;
    double x1 = x0 + real(-reach, reach), y1 = y0 + real(-reach, reach);
    if (iter % 7 == 0) x1 = x0;
    if (iter % 11 == 0) y1 = y0;
    b.Fill(0xFF000000u);
    DrawLineBlend(b, x0, y0, x1, y1, 0xFFFFFFFFu, nullptr, kBlendNormal, smooth);
    const RectI painted = PaintedBounds(b, 0xFF000000u);
    const RectI bounds = DrawLineBlendBounds(x0, y0, x1, y1, smooth);
    const RectI loose = painted.IsEmpty()
                            ? RectI()
                            : RectI(painted.left - 1, painted.top - 1, painted.right + 1, painted.bottom + 1);
    const bool ok = Contains(bounds, painted) &&
                    (painted.IsEmpty() || (smooth ? Contains(loose, bounds) : bounds == painted));
    if (!ok && ++bad <= 5)
      ADD_FAILURE() << (smooth ? "smooth" : "hard") << " line (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1
                    << "): painted " << painted.left << "," << painted.top << "," << painted.right << ","
                    << painted.bottom << " bounds " << bounds.left << "," << bounds.top << "," << bounds.right << ","
                    << bounds.bottom;
  }
  EXPECT_EQ(bad, 0);
}

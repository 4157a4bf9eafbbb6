// A draw clipped to a rectangle paints, inside it, exactly what the same
// draw paints there unclipped: the partial redraw of the decor tree paints
// each changed rectangle separately and must match a full redraw. Random
// sources, placements (translated, scaled, mirrored, rotated, fractional),
// opacities, blend modes, samplings, flips and tints. Dissolve is left
// out: its noise follows the destination's address.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "graphics/kernels/Draw.h"
#include "graphics/kernels/KernelPaths.h"

TEST(DrawClipConsistency, ClippedDrawsMatchTheUnclippedDraw) {
  std::mt19937 rng(5);
  auto real = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  int bad = 0;
  for (int iter = 0; iter < 4000; ++iter) {
    const int w = 4 + static_cast<int>(rng() % 100), h = 4 + static_cast<int>(rng() % 100);
    const bool alpha = rng() % 2 != 0;
    PixelBuffer src;
    ASSERT_EQ(src.Create(w, h), 0);
    src.SetHasAlpha(alpha);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) src.Row(y)[x] = static_cast<uint32_t>(rng()) | (alpha ? 0u : 0xFF000000u);
    const int kind = static_cast<int>(rng() % 4);
    double sx = 1, sy = 1, rotation = 0;
    if (kind >= 1) {
      sx = real(0.3, 2.5);
      sy = real(0.3, 2.5);
      if (rng() % 5 == 0) sx = -sx;
    }
    if (kind >= 2) rotation = real(-180, 180);
    Placement2D p(real(-30, 100), real(-30, 100), rng() % 2 ? 1.0 : real(0.1, 1), sx, sy, rotation);
    const Transform2D t = p.GetTransform();
    int blend = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % 28) : 1;
    if (blend == kBlendDissolve) blend = 1;
    const uint8_t sampling = static_cast<uint8_t>(rng() % 2);
    const uint8_t fx = rng() % 4 == 0, fy = rng() % 4 == 0;
    const uint32_t colour = rng() % 4 == 0 ? static_cast<uint32_t>(rng()) : 0xFFFFFFFFu;
    PixelBuffer whole, part;
    ASSERT_EQ(whole.CreateFilled(300, 300, 0xFF405060), 0);
    ASSERT_EQ(part.CreateFilled(300, 300, 0xFF405060), 0);
    const RectI all(0, 0, 300, 300);
    DrawImage(whole, src, t, nullptr, &all, blend, sampling, fx, fy, colour);
    RectI clip(static_cast<int>(rng() % 150), static_cast<int>(rng() % 150), 0, 0);
    clip.right = clip.left + 1 + static_cast<int>(rng() % 150);
    clip.bottom = clip.top + 1 + static_cast<int>(rng() % 150);
    DrawImage(part, src, t, nullptr, &clip, blend, sampling, fx, fy, colour);
    int differing = 0;
    for (int y = clip.top; y < clip.bottom; ++y)
      for (int x = clip.left; x < clip.right; ++x)
        if (whole.GetPixel(x, y) != part.GetPixel(x, y)) ++differing;
    if (differing != 0 && ++bad <= 5)
      ADD_FAILURE() << "draw " << iter << ": placement kind " << kind << ", sampling " << int(sampling) << ", blend "
                    << blend << ": " << differing << " pixels differ";
  }
  EXPECT_EQ(bad, 0);
}

namespace {

// The kernel paths a line is drawn on: plain, SIMD at 128 bits, SIMD at 256
// bits (where the processor has them; otherwise their models).
struct PathSetting {
  const char* name;
  bool use_mmx, simd, wide;
};
constexpr PathSetting kPaths[] = {{"plain", false, false, false}, {"sse2", true, true, false}, {"avx2", true, true, true}};

class LineClipConsistency : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = GetKernelPaths(); }
  void TearDown() override { GetKernelPaths() = saved_; }
  static void Use(const PathSetting& p) {
    GetKernelPaths().use_mmx = p.use_mmx;
    GetKernelPaths().simd = p.simd;
    GetKernelPaths().wide = p.wide;
  }
  KernelPaths saved_;
};

// Draws the line once per tile of a grid of tw x th tiles covering the buffer.
void DrawTiled(PixelBuffer& b, double x0, double y0, double x1, double y1, uint32_t colour, int32_t mode,
               uint8_t smooth, int32_t tw, int32_t th) {
  for (int32_t top = 0; top < b.Height(); top += th)
    for (int32_t left = 0; left < b.Width(); left += tw) {
      const RectI tile(left, top, left + tw, top + th);
      DrawLineBlend(b, x0, y0, x1, y1, colour, &tile, mode, smooth);
    }
}

}  // namespace

// The hard line (30, 40)-(80, 65) drawn in 50 x 50 tiles lights exactly the
// pixels of its walk: flat, step trunc(25 / 50 x 65536) = 32768, start
// 40 x 65536, at column X the row (trunc((X - 30 + 0.5) x step + start +
// 32768)) >> 16. Column 49 lands on row 50, in the tile below and left of
// the one the exact segment enters there.
TEST_F(LineClipConsistency, TiledHardLineLightsTheWalkItsRuleGives) {
  std::vector<std::pair<int32_t, int32_t>> walk;
  const int64_t step = 32768, start = 40 * 65536;
  for (int32_t x = 30; x <= 80; ++x) {
    const int64_t acc = static_cast<int64_t>(std::trunc((x - 30 + 0.5) * step + start + 32768.0));
    walk.emplace_back(x, static_cast<int32_t>(acc >> 16));
  }
  ASSERT_EQ(walk[19], std::make_pair(49, 50));
  for (const PathSetting& path : kPaths) {
    Use(path);
    PixelBuffer b;
    ASSERT_EQ(b.CreateFilled(100, 100, 0xFF000000u), 0);
    DrawTiled(b, 30, 40, 80, 65, 0xFFFFFFFFu, kBlendNormal, 0, 50, 50);
    PixelBuffer expected;
    ASSERT_EQ(expected.CreateFilled(100, 100, 0xFF000000u), 0);
    for (const auto& [x, y] : walk) expected.Row(y)[x] = 0xFFFFFFFFu;
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 100; ++x)
        EXPECT_EQ(b.GetPixel(x, y) & 0xFFFFFFu, expected.GetPixel(x, y) & 0xFFFFFFu)
            << path.name << " (" << x << ", " << y << ")";
  }
}

// Random hard and smooth lines in every mode but Dissolve, with end points
// inside, across and beyond the buffer: drawn in random tiles they equal the
// line drawn whole, on every kernel path.
TEST_F(LineClipConsistency, TiledLinesEqualTheWholeLine) {
  std::mt19937 rng(28);
  auto real = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  for (const PathSetting& path : kPaths) {
    Use(path);
    int bad = 0;
    for (int iter = 0; iter < 3000; ++iter) {
      const bool whole_pixels = rng() % 3 == 0;
      auto coord = [&](double lo, double hi) { return whole_pixels ? std::floor(real(lo, hi)) : real(lo, hi); };
      const double x0 = coord(-80, 230), y0 = coord(-80, 200), x1 = coord(-80, 230), y1 = coord(-80, 200);
      int32_t mode = rng() % 3 == 0 ? 1 + static_cast<int32_t>(rng() % 28) : kBlendNormal;
      if (mode == kBlendDissolve) mode = kBlendNormal;
      const uint8_t smooth = rng() % 2;
      const uint32_t colour = rng() % 3 == 0 ? static_cast<uint32_t>(rng()) | 0x01000000u : 0xFFFFFFFFu;
      const int32_t tw = 1 + static_cast<int32_t>(rng() % 60), th = 1 + static_cast<int32_t>(rng() % 60);
      PixelBuffer whole, tiled;
      ASSERT_EQ(whole.CreateFilled(150, 120, 0xFF405060), 0);
      ASSERT_EQ(tiled.CreateFilled(150, 120, 0xFF405060), 0);
      DrawLineBlend(whole, x0, y0, x1, y1, colour, nullptr, mode, smooth);
      DrawTiled(tiled, x0, y0, x1, y1, colour, mode, smooth, tw, th);
      int differing = 0, fx = -1, fy = -1;
      for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 150; ++x)
          if (whole.GetPixel(x, y) != tiled.GetPixel(x, y) && differing++ == 0) fx = x, fy = y;
      if (differing != 0 && ++bad <= 5)
        ADD_FAILURE() << path.name << " line (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ") smooth "
                      << int(smooth) << " mode " << mode << " tiles " << tw << "x" << th << ": " << differing
                      << " pixels differ, first (" << fx << ", " << fy << ")";
    }
    EXPECT_EQ(bad, 0) << path.name;
  }
}

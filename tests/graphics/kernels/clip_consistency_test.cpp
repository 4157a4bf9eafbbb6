// A draw clipped to a rectangle paints, inside it, exactly what the same
// draw paints there unclipped: the partial redraw of the decor tree paints
// each changed rectangle separately and must match a full redraw. Random
// sources, placements (translated, scaled, mirrored, rotated, fractional),
// opacities, blend modes, samplings, flips and tints. Dissolve is left
// out: its noise follows the destination's address.
#include <gtest/gtest.h>

#include <random>

#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "graphics/kernels/Draw.h"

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

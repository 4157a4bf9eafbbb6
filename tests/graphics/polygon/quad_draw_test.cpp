// Quad drawing as the drawing interface uses it: corners from the
// preparation functions, kernel choice by mode, alpha and opacity.

#include <gtest/gtest.h>

#include <random>

#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "graphics/kernels/BlendMode.h"
#include "graphics/polygon/QuadDraw.h"

namespace {

// These tests draw quads into small buffers and check the resulting pixels, either against values
// worked out from the source or against a second buffer. The generator is seeded, so two buffers
// filled with the same size and seed start out identical; one can then be drawn on while the other
// serves as the expected picture. For placed images, a preparation call must succeed first,
// because it supplies the corners and opacity that the draw call takes.
void FillRandom(PixelBuffer& b, int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  b.Create(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) b.Row(y)[x] = rng();
  }
}

TEST(QuadDraw, AFlipMirrorsTheImageInPlace) {
  PixelBuffer src, dst;
  FillRandom(src, 17, 11, 1);
  for (bool bilinear : {false, true}) {
    dst.CreateFilled(40, 30, 0);
    Transform2D t;
    t.SetTranslation(5, 6);
    PointI tex[4], dest[4];
    uint8_t o = 0;
    ASSERT_TRUE(bilinear ? PrepareQuadDrawBilinear(src, t, nullptr, true, false, tex, dest, o)
                         : PrepareQuadDraw(src, t, nullptr, true, false, tex, dest, o));
    ASSERT_EQ(o, 255);
    if (bilinear) {
      DrawQuadImageBilinear(dst, dest, nullptr, src, tex, kBlendNormal, o, nullptr);
    } else {
      DrawQuadImage(dst, dest, nullptr, src, tex, kBlendNormal, o);
    }
    int32_t wrong = 0, drawn = 0;
    for (int32_t y = 0; y < 30; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        const bool in = x >= 5 && x < 22 && y >= 6 && y < 17;
        // The destination starts at zero, so any non-zero word counts as drawn, including one
        // outside the expected rectangle.
        drawn += dst.Row(y)[x] != 0;
        // The mirrored column runs from 16 at x = 5 down to 0 at x = 21. Bilinear output is
        // checked for coverage only.
        if (in && !bilinear) wrong += dst.Row(y)[x] != src.Row(y - 6)[16 - (x - 5)];
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(drawn, 17 * 11) << bilinear;
  }
}

TEST(QuadDraw, RotatedImagesCoverTheirArea) {
  PixelBuffer src, dst;
  src.CreateFilled(200, 100, 0xFF336699u);
  dst.CreateFilled(400, 400, 0);
  Placement2D p(150, 100, 1.0, 1.0, 1.0, 30.0);
  const Transform2D t = p.GetTransform();
  PointI tex[4], dest[4];
  uint8_t o = 0;
  ASSERT_TRUE(PrepareQuadDraw(src, t, nullptr, false, false, tex, dest, o));
  DrawQuadImage(dst, dest, nullptr, src, tex, kBlendNormal, o);
  int32_t drawn = 0;
  for (int32_t y = 0; y < 400; ++y) {
    for (int32_t x = 0; x < 400; ++x) drawn += dst.Row(y)[x] == 0xFF336699u;
  }
  // Rotation at unit scale keeps the area at 20000 pixels; the tolerance of 600 equals the
  // perimeter, 2 * (200 + 100), leaving room for edge pixels.
  EXPECT_NEAR(drawn, 200 * 100, 600);
}

TEST(QuadDraw, KernelChoiceByModeAlphaAndOpacity) {
  PixelBuffer src, a, b;
  FillRandom(src, 8, 8, 2);
  src.SetHasAlpha(true);
  // Corners are 16.16 fixed point, so 8 << 16 means 8.0. The texture corners match these, which
  // maps pixel (x, y) to texel (x, y), as the comparison below relies on.
  const PointI dest[4] = {{0, 0}, {8 << 16, 0}, {8 << 16, 8 << 16}, {0, 8 << 16}};
  const PointI tex[4] = {{0, 0}, {8 << 16, 0}, {8 << 16, 8 << 16}, {0, 8 << 16}};
  // Modes beyond the dedicated six go through the mode's operation, pixel by
  // pixel, at the source's alpha coverage.
  for (int32_t mode : {kBlendAdd, kBlendDifference, kBlendLuminosity}) {
    FillRandom(a, 8, 8, 3);
    FillRandom(b, 8, 8, 3);
    DrawQuadImage(a, dest, nullptr, src, tex, mode, 255);
    // Modes up to kBlendOverlay are drawn without a comparison.
    if (mode > kBlendOverlay) {
      const PixelOperation& op = BlendMode::Get(mode);
      for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) BlendWithCoverage(op, &b.Row(y)[x], &src.Row(y)[x], src.Row(y)[x] >> 24);
      }
      for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(a.Row(y)[x], b.Row(y)[x]) << mode;
      }
    }
  }
  // Opacity 0, alpha 0 and unknown modes draw nothing.
  FillRandom(a, 8, 8, 4);
  // This untouched twin exposes a write by any of the five calls below.
  FillRandom(b, 8, 8, 4);
  DrawQuadImage(a, dest, nullptr, src, tex, kBlendNormal, 0);
  DrawQuadImage(a, dest, nullptr, src, tex, 29, 255);
  FillQuadColor(a, dest, nullptr, 0x00FFFFFFu, kBlendNormal);
  FillQuadColor(a, dest, nullptr, 0xFFFFFFFFu, 0);
  DrawQuadImageTinted(a, dest, nullptr, src, tex, 0x00FFFFFFu, kBlendNormal);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(a.Row(y)[x], b.Row(y)[x]);
  }
  // Fills: the opaque Normal fill stores the word; other modes through
  // their operation with the alpha as coverage.
  FillQuadColor(a, dest, nullptr, 0xFF102030u, kBlendNormal);
  EXPECT_EQ(a.Row(3)[3], 0xFF102030u);
  FillRandom(a, 8, 8, 5);
  FillRandom(b, 8, 8, 5);
  FillQuadColor(a, dest, nullptr, 0x80C08040u, kBlendDarken);
  // 0x80C08040 splits into colour 0x00C08040 and coverage 0x80, or 128.
  const uint32_t s = 0x00C08040u;
  BlendWithCoverage(BlendMode::Get(kBlendDarken), &b.Row(2)[5], &s, 0x80);
  EXPECT_EQ(a.Row(2)[5], b.Row(2)[5]);
}

}  // namespace

// The named kernels over pixel buffers and the drawing interface: clipping,
// the choice of kernel, and the results of the draw calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <random>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "graphics/kernels/BlitEntry.h"
#include "graphics/kernels/Draw.h"
#include "graphics/effects/MaskTransition.h"
#include "graphics/kernels/OperationKernels.h"

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint32_t Grey(uint32_t a, uint32_t v) { return Argb(a, v, v, v); }

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = GetKernelPaths(); }
  void TearDown() override { GetKernelPaths() = saved_; }
  KernelPaths saved_;
};

void Random(PixelBuffer& b, int32_t w, int32_t h, uint32_t seed, bool alpha) {
  ASSERT_EQ(b.Create(w, h), 0);
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < w * h; ++i) b.Pixels()[i] = rng();
  b.SetHasAlpha(alpha);
}

std::vector<uint32_t> Pixels(const PixelBuffer& b) {
  return std::vector<uint32_t>(b.Pixels(), b.Pixels() + b.Width() * b.Height());
}

void CopyPixels(PixelBuffer& to, const PixelBuffer& from) {
  ASSERT_EQ(to.Create(from.Width(), from.Height()), 0);
  std::copy(from.Pixels(), from.Pixels() + from.Width() * from.Height(), to.Pixels());
  to.SetHasAlpha(from.HasAlpha());
}

Transform2D Translate(double x, double y, double opacity = 1.0) {
  Transform2D t;
  t.SetTranslation(x, y);
  t.opacity = opacity;
  return t;
}

Transform2D Scale(double sx, double sy, double x, double y) {
  Transform2D t;
  t.matrix.Scale(sx, sy);
  t.matrix.Translate(x, y);
  t.translate_only = false;
  return t;
}

TEST_F(DrawTest, OneToOneClipsToDestinationAndClip) {
  PixelBuffer dst, src;
  ASSERT_EQ(dst.CreateFilled(20, 10, 0), 0);
  ASSERT_EQ(src.Create(30, 20), 0);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) src.Pixels()[y * 30 + x] = static_cast<uint32_t>(y << 8 | x);
  BlitNormalOpaque(dst, -10, -5, src, nullptr, nullptr);
  EXPECT_EQ(dst.GetPixel(0, 0), static_cast<uint32_t>(5 << 8 | 10));
  EXPECT_EQ(dst.GetPixel(19, 9), static_cast<uint32_t>(14 << 8 | 29));
  // A clip keeps everything outside it.
  ASSERT_EQ(dst.CreateFilled(20, 10, 7), 0);
  const RectI clip(2, 3, 5, 4);
  BlitNormalOpaque(dst, 0, 0, src, nullptr, &clip);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x)
      EXPECT_EQ(dst.GetPixel(x, y), clip.PointInRect(x, y) ? static_cast<uint32_t>(y << 8 | x) : 7u) << x << "," << y;
  // Nothing overlaps: nothing drawn, no crash on an empty buffer either.
  const RectI outside(50, 50, 60, 60);
  BlitAddOpaque(dst, 0, 0, src, nullptr, &outside);
  PixelBuffer empty;
  BlitNormalOpaque(dst, 0, 0, empty, nullptr, nullptr);
  BlitNormalOpaque(empty, 0, 0, src, nullptr, nullptr);
  FillRectOpaque(empty, RectI(0, 0, 5, 5), 1u, nullptr);
}

// A scaled kernel whose destination has the source's size and whole edges
// gives the pixels of the one-to-one kernel of the same variant.
TEST_F(DrawTest, ScaledAtOneToOneEqualsOneToOne) {
  PixelBuffer src, base;
  Random(src, 37, 11, 1, true);
  Random(base, 40, 15, 2, false);
  for (bool use_mmx : {false, true}) {
    GetKernelPaths().use_mmx = use_mmx;
    for (int m = 0; m < kKernelModeCount; ++m) {
      for (KernelVariant v : {KernelVariant::kOpaque, KernelVariant::kOpacity, KernelVariant::kAlpha,
                              KernelVariant::kAlphaOpacity}) {
        SCOPED_TRACE(::testing::Message() << "mode " << m << " variant " << int(v) << " mmx " << use_mmx);
        PixelBuffer a, b;
        CopyPixels(a, base);
        CopyPixels(b, base);
        BlitKernel(static_cast<KernelMode>(m), v, a, 2, 3, src, nullptr, 99, nullptr);
        const RectD where{2.0, 3.0, 39.0, 14.0};
        BlitScaledKernel(static_cast<KernelMode>(m), v, b, &where, src, nullptr, 99, nullptr);
        // The SSE path is one-to-one only; compare where the paths agree.
        if (use_mmx && BlitHasSsePath(static_cast<KernelMode>(m), v)) continue;
        EXPECT_EQ(Pixels(a), Pixels(b));
      }
    }
  }
}

TEST_F(DrawTest, FillsCutToBufferAndClip) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(8, 6, Grey(255, 100)), 0);
  const RectI clip(0, 0, 5, 100);
  FillRectOpaque(b, RectI(-3, 4, 20, 20), 0xFF112233u, &clip);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(b.GetPixel(x, y), (y >= 4 && x < 5) ? 0xFF112233u : Grey(255, 100)) << x << "," << y;
  // Multiply weakened by any alpha with white: (d * 255) >> 8.
  for (bool use_mmx : {false, true}) {
    GetKernelPaths().use_mmx = use_mmx;
    ASSERT_EQ(b.CreateFilled(4, 4, Argb(200, 0, 1, 200)), 0);
    FillRectMultiplyAlpha(b, RectI(0, 0, 4, 4), 0x37FFFFFFu, nullptr);
    EXPECT_EQ(b.GetPixel(3, 3) & 0xFFFFFF, Argb(0, 0, 0, 199));
  }
  // Alpha 0 draws nothing.
  ASSERT_EQ(b.CreateFilled(4, 4, 5u), 0);
  FillRectAlpha(b, RectI(0, 0, 4, 4), 0x00FFFFFFu, nullptr);
  FillRectAdd(b, RectI(0, 0, 4, 4), 0x00FFFFFFu, nullptr);
  EXPECT_EQ(b.GetPixel(1, 1), 5u);
  FillImageFast(b, 9u);
  EXPECT_EQ(Pixels(b), std::vector<uint32_t>(16, 9u));
}

TEST_F(DrawTest, DrawImageChoosesTheKernel) {
  GetKernelPaths().use_mmx = false;  // plain results below
  PixelBuffer dst, src;
  ASSERT_EQ(src.CreateFilled(4, 4, Grey(255, 255)), 0);
  // Opacity byte 128 takes the half kernel: (255 + 0) >> 1 = 127.
  ASSERT_EQ(dst.CreateFilled(8, 8, Grey(255, 0)), 0);
  DrawImage(dst, src, Translate(1, 1, 128.5 / 255), nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu);
  EXPECT_EQ(dst.GetPixel(1, 1), Grey(0, 127));
  // 0.5 gives 127 and the opacity kernel: (255 * 127) >> 8 = 126.
  ASSERT_EQ(dst.CreateFilled(8, 8, Grey(255, 0)), 0);
  DrawImage(dst, src, Translate(1, 1, 0.5), nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu);
  EXPECT_EQ(dst.GetPixel(1, 1), Grey(0, 126));
  EXPECT_EQ(dst.GetPixel(0, 0), Grey(255, 0));
  // Opacity 0.001: nothing.
  ASSERT_EQ(dst.CreateFilled(8, 8, Grey(255, 0)), 0);
  DrawImage(dst, src, Translate(1, 1, 0.001), nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu);
  EXPECT_EQ(Pixels(dst), std::vector<uint32_t>(64, Grey(255, 0)));
  // A scale of 2 takes the scaled kernel.
  PixelBuffer a, b;
  Random(src, 4, 4, 3, false);
  ASSERT_EQ(a.CreateFilled(12, 12, 0), 0);
  ASSERT_EQ(b.CreateFilled(12, 12, 0), 0);
  DrawImage(a, src, Scale(2, 2, 1, 2), nullptr, nullptr, kBlendAdd, 0, 0, 0, 0xFFFFFFFFu);
  const RectD r{1, 2, 9, 10};
  BlitAddScaledOpaque(b, &r, src, nullptr, nullptr);
  EXPECT_EQ(Pixels(a), Pixels(b));
  EXPECT_NE(a.GetPixel(8, 9), 0u);
}

TEST_F(DrawTest, TintAndOperationModes) {
  PixelBuffer src, a, b;
  Random(src, 5, 5, 4, true);
  // A white tint, or one with alpha 0, draws untinted.
  for (uint32_t tint : {0xFFFFFFFFu, 0x00FFFFFFu, 0x00123456u, 0x80FFFFFFu}) {
    ASSERT_EQ(a.CreateFilled(6, 6, Grey(255, 50)), 0);
    ASSERT_EQ(b.CreateFilled(6, 6, Grey(255, 50)), 0);
    DrawImage(a, src, Translate(1, 0), nullptr, nullptr, kBlendNormal, 0, 0, 0, tint);
    DrawImage(b, src, Translate(1, 0), nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(Pixels(a), Pixels(b)) << std::hex << tint;
  }
  // Any other colour multiplies the source first and uses the operation kernels.
  ASSERT_EQ(a.CreateFilled(6, 6, Grey(255, 50)), 0);
  DrawImage(a, src, Translate(1, 0), nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFF808080u);
  ASSERT_EQ(b.CreateFilled(6, 6, Grey(255, 50)), 0);
  const ColorMultiplyOperation mul(0xFF808080u, BlendMode::Get(kBlendMultiply), BlendMode::Get(kBlendNormal));
  BlitOperation(GetCoverageSource(true, 255), mul, b, 1, 0, nullptr, src, nullptr);
  EXPECT_EQ(Pixels(a), Pixels(b));
  // A mode above 6 draws pixel by pixel through its operation.
  ASSERT_EQ(a.CreateFilled(6, 6, Grey(255, 50)), 0);
  DrawImage(a, src, Translate(0, 0, 0.5), nullptr, nullptr, kBlendDifference, 0, 0, 0, 0xFFFFFFFFu);
  uint32_t d = Grey(255, 50);
  const uint32_t s = src.GetPixel(2, 3);
  BlendWithCoverage(BlendMode::Get(kBlendDifference), &d, &s, ((s >> 24) * 128) >> 8);
  EXPECT_EQ(a.GetPixel(2, 3), d);
}

TEST_F(DrawTest, BilinearNormalWholeAndSubPixel) {
  PixelBuffer src, a, b;
  Random(src, 6, 6, 5, false);
  ASSERT_EQ(a.CreateFilled(30, 30, 0), 0);
  ASSERT_EQ(b.CreateFilled(30, 30, 0), 0);
  DrawImage(a, src, Translate(10, 20), nullptr, nullptr, kBlendNormal, 1, 0, 0, 0xFFFFFFFFu);
  BlitNormalOpaque(b, 10, 20, src, nullptr, nullptr);
  EXPECT_EQ(Pixels(a), Pixels(b));
  ASSERT_EQ(a.CreateFilled(30, 30, 0), 0);
  ASSERT_EQ(b.CreateFilled(30, 30, 0), 0);
  DrawImage(a, src, Translate(10.5, 20), nullptr, nullptr, kBlendNormal, 1, 0, 0, 0xFFFFFFFFu);
  const RectD r{10.5, 20, 16.5, 26};
  StretchBlitBilinear(b, &r, src, nullptr, nullptr);
  EXPECT_EQ(Pixels(a), Pixels(b));
  EXPECT_NE(a.GetPixel(11, 21), 0u);
}

TEST_F(DrawTest, CrossFadeAndMaskEnds) {
  PixelBuffer a_src, b_src, mask, base, x, y;
  Random(a_src, 7, 5, 6, false);
  Random(b_src, 7, 5, 7, false);
  Random(mask, 7, 5, 8, false);
  Random(base, 10, 10, 9, false);
  for (uint8_t sampling : {uint8_t{0}, uint8_t{1}}) {
    CopyPixels(x, base);
    CopyPixels(y, base);
    DrawCrossFade(x, a_src, Translate(1, 2), nullptr, nullptr, kBlendNormal, sampling, b_src, 0.0);
    DrawImage(y, a_src, Translate(1, 2), nullptr, nullptr, kBlendNormal, sampling, 0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(Pixels(x), Pixels(y));
    CopyPixels(x, base);
    CopyPixels(y, base);
    DrawCrossFade(x, a_src, Translate(1, 2), nullptr, nullptr, kBlendNormal, sampling, b_src, 1.0);
    DrawImage(y, b_src, Translate(1, 2), nullptr, nullptr, kBlendNormal, sampling, 0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(Pixels(x), Pixels(y));
    // The mask transition: 0 draws the whole source, 1 nothing.
    CopyPixels(x, base);
    CopyPixels(y, base);
    DrawMaskTransition(x, a_src, Translate(1, 2), nullptr, nullptr, kBlendNormal, sampling, mask, 16, 0.0);
    DrawImage(y, a_src, Translate(1, 2), nullptr, nullptr, kBlendNormal, sampling, 0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(Pixels(x), Pixels(y));
    CopyPixels(x, base);
    DrawMaskTransition(x, a_src, Translate(1, 2), nullptr, nullptr, kBlendNormal, sampling, mask, 16, 1.0);
    EXPECT_EQ(Pixels(x), Pixels(base));
  }
  // Half way, the cross-fade of two opaque pixels mixes them and draws opaque.
  CopyPixels(x, base);
  DrawCrossFade(x, a_src, Translate(0, 0), nullptr, nullptr, kBlendNormal, 0, b_src, 0.5);
  const uint32_t pa = a_src.GetPixel(3, 3), pb = b_src.GetPixel(3, 3);
  const uint32_t wa = 255 * 127, wb = 255 * 129;
  const uint32_t want = 0xFF000000u | ((((pb >> 16) & 255) * wb + ((pa >> 16) & 255) * wa) / (wa + wb)) << 16 |
                        ((((pb >> 8) & 255) * wb + ((pa >> 8) & 255) * wa) / (wa + wb)) << 8 |
                        (((pb & 255) * wb + (pa & 255) * wa) / (wa + wb));
  EXPECT_EQ(x.GetPixel(3, 3), want);
}

TEST_F(DrawTest, MaskedColorLevels) {
  // Fade width 16, amount 0.5: gain 4096, offset 491520.
  const MaskRamp ramp(16, 0.5);
  EXPECT_EQ(ramp.gain, 4096);
  EXPECT_EQ(ramp.offset, 491520);
  PixelBuffer dst, mask;
  ASSERT_EQ(dst.CreateFilled(4, 1, 0), 0);
  ASSERT_EQ(mask.Create(4, 1), 0);
  const uint32_t m[4] = {120, 121, 128, 136};
  std::copy(m, m + 4, mask.Pixels());
  BlitMaskedColor(BlendMode::Get(kBlendNormal), dst, 0, 0, nullptr, 0xFFFFFFFFu, mask, nullptr, 16, 0.5);
  EXPECT_EQ(dst.GetPixel(0, 0), 0u);                         // nothing
  EXPECT_EQ(dst.GetPixel(1, 0), Grey(0, (255 * 16) >> 8));   // level 16: coverage (17 * 255) >> 8 = 16
  EXPECT_EQ(dst.GetPixel(2, 0), Grey(0, (255 * 128) >> 8));  // level 128: coverage 128
  EXPECT_EQ(dst.GetPixel(3, 0), 0x00FFFFFFu);                // full: coverage 255, a copy
}

TEST_F(DrawTest, FillRectModeChoices) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(5, 5, Argb(10, 1, 2, 3)), 0);
  FillRectMode(b, 0xFFFFFFFFu, Translate(1, 1), 2, 2, nullptr, kBlendAdd);
  EXPECT_EQ(b.GetPixel(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(b.GetPixel(0, 0), Argb(10, 1, 2, 3));
  FillRectMode(b, 0xFFFFFFFFu, Translate(1, 1), 2, 2, nullptr, kBlendSub);
  EXPECT_EQ(b.GetPixel(2, 2), 0xFF000000u);
  // Black at alpha 192: a quarter, on every path.
  for (bool use_mmx : {false, true}) {
    GetKernelPaths().use_mmx = use_mmx;
    ASSERT_EQ(b.CreateFilled(5, 5, Grey(255, 200)), 0);
    FillRectMode(b, 0xC0000000u, Translate(0, 0), 5, 5, nullptr, kBlendNormal);
    EXPECT_EQ(b.GetPixel(4, 4) & 0xFFFFFF, Grey(0, 50));
  }
  // A generic mode through its operation.
  ASSERT_EQ(b.CreateFilled(5, 5, Grey(255, 100)), 0);
  FillRectMode(b, Argb(255, 50, 150, 100), Translate(0, 0), 5, 5, nullptr, kBlendLighten);
  EXPECT_EQ(b.GetPixel(3, 3), Argb(255, 100, 150, 100));
  // Points: inside only; the colour is drawn with its alpha byte cleared.
  DrawPointBlend(b, 4, 4, 0xFF000000u, nullptr, kBlendNormal);
  DrawPointBlend(b, 5, 4, 0xFF000000u, nullptr, kBlendNormal);
  DrawPointBlend(b, -1, 0, 0xFF000000u, nullptr, kBlendNormal);
  const RectI clip(0, 0, 4, 4);
  DrawPointBlend(b, 4, 3, 0xFF000000u, &clip, kBlendNormal);
  EXPECT_EQ(b.GetPixel(4, 4), 0u);
  EXPECT_EQ(b.GetPixel(4, 3), Argb(255, 100, 150, 100));
  EXPECT_EQ(b.GetPixel(0, 4), Argb(255, 100, 150, 100));
}

}  // namespace

namespace {

TEST_F(DrawTest, LinesThroughModes) {
  PixelBuffer b;
  // Smooth from (0, 0) to (10, 5) in white: column 0 gives (0, 0) coverage 192
  // (its upper companion lies outside); column 1 gives (1, 1) 64 and (1, 0) 191.
  ASSERT_EQ(b.CreateFilled(12, 8, 0xFF000000u), 0);
  DrawLineBlend(b, 0, 0, 10, 5, 0xFFFFFFFFu, nullptr, kBlendAdd, 1);
  EXPECT_EQ(b.GetPixel(0, 0) & 0xFF, (255u * 192) >> 8);
  EXPECT_EQ(b.GetPixel(1, 1) & 0xFF, (255u * 64) >> 8);
  EXPECT_EQ(b.GetPixel(1, 0) & 0xFF, (255u * 191) >> 8);
  // A horizontal smooth line lights its row at full alpha.
  ASSERT_EQ(b.CreateFilled(12, 8, 0xFF000000u), 0);
  DrawLineBlend(b, 0, 5, 10, 5, 0xFFFFFFFFu, nullptr, kBlendAdd, 1);
  for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(b.GetPixel(x, 5), x <= 10 ? 0xFFFFFFFFu : 0xFF000000u) << x;
  // Hard lines: a flat line whose major extent is below 1.0 is drawn by the
  // horizontal case when its rounded ends share a row.
  ASSERT_EQ(b.CreateFilled(12, 8, 0), 0);
  DrawLineBlend(b, 0, 0, 0.9, 0.2, 0xFF0000FFu, nullptr, kBlendAdd, 0);
  EXPECT_EQ(b.GetPixel(0, 0), 0xFFu);
  EXPECT_EQ(b.GetPixel(1, 0), 0xFFu);
  EXPECT_EQ(b.GetPixel(2, 0), 0u);
  // Steep, dy 2.6: rows 0 to 3.
  ASSERT_EQ(b.CreateFilled(12, 8, 0), 0);
  DrawLineBlend(b, 0, 0, 0.9, 2.6, 0xFF0000FFu, nullptr, kBlendAdd, 0);
  int lit = 0;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 12; ++x) lit += b.GetPixel(x, y) != 0;
  EXPECT_EQ(lit, 4);
  // Lines that miss the buffer or the clip draw nothing; alpha 0 nothing.
  ASSERT_EQ(b.CreateFilled(12, 8, 0), 0);
  const RectI clip(0, 0, 2, 2);
  DrawLineBlend(b, 5, 5, 11, 7, 0xFFFFFFFFu, &clip, kBlendNormal, 0);
  DrawLineBlend(b, -50, -5, -10, -40, 0xFFFFFFFFu, nullptr, kBlendNormal, 1);
  DrawLineBlend(b, 0, 0, 11, 7, 0x00FFFFFFu, nullptr, kBlendAdd, 1);
  EXPECT_EQ(Pixels(b), std::vector<uint32_t>(96, 0u));
  // A Bezier curve whose four points coincide is 32 zero-length segments: one pixel.
  const CurvePoint p{3, 4};
  DrawBezierCurve(b, p, p, p, p, 0xFF000001u, nullptr, kBlendAdd, 0);
  EXPECT_EQ(b.GetPixel(3, 4), 32u);
  // Hermite and B-spline from the same points end where the weights say.
  ASSERT_EQ(b.CreateFilled(12, 8, 0), 0);
  DrawHermiteCurve(b, CurvePoint{1, 1}, CurvePoint{0, 0}, CurvePoint{9, 6}, CurvePoint{0, 0}, 0xFF000001u, nullptr,
                   kBlendNormal, 0);
  EXPECT_NE(b.GetPixel(1, 1), 0u);
  EXPECT_NE(b.GetPixel(9, 6), 0u);
  ASSERT_EQ(b.CreateFilled(12, 8, 0), 0);
  DrawBSplineCurve(b, CurvePoint{6, 6}, CurvePoint{6, 6}, CurvePoint{6, 6}, CurvePoint{6, 6}, 0xFF000001u, nullptr,
                   kBlendAdd, 0);
  EXPECT_EQ(b.GetPixel(6, 6), 32u);
}

}  // namespace

namespace {

// The path follows the settings at every call: plain when IsUseMMX is off,
// SSE for the kernels that have it when IsUseSSE is on, else MMX.
TEST_F(DrawTest, SettingsChooseThePathAtEveryCall) {
  struct Case {
    bool use_mmx, use_sse, cpu_mmx, cpu_sse;
    KernelPath with_sse, without_sse;
  };
  const Case cases[] = {
      {false, true, true, true, KernelPath::kPlain, KernelPath::kPlain},
      {true, true, true, true, KernelPath::kSse, KernelPath::kMmx},
      {true, false, true, true, KernelPath::kMmx, KernelPath::kMmx},
      {true, true, true, false, KernelPath::kMmx, KernelPath::kMmx},
      {true, true, false, false, KernelPath::kPlain, KernelPath::kPlain},
  };
  for (const Case& c : cases) {
    GetKernelPaths().use_mmx = c.use_mmx;
    GetKernelPaths().use_sse = c.use_sse;
    GetKernelPaths().cpu_mmx = c.cpu_mmx;
    GetKernelPaths().cpu_sse = c.cpu_sse;
    EXPECT_EQ(ChooseKernelPath(true), c.with_sse);
    EXPECT_EQ(ChooseKernelPath(false), c.without_sse);
  }
  // Normal at 128, source 1 over destination 1: plain 1, MMX 0, SSE 1.
  PixelBuffer dst, src;
  ASSERT_EQ(src.CreateFilled(3, 1, Grey(0, 1)), 0);
  const std::pair<Case, uint32_t> runs[] = {{cases[0], 1u}, {cases[2], 0u}, {cases[1], 1u}};
  for (const auto& [c, want] : runs) {
    GetKernelPaths().use_mmx = c.use_mmx;
    GetKernelPaths().use_sse = c.use_sse;
    GetKernelPaths().cpu_mmx = c.cpu_mmx;
    GetKernelPaths().cpu_sse = c.cpu_sse;
    ASSERT_EQ(dst.CreateFilled(3, 1, Grey(0, 1)), 0);
    BlitNormalHalf(dst, 0, 0, src, nullptr, nullptr);
    EXPECT_EQ(dst.GetPixel(2, 0) & 0xFF, want);
  }
}

}  // namespace

namespace {

// Random draws of every kind (placements, rectangles, clips, modes,
// sampling) stay inside both buffers: run under the address sanitizer, any
// stray read or write fails the test.
TEST_F(DrawTest, RandomDrawsStayInsideTheBuffers) {
  std::mt19937 rng(77);
  auto real = [&](double lo, double hi) { return lo + (hi - lo) * (rng() % 100001) / 100000.0; };
  auto rect = [&](int32_t lim) {
    const int32_t l = static_cast<int32_t>(rng() % (lim + 10)) - 5, t = static_cast<int32_t>(rng() % (lim + 10)) - 5;
    return RectI(l, t, l + static_cast<int32_t>(rng() % lim), t + static_cast<int32_t>(rng() % lim));
  };
  PixelBuffer dst, src, b, mask;
  for (int round = 0; round < 400; ++round) {
    Random(dst, 1 + rng() % 40, 1 + rng() % 30, rng(), rng() % 2);
    Random(src, 1 + rng() % 25, 1 + rng() % 25, rng(), rng() % 2);
    Random(b, 1 + rng() % 25, 1 + rng() % 25, rng(), rng() % 2);
    Random(mask, 1 + rng() % 25, 1 + rng() % 25, rng(), false);
    GetKernelPaths().use_mmx = rng() % 2;
    GetKernelPaths().use_sse = rng() % 2;
    GetKernelPaths().simd = rng() % 2;
    Transform2D t;
    const uint32_t kind = rng() % 3;
    if (kind == 2) {
      t.matrix.Scale(real(-3, 3), real(-3, 3));
      t.matrix.Rotate(real(-7, 7));
      t.matrix.Translate(real(-30, 50), real(-30, 40));
      t.translate_only = false;
      t.opacity = real(0, 1.2);
    } else if (kind == 1) {
      t = Translate(real(-30, 50), real(-30, 40), real(-0.1, 1.3));
      if (rng() % 3 == 0) t.SetTranslation(std::floor(t.TranslateX()), std::floor(t.TranslateY()));
    } else {
      t = Scale(real(0.05, 4), real(0.05, 4), real(-30, 40), real(-30, 40));
      t.opacity = real(0, 1.2);
    }
    const RectI sr = rect(25), clip = rect(40);
    const RectI* srp = rng() % 2 ? &sr : nullptr;
    const RectI* cp = rng() % 2 ? &clip : nullptr;
    const int32_t mode = 1 + static_cast<int32_t>(rng() % 28);
    const uint8_t sampling = rng() % 2;
    const uint32_t colour = rng() % 3 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
    // Source rectangles of the draw calls lie inside the source (callers keep it so).
    RectI inside;
    const RectI* ip = (srp && IntersectRect(inside, sr, src.Bounds())) ? &inside : nullptr;
    auto corner = [&]() { return PointI{static_cast<int32_t>(real(-20, 60) * 65536), static_cast<int32_t>(real(-20, 50) * 65536)}; };
    auto texel = [&]() {
      return PointI{static_cast<int32_t>(rng() % (src.Width() * 65536u)), static_cast<int32_t>(rng() % (src.Height() * 65536u))};
    };
    const PointI c[4] = {corner(), corner(), corner(), corner()};
    const PointI tx[4] = {texel(), texel(), texel(), texel()};
    const int32_t ob = static_cast<int32_t>(rng() % 256);
    switch (rng() % 12) {
      case 7: DrawPolygonImageBlend(dst, c[0], c[1], c[2], c[3], cp, src, tx[0], tx[1], tx[2], tx[3], ob, mode); break;
      case 8: DrawPolygonImage(dst, c[0], c[1], c[2], c[3], cp, src, tx[0], tx[1], tx[2], tx[3], ob, mode); break;
      case 9: FillPolygonBlend(dst, c[0], c[1], c[2], c[3], cp, colour, mode); break;
      case 10:
        DrawPolygonUVOpacity(dst, c[0], c[1], c[2], c[3], cp, src, tx[0], tx[1], tx[2], tx[3], rng(), rng(), rng(),
                             rng(), ob, mode);
        break;
      case 11:
        DrawPolygonImageOpacity(dst, c[0], c[1], c[2], c[3], cp, src, tx[0], tx[1], tx[2], tx[3], colour, mode);
        DrawPolygonUV(dst, c[0], c[1], c[2], c[3], cp, rng(), rng(), rng(), rng(), ob, mode);
        break;
      case 0: DrawImage(dst, src, t, ip, cp, mode, sampling, rng() % 2, rng() % 2, colour); break;
      case 1: DrawCrossFade(dst, src, t, ip, cp, mode, sampling, b, real(-0.2, 1.2)); break;
      case 2: DrawColorCrossFade(dst, colour, t, 1 + rng() % 30, 1 + rng() % 30, cp, mode, src, real(-0.2, 1.2)); break;
      case 3: DrawMaskTransition(dst, src, t, ip, cp, mode, sampling, mask, 1 + rng() % 255, real(-0.2, 1.2)); break;
      case 4: FillMaskTransition(dst, colour, t, 1 + rng() % 30, 1 + rng() % 30, cp, mode, mask, 1 + rng() % 255,
                                 real(-0.2, 1.2));
        break;
      case 5: FillRectMode(dst, colour, t, static_cast<int32_t>(rng() % 50) - 5, static_cast<int32_t>(rng() % 50) - 5, cp,
                           mode);
        break;
      case 6:
        DrawLineBlend(dst, real(-50, 90), real(-50, 90), real(-50, 90), real(-50, 90), colour, cp, mode, rng() % 2);
        break;
    }
    // The raw kernels through their named entries, with any rectangle.
    const RectD dr{real(-20, 30), real(-20, 30), real(-20, 60), real(-20, 60)};
    BlitScaledKernel(static_cast<KernelMode>(rng() % 6), static_cast<KernelVariant>(rng() % 5), dst, &dr, src, srp,
                     1 + rng() % 254, cp);
    StretchBlitBilinearAlphaOpacity(dst, &dr, src, srp, 1 + rng() % 254, cp);
    BlitKernel(static_cast<KernelMode>(rng() % 6), static_cast<KernelVariant>(rng() % 5), dst,
               static_cast<int32_t>(rng() % 60) - 20, static_cast<int32_t>(rng() % 60) - 20, src, srp, 1 + rng() % 254,
               cp);
    FillRectOverlay(dst, rect(40), static_cast<uint32_t>(rng()), cp);
  }
}

}  // namespace

namespace {

// Flips, mirrors and rotations take the textured-quad kernels.
TEST_F(DrawTest, QuadPlacements) {
  PixelBuffer src, dst, ref;
  Random(src, 5, 3, 11, false);
  for (uint8_t sampling : {uint8_t{0}, uint8_t{1}}) {
    // A flip on an untransformed image mirrors it in place.
    ASSERT_EQ(dst.CreateFilled(10, 6, 0), 0);
    DrawImage(dst, src, Translate(2, 1), nullptr, nullptr, kBlendNormal, sampling, 1, 0, 0xFFFFFFFFu);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(dst.GetPixel(2 + x, 1 + y) & 0xFFFFFF, src.GetPixel(4 - x, y) & 0xFFFFFF)
            << x << "," << y << " sampling " << int(sampling);
    EXPECT_EQ(dst.GetPixel(1, 1), 0u);
    EXPECT_EQ(dst.GetPixel(7, 1), 0u);
  }
  // A scale of (-1, 1) is a mirror: the quad path, left of the origin.
  ASSERT_EQ(dst.CreateFilled(10, 6, 0), 0);
  DrawImage(dst, src, Scale(-1, 1, 7, 1), nullptr, nullptr, kBlendAdd, 0, 0, 0, 0xFFFFFFFFu);
  ASSERT_EQ(ref.CreateFilled(10, 6, 0), 0);
  DrawImage(ref, src, Translate(2, 1), nullptr, nullptr, kBlendAdd, 0, 1, 0, 0xFFFFFFFFu);
  EXPECT_EQ(Pixels(dst), Pixels(ref));
  // A rotated fill covers the rotated rectangle.
  Transform2D rot;
  rot.matrix.Rotate(3.14159265358979 / 4);
  rot.matrix.Translate(3, 6);  // corners (3, 6), (5.8, 3.2), (8.7, 6), (5.8, 8.8)
  rot.translate_only = false;
  ASSERT_EQ(dst.CreateFilled(12, 12, 0), 0);
  FillRectMode(dst, 0xFFFFFFFFu, rot, 4, 4, nullptr, kBlendNormal);
  EXPECT_EQ(dst.GetPixel(6, 6), 0xFFFFFFFFu);
  EXPECT_EQ(dst.GetPixel(3, 3), 0u);
  EXPECT_EQ(dst.GetPixel(9, 9), 0u);
}

}  // namespace

namespace {

TEST_F(DrawTest, PolygonsAndQuadEffects) {
  PixelBuffer src, dst, ref, b, mask;
  Random(src, 8, 8, 21, false);
  Random(b, 8, 8, 22, false);
  Random(mask, 8, 8, 23, false);
  // An axis-aligned textured quad over the whole source equals the one-to-one copy.
  const PointI c[4] = {{2 << 16, 1 << 16}, {10 << 16, 1 << 16}, {10 << 16, 9 << 16}, {2 << 16, 9 << 16}};
  const PointI tx[4] = {{0, 0}, {(8 << 16) - 1, 0}, {(8 << 16) - 1, (8 << 16) - 1}, {0, (8 << 16) - 1}};
  ASSERT_EQ(dst.CreateFilled(12, 12, 0), 0);
  ASSERT_EQ(ref.CreateFilled(12, 12, 0), 0);
  DrawPolygonImageBlend(dst, c[0], c[1], c[2], c[3], nullptr, src, tx[0], tx[1], tx[2], tx[3], 255, kBlendNormal);
  BlitNormalOpaque(ref, 2, 1, src, nullptr, nullptr);
  EXPECT_EQ(Pixels(dst), Pixels(ref));
  // Opacity 0 draws nothing; a filled quad in a generic mode draws through its operation.
  ASSERT_EQ(dst.CreateFilled(12, 12, Grey(255, 100)), 0);
  DrawPolygonImageBlend(dst, c[0], c[1], c[2], c[3], nullptr, src, tx[0], tx[1], tx[2], tx[3], 0, kBlendNormal);
  EXPECT_EQ(Pixels(dst), std::vector<uint32_t>(144, Grey(255, 100)));
  FillPolygonBlend(dst, c[0], c[1], c[2], c[3], nullptr, Argb(255, 50, 150, 100), kBlendLighten);
  EXPECT_EQ(dst.GetPixel(5, 5), Argb(255, 100, 150, 100));
  EXPECT_EQ(dst.GetPixel(0, 0), Grey(255, 100));

  // Cross-fade on a rotated placement: the ends equal drawing A or B.
  Transform2D rot;
  rot.matrix.Rotate(0.5);
  rot.matrix.Translate(4, 2);
  rot.translate_only = false;
  for (uint8_t sampling : {uint8_t{0}, uint8_t{1}}) {
    ASSERT_EQ(dst.CreateFilled(16, 16, 0), 0);
    ASSERT_EQ(ref.CreateFilled(16, 16, 0), 0);
    DrawCrossFade(dst, src, rot, nullptr, nullptr, kBlendNormal, sampling, b, 1.0);
    DrawImage(ref, b, rot, nullptr, nullptr, kBlendNormal, sampling, 0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(Pixels(dst), Pixels(ref));
    // Half way, something of both is drawn, and nothing outside the quad.
    ASSERT_EQ(dst.CreateFilled(16, 16, 0), 0);
    DrawCrossFade(dst, src, rot, nullptr, nullptr, kBlendNormal, sampling, b, 0.5);
    // Corners (4, 2), (11.0, -1.8), (14.8, 5.2), (7.8, 9.0).
    EXPECT_NE(dst.GetPixel(9, 4), 0u);
    EXPECT_EQ(dst.GetPixel(4, 8), 0u);
  }

  // The Normal mask transition of a translated opaque source uses the mask
  // kernels, with the mask under the source's top-left corner.
  ASSERT_EQ(dst.CreateFilled(12, 12, Grey(255, 9)), 0);
  ASSERT_EQ(ref.CreateFilled(12, 12, Grey(255, 9)), 0);
  DrawMaskTransition(dst, src, Translate(3, 2), nullptr, nullptr, kBlendNormal, 0, mask, 32, 0.4);
  MaskTransitionOpaque(ref, 3, 2, src, nullptr, nullptr, mask, 32, 3, 2, 0.4);
  EXPECT_EQ(Pixels(dst), Pixels(ref));
}

}  // namespace

namespace {

// A textured quad multiplied by a colour: in Normal mode the colour's alpha
// is the opacity. Alpha 0 draws nothing; 255 draws the tinted texels; 128
// draws them at half strength: each texel channel becomes (s * c) >> 8, the
// coverage ((255 + 1) * 128) >> 8 = 128 (opaque source) or ((sa + 1) * 128)
// >> 8 (source alpha), and Normal at coverage k gives (s * k + d * (256 - k))
// >> 8 with the destination's alpha kept.
TEST_F(DrawTest, PolygonImageOpacityTakesTheColourAlphaAsOpacity) {
  const PointI c[4] = {{1 << 16, 1 << 16}, {5 << 16, 1 << 16}, {5 << 16, 4 << 16}, {1 << 16, 4 << 16}};
  const PointI tx[4] = {{0, 0}, {4 << 16, 0}, {4 << 16, 3 << 16}, {0, 3 << 16}};
  const uint32_t under = Argb(0xC0, 0x20, 0x40, 0x60);
  auto channel = [](uint32_t p, int i) { return static_cast<int32_t>((p >> (8 * i)) & 0xFF); };
  auto mixed = [&](uint32_t texel, uint32_t colour, int32_t k) {
    uint32_t out = under & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
      const int32_t s = (channel(texel, i) * channel(colour, i)) >> 8;
      out |= static_cast<uint32_t>((s * k + channel(under, i) * (256 - k)) >> 8) << (8 * i);
    }
    return out;
  };
  for (int run = 0; run < 4; ++run) {
    const bool alpha = run & 1;
    GetKernelPaths().use_mmx = run >= 2;  // both paths of the tinted kernels
    PixelBuffer src, dst;
    Random(src, 4, 3, 31, alpha);
    for (uint32_t colour : {0x00FFFFFFu, 0x80FFFFFFu, 0x80FF8040u, 0x01FFFFFFu, 0xFFFFFFFFu, 0xFF80C0FFu}) {
      ASSERT_EQ(dst.CreateFilled(7, 6, under), 0);
      DrawPolygonImageOpacity(dst, c[0], c[1], c[2], c[3], nullptr, src, tx[0], tx[1], tx[2], tx[3], colour,
                              kBlendNormal);
      const int32_t ca = static_cast<int32_t>(colour >> 24);
      for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
          uint32_t want = under;
          if (x >= 1 && x < 5 && y >= 1 && y < 4 && ca != 0) {
            const uint32_t texel = src.GetPixel(x - 1, y - 1);
            const int32_t sa = channel(texel, 3);
            if (ca == 255 && !alpha) {
              want = mixed(texel, colour, 256) & 0xFFFFFFu;  // the tinted texel, alpha 0
            } else if (ca == 255) {
              const uint32_t blend = mixed(texel, colour, sa) & 0xFFFFFFu;
              // The tinted-alpha kernel: alpha 0 plain, (da * (256 - a)) >> 8 on the MMX path.
              const uint32_t da = ChooseKernelPath(false) == KernelPath::kPlain ? 0u : (0xC0u * (256 - sa)) >> 8;
              want = blend | da << 24;
            } else {
              const int32_t k = (((alpha ? sa : 255) + 1) * ca) >> 8;
              if (k >= 1) want = mixed(texel, colour, k);
            }
          }
          ASSERT_EQ(dst.GetPixel(x, y), want) << std::hex << "colour " << colour << " alpha " << alpha << " at "
                                              << std::dec << x << "," << y;
        }
      }
    }
  }
}

}  // namespace

// Blur passes, mask transitions, the warp grid and the coverage-mask
// operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/effects/Blur.h"
#include "graphics/effects/CoverageMask.h"
#include "graphics/effects/MaskTransition.h"
#include "graphics/effects/ScreenWarpGrid.h"
#include "graphics/kernels/KernelPaths.h"

namespace {

TEST(Blur, BoxStackAndGausWeights) {
  PixelBuffer src, dst;
  src.CreateFilled(5, 1, 0xFFFFFFFF);
  dst.CreateFilled(5, 1, 0);
  BlurPass1A(dst, 0, 0, src, nullptr, 0, 0);  // r = 0 maps 255 to 254
  EXPECT_EQ(dst.GetPixel(2, 0), 0xFEFEFEFEu);

  // Stack r = 2 weights 1, 2, 3, 2, 1 and divides alpha by 9.
  src.SetHasAlpha(true);
  for (int x = 0; x < 5; ++x) src.Row(0)[x] = 0;
  src.Row(0)[2] = 0xFF102030;
  BlurPass2A(dst, 0, 0, src, nullptr, 2, 0);
  EXPECT_EQ(dst.GetPixel(2, 0), ((255u * 3 / 9) << 24) | 0x102030u);
  EXPECT_EQ(dst.GetPixel(1, 0), ((255u * 2 / 9) << 24) | 0x102030u);  // colour from visible pixels only
  EXPECT_EQ(dst.GetPixel(0, 0), ((255u * 1 / 9) << 24) | 0x102030u);
  // Gaus r = 1: weights 1, 4, 1, T = 6.
  BlurPass3A(dst, 0, 0, src, nullptr, 1, 0);
  EXPECT_EQ(dst.GetPixel(2, 0) >> 24, 255u * 4 / 6);
  EXPECT_EQ(dst.GetPixel(3, 0) >> 24, 255u / 6);
  EXPECT_EQ(dst.GetPixel(4, 0), 0u);  // only transparent pixels in the window
}

TEST(Blur, OverflowEdgesAndHugeRadius) {
  PixelBuffer src, dst;
  src.CreateFilled(10, 2, 0xFF336699);
  src.SetHasAlpha(false);
  dst.CreateFilled(30, 2, 0x12345678);
  BlurPass1A(dst, 5, 0, src, nullptr, 4, 1);  // 18 pixels per row, from x = 1
  EXPECT_EQ(dst.GetPixel(0, 0), 0x12345678u);
  EXPECT_EQ(dst.GetPixel(19, 0), 0x12345678u);
  // Every tap counts (the source has no alpha): the Box rule scales each
  // channel by 65535 div 9, so the edge colour comes out one level lower.
  EXPECT_EQ(dst.GetPixel(1, 0) & 0xFFFFFF, 0x326598u);
  EXPECT_EQ(dst.GetPixel(1, 0) >> 24, (255u * 1 * (65535 / 9)) >> 16);
  EXPECT_EQ(dst.GetPixel(18, 1) & 0xFFFFFF, 0x326598u);
  EXPECT_GT(dst.GetPixel(9, 0) >> 24, 250u);

  // Without overflow a radius beyond the picture repeats the edge pixels.
  PixelBuffer ramp, out;
  ramp.CreateFilled(3, 1, 0);
  ramp.Row(0)[0] = 0xFF000000;
  ramp.Row(0)[1] = 0xFF000000;
  ramp.Row(0)[2] = 0xFF0000FF;
  out.CreateFilled(3, 1, 0);
  for (int32_t r : {10, 100000}) {
    BlurPass2B(out, 0, 0, ramp, nullptr, r, 0);  // a vertical pass over 1 row: every tap is the pixel
    EXPECT_EQ(out.GetPixel(2, 0), 0xFF0000FFu);
    BlurPass1A(out, 0, 0, ramp, nullptr, r, 0);
    const uint32_t b = out.GetPixel(0, 0) & 0xFF;
    // Window at x = 0: r + 2 blacks (left edge and pixels 0, 1), r - 1 blues.
    const int64_t rr = std::min(r, kMaxBlurRadius);
    EXPECT_EQ(b, static_cast<uint32_t>((255 * (rr - 1) * (65535 / (2 * rr + 1))) >> 16)) << r;
  }
  RectI rr(10, 10, 20, 20);
  InflateRect(rr, 2, 3);
  EXPECT_EQ(rr, RectI(8, 7, 22, 23));
}

TEST(Blur, BothPassesSpreadBothWays) {
  PixelBuffer src, dst;
  src.CreateFilled(4, 4, 0xFF808080);
  src.SetHasAlpha(false);
  dst.CreateFilled(12, 12, 0);
  BlurImage(BlurType::kStack, dst, 4, 4, src, nullptr, 2, 3, 1);
  EXPECT_EQ(dst.GetPixel(1, 4), 0u);              // beyond the horizontal spread
  EXPECT_NE(dst.GetPixel(2, 4) >> 24, 0u);        // x = 4 - 2
  EXPECT_NE(dst.GetPixel(5, 1) >> 24, 0u);        // y = 4 - 3
  EXPECT_EQ(dst.GetPixel(5, 0), 0u);
  EXPECT_EQ(dst.GetPixel(5, 5) & 0xFFFFFF, 0x808080u);
  // One radius alone runs one pass.
  dst.Fill(0);
  BlurImage(BlurType::kBox, dst, 4, 4, src, nullptr, 0, 2, 0);
  EXPECT_EQ(dst.GetPixel(4, 4), 0xFE7F7F7Fu);
  EXPECT_EQ(dst.GetPixel(4, 3), 0u);
}

TEST(MaskTransition, ProgressEndsAndSoftBand) {
  PixelBuffer target, src, mask;
  target.CreateFilled(4, 1, 0xFF000000);
  src.CreateFilled(4, 1, 0xFFFFFFFF);
  mask.CreateFilled(4, 1, 0);
  for (int x = 0; x < 4; ++x) mask.Row(0)[x] = 0xFF000000u | (x * 85);  // 0, 85, 170, 255
  for (KernelPath path : {KernelPath::kPlain, KernelPath::kMmx}) {
    target.Fill(0xFF000000);
    MaskTransitionOnPath(path, MaskTransitionKind::kOpaque, target, 0, 0, src, nullptr, nullptr, mask, 64, 0, 0, 0.0,
                         255);
    if (path == KernelPath::kPlain) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(target.GetPixel(x, 0), 0xFFFFFFFFu);
    } else {
      for (int x = 0; x < 4; ++x) EXPECT_GE(target.GetPixel(x, 0) & 0xFF, 254u);
    }
    target.Fill(0xFF000000);
    MaskTransitionOnPath(path, MaskTransitionKind::kOpaque, target, 0, 0, src, nullptr, nullptr, mask, 64, 0, 0, 1.0,
                         255);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.GetPixel(x, 0), 0xFF000000u);
  }
  // fade 256: a mask value of 128 is half drawn near progress 0.5.
  PixelBuffer one, t1, s1;
  one.CreateFilled(1, 1, 128);
  t1.CreateFilled(1, 1, 0xFF000000);
  s1.CreateFilled(1, 1, 0xFFFFFFFF);
  MaskTransitionOpaque(t1, 0, 0, s1, nullptr, nullptr, one, 256, 0, 0, 0.5);
  EXPECT_NEAR(static_cast<double>(t1.GetPixel(0, 0) & 0xFF), 128.0, 3.0);
  EXPECT_EQ(MaskLevel(256, 0.0).Level(255), 511);
  EXPECT_LT(MaskLevel(256, 1.0).Level(0), 0);
  // Faded and alpha kernels; a mask placed off the target; a fade of 0.
  t1.Fill(0xFF000000);
  MaskTransitionOnPath(KernelPath::kPlain, MaskTransitionKind::kFaded, t1, 0, 0, s1, nullptr, nullptr, one, 256, 0,
                       0, 0.0, 128);
  EXPECT_EQ(t1.GetPixel(0, 0) & 0xFF, (255u * 128 + 0) >> 8);
  t1.Fill(0xFF000000);
  MaskTransitionAlpha(t1, 0, 0, s1, nullptr, nullptr, one, 256, 5, 5, 0.0, 255);
  EXPECT_EQ(t1.GetPixel(0, 0), 0xFF000000u);
  MaskTransitionAlpha(t1, 0, 0, s1, nullptr, nullptr, one, 0, 0, 0, 0.0, 255);
  EXPECT_EQ(t1.GetPixel(0, 0), 0xFF000000u);
}

TEST(ScreenWarpGrid, NodesWeightsAndCells) {
  auto grid = std::make_unique<ScreenWarpGrid>();
  grid->SetNode(101, 0, 1, 1, 1);
  grid->SetNode(0, 76, 1, 1, 1);
  EXPECT_EQ(grid->U(100, 0), 0);
  grid->SetNode(100, 75, 2.0f, 3.0f, 100.0f);
  EXPECT_EQ(grid->U(100, 75), 2 << 24);
  EXPECT_EQ(grid->W(100, 75), 25600);
  grid->SetNode(0, 0, 256.5f, 0.5f, 0.0f);
  EXPECT_EQ(grid->U(0, 0), 1 << 23);  // 256.5 wraps to 0.5
  EXPECT_EQ(grid->W(0, 0), 80);
  grid->SetNode(0, 0, 0, 0, 1000.0f);
  EXPECT_EQ(grid->W(0, 0), 58000);

  // A texture of 16 x 16 texels, each naming its column and row: the grid
  // maps pixel (x, y) to texel (x, y) (wrapping by the small size).
  PixelBuffer tex, target;
  tex.Create(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tex.Row(y)[x] = static_cast<uint32_t>(y << 8 | x);
  auto ident = std::make_unique<ScreenWarpGrid>();
  for (int j = 0; j < 76; ++j)
    for (int i = 0; i < 101; ++i) ident->SetNode(i, j, 8.0f * i, 8.0f * j, 0.0f);
  target.CreateFilled(20, 20, 0xDEADBEEF);
  ident->Draw(target, 0, 0, 804, 7, tex, nullptr);  // height 7: no cell row
  EXPECT_EQ(target.GetPixel(0, 0), 0xDEADBEEFu);
  ident->Draw(target, 0, 0, 804, 600, tex, nullptr);  // larger than the target: cut to it
  EXPECT_EQ(target.GetPixel(3, 5), 0x0503u);
  EXPECT_EQ(target.GetPixel(19, 17), 0x0103u);  // 19 mod 16, 17 mod 16
  target.Fill(0xDEADBEEF);
  const RectI clip(4, 0, 20, 4);  // half a cell
  ident->Draw(target, 0, 0, 16, 16, tex, &clip);
  EXPECT_EQ(target.GetPixel(3, 0), 0xDEADBEEFu);
  EXPECT_EQ(target.GetPixel(4, 3), 0x0304u);
  EXPECT_EQ(target.GetPixel(4, 4), 0xDEADBEEFu);
  // DrawLimited leaves pixels whose weight reaches the limit.
  target.Fill(0xDEADBEEF);
  ident->DrawLimited(target, 0, 0, 16, 16, 80, tex, nullptr);
  EXPECT_EQ(target.GetPixel(1, 1), 0xDEADBEEFu);
  ident->DrawLimited(target, -4, -4, 16, 16, 81, tex, nullptr);  // placed partly off the target
  EXPECT_EQ(target.GetPixel(1, 1), 0x0505u);

  // The projections stay inside a small target and clip.
  PixelBuffer big;
  big.CreateFilled(100, 80, 0x11111111);
  const RectI c2(10, 10, 50, 40);
  DrawWarpedImage(big, -50, -50, tex, &c2, 800, 600, 3, 4, 7, 8);
  DrawWarpedPlane(big, 0, 0, tex, &c2, 800, 600, 3, 4, 7, 8);
  DrawWarpedSphere(big, 0, 0, tex, &c2, 800, 600, 3, 4, 7, 8);
  EXPECT_EQ(big.GetPixel(9, 9), 0x11111111u);
  EXPECT_NE(big.GetPixel(20, 20), 0x11111111u);
}

TEST(CoverageMask, OverBehindAndRecolor) {
  EXPECT_EQ(CoverageOverPixel(0xFF000000, 0xFFFFFFFF, 255), 0xFFFFFFFFu);
  const uint32_t half = CoverageOverPixel(0xFF102030, 0x00FFFFFF, 128);
  EXPECT_EQ(half >> 24, 255u);
  EXPECT_EQ(half & 0xFF, (0x30u * 127 + 255 * 128) / 255);
  EXPECT_EQ(CoverageBehindPixel(0xFF102030, 0xFFFFFFFF, 200), 0xFF102030u);
  EXPECT_EQ(CoverageBehindPixel(0x00000000, 0xFF123456, 255), 0xFE123456u);

  PixelBuffer img;
  img.CreateFilled(2, 1, 0xFF00FF00);
  img.Row(0)[1] = 0x6400FF00;
  RecolorImage(img, 0x80FF0000);
  EXPECT_EQ(img.GetPixel(0, 0), 0x80FF0000u);
  EXPECT_EQ(img.GetPixel(1, 0), 0x32FF0000u);

  PixelBuffer mask;
  mask.CreateFilled(2, 1, 64);
  mask.Row(0)[1] = 10;
  TintMaskShadow(mask, 3, 0xFF000000);
  EXPECT_EQ(mask.GetPixel(0, 0), 0xC0000000u);
  EXPECT_EQ(mask.GetPixel(1, 0), 0x1E000000u);
  ExtractAlphaMask(mask);
  EXPECT_EQ(mask.GetPixel(0, 0), 0xC0u);
}

TEST(CoverageMask, SizesRingsAndPlacedMasks) {
  PixelBuffer t, m;
  t.CreateFilled(2, 2, 0);
  m.CreateFilled(4, 5, 255);  // 2W x 2H + 1: nothing
  CompositeCoverage2x(t, m, 0xFFFFFFFF);
  EXPECT_EQ(t.GetPixel(0, 0), 0u);
  m.CreateFilled(4, 4, 255);
  m.Row(0)[0] = 0;
  CompositeCoverage2x(t, m, 0xFF0000FF);
  EXPECT_EQ(t.GetPixel(1, 1), 0xFF0000FFu);
  EXPECT_EQ(t.GetPixel(0, 0) >> 24, 191u);
  DownsampleCoverage2x(t, m, 0x000000FF);
  EXPECT_EQ(t.GetPixel(0, 0), 0xBF0000FFu);

  PixelBuffer a, b;
  a.CreateFilled(2, 5, 8);
  b.CreateFilled(2, 5, 0);
  BlurCoverageRing(b, a, nullptr);
  EXPECT_EQ(b.GetPixel(0, 2), 0u);
  a.CreateFilled(3, 3, 8);
  b.CreateFilled(3, 3, 0);
  BlurCoverageRing(b, a, nullptr);
  EXPECT_EQ(b.GetPixel(1, 1), 8u);
  EXPECT_EQ(b.GetPixel(0, 0), 0u);
  BlurCoverage2x2(b, a, nullptr);
  EXPECT_EQ(b.GetPixel(2, 2), 8u);
  EXPECT_EQ(b.GetPixel(0, 2), 0u);

  // A placed mask and a clip that reach past the target touch only the target.
  PixelBuffer target, text;
  target.CreateFilled(4, 4, 0);
  text.CreateFilled(3, 3, 0xFF000000);
  const RectI wide(-100, -100, 100, 100);
  CompositeCoverageAt(target, 2, 2, &wide, text, 0xFF00FF00);
  EXPECT_EQ(target.GetPixel(3, 3), 0xFE00FF00u);
  EXPECT_EQ(target.GetPixel(1, 1), 0u);
  CompositeCoverageAt(target, -2, -2, nullptr, text, 0xFF00FF00);
  EXPECT_EQ(target.GetPixel(0, 0), 0xFE00FF00u);
  EXPECT_EQ(target.GetPixel(1, 0), 0u);
}

}  // namespace

namespace {

// Random placements, rectangles, clips and sizes: every kernel stays inside
// its buffers (the sanitizer build checks).
TEST(EffectKernels, AnyPlacementStaysInsideTheBuffers) {
  uint32_t s = 77;
  auto next = [&s](int32_t n) {
    s = s * 1103515245u + 12345u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(n));
  };
  auto fill = [&](PixelBuffer& b, int32_t w, int32_t h) {
    b.Create(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) b.Row(y)[x] = static_cast<uint32_t>(next(1 << 30)) * 4u + next(4);
  };
  PixelBuffer a, b, c;
  for (int round = 0; round < 300; ++round) {
    fill(a, 1 + next(30), 1 + next(30));
    fill(b, 1 + next(30), 1 + next(30));
    fill(c, 1 + next(30), 1 + next(30));
    a.SetHasAlpha(next(2) == 1);
    const RectI rect(next(20) - 5, next(20) - 5, next(40) - 5, next(40) - 5);
    const RectI clip(next(40) - 10, next(40) - 10, next(40) - 10, next(40) - 10);
    const int32_t dx = next(40) - 20, dy = next(40) - 20;
    const RectI* r = next(2) ? &rect : nullptr;
    BlurPass(static_cast<BlurType>(1 + next(3)), next(2) == 1, b, dx, dy, a, r, next(12), static_cast<uint8_t>(next(2)));
    BlurImage(static_cast<BlurType>(1 + next(3)), b, dx, dy, a, r, next(6), next(6), static_cast<uint8_t>(next(2)));
    MaskTransitionOnPath(next(2) ? KernelPath::kPlain : KernelPath::kMmx, static_cast<MaskTransitionKind>(next(3)), b,
                         dx, dy, a, r, next(2) ? &clip : nullptr, c, next(300) - 10, next(40) - 20, next(40) - 20,
                         next(1001) / 1000.0, next(256));
    CompositeCoverageAt(b, dx, dy, next(2) ? &clip : nullptr, c, 0xFF123456);
    BlurCoverageRing(b, c, next(2) ? &clip : nullptr);
    BlurCoverage2x2(c, b, next(2) ? &clip : nullptr);
    DrawWarpedImage(b, dx, dy, a, next(2) ? &clip : nullptr, next(900), next(700), next(100), next(100), next(50),
                    next(50));
    DrawWarpedPlane(b, dx, dy, a, next(2) ? &clip : nullptr, next(900), next(700), next(100), next(100), next(50),
                    next(50));
    DrawWarpedSphere(b, dx, dy, a, next(2) ? &clip : nullptr, next(900), next(700), next(100), next(100), next(50),
                     next(50));
  }
  SUCCEED();
}

}  // namespace

namespace {

// A vertical pass equals the horizontal pass of the same type on the
// transposed picture (the two directions have separate code).
TEST(Blur, VerticalPassIsTheTransposedHorizontalPass) {
  uint32_t s = 5;
  auto next = [&s](int32_t n) {
    s = s * 1103515245u + 12345u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 60; ++round) {
    const int32_t w = 1 + next(12), h = 1 + next(12);
    PixelBuffer src, srcT, dst, dstT;
    src.Create(w, h);
    srcT.Create(h, w);
    const bool alpha = next(2) == 1;
    src.SetHasAlpha(alpha);
    srcT.SetHasAlpha(alpha);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint32_t p = static_cast<uint32_t>(next(1 << 24)) | (static_cast<uint32_t>(next(4) == 0 ? 0 : next(256)) << 24);
        src.Row(y)[x] = p;
        srcT.Row(x)[y] = p;
      }
    const int32_t size = 30;
    dst.CreateFilled(size, size, 0x01020304);
    dstT.CreateFilled(size, size, 0x01020304);
    const BlurType type = static_cast<BlurType>(1 + next(3));
    const int32_t r = next(next(2) ? 4 : 40);
    const uint8_t overflow = static_cast<uint8_t>(next(2));
    const int32_t dx = next(20) - 5, dy = next(20) - 5;
    const RectI rect(next(4), next(4), w - next(3), h - next(3));
    const RectI rectT(rect.top, rect.left, rect.bottom, rect.right);
    const bool use_rect = next(2) == 1;
    BlurPass(type, false, dst, dx, dy, src, use_rect ? &rect : nullptr, r, overflow);
    BlurPass(type, true, dstT, dy, dx, srcT, use_rect ? &rectT : nullptr, r, overflow);
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x)
        ASSERT_EQ(dst.GetPixel(x, y), dstT.GetPixel(y, x))
            << "round " << round << " type " << static_cast<int>(type) << " r " << r << " at " << x << "," << y;
  }
}

// The "Box" pass written straight from the rule, one window per pixel: the
// source row read with the edge pixels repeated (masked with overflow), the
// counted pixels summed, (sum × K) >> 16 for a full window, else alpha by K
// and colour by the count.
uint32_t BoxRulePixel(const PixelBuffer& src, const RectI& sr, int32_t row, int32_t pos, int32_t r, bool overflow) {
  const bool alpha = src.HasAlpha();
  int64_t sum[4] = {}, count = 0;
  for (int32_t q = pos - r; q <= pos + r; ++q) {
    uint32_t p;
    if (q < 0) {
      p = src.GetPixel(sr.left, row) & (overflow ? 0x00FFFFFFu : 0xFFFFFFFFu);
    } else if (q >= sr.Width()) {
      p = src.GetPixel(sr.right - 1, row) & (overflow ? 0x00FFFFFFu : 0xFFFFFFFFu);
    } else {
      p = src.GetPixel(sr.left + q, row) | ((overflow && !alpha) ? 0xFF000000u : 0u);
    }
    if (alpha && (p >> 24) == 0) continue;
    ++count;
    for (int c = 0; c < 4; ++c) sum[c] += (p >> (24 - 8 * c)) & 0xFF;
  }
  const int64_t k = 65535 / (2 * r + 1);
  if (count == 0) return 0;
  uint32_t out = static_cast<uint32_t>((sum[0] * k) >> 16) << 24;
  for (int c = 1; c < 4; ++c) {
    const int64_t v = count == 2 * r + 1 ? (sum[c] * k) >> 16 : sum[c] / count;
    out |= static_cast<uint32_t>(v) << (24 - 8 * c);
  }
  return out;
}

// The same rule down a column: the window runs over rows, the column fixed.
uint32_t BoxRuleColumnPixel(const PixelBuffer& src, const RectI& sr, int32_t column, int32_t pos, int32_t r,
                            bool overflow) {
  PixelBuffer turned;
  turned.Create(sr.Height(), 1);
  turned.SetHasAlpha(src.HasAlpha());
  for (int32_t y = 0; y < sr.Height(); ++y) turned.Row(0)[y] = src.GetPixel(column, sr.top + y);
  return BoxRulePixel(turned, turned.Bounds(), 0, pos, r, overflow);
}

// The "Box" passes on pictures large enough for every part of the 256-bit
// code: eight-row groups along rows, sixteen-column strips and blocks of rows
// down the columns, with the leftover rows and columns; sources without
// clear pixels, with a few scattered ones (some windows hold them, most do
// not), with clear bands, with clear pixels everywhere and with lone ones on
// rows far apart, pixel for pixel against the rule.
TEST(Blur, BoxLanesOnLargePicturesMatchTheRule) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  const KernelPaths saved = GetKernelPaths();
  uint32_t s = 77;
  auto next = [&s](int32_t n) {
    s = s * 1103515245u + 12345u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 70; ++round) {
    const int32_t w = 16 + next(90), h = 8 + next(110);
    PixelBuffer src;
    src.Create(w, h);
    const bool alpha = round % 7 != 6;
    src.SetHasAlpha(alpha);
    // none, scattered, bands of rows, bands of columns, everywhere, one
    // pixel on every 13th row (from a varying row)
    const int32_t kind = round % 6;
    const int32_t phase = next(13), lone = next(w);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        bool clear = false;
        if (kind == 1) clear = next(300) == 0;
        if (kind == 2) clear = (y / 5) % 7 == 3;
        if (kind == 3) clear = (x / 9) % 6 == 2;
        if (kind == 4) clear = next(4) == 0;
        if (kind == 5) clear = y % 13 == phase && x == lone;
        const uint32_t a = clear ? 0 : static_cast<uint32_t>(1 + next(255));
        src.Row(y)[x] = static_cast<uint32_t>(next(1 << 24)) | a << 24;
      }
    const int32_t pick = next(5);
    const int32_t r = pick == 0 ? 100 + next(28) : pick == 1 ? 4 : 1 + next(12);
    const uint8_t overflow = static_cast<uint8_t>(next(2));
    const int32_t dx = next(9) - 4, dy = next(9) - 4;
    const int32_t e = overflow ? r : 0;
    for (bool horizontal : {true, false}) {
      const int32_t dw = w + 8 + (horizontal ? 2 * e : 0), dh = h + 8 + (horizontal ? 0 : 2 * e);
      auto run = [&](bool simd, bool wide, bool widest = false) {
        GetKernelPaths().simd = simd;
        GetKernelPaths().wide = wide;
        GetKernelPaths().widest = widest;
        PixelBuffer dst;
        dst.CreateFilled(dw, dh, 0x01020304);
        BlurPass(BlurType::kBox, horizontal, dst, horizontal ? dx + e : dx, horizontal ? dy : dy + e, src, nullptr,
                 r, overflow);
        return std::vector<uint32_t>(dst.Pixels(), dst.Pixels() + static_cast<size_t>(dw) * dh);
      };
      const std::vector<uint32_t> wide = run(true, KernelWideAvailable());
      const std::vector<uint32_t> widest = run(true, KernelWidestAvailable(), KernelWidestAvailable());
      const std::vector<uint32_t> lanes = run(true, false);
      const std::vector<uint32_t> general = run(false, false);
      const int32_t ox = horizontal ? dx + e : dx, oy = horizontal ? dy : dy + e;  // where pixel (0, 0) lands
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) {
          const size_t i = static_cast<size_t>(y) * dw + x;
          const int32_t sx = x - ox, sy = y - oy;
          const bool inside = horizontal ? (sy >= 0 && sy < h && sx >= -e && sx < w + e)
                                         : (sx >= 0 && sx < w && sy >= -e && sy < h + e);
          const uint32_t want = !inside ? 0x01020304u
                                : horizontal ? BoxRulePixel(src, src.Bounds(), sy, sx, r, overflow != 0)
                                             : BoxRuleColumnPixel(src, src.Bounds(), sx, sy, r, overflow != 0);
          ASSERT_EQ(wide[i], want) << "round " << round << " kind " << kind << " horizontal " << horizontal
                                   << " r " << r << " at " << x << "," << y;
          ASSERT_EQ(widest[i], want) << "512-bit code, round " << round << " at " << x << "," << y;
          ASSERT_EQ(lanes[i], want) << "128-bit code, round " << round << " at " << x << "," << y;
          ASSERT_EQ(general[i], want) << "general code, round " << round << " at " << x << "," << y;
        }
    }
  }
  GetKernelPaths() = saved;
}

// Down the columns the 256-bit code (and the 512-bit code, also run here)
// takes rows in blocks of 32 outputs and
// does count work only for blocks whose windows hold clear pixels: a clear
// row that leaves the window on a block's first step, rows that enter on a
// block's last step, and clear rows blocks apart, pixel for pixel against
// the rule. (With r = 2 and dy = 0, output o's window is rows o − 2 .. o + 2;
// row 29 leaves on output 32's step, row 65 enters on output 63's.) In the
// wider pictures the clear pixels lie in some strips only (the 16-column
// strips 0-3 and the 6 columns right of them): the other strips pass the
// same rows without count work; clear pixels on both sides of a strip
// boundary, on the first row (nothing leaving yet) and on the last.
TEST(Blur, BoxColumnsCarryClearRowsAcrossRowBlocks) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  const KernelPaths saved = GetKernelPaths();
  struct Case {
    std::vector<int32_t> clear_rows;
    int32_t r;
    std::vector<int32_t> columns = {3};
    int32_t width = 20;
  };
  const Case cases[] = {{{29, 80}, 2},
                        {{65}, 2},
                        {{29, 30, 31}, 2},
                        {{0, 99}, 2},
                        {{31, 63, 95}, 1},
                        {{40}, 20},
                        {{29, 80}, 2, {40}, 70},
                        {{0, 50, 99}, 3, {15, 16}, 70},
                        {{64, 65}, 1, {47, 66}, 70},
                        {{10, 11, 12, 13, 14}, 4, {63, 64}, 70}};
  for (const Case& c : cases) {
    const int32_t w = c.width;
    PixelBuffer src;
    src.Create(w, 100);
    src.SetHasAlpha(true);
    uint32_t s = 5;
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < w; ++x) {
        s = s * 1103515245u + 12345u;
        src.Row(y)[x] = (s >> 8) | 0x80000000u;
      }
    for (int32_t y : c.clear_rows)
      for (int32_t x : c.columns) src.Row(y)[x] &= 0x00FFFFFFu;  // clear, colour kept
    // The 256-bit code, then the 512-bit code where the processor has it.
    for (bool widest : {false, true}) {
      GetKernelPaths().wide = KernelWideAvailable();
      GetKernelPaths().widest = widest && KernelWidestAvailable();
      PixelBuffer dst;
      dst.CreateFilled(w, 100, 0);
      BlurPass(BlurType::kBox, false, dst, 0, 0, src, nullptr, c.r, 0);
      for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < w; ++x)
          ASSERT_EQ(dst.Row(y)[x], BoxRuleColumnPixel(src, src.Bounds(), x, y, c.r, false))
              << "first clear row " << c.clear_rows[0] << " column " << c.columns[0] << " r " << c.r << " widest "
              << widest << " at " << x << "," << y;
    }
  }
  GetKernelPaths() = saved;
}

// Windows holding uncounted pixels, at every radius from 1 to 9 (windows of
// 3 to 19 values, on both sides of 15, the most whose colour the 256-bit
// code divides by one multiply per lane) and every number of uncounted
// pixels a window can hold, over counted pixels whose colour channels are
// at or next to 255 (the largest sums, where a quotient taken by a
// multiplier errs first) and over random ones: both passes on the 256-bit
// code and on the 512-bit code (where the processor has it), pixel for pixel
// against the rule.
TEST(Blur, BoxWindowsWithClearPixelsAtTheLargestSums) {
  if (!KernelWideAvailable()) GTEST_SKIP() << "no 256-bit code on this processor";
  // The paths as they were, also when an assertion ends the test early.
  struct Restore {
    KernelPaths kept;
    ~Restore() { GetKernelPaths() = kept; }
  } restore{GetKernelPaths()};
  GetKernelPaths().simd = true;
  GetKernelPaths().wide = true;
  uint32_t s = 2027;
  auto next = [&s](int32_t n) {
    s = s * 1103515245u + 12345u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(n));
  };
  for (int32_t r = 1; r <= 9; ++r) {
    for (int round = 0; round < 6; ++round) {
      // Wide and tall enough for eight-row groups, strips and the rest.
      const int32_t w = 40 + next(30), h = 24 + next(40);
      PixelBuffer src;
      src.Create(w, h);
      src.SetHasAlpha(true);
      // Clear runs of every length up to the window (so that a window
      // holds 0 .. 2r + 1 of them), in rows and down columns.
      const int32_t span = 2 * r + 1;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          // Near 255: each channel 254 with chance 1 / (2 + round), so
          // that the sums take every value just below the largest.
          const bool big = round % 2 == 0;
          auto near = [&] { return static_cast<uint32_t>(next(2 + round) == 0 ? 254 : 255); };
          const uint32_t c = big ? near() << 16 | near() << 8 | near() : static_cast<uint32_t>(next(1 << 24));
          src.Row(y)[x] = c | static_cast<uint32_t>(big ? 255 - next(3) : 1 + next(255)) << 24;
        }
      for (int32_t y = 0; y < h; ++y) {
        const int32_t run = (y * 7 + round) % (span + 2), at = next(w);
        for (int32_t x = at; x < std::min(w, at + run); ++x) src.Row(y)[x] &= 0x00FFFFFFu;
      }
      for (int32_t x = 0; x < w; x += 5) {
        const int32_t run = (x * 3 + round) % (span + 2), at = next(h);
        for (int32_t y = at; y < std::min(h, at + run); ++y) src.Row(y)[x] &= 0x00FFFFFFu;
      }
      for (bool horizontal : {true, false}) {
        // The 256-bit code, then the 512-bit code where the processor has it.
        for (bool widest : {false, true}) {
          GetKernelPaths().widest = widest && KernelWidestAvailable();
          PixelBuffer dst;
          dst.CreateFilled(w, h, 0x01020304);
          BlurPass(BlurType::kBox, horizontal, dst, 0, 0, src, nullptr, r, 0);
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
              const uint32_t want = horizontal ? BoxRulePixel(src, src.Bounds(), y, x, r, false)
                                               : BoxRuleColumnPixel(src, src.Bounds(), x, y, r, false);
              ASSERT_EQ(dst.Row(y)[x], want) << "r " << r << " round " << round << " horizontal " << horizontal
                                             << " widest " << widest << " at " << x << "," << y;
            }
        }
      }
    }
  }
}

// The "Box" passes with SIMD lanes (radii up to 127; 128-bit and 256-bit
// code) give the pixels of the rule and of the general code, in both
// directions, with and without alpha and overflow, over radii on both sides
// of the lane limit, clipped destinations and source rectangles.
TEST(Blur, BoxLanesMatchTheRule) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  const KernelPaths saved = GetKernelPaths();
  uint32_t s = 11;
  auto next = [&s](int32_t n) {
    s = s * 1103515245u + 12345u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 240; ++round) {
    const int32_t w = 1 + next(40), h = 1 + next(30);
    PixelBuffer src;
    src.Create(w, h);
    const bool alpha = next(3) != 0;
    src.SetHasAlpha(alpha);
    // Some rounds mostly transparent, some with a few clear pixels (rows
    // with and rows without them).
    const int32_t clear_pick = next(3);
    const int32_t clear = clear_pick == 0 ? 2 : clear_pick == 1 ? 6 : 400;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int32_t kind = next(clear);
        const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint32_t>(1 + next(255));
        src.Row(y)[x] = static_cast<uint32_t>(next(1 << 24)) | a << 24;
      }
    const int32_t pick = next(4);
    const int32_t r = pick == 0 ? 127 + next(4) : pick == 1 ? next(3) : next(20);
    const uint8_t overflow = static_cast<uint8_t>(next(2));
    const int32_t dx = next(30) - 10, dy = next(30) - 10;
    const bool use_rect = next(2) == 1;
    const RectI rect(next(4), next(4), w - next(3), h - next(3));
    RectI sr = src.Bounds();
    if (use_rect && !IntersectRect(sr, rect, src.Bounds())) continue;
    if (sr.IsEmpty()) continue;
    for (bool horizontal : {true, false}) {
      auto run = [&](bool simd, bool wide = false, bool widest = false) {
        GetKernelPaths().simd = simd;
        GetKernelPaths().wide = wide;
        GetKernelPaths().widest = widest;
        PixelBuffer dst;
        dst.CreateFilled(48, 40, 0x01020304);
        BlurPass(BlurType::kBox, horizontal, dst, dx, dy, src, use_rect ? &rect : nullptr, r, overflow);
        std::vector<uint32_t> px(dst.Pixels(), dst.Pixels() + 48 * 40);
        return px;
      };
      const std::vector<uint32_t> lanes = run(true), general = run(false);
      if (KernelWideAvailable()) {
        ASSERT_EQ(run(true, true), lanes) << "256-bit code, round " << round << " horizontal " << horizontal;
      }
      if (KernelWidestAvailable()) {
        ASSERT_EQ(run(true, true, true), lanes) << "512-bit code, round " << round << " horizontal " << horizontal;
      }
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x)
          ASSERT_EQ(lanes[y * 48 + x], general[y * 48 + x])
              << "round " << round << " horizontal " << horizontal << " r " << r << " at " << x << "," << y;
      if (!horizontal) continue;
      const int32_t e = overflow ? r : 0;
      for (int32_t y = std::max(dy, 0); y < std::min(dy + sr.Height(), 40); ++y)
        for (int32_t x = std::max(dx - e, 0); x < std::min(dx + sr.Width() + e, 48); ++x)
          ASSERT_EQ(lanes[y * 48 + x], BoxRulePixel(src, sr, sr.top + y - dy, x - dx, r, overflow != 0))
              << "round " << round << " r " << r << " at " << x << "," << y;
    }
  }
  GetKernelPaths() = saved;
}

// A pass whose destination is its own source reads each row before it is
// overwritten in the same order with and without the SIMD lanes.
TEST(Blur, BoxInPlaceMatchesTheGeneralCode) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  const KernelPaths saved = GetKernelPaths();
  uint32_t s = 3;
  auto next = [&s](int32_t n) {
    s = s * 1103515245u + 12345u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 40; ++round) {
    const int32_t w = 1 + next(30), h = 1 + next(30), r = next(6), dy = next(5) - 2;
    const bool alpha = next(2) == 1, horizontal = next(2) == 1;
    std::vector<uint32_t> start(static_cast<size_t>(w) * h);
    for (auto& p : start) p = static_cast<uint32_t>(next(1 << 24)) | static_cast<uint32_t>(next(3) == 0 ? 0 : next(256)) << 24;
    auto run = [&](bool simd) {
      GetKernelPaths().simd = simd;
      PixelBuffer b;
      b.Create(w, h);
      b.SetHasAlpha(alpha);
      std::copy(start.begin(), start.end(), b.Pixels());
      BlurPass(BlurType::kBox, horizontal, b, 0, dy, b, nullptr, r, 0);
      return std::vector<uint32_t>(b.Pixels(), b.Pixels() + start.size());
    };
    ASSERT_EQ(run(true), run(false)) << "round " << round;
  }
  GetKernelPaths() = saved;
}

}  // namespace

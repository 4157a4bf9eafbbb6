// The raw blit, stretch, bilinear and fill kernels: each path's worked
// results, and every SIMD kernel against its scalar model over random pixels,
// opacities and clip rectangles.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/kernels/BlitKernels.h"

namespace {

constexpr KernelPath kPlain = KernelPath::kPlain;
constexpr KernelPath kMmx = KernelPath::kMmx;
constexpr KernelPath kSse = KernelPath::kSse;
using M = KernelMode;
using V = KernelVariant;

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint32_t Grey(uint32_t a, uint32_t v) { return Argb(a, v, v, v); }

// Restores the kernel settings after each test.
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = GetKernelPaths(); }
  void TearDown() override { GetKernelPaths() = saved_; }
  KernelPaths saved_;
};

struct PixelCase {
  const char* what;
  M mode;
  V variant;
  uint32_t dst, src;
  int32_t opacity;
  uint32_t plain, mmx, sse;
};

TEST_F(KernelTest, WorkedPixelsPerPath) {
  const PixelCase cases[] = {
      // Normal at 128: plain (s + d) >> 1 with alpha 0; MMX halves first; SSE rounds up, alpha included.
      {"normal half 1 over 1", M::kNormal, V::kHalf, Grey(0, 1), Grey(0, 1), 0, Grey(0, 1), Grey(0, 0), Grey(0, 1)},
      {"normal half 1 over 0", M::kNormal, V::kHalf, Grey(0, 0), Grey(0, 1), 0, Grey(0, 0), Grey(0, 0), Grey(0, 1)},
      {"normal half alpha", M::kNormal, V::kHalf, Grey(10, 0), Grey(255, 0), 0, 0, 0, Grey(133, 0)},
      // Alpha 255 copies the whole source pixel on every path.
      {"normal alpha 255", M::kNormal, V::kAlpha, Argb(9, 1, 2, 3), Argb(255, 4, 5, 6), 0, Argb(255, 4, 5, 6),
       Argb(255, 4, 5, 6), Argb(255, 4, 5, 6)},
      // Alpha 0 leaves Normal, Add and Sub untouched.
      {"normal alpha 0", M::kNormal, V::kAlpha, Argb(9, 1, 2, 3), Argb(0, 40, 50, 60), 0, Argb(9, 1, 2, 3),
       Argb(9, 1, 2, 3), Argb(9, 1, 2, 3)},
      {"add alpha 0", M::kAdd, V::kAlpha, Argb(9, 1, 2, 3), Argb(0, 40, 50, 60), 0, Argb(9, 1, 2, 3),
       Argb(9, 1, 2, 3), Argb(9, 1, 2, 3)},
      {"sub alpha 0", M::kSub, V::kAlpha, Argb(9, 1, 2, 3), Argb(0, 40, 50, 60), 0, Argb(9, 1, 2, 3),
       Argb(9, 1, 2, 3), Argb(9, 1, 2, 3)},
      // Multiply at alpha 0 still lowers every non-zero channel by one.
      {"multiply alpha 0", M::kMultiply, V::kAlpha, Argb(9, 1, 2, 0), Argb(0, 40, 50, 60), 0, Argb(9, 0, 1, 0),
       Argb(0, 0, 1, 0), Argb(0, 0, 1, 0)},
      // Screen at alpha 0: plain keeps the colour with alpha 0, MMX lifts 0 to 1.
      {"screen alpha 0", M::kScreen, V::kAlpha, Argb(9, 0, 100, 255), Argb(0, 40, 50, 60), 0,
       Argb(0, 0, 100, 255), Argb(0, 1, 101, 255), Argb(0, 1, 101, 255)},
      // Screen opacity with black: plain unchanged colour, MMX 0 -> 1.
      {"screen opacity black", M::kScreen, V::kOpacity, Argb(77, 0, 100, 255), Argb(255, 0, 0, 0), 99,
       Argb(0, 0, 100, 255), Argb(0, 1, 101, 255), Argb(0, 1, 101, 255)},
      // Add of white: colour white; SIMD saturates the alpha too, plain keeps it.
      {"add opaque white", M::kAdd, V::kOpaque, Argb(7, 1, 2, 3), Argb(255, 255, 255, 255), 0,
       Argb(7, 255, 255, 255), Argb(255, 255, 255, 255), Argb(255, 255, 255, 255)},
      {"add half sse rounds", M::kAdd, V::kHalf, Argb(7, 10, 10, 10), Argb(3, 1, 3, 255), 0, Argb(7, 10, 11, 137),
       Argb(7, 10, 11, 137), Argb(9, 11, 12, 138)},
      {"sub half sse rounds", M::kSub, V::kHalf, Argb(7, 10, 10, 10), Argb(3, 1, 3, 255), 0, Argb(7, 10, 9, 0),
       Argb(7, 10, 9, 0), Argb(5, 9, 8, 0)},
      // Overlay: d = 128 is dark on the plain path, light on the MMX path.
      {"overlay d 128", M::kOverlay, V::kOpaque, Grey(0, 128), Grey(0, 100), 0, Grey(0, 100), Grey(0, 102),
       Grey(0, 102)},
      {"overlay opaque alpha", M::kOverlay, V::kOpaque, Grey(200, 0), Grey(200, 0), 0, Grey(0, 0), Grey(255, 0),
       Grey(255, 0)},
      // Normal opacity: plain writes alpha 0, MMX keeps it.
      {"normal opacity", M::kNormal, V::kOpacity, Argb(50, 0, 100, 200), Argb(255, 255, 0, 100), 64,
       Argb(0, 63, 75, 175), Argb(50, 63, 75, 175), Argb(50, 63, 75, 175)},
      // Normal alpha at o: plain e = ((a + 1) o) >> 8, MMX e = (a o) >> 8.
      {"normal alpha opacity", M::kNormal, V::kAlphaOpacity, Argb(50, 0, 0, 0), Argb(255, 255, 255, 255), 128,
       Argb(0, 127, 127, 127), Argb(50, 126, 126, 126), Argb(50, 126, 126, 126)},
      {"normal alpha opacity e 0", M::kNormal, V::kAlphaOpacity, Argb(50, 9, 9, 9), Argb(1, 255, 255, 255), 100,
       Argb(50, 9, 9, 9), Argb(50, 9, 9, 9), Argb(50, 9, 9, 9)},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BlitPixel(c.mode, c.variant, kPlain, c.dst, c.src, c.opacity), c.plain);
    EXPECT_EQ(BlitPixel(c.mode, c.variant, kMmx, c.dst, c.src, c.opacity), c.mmx);
    EXPECT_EQ(BlitPixel(c.mode, c.variant, kSse, c.dst, c.src, c.opacity), c.sse);
  }
}

TEST_F(KernelTest, WorkedFillsPerPath) {
  for (uint32_t d : {0u, 1u, 77u, 128u, 200u, 255u}) {
    SCOPED_TRACE(d);
    const uint32_t dst = Grey(d, d);
    for (KernelPath p : {kPlain, kMmx, kSse}) {
      // Black at 192: a quarter on every path; at 191 the general black fill gives the same.
      EXPECT_EQ(FillPixel(FillKind::kBlackShift, p, dst, 0, 2) & 0xFFFFFF, Grey(0, d >> 2));
      EXPECT_EQ(FillPixel(FillKind::kBlack, p, dst, 0, 255 - 191) & 0xFFFFFF, Grey(0, (d * 64) >> 8));
      // Black at 200 darkens by (d * 55) >> 8.
      EXPECT_EQ(FillPixel(FillKind::kBlack, p, dst, 0, 55) & 0xFFFFFF, Grey(0, (d * 55) >> 8));
      // Add of white at 255 called directly adds 254.
      EXPECT_EQ(FillPixel(FillKind::kAdd, p, dst, 0xFFFFFFFF, 255) & 0xFFFFFF, Grey(0, std::min(d + 254, 255u)));
    }
    // Black at 128: the SSE path rounds up, alpha included; the others round down.
    EXPECT_EQ(FillPixel(FillKind::kBlackHalf, kPlain, dst, 0, 0), Argb(d, d >> 1, d >> 1, d >> 1));
    EXPECT_EQ(FillPixel(FillKind::kBlackHalf, kMmx, dst, 0, 0), Grey(0, d >> 1));
    EXPECT_EQ(FillPixel(FillKind::kBlackHalf, kSse, dst, 0, 0), Grey((d + 1) >> 1, (d + 1) >> 1));
    EXPECT_EQ(FillPixel(FillKind::kBlackShift, kPlain, dst, 0, 2) >> 24, d);
    EXPECT_EQ(FillPixel(FillKind::kBlackShift, kSse, dst, 0, 2) >> 24, 0u);
  }
  // Half fill of a colour: SSE averages with alpha 128.
  EXPECT_EQ(FillPixel(FillKind::kHalf, kSse, Argb(10, 1, 2, 3), Argb(128, 3, 3, 3), 128), Argb(69, 2, 3, 3));
  EXPECT_EQ(FillPixel(FillKind::kHalf, kMmx, Argb(10, 1, 2, 3), Argb(128, 3, 3, 3), 128), Argb(0, 1, 2, 2));
  EXPECT_EQ(FillPixel(FillKind::kHalf, kPlain, Argb(10, 1, 2, 3), Argb(128, 3, 3, 3), 128), Argb(10, 1, 2, 2));
  // Overlay fill: the MMX alpha is 0 below 128, else 255; d = 128 differs by path.
  EXPECT_EQ(FillPixel(FillKind::kOverlay, kMmx, Grey(127, 128), Grey(255, 100), 255) >> 24, 0u);
  EXPECT_EQ(FillPixel(FillKind::kOverlay, kMmx, Grey(128, 128), Grey(255, 100), 255) >> 24, 255u);
  EXPECT_EQ(FillPixel(FillKind::kOverlay, kPlain, Grey(128, 128), Grey(255, 100), 255), Grey(128, 101));
  EXPECT_EQ(FillPixel(FillKind::kOverlay, kMmx, Grey(128, 128), Grey(255, 100), 255) & 0xFF, 102u);
  // Multiply and Screen fills: MMX alpha (da * ca) >> 8, plain keeps it.
  EXPECT_EQ(FillPixel(FillKind::kMultiply, kMmx, Grey(200, 200), Grey(128, 128), 0), Grey(100, 100));
  EXPECT_EQ(FillPixel(FillKind::kMultiply, kPlain, Grey(200, 200), Grey(128, 128), 0), Grey(200, 100));
  EXPECT_EQ(FillPixel(FillKind::kScreen, kPlain, Grey(200, 0), Grey(128, 255), 0), Grey(200, 255));
}

// A full-weight sample reproduces its pixel; a 2x enlargement's first column
// takes the vertical mix of column 0; the last row the horizontal mix.
TEST_F(KernelTest, BilinearEdges) {
  std::vector<uint32_t> src = {Grey(255, 0), Grey(255, 100), Grey(255, 200), Grey(255, 50)};
  BilinearSpan sp;
  sp.src = src.data();
  sp.src_stride = 2;
  sp.xmin = 0;
  sp.ymin = 0;
  sp.xmax = 1;
  sp.ymax = 1;
  for (KernelPath p : {kPlain, kMmx}) {
    EXPECT_EQ(BilinearSample(p, sp, 0, 0), src[0]);
    // x = -0.25: left of xmin, so column 0 mixed vertically at wy = 0.25.
    EXPECT_EQ(BilinearSample(p, sp, -16384, 16384), Grey(255, (0 * 192 + 200 * 64) >> 8));
    // Last row (y0 = ymax): horizontal mix on row 1.
    EXPECT_EQ(BilinearSample(p, sp, 32768, 65536 + 16384), Grey(255, (200 * 128 + 50 * 128) >> 8));
    // Both outside: the clamped pixel.
    EXPECT_EQ(BilinearSample(p, sp, 70000, 70000), src[3]);
  }
  // Inside: the plain path shifts once, the MMX path twice.
  const uint32_t plain = BilinearSample(kPlain, sp, 0x55FF, 0x55FF);
  const uint32_t mmx = BilinearSample(kMmx, sp, 0x55FF, 0x55FF);
  // wx = wy = 0x55 = 85: plain (0*171*171 + 100*85*171 + 200*171*85 + 50*85*85) >> 16
  EXPECT_EQ(plain & 0xFF, (100u * 85 * 171 + 200u * 171 * 85 + 50u * 85 * 85) >> 16);
  const uint32_t top = (100u * 85) >> 8, bottom = (200u * 171 + 50u * 85) >> 8;
  EXPECT_EQ(mmx & 0xFF, (top * 171 + bottom * 85) >> 8);
  // Opaque images stay opaque.
  EXPECT_EQ(plain >> 24, 255u);
  EXPECT_EQ(mmx >> 24, 255u);
}

// ---------------------------------------------------------------------------
// Differential: the SIMD code against its model.

uint32_t RandomPixel(std::mt19937& rng) {
  // Bias toward the extremes, where the lanes overflow if anywhere.
  auto byte = [&]() -> uint32_t {
    const uint32_t r = rng() % 10;
    if (r == 0) return 0;
    if (r == 1) return 255;
    if (r == 2) return 127 + rng() % 3;
    return rng() & 0xFF;
  };
  return byte() << 24 | byte() << 16 | byte() << 8 | byte();
}

uint64_t Hash(const std::vector<uint32_t>& v, uint64_t h) {
  for (uint32_t x : v) h = (h ^ x) * 1099511628211ull;
  return h;
}

struct Buffers {
  int32_t w = 61, h = 23;
  std::vector<uint32_t> dst, src;
  explicit Buffers(std::mt19937& rng) : dst(61 * 23), src(61 * 23) {
    for (auto& p : dst) p = RandomPixel(rng);
    for (auto& p : src) p = RandomPixel(rng);
  }
};

// Runs op once with SIMD code and once with the models; both must give the
// same pixels. Answers the hash of all results.
// Runs op with the 128-bit SIMD code, with the 256-bit one and the 256-bit
// one with the 512-bit rows (each when the processor has it) and with the
// models; all must give the same pixels. Answers the hash of all results.
template <class Op>
uint64_t CompareSimdWithModel(uint32_t seed, int rounds, Op op) {
  uint64_t h = 1469598103934665603ull;
  for (int r = 0; r < rounds; ++r) {
    std::mt19937 rng(seed + r);
    const Buffers start(rng);
    const uint32_t op_seed = rng();
    auto run = [&](bool simd, bool wide, bool widest = false) {
      Buffers b = start;
      GetKernelPaths().simd = simd;
      GetKernelPaths().wide = wide;
      GetKernelPaths().widest = widest;
      std::mt19937 r1(op_seed);
      op(b, r1);
      return b.dst;
    };
    const std::vector<uint32_t> model = run(false, false);
    EXPECT_EQ(run(true, false), model) << "128-bit, round " << r;
    if (KernelWideAvailable()) {
      EXPECT_EQ(run(true, true), model) << "256-bit, round " << r;
      if (KernelWidestAvailable()) {
        EXPECT_EQ(run(true, true, true), model) << "512-bit, round " << r;
      }
    }
    if (::testing::Test::HasFailure()) return 0;
    h = Hash(model, h);
  }
  return h;
}

// The pinned totals of the differential tests (every path's pixels over the
// same random operations).
constexpr uint64_t kBlitHash = 11393827110909123909ull;
constexpr uint64_t kStretchHash = 7470916799699067237ull;
constexpr uint64_t kBilinearHash = 17197333932200923329ull;
constexpr uint64_t kFillHash = 9485387659418993130ull;

// The top left pixel of a width x height block at a random place in the
// destination: the column drawn first, then the row (two statements, so the
// draws come in the same order at every optimisation level).
uint32_t* PlaceAtRandom(Buffers& b, int32_t width, int32_t height, std::mt19937& rng) {
  const int32_t left = static_cast<int32_t>(rng() % (b.w - width + 1));
  const int32_t top = static_cast<int32_t>(rng() % (b.h - height + 1));
  return b.dst.data() + top * b.w + left;
}

// A random clip of the w x h buffers: the span of a sub-rectangle.
BlitSpan RandomSpan(Buffers& b, std::mt19937& rng) {
  const int32_t x0 = rng() % b.w, y0 = rng() % b.h;
  const int32_t x1 = x0 + 1 + rng() % (b.w - x0), y1 = y0 + 1 + rng() % (b.h - y0);
  const int32_t sx = rng() % (b.w - (x1 - x0) + 1), sy = rng() % (b.h - (y1 - y0) + 1);
  BlitSpan s;
  s.width = x1 - x0;
  s.height = y1 - y0;
  s.dst = b.dst.data() + y0 * b.w + x0;
  s.src = b.src.data() + sy * b.w + sx;
  s.dst_skip = s.src_skip = b.w - s.width;
  return s;
}

// Combines the per-kernel hashes; the totals are pinned so that a change of
// any path's pixels (the model included) is noticed.
uint64_t Combine(uint64_t total, uint64_t h) { return (total ^ h) * 1099511628211ull; }

TEST_F(KernelTest, BlitSimdMatchesModel) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  uint64_t total = 0;
  for (int m = 0; m < kKernelModeCount; ++m) {
    for (int v = 0; v < kKernelVariantCount; ++v) {
      for (KernelPath p : {kPlain, kMmx, kSse}) {
        SCOPED_TRACE(::testing::Message() << "mode " << m << " variant " << v << " path " << int(p));
        const uint64_t h = CompareSimdWithModel(100 + m * 10 + v, 12, [&](Buffers& b, std::mt19937& rng) {
          for (int k = 0; k < 6; ++k) {
            BlitSpan s = RandomSpan(b, rng);
            BlitRows(static_cast<M>(m), static_cast<V>(v), p, s, 1 + rng() % 254);
          }
        });
        EXPECT_NE(h, 0u);
        total = Combine(total, h);
      }
    }
  }
  EXPECT_EQ(total, kBlitHash) << std::hex << total;
}

TEST_F(KernelTest, StretchSimdMatchesModel) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  uint64_t total = 0;
  for (int m = 0; m < kKernelModeCount; ++m) {
    for (int v = 0; v < kKernelVariantCount; ++v) {
      SCOPED_TRACE(::testing::Message() << "mode " << m << " variant " << v);
      total = Combine(total, CompareSimdWithModel(300 + m * 10 + v, 8, [&](Buffers& b, std::mt19937& rng) {
        for (int k = 0; k < 4; ++k) {
          StretchSpan s;
          s.width = 1 + rng() % b.w;
          s.height = 1 + rng() % b.h;
          s.dst = PlaceAtRandom(b, s.width, s.height, rng);
          s.dst_stride = b.w;
          s.src = b.src.data();
          s.src_stride = b.w;
          s.src_left = 0;
          // Any step that keeps the samples inside the source.
          s.step_x = static_cast<int32_t>((static_cast<uint64_t>(b.w - 1) << 16) / s.width);
          s.step_y = static_cast<int32_t>((static_cast<uint64_t>(b.h - 1) << 16) / s.height);
          s.start_x = rng() % 0x8000;
          s.start_y = rng() % 0x8000;
          StretchRows(static_cast<M>(m), static_cast<V>(v), kMmx, s, 1 + rng() % 254);
        }
      }));
    }
  }
  EXPECT_EQ(total, kStretchHash) << std::hex << total;
}

TEST_F(KernelTest, BilinearSimdMatchesModel) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  uint64_t total = 0;
  for (V v : {V::kOpaque, V::kOpacity, V::kAlpha, V::kAlphaOpacity}) {
   for (KernelPath p : {kPlain, kMmx}) {
    SCOPED_TRACE(::testing::Message() << "variant " << int(v) << " path " << int(p));
    total = Combine(total, CompareSimdWithModel(500 + int(v), 10, [&](Buffers& b, std::mt19937& rng) {
      for (int k = 0; k < 4; ++k) {
        BilinearSpan s;
        s.width = 1 + rng() % b.w;
        s.height = 1 + rng() % b.h;
        s.dst = PlaceAtRandom(b, s.width, s.height, rng);
        s.dst_stride = b.w;
        s.src = b.src.data();
        s.src_stride = b.w;
        s.xmin = rng() % 5;
        s.ymin = rng() % 5;
        s.xmax = b.w - 1 - rng() % 5;
        s.ymax = b.h - 1 - rng() % 5;
        s.step_x = static_cast<int32_t>(rng() % 0x30000);
        s.step_y = static_cast<int32_t>(rng() % 0x30000);
        s.start_x = static_cast<int32_t>(rng() % 0x60000) - 0x20000;
        s.start_y = static_cast<int32_t>(rng() % 0x60000) - 0x20000;
        // Keep every position within the clamp box's reach.
        const int64_t last_x = s.start_x + int64_t(s.step_x) * (s.width - 1);
        const int64_t last_y = s.start_y + int64_t(s.step_y) * (s.height - 1);
        if ((last_x >> 16) >= b.w - 1 || (last_y >> 16) >= b.h - 1) continue;
        BilinearRows(v, p, s, 1 + rng() % 254);
      }
    }));
   }
  }
  EXPECT_EQ(total, kBilinearHash) << std::hex << total;
}

TEST_F(KernelTest, FillSimdMatchesModel) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  uint64_t total = 0;
  for (int k = 0; k < kFillKindCount; ++k) {
    for (KernelPath p : {kPlain, kMmx, kSse}) {
      SCOPED_TRACE(::testing::Message() << "fill " << k << " path " << int(p));
      total = Combine(total, CompareSimdWithModel(700 + k, 10, [&](Buffers& b, std::mt19937& rng) {
        for (int n = 0; n < 4; ++n) {
          BlitSpan s = RandomSpan(b, rng);
          FillSpan f{s.dst, s.dst_skip, s.width, s.height};
          const FillKind kind = static_cast<FillKind>(k);
          int32_t arg = 1 + rng() % 254;
          if (kind == FillKind::kBlackShift) arg = 2 + rng() % 6;
          FillRows(kind, p, f, RandomPixel(rng), arg);
        }
      }));
    }
  }
  EXPECT_EQ(total, kFillHash) << std::hex << total;
}

// The plain bilinear rows (each source row mixed once and kept for the next
// destination rows) give every pixel the single-sample rule: the sample of
// its position, blended by the plain rule (colour (P*w + d*(256 - w)) >> 8,
// alpha kept), over enlargements, shrinks, whole-pixel steps, a zero step and
// positions far outside the clamp box, in both copies of the code.
TEST_F(KernelTest, BilinearPlainRowsMatchSamples) {
  constexpr int32_t kSw = 37, kSh = 29, kDw = 50, kDh = 40;
  std::mt19937 rng(77);
  std::vector<uint32_t> src(kSw * kSh);
  for (auto& p : src) p = RandomPixel(rng);
  auto step = [&]() -> int32_t {
    switch (rng() % 6) {
      case 0: return 0x10000;                              // whole pixels
      case 1: return 0;                                    // one column or row
      case 2: return 0x8000;                               // 2x
      case 3: return static_cast<int32_t>(rng() % 0x10000);  // enlargement
      default: return static_cast<int32_t>(rng() % 0x50000);  // up to a 5x shrink
    }
  };
  for (int round = 0; round < 150; ++round) {
    BilinearSpan s;
    s.src = src.data();
    s.src_stride = kSw;
    s.xmin = rng() % 5;
    s.ymin = rng() % 5;
    s.xmax = round % 10 == 0 ? s.xmin : kSw - 1 - static_cast<int32_t>(rng() % 5);
    s.ymax = round % 10 == 1 ? s.ymin : kSh - 1 - static_cast<int32_t>(rng() % 5);
    s.width = 1 + rng() % kDw;
    s.height = 1 + rng() % kDh;
    s.step_x = step();
    s.step_y = step();
    // Starts from well left of and above the box; whole-pixel starts now and then.
    s.start_x = static_cast<int32_t>(rng() % (kSw << 16)) - 0x30000;
    s.start_y = static_cast<int32_t>(rng() % (kSh << 16)) - 0x30000;
    if (round % 4 == 0) s.start_y &= ~0xFFFF;
    const int32_t o = 1 + rng() % 254;
    std::vector<uint32_t> start(kDw * kDh);
    for (auto& p : start) p = RandomPixel(rng);
    for (V v : {V::kOpaque, V::kOpacity, V::kAlpha, V::kAlphaOpacity}) {
      std::vector<uint32_t> want = start;
      for (int32_t j = 0; j < s.height; ++j) {
        const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(s.start_y) + j * static_cast<uint32_t>(s.step_y));
        for (int32_t i = 0; i < s.width; ++i) {
          const int32_t x =
              static_cast<int32_t>(static_cast<uint32_t>(s.start_x) + i * static_cast<uint32_t>(s.step_x));
          const uint32_t p = BilinearSample(kPlain, s, x, y);
          uint32_t& d = want[j * kDw + i];
          uint32_t w = 256;
          if (v == V::kOpacity) w = o;
          if (v == V::kAlpha) w = p >> 24;
          if (v == V::kAlphaOpacity) w = ((p >> 24) * o) >> 8;
          uint32_t r = v == V::kOpaque ? p : d & 0xFF000000u;
          for (int ch = 0; ch < 24 && v != V::kOpaque; ch += 8) {
            r |= ((((p >> ch) & 0xFF) * w + ((d >> ch) & 0xFF) * (256 - w)) >> 8) << ch;
          }
          d = r;
        }
      }
      for (bool wide : {false, true}) {
        if (wide && !KernelWideAvailable()) continue;
        GetKernelPaths().wide = wide;
        std::vector<uint32_t> got = start;
        s.dst = got.data();
        s.dst_stride = kDw;
        BilinearRows(v, kPlain, s, o);
        ASSERT_EQ(got, want) << "round " << round << " variant " << int(v) << " wide " << wide;
      }
    }
  }
}

// The "MMX" bilinear stretch, written from the two-stage rule: top and bottom
// mixed along the row and each cut by a shift, then mixed down the column and
// cut again; a column outside the box takes the vertical mix of the clamped
// column, a row outside the horizontal mix of the clamped row, both outside
// the clamped pixel.
uint32_t MmxRuleSample(const std::vector<uint32_t>& src, int32_t stride, const BilinearSpan& s, int32_t x,
                       int32_t y) {
  auto mix = [](uint32_t p, uint32_t q, uint32_t w) {
    uint32_t out = 0;
    for (int ch = 0; ch < 32; ch += 8) out |= ((((p >> ch) & 255) * (256 - w) + ((q >> ch) & 255) * w) >> 8) << ch;
    return out;
  };
  const int32_t x0 = x >> 16, y0 = y >> 16;
  const uint32_t wx = (static_cast<uint32_t>(x) >> 8) & 255, wy = (static_cast<uint32_t>(y) >> 8) & 255;
  const bool col_in = x0 >= s.xmin && x0 < s.xmax, row_in = y0 >= s.ymin && y0 < s.ymax;
  const int32_t xc = x0 < s.xmin ? s.xmin : (x0 > s.xmax ? s.xmax : x0);
  const int32_t yc = y0 < s.ymin ? s.ymin : (y0 > s.ymax ? s.ymax : y0);
  auto at = [&](int32_t cx, int32_t cy) { return src[static_cast<size_t>(cy) * stride + cx]; };
  if (col_in && row_in) {
    return mix(mix(at(x0, y0), at(x0 + 1, y0), wx), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), wx), wy);
  }
  if (row_in) return mix(at(xc, y0), at(xc, y0 + 1), wy);
  if (col_in) return mix(at(x0, yc), at(x0 + 1, yc), wx);
  return at(xc, yc);
}

// The "MMX" rows (column weights worked out once, source rows mixed once and
// kept, edge columns outside the vector loop) over the same hard geometry as
// above: the opaque kernel stores the rule's sample at every pixel, and the
// blended kernels give the model's pixels, with the 128-bit and the 256-bit
// code alike. The source rows are followed by nothing, so a read past the
// clamp box would be caught by the address checker.
TEST_F(KernelTest, BilinearMmxRowsMatchRule) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  constexpr int32_t kSw = 37, kSh = 29, kDw = 50, kDh = 40;
  std::mt19937 rng(78);
  std::vector<uint32_t> src(kSw * kSh);
  for (auto& p : src) p = RandomPixel(rng);
  auto step = [&]() -> int32_t {
    switch (rng() % 6) {
      case 0: return 0x10000;
      case 1: return 0;
      case 2: return 0x8000;
      case 3: return static_cast<int32_t>(rng() % 0x10000);
      default: return static_cast<int32_t>(rng() % 0x50000);
    }
  };
  for (int round = 0; round < 200; ++round) {
    BilinearSpan s;
    s.src = src.data();
    s.src_stride = kSw;
    s.xmin = rng() % 5;
    s.ymin = rng() % 5;
    // Now and then a box reaching the image's last column and row.
    s.xmax = round % 10 == 0 ? s.xmin : round % 3 == 0 ? kSw - 1 : kSw - 1 - static_cast<int32_t>(rng() % 5);
    s.ymax = round % 10 == 1 ? s.ymin : round % 3 == 0 ? kSh - 1 : kSh - 1 - static_cast<int32_t>(rng() % 5);
    s.width = 1 + rng() % kDw;
    s.height = 1 + rng() % kDh;
    s.step_x = step();
    s.step_y = step();
    s.start_x = static_cast<int32_t>(rng() % (kSw << 16)) - 0x30000;
    s.start_y = static_cast<int32_t>(rng() % (kSh << 16)) - 0x30000;
    if (round % 4 == 0) s.start_x &= ~0xFFFF;
    const int32_t o = 1 + rng() % 254;
    std::vector<uint32_t> start(kDw * kDh);
    for (auto& p : start) p = RandomPixel(rng);
    for (V v : {V::kOpaque, V::kOpacity, V::kAlpha, V::kAlphaOpacity}) {
      auto run = [&](bool simd, bool wide) {
        GetKernelPaths().simd = simd;
        GetKernelPaths().wide = wide;
        std::vector<uint32_t> got = start;
        s.dst = got.data();
        s.dst_stride = kDw;
        BilinearRows(v, kMmx, s, o);
        return got;
      };
      const std::vector<uint32_t> model = run(false, false);
      if (v == V::kOpaque) {
        std::vector<uint32_t> want = start;
        for (int32_t j = 0; j < s.height; ++j) {
          const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(s.start_y) + j * static_cast<uint32_t>(s.step_y));
          for (int32_t i = 0; i < s.width; ++i) {
            const int32_t x =
                static_cast<int32_t>(static_cast<uint32_t>(s.start_x) + i * static_cast<uint32_t>(s.step_x));
            want[j * kDw + i] = MmxRuleSample(src, kSw, s, x, y);
          }
        }
        ASSERT_EQ(model, want) << "round " << round;
      }
      ASSERT_EQ(run(true, false), model) << "round " << round << " variant " << int(v);
      if (KernelWideAvailable()) {
        ASSERT_EQ(run(true, true), model) << "round " << round << " variant " << int(v) << " wide";
      }
    }
  }
}

// The opaque fill's stores (single pixels up to an aligned address, whole
// vectors, then the rest; the string store for long runs) set exactly the n
// words asked for, from every alignment and over lengths around the vector
// and step sizes and the long-run threshold, with the 128-bit and the 256-bit
// code; the words on either side stay.
TEST_F(KernelTest, FillPixelsSetsExactlyTheRun) {
  for (bool wide : {false, true}) {
    if (wide && !KernelWideAvailable()) continue;
    GetKernelPaths().wide = wide;
    for (size_t offset = 0; offset < 9; ++offset) {
      for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{7}, size_t{8}, size_t{15}, size_t{16},
                       size_t{31}, size_t{32}, size_t{33}, size_t{63}, size_t{64}, size_t{100}, size_t{257},
                       size_t{4095}, size_t{4096}, size_t{4097}, size_t{10007}}) {
        std::vector<uint32_t> buf(offset + n + 9, 0x12345678u);
        FillPixels(buf.data() + offset, n, 0xFF336699u);
        for (size_t i = 0; i < buf.size(); ++i) {
          const bool inside = i >= offset && i < offset + n;
          ASSERT_EQ(buf[i], inside ? 0xFF336699u : 0x12345678u)
              << "offset " << offset << " n " << n << " at " << i << " wide " << wide;
        }
      }
    }
  }
}

// The row code (the plain Normal kernels' word tricks, the copies) equals
// each kernel's rule, pixel by pixel, on every path.
TEST_F(KernelTest, RowCodeMatchesItsRule) {
  std::mt19937 rng(9);
  for (int i = 0; i < 4000; ++i) {
    const uint32_t d = RandomPixel(rng), s = RandomPixel(rng);
    const int32_t o = 1 + rng() % 254;
    for (int m = 0; m < kKernelModeCount; ++m) {
      for (int v = 0; v < kKernelVariantCount; ++v) {
        for (KernelPath p : {kPlain, kMmx, kSse}) {
          uint32_t dd = d;
          BlitSpan sp{&dd, 0, &s, 0, 1, 1};
          BlitRows(static_cast<M>(m), static_cast<V>(v), p, sp, o);
          ASSERT_EQ(dd, BlitPixel(static_cast<M>(m), static_cast<V>(v), p, d, s, o))
              << std::hex << d << " " << s << " " << o << " mode " << m << " variant " << v;
        }
      }
    }
  }
}

// Every blit and fill kernel's row code, on every path, in the baseline and
// the 256-bit copy, against its rule pixel by pixel (BlitPixel and FillPixel
// run the rule's scalar model, never the hand-written rows): random rows of
// widths 1 to 17 (each vector width and its remainders) at every offset
// within a 256-bit vector, every opacity 1..254 (fills: every alpha 0..255),
// the source alphas drawn with the extremes; the words on either side stay.
TEST_F(KernelTest, RowsMatchTheirRulesAtEveryWidthAndOpacity) {
  std::mt19937 rng(4153);
  struct Kernel {
    bool fill;
    int id;  // mode * variant count + variant, or the fill kind
  };
  std::vector<Kernel> kernels;
  for (int m = 0; m < kKernelModeCount; ++m)
    for (int v = 0; v < kKernelVariantCount; ++v) kernels.push_back({false, m * kKernelVariantCount + v});
  for (int k = 0; k < kFillKindCount; ++k) kernels.push_back({true, k});
  for (bool wide : {false, true}) {
    if (wide && !KernelWideAvailable()) continue;
    for (const Kernel& k : kernels) {
      const M mode = static_cast<M>(k.id / kKernelVariantCount);
      const V variant = static_cast<V>(k.id % kKernelVariantCount);
      const FillKind kind = static_cast<FillKind>(k.id);
      if (k.fill && kind == FillKind::kOpaque) continue;  // FillPixelsSetsExactlyTheRun
      // Kernels that take no opacity are run at a few; the others at each.
      const bool takes = k.fill || variant == V::kOpacity || variant == V::kAlphaOpacity;
      const int32_t first = k.fill ? 0 : 1, last = k.fill ? (kind == FillKind::kBlackShift ? 8 : 255) : 254;
      for (KernelPath p : {kPlain, kMmx, kSse}) {
        for (int32_t o = first; o <= last; o += takes ? 1 : 37) {
          const int32_t width = 1 + static_cast<int32_t>(rng() % 17);
          const int32_t offset = static_cast<int32_t>(rng() % 8);
          const size_t size = static_cast<size_t>(offset + width + 8);
          std::vector<uint32_t> dst(size), src(size);
          for (auto& x : dst) x = RandomPixel(rng);
          const uint32_t colour = RandomPixel(rng);
          for (auto& x : src) x = k.fill ? colour : RandomPixel(rng);
          std::vector<uint32_t> want = dst, got = dst;
          for (int32_t i = offset; i < offset + width; ++i) {
            want[i] = k.fill ? FillPixel(kind, p, dst[i], colour, o) : BlitPixel(mode, variant, p, dst[i], src[i], o);
          }
          GetKernelPaths().wide = wide;
          if (k.fill) {
            FillRows(kind, p, FillSpan{got.data() + offset, 0, width, 1}, colour, o);
          } else {
            BlitRows(mode, variant, p, BlitSpan{got.data() + offset, 0, src.data() + offset, 0, width, 1}, o);
          }
          GetKernelPaths() = saved_;
          ASSERT_EQ(got, want) << (k.fill ? "fill " : "blit ") << k.id << " path " << int(p) << " opacity " << o
                               << " width " << width << " offset " << offset << " wide " << wide;
        }
      }
    }
  }
}

// Screen of an opaque source on the SIMD paths, every source and destination
// byte in every channel, on the 128-bit and the 256-bit code: a colour
// channel becomes 255 - (((255 - s)(255 - d)) >> 8), the alpha byte
// (sa · da) >> 8.
TEST_F(KernelTest, ScreenRowsOfEveryBytePair) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  std::vector<uint32_t> src(65536), dst(65536), want(65536);
  auto colour = [](uint32_t s, uint32_t d) { return 255 - (((255 - s) * (255 - d)) >> 8); };
  for (uint32_t s = 0; s < 256; ++s) {
    for (uint32_t d = 0; d < 256; ++d) {
      const size_t i = s * 256 + d;
      // Blue takes (s, d), green (d, s), red (s ^ d, 255 - s), alpha (s, d).
      src[i] = Argb(s, s ^ d, d, s);
      dst[i] = Argb(d, 255 - s, s, d);
      want[i] = Argb((s * d) >> 8, colour(s ^ d, 255 - s), colour(d, s), colour(s, d));
    }
  }
  for (bool wide : {false, true}) {
    if (wide && !KernelWideAvailable()) continue;
    std::vector<uint32_t> got = dst;
    GetKernelPaths().simd = true;
    GetKernelPaths().wide = wide;
    BlitRows(M::kScreen, V::kOpaque, kMmx, BlitSpan{got.data(), 0, src.data(), 0, 65536, 1}, 255);
    GetKernelPaths() = saved_;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << std::hex << "dst " << dst[i] << " src " << src[i] << std::dec << ", wide " << wide;
    }
  }
}

}  // namespace

// The 37 quad kernels: SIMD against the scalar models over random quads,
// each path against its per-pixel rule on one-to-one mappings, the rules'
// corner cases, and texture coordinates beyond the source.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/kernels/BlitKernels.h"
#include "graphics/kernels/KernelPaths.h"
#include "graphics/polygon/PolygonKernels.h"
#include "graphics/polygon/polygon_helpers.h"

namespace {

constexpr KernelPath kPlain = KernelPath::kPlain;
constexpr KernelPath kMmx = KernelPath::kMmx;
constexpr KernelPath kSse = KernelPath::kSse;
const KernelMode kModes[] = {KernelMode::kNormal,   KernelMode::kAdd,    KernelMode::kSub,
                             KernelMode::kMultiply, KernelMode::kScreen, KernelMode::kOverlay};
const KernelVariant kVariants[] = {KernelVariant::kOpaque, KernelVariant::kOpacity, KernelVariant::kAlpha,
                                   KernelVariant::kAlphaOpacity};

// Restores the process-wide path settings after a test changes them.
struct PathsGuard {
  KernelPaths saved = GetKernelPaths();
  ~PathsGuard() { GetKernelPaths() = saved; }
};

uint32_t RandomPixel(std::mt19937& rng) {
  // Alpha and channels favour the values the rules treat specially.
  static const uint32_t special[] = {0, 1, 127, 128, 129, 254, 255};
  auto byte = [&]() -> uint32_t { return rng() % 3 == 0 ? special[rng() % 7] : rng() & 0xFF; };
  return (byte() << 24) | (byte() << 16) | (byte() << 8) | byte();
}

void FillRandom(PixelBuffer& b, int32_t w, int32_t h, std::mt19937& rng) {
  ASSERT_EQ(b.Create(w, h), 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) b.Row(y)[x] = RandomPixel(rng);
  }
}

void CopyPixels(PixelBuffer& to, const PixelBuffer& from) {
  ASSERT_EQ(to.Create(from.Width(), from.Height()), 0);
  std::copy_n(from.Pixels(), static_cast<size_t>(from.Width()) * from.Height(), to.Pixels());
}

bool SamePixels(const PixelBuffer& a, const PixelBuffer& b) {
  return std::equal(a.Pixels(), a.Pixels() + static_cast<size_t>(a.Width()) * a.Height(), b.Pixels());
}

// A quad with its corners and texture corners kept alive.
struct Quad {
  PointI p[4];
  TexCoord16 t[4];
  RectI clip;
  bool has_clip = false;
  QuadRecord Record(PixelBuffer& dst, const PixelBuffer* src) const {
    return MakeQuadRecord(dst, p, has_clip ? &clip : nullptr, src, t);
  }
};

// Rectangle (x, y, w, h) of the destination mapped one to one onto the
// source rectangle (sx, sy, w, h).
Quad OneToOne(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
  Quad q;
  q.p[0] = PointI{x << 16, y << 16};
  q.p[1] = PointI{(x + w) << 16, y << 16};
  q.p[2] = PointI{(x + w) << 16, (y + h) << 16};
  q.p[3] = PointI{x << 16, (y + h) << 16};
  q.t[0] = TexCoord16{sx << 16, sy << 16};
  q.t[1] = TexCoord16{(sx + w) << 16, sy << 16};
  q.t[2] = TexCoord16{(sx + w) << 16, (sy + h) << 16};
  q.t[3] = TexCoord16{sx << 16, (sy + h) << 16};
  return q;
}

Quad RandomQuad(std::mt19937& rng, int32_t dw, int32_t dh, int32_t sw, int32_t sh) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Quad q;
  for (int i = 0; i < 4; ++i) {
    q.p[i] = P16(-10 + (dw + 20) * u(rng), -10 + (dh + 20) * u(rng));
    // Mostly inside the source; every fourth quad reaches well beyond it.
    const double reach = rng() % 4 == 0 ? 3.0 : 0.0;
    q.t[i] = P16((-reach + (1 + 2 * reach) * u(rng)) * sw, (-reach + (1 + 2 * reach) * u(rng)) * sh);
  }
  if (rng() % 3 == 0) {
    q.has_clip = true;
    const int32_t l = static_cast<int32_t>(rng() % dw), t = static_cast<int32_t>(rng() % dh);
    q.clip = RectI(l - 5, t - 5, l + 5 + static_cast<int32_t>(rng() % dw), t + 5 + static_cast<int32_t>(rng() % dh));
  }
  return q;
}

// One kernel on one path, with an argument (opacity or colour).
struct Kernel {
  std::string name;
  KernelPath path;
  std::function<void(const QuadRecord&, uint32_t arg)> run;
  bool colour_arg;  // arg is a colour (else an opacity 1..254)
};

std::vector<Kernel> AllKernels() {
  std::vector<Kernel> ks;
  for (KernelPath p : {kPlain, kMmx}) {
    const std::string pn = p == kPlain ? "plain" : "mmx";
    for (KernelMode m : kModes) {
      for (KernelVariant v : kVariants) {
        ks.push_back({"nearest m" + std::to_string(int(m)) + " v" + std::to_string(int(v)) + " " + pn, p,
                      [m, v, p](const QuadRecord& q, uint32_t o) { MapQuadNearestPath(m, v, p, q, int32_t(o)); },
                      false});
      }
    }
    for (KernelVariant v : kVariants) {
      ks.push_back({"bilinear v" + std::to_string(int(v)) + " " + pn, p,
                    [v, p](const QuadRecord& q, uint32_t o) { MapQuadBilinearPath(v, p, q, int32_t(o)); }, false});
    }
    for (bool alpha : {false, true}) {
      ks.push_back({std::string("tinted ") + (alpha ? "alpha " : "") + pn, p,
                    [alpha, p](const QuadRecord& q, uint32_t c) { MapQuadTintedPath(alpha, p, q, c); }, true});
    }
    for (int f = 0; f <= int(QuadFill::kOverlay); ++f) {
      for (bool opaque : {false, true}) {
        ks.push_back({"fill " + std::to_string(f) + (opaque ? " opaque " : " ") + pn, p,
                      [f, p, opaque](const QuadRecord& q, uint32_t c) {
                        FillQuadPath(QuadFill(f), p, q, c, opaque ? 255 : int32_t(c >> 24));
                      },
                      true});
      }
    }
  }
  ks.push_back({"fill 0 sse", kSse,
                [](const QuadRecord& q, uint32_t c) { FillQuadPath(QuadFill::kNormalOpaque, kSse, q, c, 255); }, true});
  return ks;
}

TEST(PolygonKernels, SimdMatchesTheScalarModels) {
  PathsGuard guard;
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  std::mt19937 rng(1214);
  const auto kernels = AllKernels();
  uint64_t hash = 1469598103934665603ull;
  int draws = 0;
  for (int iter = 0; iter < 60; ++iter) {
    PixelBuffer src, base;
    const int32_t sw = 1 + static_cast<int32_t>(rng() % 70), sh = 1 + static_cast<int32_t>(rng() % 50);
    const int32_t dw = 8 + static_cast<int32_t>(rng() % 120), dh = 8 + static_cast<int32_t>(rng() % 90);
    FillRandom(src, sw, sh, rng);
    FillRandom(base, dw, dh, rng);
    const Quad quad = RandomQuad(rng, dw, dh, sw, sh);
    for (const Kernel& k : kernels) {
      uint32_t arg = k.colour_arg ? RandomPixel(rng) : 1 + rng() % 254;
      if (k.colour_arg && (arg >> 24) == 0) arg |= 0x01000000u;
      PixelBuffer a, b;
      CopyPixels(a, base);
      CopyPixels(b, base);
      GetKernelPaths().simd = true;
      k.run(quad.Record(a, &src), arg);
      GetKernelPaths().simd = false;
      k.run(quad.Record(b, &src), arg);
      ASSERT_TRUE(SamePixels(a, b)) << k.name << " iteration " << iter;
      hash = HashPixels(hash, a.Pixels(), static_cast<size_t>(dw) * dh);
      ++draws;
    }
  }
  std::printf("polygon kernels: %d draws, hash %016llx\n", draws, static_cast<unsigned long long>(hash));
}

uint32_t Draw1(std::function<void(const QuadRecord&)> kernel, uint32_t dst, uint32_t texel) {
  PixelBuffer d, s;
  d.CreateFilled(1, 1, dst);
  s.CreateFilled(1, 1, texel);
  const Quad quad = OneToOne(0, 0, 1, 1, 0, 0);
  kernel(quad.Record(d, &s));
  return d.Row(0)[0];
}

int32_t Byte(uint32_t p, int i) { return static_cast<int32_t>((p >> (8 * i)) & 0xFF); }
int32_t Clamp255(int32_t v) { return std::clamp(v, 0, 255); }

// The per-pixel tables of the nearest quad kernels written out channel by
// channel (i = 0 blue .. 3 alpha), independently of the kernels' code: d is
// the destination pixel, s the texel, o the opacity (1..254 where used).
uint32_t NearestRef(KernelMode m, KernelVariant v, bool plain, uint32_t d, uint32_t s, int32_t o) {
  using KV = KernelVariant;
  const int32_t a = Byte(s, 3), da = Byte(d, 3);
  const bool alpha = v == KV::kAlpha || v == KV::kAlphaOpacity;
  // The alpha kernels' weight (Normal, Add, Sub): the texel alpha, scaled by
  // the opacity as the polygon table says, e = (a * (o + 1)) >> 8 plain and
  // (a * o) >> 8 on the MMX path.
  int32_t e = 255;
  if (v == KV::kAlpha) e = a;
  if (v == KV::kAlphaOpacity) e = plain ? (a * (o + 1)) >> 8 : (a * o) >> 8;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const bool is_a = i == 3;
    const int32_t sc = Byte(s, i), dc = Byte(d, i);
    int32_t r = 0;
    switch (m) {
      case KernelMode::kNormal:
        if (v == KV::kOpaque) return s;
        if (v == KV::kOpacity) {
          r = is_a ? (plain ? 0 : dc) : (sc * o + dc * (256 - o)) >> 8;
        } else if (v == KV::kAlpha) {
          if (a == 0) return d;
          if (a == 255) return s;
          r = is_a ? (plain ? 0 : (a * a + da * (256 - a)) >> 8) : (sc * a + dc * (256 - a)) >> 8;
        } else {
          if (plain && e == 0) return d;
          r = is_a ? (plain ? 0 : dc) : (sc * e + dc * (256 - e)) >> 8;
        }
        break;
      case KernelMode::kAdd:
      case KernelMode::kSub: {
        const bool add = m == KernelMode::kAdd;
        auto apply = [add](int32_t x, int32_t t) { return add ? std::min(x + t, 255) : std::max(x - t, 0); };
        if (plain && alpha && e == 0) return d;
        int32_t t = 0;
        if (v == KV::kOpaque) t = sc;
        if (v == KV::kOpacity) t = (sc * o) >> 8;
        if (v == KV::kAlpha) t = (plain && a == 255) ? sc : (sc * a) >> 8;
        if (v == KV::kAlphaOpacity) t = (sc * e) >> 8;
        if (!is_a) {
          r = apply(dc, t);
        } else if (!plain && v == KV::kOpaque) {
          r = apply(da, a);
        } else if (!plain && v == KV::kAlpha) {
          r = apply(da, (a * a) >> 8);
        } else {
          r = da;
        }
        break;
      }
      case KernelMode::kMultiply: {
        int32_t f = sc;
        if (v == KV::kOpacity) f = 255 - (((255 - sc) * o) >> 8);
        if (v == KV::kAlpha) f = 255 - (((255 - sc) * a) >> 8);
        if (v == KV::kAlphaOpacity) f = 255 - (((((255 - sc) * o) >> 8) * a) >> 8);
        if (!is_a) {
          r = (f * dc) >> 8;
        } else if (plain) {
          r = da;
        } else {
          r = v == KV::kOpaque ? (a * da) >> 8 : v == KV::kAlpha ? (((a * a) >> 8) * da) >> 8 : 0;
        }
        break;
      }
      case KernelMode::kScreen: {
        int32_t t = sc;
        if (v == KV::kOpacity) t = (sc * o) >> 8;
        if (v == KV::kAlpha) t = (sc * a) >> 8;
        if (v == KV::kAlphaOpacity) t = (((sc * o) >> 8) * a) >> 8;
        const int32_t top = (plain && v != KV::kOpaque) ? 256 : 255;
        if (!is_a) {
          r = 255 - (((top - t) * (255 - dc)) >> 8);
        } else if (plain) {
          r = 0;
        } else {
          r = v == KV::kOpaque ? (a * da) >> 8 : v == KV::kAlpha ? (((a * a) >> 8) * da) >> 8 : 0;
        }
        break;
      }
      case KernelMode::kOverlay: {
        // s1 and v: the source moved toward 128 by the weights; the plain
        // path divides with truncation, the MMX path shifts (floor).
        auto toward = [plain](int32_t x, int32_t w1, int32_t w2) {
          if (plain) return w2 < 0 ? (x * w1) / 256 : (((x * w1) / 256) * w2) / 256;
          return w2 < 0 ? (x * w1) >> 8 : (((x * w2) >> 8) * w1) >> 8;
        };
        int32_t w1 = -1, w2 = -1;  // weights: none (opaque), o or a, or o then a
        if (v == KV::kOpacity) w1 = o;
        if (v == KV::kAlpha) w1 = a;
        if (v == KV::kAlphaOpacity) {
          w1 = o;
          w2 = a;
        }
        auto side = [&](int32_t src, int32_t dst) {
          const int32_t s1 = w1 < 0 ? src : 128 - toward(128 - src, w1, w2);
          const int32_t vv = w1 < 0 ? 255 - src : 128 - toward(src - 128, w1, w2);
          const bool dark = plain ? dst <= 128 : dst < 128;
          return Clamp255(dark ? (s1 * dst) >> 7 : 255 - ((vv * (255 - dst)) >> 7));
        };
        if (!is_a) {
          r = side(sc, dc);
        } else if (plain) {
          r = 0;
        } else if (v == KV::kOpaque) {
          r = std::min((a * da) >> 7, 255);
        } else if (v == KV::kAlpha) {
          r = side(a, da);
        } else {
          r = da;
        }
        break;
      }
    }
    out |= static_cast<uint32_t>(Clamp255(r)) << (8 * i);
  }
  return out;
}

// The ways a path can run: the plain path with and without the 256-bit copy
// of the code, the "MMX" path as its scalar model, as SSE2 and as AVX2.
struct PathRun {
  const char* name;
  KernelPath path;
  bool simd, wide;
};
const PathRun kPathRuns[] = {{"plain", kPlain, true, false},  {"plain wide", kPlain, true, true},
                             {"mmx model", kMmx, false, false}, {"mmx sse2", kMmx, true, false},
                             {"mmx avx2", kMmx, true, true}};

// Nearest kernels on a one-to-one mapping: every pixel follows the polygon
// table of its mode, variant and path, however the path runs.
TEST(PolygonKernels, NearestKernelsFollowThePolygonTables) {
  PathsGuard guard;
  std::mt19937 rng(99);
  PixelBuffer src, base;
  FillRandom(src, 24, 12, rng);
  FillRandom(base, 40, 30, rng);
  // Every alpha with every destination channel at least once, in the rows
  // the quad covers.
  for (int32_t i = 0; i < 24 * 12; ++i) {
    src.Row(i / 24)[i % 24] = static_cast<uint32_t>(rng() % 256) << 24 | (RandomPixel(rng) & 0xFFFFFFu);
  }
  const Quad quad = OneToOne(5, 7, 20, 10, 3, 1);
  for (const PathRun& run : kPathRuns) {
    if (run.simd && !KernelSimdAvailable()) continue;
    if (run.wide && !KernelWideAvailable()) continue;
    GetKernelPaths().simd = run.simd;
    GetKernelPaths().wide = run.wide;
    for (KernelMode m : kModes) {
      for (KernelVariant v : kVariants) {
        for (int32_t o : {1, 77, 128, 200, 254}) {
          PixelBuffer d;
          CopyPixels(d, base);
          MapQuadNearestPath(m, v, run.path, quad.Record(d, &src), o);
          for (int32_t y = 0; y < 30; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
              const bool in = x >= 5 && x < 25 && y >= 7 && y < 17;
              const uint32_t want = in ? NearestRef(m, v, run.path == kPlain, base.Row(y)[x],
                                                    src.Row(y - 7 + 1)[x - 5 + 3], o)
                                       : base.Row(y)[x];
              ASSERT_EQ(d.Row(y)[x], want) << run.name << " mode " << int(m) << " variant " << int(v) << " o " << o
                                           << " at " << x << "," << y << std::hex << " d " << base.Row(y)[x]
                                           << " s " << (in ? src.Row(y - 7 + 1)[x - 5 + 3] : 0);
            }
          }
        }
      }
    }
  }
}

// The worked example of the alpha kernels at an opacity: a texel of alpha
// 127 at o = 200 weighs e = (127 * 201) >> 8 = 99 on the plain path, so white
// over black gives 0x62 in every channel (not the blit's ((127 + 1) * 200) >> 8
// = 100, which would give 0x63); the MMX path weighs (127 * 200) >> 8 = 99 too.
TEST(PolygonKernels, AlphaAtOpacityWeighsByTheQuadRule) {
  PathsGuard guard;
  const uint32_t texel = 0x7FFFFFFFu;
  auto draw = [&](bool use_mmx, void (*kernel)(const QuadRecord&, int32_t), uint32_t dst) {
    GetKernelPaths().use_mmx = use_mmx;
    return Draw1([&](const QuadRecord& q) { kernel(q, 200); }, dst, texel);
  };
  for (bool use_mmx : {false, true}) {
    EXPECT_EQ(draw(use_mmx, MapQuadNormalAlphaOpacity, 0xFF000000u), use_mmx ? 0xFF626262u : 0x00626262u);
    EXPECT_EQ(draw(use_mmx, MapQuadAddAlphaOpacity, 0xFF000000u), 0xFF626262u);
    EXPECT_EQ(draw(use_mmx, MapQuadSubAlphaOpacity, 0xFFFFFFFFu), 0xFF9D9D9Du);
  }
  // A faint texel at a low opacity: plain e = (1 * 255) >> 8 = 0 leaves the
  // pixel as it was, however strong the source.
  GetKernelPaths().use_mmx = false;
  EXPECT_EQ(Draw1([](const QuadRecord& q) { MapQuadAddAlphaOpacity(q, 254); }, 0x12345678u, 0x01FFFFFFu),
            0x12345678u);
}

TEST(PolygonKernels, CornerCasesOfTheRules) {
  using KV = KernelVariant;
  using KM = KernelMode;
  const uint32_t dst = 0x80406080u;
  // A clear texel leaves Normal, Add and Sub untouched on both paths...
  for (KernelPath p : {kPlain, kMmx}) {
    for (KM m : {KM::kNormal, KM::kAdd, KM::kSub}) {
      EXPECT_EQ(Draw1([&](const QuadRecord& q) { MapQuadNearestPath(m, KV::kAlpha, p, q, 0); }, dst, 0x00FFFFFFu), dst);
    }
    // ...but Multiply still darkens by one step.
    EXPECT_EQ(
        Draw1([&](const QuadRecord& q) { MapQuadNearestPath(KM::kMultiply, KV::kAlpha, p, q, 0); }, dst, 0x00FFFFFFu) &
            0xFFFFFFu,
        0x3F5F7Fu);
  }
  // Plain Screen and Overlay write alpha 0 even for a clear texel.
  EXPECT_EQ(Draw1([&](const QuadRecord& q) { MapQuadNearestPath(KM::kScreen, KV::kAlpha, kPlain, q, 0); }, dst,
                  0x00FFFFFFu) >>
                24,
            0u);
  EXPECT_EQ(Draw1([&](const QuadRecord& q) { MapQuadNearestPath(KM::kOverlay, KV::kAlpha, kPlain, q, 0); }, dst,
                  0x00FFFFFFu) >>
                24,
            0u);
  // Overlay at d = 128: dark side on the plain path, light on the MMX one.
  const uint32_t d128 = 0xFF808080u, s64 = 0xFF404040u;
  EXPECT_EQ(
      Draw1([&](const QuadRecord& q) { MapQuadNearestPath(KM::kOverlay, KV::kOpaque, kPlain, q, 0); }, d128, s64) &
          0xFF,
      64u);
  EXPECT_EQ(
      Draw1([&](const QuadRecord& q) { MapQuadNearestPath(KM::kOverlay, KV::kOpaque, kMmx, q, 0); }, d128, s64) & 0xFF,
      66u);
  // Normal alpha at o = 254 with an opaque texel: e = 254 plain, 253 MMX.
  EXPECT_EQ(Draw1([&](const QuadRecord& q) { MapQuadNearestPath(KM::kNormal, KV::kAlphaOpacity, kPlain, q, 254); },
                  0xFF000000u, 0xFFFFFFFFu) &
                0xFF,
            (255u * 254) >> 8);
  EXPECT_EQ(Draw1([&](const QuadRecord& q) { MapQuadNearestPath(KM::kNormal, KV::kAlphaOpacity, kMmx, q, 254); },
                  0xFF000000u, 0xFFFFFFFFu) &
                0xFF,
            (255u * 253) >> 8);
  // Opaque fill entry points work with the colour one step lower.
  for (KernelPath p : {kPlain, kMmx}) {
    EXPECT_EQ(Draw1([&](const QuadRecord& q) { FillQuadPath(QuadFill::kAdd, p, q, 0xFFFF0000u, 255); }, 0xFF000000u, 0),
              0xFFFE0000u);
    EXPECT_EQ(
        Draw1([&](const QuadRecord& q) { FillQuadPath(QuadFill::kMultiply, p, q, 0xFFFFFFFFu, 255); }, 0xFFC8C8C8u, 0) &
            0xFFFFFF,
        0xC6C6C6u);
    // Overlay at d = 128: plain dark, MMX light.
    const uint32_t r =
        Draw1([&](const QuadRecord& q) { FillQuadPath(QuadFill::kOverlay, p, q, 0xFF404040u, 255); }, d128, 0);
    const int32_t s1 = 128 - ((128 - 64) * 255) / 256;  // 65
    EXPECT_EQ(r & 0xFF, p == kPlain ? uint32_t((s1 * 128) >> 7) : uint32_t(255 - (((256 - s1) * 127) >> 7)));
    EXPECT_EQ(r >> 24, 0u);
  }
  // Blend fill: plain keeps alpha, MMX clears it.
  EXPECT_EQ(Draw1([&](const QuadRecord& q) { FillQuadPath(QuadFill::kNormalBlend, kPlain, q, 0x80FF0000u, 0x80); },
                  0xC0000000u, 0),
            0xC07F0000u);
  EXPECT_EQ(Draw1([&](const QuadRecord& q) { FillQuadPath(QuadFill::kNormalBlend, kMmx, q, 0x80FF0000u, 0x80); },
                  0xC0000000u, 0),
            0x007F0000u);
  // The opaque fill stores the word on every path.
  for (KernelPath p : {kPlain, kMmx, kSse}) {
    EXPECT_EQ(Draw1([&](const QuadRecord& q) { FillQuadPath(QuadFill::kNormalOpaque, p, q, 0x12345678u, 255); }, 0, 0),
              0x12345678u);
  }
  // Tints: (s * c) >> 8; the opaque kernel leaves alpha 0, the alpha kernel's
  // MMX path leaves (da * (256 - a)) >> 8.
  for (KernelPath p : {kPlain, kMmx}) {
    EXPECT_EQ(
        Draw1([&](const QuadRecord& q) { MapQuadTintedPath(false, p, q, 0xFF80FF40u); }, 0xFFFFFFFFu, 0xFFC86432u),
        uint32_t(((200 * 128) >> 8) << 16 | ((100 * 255) >> 8) << 8 | ((50 * 64) >> 8)));
  }
  const uint32_t ta =
      Draw1([&](const QuadRecord& q) { MapQuadTintedPath(true, kMmx, q, 0xFFFFFFFFu); }, 0xC8000000u, 0x40FF0000u);
  EXPECT_EQ(ta >> 24, (200u * (256 - 64)) >> 8);
  EXPECT_EQ((ta >> 16) & 0xFF, ((254u * 64) >> 8));
  EXPECT_EQ(
      Draw1([&](const QuadRecord& q) { MapQuadTintedPath(true, kPlain, q, 0xFFFFFFFFu); }, 0xC8000000u, 0x40FF0000u) >>
          24,
      0u);
}

TEST(PolygonKernels, BilinearSamplesAndBlends) {
  // One texel per pixel at the texel centres reproduces the source (the
  // weights are 0): alpha survives only on the MMX path.
  std::mt19937 rng(5);
  PixelBuffer src, plain, mmx;
  FillRandom(src, 16, 9, rng);
  plain.CreateFilled(16, 9, 0xFFFFFFFFu);
  mmx.CreateFilled(16, 9, 0xFFFFFFFFu);
  const Quad quad = OneToOne(0, 0, 16, 9, 0, 0);
  MapQuadBilinearPath(KernelVariant::kOpaque, kPlain, quad.Record(plain, &src), 0);
  MapQuadBilinearPath(KernelVariant::kOpaque, kMmx, quad.Record(mmx, &src), 0);
  for (int32_t y = 0; y < 9; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      EXPECT_EQ(plain.Row(y)[x], src.Row(y)[x] & 0xFFFFFFu);
      EXPECT_EQ(mmx.Row(y)[x], src.Row(y)[x]);
    }
  }
  // The two samplers: one final shift against two cut stages.
  PixelBuffer two;
  two.Create(2, 2);
  two.Row(0)[0] = 0x000000FFu;
  two.Row(0)[1] = 0x00000000u;
  two.Row(1)[0] = 0x00000001u;
  two.Row(1)[1] = 0x000000FEu;
  const int32_t u = 0x8000 + 0x55 * 256, v = 0x4000 + 0x33 * 256;  // fx 0xD5... weights below
  const uint32_t fx = (u >> 8) & 255, fy = (v >> 8) & 255;
  const uint32_t top = 255 * (256 - fx), bottom = 1 * (256 - fx) + 254 * fx;
  EXPECT_EQ(QuadBilinearSample(kPlain, two, u, v), (top * (256 - fy) + bottom * fy) >> 16);
  EXPECT_EQ(QuadBilinearSample(kMmx, two, u, v), ((top >> 8) * (256 - fy) + (bottom >> 8) * fy) >> 8);
  // Lowered positions in [-1, 0) mix column 0 with itself: no fringe at the
  // left edge; beyond the right edge the last column repeats.
  PixelBuffer ramp;
  ramp.Create(4, 1);
  for (int32_t x = 0; x < 4; ++x) ramp.Row(0)[x] = 0xFF000000u | (40u * (x + 1));
  for (KernelPath p : {kPlain, kMmx}) {
    EXPECT_EQ(QuadBilinearSample(p, ramp, -0x4000, 0) & 0xFF, 40u);
    EXPECT_EQ(QuadBilinearSample(p, ramp, (3 << 16) + 0x8000, 0) & 0xFF, 160u);
    // Far outside (held, not read beyond the source).
    EXPECT_EQ(QuadBilinearSample(p, ramp, -(500 << 16), 9000 << 16) & 0xFF, 40u);
  }
}

TEST(PolygonKernels, TextureCoordinatesBeyondTheSourceAreHeld) {
  PixelBuffer src, dst;
  src.Create(2, 2);
  src.Row(0)[0] = 0xFF000001u;
  src.Row(0)[1] = 0xFF000002u;
  src.Row(1)[0] = 0xFF000003u;
  src.Row(1)[1] = 0xFF000004u;
  dst.CreateFilled(50, 40, 0);
  Quad quad = OneToOne(0, 0, 50, 40, 0, 0);
  quad.t[0] = P16(-1000, -1000);
  quad.t[1] = P16(5000, -1000);
  quad.t[2] = P16(5000, 5000);
  quad.t[3] = P16(-1000, 5000);
  for (KernelPath p : {kPlain, kMmx}) {
    MapQuadNearestPath(KernelMode::kNormal, KernelVariant::kOpaque, p, quad.Record(dst, &src), 0);
    EXPECT_EQ(dst.Row(0)[0], 0xFF000001u);
    EXPECT_EQ(dst.Row(39)[49], 0xFF000004u);
    MapQuadBilinearPath(KernelVariant::kAlpha, p, quad.Record(dst, &src), 0);
    MapQuadTintedPath(true, p, quad.Record(dst, &src), 0xFFFFFFFFu);
    for (int32_t y = 0; y < 40; ++y) {
      for (int32_t x = 0; x < 50; ++x) EXPECT_LE(dst.Row(y)[x] & 0xFF, 4u);
    }
  }
}

TEST(PolygonKernels, TallAndWideDestinations) {
  PixelBuffer src, dst;
  src.CreateFilled(8, 8, 0xFF123456u);
  dst.CreateFilled(1100, 900, 0);
  const Quad quad = OneToOne(0, 0, 1100, 900, 0, 0);
  Quad q = quad;
  for (auto& t : q.t) t = TexCoord16{std::min(t.x, 8 << 16), std::min(t.y, 8 << 16)};
  MapQuadNormalOpaque(q.Record(dst, &src));
  FillQuadNormalOpaque(quad.Record(dst, nullptr), 0xFF654321u);
  size_t filled = 0;
  for (int32_t y = 0; y < 900; ++y) {
    for (int32_t x = 0; x < 1100; ++x) filled += dst.Row(y)[x] == 0xFF654321u;
  }
  EXPECT_EQ(filled, size_t{1100} * 900);
}

TEST(PolygonKernels, NamedKernelsTakeThePathOfTheSettings) {
  PathsGuard guard;
  GetKernelPaths().cpu_mmx = true;
  auto run = [](bool use_mmx) {
    GetKernelPaths().use_mmx = use_mmx;
    return Draw1([](const QuadRecord& q) { MapQuadBilinear(q); }, 0, 0xFF102030u);
  };
  EXPECT_EQ(run(false), 0x00102030u);
  EXPECT_EQ(run(true), 0xFF102030u);
  // Quads drawn with missing parts draw nothing.
  PixelBuffer d;
  d.CreateFilled(4, 4, 7);
  QuadRecord q;
  q.dst = &d;
  MapQuadNormalOpaque(q);
  FillQuadAdd(q, 0xFFFFFFFFu);
  EXPECT_EQ(d.Row(0)[0], 7u);
}

}  // namespace

namespace {

// Corners and texture corners at the ends of the 16.16 range: every kernel
// stays inside both buffers and free of overflow.
TEST(PolygonKernels, ExtremeCoordinatesAreSafe) {
  std::mt19937 rng(3);
  const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -(1 << 30), -65536,        -1,       0, 1,
                              32767,     65536,         1 << 30,    INT32_MAX - 1, INT32_MAX};
  auto pick = [&]() { return rng() % 2 ? extremes[rng() % 12] : static_cast<int32_t>(rng()); };
  PixelBuffer src, dst;
  FillRandom(src, 5, 3, rng);
  dst.CreateFilled(64, 48, 0);
  const auto kernels = AllKernels();
  for (int iter = 0; iter < 150; ++iter) {
    Quad q;
    for (int i = 0; i < 4; ++i) {
      q.p[i] = PointI{pick(), pick()};
      q.t[i] = TexCoord16{pick(), pick()};
    }
    if (iter % 3 == 0) {  // one sane corner pair keeps some spans on screen
      q.p[0] = P16(10, 10);
      q.p[2] = P16(50, 40);
    }
    for (const Kernel& k : kernels) k.run(q.Record(dst, &src), k.colour_arg ? 0x80FFFFFFu : 100);
  }
  SUCCEED();
}

}  // namespace

namespace {

int32_t ChannelOf(uint32_t p, int i) { return static_cast<int32_t>((p >> (8 * i)) & 0xFF); }
uint32_t Sat(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

// The rules of the bilinear, tinted and fill kernels written out channel by
// channel (i = 0 blue .. 3 alpha), independently of the kernels' code.
uint32_t BilinearRef(KernelVariant v, bool plain, uint32_t d, uint32_t p, int32_t o) {
  const int32_t pa = ChannelOf(p, 3);
  int32_t w = 0;
  bool keep_all = false;
  switch (v) {
    case KernelVariant::kOpaque:
      return plain ? (p & 0xFFFFFFu) : p;
    case KernelVariant::kOpacity:
      w = o;
      break;
    case KernelVariant::kAlpha:
      w = pa;
      if (plain && pa == 0) keep_all = true;
      if (plain && pa == 255) return p & 0xFFFFFFu;
      break;
    default:
      w = (pa * (o + 1)) >> 8;
      if (plain && w == 0) keep_all = true;
      break;
  }
  if (keep_all) return d;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    int32_t r = (ChannelOf(p, i) * w + ChannelOf(d, i) * (256 - w)) >> 8;
    if (i == 3) {
      if (plain)
        r = 0;
      else if (v != KernelVariant::kAlpha)
        r = ChannelOf(d, 3);
    }
    out |= Sat(r) << (8 * i);
  }
  return out;
}

uint32_t FillRef(QuadFill f, bool plain, uint32_t d, uint32_t colour, int32_t a) {
  if (f == QuadFill::kNormalOpaque) return colour;
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const int32_t c = ChannelOf(colour, i), dc = ChannelOf(d, i), t = (c * a) >> 8;
    int32_t r = 0;
    switch (f) {
      case QuadFill::kNormalBlend:
        r = ((dc * (256 - a)) >> 8) + t;
        break;
      case QuadFill::kAdd:
        r = std::min(dc + t, 255);
        break;
      case QuadFill::kSub:
        r = std::max(dc - t, 0);
        break;
      case QuadFill::kMultiply:
        r = (dc * (255 - (((256 - t) * a) >> 8))) >> 8;
        break;
      case QuadFill::kScreen:
        r = 255 - (((255 - dc) * (255 - t)) >> 8);
        break;
      default: {
        const int32_t s1 = 128 - ((128 - c) * a) / 256, v = 128 - ((c - 128) * a) / 256;
        const bool dark = plain ? dc <= 128 : dc < 128;
        r = dark ? (s1 * dc) >> 7 : 255 - ((v * (255 - dc)) >> 7);
      }
    }
    out |= Sat(r) << (8 * i);
  }
  const bool keeps = f == QuadFill::kAdd || f == QuadFill::kSub || (f == QuadFill::kNormalBlend && plain);
  return out | (keeps ? d & 0xFF000000u : 0);
}

// A one-to-one draw of the whole source at (x0, y0): ref(destination,
// texel) inside, the destination unchanged outside.
void ExpectOneToOne(const PixelBuffer& d, const PixelBuffer& base, const PixelBuffer& src, int32_t x0, int32_t y0,
                    const std::function<uint32_t(uint32_t d, uint32_t s)>& ref, const std::string& what) {
  for (int32_t y = 0; y < base.Height(); ++y) {
    for (int32_t x = 0; x < base.Width(); ++x) {
      const bool in = x >= x0 && x < x0 + src.Width() && y >= y0 && y < y0 + src.Height();
      const uint32_t want = in ? ref(base.Row(y)[x], src.Row(y - y0)[x - x0]) : base.Row(y)[x];
      ASSERT_EQ(d.Row(y)[x], want) << what << " at " << x << "," << y;
    }
  }
}

uint32_t TintRef(bool alpha, bool plain, uint32_t d, uint32_t s, uint32_t colour) {
  const int32_t a = ChannelOf(s, 3);
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const int32_t t = (ChannelOf(s, i) * ChannelOf(colour, i)) >> 8;
    out |= Sat(alpha ? (t * a + ChannelOf(d, i) * (256 - a)) >> 8 : t) << (8 * i);
  }
  if (alpha && !plain) out |= Sat((ChannelOf(d, 3) * (256 - a)) >> 8) << 24;
  return out;
}

TEST(PolygonKernels, BilinearTintAndFillKernelsFollowTheirRules) {
  std::mt19937 rng(2024);
  PixelBuffer src, base;
  FillRandom(src, 20, 10, rng);
  FillRandom(base, 30, 20, rng);
  // One texel per pixel at texel centres: the bilinear sample is the texel.
  const Quad quad = OneToOne(4, 5, 20, 10, 0, 0);
  auto check = [&](const char* what, const std::function<void(const QuadRecord&)>& run,
                   const std::function<uint32_t(uint32_t d, uint32_t s)>& ref) {
    PixelBuffer d;
    CopyPixels(d, base);
    run(quad.Record(d, &src));
    ExpectOneToOne(d, base, src, 4, 5, ref, what);
  };
  for (KernelPath p : {kPlain, kMmx}) {
    const bool plain = p == kPlain;
    for (KernelVariant v : kVariants) {
      for (int32_t o : {1, 128, 254}) {
        check(
            "bilinear", [&](const QuadRecord& q) { MapQuadBilinearPath(v, p, q, o); },
            [&](uint32_t d, uint32_t s) { return BilinearRef(v, plain, d, s, o); });
      }
    }
    for (bool alpha : {false, true}) {
      const uint32_t colour = 0x7FC0FF20u;
      check(
          "tint", [&](const QuadRecord& q) { MapQuadTintedPath(alpha, p, q, colour); },
          [&](uint32_t d, uint32_t s) { return TintRef(alpha, plain, d, s, colour); });
    }
    for (int f = 0; f <= int(QuadFill::kOverlay); ++f) {
      for (uint32_t colour : {0x01FF8000u, 0x80FF7F01u, 0xFE00FFFFu, 0xFFFFFFFFu, 0xFF408080u}) {
        const int32_t a = static_cast<int32_t>(colour >> 24);
        check(
            "fill", [&](const QuadRecord& q) { FillQuadPath(QuadFill(f), p, q, colour, a); },
            [&](uint32_t d, uint32_t) { return FillRef(QuadFill(f), plain, d, colour, a); });
      }
    }
  }
}

}  // namespace

namespace {

// A texture as wide as 16.16 reaches, squeezed into a few pixels: the steps
// approach the 32-bit limit and must not overflow after the last pixel.
TEST(PolygonKernels, StepsNearTheLimitOfTheFixedPointRange) {
  PixelBuffer src, dst;
  ASSERT_EQ(src.CreateFilled(32767, 2, 0x80402010u), 0);
  dst.CreateFilled(8, 4, 0);
  Quad q = OneToOne(0, 0, 2, 2, 0, 0);
  q.t[1].x = q.t[2].x = INT32_MAX;
  for (const Kernel& k : AllKernels()) k.run(q.Record(dst, &src), k.colour_arg ? 0xFFFFFFFFu : 100);
  EXPECT_NE(dst.Row(0)[0], 0u);
}

}  // namespace

namespace {

// Draws the quad in every variant (at a random opacity each) on the "MMX"
// path with the SIMD rows and with the scalar model, on the baseline or the
// 256-bit code, and compares; must_draw: every draw changes some pixel.
::testing::AssertionResult SimdAgreesWithTheModel(const Quad& q, const PixelBuffer& src, const PixelBuffer& base,
                                                  bool wide, bool must_draw, std::mt19937& rng) {
  for (KernelVariant v : kVariants) {
    const int32_t o = 1 + static_cast<int32_t>(rng() % 254);
    PixelBuffer a, b;
    CopyPixels(a, base);
    CopyPixels(b, base);
    GetKernelPaths().wide = wide;
    GetKernelPaths().simd = true;
    MapQuadBilinearPath(v, kMmx, q.Record(a, &src), o);
    GetKernelPaths().simd = false;
    MapQuadBilinearPath(v, kMmx, q.Record(b, &src), o);
    if (!SamePixels(a, b)) {
      return ::testing::AssertionFailure() << (wide ? "wide" : "baseline") << " variant " << int(v) << " differs";
    }
    if (must_draw && SamePixels(a, base)) return ::testing::AssertionFailure() << "drew nothing";
  }
  return ::testing::AssertionSuccess();
}

// SimdAgreesWithTheModel over quads made by make(rng, index) on a random
// source and destination of the given sizes, on the baseline and (where the
// processor has it) the 256-bit code.
void CompareOverQuads(uint32_t seed, int32_t sw, int32_t sh, int32_t dw, int32_t dh, int quads, bool must_draw,
                      const std::function<Quad(std::mt19937&, int)>& make) {
  std::mt19937 rng(seed);
  PixelBuffer src, base;
  FillRandom(src, sw, sh, rng);
  FillRandom(base, dw, dh, rng);
  for (bool wide : {false, true}) {
    if (wide && !KernelWideAvailable()) continue;
    for (int iter = 0; iter < quads; ++iter) {
      const Quad q = make(rng, iter);
      ASSERT_TRUE(SimdAgreesWithTheModel(q, src, base, wide, must_draw, rng)) << "quad " << iter;
    }
  }
}

// The bilinear "MMX" kernels' SIMD rows (four or eight pixels a step) against
// the scalar model, on the baseline and the 256-bit code: long spans at
// every phase of the step, enlarged, reduced, mirrored and turned textures,
// reaching beyond the source now and then, in every variant.
TEST(PolygonKernels, BilinearSimdRowsMatchTheModelOnLongSpans) {
  PathsGuard guard;
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  CompareOverQuads(2712, 257, 190, 300, 220, 40, true, [](std::mt19937& rng, int iter) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Quad q;
    // A parallelogram (as a map's cells are) or a free quad, over most of
    // the destination.
    const double cx = 150 + 40 * (u(rng) - 0.5), cy = 110 + 30 * (u(rng) - 0.5);
    const double ax = 20 + 130 * u(rng), ay = 80 * (u(rng) - 0.5), bx = 60 * (u(rng) - 0.5),
                 by = 15 + 90 * u(rng);
    const double sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
      const double jitter = iter % 2 == 0 ? 0.0 : 12 * (u(rng) - 0.5);
      q.p[i] = P16(cx + sx[i] * ax + sy[i] * bx + jitter, cy + sx[i] * ay + sy[i] * by + jitter);
    }
    const double scale = 0.25 + 3 * u(rng);
    const bool mirror = iter % 3 == 1, reach = iter % 5 == 4;
    // Inside: the texture's corners at most at the last texel centres.
    const double tw = (reach ? 640 : 255) * scale, th = (reach ? 475 : 188) * scale;
    const double ox = reach ? -60 : 0, oy = reach ? -40 : 0;
    const double fx = reach ? 1.0 : std::min(1.0, 255 / tw), fy = reach ? 1.0 : std::min(1.0, 188 / th);
    const PointI t[4] = {P16(ox, oy), P16(ox + tw * fx, oy), P16(ox + tw * fx, oy + th * fy),
                         P16(ox, oy + th * fy)};
    for (int i = 0; i < 4; ++i) {
      const int k = mirror ? (i ^ 1) : (iter % 4 == 2 ? (i + 1) % 4 : i);
      q.t[i] = TexCoord16{t[k].x, t[k].y};
    }
    return q;
  });
}

// A quad of many more pixels than the bilinear kernels sample in one batch
// (8192): every pixel still gets its own texel's rule.
TEST(PolygonKernels, BilinearQuadsLargerThanOneBatchFollowTheirRules) {
  std::mt19937 rng(2715);
  PixelBuffer src, base;
  FillRandom(src, 300, 250, rng);
  FillRandom(base, 306, 256, rng);
  const Quad quad = OneToOne(3, 2, 300, 250, 0, 0);
  for (KernelPath p : {kPlain, kMmx}) {
    for (KernelVariant v : kVariants) {
      PixelBuffer d;
      CopyPixels(d, base);
      MapQuadBilinearPath(v, p, quad.Record(d, &src), 77);
      ExpectOneToOne(
          d, base, src, 3, 2, [&](uint32_t dp, uint32_t sp) { return BilinearRef(v, p == kPlain, dp, sp, 77); },
          "variant " + std::to_string(int(v)));
    }
  }
}

}  // namespace

namespace {

// The same on short spans, one to a few steps long: the last part of a
// span shorter than a step is sampled by a step over the span's last
// pixels, and spans that reach past the source's edges leave only part of
// themselves to the SIMD rows.
TEST(PolygonKernels, BilinearSimdRowsMatchTheModelOnShortSpans) {
  PathsGuard guard;
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  CompareOverQuads(2713, 61, 47, 96, 64, 300, false, [](std::mt19937& rng, int) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Quad q;
    // 1 to 26 pixels wide, slanted a little.
    const double x = 2 + 60 * u(rng), y = 2 + 40 * u(rng), w = 1 + 25 * u(rng), h = 1 + 12 * u(rng);
    const double slant = 4 * (u(rng) - 0.5);
    q.p[0] = P16(x, y);
    q.p[1] = P16(x + w, y + slant);
    q.p[2] = P16(x + w + slant, y + h);
    q.p[3] = P16(x + slant, y + h + slant);
    // Texture corners anywhere from a little outside the source to its
    // far side, enlarged or reduced.
    const double tx = -4 + 66 * u(rng), ty = -4 + 52 * u(rng), tw = w * (0.3 + 2.5 * u(rng)),
                 th = h * (0.3 + 2.5 * u(rng));
    const PointI t[4] = {P16(tx, ty), P16(tx + tw, ty), P16(tx + tw, ty + th), P16(tx, ty + th)};
    for (int i = 0; i < 4; ++i) q.t[i] = TexCoord16{t[i].x, t[i].y};
    return q;
  });
}

}  // namespace

// The separable blend modes against a small model of their rules, on
// destinations of every value (gradients that pair every source byte with
// every destination byte in each channel) and random pixels: the mode
// objects (full strength and every coverage), the one-to-one blit kernels
// of the six dedicated modes on each path (plain, "MMX", "SSE") with the
// scalar model and each width of SIMD code the processor runs, the scaled
// kernels at one-to-one size, and the rectangle fills.
//
// The model below is written from the rule tables alone: it shares no code
// with the kernels, and a result it gives for a destination of white says
// nothing about other destinations, so every case runs over the whole range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/kernels/BlendMode.h"
#include "graphics/kernels/BlitKernels.h"

namespace {

using M = KernelMode;
using V = KernelVariant;
constexpr KernelPath kPlain = KernelPath::kPlain;
constexpr KernelPath kMmx = KernelPath::kMmx;
constexpr KernelPath kSse = KernelPath::kSse;

// ---------------------------------------------------------------------------
// Pixels as four channels: 0 blue, 1 green, 2 red, 3 alpha.
struct Px {
  int c[4];
};
Px Split(uint32_t p) { return Px{{int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF), int(p >> 24)}}; }
uint32_t Join(const Px& p) {
  uint32_t w = 0;
  for (int i = 3; i >= 0; --i) w = w << 8 | (uint32_t(p.c[i]) & 0xFF);
  return w;
}
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// x >> n as floor division (for negative x too), x / y truncating.
int Shr(int x, int n) { return x >= 0 ? x >> n : -((-x + (1 << n) - 1) >> n); }
int Sat(int x) { return std::min(x, 255); }
int Pos(int x) { return std::max(x, 0); }
int Clamp(int x) { return std::min(std::max(x, 0), 255); }

// ---------------------------------------------------------------------------
// The mode table: one channel, full strength and with coverage k (1..254).
int SoftLightTable(int x, int y) {
  const double inv = 0.00392156862745098;
  return int(std::pow(x * inv, y * inv) * 255.0);
}

int ModeFull(int mode, int d, int s) {
  switch (mode) {
    case kBlendAdd:
    case kBlendLinearDodge: return std::min(d + s, 255);
    case kBlendSub: return std::max(d - s, 0);
    case kBlendMultiply: return Shr(d * s, 8);
    case kBlendScreen: return 255 - Shr((255 - d) * (255 - s), 8);
    case kBlendOverlay: return d >= 128 ? 255 - Shr((255 - s) * (255 - d), 7) : Shr(s * d, 7);
    case kBlendSoftLight: return SoftLightTable(d, s >= 128 ? 32640 / s : 2 * (255 - s));
    case kBlendHardLight: return s >= 128 ? 255 - Shr((255 - d) * (255 - s), 7) : Shr(d * s, 7);
    case kBlendVividLight:
      if (s >= 128) return d < 510 - 2 * s ? (d * 255) / (510 - 2 * s) : 255;
      return d > 255 - 2 * s ? ((2 * s + d - 255) * 255) / (2 * s) : 0;
    case kBlendLinearLight: return Clamp(d + 2 * s - 255);
    case kBlendPinLight: return s >= 128 ? std::max(d, 2 * s - 255) : std::min(d, 2 * s);
    case kBlendDodge:
    case kBlendDodge5: return s == 255 ? 255 : std::min((d * 255) / (255 - s), 255);
    case kBlendBurn:
    case kBlendBurn5: return s == 0 ? 0 : std::max(((d - 255) * 255) / s + 255, 0);
    case kBlendLinearBurn: return std::max(d + s - 255, 0);
    case kBlendDarken: return std::min(d, s);
    case kBlendLighten: return std::max(d, s);
    case kBlendHardMix: return s < 255 - d ? 0 : 255;
    case kBlendDifference:
    case kBlendDifference5: return std::abs(d - s);
    case kBlendExclusion: return (128 - Shr((128 - d) * (128 - s), 7)) & 0xFF;
  }
  ADD_FAILURE() << "no full rule for mode " << mode;
  return 0;
}

int ModeCov(int mode, int d, int s, int k) {
  auto mix = [&](int r) { return Shr((256 - k) * d + k * r, 8); };
  auto mix255 = [&](int r) { return Shr((255 - k) * d, 8) + Shr(k * r, 8); };
  const int toward128 = 128 - Shr((128 - s) * k, 8);
  switch (mode) {
    case kBlendNormal: return Shr(s * k + d * (256 - k), 8);
    case kBlendAdd: return std::min(d + Shr(s * k, 8), 255);
    case kBlendSub: return std::max(d - Shr(s * k, 8), 0);
    case kBlendMultiply: return Shr(d * (255 - Shr((255 - s) * k, 8)), 8);
    case kBlendScreen: return 255 - Shr((255 - d) * (255 - Shr(s * k, 8)), 8);
    case kBlendOverlay:
      return d >= 128 ? 255 - Shr((128 - Shr((s - 128) * k, 8)) * (255 - d), 7) : Shr(toward128 * d, 7);
    case kBlendSoftLight:
    case kBlendHardLight: return ModeFull(mode, d, toward128);
    case kBlendVividLight:
    case kBlendLinearLight:
    case kBlendPinLight:
    case kBlendHardMix: return mix(ModeFull(mode, d, s));
    case kBlendDodge:
    case kBlendLinearDodge:
    case kBlendBurn:
    case kBlendLinearBurn: return mix255(ModeFull(mode, d, s));
    case kBlendDodge5: return ModeFull(mode, d, Shr(s * k, 8));
    case kBlendBurn5: return ModeFull(mode, d, 255 - Shr((255 - s) * k, 8));
    case kBlendDarken: {
      const int t = d - Shr((d - s) * k, 8);
      return t < d ? t : d;
    }
    case kBlendLighten: {
      const int t = d - Shr((d - s) * k, 8);
      return t > d ? t : d;
    }
    case kBlendDifference: {
      const int s2 = d <= s ? s + Shr((2 * d - s) * (255 - k), 8) : Shr(s * k, 8);
      return std::abs(d - s2);
    }
    case kBlendDifference5: return std::abs(d - Shr(s * k, 8));
    case kBlendExclusion: return ModeFull(mode, d, Shr(s * k, 8));
  }
  ADD_FAILURE() << "no coverage rule for mode " << mode;
  return 0;
}

// A whole pixel through a mode: the alpha byte is kept, except where Normal
// (and Dissolve) at full strength copy the source.
uint32_t ModePixel(int mode, uint32_t dst, uint32_t src, int k) {
  if (k == 255 && (mode == kBlendNormal || mode == kBlendDissolve)) return src;
  Px d = Split(dst);
  const Px s = Split(src);
  for (int i = 0; i < 3; ++i) d.c[i] = k == 255 ? ModeFull(mode, d.c[i], s.c[i]) : ModeCov(mode, d.c[i], s.c[i], k);
  return Join(d);
}

// ---------------------------------------------------------------------------
// The dedicated kernels' rules, path by path (kernels without an "SSE" path
// run their "MMX" one when asked for "SSE"). o is the opacity of the
// opacity variants.
bool HasSse(M m, V v) {
  return (m == M::kNormal || m == M::kAdd || m == M::kSub) && (v == V::kOpaque || v == V::kHalf);
}

uint32_t KernelPixel(M m, V v, KernelPath path, uint32_t dst, uint32_t src, int o) {
  if (path == kSse && !HasSse(m, v)) path = kMmx;
  const bool plain = path == kPlain, sse = path == kSse;
  const Px D = Split(dst), S = Split(src);
  const int sa = S.c[3], da = D.c[3];
  Px r = D;
  auto colours = [&](auto rule) {
    for (int i = 0; i < 3; ++i) r.c[i] = rule(D.c[i], S.c[i]);
  };
  switch (m) {
    case M::kNormal:
      switch (v) {
        case V::kOpaque: return src;
        case V::kHalf:
          colours([&](int d, int s) { return sse ? (s + d + 1) >> 1 : plain ? (s + d) >> 1 : (s >> 1) + (d >> 1); });
          r.c[3] = sse ? (sa + da + 1) >> 1 : 0;
          return Join(r);
        case V::kOpacity:
          colours([&](int d, int s) { return (s * o + d * (256 - o)) >> 8; });
          r.c[3] = plain ? 0 : da;
          return Join(r);
        case V::kAlpha:
          if (sa == 0) return dst;
          if (sa == 255) return src;
          colours([&](int d, int s) { return (s * sa + d * (256 - sa)) >> 8; });
          r.c[3] = plain ? 0 : (sa * sa + da * (256 - sa)) >> 8;
          return Join(r);
        case V::kAlphaOpacity: {
          const int e = plain ? ((sa + 1) * o) >> 8 : (sa * o) >> 8;
          if (plain && e == 0) return dst;
          colours([&](int d, int s) { return (s * e + d * (256 - e)) >> 8; });
          r.c[3] = plain ? 0 : da;
          return Join(r);
        }
      }
      break;
    case M::kAdd:
    case M::kSub: {
      auto apply = [&](int d, int t) { return m == M::kAdd ? Sat(d + t) : Pos(d - t); };
      switch (v) {
        case V::kOpaque:
          colours([&](int d, int s) { return apply(d, s); });
          if (!plain) r.c[3] = apply(da, sa);
          return Join(r);
        case V::kHalf:
          colours([&](int d, int s) { return apply(d, sse ? (s + 1) >> 1 : s >> 1); });
          if (sse) r.c[3] = apply(da, (sa + 1) >> 1);
          return Join(r);
        case V::kOpacity:
          colours([&](int d, int s) { return apply(d, (s * o) >> 8); });
          return Join(r);
        case V::kAlpha:
          if (plain) {
            if (sa == 0) return dst;
            colours([&](int d, int s) { return apply(d, sa == 255 ? s : (s * sa) >> 8); });
          } else {
            colours([&](int d, int s) { return apply(d, (s * sa) >> 8); });
            r.c[3] = apply(da, (sa * sa) >> 8);
          }
          return Join(r);
        case V::kAlphaOpacity: {
          const int e = plain ? ((sa + 1) * o) >> 8 : (sa * o) >> 8;
          if (plain && e == 0) return dst;
          colours([&](int d, int s) { return apply(d, (s * e) >> 8); });
          return Join(r);
        }
      }
      break;
    }
    case M::kMultiply: {
      int fa = 0;  // the "MMX" alpha
      switch (v) {
        case V::kOpaque:
          colours([&](int d, int s) { return (s * d) >> 8; });
          fa = (sa * da) >> 8;
          break;
        case V::kHalf:
          colours([&](int d, int s) { return (((s >> 1) + 128) * d) >> 8; });
          fa = ((sa >> 1) * da) >> 8;
          break;
        case V::kOpacity:
          colours([&](int d, int s) { return ((255 - (((255 - s) * o) >> 8)) * d) >> 8; });
          break;
        case V::kAlpha:
          colours([&](int d, int s) { return ((255 - (((255 - s) * sa) >> 8)) * d) >> 8; });
          fa = (((sa * sa) >> 8) * da) >> 8;
          break;
        case V::kAlphaOpacity:
          colours([&](int d, int s) { return ((255 - (((((255 - s) * o) >> 8) * sa) >> 8)) * d) >> 8; });
          break;
      }
      if (!plain) r.c[3] = fa;
      return Join(r);
    }
    case M::kScreen: {
      int ta = 0;  // the "MMX" alpha
      bool weak = true;
      auto weaken = [&](int s) {
        switch (v) {
          case V::kOpaque: return s;
          case V::kHalf: return s >> 1;
          case V::kOpacity: return (s * o) >> 8;
          case V::kAlpha: return (s * sa) >> 8;
          case V::kAlphaOpacity: return (((s * o) >> 8) * sa) >> 8;
        }
        return s;
      };
      switch (v) {
        case V::kOpaque: weak = false; ta = (sa * da) >> 8; break;
        case V::kHalf: weak = false; ta = ((sa >> 1) * da) >> 8; break;
        case V::kAlpha: ta = (((sa * sa) >> 8) * da) >> 8; break;
        default: break;
      }
      const int top = plain && weak ? 256 : 255;
      colours([&](int d, int s) { return 255 - (((top - weaken(s)) * (255 - d)) >> 8); });
      r.c[3] = plain ? 0 : ta;
      return Join(r);
    }
    case M::kOverlay: {
      // s1: the source moved toward 128 for the dark side; w: the same for
      // the inverted source on the light side.
      auto side = [&](int d, int s1, int w) {
        const bool dark = plain ? d <= 128 : d < 128;
        return dark ? (s1 * d) >> 7 : 255 - ((w * (255 - d)) >> 7);
      };
      auto channel = [&](int d, int s, int a) {
        int s1 = s, w = 255 - s;
        switch (v) {
          case V::kOpaque: break;
          case V::kHalf:
            s1 = plain ? 128 - ((128 - s) >> 1) : (128 + s) >> 1;
            w = 128 - Shr(s - 128, 1);
            break;
          case V::kOpacity:
          case V::kAlpha: {
            const int f = v == V::kOpacity ? o : a;
            s1 = plain ? 128 - ((128 - s) * f) / 256 : 128 - Shr((128 - s) * f, 8);
            w = plain ? 128 - ((s - 128) * f) / 256 : 128 - Shr((s - 128) * f, 8);
            break;
          }
          case V::kAlphaOpacity:
            s1 = plain ? 128 - ((((128 - s) * o) / 256) * a) / 256 : 128 - Shr(Shr((128 - s) * a, 8) * o, 8);
            w = plain ? 128 - ((((s - 128) * o) / 256) * a) / 256 : 128 - Shr(Shr((s - 128) * a, 8) * o, 8);
            break;
        }
        return side(d, s1, w);
      };
      for (int i = 0; i < 3; ++i) r.c[i] = channel(D.c[i], S.c[i], sa);
      if (plain) {
        r.c[3] = 0;
      } else if (v == V::kOpaque) {
        r.c[3] = std::min((sa * da) >> 7, 255);
      } else if (v == V::kHalf || v == V::kAlpha) {
        r.c[3] = channel(da, sa, sa);
      }
      return Join(r);
    }
  }
  ADD_FAILURE() << "no kernel rule";
  return 0;
}

// The fills' rules; arg as FillRows takes it (alpha a, factor 255 - a or
// shift k).
bool FillSse(FillKind k) {
  return k == FillKind::kOpaque || k == FillKind::kHalf || k == FillKind::kBlackHalf || k == FillKind::kBlackShift;
}

uint32_t FillRule(FillKind kind, KernelPath path, uint32_t dst, uint32_t colour, int arg) {
  if (path == kSse && !FillSse(kind)) path = kMmx;
  const bool plain = path == kPlain, sse = path == kSse;
  const Px D = Split(dst), C = Split(colour);
  const int da = D.c[3], ca = C.c[3];
  Px r = D;
  auto colours = [&](auto rule) {
    for (int i = 0; i < 3; ++i) r.c[i] = rule(D.c[i], C.c[i]);
  };
  switch (kind) {
    case FillKind::kOpaque: return colour;
    case FillKind::kAlpha:
      colours([&](int d, int c) { return ((d * (256 - arg)) >> 8) + ((c * arg) >> 8); });
      if (!plain) r.c[3] = 0;
      break;
    case FillKind::kHalf:
      colours([&](int d, int c) { return sse ? (d + c + 1) >> 1 : (d >> 1) + (c >> 1); });
      if (!plain) r.c[3] = sse ? (da + 128 + 1) >> 1 : 0;
      break;
    case FillKind::kBlack:
      colours([&](int d, int) { return (d * arg) >> 8; });
      if (!plain) r.c[3] = 0;
      break;
    case FillKind::kBlackHalf:
      colours([&](int d, int) { return sse ? (d + 1) >> 1 : d >> 1; });
      if (!plain) r.c[3] = sse ? (da + 1) >> 1 : 0;
      break;
    case FillKind::kBlackShift:
      colours([&](int d, int) { return d >> arg; });
      if (!plain) r.c[3] = 0;
      break;
    case FillKind::kAdd: colours([&](int d, int c) { return Sat(d + ((c * arg) >> 8)); }); break;
    case FillKind::kSub: colours([&](int d, int c) { return Pos(d - ((c * arg) >> 8)); }); break;
    case FillKind::kMultiply:
      colours([&](int d, int c) { return (d * c) >> 8; });
      if (!plain) r.c[3] = (da * ca) >> 8;
      break;
    case FillKind::kScreen:
      colours([&](int d, int c) { return 255 - (((255 - d) * (255 - c)) >> 8); });
      if (!plain) r.c[3] = (da * ca) >> 8;
      break;
    case FillKind::kOverlay:
      colours([&](int d, int c) {
        const int s1 = 128 - ((128 - c) * arg) / 256, w = 128 - ((c - 128) * arg) / 256;
        const bool dark = plain ? d <= 128 : d < 128;
        return dark ? (d * s1) >> 7 : 255 - (((255 - d) * w) >> 7);
      });
      if (!plain) r.c[3] = da < 128 ? 0 : 255;
      break;
  }
  return Join(r);
}

// ---------------------------------------------------------------------------
// Fixtures: every (source, destination) byte pair in each channel, with the
// channels paired differently (blue (s, d), green (d, s), red (s ^ d,
// 255 - s), alpha (s, d)), so that a fault in one channel shows on every
// destination; then random pixels.
struct Pairs {
  std::vector<uint32_t> src, dst;
};

Pairs EveryPair() {
  Pairs p;
  p.src.resize(65536);
  p.dst.resize(65536);
  for (uint32_t s = 0; s < 256; ++s) {
    for (uint32_t d = 0; d < 256; ++d) {
      p.src[s * 256 + d] = Argb(s, s ^ d, d, s);
      p.dst[s * 256 + d] = Argb(d, 255 - s, s, d);
    }
  }
  return p;
}

Pairs RandomPairs(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Pairs p;
  for (size_t i = 0; i < n; ++i) {
    p.src.push_back(rng());
    // A third of the sources fully opaque or fully clear: the alpha
    // kernels' own cases.
    if (i % 3 == 1) p.src.back() |= 0xFF000000u;
    if (i % 6 == 2) p.src.back() &= 0x00FFFFFFu;
    p.dst.push_back(rng());
  }
  return p;
}

std::string Hex(uint32_t v) {
  std::ostringstream o;
  o << std::hex << v;
  return o.str();
}

// Restores the kernel settings after each test.
class BlendRules : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = GetKernelPaths(); }
  void TearDown() override { GetKernelPaths() = saved_; }
  KernelPaths saved_;

  // The SIMD code widths this processor runs, and the scalar models.
  struct Code {
    const char* name;
    bool simd, wide, widest;
  };
  static std::vector<Code> Codes() {
    std::vector<Code> c = {{"scalar model", false, false, false}};
    if (KernelSimdAvailable()) c.push_back({"128-bit", true, false, false});
    if (KernelWideAvailable()) c.push_back({"256-bit", true, true, false});
    if (KernelWidestAvailable()) c.push_back({"512-bit", true, true, true});
    return c;
  }
  void Use(const Code& c) {
    GetKernelPaths().simd = c.simd;
    GetKernelPaths().wide = c.wide;
    GetKernelPaths().widest = c.widest;
  }
};

// Reports at most a few differing pixels of one case.
template <class Want>
int CountMisses(const std::vector<uint32_t>& got, const Pairs& in, Want want, const std::string& what) {
  int misses = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const uint32_t w = want(in.dst[i], in.src[i]);
    if (got[i] == w) continue;
    if (++misses <= 3) {
      ADD_FAILURE() << what << ": destination " << Hex(in.dst[i]) << ", source " << Hex(in.src[i]) << " gives "
                    << Hex(got[i]) << ", the rule " << Hex(w);
    }
  }
  if (misses > 3) ADD_FAILURE() << what << ": " << misses << " pixels differ in all";
  return misses;
}

// ---------------------------------------------------------------------------
// The mode objects of every separable mode, at full strength and at
// coverages over the whole range.
TEST_F(BlendRules, ModeObjectsFollowTheTable) {
  const Pairs pairs[] = {EveryPair(), RandomPairs(20000, 7)};
  for (int mode = kBlendNormal; mode <= kBlendDissolve; ++mode) {
    const PixelOperation& op = BlendMode::Get(mode);
    for (int k : {255, 1, 100, 254}) {
      if (mode == kBlendDissolve && k != 255) continue;  // by the noise table, not a rule of the values
      for (const Pairs& in : pairs) {
        std::vector<uint32_t> got = in.dst;
        for (size_t i = 0; i < got.size(); ++i) {
          if (k == 255) {
            op.Blend(&got[i], &in.src[i]);
          } else {
            uint32_t cov = uint32_t(k);
            op.Blend(&got[i], &in.src[i], cov);
          }
        }
        CountMisses(got, in, [&](uint32_t d, uint32_t s) { return ModePixel(mode, d, s, k); },
                    std::string(BlendModeName(mode)) + (k == 255 ? " at full strength" : " at coverage " +
                                                                                          std::to_string(k)));
      }
    }
  }
}

// The one-to-one blit kernels: each mode, variant and path, every byte pair
// in one long row (the SIMD loops and their tails), then random pixels in
// rows of every width up to 40 at opacities from 1 to 254. The plain path
// runs one code; the "MMX" and "SSE" paths run each width of SIMD code
// (only the kernels with an "SSE" path are asked for it).
TEST_F(BlendRules, BlitKernelsFollowTheirRules) {
  const Pairs every = EveryPair(), random = RandomPairs(820, 11);
  for (const Code& code : Codes()) {
    Use(code);
    for (int m = 0; m < kKernelModeCount; ++m) {
      for (int v = 0; v < kKernelVariantCount; ++v) {
        const bool opacity = v == int(V::kOpacity) || v == int(V::kAlphaOpacity);
        for (KernelPath path : {kPlain, kMmx, kSse}) {
          if (path == kPlain && code.simd) continue;
          if (path == kSse && !HasSse(M(m), V(v))) continue;
          std::ostringstream what;
          what << "mode " << BlendModeName(m + 1) << ", variant " << v << ", path " << int(path) << ", "
               << code.name;
          auto want = [&](int o) {
            return [&, o](uint32_t d, uint32_t s) { return KernelPixel(M(m), V(v), path, d, s, o); };
          };
          std::vector<uint32_t> got = every.dst;
          const int o = opacity ? 99 : 255;
          BlitRows(M(m), V(v), path, BlitSpan{got.data(), 0, every.src.data(), 0, 65536, 1}, o);
          if (CountMisses(got, every, want(o), what.str() + ", opacity " + std::to_string(o)) != 0) continue;
          for (int o2 : opacity ? std::vector<int>{1, 128, 254} : std::vector<int>{255}) {
            // Rows of 1 to 40 pixels, one after the other.
            got = random.dst;
            size_t at = 0;
            for (int w = 1; at + w <= got.size() && w <= 40; ++w) {
              BlitRows(M(m), V(v), path, BlitSpan{got.data() + at, 0, random.src.data() + at, 0, w, 1}, o2);
              at += w;
            }
            CountMisses(got, random, want(o2), what.str() + ", short rows, opacity " + std::to_string(o2));
          }
        }
      }
    }
  }
}

// The scaled kernels at the source's own size (whole-pixel edges, step 1)
// follow the one-to-one rule of their variant on the plain and "MMX"
// paths; at 128 the scaled group uses its opacity rule.
TEST_F(BlendRules, ScaledKernelsAtOneToOneSize) {
  const Pairs block = RandomPairs(64 * 64, 13);
  for (const Code& code : Codes()) {
    Use(code);
    for (int m = 0; m < kKernelModeCount; ++m) {
      for (V v : {V::kOpaque, V::kOpacity, V::kAlpha, V::kAlphaOpacity}) {
        const bool opacity = v == V::kOpacity || v == V::kAlphaOpacity;
        for (KernelPath path : {kPlain, kMmx}) {
          if (path == kPlain && code.simd) continue;
          for (int o : opacity ? std::vector<int>{1, 128, 201} : std::vector<int>{255}) {
            std::ostringstream what;
            what << "scaled " << BlendModeName(m + 1) << ", variant " << int(v) << ", path " << int(path)
                 << ", opacity " << o << ", " << code.name;
            std::vector<uint32_t> got = block.dst;
            StretchSpan s;
            s.dst = got.data();
            s.dst_stride = 64;
            s.width = 64;
            s.height = 64;
            s.src = block.src.data();
            s.src_stride = 64;
            s.step_x = s.step_y = 0x10000;
            StretchRows(M(m), v, path, s, o);
            CountMisses(got, block, [&](uint32_t d, uint32_t src) { return KernelPixel(M(m), v, path, d, src, o); },
                        what.str());
          }
        }
      }
    }
  }
}

// The rectangle fills: every fill kind and path with colours of every byte
// over gradients of every destination value.
TEST_F(BlendRules, FillsFollowTheirRules) {
  std::mt19937 rng(3);
  std::vector<uint32_t> ramp(256 * 6);
  for (size_t i = 0; i < ramp.size(); ++i) {
    const uint32_t d = i % 256, j = uint32_t(i / 256);
    ramp[i] = Argb(d, (d + 85 * j) & 0xFF, 255 - d, (d * 7 + j) & 0xFF);
  }
  std::vector<uint32_t> colours = {0xFF000000u, 0xFFFFFFFFu, 0x80808080u, 0x00FFFFFFu, 0xFF7F80FFu};
  for (int i = 0; i < 4; ++i) colours.push_back(rng());
  for (const Code& code : Codes()) {
    Use(code);
    for (int k = 0; k < kFillKindCount; ++k) {
      const FillKind kind = FillKind(k);
      for (KernelPath path : {kPlain, kMmx, kSse}) {
        if (path == kPlain && code.simd) continue;
        if (path == kSse && !FillSse(kind)) continue;
        for (uint32_t colour : colours) {
          // The kinds that take a number: alpha, factor or shift.
          std::vector<int> args = {0};
          if (kind == FillKind::kAlpha || kind == FillKind::kBlack || kind == FillKind::kAdd ||
              kind == FillKind::kSub || kind == FillKind::kOverlay)
            args = {1, 55, 128, 255};
          if (kind == FillKind::kBlackShift) args = {2, 5, 7};
          for (int arg : args) {
            std::vector<uint32_t> got = ramp;
            // The rows one after the other, of the widths 1 to 255.
            size_t at = 0;
            for (int w = 1; at + w <= got.size(); w = w % 255 + 1) {
              FillRows(kind, path, FillSpan{got.data() + at, 0, w, 1}, colour, arg);
              at += w;
            }
            int misses = 0;
            for (size_t i = 0; i < at && misses < 3; ++i) {
              const uint32_t want = FillRule(kind, path, ramp[i], colour, arg);
              if (got[i] != want) {
                ++misses;
                ADD_FAILURE() << "fill " << k << ", path " << int(path) << ", colour " << Hex(colour) << ", arg "
                              << arg << ", " << code.name << ": destination " << Hex(ramp[i]) << " gives "
                              << Hex(got[i]) << ", the rule " << Hex(want);
              }
            }
          }
        }
      }
    }
  }
}

// Worked values of the rules on destinations other than white, one line
// each, so that a change of the model itself is noticed.
TEST_F(BlendRules, WorkedValuesOffWhite) {
  // Screen: 255 - ((255 - 100)(255 - 50) >> 8) = 255 - 124 = 131 on every
  // channel, at every path of the opaque kernel and in the mode object.
  EXPECT_EQ(ModePixel(kBlendScreen, Argb(9, 100, 100, 100), Argb(255, 50, 50, 50), 255), Argb(9, 131, 131, 131));
  EXPECT_EQ(KernelPixel(M::kScreen, V::kOpaque, kMmx, Argb(9, 100, 100, 100), Argb(255, 50, 50, 50), 255),
            Argb(8, 131, 131, 131));
  // With coverage 128: s' = 25, 255 - ((155 * 230) >> 8) = 255 - 139 = 116.
  EXPECT_EQ(ModePixel(kBlendScreen, Argb(9, 100, 100, 100), Argb(0, 50, 50, 50), 128), Argb(9, 116, 116, 116));
  // The plain opacity kernel at 128: t = 25, 255 - ((231 * 155) >> 8) = 116;
  // "MMX" with 255 - t: 255 - ((230 * 155) >> 8) = 116 as well; at d = 0,
  // s = 0: plain 0, "MMX" 1.
  EXPECT_EQ(KernelPixel(M::kScreen, V::kOpacity, kPlain, Argb(9, 0, 100, 0), Argb(0, 0, 50, 0), 128),
            Argb(0, 0, 116, 0));
  EXPECT_EQ(KernelPixel(M::kScreen, V::kOpacity, kMmx, Argb(9, 0, 100, 0), Argb(0, 0, 50, 0), 128),
            Argb(0, 1, 116, 1));
  // Overlay d = 128: dark on the plain path ((100 * 128) >> 7 = 100), light
  // on "MMX" (255 - ((155 * 127) >> 7) = 102).
  EXPECT_EQ(ModeFull(kBlendOverlay, 128, 100), 102);
  EXPECT_EQ(KernelPixel(M::kOverlay, V::kOpaque, kPlain, Argb(0, 128, 128, 128), Argb(0, 100, 100, 100), 255),
            Argb(0, 100, 100, 100));
  // Burn: ((90 - 255) * 255) / 200 + 255 = -210 + 255 = 45.
  EXPECT_EQ(ModeFull(kBlendBurn, 90, 200), 45);
  // Exclusion: 128 - (((128 - 30)(128 - 200)) >> 7) = 128 + 56 = 184 (-7056 >> 7 = -56).
  EXPECT_EQ(ModeFull(kBlendExclusion, 30, 200), 184);
}

}  // namespace

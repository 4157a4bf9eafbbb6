#pragma once
// Per-pixel rules of the textured quad kernels where they differ from the
// one-to-one blits of the same mode (internal to the polygon kernels).
//
// The alpha kernels of "Normal", "Add" and "Sub" at an opacity o weigh a
// texel of alpha a by e = (a * (o + 1)) >> 8 on the plain path, where the
// blits use ((a + 1) * o) >> 8; the "MMX" path weighs e = (a * o) >> 8 like
// the blits. The plain path leaves the pixel as it was when e is 0 and
// otherwise writes alpha 0 ("Normal") or keeps it ("Add", "Sub"); the "MMX"
// path always blends and keeps the destination's alpha.
//
// Included by the baseline code and by its 256-bit copy (QuadRowsWide.cpp),
// each in its own namespace (KERN_NS), like the blit kernels.

#include <cstdint>

#include "graphics/kernels/BlitKernels.h"
#include "graphics/kernels/KernelRows.h"
#include "graphics/kernels/LaneMath.h"

namespace KERN_NS {

template <KernelMode M, bool Plain>
struct QuadAlphaOpacityRule {
  static_assert(M == KernelMode::kNormal || M == KernelMode::kAdd || M == KernelMode::kSub);
  template <class C>
  static typename C::V Lane(const C& c, int32_t o) {
    using V = typename C::V;
    const V s = c.s, d = c.d, sa = c.sa;
    // a * (o + 1) and a * o stay below 65536 for o up to 255.
    const V e = Plain ? C::shr(sa * (o + 1), 8) : C::shr(sa * o, 8);
    V r;
    if constexpr (M == KernelMode::kNormal) {
      r = c.lanes(C::shr(s * e + d * (256 - e), 8), Plain ? V(0) : d);
    } else if constexpr (M == KernelMode::kAdd) {
      r = c.lanes(C::min(d + C::shr(s * e, 8), 255), d);
    } else {
      r = c.lanes(C::max(d - C::shr(s * e, 8), 0), d);
    }
    if constexpr (Plain) return C::select(C::eq(e, 0), d, r);
    return r;
  }
};

// The plain "Normal" row blends red and blue in one multiply and green in
// another; its pixels equal the rule's.
inline void PlainQuadNormalAlphaOpacityRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t p = s[i], q = d[i];
    const uint32_t e = ((p >> 24) * (static_cast<uint32_t>(o) + 1)) >> 8;
    const uint32_t rb = (q & 0xFF00FFu) * (256 - e) + (p & 0xFF00FFu) * e;
    const uint32_t g = (q & 0xFF00u) * (256 - e) + (p & 0xFF00u) * e;
    const uint32_t mix = ((rb & 0xFF00FF00u) | (g & 0x00FF0000u)) >> 8;
    const uint32_t keep = 0u - static_cast<uint32_t>(e == 0);
    d[i] = (q & keep) | (mix & ~keep);
  }
}

// The row of one of the three kernels: the plain path's integer code, or the
// "MMX" rule as SIMD code (simd) or as its scalar model.
inline RowFn QuadAlphaOpacityRowFor(KernelMode m, bool plain, bool simd) {
  auto pick = [simd](auto rule) -> RowFn {
    using Rule = decltype(rule);
    if (simd) {
      if (RowFn f = SimdRowFor<Rule>()) return f;
    }
    return &ScalarRow<Rule>;
  };
  switch (m) {
    case KernelMode::kNormal:
      return plain ? &PlainQuadNormalAlphaOpacityRow : pick(QuadAlphaOpacityRule<KernelMode::kNormal, false>{});
    case KernelMode::kAdd:
      return plain ? &ScalarRow<QuadAlphaOpacityRule<KernelMode::kAdd, true>>
                   : pick(QuadAlphaOpacityRule<KernelMode::kAdd, false>{});
    case KernelMode::kSub:
      return plain ? &ScalarRow<QuadAlphaOpacityRule<KernelMode::kSub, true>>
                   : pick(QuadAlphaOpacityRule<KernelMode::kSub, false>{});
    default:
      return nullptr;
  }
}

}  // namespace KERN_NS

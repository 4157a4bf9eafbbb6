#pragma once
// The per-pixel rules of the blit, stretch and fill kernels, path by path
// (internal to the kernels). Each rule is one lane formula (see LaneMath.h);
// the plain path's rules run only in scalar code, the "MMX" and "SSE" rules
// run in SIMD code or in the scalar model.

#include <cstdint>

#include "graphics/kernels/BlitKernels.h"
#include "graphics/kernels/LaneMath.h"

namespace KERN_NS {

// ---------------------------------------------------------------------------
// One-to-one and scaled blits of the six dedicated modes.
// s, d: channel; sa, da: alpha bytes; o: opacity 1..254 where the variant
// takes one. Shifts by 8 stand for division by 256.
template <KernelMode M, KernelVariant Var, KernelPath P>
struct BlitRule {
  template <class C>
  static typename C::V Lane(const C& c, int32_t o) {
    using V = typename C::V;
    constexpr bool plain = P == KernelPath::kPlain;
    constexpr bool sse = P == KernelPath::kSse;
    const V s = c.s, d = c.d, sa = c.sa;

    if constexpr (M == KernelMode::kNormal) {
      if constexpr (Var == KernelVariant::kOpaque) {
        return s;
      } else if constexpr (Var == KernelVariant::kHalf) {
        if constexpr (sse) return C::shr(s + d + 1, 1);
        else if constexpr (plain) return c.lanes(C::shr(s + d, 1), 0);
        else return c.lanes(C::shr(s, 1) + C::shr(d, 1), 0);
      } else if constexpr (Var == KernelVariant::kOpacity) {
        const V r = C::shr(s * o + d * (256 - o), 8);
        return c.lanes(r, plain ? V(0) : d);
      } else if constexpr (Var == KernelVariant::kAlpha) {
        if constexpr (plain) {
          const V r = C::shr(s * sa + d * (256 - sa), 8);
          return C::select(C::eq(sa, 255), s, C::select(C::eq(sa, 0), d, c.lanes(r, 0)));
        } else {
          // Alpha 255 copies the source: the weight 256 does exactly that
          // ((s * 256 + d * 0) >> 8 = s), and alpha 0 leaves d.
          const V w = sa - C::eq(sa, 255);
          return C::shr(s * w + d * (256 - w), 8);
        }
      } else {  // alpha at o
        if constexpr (plain) {
          const V e = C::shr((sa + 1) * o, 8);
          const V r = C::shr(s * e + d * (256 - e), 8);
          return C::select(C::eq(e, 0), d, c.lanes(r, 0));
        } else {
          const V e = c.lanes(C::shr(sa * o, 8), 0);
          return C::shr(s * e + d * (256 - e), 8);
        }
      }
    } else if constexpr (M == KernelMode::kAdd || M == KernelMode::kSub) {
      // The amount t is added (Add) or subtracted (Sub) with saturation.
      auto apply = [&](V t) -> V {
        if constexpr (M == KernelMode::kAdd) return C::min(d + t, 255);
        else return C::max(d - t, 0);
      };
      if constexpr (Var == KernelVariant::kOpaque) {
        return plain ? c.lanes(apply(s), d) : apply(s);
      } else if constexpr (Var == KernelVariant::kHalf) {
        if constexpr (sse) return apply(C::shr(s + 1, 1));
        else return c.lanes(apply(C::shr(s, 1)), d);
      } else if constexpr (Var == KernelVariant::kOpacity) {
        return c.lanes(apply(C::shr(s * o, 8)), d);
      } else if constexpr (Var == KernelVariant::kAlpha) {
        if constexpr (plain) {
          const V r = c.lanes(apply(C::shr(s * sa, 8)), d);
          return C::select(C::eq(sa, 0), d, C::select(C::eq(sa, 255), c.lanes(apply(s), d), r));
        } else {
          return apply(C::shr(s * sa, 8));
        }
      } else {
        if constexpr (plain) {
          const V e = C::shr((sa + 1) * o, 8);
          return C::select(C::eq(e, 0), d, c.lanes(apply(C::shr(s * e, 8)), d));
        } else {
          const V e = C::shr(sa * o, 8);
          return c.lanes(apply(C::shr(s * e, 8)), d);
        }
      }
    } else if constexpr (M == KernelMode::kMultiply) {
      // Colour: (f * d) >> 8 with the weakened source factor f; plain keeps alpha.
      V f, fa;  // colour factor, alpha factor of the "MMX" path
      if constexpr (Var == KernelVariant::kOpaque) {
        f = s;
        fa = s;
      } else if constexpr (Var == KernelVariant::kHalf) {
        f = C::shr(s, 1) + 128;
        fa = C::shr(s, 1);
      } else if constexpr (Var == KernelVariant::kOpacity) {
        f = 255 - C::shr((255 - s) * o, 8);
        fa = 0;
      } else if constexpr (Var == KernelVariant::kAlpha) {
        f = 255 - C::shr((255 - s) * sa, 8);
        fa = C::shr(sa * sa, 8);
      } else {
        f = 255 - C::shr(C::shr((255 - s) * o, 8) * sa, 8);
        fa = 0;
      }
      const V r = C::shr(c.lanes(f, fa) * d, 8);
      return plain ? c.lanes(r, d) : r;
    } else if constexpr (M == KernelMode::kScreen) {
      V t;       // weakened source
      V ta = 0;  // "MMX" alpha factor
      bool weak = true;
      if constexpr (Var == KernelVariant::kOpaque) {
        t = s;
        ta = s;
        weak = false;
      } else if constexpr (Var == KernelVariant::kHalf) {
        t = C::shr(s, 1);
        ta = C::shr(s, 1);
        weak = false;
      } else if constexpr (Var == KernelVariant::kOpacity) {
        t = C::shr(s * o, 8);
      } else if constexpr (Var == KernelVariant::kAlpha) {
        t = C::shr(s * sa, 8);
        ta = C::shr(sa * sa, 8);
      } else {
        t = C::shr(C::shr(s * o, 8) * sa, 8);
      }
      // The plain path's weakened kernels use 256 - t, the others 255 - t.
      const int32_t top = (plain && weak) ? 256 : 255;
      const V colour = 255 - C::shr((top - t) * (255 - d), 8);
      if constexpr (plain) return c.lanes(colour, 0);
      else return c.lanes(colour, C::shr(ta * d, 8));
    } else {  // Overlay
      V s1, v;
      if constexpr (plain) {
        // Plain: truncating division by 256 where the formula says so.
        if constexpr (Var == KernelVariant::kOpaque) {
          s1 = s;
          v = 255 - s;
        } else if constexpr (Var == KernelVariant::kHalf) {
          s1 = 128 - ((128 - s) >> 1);
          v = 128 - ((s - 128) >> 1);
        } else if constexpr (Var == KernelVariant::kOpacity) {
          s1 = 128 - ((128 - s) * o) / 256;
          v = 128 - ((s - 128) * o) / 256;
        } else if constexpr (Var == KernelVariant::kAlpha) {
          s1 = 128 - ((128 - s) * sa) / 256;
          v = 128 - ((s - 128) * sa) / 256;
        } else {
          s1 = 128 - ((((128 - s) * o) / 256) * sa) / 256;
          v = 128 - ((((s - 128) * o) / 256) * sa) / 256;
        }
        const V dark = (s1 * d) >> 7;
        const V light = 255 - ((v * (255 - d)) >> 7);
        return c.lanes(d <= 128 ? dark : light, 0);
      } else {
        if constexpr (Var == KernelVariant::kOpaque) {
          s1 = s;
          v = 255 - s;
        } else if constexpr (Var == KernelVariant::kHalf) {
          s1 = C::shr(128 + s, 1);
          v = 128 - C::sar(s - 128, 1);
        } else if constexpr (Var == KernelVariant::kOpacity) {
          s1 = 128 - C::sar((128 - s) * o, 8);
          v = 128 - C::sar((s - 128) * o, 8);
        } else if constexpr (Var == KernelVariant::kAlpha) {
          s1 = 128 - C::sar((128 - s) * sa, 8);
          v = 128 - C::sar((s - 128) * sa, 8);
        } else {
          s1 = 128 - C::sar(C::sar((128 - s) * sa, 8) * o, 8);
          v = 128 - C::sar(C::sar((s - 128) * sa, 8) * o, 8);
        }
        const V dark = C::shr(s1 * d, 7);
        const V light = 255 - C::shr(v * (255 - d), 7);
        const V r = C::select(C::lt(d, 128), dark, light);
        if constexpr (Var == KernelVariant::kOpaque) {
          return c.lanes(r, dark);  // alpha: min((sa * da) >> 7, 255) by the pack
        } else if constexpr (Var == KernelVariant::kHalf || Var == KernelVariant::kAlpha) {
          return r;  // the alpha byte is overlaid like a colour channel
        } else {
          return c.lanes(r, d);
        }
      }
    }
  }
};

// ---------------------------------------------------------------------------
// Blending of the bilinear sample P (as the source) onto the destination.
template <KernelVariant Var, KernelPath P>
struct BilinearRule {
  template <class C>
  static typename C::V Lane(const C& c, int32_t o) {
    using V = typename C::V;
    constexpr bool plain = P == KernelPath::kPlain;
    const V s = c.s, d = c.d, sa = c.sa;
    V w;
    if constexpr (Var == KernelVariant::kOpaque) {
      return s;
    } else if constexpr (Var == KernelVariant::kOpacity) {
      w = o;
    } else if constexpr (Var == KernelVariant::kAlpha) {
      w = sa;
    } else {
      w = C::shr(sa * o, 8);
    }
    const V r = C::shr(s * w + d * (256 - w), 8);
    return plain ? c.lanes(r, d) : r;
  }
};

// ---------------------------------------------------------------------------
// Fills: the source is the fill colour (its alpha byte is the colour's), o is
// the kernel's number (alpha a, factor 255 - a, or shift k).
template <FillKind K, KernelPath P>
struct FillRule {
  template <class C>
  static typename C::V Lane(const C& c, int32_t o) {
    using V = typename C::V;
    constexpr bool plain = P == KernelPath::kPlain;
    constexpr bool sse = P == KernelPath::kSse;
    const V s = c.s, d = c.d;
    if constexpr (K == FillKind::kOpaque) {
      return s;
    } else if constexpr (K == FillKind::kAlpha) {
      const V r = C::shr(d * (256 - o), 8) + C::shr(s * o, 8);
      return c.lanes(r, plain ? d : V(0));
    } else if constexpr (K == FillKind::kHalf) {
      if constexpr (sse) return C::shr(d + c.lanes(s, 128) + 1, 1);
      else return c.lanes(C::shr(d, 1) + C::shr(s, 1), plain ? d : V(0));
    } else if constexpr (K == FillKind::kBlack) {
      return c.lanes(C::shr(d * o, 8), plain ? d : V(0));
    } else if constexpr (K == FillKind::kBlackHalf) {
      if constexpr (sse) return C::shr(d + 1, 1);
      else return c.lanes(C::shr(d, 1), plain ? d : V(0));
    } else if constexpr (K == FillKind::kBlackShift) {
      return c.lanes(C::shr(d, o), plain ? d : V(0));
    } else if constexpr (K == FillKind::kAdd) {
      return c.lanes(C::min(d + C::shr(s * o, 8), 255), d);
    } else if constexpr (K == FillKind::kSub) {
      return c.lanes(C::max(d - C::shr(s * o, 8), 0), d);
    } else if constexpr (K == FillKind::kMultiply) {
      const V r = C::shr(d * s, 8);
      return plain ? c.lanes(r, d) : r;
    } else if constexpr (K == FillKind::kScreen) {
      const V r = 255 - C::shr((255 - d) * (255 - s), 8);
      return plain ? c.lanes(r, d) : c.lanes(r, C::shr(d * s, 8));
    } else {  // Overlay: o is the alpha a; s1 and v by truncating division
      const V s1 = 128 - C::div256((128 - s) * o);
      const V v = 128 - C::div256((s - 128) * o);
      const V dark = C::shr(d * s1, 7);
      const V light = 255 - C::shr((255 - d) * v, 7);
      if constexpr (plain) {
        return c.lanes(C::select(C::lt(128, d), light, dark), d);
      } else {
        return c.lanes(C::select(C::lt(d, 128), dark, light), C::select(C::lt(d, 128), V(0), V(255)));
      }
    }
  }
};

}  // namespace KERN_NS

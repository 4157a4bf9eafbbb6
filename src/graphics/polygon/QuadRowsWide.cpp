// The 256-bit copy of the quad kernels' own rows, for processors with AVX2:
// the same rule code as the baseline rows (QuadRules.h), compiled for AVX2 in
// a namespace of its own, and the bilinear "MMX" sampler's eight-pixel step;
// it is only called after the processor was found to have AVX2.

#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

#define KERN_NS kern_wide
#define KERN_WIDE 1
#include "graphics/polygon/QuadRules.h"

#include <immintrin.h>

#include <cstddef>

#include "graphics/polygon/QuadSampling.h"
#include "graphics/polygon/ScanConvert.h"

namespace kern_wide {
RowFn QuadAlphaOpacityRowWide(KernelMode m, bool plain) { return QuadAlphaOpacityRowFor(m, plain, true); }

namespace {

// The "MMX" stage (a·(256 − w) + b·w) >> 8 per 16-bit lane, written as
// a + (((b − a)·w) >> 8) with the product's high half: lanes of w7 hold
// w << 7, so (2·(b − a))·(w << 7) >> 16 is ((b − a)·w) >> 8, floored like
// the shift of the whole sum. No shifts: on many processors the shift unit
// is one the shuffles need.
inline __m256i LerpLanes(__m256i a, __m256i b, __m256i w7) {
  const __m256i d = _mm256_sub_epi16(b, a);
  return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_add_epi16(d, d), w7));
}

// The texel pairs (left, right) at four offsets from p: the first two in
// the lower half.
inline __m256i Pairs4(const uint32_t* p, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  auto pair = [p](uint32_t k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)); };
  // The second pair of each half is loaded into its upper 64 bits.
  auto two = [p, pair](uint32_t x, uint32_t y) {
    return _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(pair(x)), reinterpret_cast<const __m64*>(p + y)));
  };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(two(a, b)), two(c, d), 1);
}

// The constants of one step.
struct Shuffles {
  Shuffles()
      // A weight times 128 (bits 7..14 of a dword) to the four 16-bit lanes
      // of its pixel: dwords 0 and 1 of each half, then dwords 2 and 3.
      : spread_lo(_mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5,
                                   4, 5, 4, 5)),
        spread_hi(_mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9, 8, 9, 8, 9, 8, 9, 12,
                                   13, 12, 13, 12, 13, 12, 13)),
        // From the pairs "l r" of two pixels in each half: the left texels',
        // then the right texels' bytes, widened to 16-bit lanes.
        take_left(_mm256_setr_epi8(0, -128, 1, -128, 2, -128, 3, -128, 8, -128, 9, -128, 10, -128, 11, -128, 0, -128,
                                   1, -128, 2, -128, 3, -128, 8, -128, 9, -128, 10, -128, 11, -128)),
        take_right(_mm256_setr_epi8(4, -128, 5, -128, 6, -128, 7, -128, 12, -128, 13, -128, 14, -128, 15, -128, 4,
                                    -128, 5, -128, 6, -128, 7, -128, 12, -128, 13, -128, 14, -128, 15, -128)),
        weight_bits(_mm256_set1_epi32(0x7F80)) {}
  __m256i spread_lo, spread_hi, take_left, take_right, weight_bits;
};

// The horizontal stage of four pixels on one source row from their texel
// pairs, each pixel's weight in its four lanes of w7.
inline __m256i MixFour(const Shuffles& k, __m256i pairs, __m256i w7) {
  return LerpLanes(_mm256_shuffle_epi8(pairs, k.take_left), _mm256_shuffle_epi8(pairs, k.take_right), w7);
}

// The eight samples of the pixels at (uu, vv) + i·(su, sv), i = 0..7, whose
// positions are also in the lanes of pu and pv (pixel i in dword i).
inline void Sample8(const Shuffles& k, const uint32_t* base, size_t stride, uint32_t uu, uint32_t vv, uint32_t su,
                    uint32_t sv, __m256i pu, __m256i pv, uint32_t* out) {
  // The blocks' offsets, (v >> 16)·stride + (u >> 16), in the integer
  // units, which have nothing else to do here.
  uint32_t o[8];
  for (int i = 0; i < 8; ++i, uu += su, vv += sv) o[i] = (vv >> 16) * static_cast<uint32_t>(stride) + (uu >> 16);
  // Pixels 0 1 4 5 and 2 3 6 7 in the halves, so that the final pack puts
  // them in order.
  const __m256i t0 = Pairs4(base, o[0], o[1], o[4], o[5]), b0 = Pairs4(base + stride, o[0], o[1], o[4], o[5]);
  const __m256i t1 = Pairs4(base, o[2], o[3], o[6], o[7]), b1 = Pairs4(base + stride, o[2], o[3], o[6], o[7]);
  // A weight is byte 1 of its position: (position >> 1) & 0x7F80 is that
  // byte times 128.
  const __m256i fu = _mm256_and_si256(_mm256_srli_epi32(pu, 1), k.weight_bits);
  const __m256i fv = _mm256_and_si256(_mm256_srli_epi32(pv, 1), k.weight_bits);
  const __m256i wx0 = _mm256_shuffle_epi8(fu, k.spread_lo), wx1 = _mm256_shuffle_epi8(fu, k.spread_hi);
  const __m256i wy0 = _mm256_shuffle_epi8(fv, k.spread_lo), wy1 = _mm256_shuffle_epi8(fv, k.spread_hi);
  const __m256i p0 = LerpLanes(MixFour(k, t0, wx0), MixFour(k, b0, wx0), wy0);
  const __m256i p1 = LerpLanes(MixFour(k, t1, wx1), MixFour(k, b1, wx1), wy1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(p0, p1));
}

// The four samples of the pixels at (uu, vv) + i·(su, sv), i = 0..3, whose
// positions are also in the lanes of pu and pv (pixels 0 1 in dwords 0 1,
// pixels 2 3 in dwords 4 5).
inline void Sample4(const Shuffles& k, const uint32_t* base, size_t stride, uint32_t uu, uint32_t vv, uint32_t su,
                    uint32_t sv, __m256i pu, __m256i pv, uint32_t* out) {
  uint32_t o[4];
  for (int i = 0; i < 4; ++i, uu += su, vv += sv) o[i] = (vv >> 16) * static_cast<uint32_t>(stride) + (uu >> 16);
  const __m256i t = Pairs4(base, o[0], o[1], o[2], o[3]), b = Pairs4(base + stride, o[0], o[1], o[2], o[3]);
  const __m256i wx = _mm256_shuffle_epi8(_mm256_and_si256(_mm256_srli_epi32(pu, 1), k.weight_bits), k.spread_lo);
  const __m256i wy = _mm256_shuffle_epi8(_mm256_and_si256(_mm256_srli_epi32(pv, 1), k.weight_bits), k.spread_lo);
  const __m256i p = LerpLanes(MixFour(k, t, wx), MixFour(k, b, wx), wy);
  // Pixels 0 1 in the lower half's first eight bytes, 2 3 in the upper's.
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(p, p), _MM_SHUFFLE(3, 1, 2, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}

// Positions start + steps in the lanes.
inline __m256i Lanes(uint32_t start, __m256i steps) {
  return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(start)), steps);
}

}  // namespace

// The "MMX" bilinear samples of the runs, each of n >= 8 pixels whose 2 x 2
// blocks all lie inside the source, starting at (uu, vv), eight a step; a
// last part of fewer than eight is done by one more step over the run's last
// four or eight pixels, which writes some of them again with the same
// values.
void SampleBilinearMmxRuns8(const uint32_t* base, size_t stride, const BilinearInsideRun* runs, int32_t count) {
  const Shuffles k;
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int32_t r = 0; r < count; ++r) {
    const BilinearInsideRun& run = runs[r];
    const uint32_t su = run.su, sv = run.sv;
    uint32_t uu = run.uu, vv = run.vv;
    uint32_t* out = run.out;
    const int32_t n = run.n;
    const __m256i ku = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(su)), steps);
    const __m256i kv = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(sv)), steps);
    const __m256i eight_u = _mm256_set1_epi32(static_cast<int32_t>(8 * su));
    const __m256i eight_v = _mm256_set1_epi32(static_cast<int32_t>(8 * sv));
    __m256i pu = Lanes(uu, ku), pv = Lanes(vv, kv);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8, uu += 8 * su, vv += 8 * sv) {
      Sample8(k, base, stride, uu, vv, su, sv, pu, pv, out + i);
      pu = _mm256_add_epi32(pu, eight_u);
      pv = _mm256_add_epi32(pv, eight_v);
    }
    if (i < n) {
      const int32_t step = n - i <= 4 ? 4 : 8;
      const uint32_t back = static_cast<uint32_t>(n - step);
      uu = run.uu + back * su;
      vv = run.vv + back * sv;
      if (step == 4) {
        const __m256i four = _mm256_setr_epi32(0, 1, 0, 0, 2, 3, 0, 0);
        Sample4(k, base, stride, uu, vv, su, sv, Lanes(uu, _mm256_permutevar8x32_epi32(ku, four)),
                Lanes(vv, _mm256_permutevar8x32_epi32(kv, four)), out + (n - 4));
      } else {
        Sample8(k, base, stride, uu, vv, su, sv, Lanes(uu, ku), Lanes(vv, kv), out + (n - 8));
      }
    }
  }
}
namespace {

inline __m256i RowBits(const ScanlineRow* r) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r)); }
// The four 32-bit numbers of a half as doubles.
inline __m256d LowHalf(__m256i x) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(x)); }
inline __m256d HighHalf(__m256i x) { return _mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1)); }
// Held to the 32-bit range (the values are finite).
inline __m256d Held(__m256d x) {
  return _mm256_min_pd(_mm256_max_pd(x, _mm256_set1_pd(-2147483648.0)), _mm256_set1_pd(2147483647.0));
}

}  // namespace

// The second pass of GetSpansUV, four spans a step: the texture steps and
// first values of spans whose rows and pixel runs are set, by the same
// double operations in the same order as the scalar span step (this code
// has no fused multiply-add, so each product is rounded on its own).
// Answers how many spans were done (a multiple of four).
int32_t SpanStepsUV4(const ScanlineRow* rows, const RectI& clip, SpanUV* spans, int32_t n) {
  static_assert(sizeof(ScanlineRow) == 32 && offsetof(ScanlineRow, left_uv) == 16 &&
                offsetof(ScanlineRow, right_uv) == 24 && offsetof(SpanUV, u) + 16 == sizeof(SpanUV));
  const __m256d fixed = _mm256_set1_pd(1.52587890625e-5), tenth = _mm256_set1_pd(0.1), half = _mm256_set1_pd(0.5);
  const __m256d one = _mm256_set1_pd(1.0), left_edge = _mm256_set1_pd(clip.left);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    SpanUV* s = spans + i;
    // Rows: left_x right_x colours | left u v, right u v; four of them
    // turned into one lane per row.
    const __m256i r0 = RowBits(rows + s[0].row), r1 = RowBits(rows + s[1].row), r2 = RowBits(rows + s[2].row),
                  r3 = RowBits(rows + s[3].row);
    const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpacklo_epi32(r2, r3);
    const __m256i t2 = _mm256_unpackhi_epi32(r0, r1), t3 = _mm256_unpackhi_epi32(r2, r3);
    const __m256i a = _mm256_unpacklo_epi64(t0, t1);  // left_x | left u
    const __m256i b = _mm256_unpackhi_epi64(t0, t1);  // right_x | left v
    const __m256i c = _mm256_unpacklo_epi64(t2, t3);  // left colour | right u
    const __m256i d = _mm256_unpackhi_epi64(t2, t3);  // right colour | right v
    const __m256d xl = _mm256_mul_pd(LowHalf(a), fixed), xr = _mm256_mul_pd(LowHalf(b), fixed);
    const __m256d lu = HighHalf(a), lv = HighHalf(b), ru = HighHalf(c), rv = HighHalf(d);
    const __m256d width = _mm256_sub_pd(xr, xl);
    const __m256d sloped = _mm256_cmp_pd(width, tenth, _CMP_GE_OQ);
    const __m256d inv = _mm256_and_pd(_mm256_div_pd(one, width), sloped);
    // The row's own first pixel (its left end rounded, exact in doubles) and
    // the run's first pixel as the first pass found it, not left of the
    // clip: the values are worked out at the first, truncated, and moved on
    // by whole steps to the second.
    const __m256d own = _mm256_floor_pd(_mm256_add_pd(xl, half));
    const __m128i skipped = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_max_pd(own, left_edge), own));
    const __m256d at = _mm256_add_pd(_mm256_sub_pd(own, xl), half);
    const __m128i du = _mm256_cvttpd_epi32(Held(_mm256_and_pd(_mm256_mul_pd(_mm256_sub_pd(ru, lu), inv), sloped)));
    const __m128i dv = _mm256_cvttpd_epi32(Held(_mm256_and_pd(_mm256_mul_pd(_mm256_sub_pd(rv, lv), inv), sloped)));
    const __m128i u = _mm_add_epi32(_mm256_cvttpd_epi32(Held(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(du), at), lu))),
                                    _mm_mullo_epi32(skipped, du));
    const __m128i v = _mm_add_epi32(_mm256_cvttpd_epi32(Held(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(dv), at), lv))),
                                    _mm_mullo_epi32(skipped, dv));
    // u v du dv of each span, stored together.
    const __m128i uv01 = _mm_unpacklo_epi32(u, v), uv23 = _mm_unpackhi_epi32(u, v);
    const __m128i d01 = _mm_unpacklo_epi32(du, dv), d23 = _mm_unpackhi_epi32(du, dv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&s[0].u), _mm_unpacklo_epi64(uv01, d01));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&s[1].u), _mm_unpackhi_epi64(uv01, d01));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&s[2].u), _mm_unpacklo_epi64(uv23, d23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&s[3].u), _mm_unpackhi_epi64(uv23, d23));
  }
  return i;
}
}  // namespace kern_wide

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif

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

// Positions start + steps in the lanes.
inline __m256i Lanes(uint32_t start, __m256i steps) {
  return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(start)), steps);
}

}  // namespace

// The "MMX" bilinear samples of the runs, each of n >= 8 pixels whose 2 x 2
// blocks all lie inside the source, starting at (uu, vv), eight a step; a
// last part of fewer than eight is done by one more step over the run's last
// eight pixels, which writes some of them again with the same values.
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
      const uint32_t back = static_cast<uint32_t>(n - 8);
      uu = run.uu + back * su;
      vv = run.vv + back * sv;
      Sample8(k, base, stride, uu, vv, su, sv, Lanes(uu, ku), Lanes(vv, kv), out + (n - 8));
    }
  }
}
}  // namespace kern_wide

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif

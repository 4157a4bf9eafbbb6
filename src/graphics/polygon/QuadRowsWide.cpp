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

namespace kern_wide {
RowFn QuadAlphaOpacityRowWide(KernelMode m, bool plain) { return QuadAlphaOpacityRowFor(m, plain, true); }

namespace {

// The "MMX" stage (a·(256 − w) + b·w) >> 8 per 16-bit lane, as
// ((a << 8) + (b − a)·w) >> 8 (the same number, below 65536).
inline __m256i LerpLanes(__m256i a, __m256i b, __m256i w) {
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), w)), 8);
}

inline __m128i TwoPairs(const uint32_t* a, const uint32_t* b) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
}

// The horizontal stage of four pixels on one source row (the texel pairs at
// p[k] + off): pixels 0 and 1 in the lower half, 2 and 3 in the upper, each
// pixel's weight in its four lanes of w.
inline __m256i MixFour(const uint32_t* const* p, size_t off, __m256i w) {
  const __m256i z = _mm256_setzero_si256();
  __m256i x = _mm256_inserti128_si256(_mm256_castsi128_si256(TwoPairs(p[0] + off, p[1] + off)),
                                      TwoPairs(p[2] + off, p[3] + off), 1);
  x = _mm256_shuffle_epi32(x, _MM_SHUFFLE(3, 1, 2, 0));  // la ra lb rb -> la lb ra rb, per half
  return LerpLanes(_mm256_unpacklo_epi8(x, z), _mm256_unpackhi_epi8(x, z), w);
}

}  // namespace

// The "MMX" bilinear samples of n pixels whose 2 x 2 blocks all lie inside
// the source, eight a step; answers how many were written (a multiple of
// eight) and moves uu and vv past them. The source's pixel count must fit 32
// bits.
int32_t SampleBilinearMmxRun8(const uint32_t* base, size_t stride, uint32_t& uu, uint32_t& vv, uint32_t su,
                              uint32_t sv, int32_t n, uint32_t* out) {
  // Dword lanes hold pixels 0 1 4 5 | 2 3 6 7, so that spreading the low and
  // high pairs of each half gives pixels 0..3 and 4..7 in order.
  const __m256i order = _mm256_set_epi32(7, 6, 3, 2, 5, 4, 1, 0);
  const __m256i stride_v = _mm256_set1_epi32(static_cast<int32_t>(stride));
  __m256i pu = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(uu)),
                                _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(su)), order));
  __m256i pv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(vv)),
                                _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(sv)), order));
  const __m256i eight_u = _mm256_set1_epi32(static_cast<int32_t>(8 * su));
  const __m256i eight_v = _mm256_set1_epi32(static_cast<int32_t>(8 * sv));
  // A weight is byte 1 of its position; spread to the four 16-bit lanes of
  // its pixel: dwords 0 and 1 of each half (pixels 0 1 | 2 3), then dwords 2
  // and 3 (pixels 4 5 | 6 7).
  const __m256i spread_lo = _mm256_setr_epi8(1, -128, 1, -128, 1, -128, 1, -128, 5, -128, 5, -128, 5, -128, 5, -128,
                                             1, -128, 1, -128, 1, -128, 1, -128, 5, -128, 5, -128, 5, -128, 5, -128);
  const __m256i spread_hi = _mm256_setr_epi8(9, -128, 9, -128, 9, -128, 9, -128, 13, -128, 13, -128, 13, -128, 13,
                                             -128, 9, -128, 9, -128, 9, -128, 9, -128, 13, -128, 13, -128, 13, -128,
                                             13, -128);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // The blocks' offsets, (v >> 16)·stride + (u >> 16), worked out in the
    // lanes (they fit 32 bits: the caller checks the source's size).
    alignas(32) uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                       _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(pv, 16), stride_v), _mm256_srli_epi32(pu, 16)));
    const uint32_t* b[8] = {base + at[0], base + at[1], base + at[4], base + at[5],
                            base + at[2], base + at[3], base + at[6], base + at[7]};
    __m256i wx0, wx1, wy0, wy1;
    wx0 = _mm256_shuffle_epi8(pu, spread_lo);
    wx1 = _mm256_shuffle_epi8(pu, spread_hi);
    wy0 = _mm256_shuffle_epi8(pv, spread_lo);
    wy1 = _mm256_shuffle_epi8(pv, spread_hi);
    pu = _mm256_add_epi32(pu, eight_u);
    pv = _mm256_add_epi32(pv, eight_v);
    const __m256i p0 = LerpLanes(MixFour(b, 0, wx0), MixFour(b, stride, wx0), wy0);
    const __m256i p1 = LerpLanes(MixFour(b + 4, 0, wx1), MixFour(b + 4, stride, wx1), wy1);
    // Halves 0 1 4 5 | 2 3 6 7 -> 0..7.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(p0, p1), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
  }
  uu += static_cast<uint32_t>(i) * su;
  vv += static_cast<uint32_t>(i) * sv;
  return i;
}
}  // namespace kern_wide

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif

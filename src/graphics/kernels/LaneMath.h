#pragma once
// Lane arithmetic shared by the scalar models and the SIMD code of the
// kernels (internal to the kernels).
//
// A pixel rule is written once as a template over a "lane context": the
// scalar context computes one channel of one pixel in 32-bit integers (the
// model), the SIMD contexts compute every channel of several pixels in
// 16-bit lanes, as the "MMX" code did. A rule may treat the alpha lane
// differently through lanes(colour, alpha). The result of a lane is stored
// with unsigned saturation (negative to 0, above 255 to 255), as the pack
// instruction does; the scalar model clamps the same way.
//
// Values in the SIMD lanes are 16 bits wide: shr() is a logical shift for
// products up to 65535, sar() an arithmetic one for signed values, and
// min/max/lt compare signed 16-bit values. The differential tests catch any
// rule that would leave those ranges.

#include <cstdint>

// The namespace of this copy of the kernels: "kern" for the baseline code,
// another one for the 256-bit copy (see KernelsWide.cpp).
#ifndef KERN_NS
#define KERN_NS kern
#endif

#if defined(__x86_64__)
#include <emmintrin.h>
#endif
#if defined(KERN_WIDE)
#include <immintrin.h>
#endif

namespace KERN_NS {

// One channel of one pixel (the model).
struct ScalarLane {
  using V = int32_t;
  V s = 0, d = 0;    // source and destination channel
  V sa = 0, da = 0;  // source and destination alpha byte
  bool is_alpha = false;

  V lanes(V colour, V alpha) const { return is_alpha ? alpha : colour; }
  static V shr(V x, int n) { return x >> n; }
  static V sar(V x, int n) { return x >> n; }
  static V min(V a, V b) { return a < b ? a : b; }
  static V max(V a, V b) { return a > b ? a : b; }
  static V eq(V a, V b) { return a == b ? -1 : 0; }
  static V lt(V a, V b) { return a < b ? -1 : 0; }
  static V select(V mask, V a, V b) { return mask ? a : b; }
  // Division by 256 truncating toward zero.
  static V div256(V x) { return x / 256; }
};

inline uint32_t ClampByte(int32_t v) {
  v = v < 0 ? 0 : v;
  return static_cast<uint32_t>(v > 255 ? 255 : v);
}

// One channel (at bit position Shift) of a rule.
template <class Rule, int Shift>
inline uint32_t ScalarChannel(uint32_t d, uint32_t s, int32_t sa, int32_t da, int32_t o) {
  ScalarLane c;
  c.sa = sa;
  c.da = da;
  c.s = static_cast<int32_t>((s >> Shift) & 0xFF);
  c.d = static_cast<int32_t>((d >> Shift) & 0xFF);
  c.is_alpha = Shift == 24;
  return ClampByte(Rule::Lane(c, o)) << Shift;
}

// Applies a rule to the four channels of one pixel. Rule::Lane(ctx, o).
template <class Rule>
inline uint32_t ScalarPixel(uint32_t d, uint32_t s, int32_t o) {
  const int32_t sa = static_cast<int32_t>(s >> 24);
  const int32_t da = static_cast<int32_t>(d >> 24);
  return ScalarChannel<Rule, 0>(d, s, sa, da, o) | ScalarChannel<Rule, 8>(d, s, sa, da, o) |
         ScalarChannel<Rule, 16>(d, s, sa, da, o) | ScalarChannel<Rule, 24>(d, s, sa, da, o);
}

template <class Rule>
inline void ScalarRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  for (int32_t i = 0; i < w; ++i) d[i] = ScalarPixel<Rule>(d[i], s[i], o);
}

#if defined(__x86_64__)

// Eight 16-bit lanes: two pixels, B G R A B G R A.
struct W128 {
  __m128i v;
  W128() = default;
  W128(__m128i x) : v(x) {}
  W128(int32_t k) : v(_mm_set1_epi16(static_cast<int16_t>(k))) {}
  friend W128 operator+(W128 a, W128 b) { return _mm_add_epi16(a.v, b.v); }
  friend W128 operator-(W128 a, W128 b) { return _mm_sub_epi16(a.v, b.v); }
  friend W128 operator*(W128 a, W128 b) { return _mm_mullo_epi16(a.v, b.v); }
};

struct SimdLane128 {
  using V = W128;
  V s, d, sa, da;

  static V lanes(V colour, V alpha) {
    const __m128i m = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    return _mm_or_si128(_mm_and_si128(m, alpha.v), _mm_andnot_si128(m, colour.v));
  }
  static V shr(V x, int n) { return _mm_srl_epi16(x.v, _mm_cvtsi32_si128(n)); }
  static V sar(V x, int n) { return _mm_sra_epi16(x.v, _mm_cvtsi32_si128(n)); }
  static V min(V a, V b) { return _mm_min_epi16(a.v, b.v); }
  static V max(V a, V b) { return _mm_max_epi16(a.v, b.v); }
  static V eq(V a, V b) { return _mm_cmpeq_epi16(a.v, b.v); }
  static V lt(V a, V b) { return _mm_cmplt_epi16(a.v, b.v); }
  static V select(V m, V a, V b) { return _mm_or_si128(_mm_and_si128(m.v, a.v), _mm_andnot_si128(m.v, b.v)); }
  static V div256(V x) {
    const __m128i bias = _mm_and_si128(_mm_srai_epi16(x.v, 15), _mm_set1_epi16(255));
    return _mm_srai_epi16(_mm_add_epi16(x.v, bias), 8);
  }
};

inline __m128i BroadcastAlpha128(__m128i x) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF);
}

// Four pixels per step; the rest of the row through the model.
template <class Rule>
inline void SimdRow128(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  const __m128i z = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= w; i += 4) {
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    SimdLane128 lo, hi;
    lo.s = _mm_unpacklo_epi8(sv, z);
    hi.s = _mm_unpackhi_epi8(sv, z);
    lo.d = _mm_unpacklo_epi8(dv, z);
    hi.d = _mm_unpackhi_epi8(dv, z);
    lo.sa = BroadcastAlpha128(lo.s.v);
    hi.sa = BroadcastAlpha128(hi.s.v);
    lo.da = BroadcastAlpha128(lo.d.v);
    hi.da = BroadcastAlpha128(hi.d.v);
    W128 rl = Rule::Lane(lo, o);
    W128 rh = Rule::Lane(hi, o);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(rl.v, rh.v));
  }
  for (; i < w; ++i) d[i] = ScalarPixel<Rule>(d[i], s[i], o);
}

#endif

#if defined(KERN_WIDE)

// Sixteen 16-bit lanes: four pixels (each 128-bit half holds two).
struct W256 {
  __m256i v;
  W256() = default;
  W256(__m256i x) : v(x) {}
  W256(int32_t k) : v(_mm256_set1_epi16(static_cast<int16_t>(k))) {}
};
inline W256 operator+(W256 a, W256 b) { return _mm256_add_epi16(a.v, b.v); }
inline W256 operator-(W256 a, W256 b) { return _mm256_sub_epi16(a.v, b.v); }
inline W256 operator*(W256 a, W256 b) { return _mm256_mullo_epi16(a.v, b.v); }

struct SimdLane256 {
  using V = W256;
  V s, d, sa, da;

  static V lanes(V colour, V alpha) {
    const __m256i m = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    return _mm256_blendv_epi8(colour.v, alpha.v, m);
  }
  static V shr(V x, int n) { return _mm256_srl_epi16(x.v, _mm_cvtsi32_si128(n)); }
  static V sar(V x, int n) { return _mm256_sra_epi16(x.v, _mm_cvtsi32_si128(n)); }
  static V min(V a, V b) { return _mm256_min_epi16(a.v, b.v); }
  static V max(V a, V b) { return _mm256_max_epi16(a.v, b.v); }
  static V eq(V a, V b) { return _mm256_cmpeq_epi16(a.v, b.v); }
  static V lt(V a, V b) { return _mm256_cmpgt_epi16(b.v, a.v); }
  static V select(V m, V a, V b) { return _mm256_blendv_epi8(b.v, a.v, m.v); }
  static V div256(V x) {
    const __m256i bias = _mm256_and_si256(_mm256_srai_epi16(x.v, 15), _mm256_set1_epi16(255));
    return _mm256_srai_epi16(_mm256_add_epi16(x.v, bias), 8);
  }
};

inline __m256i BroadcastAlpha256(__m256i x) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xFF), 0xFF);
}

// Eight pixels per step (the unpacks and the pack stay within each 128-bit
// half, so the pixel order is kept); the rest through the model.
template <class Rule>
inline void SimdRow256(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  const __m256i z = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= w; i += 8) {
    __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    SimdLane256 lo, hi;
    lo.s = _mm256_unpacklo_epi8(sv, z);
    hi.s = _mm256_unpackhi_epi8(sv, z);
    lo.d = _mm256_unpacklo_epi8(dv, z);
    hi.d = _mm256_unpackhi_epi8(dv, z);
    lo.sa = BroadcastAlpha256(lo.s.v);
    hi.sa = BroadcastAlpha256(hi.s.v);
    lo.da = BroadcastAlpha256(lo.d.v);
    hi.da = BroadcastAlpha256(hi.d.v);
    W256 rl = Rule::Lane(lo, o);
    W256 rh = Rule::Lane(hi, o);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(rl.v, rh.v));
  }
  for (; i < w; ++i) d[i] = ScalarPixel<Rule>(d[i], s[i], o);
}

#endif

}  // namespace KERN_NS

// The 512-bit rows, for processors with AVX-512BW: the Normal alpha blend of
// long rows, sixteen pixels to a vector. Only called after the processor
// (and the system, which must save the wider registers) was found to have
// AVX-512BW; rows shorter than kNormalAlphaWidestFrom pixels stay on the
// 256-bit code (see BlitKernels.cpp).

#include "graphics/kernels/KernelsWidest.h"

#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC target("avx2,avx512f,avx512bw")
#endif

#include <immintrin.h>

namespace kern_widest {
namespace {

// The rule of every lane, alpha included: (s·w + d·(256 − w)) >> 8 with w
// the source alpha, 256 for alpha 255, computed in place as the 256-bit row
// does (see NormalAlphaBlend in KernelDispatch.h): with t = s − d over whole
// 16-bit halves, t·w (mod 65536) is e + 256·k, e = (s₀ − d₀)·w for the low
// byte and k = (s₁ − d₁)·w for the high one; the low result byte is
// d₀ + (e >> 8), which is d₀ + ((t·w) >> 8) − k (mod 256), and the high one
// d₁ + (k >> 8). The byte subtraction under a mask of the low bytes leaves
// k's high byte in the high ones, so that one operation does what the
// 256-bit row's subtraction and blend do: twelve operations for sixteen
// pixels.
struct Constants {
  __m512i opaque;       // 255 in every 16-bit half
  __m512i alpha_index;  // the byte shuffle taking each pixel's alpha into both halves
  __m512i ones;         // all bits set
};

inline Constants MakeConstants() {
  Constants c;
  c.opaque = _mm512_set1_epi16(255);
  // Bytes 3, 7, 11 and 15 of each 128-bit quarter into the low bytes of
  // their pixel's halves; the high bytes (index with the top bit set) cleared.
  const long long low = static_cast<long long>(0x8007800780038003ull);
  const long long high = static_cast<long long>(0x800F800F800B800Bull);
  c.alpha_index = _mm512_set_epi64(high, low, high, low, high, low, high, low);
  c.ones = _mm512_set1_epi32(-1);
  return c;
}

// The low byte of every 16-bit half.
constexpr __mmask64 kLowBytes = 0x5555555555555555ull;

inline __m512i Blend(const Constants& c, __m512i sv, __m512i dv) {
  const __m512i sa = _mm512_shuffle_epi8(sv, c.alpha_index);
  // Alpha 255 weighs 256 (255 − (−1)).
  const __m512i w = _mm512_mask_sub_epi16(sa, _mm512_cmpeq_epi16_mask(sa, c.opaque), sa, c.ones);
  const __m512i k = _mm512_mullo_epi16(_mm512_sub_epi16(_mm512_srli_epi16(sv, 8), _mm512_srli_epi16(dv, 8)), w);
  const __m512i low = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_sub_epi16(sv, dv), w), 8);
  // Per 16-bit half: (e >> 8) in the low byte, (k >> 8) in the high one.
  const __m512i change = _mm512_mask_sub_epi8(k, kLowBytes, low, k);
  return _mm512_add_epi8(dv, change);
}

inline __m512i Load(const uint32_t* p) { return _mm512_loadu_si512(p); }

inline void BlendSixteen(const Constants& c, uint32_t* d, __m512i sv) {
  _mm512_storeu_si512(d, Blend(c, sv, Load(d)));
}

// The first or last pixels of a row (those of mask), blended with masked
// loads and stores: the words outside the mask are neither read nor written.
inline void BlendMasked(const Constants& c, uint32_t* d, const uint32_t* s, __mmask16 mask) {
  const __m512i sv = _mm512_maskz_loadu_epi32(mask, s);
  const __m512i dv = _mm512_maskz_loadu_epi32(mask, d);
  _mm512_mask_storeu_epi32(d, mask, Blend(c, sv, dv));
}

// Sixteen pixels: a block whose source alphas are all 0 keeps the
// destination, one whose alphas are all 255 takes the source (both what the
// blend gives), any other is blended. A pixel is opaque when its word is at
// least 0xFF000000.
inline void Sixteen(const Constants& c, uint32_t* d, __m512i sv) {
  const __m512i alpha_bits = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
  if (_mm512_test_epi32_mask(sv, alpha_bits) == 0) return;
  if (_mm512_cmpge_epu32_mask(sv, alpha_bits) == 0xFFFF) {
    _mm512_storeu_si512(d, sv);
    return;
  }
  BlendSixteen(c, d, sv);
}

}  // namespace

// Sixty-four pixels a step, chosen as the 256-bit row chooses its
// thirty-two: where the step's first eight pixels need the blend, the step is
// taken to lie in a soft edge or area and its four blocks are blended without
// further tests; else clear blocks are left and opaque ones copied. Then
// blocks of sixteen, then the last 1..15 pixels, blended with masked loads and
// stores (the words past the row are neither read nor written).
void NormalAlphaRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t) {
  const Constants c = MakeConstants();
  const __m256i alpha_bits = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int32_t i = 0;
  // The pixels up to the first 64-byte boundary of the destination, so that
  // no load or store of a whole vector of it spans two cache lines (the
  // source, usually aligned as the destination is, then mostly is too). A
  // large picture's pixels often start 16 bytes into a line (after the
  // allocator's header); blended from there, every vector spanned two lines
  // and the full-screen blend took about a third longer.
  const int32_t head = static_cast<int32_t>((64 - (reinterpret_cast<uintptr_t>(d) & 63)) / 4 & 15);
  if (head > 0 && head <= w) {
    BlendMasked(c, d, s, static_cast<__mmask16>((1u << head) - 1));
    i = head;
  }
  for (; i + 64 <= w; i += 64) {
    const __m512i first = Load(s + i);
    if (_mm256_testnzc_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), alpha_bits)) {
      BlendSixteen(c, d + i, first);
      BlendSixteen(c, d + i + 16, Load(s + i + 16));
      BlendSixteen(c, d + i + 32, Load(s + i + 32));
      BlendSixteen(c, d + i + 48, Load(s + i + 48));
    } else {
      Sixteen(c, d + i, first);
      Sixteen(c, d + i + 16, Load(s + i + 16));
      Sixteen(c, d + i + 32, Load(s + i + 32));
      Sixteen(c, d + i + 48, Load(s + i + 48));
    }
  }
  for (; i + 16 <= w; i += 16) Sixteen(c, d + i, Load(s + i));
  if (i < w) BlendMasked(c, d + i, s + i, static_cast<__mmask16>((1u << (w - i)) - 1));
}

// Sixteen pixels a step, each step's kept pixels blended and stored under a
// mask (a step with none is skipped); the last 1..15 pixels with masked loads
// as well. Pixels that are not kept are read but never written.
void NormalAlphaRowMasked(uint32_t* d, const uint32_t* s, int32_t w, const uint32_t* keep) {
  const Constants c = MakeConstants();
  int32_t i = 0;
  for (; i + 16 <= w; i += 16) {
    const __m512i k = Load(keep + i);
    const __mmask16 m = _mm512_test_epi32_mask(k, k);
    if (m == 0) continue;
    _mm512_mask_storeu_epi32(d + i, m, Blend(c, Load(s + i), Load(d + i)));
  }
  if (i < w) {
    const __mmask16 tail = static_cast<__mmask16>((1u << (w - i)) - 1);
    const __m512i k = _mm512_maskz_loadu_epi32(tail, keep + i);
    const __mmask16 m = _mm512_test_epi32_mask(k, k);
    if (m != 0) BlendMasked(c, d + i, s + i, m);
  }
}

}  // namespace kern_widest

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif

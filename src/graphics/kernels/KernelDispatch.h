#pragma once
// Choice of the row function for a kernel, rule and path (internal to the
// kernels). Included once by the baseline translation unit and once by the
// 256-bit one, each in its own namespace (KERN_NS).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/MersenneTwister.h"
#include "core/MersenneTwisterAvx2.h"
#include "graphics/kernels/KernelRows.h"
#include "graphics/kernels/PixelRules.h"

namespace KERN_NS {
namespace {

constexpr KernelPath kPlain = KernelPath::kPlain;
constexpr KernelPath kMmx = KernelPath::kMmx;
constexpr KernelPath kSse = KernelPath::kSse;

// ---------------------------------------------------------------------------
// The plain Normal kernels blend red and blue in one multiply and green in
// another, as the classic integer code does; the results equal the rules.
inline uint32_t PlainMix(uint32_t d, uint32_t s, uint32_t w) {
  const uint32_t rb = (d & 0xFF00FFu) * (256 - w) + (s & 0xFF00FFu) * w;
  const uint32_t g = (d & 0xFF00u) * (256 - w) + (s & 0xFF00u) * w;
  return ((rb & 0xFF00FF00u) | (g & 0x00FF0000u)) >> 8;
}

void PlainNormalHalfRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t) {
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t a = d[i], b = s[i];
    d[i] = ((((a & 0xFF00FFu) + (b & 0xFF00FFu)) & 0x1FE01FEu) | (((a & 0xFF00u) + (b & 0xFF00u)) & 0x1FE00u)) >> 1;
  }
}

void PlainNormalOpacityRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  for (int32_t i = 0; i < w; ++i) d[i] = PlainMix(d[i], s[i], static_cast<uint32_t>(o));
}

void PlainNormalAlphaRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t) {
  // Written without branches: sprites mix clear, opaque and soft pixels, and
  // mispredicted tests would cost more than the blend.
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t p = s[i];
    const uint32_t a = p >> 24;
    const uint32_t q = d[i];
    const uint32_t mix = PlainMix(q, p, a);
    const uint32_t keep = 0u - static_cast<uint32_t>(a == 0);
    const uint32_t copy = 0u - static_cast<uint32_t>(a == 255);
    d[i] = (q & keep) | (p & copy) | (mix & ~(keep | copy));
  }
}

void PlainNormalAlphaOpacityRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t p = s[i];
    const uint32_t e = (((p >> 24) + 1) * static_cast<uint32_t>(o)) >> 8;
    const uint32_t q = d[i];
    const uint32_t keep = 0u - static_cast<uint32_t>(e == 0);
    d[i] = (q & keep) | (PlainMix(q, p, e) & ~keep);
  }
}

// ---------------------------------------------------------------------------
// Plain rows of other kernels, written as word arithmetic without branches or
// tables so that the compiler can turn the loops into vector code; each gives
// its rule's results (the kernel tests compare them pixel by pixel).

// Add with the source alpha a: every colour channel gets (s * k) >> 8 added,
// saturated at 255, where k is a, or 256 for a = 255 (so alpha 255 adds the
// source itself and alpha 0 adds nothing); the alpha byte stays. Red and blue
// are weighted in one multiply, green in another; a sum above 255 sets the
// ninth bit of its field, which becomes a run of eight ones.
void PlainAddAlphaRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t) {
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t p = s[i], q = d[i];
    const uint32_t a = p >> 24;
    const uint32_t k = a + ((a + 1) >> 8);
    const uint32_t rb = (((p & 0xFF00FFu) * k) >> 8) & 0xFF00FFu;
    const uint32_t g = (((p & 0xFF00u) * k) >> 8) & 0xFF00u;
    uint32_t sum_rb = (q & 0xFF00FFu) + rb;
    uint32_t sum_g = (q & 0xFF00u) + g;
    const uint32_t over_rb = sum_rb & 0x1000100u, over_g = sum_g & 0x10000u;
    sum_rb |= over_rb - (over_rb >> 8);
    sum_g |= over_g - (over_g >> 8);
    d[i] = (q & 0xFF000000u) | (sum_rb & 0xFF00FFu) | (sum_g & 0xFF00u);
  }
}

// Add and Sub of an opaque source: every colour channel becomes
// min(d + s, 255) or max(d - s, 0), the alpha byte stays (the source's alpha
// byte is cleared, so it adds or takes nothing). The four bytes are handled
// in one word: their low seven bits are added (or, with bit 7 set on the
// destination, subtracted) without crossing into the next byte, bit 7 of the
// true sum or difference is put back with exclusive or, and the carry or
// borrow out of bit 7 becomes a run of eight ones that saturates the sum or
// clears the difference.
void PlainAddRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t) {
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t x = d[i], y = s[i] & 0xFFFFFFu;
    const uint32_t low = (x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu);
    const uint32_t odd = x ^ y;
    const uint32_t sum = low ^ (odd & 0x80808080u);
    const uint32_t carry = ((x & y) | (odd & low)) & 0x80808080u;
    d[i] = sum | ((carry << 1) - (carry >> 7));
  }
}

void PlainSubRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t) {
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t x = d[i], y = s[i] & 0xFFFFFFu;
    const uint32_t low = (x | 0x80808080u) - (y & 0x7F7F7F7Fu);
    const uint32_t same = ~(x ^ y);
    const uint32_t diff = low ^ (same & 0x80808080u);
    const uint32_t borrow = ((~x & y) | (same & ~low)) & 0x80808080u;
    d[i] = diff & ~((borrow << 1) - (borrow >> 7));
  }
}

// Overlay of an opaque source: a colour channel up to 128 becomes
// (s · d) >> 7, a brighter one 255 - (((255 - s)(255 - d)) >> 7), which is
// the first with s, d and the result complemented (x ^ 255); the alpha byte
// becomes 0. The colour bytes of d above 128 (top bit set and some lower bit:
// the low seven bits plus 127 reach bit 7 without crossing into the next
// byte) give a word of 0xFF bytes that complements all three channels at
// once. The products of two bytes fit 16 bits, and are written so, which
// lets the compiler multiply 16-bit lanes.
void PlainOverlayRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t) {
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t p = s[i], q = d[i];
    const uint32_t above = q & ((q & 0x7F7F7Fu) + 0x7F7F7Fu) & 0x808080u;
    const uint32_t flip = (above << 1) - (above >> 7);
    const uint32_t sf = p ^ flip, df = q ^ flip;
    auto product = [&](int shift) -> uint32_t {
      const auto a = static_cast<uint16_t>((sf >> shift) & 0xFF), b = static_cast<uint16_t>((df >> shift) & 0xFF);
      return static_cast<uint32_t>(static_cast<uint16_t>(a * b) >> 7) << shift;
    };
    d[i] = (product(0) | product(8) | product(16)) ^ flip;
  }
}

// Overlay with the source alpha a, channel by channel: with
// q = (128 - s)·a / 256 truncated toward zero, the darkening factor is
// 128 - q and the lightening one 128 + q; a destination channel up to 128
// becomes (factor · d) >> 7, a brighter one 255 - ((factor · (255 - d)) >> 7).
// Both are one multiply of a factor by d or by its complement d ^ 255, the
// second complemented again; the results lie in 0..255 (no clamping), the
// alpha byte becomes 0.
void PlainOverlayAlphaRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t) {
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t p = s[i], q = d[i];
    const int32_t a = static_cast<int32_t>(p >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int32_t sc = static_cast<int32_t>((p >> shift) & 0xFF), dc = static_cast<int32_t>((q >> shift) & 0xFF);
      const int32_t t = (128 - sc) * a;
      const int32_t toward_zero = (t + ((t >> 31) & 255)) >> 8;
      const int32_t bright = dc > 128;
      const int32_t negate = bright - 1;    // -1 for a dark channel, else 0
      const int32_t flip = -bright & 255;  // 255 for a bright channel, else 0
      const int32_t factor = 128 + ((toward_zero ^ negate) - negate);
      out |= static_cast<uint32_t>(((factor * (dc ^ flip)) >> 7) ^ flip) << shift;
    }
    d[i] = out;
  }
}

// The fill with alpha o (0..256): every colour channel becomes
// ((d · (256 - o)) >> 8) + ((c · o) >> 8), c the colour's channel; the two
// parts sum to at most 255, so the colour's parts are added as one word. The
// alpha byte stays. A fill row gets the colour in every source word and reads
// the first.
void PlainFillAlphaRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  if (w <= 0) return;
  if (o < 0 || o > 256) {
    ScalarRow<FillRule<FillKind::kAlpha, kPlain>>(d, s, w, o);
    return;
  }
  const uint32_t c = s[0];
  const uint32_t keep = 256 - static_cast<uint32_t>(o), take = static_cast<uint32_t>(o);
  const uint32_t colour = ((((c & 0xFF00FFu) * take) >> 8) & 0xFF00FFu) | ((((c & 0xFF00u) * take) >> 8) & 0xFF00u);
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t q = d[i];
    const uint32_t rb = (((q & 0xFF00FFu) * keep) >> 8) & 0xFF00FFu;
    const uint32_t g = (((q & 0xFF00u) * keep) >> 8) & 0xFF00u;
    d[i] = (q & 0xFF000000u) | (rb + g + colour);
  }
}

void CopyRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t) {
  std::memmove(d, s, static_cast<size_t>(w) * 4);
}

#if defined(__x86_64__)
// Add and Sub of an opaque source on the SIMD paths: every channel, the alpha
// byte included, becomes min(d + s, 255) or max(d - s, 0), which are the
// saturating byte add and subtract.
template <KernelMode M>
void SaturatingRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  static_assert(M == KernelMode::kAdd || M == KernelMode::kSub);
  int32_t i = 0;
#if defined(KERN_WIDE)
  for (; i + 8 <= w; i += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i r = M == KernelMode::kAdd ? _mm256_adds_epu8(dv, sv) : _mm256_subs_epu8(dv, sv);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), r);
  }
#else
  for (; i + 4 <= w; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i r = M == KernelMode::kAdd ? _mm_adds_epu8(dv, sv) : _mm_subs_epu8(dv, sv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), r);
  }
#endif
  // The rest one by one, as the other SIMD rows do.
  for (; i < w; ++i) d[i] = ScalarPixel<BlitRule<M, KernelVariant::kOpaque, kMmx>>(d[i], s[i], o);
}
#endif

#if defined(__x86_64__)
// Overlay of an opaque source on the "MMX" path without unpacking the pixels:
// a colour channel is (s · d) >> 7 for d below 128, else
// 255 - (((255 - s)(255 - d)) >> 7), the first with s, d and the result
// complemented; the alpha byte is min((sa · da) >> 7, 255). The colour bytes
// of d from 128 up (their top bit, as a signed byte below 0) select the
// complement of both inputs and of the result. The products of the low bytes
// of a pixel's 16-bit halves, shifted down by 7, stay below 256; those of the
// high bytes are doubled with unsigned saturation, which leaves the result,
// capped at 255, in the high byte.
#if defined(KERN_WIDE)
inline void OverlayEight(uint32_t* d, const uint32_t* s) {
  const __m256i colour_bytes = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i low = _mm256_set1_epi16(0x00FF), high = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  const __m256i flip = _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_setzero_si256(), dv), colour_bytes);
  const __m256i sf = _mm256_xor_si256(sv, flip), df = _mm256_xor_si256(dv, flip);
  const __m256i even = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(sf, low), _mm256_and_si256(df, low)), 7);
  const __m256i odd = _mm256_mullo_epi16(_mm256_srli_epi16(sf, 8), _mm256_srli_epi16(df, 8));
  const __m256i both = _mm256_blendv_epi8(even, _mm256_adds_epu16(odd, odd), high);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_xor_si256(both, flip));
}

void OverlayRowInPlace(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  int32_t i = 0;
  for (; i + 8 <= w; i += 8) OverlayEight(d + i, s + i);
  for (; i < w; ++i) d[i] = ScalarPixel<BlitRule<KernelMode::kOverlay, KernelVariant::kOpaque, kMmx>>(d[i], s[i], o);
}
#else
void OverlayRowInPlace(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  const __m128i colour_bytes = _mm_set1_epi32(0x00FFFFFF);
  const __m128i low = _mm_set1_epi16(0x00FF), high = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  int32_t i = 0;
  for (; i + 4 <= w; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i flip = _mm_and_si128(_mm_cmpgt_epi8(_mm_setzero_si128(), dv), colour_bytes);
    const __m128i sf = _mm_xor_si128(sv, flip), df = _mm_xor_si128(dv, flip);
    const __m128i even = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(sf, low), _mm_and_si128(df, low)), 7);
    const __m128i odd = _mm_mullo_epi16(_mm_srli_epi16(sf, 8), _mm_srli_epi16(df, 8));
    const __m128i both = _mm_or_si128(even, _mm_and_si128(_mm_adds_epu16(odd, odd), high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_xor_si128(both, flip));
  }
  for (; i < w; ++i) d[i] = ScalarPixel<BlitRule<KernelMode::kOverlay, KernelVariant::kOpaque, kMmx>>(d[i], s[i], o);
}
#endif
#endif

#if defined(__x86_64__)
// Screen of an opaque source on the "MMX" path without unpacking the pixels:
// a colour channel is 255 - (((255 - s)(255 - d)) >> 8), which is
// (s' · d') >> 8 with s, d and the result complemented (x ^ 255), and the
// alpha byte is (sa · da) >> 8, the same product uncomplemented. The high
// half of the unsigned product of (s' << 8) and the low byte of d' is the low
// byte's result; that of the high bytes in place (s' & 0xFF00 times
// d' & 0xFF00) is their whole product, whose high byte is the high byte's
// result.
#if defined(KERN_WIDE)
void ScreenRowInPlace(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  const __m256i colour_bytes = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i low = _mm256_set1_epi16(0x00FF), high = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  int32_t i = 0;
  for (; i + 8 <= w; i += 8) {
    const __m256i sv = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), colour_bytes);
    const __m256i dv = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i)), colour_bytes);
    const __m256i even = _mm256_mulhi_epu16(_mm256_slli_epi16(sv, 8), _mm256_and_si256(dv, low));
    const __m256i odd = _mm256_mulhi_epu16(_mm256_and_si256(sv, high), _mm256_and_si256(dv, high));
    const __m256i both = _mm256_blendv_epi8(even, odd, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_xor_si256(both, colour_bytes));
  }
  for (; i < w; ++i) d[i] = ScalarPixel<BlitRule<KernelMode::kScreen, KernelVariant::kOpaque, kMmx>>(d[i], s[i], o);
}
#else
void ScreenRowInPlace(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  const __m128i colour_bytes = _mm_set1_epi32(0x00FFFFFF);
  const __m128i low = _mm_set1_epi16(0x00FF), high = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  int32_t i = 0;
  for (; i + 4 <= w; i += 4) {
    const __m128i sv = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), colour_bytes);
    const __m128i dv = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)), colour_bytes);
    const __m128i even = _mm_mulhi_epu16(_mm_slli_epi16(sv, 8), _mm_and_si128(dv, low));
    const __m128i odd = _mm_mulhi_epu16(_mm_and_si128(sv, high), _mm_and_si128(dv, high));
    const __m128i both = _mm_or_si128(even, _mm_and_si128(odd, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_xor_si128(both, colour_bytes));
  }
  for (; i < w; ++i) d[i] = ScalarPixel<BlitRule<KernelMode::kScreen, KernelVariant::kOpaque, kMmx>>(d[i], s[i], o);
}
#endif
#endif

#if defined(__x86_64__)
// The SIMD Normal alpha row without unpacking the pixels: the blue and red
// bytes sit in the low bytes of a pixel's two 16-bit halves, green and alpha
// likewise once shifted down by 8, so every lane's rule
// (s·w + d·(256 − w)) >> 8, w the source alpha and 256 for alpha 255, is
// computed in place as ((d << 8) + (s − d)·w) >> 8. The sum lies in
// 0..65280, so the 16-bit wrap of the product and of the sum leaves it
// exact: the rule's results, with half the multiplies and no unpacks or
// packs (which share one port and bounded the unpacked code).
#if defined(KERN_WIDE)
// The 256-bit row spends its time on vector operations, not memory, so it
// keeps their number low (thirteen for eight pixels). With the differences
// of whole 16-bit halves, t = s − d = (s₁ − d₁)·256 + (s₀ − d₀) for the high
// and low bytes, the product t·w (mod 65536) is e + 256·k, where
// e = (s₀ − d₀)·w and k = (s₁ − d₁)·w is the high byte's product, taken from
// the halves shifted down by 8. The result bytes are d₀ + (e >> 8) and
// d₁ + (k >> 8) (mod 256: d·256 has a zero low byte, so adding it carries
// nothing into the high byte); the high byte of t·w is (e >> 8) plus k's low
// byte, which a byte subtraction takes off, and the destination is added
// byte by byte at the end.
struct NormalAlphaConstants {
  __m256i odd, opaque, alpha, alpha_bits;
};

inline NormalAlphaConstants MakeNormalAlphaConstants() {
  NormalAlphaConstants c;
  c.odd = _mm256_set1_epi32(static_cast<int32_t>(0xFF00FF00u));
  c.opaque = _mm256_set1_epi16(255);
  // Each pixel's alpha byte into both of its 16-bit halves.
  c.alpha = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1, 7, -1, 7, -1, 11,
                             -1, 11, -1, 15, -1, 15, -1);
  // The alpha bytes, for the tests of whole blocks.
  c.alpha_bits = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  return c;
}

inline __m256i NormalAlphaBlend(const NormalAlphaConstants& c, __m256i sv, __m256i dv) {
  const __m256i sa = _mm256_shuffle_epi8(sv, c.alpha);
  const __m256i w16 = _mm256_sub_epi16(sa, _mm256_cmpeq_epi16(sa, c.opaque));
  const __m256i k = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_srli_epi16(sv, 8), _mm256_srli_epi16(dv, 8)), w16);
  const __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(sv, dv), w16), 8);
  // Per 16-bit half: (e >> 8) in the low byte, (k >> 8) in the high one.
  const __m256i change = _mm256_blendv_epi8(_mm256_sub_epi8(low, k), k, c.odd);
  return _mm256_add_epi8(dv, change);
}

inline void NormalAlphaBlendEight(const NormalAlphaConstants& c, uint32_t* d, __m256i sv) {
  const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), NormalAlphaBlend(c, sv, dv));
}

inline __m256i LoadEight(const uint32_t* s) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)); }

// Eight pixels: a block whose source alphas are all 0 keeps the destination,
// one whose alphas are all 255 takes the source (both what the blend gives),
// any other is blended. One test gives both answers.
inline void NormalAlphaEight(const NormalAlphaConstants& c, uint32_t* d, __m256i sv) {
  if (_mm256_testnzc_si256(sv, c.alpha_bits)) {
    NormalAlphaBlendEight(c, d, sv);
  } else if (!_mm256_testz_si256(sv, c.alpha_bits)) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), sv);
  }
}

// Thirty-two pixels a step. Sprites have wide clear and opaque areas, which
// take the copy or nothing, eight pixels at a time, and soft edges between
// them; where the first eight pixels of a step need the blend, the step is
// taken to lie in such an edge or in a soft area and all four blocks are
// blended without further tests (the blend gives every alpha's result, so
// the choice changes no pixel). Each block is stored before the next one is
// loaded (the order of the loads and stores is the one-block loop's).
[[gnu::noinline]] void NormalAlphaLongRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  NormalAlphaConstants c = MakeNormalAlphaConstants();
  int32_t i = 0;
  for (; i + 32 <= w; i += 32) {
    // The compiler would build the 255s again each step (two operations)
    // rather than keep them; an empty statement that may change them makes
    // it keep them in a register or on the stack.
    __asm__("" : "+x"(c.opaque));
    const __m256i first = LoadEight(s + i);
    if (_mm256_testnzc_si256(first, c.alpha_bits)) {
      NormalAlphaBlendEight(c, d + i, first);
      NormalAlphaBlendEight(c, d + i + 8, LoadEight(s + i + 8));
      NormalAlphaBlendEight(c, d + i + 16, LoadEight(s + i + 16));
      NormalAlphaBlendEight(c, d + i + 24, LoadEight(s + i + 24));
    } else {
      NormalAlphaEight(c, d + i, first);
      NormalAlphaEight(c, d + i + 8, LoadEight(s + i + 8));
      NormalAlphaEight(c, d + i + 16, LoadEight(s + i + 16));
      NormalAlphaEight(c, d + i + 24, LoadEight(s + i + 24));
    }
  }
  for (; i + 8 <= w; i += 8) NormalAlphaEight(c, d + i, LoadEight(s + i));
  for (; i < w; ++i) d[i] = ScalarPixel<BlitRule<KernelMode::kNormal, KernelVariant::kAlpha, kMmx>>(d[i], s[i], o);
}

// Rows shorter than a step (the narrow strips of a Blind wipe, a glyph's
// rows) are blended eight pixels at a time without the step's set-up: the
// long row keeps its constants on an aligned stack frame, which costs more
// than the blend of a few pixels.
void NormalAlphaRowInPlace(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  if (w >= 32) {
    NormalAlphaLongRow(d, s, w, o);
    return;
  }
  const NormalAlphaConstants c = MakeNormalAlphaConstants();
  int32_t i = 0;
  for (; i + 8 <= w; i += 8) NormalAlphaBlendEight(c, d + i, LoadEight(s + i));
  for (; i < w; ++i) d[i] = ScalarPixel<BlitRule<KernelMode::kNormal, KernelVariant::kAlpha, kMmx>>(d[i], s[i], o);
}
#else
// The 128-bit row: the same sums, with the alpha bytes spread by word
// shuffles and the two bytes of each half put together by masks (no byte
// shuffle or blend below SSE4.1), sixteen operations for four pixels.
inline __m128i NormalAlphaBlend(__m128i sv, __m128i dv) {
  const __m128i odd = _mm_set1_epi32(static_cast<int32_t>(0xFF00FF00u));
  const __m128i opaque = _mm_set1_epi16(255);
  const __m128i so = _mm_srli_epi16(sv, 8);
  // Each pixel's alpha (the high half of so) into both of its halves.
  const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(so, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
  const __m128i w16 = _mm_sub_epi16(sa, _mm_cmpeq_epi16(sa, opaque));
  const __m128i k = _mm_mullo_epi16(_mm_sub_epi16(so, _mm_srli_epi16(dv, 8)), w16);
  const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(sv, dv), w16), 8);
  // (e >> 8) - (k & 0xFF) in the low bytes, -(k >> 8) in the high ones,
  // which adding (k >> 8) twice turns into +(k >> 8).
  const __m128i high = _mm_and_si128(k, odd);
  const __m128i change = _mm_add_epi8(_mm_sub_epi8(low, k), _mm_add_epi8(high, high));
  return _mm_add_epi8(dv, change);
}

// 1 for four pixels whose source alphas are all 0, 2 for all 255, else 0.
inline int NormalAlphaKind(__m128i sv) {
  const __m128i alpha_bits = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i a = _mm_and_si128(sv, alpha_bits);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF) return 1;
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha_bits)) == 0xFFFF) return 2;
  return 0;
}

inline void NormalAlphaFour(uint32_t* d, __m128i sv) {
  const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), NormalAlphaBlend(sv, dv));
}

inline __m128i LoadFour(const uint32_t* s) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)); }

// Sixteen pixels a step, as the 256-bit row takes thirty-two: blocks of four
// clear pixels are left and opaque ones copied where the step's first block
// is clear or opaque, every block blended where it is not.
void NormalAlphaRowInPlace(uint32_t* d, const uint32_t* s, int32_t w, int32_t o) {
  int32_t i = 0;
  for (; i + 16 <= w; i += 16) {
    const __m128i first = LoadFour(s + i);
    if (NormalAlphaKind(first) == 0) {
      NormalAlphaFour(d + i, first);
      NormalAlphaFour(d + i + 4, LoadFour(s + i + 4));
      NormalAlphaFour(d + i + 8, LoadFour(s + i + 8));
      NormalAlphaFour(d + i + 12, LoadFour(s + i + 12));
      continue;
    }
    for (int32_t j = 0; j < 16; j += 4) {
      const __m128i sv = LoadFour(s + i + j);
      const int kind = NormalAlphaKind(sv);
      if (kind == 0) NormalAlphaFour(d + i + j, sv);
      else if (kind == 2) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + j), sv);
    }
  }
  for (; i + 4 <= w; i += 4) NormalAlphaFour(d + i, LoadFour(s + i));
  for (; i < w; ++i) d[i] = ScalarPixel<BlitRule<KernelMode::kNormal, KernelVariant::kAlpha, kMmx>>(d[i], s[i], o);
}
#endif
#endif

// ---------------------------------------------------------------------------
template <class Rule>
RowFn PickImpl(bool simd) {
  if (simd) {
    if (RowFn f = SimdRowFor<Rule>()) return f;
  }
  return &ScalarRow<Rule>;
}

// simd false gives the scalar model; rule_only also skips the hand-written
// plain rows (for the tests that compare them with their rules).
template <KernelMode M, KernelVariant V>
RowFn PickBlitPath(KernelPath p, bool simd, bool rule_only) {
  if (p == kSse && !BlitHasSsePath(M, V)) p = kMmx;
  if constexpr (M == KernelMode::kNormal && V == KernelVariant::kOpaque) {
    if (!rule_only) return &CopyRow;
  }
  switch (p) {
    case KernelPath::kPlain:
      if constexpr (M == KernelMode::kNormal) {
        if (!rule_only) {
          if constexpr (V == KernelVariant::kHalf) return &PlainNormalHalfRow;
          if constexpr (V == KernelVariant::kOpacity) return &PlainNormalOpacityRow;
          if constexpr (V == KernelVariant::kAlpha) return &PlainNormalAlphaRow;
          if constexpr (V == KernelVariant::kAlphaOpacity) return &PlainNormalAlphaOpacityRow;
        }
      }
      if constexpr (V == KernelVariant::kOpaque && M == KernelMode::kAdd) {
        if (!rule_only) return &PlainAddRow;
      }
      if constexpr (V == KernelVariant::kOpaque && M == KernelMode::kSub) {
        if (!rule_only) return &PlainSubRow;
      }
      if constexpr (V == KernelVariant::kAlpha && M == KernelMode::kAdd) {
        if (!rule_only) return &PlainAddAlphaRow;
      }
      if constexpr (V == KernelVariant::kOpaque && M == KernelMode::kOverlay) {
        if (!rule_only) return &PlainOverlayRow;
      }
      if constexpr (V == KernelVariant::kAlpha && M == KernelMode::kOverlay) {
        if (!rule_only) return &PlainOverlayAlphaRow;
      }
      return &ScalarRow<BlitRule<M, V, kPlain>>;
    case KernelPath::kMmx:
#if defined(__x86_64__)
      if constexpr (M == KernelMode::kNormal && V == KernelVariant::kAlpha) {
        if (simd && !rule_only) return &NormalAlphaRowInPlace;
      }
      if constexpr ((M == KernelMode::kAdd || M == KernelMode::kSub) && V == KernelVariant::kOpaque) {
        if (simd && !rule_only) return &SaturatingRow<M>;
      }
      if constexpr (M == KernelMode::kOverlay && V == KernelVariant::kOpaque) {
        if (simd && !rule_only) return &OverlayRowInPlace;
      }
      if constexpr (M == KernelMode::kScreen && V == KernelVariant::kOpaque) {
        if (simd && !rule_only) return &ScreenRowInPlace;
      }
#endif
      return PickImpl<BlitRule<M, V, kMmx>>(simd && !rule_only);
    case KernelPath::kSse:
#if defined(__x86_64__)
      if constexpr ((M == KernelMode::kAdd || M == KernelMode::kSub) && V == KernelVariant::kOpaque) {
        if (simd && !rule_only) return &SaturatingRow<M>;
      }
#endif
      return PickImpl<BlitRule<M, V, kSse>>(simd && !rule_only);
  }
  return nullptr;
}

template <KernelMode M>
RowFn PickBlitVariant(KernelVariant v, KernelPath p, bool simd, bool rule_only) {
  switch (v) {
    case KernelVariant::kOpaque: return PickBlitPath<M, KernelVariant::kOpaque>(p, simd, rule_only);
    case KernelVariant::kHalf: return PickBlitPath<M, KernelVariant::kHalf>(p, simd, rule_only);
    case KernelVariant::kOpacity: return PickBlitPath<M, KernelVariant::kOpacity>(p, simd, rule_only);
    case KernelVariant::kAlpha: return PickBlitPath<M, KernelVariant::kAlpha>(p, simd, rule_only);
    case KernelVariant::kAlphaOpacity: return PickBlitPath<M, KernelVariant::kAlphaOpacity>(p, simd, rule_only);
  }
  return nullptr;
}

// rule_only skips the hand-written plain rows, as for the blits.
template <FillKind K>
RowFn PickFillPath(KernelPath p, bool simd, bool rule_only) {
  if (p == kSse && !FillHasSsePath(K)) p = kMmx;
  switch (p) {
    case KernelPath::kPlain:
      if constexpr (K == FillKind::kAlpha) {
        if (!rule_only) return &PlainFillAlphaRow;
      }
      return &ScalarRow<FillRule<K, kPlain>>;
    case KernelPath::kMmx: return PickImpl<FillRule<K, kMmx>>(simd);
    case KernelPath::kSse: return PickImpl<FillRule<K, kSse>>(simd);
  }
  return nullptr;
}

template <KernelVariant V>
RowFn PickBilinearPath(KernelPath p, bool simd) {
  if (p == kPlain) return &ScalarRow<BilinearRule<V, kPlain>>;
  return PickImpl<BilinearRule<V, kMmx>>(simd);
}

template <class Rule>
uint32_t ModelPixel(uint32_t d, uint32_t s, int32_t o) {
  return ScalarPixel<Rule>(d, s, o);
}

}  // namespace


#if defined(KERN_WIDE) && defined(__x86_64__)
// The Normal alpha blend ("MMX" rule) of only the pixels i whose keep[i] is
// all ones (the others' keep words are 0), eight pixels a step: a step with
// none kept is skipped, the others blended and merged with the pixels as
// they were.
void NormalAlphaRowMasked(uint32_t* d, const uint32_t* s, int32_t w, const uint32_t* keep) {
  const NormalAlphaConstants c = MakeNormalAlphaConstants();
  int32_t i = 0;
  for (; i + 8 <= w; i += 8) {
    const __m256i k = LoadEight(keep + i);
    if (_mm256_testz_si256(k, k)) continue;
    const __m256i dv = LoadEight(d + i);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_blendv_epi8(dv, NormalAlphaBlend(c, LoadEight(s + i), dv), k));
  }
  for (; i < w; ++i)
    if (keep[i] != 0) d[i] = ScalarPixel<BlitRule<KernelMode::kNormal, KernelVariant::kAlpha, kMmx>>(d[i], s[i], 255);
}

// The Normal alpha blend ("MMX" rule) of only the pixels i whose number of
// the random generator exceeds limit (0 <= limit <= 65535) in its low 16
// bits: words are the generator's state words, one a pixel, tempered here
// (MersenneTwister::NextWords). A pixel not kept is blended as a clear one,
// which leaves it as it was: no tests, which the random choice would
// mispredict. Thirty-two pixels a step, the four choices made ahead of the
// four blends: the choices' chains of operations then overlap each other and
// the blends (one block's choice and blend after another ran at two thirds
// of this speed on a Zen 3 processor). s and d must not overlap.
//
// Where the random Dither frame's time goes (800 x 600 at progress 0.5, a
// Zen 3 processor with AVX2 and no AVX-512): about two thirds in this row,
// a quarter in the generator's renewal of its state (NextWords), the rest in
// the frame's set-up; the row's 26 vector operations for eight pixels (12 to
// temper and compare, 14 to blend) and the renewal's 9 against the blit's
// 13, about 2.7 blits. Measured against this, none faster (alternating
// runs, several rounds each): the renewal, tempering and compare in one
// sweep of the generator writing a mask a pixel, then the blend by the
// masks (the same, 2.7 to 2.8 blits: the operations only move); the
// renewal inside this row, each step of eight words renewed, stored,
// tempered and used at once, with the choices a step ahead or not (10 to
// 15% slower: one long chain of some thirty operations a step, and the
// sixteen registers spill); the renewal's matrix term by a table lookup
// (permutevar, seven operations for eight words instead of nine), which
// took the same share of the frame; the rows read ahead (prefetch) while
// the masks are made (slower). The frame with alpha stays at about 2.7
// blits here, where the same frame of an image without alpha (no blend)
// takes about 1.9.
void NormalAlphaRowKeptAbove(uint32_t* d, const uint32_t* s, int32_t w, const uint32_t* words, int32_t limit) {
  NormalAlphaConstants c = MakeNormalAlphaConstants();
  const __m256i vlimit = _mm256_set1_epi32(limit);
  auto kept = [&](int32_t i) { return _mm256_and_si256(LoadEight(s + i), mt_avx2::KeptAbove(LoadEight(words + i), vlimit)); };
  int32_t i = 0;
  if (w >= 32) {
    // The choices of each step made in the step before, each beside one of
    // that step's blends: the two chains of about a dozen operations each
    // overlap (with a step's choices before its own blends, the processor
    // waited on the chain of about two dozen).
    __m256i s0 = kept(0), s1 = kept(8), s2 = kept(16), s3 = kept(24);
    for (; i + 64 <= w; i += 32) {
      // (Keeps the 255s in a register, as in NormalAlphaLongRow.)
      __asm__("" : "+x"(c.opaque));
      const __m256i n0 = kept(i + 32);
      NormalAlphaBlendEight(c, d + i, s0);
      const __m256i n1 = kept(i + 40);
      NormalAlphaBlendEight(c, d + i + 8, s1);
      const __m256i n2 = kept(i + 48);
      NormalAlphaBlendEight(c, d + i + 16, s2);
      const __m256i n3 = kept(i + 56);
      NormalAlphaBlendEight(c, d + i + 24, s3);
      s0 = n0;
      s1 = n1;
      s2 = n2;
      s3 = n3;
    }
    NormalAlphaBlendEight(c, d + i, s0);
    NormalAlphaBlendEight(c, d + i + 8, s1);
    NormalAlphaBlendEight(c, d + i + 16, s2);
    NormalAlphaBlendEight(c, d + i + 24, s3);
    i += 32;
  }
  for (; i + 8 <= w; i += 8) NormalAlphaBlendEight(c, d + i, kept(i));
  for (; i < w; ++i) {
    if (static_cast<int32_t>(MersenneTwister::Temper(words[i]) & 0xFFFFu) > limit)
      d[i] = ScalarPixel<BlitRule<KernelMode::kNormal, KernelVariant::kAlpha, kMmx>>(d[i], s[i], 255);
  }
}

// The same choice for the copy of an image without alpha (the Normal blit
// at full opacity of such an image copies its pixels): the kept pixels
// replaced, the others left. Thirty-two pixels a step, as above.
void CopyRowKeptAbove(uint32_t* d, const uint32_t* s, int32_t w, const uint32_t* words, int32_t limit) {
  const __m256i vlimit = _mm256_set1_epi32(limit);
  auto copy = [&](int32_t i, __m256i keep) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_blendv_epi8(LoadEight(d + i), LoadEight(s + i), keep));
  };
  auto keep = [&](int32_t i) { return mt_avx2::KeptAbove(LoadEight(words + i), vlimit); };
  int32_t i = 0;
  for (; i + 32 <= w; i += 32) {
    const __m256i k0 = keep(i), k1 = keep(i + 8), k2 = keep(i + 16), k3 = keep(i + 24);
    copy(i, k0);
    copy(i + 8, k1);
    copy(i + 16, k2);
    copy(i + 24, k3);
  }
  for (; i + 8 <= w; i += 8) copy(i, keep(i));
  for (; i < w; ++i) {
    if (static_cast<int32_t>(MersenneTwister::Temper(words[i]) & 0xFFFFu) > limit) d[i] = s[i];
  }
}

// The copy of the pixels i of a row whose flags[(phase + i) % 16] are
// non-zero (a pattern repeating every 16 pixels); the others left.
void CopyRowRepeating(uint32_t* d, const uint32_t* s, int32_t w, const uint8_t* flags, int32_t phase) {
  alignas(32) uint32_t masks[16];
  for (int32_t q = 0; q < 16; ++q) masks[q] = flags[(phase + q) & 15] != 0 ? 0xFFFFFFFFu : 0u;
  const __m256i m0 = LoadEight(masks), m1 = LoadEight(masks + 8);
  auto copy = [&](int32_t i, __m256i keep) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_blendv_epi8(LoadEight(d + i), LoadEight(s + i), keep));
  };
  int32_t i = 0;
  for (; i + 16 <= w; i += 16) {
    copy(i, m0);
    copy(i + 8, m1);
  }
  for (; i < w; ++i) {
    if (masks[i & 15] != 0) d[i] = s[i];
  }
}
#endif

RowFn BlitRowFn(KernelMode m, KernelVariant v, KernelPath p, bool simd, bool rule_only) {
  switch (m) {
    case KernelMode::kNormal: return PickBlitVariant<KernelMode::kNormal>(v, p, simd, rule_only);
    case KernelMode::kAdd: return PickBlitVariant<KernelMode::kAdd>(v, p, simd, rule_only);
    case KernelMode::kSub: return PickBlitVariant<KernelMode::kSub>(v, p, simd, rule_only);
    case KernelMode::kMultiply: return PickBlitVariant<KernelMode::kMultiply>(v, p, simd, rule_only);
    case KernelMode::kScreen: return PickBlitVariant<KernelMode::kScreen>(v, p, simd, rule_only);
    case KernelMode::kOverlay: return PickBlitVariant<KernelMode::kOverlay>(v, p, simd, rule_only);
  }
  return nullptr;
}

RowFn FillRowFn(FillKind k, KernelPath p, bool simd, bool rule_only) {
  switch (k) {
    case FillKind::kOpaque: return PickFillPath<FillKind::kOpaque>(p, simd, rule_only);
    case FillKind::kAlpha: return PickFillPath<FillKind::kAlpha>(p, simd, rule_only);
    case FillKind::kHalf: return PickFillPath<FillKind::kHalf>(p, simd, rule_only);
    case FillKind::kBlack: return PickFillPath<FillKind::kBlack>(p, simd, rule_only);
    case FillKind::kBlackHalf: return PickFillPath<FillKind::kBlackHalf>(p, simd, rule_only);
    case FillKind::kBlackShift: return PickFillPath<FillKind::kBlackShift>(p, simd, rule_only);
    case FillKind::kAdd: return PickFillPath<FillKind::kAdd>(p, simd, rule_only);
    case FillKind::kSub: return PickFillPath<FillKind::kSub>(p, simd, rule_only);
    case FillKind::kMultiply: return PickFillPath<FillKind::kMultiply>(p, simd, rule_only);
    case FillKind::kScreen: return PickFillPath<FillKind::kScreen>(p, simd, rule_only);
    case FillKind::kOverlay: return PickFillPath<FillKind::kOverlay>(p, simd, rule_only);
  }
  return nullptr;
}

#if defined(__x86_64__)
// Runs from this many words (16 KB) on are filled by the string store.
constexpr size_t kStringStoreWords = 4096;
#endif

void FillWords(uint32_t* d, size_t n, uint32_t colour) {
#if defined(__x86_64__)
  // Single pixels up to a 32-byte boundary, then four whole vectors a step
  // (128 bytes, two cache lines), then what remains. Ordinary stores: the
  // pictures the engine fills are read again soon (the back buffer is drawn
  // over and presented in the same frame), so bypassing the cache costs more
  // than it saves. Long runs (whole pictures) go to the processor's string
  // store instead, which keeps the data in the caches as well and fills a
  // full-screen picture about a tenth faster than the vector loop.
  if (n >= kStringStoreWords) {
    __asm__ volatile("rep stosl" : "+D"(d), "+c"(n) : "a"(colour) : "memory");
    return;
  }
  while (n > 0 && (reinterpret_cast<uintptr_t>(d) & 31) != 0) {
    *d++ = colour;
    --n;
  }
#if defined(KERN_WIDE)
  const __m256i v = _mm256_set1_epi32(static_cast<int32_t>(colour));
  for (; n >= 32; n -= 32, d += 32) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(d), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + 8), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + 16), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + 24), v);
  }
  for (; n >= 8; n -= 8, d += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(d), v);
#else
  const __m128i v = _mm_set1_epi32(static_cast<int32_t>(colour));
  for (; n >= 16; n -= 16, d += 16) {
    _mm_store_si128(reinterpret_cast<__m128i*>(d), v);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 4), v);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 8), v);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 12), v);
  }
#endif
  for (; n >= 4; n -= 4, d += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_set1_epi32(static_cast<int32_t>(colour)));
#endif
  for (; n > 0; --n) *d++ = colour;
}

RowFn BilinearRowFn(KernelVariant v, KernelPath p, bool simd) {
  switch (v) {
    case KernelVariant::kOpaque: return &CopyRow;
    case KernelVariant::kOpacity: return PickBilinearPath<KernelVariant::kOpacity>(p, simd);
    case KernelVariant::kAlpha: return PickBilinearPath<KernelVariant::kAlpha>(p, simd);
    case KernelVariant::kAlphaOpacity: return PickBilinearPath<KernelVariant::kAlphaOpacity>(p, simd);
    case KernelVariant::kHalf: break;
  }
  return PickBilinearPath<KernelVariant::kOpacity>(p, simd);
}

}  // namespace KERN_NS

#include "graphics/kernels/BilinearPlain.h"
#include "graphics/kernels/BilinearMmx.h"

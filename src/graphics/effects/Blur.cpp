#include "graphics/effects/Blur.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "graphics/PixelBuffer.h"
#include "graphics/effects/BlurWidest.h"
#include "graphics/kernels/KernelPaths.h"

namespace {

// Channels in the order the sums keep them: alpha, red, green, blue, count.
constexpr int kChannels = 5;

struct LineValues {
  // Inside values (uncounted pixels as zeros), prefix sums of them, prefix
  // sums of those, and the two edge values.
  int32_t n = 0;
  std::vector<int64_t> v[kChannels];
  std::vector<int64_t> p1[kChannels];
  std::vector<int64_t> p2[kChannels];
  int64_t left[kChannels] = {};
  int64_t right[kChannels] = {};

  // Sum of v over [0, q) (negative q: minus the sum over [q, 0)).
  int64_t P1(int c, int64_t q) const {
    if (q < 0) return q * left[c];
    if (q <= n) return p1[c][q];
    return p1[c][n] + (q - n) * right[c];
  }
  // P2(q + 1) - P2(q) = P1(q), P2(0) = 0.
  int64_t P2(int c, int64_t q) const {
    if (q <= 0) {
      const int64_t m = -q;
      return left[c] * (m * (m + 1) / 2);
    }
    if (q <= n + 1) return p2[c][q];
    const int64_t k = q - n - 1;
    return p2[c][n + 1] + k * p1[c][n] + right[c] * (k * (k + 1) / 2);
  }
  int64_t At(int c, int64_t q) const {
    if (q < 0) return left[c];
    if (q >= n) return right[c];
    return v[c][q];
  }
};

void Split(uint32_t p, bool counted, int64_t out[kChannels]) {
  if (!counted) {
    for (int c = 0; c < kChannels; ++c) out[c] = 0;
    return;
  }
  out[0] = p >> 24;
  out[1] = (p >> 16) & 0xFF;
  out[2] = (p >> 8) & 0xFF;
  out[3] = p & 0xFF;
  out[4] = 1;
}

uint32_t Join(int64_t a, int64_t r, int64_t g, int64_t b) {
  return (static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(r & 0xFF) << 16) |
         (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}

// ---------------------------------------------------------------------------
// "Box" with SIMD code over the channels. For a radius up to kBoxLaneRadius
// every window sum of a channel is at most 255 × (2r + 1) ≤ 65535, so the
// four channels of a pixel sum in four 16-bit lanes, and the full-window
// output (sum × K) >> 16 is one high-half multiply. Sums along a row are
// differences of prefix sums kept modulo 2^16 (a difference of two prefix
// sums modulo 2^16 is the window sum itself, since that fits 16 bits); sums
// down the columns are running sums, one per column, swept row by row.
// Pixels that do not count enter as zeros; where a window holds uncounted
// pixels (a source with alpha), its pixel is redone with the division by the
// count, as the general code does. Same sums, same results.

#if defined(__x86_64__)

constexpr int32_t kBoxLaneRadius = 127;

// sum / count for sum < 2^16 and 1 <= count < 2^16, as one multiply:
// with m = floor(2^32 / count) + 1 = (2^32 + e) / count, 0 < e <= count,
// sum·m / 2^32 = sum / count + sum·e / (count·2^32), and sum·e < 2^32 keeps
// the floor unchanged.
struct CountDivisors {
  std::vector<uint64_t> m;
  explicit CountDivisors(int32_t span) : m(static_cast<size_t>(span) + 1, 0) {
    for (int32_t c = 1; c <= span; ++c) m[c] = (uint64_t{1} << 32) / static_cast<uint64_t>(c) + 1;
  }
  uint32_t Div(uint32_t sum, int32_t count) const { return static_cast<uint32_t>((sum * m[count]) >> 32); }
};

// The pixel of a window holding uncounted pixels, from its four lane sums
// (the difference of two words of lanes modulo 2^16).
inline uint32_t PartialBoxPixel(uint64_t hi, uint64_t lo, int32_t count, int32_t k, const CountDivisors& div) {
  if (count == 0) return 0;
  uint32_t c[4];
  for (int i = 0; i < 4; ++i) c[i] = static_cast<uint32_t>(((hi >> (16 * i)) - (lo >> (16 * i))) & 0xFFFF);
  // c: blue, green, red, alpha
  return ((c[3] * static_cast<uint32_t>(k)) >> 16) << 24 | div.Div(c[2], count) << 16 | div.Div(c[1], count) << 8 |
         div.Div(c[0], count);
}

// The 256-bit code (AVX2), when the processor has it and the kernels may use
// it; same lanes, same results.
bool BlurWide() {
  const KernelPaths& k = GetKernelPaths();
  return k.wide && KernelWideAvailable();
}

// The 512-bit code (AVX-512 F and BW, see BlurWidest.cpp), when the
// processor has it and the kernels may use it; same sums, same results.
bool BlurWidest() {
  const KernelPaths& k = GetKernelPaths();
  return k.wide && k.widest && KernelWidestAvailable();
}

// Full-window outputs of a line from its prefix sums, eight a step; answers
// how many were written.
__attribute__((target("avx2"))) int32_t BoxWindowsWide(const uint64_t* P, int32_t span, int32_t n, int32_t k,
                                                       uint32_t* out) {
  const __m256i kv = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a = _mm256_mulhi_epu16(
        _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + i + span)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + i))),
        kv);
    const __m256i b = _mm256_mulhi_epu16(
        _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + i + 4 + span)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + i + 4))),
        kv);
    // packus works within 128-bit halves: a0 b0 a1 b1 -> a0 a1 b0 b1
    const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
  }
  return i;
}

// Prefix sums of source pixels [q, end) four a step (P[q + 1] onwards), the
// running total in carry's four lanes; holes noted as in BoxLine. Answers the
// position reached.
__attribute__((target("avx2"))) int32_t BoxPrefixWide(const uint32_t* p, int32_t q, int32_t end, uint64_t* P,
                                                      uint64_t& carry_lanes, bool src_alpha, uint32_t inside_or,
                                                      int32_t* holes, int32_t& nh) {
  const __m128i z = _mm_setzero_si128();
  const __m128i amask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i omask = _mm_set1_epi32(static_cast<int32_t>(inside_or));
  int32_t found = nh;
  // Four pixels' prefix sums on top of the running total; the total moves on
  // by the four pixels' sum (one add on the dependency chain). Written with
  // 128-bit halves: a 256-bit form needs two lane-crossing permutes per four
  // pixels and measured slower.
  __m128i carry2 = _mm_set1_epi64x(static_cast<int64_t>(carry_lanes));
  auto four = [&](__m128i x, int32_t at) __attribute__((target("avx2"))) {
    __m128i lo = _mm_unpacklo_epi8(x, z), hi = _mm_unpackhi_epi8(x, z);  // p0 p1, p2 p3
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 8));                       // p0 p01
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 8));                       // p2 p23
    hi = _mm_add_epi16(hi, _mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 2, 3, 2)));  // p012 p0123
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P + at + 1), _mm_add_epi16(lo, carry2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P + at + 3), _mm_add_epi16(hi, carry2));
    carry2 = _mm_add_epi16(carry2, _mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 2, 3, 2)));
  };
  // Eight pixels a step share the clear-pixel test.
  const __m256i z8 = _mm256_setzero_si256();
  const __m256i amask8 = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m256i omask8 = _mm256_set1_epi32(static_cast<int32_t>(inside_or));
  for (; q + 8 <= end; q += 8) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q));
    if (src_alpha) {
      const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(x, amask8), z8);
      x = _mm256_andnot_si256(clear, x);
      const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(clear));
      if (bits != 0) {
        for (int j = 0; j < 8; ++j) {
          if ((bits >> (4 * j)) & 1) holes[found++] = q + j;
        }
      }
    } else {
      x = _mm256_or_si256(x, omask8);
    }
    four(_mm256_castsi256_si128(x), q);
    four(_mm256_extracti128_si256(x, 1), q + 4);
  }
  for (; q + 4 <= end; q += 4) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q));
    if (src_alpha) {
      const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(x, amask), z);
      x = _mm_andnot_si128(clear, x);
      const int bits = _mm_movemask_epi8(clear);
      if (bits != 0) {
        for (int j = 0; j < 4; ++j) {
          if ((bits >> (4 * j)) & 1) holes[found++] = q + j;
        }
      }
    } else {
      x = _mm_or_si128(x, omask);
    }
    four(x, q);
  }
  nh = found;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&carry_lanes), carry2);
  return q;
}

// One line of the horizontal pass. The extended line has m = n + 2r values:
// [0, in_begin) the left edge value, [in_begin, in_end) the source pixels
// from `from`, [in_end, m) the right edge value; out[i] is the window
// [i, i + 2r]. Prefix sums P[q] of the values (lanes modulo 2^16) are formed
// straight from the source, and the positions of uncounted values are noted
// on the way (holes), so only windows around them take the count path.
struct BoxLineWork {
  std::vector<uint64_t> prefix;
  std::vector<int32_t> holes;
};

void BoxLine(const uint32_t* from, uint32_t left_value, bool left_counted, uint32_t right_value,
             bool right_counted, int32_t in_begin, int32_t in_end, int32_t m, int32_t r, int32_t k, bool src_alpha,
             uint32_t inside_or, const CountDivisors& div, uint32_t* out, BoxLineWork& work) {
  work.prefix.resize(static_cast<size_t>(m) + 2);
  uint64_t* P = work.prefix.data();
  // Room for every position: the loops below note holes without calls, so
  // their vector registers stay in registers.
  work.holes.resize(static_cast<size_t>(m) + 2);
  int32_t* holes = work.holes.data();
  int32_t nh = 0;
  P[0] = 0;
  const __m128i z = _mm_setzero_si128();
  __m128i carry = _mm_setzero_si128();
  // The edge values: the same value added again and again.
  auto run = [&](int32_t q0, int32_t q1, uint32_t v, bool counted) {
    const __m128i lanes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(v)), z);
    for (int32_t q = q0; q < q1; ++q) {
      carry = _mm_add_epi16(carry, lanes);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(P + q + 1), carry);
    }
    if (!counted) {
      for (int32_t q = q0; q < q1; ++q) holes[nh++] = q;
    }
  };
  run(0, in_begin, left_value, left_counted);
  carry = _mm_unpacklo_epi64(carry, carry);
  const __m128i alpha_mask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i or_mask = _mm_set1_epi32(static_cast<int32_t>(inside_or));
  int32_t q = in_begin;
  const uint32_t* p = from - in_begin;
#if defined(__x86_64__)
  if (BlurWide()) {
    uint64_t c;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&c), carry);
    q = BoxPrefixWide(p, q, in_end, P, c, src_alpha, inside_or, holes, nh);
    carry = _mm_set1_epi64x(static_cast<int64_t>(c));
  }
#endif
  // The running total is added to each step's own prefix sums, and the step's
  // total to the running one: one add a step on the dependency chain.
  for (; q + 2 <= in_end; q += 2) {
    __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + q));
    if (src_alpha) {
      // Uncounted pixels (alpha 0) enter as zeros.
      const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(x, alpha_mask), z);
      x = _mm_andnot_si128(clear, x);
      const int bits = _mm_movemask_epi8(clear) & 0xFF;
      if (bits != 0) {
        if (bits & 0x0F) holes[nh++] = q;
        if (bits & 0xF0) holes[nh++] = q + 1;
      }
    } else {
      x = _mm_or_si128(x, or_mask);
    }
    x = _mm_unpacklo_epi8(x, z);
    x = _mm_add_epi16(x, _mm_slli_si128(x, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P + q + 1), _mm_add_epi16(x, carry));
    carry = _mm_add_epi16(carry, _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 2, 3, 2)));
  }
  for (; q < in_end; ++q) {
    uint32_t v = p[q] | inside_or;
    if (src_alpha && (v >> 24) == 0) {
      v = 0;
      holes[nh++] = q;
    }
    carry = _mm_add_epi16(carry, _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(v)), z));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(P + q + 1), carry);
  }
  run(in_end, m, right_value, right_counted);

  const int32_t n = m - 2 * r;
  const int32_t span = 2 * r + 1;
  int32_t i = 0;
#if defined(__x86_64__)
  if (BlurWide()) i = BoxWindowsWide(P, span, n, k, out);
#endif
  const __m128i kv = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)));
  for (; i + 2 <= n; i += 2) {
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i + span));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i));
    const __m128i v = _mm_mulhi_epu16(_mm_sub_epi16(hi, lo), kv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
  }
  for (; i < n; ++i) {
    const __m128i v = _mm_mulhi_epu16(
        _mm_sub_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(P + i + span)),
                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(P + i))),
        kv);
    out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  }
  // Window w holds the values [w, w + 2r]: a hole at u is missing from the
  // windows [u − 2r, u]. Only those windows are redone, each once, with the
  // number of holes inside it: a hole with no other within 2r misses from
  // each of its windows alone; closer ones are counted with two pointers
  // over the sorted holes.
  int32_t first = 0, past = 0, w = 0;
  for (int32_t h = 0; h < nh; ++h) {
    const int32_t b = std::min(n - 1, holes[h]);
    const bool alone = (h == 0 || holes[h] - holes[h - 1] > 2 * r) && (h + 1 == nh || holes[h + 1] - holes[h] > 2 * r);
    w = std::max(w, holes[h] - 2 * r);
    if (alone) {
      for (; w <= b; ++w) out[w] = PartialBoxPixel(P[w + span], P[w], span - 1, k, div);
      continue;
    }
    for (; w <= b; ++w) {
      while (first < nh && holes[first] < w) ++first;
      while (past < nh && holes[past] <= w + 2 * r) ++past;
      out[w] = PartialBoxPixel(P[w + span], P[w], span - (past - first), k, div);
    }
  }
}

// One source row added to (plus) or taken from the running column sums: four
// lanes per column, and with alpha the count of counted pixels per column
// (a pixel with alpha 0 then enters as zeros and is not counted; the edge
// rows, already masked, follow the same rule). Without alpha every pixel
// counts and or_mask is ORed in first.
void AddRowLanes(uint16_t* sum, uint16_t* count, const uint32_t* v, int32_t cols, bool plus, bool alpha,
                 uint32_t or_mask) {
  const __m128i z = _mm_setzero_si128();
  const __m128i amask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i omask = _mm_set1_epi32(static_cast<int32_t>(or_mask));
  int32_t i = 0;
  for (; i + 4 <= cols; i += 4) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    if (alpha) {
      const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(x, amask), z);
      x = _mm_andnot_si128(clear, x);
      // 1 per counted pixel, in 16-bit lanes
      const __m128i one = _mm_srli_epi32(_mm_andnot_si128(clear, _mm_cmpeq_epi32(z, z)), 31);
      const __m128i c16 = _mm_packs_epi32(one, one);
      __m128i* cp = reinterpret_cast<__m128i*>(count + i);
      const __m128i c = _mm_loadl_epi64(cp);
      _mm_storel_epi64(cp, plus ? _mm_add_epi16(c, c16) : _mm_sub_epi16(c, c16));
    } else {
      x = _mm_or_si128(x, omask);
    }
    __m128i* s = reinterpret_cast<__m128i*>(sum + 4 * static_cast<size_t>(i));
    const __m128i lo = _mm_unpacklo_epi8(x, z), hi = _mm_unpackhi_epi8(x, z);
    const __m128i s0 = _mm_loadu_si128(s), s1 = _mm_loadu_si128(s + 1);
    _mm_storeu_si128(s, plus ? _mm_add_epi16(s0, lo) : _mm_sub_epi16(s0, lo));
    _mm_storeu_si128(s + 1, plus ? _mm_add_epi16(s1, hi) : _mm_sub_epi16(s1, hi));
  }
  for (; i < cols; ++i) {
    uint32_t p = v[i];
    if (alpha) {
      const uint16_t c = (p >> 24) != 0;
      if (!c) p = 0;
      count[i] = static_cast<uint16_t>(plus ? count[i] + c : count[i] - c);
    } else {
      p |= or_mask;
    }
    for (int c = 0; c < 4; ++c) {
      const uint16_t b = static_cast<uint16_t>((p >> (8 * c)) & 0xFF);
      uint16_t& d = sum[4 * static_cast<size_t>(i) + c];
      d = static_cast<uint16_t>(plus ? d + b : d - b);
    }
  }
}

__attribute__((target("avx2"))) int32_t AddRowLanesWide(uint16_t* sum, uint16_t* count, const uint32_t* v,
                                                        int32_t cols, bool plus, bool alpha, uint32_t or_mask) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i amask = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m256i omask = _mm256_set1_epi32(static_cast<int32_t>(or_mask));
  int32_t i = 0;
  for (; i + 8 <= cols; i += 8) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
    if (alpha) {
      const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(x, amask), z);
      x = _mm256_andnot_si256(clear, x);
      const __m256i one = _mm256_srli_epi32(_mm256_andnot_si256(clear, _mm256_cmpeq_epi32(z, z)), 31);
      // eight 32-bit ones to eight 16-bit ones, in column order
      const __m128i c16 = _mm_packs_epi32(_mm256_castsi256_si128(one), _mm256_extracti128_si256(one, 1));
      __m128i* cp = reinterpret_cast<__m128i*>(count + i);
      const __m128i c = _mm_loadu_si128(cp);
      _mm_storeu_si128(cp, plus ? _mm_add_epi16(c, c16) : _mm_sub_epi16(c, c16));
    } else {
      x = _mm256_or_si256(x, omask);
    }
    // columns 0-3 and 4-7 widened to lanes, in memory order
    const __m256i lo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(x));
    const __m256i hi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(x, 1));
    __m256i* s = reinterpret_cast<__m256i*>(sum + 4 * static_cast<size_t>(i));
    const __m256i s0 = _mm256_loadu_si256(s), s1 = _mm256_loadu_si256(s + 1);
    _mm256_storeu_si256(s, plus ? _mm256_add_epi16(s0, lo) : _mm256_sub_epi16(s0, lo));
    _mm256_storeu_si256(s + 1, plus ? _mm256_add_epi16(s1, hi) : _mm256_sub_epi16(s1, hi));
  }
  return i;
}

// One output row from the column sums: (sum × K) >> 16 in every lane.
void OutputRowLanes(const uint16_t* sum, int32_t cols, int32_t k, uint32_t* out) {
  int32_t i = 0;
  if (BlurWide()) {
    i = [&]() __attribute__((target("avx2"))) {
      const __m256i kv = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)));
      int32_t j = 0;
      for (; j + 8 <= cols; j += 8) {
        const __m256i* s = reinterpret_cast<const __m256i*>(sum + 4 * static_cast<size_t>(j));
        const __m256i a = _mm256_mulhi_epu16(_mm256_loadu_si256(s), kv);
        const __m256i b = _mm256_mulhi_epu16(_mm256_loadu_si256(s + 1), kv);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), _MM_SHUFFLE(3, 1, 2, 0)));
      }
      return j;
    }();
  }
  const __m128i kv = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)));
  for (; i + 4 <= cols; i += 4) {
    const __m128i* s = reinterpret_cast<const __m128i*>(sum + 4 * static_cast<size_t>(i));
    const __m128i a = _mm_mulhi_epu16(_mm_loadu_si128(s), kv);
    const __m128i b = _mm_mulhi_epu16(_mm_loadu_si128(s + 1), kv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
  for (; i < cols; ++i) {
    const __m128i a =
        _mm_mulhi_epu16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sum + 4 * static_cast<size_t>(i))), kv);
    out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
  }
}

// Whether any of n pixels has alpha 0.
__attribute__((target("avx2"))) bool HasClearPixelWide(const uint32_t* p, int32_t n) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i amask = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  // The least byte of each place over the pixels: its alpha byte is 0 when
  // some pixel there is clear.
  __m256i least = _mm256_set1_epi32(-1);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    least = _mm256_min_epu8(least, _mm256_min_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)),
                                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 8))));
  }
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(least, amask), z)) != 0) return true;
  for (; i < n; ++i)
    if ((p[i] >> 24) == 0) return true;
  return false;
}

bool HasClearPixel(const uint32_t* p, int32_t n) {
  if (BlurWide()) return HasClearPixelWide(p, n);
  const __m128i z = _mm_setzero_si128();
  const __m128i amask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  __m128i any = z;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), amask);
    const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 4)), amask);
    any = _mm_or_si128(any, _mm_or_si128(_mm_cmpeq_epi32(a, z), _mm_cmpeq_epi32(b, z)));
  }
  if (_mm_movemask_epi8(any) != 0) return true;
  for (; i < n; ++i)
    if ((p[i] >> 24) == 0) return true;
  return false;
}

// One step down the columns when the destination is not the source: the row
// leaving the window taken from the sums and the row entering added in the
// same sweep, then the output row (sum × K) >> 16; answers how many columns
// were done (the rest go through the separate steps).
__attribute__((target("avx2"))) int32_t StepRowLanesWide(uint16_t* sum, uint16_t* count, const uint32_t* enter,
                                                         uint32_t enter_or, const uint32_t* leave, uint32_t leave_or,
                                                         int32_t cols, bool alpha, int32_t k, uint32_t* out) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i amask = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m256i eor = _mm256_set1_epi32(static_cast<int32_t>(enter_or));
  const __m256i lor = _mm256_set1_epi32(static_cast<int32_t>(leave_or));
  const __m256i kv = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)));
  int32_t i = 0;
  for (; i + 8 <= cols; i += 8) {
    __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(enter + i));
    __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(leave + i));
    if (alpha) {
      const __m256i ce = _mm256_cmpeq_epi32(_mm256_and_si256(e, amask), z);
      const __m256i cl = _mm256_cmpeq_epi32(_mm256_and_si256(l, amask), z);
      e = _mm256_andnot_si256(ce, e);
      l = _mm256_andnot_si256(cl, l);
      // counted(enter) − counted(leave) = (1 + ce) − (1 + cl) with ce, cl 0 or −1
      const __m256i d = _mm256_sub_epi32(ce, cl);
      const __m128i d16 = _mm_packs_epi32(_mm256_castsi256_si128(d), _mm256_extracti128_si256(d, 1));
      __m128i* cp = reinterpret_cast<__m128i*>(count + i);
      _mm_storeu_si128(cp, _mm_add_epi16(_mm_loadu_si128(cp), d16));
    } else {
      e = _mm256_or_si256(e, eor);
      l = _mm256_or_si256(l, lor);
    }
    __m256i* s = reinterpret_cast<__m256i*>(sum + 4 * static_cast<size_t>(i));
    const __m256i s0 = _mm256_add_epi16(
        _mm256_loadu_si256(s), _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(e)),
                                                _mm256_cvtepu8_epi16(_mm256_castsi256_si128(l))));
    const __m256i s1 = _mm256_add_epi16(
        _mm256_loadu_si256(s + 1), _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(e, 1)),
                                                    _mm256_cvtepu8_epi16(_mm256_extracti128_si256(l, 1))));
    _mm256_storeu_si256(s, s0);
    _mm256_storeu_si256(s + 1, s1);
    const __m256i v = _mm256_packus_epi16(_mm256_mulhi_epu16(s0, kv), _mm256_mulhi_epu16(s1, kv));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  return i;
}

int32_t StepRowLanes(uint16_t* sum, uint16_t* count, const uint32_t* enter, uint32_t enter_or, const uint32_t* leave,
                     uint32_t leave_or, int32_t cols, bool alpha, int32_t k, uint32_t* out) {
  const __m128i z = _mm_setzero_si128();
  const __m128i amask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i eor = _mm_set1_epi32(static_cast<int32_t>(enter_or));
  const __m128i lor = _mm_set1_epi32(static_cast<int32_t>(leave_or));
  const __m128i kv = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)));
  int32_t i = 0;
  for (; i + 4 <= cols; i += 4) {
    __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(enter + i));
    __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leave + i));
    if (alpha) {
      const __m128i ce = _mm_cmpeq_epi32(_mm_and_si128(e, amask), z);
      const __m128i cl = _mm_cmpeq_epi32(_mm_and_si128(l, amask), z);
      e = _mm_andnot_si128(ce, e);
      l = _mm_andnot_si128(cl, l);
      const __m128i d = _mm_sub_epi32(ce, cl);
      __m128i* cp = reinterpret_cast<__m128i*>(count + i);
      _mm_storel_epi64(cp, _mm_add_epi16(_mm_loadl_epi64(cp), _mm_packs_epi32(d, d)));
    } else {
      e = _mm_or_si128(e, eor);
      l = _mm_or_si128(l, lor);
    }
    __m128i* s = reinterpret_cast<__m128i*>(sum + 4 * static_cast<size_t>(i));
    const __m128i s0 =
        _mm_add_epi16(_mm_loadu_si128(s), _mm_sub_epi16(_mm_unpacklo_epi8(e, z), _mm_unpacklo_epi8(l, z)));
    const __m128i s1 =
        _mm_add_epi16(_mm_loadu_si128(s + 1), _mm_sub_epi16(_mm_unpackhi_epi8(e, z), _mm_unpackhi_epi8(l, z)));
    _mm_storeu_si128(s, s0);
    _mm_storeu_si128(s + 1, s1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(_mm_mulhi_epu16(s0, kv), _mm_mulhi_epu16(s1, kv)));
  }
  return i;
}

// Window sums of eight pixels in 16-bit lanes as the entering and leaving
// values' difference builds them: the bytes of the two are interleaved
// (unpack) and one multiply-add by (1, −1) gives entering − leaving for every
// channel. The unpacks work within 128-bit halves, so the low sums hold
// pixels 0, 1 and 4, 5 and the high sums pixels 2, 3 and 6, 7, each as four
// lanes blue, green, red, alpha; the pack of the two outputs puts the pixels
// back in order.
struct PairSums {
  __m256i lo, hi;
};

__attribute__((target("avx2"))) inline void PairStep(PairSums& s, __m256i enter, __m256i leave) {
  const __m256i pm = _mm256_set1_epi16(static_cast<int16_t>(0xFF01));  // bytes 1, −1
  s.lo = _mm256_add_epi16(s.lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(enter, leave), pm));
  s.hi = _mm256_add_epi16(s.hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(enter, leave), pm));
}

// (sum x K) >> 16 in every lane, the eight pixels in order.
__attribute__((target("avx2"))) inline __m256i PairOutput(const PairSums& s, __m256i kv) {
  return _mm256_packus_epi16(_mm256_mulhi_epu16(s.lo, kv), _mm256_mulhi_epu16(s.hi, kv));
}

// The eight pixels again where their windows hold uncounted values (holes,
// per pixel in order, non-zero): alpha stays (sum x K) >> 16, each colour
// channel becomes its sum divided by the count c of counted values
// (span − holes), 0 with none. The quotient is taken as
// trunc((sum + 1/2) x R), R the single-precision 1 / c: with sum = q·c + f,
// 0 <= f < c <= 255, the exact (sum + 1/2) / c lies at least 1 / (2c) >=
// 1/510 away from any integer, while R's relative error (2^-24) and the
// product's rounding move it by less than 2^-14 (sum + 1/2 < 2^16): its
// truncation is q.
// The reciprocals 1 / (span − h) for h = 0 .. 7 (single precision, 0 where
// span − h is not positive): windows with few uncounted values take theirs
// from here instead of dividing.
__attribute__((target("avx2"))) inline __m256 FewHolesReciprocals(int32_t span) {
  alignas(32) float inv[8];
  for (int32_t h = 0; h < 8; ++h) inv[h] = span - h > 0 ? 1.0f / static_cast<float>(span - h) : 0.0f;
  return _mm256_load_ps(inv);
}

__attribute__((target("avx2"))) inline __m256i RedoHolesPairs(__m256i full, const PairSums& s, __m256i holes,
                                                             int32_t span, __m256 few) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i word = _mm256_set1_epi32(0xFFFF);
  // Per pixel in order: blue and green, red and alpha (32-bit lanes).
  const __m256i bg = _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(s.lo), _mm256_castsi256_ps(s.hi), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m256i ra = _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(s.lo), _mm256_castsi256_ps(s.hi), _MM_SHUFFLE(3, 1, 3, 1)));
  const __m256i count = _mm256_sub_epi32(_mm256_set1_epi32(span), holes);
  const __m256i many = _mm256_cmpgt_epi32(holes, _mm256_set1_epi32(7));
  const __m256 inv = _mm256_testz_si256(many, many)
                         ? _mm256_permutevar8x32_ps(few, holes)
                         : _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(count));
  const __m256 half = _mm256_set1_ps(0.5f);
  auto quotient = [&](__m256i sum) __attribute__((target("avx2"), always_inline)) {
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(sum), half), inv));
  };
  const __m256i b = quotient(_mm256_and_si256(bg, word));
  const __m256i g = quotient(_mm256_srli_epi32(bg, 16));
  const __m256i r = quotient(_mm256_and_si256(ra, word));
  __m256i redone = _mm256_or_si256(_mm256_and_si256(full, _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u))),
                                   _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_or_si256(_mm256_slli_epi32(g, 8), b)));
  redone = _mm256_andnot_si256(_mm256_cmpeq_epi32(count, zero), redone);
  return _mm256_blendv_epi8(full, redone, _mm256_cmpgt_epi32(holes, zero));
}

// The eight pixels of windows holding uncounted values in one multiply per
// lane, for windows of at most 15 values: each colour sum n (at most 255 c,
// c = span − holes counted values) times m = ceil(2^16 / c), high half.
// With m c = 2^16 + e, 0 <= e < c, n m / 2^16 = n / c + n e / (c 2^16), and
// n e <= 255 c (c − 1) < 2^16 for c <= 15 keeps the floor at n / c. Alpha is
// (sum x K) >> 16 as in every window, and a window without uncounted values
// takes K for every lane: its pixel is PairOutput's. The multipliers come
// from tables indexed by the holes, for 0 .. `most` holes (most = 7 at most
// and leaves c >= 2); other windows go through RedoHolesPairs.
struct CountMultipliers {
  __m256i bg, ra;  // per holes: m | m << 16 (blue, green) and m | K << 16 (red, alpha)
  int32_t most;    // the most holes the tables serve; −1 when none (windows over 15 values)
};

__attribute__((target("avx2"))) inline CountMultipliers MakeCountMultipliers(int32_t span, int32_t k) {
  alignas(32) int32_t bg[8] = {}, ra[8] = {};
  CountMultipliers t{};
  t.most = span <= 15 ? std::min(7, span - 2) : -1;
  for (int32_t h = 0; h <= t.most; ++h) {
    const uint32_t m = h == 0 ? static_cast<uint32_t>(k) : (65536u + static_cast<uint32_t>(span - h) - 1) /
                                                               static_cast<uint32_t>(span - h);
    bg[h] = static_cast<int32_t>(m | m << 16);
    ra[h] = static_cast<int32_t>(m | static_cast<uint32_t>(k) << 16);
  }
  t.bg = _mm256_load_si256(reinterpret_cast<const __m256i*>(bg));
  t.ra = _mm256_load_si256(reinterpret_cast<const __m256i*>(ra));
  return t;
}

// The eight pixels of pair sums whose windows miss `holes` values each.
__attribute__((target("avx2"))) inline __m256i CountedOutput(const PairSums& s, __m256i holes, __m256i kv,
                                                            int32_t span, __m256 few, const CountMultipliers& t) {
  const __m256i beyond = _mm256_cmpgt_epi32(holes, _mm256_set1_epi32(t.most));
  if (_mm256_testz_si256(beyond, beyond)) {
    const __m256i bg = _mm256_permutevar8x32_epi32(t.bg, holes), ra = _mm256_permutevar8x32_epi32(t.ra, holes);
    // Per pixel four lanes blue, green, red, alpha: pixels 0, 1, 4, 5 and 2, 3, 6, 7 as the sums hold them.
    return _mm256_packus_epi16(_mm256_mulhi_epu16(s.lo, _mm256_unpacklo_epi32(bg, ra)),
                               _mm256_mulhi_epu16(s.hi, _mm256_unpackhi_epi32(bg, ra)));
  }
  return RedoHolesPairs(PairOutput(s, kv), s, holes, span, few);
}

// Down the columns sixteen at a time with the strip's sums kept in registers
// (AVX2): each step reads the entering and the leaving row of the strip and
// writes its output row; no sums go through memory. With alpha, the strip
// also keeps per column the number of uncounted pixels in the window
// (holes), changed only on steps whose rows hold some; columns with holes
// are redone by the count.
struct StripRows {
  const uint32_t* const* rows;  // row t of the window sequence, at column 0
  const uint32_t* ors;          // what row t's pixels are ORed with
  const uint8_t* holey;         // whether row t holds clear pixels
  int32_t init;                 // rows summed before the first output (2r)
  int32_t outputs;              // output rows
  uint32_t* const* out;         // output row o, at column 0
  const uint32_t* zeros;        // a row of zeros (what leaves before the first output)
  const uint32_t* const* leave; // the row leaving on output o's step (zeros for o = 0), at column 0
  const uint32_t* leave_ors;    // what its pixels are ORed with
};

// Sums and hole counts of a strip: columns 0-7 and 8-15.
struct StripSums {
  PairSums s0, s1;
  __m256i h0, h1;
};

// One step of a strip with count work (rows holding clear pixels, with
// alpha): clear pixels enter as zeros and as holes.
// Without a leaving row (l null) only the entering one counts.
__attribute__((target("avx2"))) inline void StripCountStep(StripSums& S, const uint32_t* e, const uint32_t* l) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i am = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  __m256i E0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e));
  __m256i E1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + 8));
  __m256i L0 = z, L1 = z, cl0 = z, cl1 = z;
  if (l != nullptr) {
    L0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l));
    L1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + 8));
    cl0 = _mm256_cmpeq_epi32(_mm256_and_si256(L0, am), z);
    cl1 = _mm256_cmpeq_epi32(_mm256_and_si256(L1, am), z);
  }
  const __m256i ce0 = _mm256_cmpeq_epi32(_mm256_and_si256(E0, am), z);
  const __m256i ce1 = _mm256_cmpeq_epi32(_mm256_and_si256(E1, am), z);
  // holes += clear(e) − clear(l), the masks being −1 per clear pixel
  S.h0 = _mm256_add_epi32(S.h0, _mm256_sub_epi32(cl0, ce0));
  S.h1 = _mm256_add_epi32(S.h1, _mm256_sub_epi32(cl1, ce1));
  PairStep(S.s0, _mm256_andnot_si256(ce0, E0), _mm256_andnot_si256(cl0, L0));
  PairStep(S.s1, _mm256_andnot_si256(ce1, E1), _mm256_andnot_si256(cl1, L1));
}

// Whether the rows of the window sequence hold clear pixels: rows beyond the
// source's edges are known from the start; 2 marks a row not yet known (the
// strips find out on the way, or ScanTo scans it).
struct RowHoles {
  const uint32_t* const* rows;
  uint8_t* holey;
  int32_t cols;
  int32_t total;
  int32_t known = 0;  // rows [0, known) are scanned
  void ScanTo(int32_t end);
};

bool HasClearPixel(const uint32_t* p, int32_t n);

void RowHoles::ScanTo(int32_t end) {
  end = std::min(end, total);
  for (; known < end; ++known) {
    if (holey[known] == 2) holey[known] = HasClearPixel(rows[known], cols) ? 1 : 0;
  }
}

// Runs the strips over columns [0, 16·strips); answers the columns done. The
// rows go by in blocks: every strip takes a block's rows, its sums kept aside
// between blocks. A block whose window rows hold no clear pixel (or a source
// without alpha) runs without count work. Position t of the window sequence
// is output t − 2r's entering row and output t + 1's leaving one.
// The sweep can go in parts (outputs [0, o_end) first, then on to a later
// end), its state kept in `progress`; the rows a part reads (window rows up
// to o_end + 2r) need only be there when that part runs.
struct StripProgress {
  std::vector<unsigned char> kept, kept_before;  // the strips' sums between blocks
  int32_t holey_start = 0;  // rows with holes in the window before the next block's first step
  int32_t next = 0;         // the next output
  bool started = false;     // the first 2r rows are summed
};

template <bool src_alpha>
__attribute__((target("avx2"))) int32_t BoxStripsWide(const StripRows& rows, int32_t cols, int32_t span, int32_t k,
                                                      RowHoles* scan, StripProgress& progress, int32_t o_end) {
  const __m256i kv = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)));
  const __m256i zero = _mm256_setzero_si256();
  const __m256 few = FewHolesReciprocals(span);
  const CountMultipliers multipliers = MakeCountMultipliers(span, k);
  const int32_t strips = cols / 16;
  if (strips == 0) return 0;
  constexpr int32_t kBlockRows = 32;
  // Copied with unaligned loads and stores: vector storage need not be
  // 32-byte aligned.
  std::vector<unsigned char>& kept = progress.kept;
  auto load = [&](int32_t st) __attribute__((target("avx2"))) {
    const __m256i* f = reinterpret_cast<const __m256i*>(&kept[static_cast<size_t>(st) * sizeof(StripSums)]);
    return StripSums{{_mm256_loadu_si256(f), _mm256_loadu_si256(f + 1)},
                     {_mm256_loadu_si256(f + 2), _mm256_loadu_si256(f + 3)},
                     _mm256_loadu_si256(f + 4),
                     _mm256_loadu_si256(f + 5)};
  };
  auto store = [&](int32_t st, const StripSums& S) __attribute__((target("avx2"))) {
    __m256i* t = reinterpret_cast<__m256i*>(&kept[static_cast<size_t>(st) * sizeof(StripSums)]);
    _mm256_storeu_si256(t, S.s0.lo), _mm256_storeu_si256(t + 1, S.s0.hi);
    _mm256_storeu_si256(t + 2, S.s1.lo), _mm256_storeu_si256(t + 3, S.s1.hi);
    _mm256_storeu_si256(t + 4, S.h0), _mm256_storeu_si256(t + 5, S.h1);
  };
  auto value = [&](const uint32_t* p, uint32_t o) __attribute__((target("avx2"))) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return src_alpha ? x : _mm256_or_si256(x, _mm256_set1_epi32(static_cast<int32_t>(o)));
  };
  // The first 2r rows summed (nothing leaving), holes counted.
  if (!progress.started) {
    progress.started = true;
    kept.resize(static_cast<size_t>(strips) * sizeof(StripSums));
    for (int32_t st = 0; st < strips; ++st) {
      const int32_t c = 16 * st;
      StripSums S{{zero, zero}, {zero, zero}, zero, zero};
      for (int32_t t = 0; t < rows.init; ++t) {
        if (scan != nullptr) scan->ScanTo(t + 1);
        if (src_alpha && rows.holey[t]) {
          StripCountStep(S, rows.rows[t] + c, nullptr);
        } else {
          PairStep(S.s0, value(rows.rows[t] + c, rows.ors[t]), zero);
          PairStep(S.s1, value(rows.rows[t] + c + 8, rows.ors[t]), zero);
        }
      }
      store(st, S);
    }
    for (int32_t t = 0; t < rows.init; ++t) progress.holey_start += rows.holey[t];
  }
  int32_t holey_start = progress.holey_start;
  const __m256i amask = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  std::vector<unsigned char>& kept_before = progress.kept_before;
  o_end = std::min(o_end, rows.outputs);
  for (int32_t o0 = progress.next; o0 < o_end; o0 += kBlockRows) {
    const int32_t o1 = std::min(o0 + kBlockRows, o_end);
    const int32_t t_first = std::max(o0 - 1, 0), t_end = o1 + rows.init;
    // Count work for the block when a row in its windows holds clear pixels.
    // Rows not scanned yet (only the entering ones can be) are taken to hold
    // none: the sweep gathers the least byte of their pixels, and should one
    // be clear after all, the block is done again with count work.
    bool counting = false, unknown = false;
    if (src_alpha) {
      for (int32_t t = t_first; t < t_end; ++t) {
        counting = counting || rows.holey[t] == 1;
        unknown = unknown || rows.holey[t] == 2;
      }
      if (counting && unknown) {
        scan->ScanTo(t_end);
        unknown = false;
      }
    }
    int32_t holey_end = holey_start;
    if (!counting) {
      if (unknown) kept_before = kept;
      __m256i least = _mm256_set1_epi32(-1);
      auto sweep = [&](auto gather) __attribute__((target("avx2"), always_inline)) {
        constexpr bool kGather = decltype(gather)::value;
        int32_t st = 0;
        // Two strips a sweep: thirty-two columns a step. (The tables are
        // read through locals: the compiler would read each pointer from
        // `rows` again every step, the stores of the outputs being possible
        // writes to it.)
        const uint32_t* const* const enter_rows = rows.rows + rows.init;
        const uint32_t* const* const leave_rows = rows.leave;
        uint32_t* const* const out_rows = rows.out;
        const uint32_t* const enter_ors = rows.ors + rows.init;
        const uint32_t* const leave_ors = rows.leave_ors;
        for (; st + 2 <= strips; st += 2) {
          const int32_t c = 16 * st;
          StripSums S = load(st), U = load(st + 1);
          for (int32_t o = o0; o < o1; ++o) {
            const uint32_t* e = enter_rows[o] + c;
            const uint32_t* l = leave_rows[o] + c;
            const uint32_t eo = src_alpha ? 0 : enter_ors[o], lo = src_alpha ? 0 : leave_ors[o];
            if constexpr (kGather) {
              const __m256i e0 = value(e, eo), e1 = value(e + 8, eo), e2 = value(e + 16, eo), e3 = value(e + 24, eo);
              least = _mm256_min_epu8(least, _mm256_min_epu8(_mm256_min_epu8(e0, e1), _mm256_min_epu8(e2, e3)));
              PairStep(S.s0, e0, value(l, lo));
              PairStep(S.s1, e1, value(l + 8, lo));
              PairStep(U.s0, e2, value(l + 16, lo));
              PairStep(U.s1, e3, value(l + 24, lo));
            } else {
              // One entering vector at a time: the eight sums, the constants
              // and the step's values fit the sixteen registers.
              PairStep(S.s0, value(e, eo), value(l, lo));
              PairStep(S.s1, value(e + 8, eo), value(l + 8, lo));
              PairStep(U.s0, value(e + 16, eo), value(l + 16, lo));
              PairStep(U.s1, value(e + 24, eo), value(l + 24, lo));
            }
            uint32_t* out = out_rows[o] + c;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PairOutput(S.s0, kv));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), PairOutput(S.s1, kv));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), PairOutput(U.s0, kv));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 24), PairOutput(U.s1, kv));
            if constexpr (!kGather) {
              // The sums held in registers from step to step: left to
              // itself the compiler read the entering rows of a step all
              // at once and kept three of the sums on the stack.
              __asm__("" : "+x"(S.s0.lo), "+x"(S.s0.hi), "+x"(S.s1.lo), "+x"(S.s1.hi));
              __asm__("" : "+x"(U.s0.lo), "+x"(U.s0.hi), "+x"(U.s1.lo), "+x"(U.s1.hi));
            }
          }
          store(st, S);
          store(st + 1, U);
        }
        for (; st < strips; ++st) {
          const int32_t c = 16 * st;
          StripSums S = load(st);
          for (int32_t o = o0; o < o1; ++o) {
            const int32_t te = o + rows.init;
            const uint32_t* e = rows.rows[te] + c;
            const uint32_t* l = rows.leave[o] + c;
            const uint32_t eo = src_alpha ? 0 : rows.ors[te], lo = src_alpha ? 0 : rows.leave_ors[o];
            const __m256i e0 = value(e, eo), e1 = value(e + 8, eo);
            if constexpr (kGather) least = _mm256_min_epu8(least, _mm256_min_epu8(e0, e1));
            PairStep(S.s0, e0, value(l, lo));
            PairStep(S.s1, e1, value(l + 8, lo));
            uint32_t* out = rows.out[o] + c;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PairOutput(S.s0, kv));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), PairOutput(S.s1, kv));
          }
          store(st, S);
        }
      };
      if (!unknown) {
        sweep(std::false_type{});
      } else {
        sweep(std::true_type{});
        const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(least, amask), zero);
        bool found = !_mm256_testz_si256(clear, clear);
        // The columns right of the strips.
        for (int32_t te = o0 + rows.init; te < t_end && !found && cols > 16 * strips; ++te) {
          found = rows.holey[te] == 2 && HasClearPixel(rows.rows[te] + 16 * strips, cols - 16 * strips);
        }
        if (!found) {
          for (int32_t te = o0 + rows.init; te < t_end; ++te)
            if (scan->holey[te] == 2) scan->holey[te] = 0;
        } else {
          kept = kept_before;
          scan->ScanTo(t_end);
          counting = true;
        }
      }
    }
    for (int32_t st = 0; st < strips && counting; ++st) {
      const int32_t c = 16 * st;
      StripSums S = load(st);
      {
        int32_t holey_rows = holey_start;
        for (int32_t o = o0; o < o1; ++o) {
          const int32_t te = o + rows.init;
          const uint32_t* e = rows.rows[te] + c;
          const uint32_t* l = o > 0 ? rows.rows[o - 1] + c : rows.zeros;
          const uint8_t leave_holes = o > 0 ? rows.holey[o - 1] : 0;
          // Count work where the strip's part of the entering or leaving
          // row holds a clear pixel (the least byte of each place over
          // them: its alpha byte is 0 then); else no count changes.
          bool count_step = false;
          if (rows.holey[te] || leave_holes) {
            __m256i least = _mm256_min_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(e)),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + 8)));
            if (o > 0) {
              least = _mm256_min_epu8(least, _mm256_min_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(l)),
                                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + 8))));
            }
            const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(least, amask), zero);
            count_step = !_mm256_testz_si256(clear, clear);
          }
          if (count_step) {
            StripCountStep(S, e, o > 0 ? l : nullptr);
          } else {
            PairStep(S.s0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e)),
                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l)));
            PairStep(S.s1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + 8)),
                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + 8)));
          }
          holey_rows += rows.holey[te] - leave_holes;
          uint32_t* out = rows.out[o] + c;
          // Only columns with uncounted pixels in their window change.
          const bool holes0 = holey_rows > 0 && !_mm256_testz_si256(S.h0, S.h0);
          const bool holes1 = holey_rows > 0 && !_mm256_testz_si256(S.h1, S.h1);
          const __m256i v0 = holes0 ? CountedOutput(S.s0, S.h0, kv, span, few, multipliers) : PairOutput(S.s0, kv);
          const __m256i v1 = holes1 ? CountedOutput(S.s1, S.h1, kv, span, few, multipliers) : PairOutput(S.s1, kv);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v0);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), v1);
        }
        holey_end = holey_rows;
      }
      store(st, S);
    }
    // (Without count work no row of the block's windows holds clear pixels.)
    holey_start = holey_end;
  }
  progress.next = std::max(progress.next, o_end);
  progress.holey_start = holey_start;
  return 16 * strips;
}

// The horizontal pass eight rows at a time (AVX2): the eight rows' extended
// lines are turned so that position q of all eight sits in one register
// (eight 8 x 8 transposes), then one running sum per row is swept along the
// positions, the eight rows in the eight lanes, and the outputs are turned
// back eight positions at a time. The sums are pair sums (PairStep: the
// entering and leaving values' difference in one multiply-add) and the
// full-window output is (sum x K) >> 16 in each lane. With alpha, uncounted
// values are 0 (a counted pixel has alpha) and are counted only where a
// window holds some; such a window is redone by the count.

__attribute__((target("avx2"))) inline void Transpose8(__m256i& r0, __m256i& r1, __m256i& r2, __m256i& r3,
                                                       __m256i& r4, __m256i& r5, __m256i& r6, __m256i& r7) {
  const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
  const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
  const __m256i t4 = _mm256_unpacklo_epi32(r4, r5), t5 = _mm256_unpackhi_epi32(r4, r5);
  const __m256i t6 = _mm256_unpacklo_epi32(r6, r7), t7 = _mm256_unpackhi_epi32(r6, r7);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  r0 = _mm256_permute2x128_si256(u0, u4, 0x20);
  r1 = _mm256_permute2x128_si256(u1, u5, 0x20);
  r2 = _mm256_permute2x128_si256(u2, u6, 0x20);
  r3 = _mm256_permute2x128_si256(u3, u7, 0x20);
  r4 = _mm256_permute2x128_si256(u0, u4, 0x31);
  r5 = _mm256_permute2x128_si256(u1, u5, 0x31);
  r6 = _mm256_permute2x128_si256(u2, u6, 0x31);
  r7 = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// Positions of the extended lines where some of the eight rows holds an
// uncounted value, one bit each.
struct HoleBits {
  std::vector<uint64_t> words;
  bool any = false;  // some position is marked
  // Per group of eight outputs (output o in group o / 8): whether its windows
  // hold a marked position (FindGroups).
  std::vector<uint8_t> groups;
  void Reset(int32_t m) {
    words.assign(static_cast<size_t>(m) / 64 + 2, 0);
    any = false;
  }
  // Bits j of m8 (0 <= j < 8) mark positions q + j.
  void Mark8(int32_t q, uint32_t m8) {
    if (m8 == 0) return;
    any = true;
    const int32_t at = q & 63;
    words[static_cast<size_t>(q >> 6)] |= uint64_t{m8} << at;
    if (at > 56) words[static_cast<size_t>(q >> 6) + 1] |= uint64_t{m8} >> (64 - at);
  }
  void MarkRange(int32_t begin, int32_t end) {
    any = any || begin < end;
    for (int32_t q = begin; q < end; ++q) words[static_cast<size_t>(q >> 6)] |= uint64_t{1} << (q & 63);
  }
  // groups for n outputs whose windows are 2r + 1 positions long: the
  // windows of the group starting at output o cover positions [o, o + 8 + 2r)
  // (fewer for the last group, whose positions end at the last one there
  // is), so a marked position p lies in those of the groups from
  // floor((p - 8 - 2r) / 8) + 1 to p / 8. One test a group of eight outputs
  // where a search of the bits over its positions took some twenty
  // instructions; the marks are visited once (clear pixels are rare in
  // pictures, and where they are many most groups are marked anyway).
  void FindGroups(int32_t n, int32_t r) {
    const int32_t count = (n + 7) / 8;
    groups.assign(static_cast<size_t>(count), 0);
    for (size_t i = 0; i < words.size(); ++i) {
      for (uint64_t w = words[i]; w != 0; w &= w - 1) {
        const int32_t p = static_cast<int32_t>(i * 64) + __builtin_ctzll(w);
        const int32_t first = std::max(0, ((p - 8 - 2 * r) >> 3) + 1), last = std::min(count - 1, p >> 3);
        for (int32_t g = first; g <= last; ++g) groups[static_cast<size_t>(g)] = 1;
      }
    }
  }
};

struct BoxRowsWork {
  std::vector<uint32_t> turned;  // position q of the eight extended lines (eight values each, 32-byte aligned)
  HoleBits holes;
};

// rows[j]: row j's source line (w pixels); outs[j]: its n outputs. The
// extended line has m = n + 2r positions, position q being source column
// lo + q (the edge pixels beyond the line). Uncounted values are found on
// the way in (before the lines are turned, one test for the eight rows), and
// outputs go by in groups of eight: a group whose windows hold none of them
// runs without any count work; the others keep a count of uncounted values
// per row, taken afresh where a run of such groups begins. With
// report_clear, bit j of *clear_rows is set when some output of row j is
// clear (alpha 0), found from the outputs on their way out (the least byte
// of each place over them).
template <bool src_alpha, bool report_clear = false>
__attribute__((target("avx2"))) void BoxEightRowsWide(const uint32_t* const* rows, uint32_t* const* outs, int32_t w,
                                                      int32_t lo, int32_t n, int32_t r, int32_t k, uint32_t edge_mask,
                                                      uint32_t inside_or, BoxRowsWork& work,
                                                      uint32_t* clear_rows = nullptr) {
  const int32_t m = n + 2 * r, span = 2 * r + 1;
  const int32_t in_begin = std::clamp(-lo, 0, m), in_end = std::clamp(w - lo, in_begin, m);
  work.turned.resize(8 * static_cast<size_t>(m) + 16);
  uint32_t* base = work.turned.data();
  // 32-byte aligned, with room for T[-1].
  __m256i* T = reinterpret_cast<__m256i*>(base + ((32 - reinterpret_cast<uintptr_t>(base) % 32) % 32) / 4) + 1;
  HoleBits& bits = work.holes;
  if constexpr (src_alpha) bits.Reset(m);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i amask = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m256i omask = _mm256_set1_epi32(static_cast<int32_t>(inside_or));
  // Uncounted pixels (alpha 0, with alpha) enter as 0; `clear` gathers them.
  auto value = [&](__m256i x, __m256i& clear) __attribute__((target("avx2"))) {
    if constexpr (src_alpha) {
      const __m256i c = _mm256_cmpeq_epi32(_mm256_and_si256(x, amask), zero);
      clear = _mm256_or_si256(clear, c);
      return _mm256_andnot_si256(c, x);
    } else {
      (void)clear;
      return _mm256_or_si256(x, omask);
    }
  };
  auto edge = [&](int32_t at, bool& any_clear) __attribute__((target("avx2"))) {
    const __m256i x = _mm256_and_si256(
        _mm256_setr_epi32(static_cast<int32_t>(rows[0][at]), static_cast<int32_t>(rows[1][at]),
                          static_cast<int32_t>(rows[2][at]), static_cast<int32_t>(rows[3][at]),
                          static_cast<int32_t>(rows[4][at]), static_cast<int32_t>(rows[5][at]),
                          static_cast<int32_t>(rows[6][at]), static_cast<int32_t>(rows[7][at])),
        _mm256_set1_epi32(static_cast<int32_t>(edge_mask)));
    if constexpr (src_alpha) {
      const __m256i c = _mm256_cmpeq_epi32(_mm256_and_si256(x, amask), zero);
      any_clear = !_mm256_testz_si256(c, c);
      return _mm256_andnot_si256(c, x);
    } else {
      any_clear = false;
      return x;
    }
  };
  bool left_clear = false, right_clear = false;
  const __m256i left = edge(0, left_clear), right = edge(w - 1, right_clear);
  for (int32_t q = 0; q < in_begin; ++q) T[q] = left;
  for (int32_t q = in_end; q < m; ++q) T[q] = right;
  if constexpr (src_alpha) {
    if (left_clear) bits.MarkRange(0, in_begin);
    if (right_clear) bits.MarkRange(in_end, m);
  }
  int32_t q = in_begin;
  // (Also measured: four positions a step, each vector put together from
  // two 128-bit broadcast reads of rows j and j + 4 by a blend, which any of
  // the four vector ports runs, leaving two 4 x 4 turns within the halves
  // instead of the moves across them, which run on one port: no faster.
  // The count work costs about a twelfth of the whole radius-4 blur of the
  // benchmark's picture, whose diagonals of clear pixels reach every row:
  // the same picture without clear pixels took 2.96 blits against 3.22.)
  // (The rows read through locals: the compiler read each pointer from
  // `rows` again after the stores to T, eight loads a step.)
  const uint32_t* const r0 = rows[0];
  const uint32_t* const r1 = rows[1];
  const uint32_t* const r2 = rows[2];
  const uint32_t* const r3 = rows[3];
  const uint32_t* const r4 = rows[4];
  const uint32_t* const r5 = rows[5];
  const uint32_t* const r6 = rows[6];
  const uint32_t* const r7 = rows[7];
  for (; q + 8 <= in_end; q += 8) {
    const int32_t c = lo + q;
    __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + c));
    __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + c));
    __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r2 + c));
    __m256i x3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r3 + c));
    __m256i x4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r4 + c));
    __m256i x5 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r5 + c));
    __m256i x6 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r6 + c));
    __m256i x7 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r7 + c));
    if constexpr (src_alpha) {
      // The least byte of each place over the eight rows: a clear pixel in
      // some row of a column leaves that column's alpha byte 0.
      const __m256i least = _mm256_min_epu8(
          _mm256_min_epu8(_mm256_min_epu8(x0, x1), _mm256_min_epu8(x2, x3)),
          _mm256_min_epu8(_mm256_min_epu8(x4, x5), _mm256_min_epu8(x6, x7)));
      const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(least, amask), zero);
      if (!_mm256_testz_si256(clear, clear)) {
        __m256i unused = zero;
        x0 = value(x0, unused), x1 = value(x1, unused), x2 = value(x2, unused), x3 = value(x3, unused);
        x4 = value(x4, unused), x5 = value(x5, unused), x6 = value(x6, unused), x7 = value(x7, unused);
        bits.Mark8(q, static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(clear))));
      }
    } else {
      x0 = _mm256_or_si256(x0, omask), x1 = _mm256_or_si256(x1, omask);
      x2 = _mm256_or_si256(x2, omask), x3 = _mm256_or_si256(x3, omask);
      x4 = _mm256_or_si256(x4, omask), x5 = _mm256_or_si256(x5, omask);
      x6 = _mm256_or_si256(x6, omask), x7 = _mm256_or_si256(x7, omask);
    }
    Transpose8(x0, x1, x2, x3, x4, x5, x6, x7);
    T[q] = x0, T[q + 1] = x1, T[q + 2] = x2, T[q + 3] = x3;
    T[q + 4] = x4, T[q + 5] = x5, T[q + 6] = x6, T[q + 7] = x7;
  }
  for (; q < in_end; ++q) {
    const int32_t c = lo + q;
    __m256i clear = zero;
    T[q] = value(_mm256_setr_epi32(static_cast<int32_t>(rows[0][c]), static_cast<int32_t>(rows[1][c]),
                                   static_cast<int32_t>(rows[2][c]), static_cast<int32_t>(rows[3][c]),
                                   static_cast<int32_t>(rows[4][c]), static_cast<int32_t>(rows[5][c]),
                                   static_cast<int32_t>(rows[6][c]), static_cast<int32_t>(rows[7][c])),
                 clear);
    if constexpr (src_alpha) {
      if (!_mm256_testz_si256(clear, clear)) bits.MarkRange(q, q + 1);
    }
  }

  const __m256i kv = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)));
  const __m256 few = FewHolesReciprocals(span);
  const CountMultipliers multipliers = MakeCountMultipliers(span, k);
  if constexpr (src_alpha) {
    if (bits.any) bits.FindGroups(n, r);
  }
  // T[-1] is 0: what leaves the window before the first output.
  T[-1] = zero;
  PairSums sums{zero, zero};
  __m256i holes = zero;  // uncounted values in the window, per row
  for (int32_t t = 0; t < 2 * r; ++t) PairStep(sums, T[t], zero);
  // The least byte of each place over the outputs: of the packed pairs of
  // positions (least_x: rows 0, 1 and 4, 5; least_y: rows 2, 3 and 6, 7;
  // see below) and of the outputs one position a register (least_b: row j
  // in lane j).
  const __m256i ones = _mm256_set1_epi32(-1);
  __m256i least_x = ones, least_y = ones, least_b = ones;
  bool counting = false;  // holes holds the count for the window before output o
  // The output rows read through a local copy, for the same reason as the
  // source rows above.
  uint32_t* const out_rows[8] = {outs[0], outs[1], outs[2], outs[3], outs[4], outs[5], outs[6], outs[7]};
  for (int32_t o = 0; o < n; o += 8) {
    const int32_t g = std::min(8, n - o);
    // Eight outputs of the eight rows, turned back before they are stored.
    __m256i B[8];
    if (!src_alpha || !bits.any || bits.groups[static_cast<size_t>(o >> 3)] == 0) {
      counting = false;
      // Written out, not as a lambda: the compiler kept a lambda as a call
      // per step, the sums passing through memory.
      const __m256i* enter = T + o + 2 * r;
      const __m256i* leave = T + o - 1;
      if (g == 8) {
        // The outputs of two positions a and b packed together: the pack of
        // their low sums gives rows 0, 1 at a and at b (and 4, 5 in the
        // upper half), that of their high sums rows 2, 3 (6, 7); one
        // shuffle of two such packs gives a row's four positions (and the
        // row four on in the upper half), one move across the halves a row's
        // eight. Eight shuffles fewer than packing each position and turning
        // the eight back (the unpacks, packs and moves across the halves
        // share two of the processor's four vector ports).
        __m256i X[4], Y[4];
#pragma GCC unroll 4
        for (int32_t p = 0; p < 4; ++p) {
          PairStep(sums, enter[2 * p], leave[2 * p]);
          const __m256i lo = _mm256_mulhi_epu16(sums.lo, kv), hi = _mm256_mulhi_epu16(sums.hi, kv);
          PairStep(sums, enter[2 * p + 1], leave[2 * p + 1]);
          X[p] = _mm256_packus_epi16(lo, _mm256_mulhi_epu16(sums.lo, kv));
          Y[p] = _mm256_packus_epi16(hi, _mm256_mulhi_epu16(sums.hi, kv));
          if constexpr (report_clear) {
            least_x = _mm256_min_epu8(least_x, X[p]);
            least_y = _mm256_min_epu8(least_y, Y[p]);
          }
        }
        auto rows_of = [&](const __m256i* P, int32_t row) __attribute__((target("avx2"), always_inline)) {
          const __m256 a0 = _mm256_castsi256_ps(P[0]), a1 = _mm256_castsi256_ps(P[1]);
          const __m256 a2 = _mm256_castsi256_ps(P[2]), a3 = _mm256_castsi256_ps(P[3]);
          // Rows `row` (lower halves) and row + 4 (upper): positions o .. o + 3, then o + 4 .. o + 7.
          const __m256i first = _mm256_castps_si256(_mm256_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0)));
          const __m256i second = _mm256_castps_si256(_mm256_shuffle_ps(a2, a3, _MM_SHUFFLE(2, 0, 2, 0)));
          const __m256i first1 = _mm256_castps_si256(_mm256_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1)));
          const __m256i second1 = _mm256_castps_si256(_mm256_shuffle_ps(a2, a3, _MM_SHUFFLE(3, 1, 3, 1)));
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out_rows[row] + o), _mm256_permute2x128_si256(first, second, 0x20));
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out_rows[row + 4] + o),
                              _mm256_permute2x128_si256(first, second, 0x31));
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out_rows[row + 1] + o),
                              _mm256_permute2x128_si256(first1, second1, 0x20));
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out_rows[row + 5] + o),
                              _mm256_permute2x128_si256(first1, second1, 0x31));
        };
        rows_of(X, 0);
        rows_of(Y, 2);
        continue;
      } else {
        for (int32_t j = 0; j < g; ++j) {
          PairStep(sums, enter[j], leave[j]);
          B[j] = PairOutput(sums, kv);
        }
      }
    } else {
      if (!counting) {
        holes = zero;
        // The window before output o: positions [o − 1, o + 2r) (from 0 for o = 0).
        for (int32_t t = std::max(o - 1, 0); t < o + 2 * r; ++t)
          holes = _mm256_sub_epi32(holes, _mm256_cmpeq_epi32(T[t], zero));
        counting = true;
      }
      for (int32_t j = 0; j < g; ++j) {
        const __m256i e = T[o + j + 2 * r];
        holes = _mm256_sub_epi32(holes, _mm256_cmpeq_epi32(e, zero));
        if (o + j > 0) holes = _mm256_add_epi32(holes, _mm256_cmpeq_epi32(T[o + j - 1], zero));
        PairStep(sums, e, T[o + j - 1]);
        B[j] = CountedOutput(sums, holes, kv, span, few, multipliers);
      }
    }
    if constexpr (report_clear) {
      for (int32_t j = 0; j < g; ++j) least_b = _mm256_min_epu8(least_b, B[j]);
    }
    for (int32_t j = g; j < 8; ++j) B[j] = zero;
    if (g == 8) {
      // Two 4 x 4 transposes in each 128-bit half.
      const __m256i t0 = _mm256_unpacklo_epi32(B[0], B[1]), t1 = _mm256_unpackhi_epi32(B[0], B[1]);
      const __m256i t2 = _mm256_unpacklo_epi32(B[2], B[3]), t3 = _mm256_unpackhi_epi32(B[2], B[3]);
      const __m256i t4 = _mm256_unpacklo_epi32(B[4], B[5]), t5 = _mm256_unpackhi_epi32(B[4], B[5]);
      const __m256i t6 = _mm256_unpacklo_epi32(B[6], B[7]), t7 = _mm256_unpackhi_epi32(B[6], B[7]);
      // u[i]: row i (low half) and row i + 4 (high half), positions o .. o + 3;
      // v[i] the same for positions o + 4 .. o + 7.
      const __m256i u[4] = {_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2),
                            _mm256_unpacklo_epi64(t1, t3), _mm256_unpackhi_epi64(t1, t3)};
      const __m256i v[4] = {_mm256_unpacklo_epi64(t4, t6), _mm256_unpackhi_epi64(t4, t6),
                            _mm256_unpacklo_epi64(t5, t7), _mm256_unpackhi_epi64(t5, t7)};
      // Row i's eight outputs are the low halves of u[i] and v[i], row
      // i + 4's the high halves: one 256-bit store each.
      for (int i = 0; i < 4; ++i) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outs[i] + o), _mm256_permute2x128_si256(u[i], v[i], 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outs[i + 4] + o),
                            _mm256_permute2x128_si256(u[i], v[i], 0x31));
      }
    } else {
      Transpose8(B[0], B[1], B[2], B[3], B[4], B[5], B[6], B[7]);
      alignas(32) uint32_t block[8];
      for (int j = 0; j < 8; ++j) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(block), B[j]);
        std::memcpy(outs[j] + o, block, static_cast<size_t>(g) * 4);
      }
    }
  }
  if constexpr (report_clear) {
    const __m256i amask8 = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    auto clear_bits = [&](__m256i least) __attribute__((target("avx2"), always_inline)) {
      return static_cast<uint32_t>(
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(least, amask8), zero))));
    };
    // Lanes of least_x: rows 0, 1, 0, 1, 4, 5, 4, 5; of least_y: rows 2, 3, 2, 3, 6, 7, 6, 7.
    const uint32_t x = clear_bits(least_x), y = clear_bits(least_y);
    const uint32_t x2 = (x | x >> 2) & 0x33u, y2 = (y | y >> 2) & 0x33u;
    *clear_rows = clear_bits(least_b) | x2 | y2 << 2;
  }
}

// The columns [done, done + ncols) of the sweep down the columns, one
// running sum per column swept row by row (the columns right of the AVX2
// strips, or all of them without AVX2). Outputs go in order, as far as each
// call asks; rows[t] and holey[t] need only be there for the window rows
// the call reads (up to o_end + 2r).
class ColumnLanes {
 public:
  ColumnLanes(const uint32_t* const* rows, const uint32_t* ors, const uint8_t* holey, uint32_t* const* outs,
              int32_t done, int32_t ncols, int32_t init, int32_t span, int32_t k, bool src_alpha, bool wide)
      : rows_(rows), ors_(ors), holey_(holey), outs_(outs), done_(done), ncols_(ncols), init_(init), span_(span),
        k_(k), src_alpha_(src_alpha), wide_(wide), div_(span),
        sum_(4 * static_cast<size_t>(ncols) + 16, 0), count_(static_cast<size_t>(ncols) + 16, 0) {}

  void To(int32_t o_end) {
    if (ncols_ <= 0) return;
    uint16_t* sum = sum_.data();
    uint16_t* count = count_.data();
    auto add = [&](size_t t, bool plus) {
      const uint32_t* v = rows_[t] + done_;
      int32_t i = wide_ ? AddRowLanesWide(sum, count, v, ncols_, plus, src_alpha_, ors_[t]) : 0;
      AddRowLanes(sum + 4 * static_cast<size_t>(i), count + i, v + i, ncols_ - i, plus, src_alpha_, ors_[t]);
    };
    if (next_ == 0) {
      for (int32_t t = 0; t < init_; ++t) {
        holey_rows_ += holey_[t];
        add(static_cast<size_t>(t), true);
      }
    }
    const __m128i full = _mm_set1_epi16(static_cast<int16_t>(span_));
    for (int32_t o = next_; o < o_end; ++o) {
      uint32_t* out = outs_[o] + done_;
      const size_t te = static_cast<size_t>(o + init_);
      const bool enter_holes = holey_[te] != 0;
      holey_rows_ += enter_holes;
      if (o > 0) {
        const size_t tl = static_cast<size_t>(o - 1);
        const bool leave_holes = holey_[tl] != 0;
        holey_rows_ -= leave_holes;
        // Without holes in either row every pixel counts: no count changes.
        const bool alpha = src_alpha_ && (enter_holes || leave_holes);
        const uint32_t* e = rows_[te] + done_;
        const uint32_t* l = rows_[tl] + done_;
        const int32_t i = wide_ ? StepRowLanesWide(sum, count, e, ors_[te], l, ors_[tl], ncols_, alpha, k_, out)
                                : StepRowLanes(sum, count, e, ors_[te], l, ors_[tl], ncols_, alpha, k_, out);
        if (i < ncols_) {
          const size_t at = static_cast<size_t>(i);
          AddRowLanes(sum + 4 * at, count + at, l + i, ncols_ - i, false, src_alpha_, ors_[tl]);
          AddRowLanes(sum + 4 * at, count + at, e + i, ncols_ - i, true, src_alpha_, ors_[te]);
          OutputRowLanes(sum + 4 * at, ncols_ - i, k_, out + i);
        }
      } else {
        add(te, true);
        OutputRowLanes(sum, ncols_, k_, out);
      }
      if (holey_rows_ > 0) {
        // Eight columns a step are checked for a full count.
        for (int32_t i = 0; i < ncols_; i += 8) {
          if (i + 8 <= ncols_ &&
              _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(count + i)),
                                                full)) == 0xFFFF) {
            continue;
          }
          for (int32_t j = i; j < i + 8 && j < ncols_; ++j) {
            if (count[j] == span_) continue;
            uint64_t lanes;
            std::memcpy(&lanes, sum + 4 * static_cast<size_t>(j), 8);
            out[j] = PartialBoxPixel(lanes, 0, count[j], k_, div_);
          }
        }
      }
    }
    next_ = std::max(next_, o_end);
  }

 private:
  const uint32_t* const* rows_;
  const uint32_t* ors_;
  const uint8_t* holey_;
  uint32_t* const* outs_;
  int32_t done_, ncols_, init_, span_, k_;
  bool src_alpha_, wide_;
  CountDivisors div_;
  std::vector<uint16_t> sum_, count_;
  int32_t holey_rows_ = 0;  // rows with holes in the window
  int32_t next_ = 0;        // the next output
};

// "Box" pass with SIMD code; false when it does not apply (the general code
// then runs).
bool BoxPassLanes(bool horizontal, PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src,
                  const RectI& sr, const RectI& dr, int32_t r, uint8_t overflow) {
  if (r > kBoxLaneRadius || !GetKernelPaths().simd || !KernelSimdAvailable()) return false;
  const int32_t w = sr.Width(), h = sr.Height();
  const bool src_alpha = src.HasAlpha();
  const uint32_t edge_mask = overflow ? 0x00FFFFFFu : 0xFFFFFFFFu;
  const uint32_t inside_or = (overflow && !src_alpha) ? 0xFF000000u : 0u;
  const int32_t span = 2 * r + 1;
  const int32_t k = 65535 / span;
  const CountDivisors div(span);
  // A value as it enters the sums: uncounted pixels as zeros.
  auto value = [&](uint32_t p) -> uint32_t { return (!src_alpha || (p >> 24) != 0) ? p : 0u; };
  auto counted = [&](uint32_t p) -> uint8_t { return (!src_alpha || (p >> 24) != 0) ? 1 : 0; };

  if (horizontal) {
    const int32_t pos_begin = dr.left - dx, pos_end = dr.right - dx;
    const int32_t n = pos_end - pos_begin;
    const int32_t m = n + 2 * r;
    const int32_t lo = pos_begin - r;
    BoxLineWork work;
    // The part of the extended line that lies inside the source line.
    const int32_t in_begin = std::clamp(-lo, 0, m), in_end = std::clamp(w - lo, in_begin, m);
    int32_t li = dr.top;
    // Sixteen rows at a time where the processor has AVX-512 (every row) and
    // the pass does not write its own source.
    if (BlurWidest() && dst.Pixels() != src.Pixels()) {
      // Not cleared: the pass writes every word before it reads it.
      const std::unique_ptr<uint32_t[]> turned(new uint32_t[static_cast<size_t>(blur_widest::TurnedWords(m))]);
      const std::unique_ptr<uint64_t[]> hole_words(new uint64_t[static_cast<size_t>(blur_widest::HoleWords(m))]);
      for (; li < dr.bottom; li += 16) {
        const int32_t nrows = std::min(16, dr.bottom - li);
        const uint32_t* rows[16];
        uint32_t* outs[16];
        for (int32_t j = 0; j < nrows; ++j) {
          rows[j] = src.Row(sr.top + (li + j - dy)) + sr.left;
          outs[j] = dst.Row(li + j) + dr.left;
        }
        blur_widest::BoxRows(rows, outs, nrows, w, lo, n, r, src_alpha, edge_mask, inside_or, turned.get(),
                             hole_words.get());
      }
    }
    // Eight rows at a time where the processor has AVX2 and the pass does
    // not write its own source (a row read after the rows above it were
    // written there).
    if (BlurWide() && dst.Pixels() != src.Pixels()) {
      BoxRowsWork rows_work;
      for (; li + 8 <= dr.bottom; li += 8) {
        const uint32_t* rows[8];
        uint32_t* outs[8];
        for (int j = 0; j < 8; ++j) {
          rows[j] = src.Row(sr.top + (li + j - dy)) + sr.left;
          outs[j] = dst.Row(li + j) + dr.left;
        }
        if (src_alpha) {
          BoxEightRowsWide<true>(rows, outs, w, lo, n, r, k, edge_mask, inside_or, rows_work);
        } else {
          BoxEightRowsWide<false>(rows, outs, w, lo, n, r, k, edge_mask, inside_or, rows_work);
        }
      }
    }
    for (; li < dr.bottom; ++li) {
      const uint32_t* row = src.Row(sr.top + (li - dy)) + sr.left;
      const uint32_t lp = row[0] & edge_mask, rp = row[w - 1] & edge_mask;
      BoxLine(row + (lo + in_begin), value(lp), counted(lp) != 0, value(rp), counted(rp) != 0, in_begin, in_end, m,
              r, k, src_alpha, inside_or, div, dst.Row(li) + dr.left, work);
    }
    return true;
  }

  // Down the columns: one running sum per column, swept row by row in memory
  // order; the row leaving the window is taken out in the same sweep as the
  // next one enters. A pass whose destination is its own source reads rows
  // the pass has already written, so its sums can leave the lanes' range:
  // the general code runs it.
  if (dst.Pixels() == src.Pixels()) return false;
  const int32_t cols = dr.Width();
  const int32_t col0 = sr.left + (dr.left - dx);
  std::vector<uint32_t> top(static_cast<size_t>(cols)), bottom(top.size());
  for (int32_t i = 0; i < cols; ++i) {
    top[i] = src.GetPixel(col0 + i, sr.top) & edge_mask;
    bottom[i] = src.GetPixel(col0 + i, sr.bottom - 1) & edge_mask;
  }
  const bool wide = BlurWide();
  auto row_of = [&](int64_t q) {
    return q < 0 ? top.data() : q >= h ? bottom.data() : src.Row(sr.top + static_cast<int32_t>(q)) + col0;
  };
  auto or_of = [&](int64_t q) { return (q < 0 || q >= h) ? 0u : inside_or; };
  // The window's row sequence: rows [pos_begin − r, pos_end + r), each with
  // whether it holds uncounted pixels (alpha 0, with alpha only). Count work
  // is done only for the steps where the entering or leaving row holds some;
  // the other steps leave every count as it was.
  const int32_t pos_begin = dr.top - dy, pos_end = dr.bottom - dy;
  const int32_t init = 2 * r, outputs = pos_end - pos_begin;
  const int64_t q_first = int64_t{pos_begin} - r;
  const size_t total = static_cast<size_t>(init) + static_cast<size_t>(outputs);
  std::vector<const uint32_t*> rows(total);
  std::vector<uint32_t> ors(total);
  std::vector<uint8_t> holey(total, 0);
  std::vector<uint32_t*> outs(static_cast<size_t>(outputs));
  const uint8_t top_holes = src_alpha && HasClearPixel(top.data(), cols);
  const uint8_t bottom_holes = src_alpha && HasClearPixel(bottom.data(), cols);
  for (size_t t = 0; t < total; ++t) {
    const int64_t q = q_first + static_cast<int64_t>(t);
    rows[t] = row_of(q);
    ors[t] = or_of(q);
    // Whether source rows hold clear pixels is found out as the sweep comes to them.
    holey[t] = !src_alpha ? 0 : q < 0 ? top_holes : q >= h ? bottom_holes : 2;
  }
  RowHoles scan{rows.data(), holey.data(), cols, static_cast<int32_t>(total)};
  for (int32_t o = 0; o < outputs; ++o) outs[o] = dst.Row(dy + pos_begin + o) + dr.left;
  if (BlurWidest()) {
    // From the bottom up: the window is the same both ways, and the rows
    // last written (by a horizontal pass just before, the usual case) are
    // the ones still at hand.
    std::reverse(rows.begin(), rows.end());
    std::reverse(ors.begin(), ors.end());
    std::reverse(outs.begin(), outs.end());
    blur_widest::BoxColumns(rows.data(), ors.data(), init, outputs, outs.data(), cols, r, src_alpha);
    return true;
  }
  // Sixteen columns at a time with the sums in registers, where the
  // processor has AVX2; the remaining columns in one sweep down the rows.
  int32_t done = 0;
  if (wide) {
    const std::vector<uint32_t> zeros(static_cast<size_t>(cols), 0);
    std::vector<const uint32_t*> leave(static_cast<size_t>(outputs));
    std::vector<uint32_t> leave_ors(leave.size(), 0);
    for (int32_t o = 0; o < outputs; ++o) {
      leave[static_cast<size_t>(o)] = o > 0 ? rows[static_cast<size_t>(o) - 1] : zeros.data();
      if (o > 0) leave_ors[static_cast<size_t>(o)] = ors[static_cast<size_t>(o) - 1];
    }
    const StripRows strip{rows.data(), ors.data(), holey.data(), init,           outputs,
                          outs.data(), zeros.data(), leave.data(), leave_ors.data()};
    StripProgress progress;
    done = src_alpha ? BoxStripsWide<true>(strip, cols, span, k, &scan, progress, outputs)
                     : BoxStripsWide<false>(strip, cols, span, k, nullptr, progress, outputs);
  }
  if (src_alpha) scan.ScanTo(static_cast<int32_t>(total));
  if (done == cols) return true;
  ColumnLanes rest(rows.data(), ors.data(), holey.data(), outs.data(), done, cols - done, init, span, k, src_alpha,
                   wide);
  rest.To(outputs);
  return true;
}

#else

bool BoxPassLanes(bool, PixelBuffer&, int32_t, int32_t, const PixelBuffer&, const RectI&, const RectI&, int32_t,
                  uint8_t) {
  return false;
}

#endif

// One blur pass of a type over lines of the source rectangle.
void RunPass(BlurType type, bool horizontal, PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src,
             const RectI* src_rect, int32_t r, uint8_t overflow) {
  if (!dst.IsCreated() || !src.IsCreated() || r < 0) return;
  r = std::min(r, kMaxBlurRadius);
  RectI sr = src.Bounds();
  if (src_rect != nullptr && !IntersectRect(sr, *src_rect, src.Bounds())) return;
  if (sr.IsEmpty()) return;
  const int32_t w = sr.Width(), h = sr.Height();
  const int32_t e = overflow ? r : 0;
  RectI dr = horizontal ? RectI(dx - e, dy, dx + w + e, dy + h) : RectI(dx, dy - e, dx + w, dy + h + e);
  if (!IntersectRect(dr, dr, dst.Bounds())) return;

  const bool src_alpha = src.HasAlpha();
  const uint32_t edge_mask = overflow ? 0x00FFFFFFu : 0xFFFFFFFFu;
  const uint32_t inside_or = (overflow && !src_alpha) ? 0xFF000000u : 0u;
  auto counts = [&](uint32_t p) { return !src_alpha || (p >> 24) > 0; };

  if (type == BlurType::kBox && BoxPassLanes(horizontal, dst, dx, dy, src, sr, dr, r, overflow)) return;

  if (type == BlurType::kBox && !horizontal) {
    // "Box" down the columns, swept row by row with one running sum per
    // column (the same sums as column by column, read in memory order).
    const int32_t cols = dr.Width();
    const int64_t window = 2 * static_cast<int64_t>(r) + 1;
    const int32_t k = static_cast<int32_t>(65535 / window);
    std::vector<int32_t> top(static_cast<size_t>(cols) * kChannels), bottom(top.size()), sum(top.size(), 0);
    std::vector<int32_t> row_values(top.size());
    auto split = [&](uint32_t p, int32_t* e) {
      if (counts(p)) {
        e[0] = static_cast<int32_t>(p >> 24);
        e[1] = static_cast<int32_t>((p >> 16) & 0xFF);
        e[2] = static_cast<int32_t>((p >> 8) & 0xFF);
        e[3] = static_cast<int32_t>(p & 0xFF);
        e[4] = 1;
      } else {
        for (int c = 0; c < kChannels; ++c) e[c] = 0;
      }
    };
    const int32_t col0 = sr.left + (dr.left - dx);
    for (int32_t i = 0; i < cols; ++i) {
      split(src.GetPixel(col0 + i, sr.top) & edge_mask, &top[static_cast<size_t>(i) * kChannels]);
      split(src.GetPixel(col0 + i, sr.bottom - 1) & edge_mask, &bottom[static_cast<size_t>(i) * kChannels]);
    }
    // The values of source row q (in the source rectangle's frame) for every column.
    auto values = [&](int64_t q) -> const int32_t* {
      if (q < 0) return top.data();
      if (q >= h) return bottom.data();
      const uint32_t* row = src.Row(sr.top + static_cast<int32_t>(q)) + col0;
      for (int32_t i = 0; i < cols; ++i) split(row[i] | inside_or, &row_values[static_cast<size_t>(i) * kChannels]);
      return row_values.data();
    };
    const int32_t pos_begin = dr.top - dy, pos_end = dr.bottom - dy;
    const size_t total = top.size();
    for (int64_t q = int64_t{pos_begin} - r; q < int64_t{pos_begin} + r; ++q) {
      const int32_t* v = values(q);
      for (size_t j = 0; j < total; ++j) sum[j] += v[j];
    }
    for (int32_t pos = pos_begin; pos < pos_end; ++pos) {
      const int32_t* enter = values(int64_t{pos} + r);
      for (size_t j = 0; j < total; ++j) sum[j] += enter[j];
      uint32_t* out = dst.Row(dy + pos) + dr.left;
      for (int32_t i = 0; i < cols; ++i) {
        const int32_t* e = &sum[static_cast<size_t>(i) * kChannels];
        uint32_t result = 0;
        if (e[4] == window) {
          result = Join((e[0] * k) >> 16, (e[1] * k) >> 16, (e[2] * k) >> 16, (e[3] * k) >> 16);
        } else if (e[4] > 0) {
          result = Join((e[0] * k) >> 16, e[1] / e[4], e[2] / e[4], e[3] / e[4]);
        }
        out[i] = result;
      }
      const int32_t* leave = values(int64_t{pos} - r);
      for (size_t j = 0; j < total; ++j) sum[j] -= leave[j];
    }
    return;
  }

  const int32_t n = horizontal ? w : h;
  LineValues line;
  line.n = n;
  for (int c = 0; c < kChannels; ++c) {
    line.v[c].assign(n, 0);
    line.p1[c].assign(n + 1, 0);
    line.p2[c].assign(n + 2, 0);
  }
  const int64_t window = 2 * static_cast<int64_t>(r) + 1;
  const int64_t box_k = 65535 / window;
  const int64_t stack_t = (static_cast<int64_t>(r) + 1) * (r + 1);
  int64_t gaus_t = stack_t;
  for (int64_t i = 1; i <= r; ++i) gaus_t += 2 * i * i;

  // Lines: rows for A, columns for B; positions along the line are in the
  // source rectangle's frame.
  const int32_t line_begin = horizontal ? dr.top : dr.left;
  const int32_t line_end = horizontal ? dr.bottom : dr.right;
  const int32_t pos_begin = horizontal ? dr.left - dx : dr.top - dy;
  const int32_t pos_end = horizontal ? dr.right - dx : dr.bottom - dy;
  std::vector<uint32_t> out(pos_end - pos_begin);
  std::vector<int32_t> ext;

  for (int32_t li = line_begin; li < line_end; ++li) {
    // Read the source line.
    const int32_t s = horizontal ? sr.top + (li - dy) : sr.left + (li - dx);
    auto read = [&](int32_t q) -> uint32_t {
      return horizontal ? src.GetPixel(sr.left + q, s) : src.GetPixel(s, sr.top + q);
    };
    int64_t vals[kChannels];
    const uint32_t lp = read(0) & edge_mask;
    const uint32_t rp = read(n - 1) & edge_mask;
    Split(lp, counts(lp), line.left);
    Split(rp, counts(rp), line.right);
    // "Box" over a window of moderate size: one running sum along the line.
    const int64_t ext_count = int64_t{pos_end - pos_begin} + 2 * int64_t{r};
    if (type == BlurType::kBox && ext_count <= (int64_t{1} << 22)) {
      const int64_t lo = int64_t{pos_begin} - r;
      ext.resize(static_cast<size_t>(ext_count) * kChannels);
      for (int64_t q = 0; q < ext_count; ++q) {
        const int64_t at = lo + q;
        int32_t* e = &ext[q * kChannels];
        if (at < 0 || at >= n) {
          const int64_t* edge = at < 0 ? line.left : line.right;
          for (int c = 0; c < kChannels; ++c) e[c] = static_cast<int32_t>(edge[c]);
          continue;
        }
        const uint32_t p = read(static_cast<int32_t>(at)) | inside_or;
        if (counts(p)) {
          e[0] = static_cast<int32_t>(p >> 24);
          e[1] = static_cast<int32_t>((p >> 16) & 0xFF);
          e[2] = static_cast<int32_t>((p >> 8) & 0xFF);
          e[3] = static_cast<int32_t>(p & 0xFF);
          e[4] = 1;
        } else {
          for (int c = 0; c < kChannels; ++c) e[c] = 0;
        }
      }
      int32_t sum[kChannels] = {};
      for (int64_t q = 0; q < 2 * int64_t{r}; ++q)
        for (int c = 0; c < kChannels; ++c) sum[c] += ext[q * kChannels + c];
      const int32_t k = static_cast<int32_t>(box_k);
      for (int32_t pos = pos_begin; pos < pos_end; ++pos) {
        const int32_t* enter = &ext[(static_cast<int64_t>(pos - pos_begin) + 2 * int64_t{r}) * kChannels];
        for (int c = 0; c < kChannels; ++c) sum[c] += enter[c];
        uint32_t result = 0;
        if (sum[4] == window) {
          result = Join((sum[0] * k) >> 16, (sum[1] * k) >> 16, (sum[2] * k) >> 16, (sum[3] * k) >> 16);
        } else if (sum[4] > 0) {
          result = Join((sum[0] * k) >> 16, sum[1] / sum[4], sum[2] / sum[4], sum[3] / sum[4]);
        }
        out[pos - pos_begin] = result;
        const int32_t* leave = &ext[static_cast<int64_t>(pos - pos_begin) * kChannels];
        for (int c = 0; c < kChannels; ++c) sum[c] -= leave[c];
      }
    } else {
    for (int32_t q = 0; q < n; ++q) {
      const uint32_t p = read(q) | inside_or;
      Split(p, counts(p), vals);
      for (int c = 0; c < kChannels; ++c) line.v[c][q] = vals[c];
    }
    if (type != BlurType::kGaus) {
      for (int c = 0; c < kChannels; ++c) {
        for (int32_t q = 0; q < n; ++q) line.p1[c][q + 1] = line.p1[c][q] + line.v[c][q];
        for (int32_t q = 0; q <= n; ++q) line.p2[c][q + 1] = line.p2[c][q] + line.p1[c][q];
      }
    }

    for (int32_t pos = pos_begin; pos < pos_end; ++pos) {
      int64_t sum[kChannels];
      if (type == BlurType::kBox) {
        for (int c = 0; c < kChannels; ++c) sum[c] = line.P1(c, int64_t{pos} + r + 1) - line.P1(c, int64_t{pos} - r);
      } else if (type == BlurType::kStack) {
        for (int c = 0; c < kChannels; ++c) {
          const int64_t mid = line.P2(c, int64_t{pos} + 1);
          sum[c] = (line.P2(c, int64_t{pos} + r + 2) - mid) - (mid - line.P2(c, int64_t{pos} - r));
        }
      } else {
        for (int c = 0; c < kChannels; ++c) sum[c] = 0;
        for (int64_t d = -r; d <= r; ++d) {
          const int64_t wt = (r + 1 - (d < 0 ? -d : d)) * (r + 1 - (d < 0 ? -d : d));
          for (int c = 0; c < kChannels; ++c) sum[c] += wt * line.At(c, pos + d);
        }
      }
      uint32_t result = 0;
      if (sum[4] > 0) {
        if (type == BlurType::kBox) {
          if (sum[4] == window) {
            result = Join((sum[0] * box_k) >> 16, (sum[1] * box_k) >> 16, (sum[2] * box_k) >> 16,
                          (sum[3] * box_k) >> 16);
          } else {
            result = Join((sum[0] * box_k) >> 16, sum[1] / sum[4], sum[2] / sum[4], sum[3] / sum[4]);
          }
        } else {
          const int64_t t = type == BlurType::kStack ? stack_t : gaus_t;
          result = Join(sum[0] / t, sum[1] / sum[4], sum[2] / sum[4], sum[3] / sum[4]);
        }
      }
      out[pos - pos_begin] = result;
    }
    }
    if (horizontal) {
      std::copy(out.begin(), out.end(), dst.Row(li) + dr.left);
    } else {
      for (int32_t y = dr.top; y < dr.bottom; ++y) dst.Row(y)[li] = out[y - dr.top];
    }
  }
}

}  // namespace

void BlurPass(BlurType type, bool horizontal, PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src,
              const RectI* src_rect, int32_t r, uint8_t overflow) {
  RunPass(type, horizontal, dst, dx, dy, src, src_rect, r, overflow);
}

void BlurPass1A(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kBox, true, dst, dx, dy, src, src_rect, r, overflow);
}
void BlurPass1B(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kBox, false, dst, dx, dy, src, src_rect, r, overflow);
}
void BlurPass2A(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kStack, true, dst, dx, dy, src, src_rect, r, overflow);
}
void BlurPass2B(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kStack, false, dst, dx, dy, src, src_rect, r, overflow);
}
void BlurPass3A(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kGaus, true, dst, dx, dy, src, src_rect, r, overflow);
}
void BlurPass3B(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kGaus, false, dst, dx, dy, src, src_rect, r, overflow);
}

namespace {

#if defined(__x86_64__)
// Both "Box" passes of BlurImage with the 512-bit code, taken together: the
// horizontal pass writes the middle picture sixteen rows at a time, into a
// ring of rows, just ahead of the vertical pass that reads them. The middle
// rows are written and read while in the cache, where the two passes one
// after the other wrote a whole middle picture (fetching each of its lines
// first) and read it back: measured at 800 x 600, radius 4, 0-10% less time
// (the most where other work competes for memory) and a ring of 112 rows in
// place of 600. The same kernels and the same pixels as RunPass's two
// passes (the horizontal pass into the middle picture at ex, then the
// vertical pass from it to the destination at dx - ex); false where those
// would not both take the 512-bit code, or where the destination is the
// source (whose rows the vertical pass would overwrite before the horizontal
// one read them). Middle rows that no output needs are not made.
bool BoxImageWidest(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI& sr, int32_t rx,
                    int32_t ry, uint8_t overflow, int32_t ex) {
  ry = std::min(ry, kMaxBlurRadius);
  if (rx > kBoxLaneRadius || ry > kBoxLaneRadius || !GetKernelPaths().simd || !KernelSimdAvailable() ||
      !BlurWidest() || !dst.IsCreated() || dst.Pixels() == src.Pixels()) {
    return false;
  }
  const int32_t w = sr.Width(), h = sr.Height(), tw = w + 2 * ex;
  // The middle rows in a ring: row q at ring row q mod `ring`, enough for
  // the rows a block of outputs reads and the group of sixteen written ahead
  // of it (so that the rows written are ones still in the cache, not new
  // memory to be fetched first).
  constexpr int32_t kBlock = 64;
  const int32_t init = 2 * ry;
  const int32_t ring = std::min(h, (kBlock + init + 32 + 15) / 16 * 16);
  PixelBuffer temp;
  if (temp.Create(tw, ring) != PixelBuffer::kCreateOk) return false;
  auto middle_row = [&](int64_t q) { return temp.Row(static_cast<int32_t>(q % ring)); };
  const uint32_t edge_mask = overflow ? 0x00FFFFFFu : 0xFFFFFFFFu;
  // The horizontal pass: every row of temp, from position -ex of the source
  // line (temp's width is w + 2 ex).
  const bool src_alpha = src.HasAlpha();
  const uint32_t inside_or = (overflow && !src_alpha) ? 0xFF000000u : 0u;
  const int32_t m = tw + 2 * rx, lo = -ex - rx;
  const std::unique_ptr<uint32_t[]> turned(new uint32_t[static_cast<size_t>(blur_widest::TurnedWords(m))]);
  const std::unique_ptr<uint64_t[]> hole_words(new uint64_t[static_cast<size_t>(blur_widest::HoleWords(m))]);
  int32_t made = 0;  // rows of temp written
  auto make_to = [&](int32_t end) {
    end = std::min(end, h);
    for (; made < end; made += 16) {
      const int32_t nrows = std::min(16, h - made);
      const uint32_t* rows[16];
      uint32_t* outs[16];
      for (int32_t j = 0; j < nrows; ++j) {
        rows[j] = src.Row(sr.top + made + j) + sr.left;
        outs[j] = middle_row(made + j);
      }
      blur_widest::BoxRows(rows, outs, nrows, w, lo, tw, rx, src_alpha, edge_mask, inside_or, turned.get(),
                           hole_words.get());
    }
    made = std::min(made, h);
  };
  // The vertical pass, as RunPass lays it out for temp at dx - ex.
  const int32_t vx = dx - ex;
  const int32_t e = overflow ? ry : 0;
  RectI dr(vx, dy - e, vx + tw, dy + h + e);
  if (!IntersectRect(dr, dr, dst.Bounds())) return true;
  const bool temp_alpha = overflow || src_alpha;
  const uint32_t temp_or = (overflow && !temp_alpha) ? 0xFF000000u : 0u;
  const int32_t cols = dr.Width();
  const int32_t col0 = dr.left - vx;
  const int32_t pos_begin = dr.top - dy, pos_end = dr.bottom - dy;
  const int32_t outputs = pos_end - pos_begin;
  const int64_t q_first = int64_t{pos_begin} - ry;
  const size_t total = static_cast<size_t>(init) + static_cast<size_t>(outputs);
  // The edge rows beyond temp's first and last (filled once those are made).
  std::vector<uint32_t> top(static_cast<size_t>(cols)), bottom(top.size());
  std::vector<const uint32_t*> rows(total);
  std::vector<uint32_t> ors(total);
  std::vector<uint32_t*> outs(static_cast<size_t>(outputs));
  for (size_t t = 0; t < total; ++t) {
    const int64_t q = q_first + static_cast<int64_t>(t);
    rows[t] = q < 0 ? top.data() : q >= h ? bottom.data() : middle_row(q) + col0;
    ors[t] = (q < 0 || q >= h) ? 0u : temp_or;
  }
  for (int32_t o = 0; o < outputs; ++o) outs[static_cast<size_t>(o)] = dst.Row(dy + pos_begin + o) + dr.left;
  auto edge_row = [&](std::vector<uint32_t>& edge, int32_t y) {
    const uint32_t* row = middle_row(y) + col0;
    for (int32_t i = 0; i < cols; ++i) edge[static_cast<size_t>(i)] = row[i] & edge_mask;
  };
  bool top_done = false, bottom_done = false;
  blur_widest::BoxColumnSweep sweep(rows.data(), ors.data(), init, outs.data(), cols, ry, temp_alpha);
  // Blocks of outputs as long as the vertical sweep's own, each after the
  // rows it reads are written.
  for (int32_t o = 0; o < outputs;) {
    const int32_t o1 = std::min(o + kBlock, outputs);
    // Output o reads rows q_first + o .. q_first + o + init.
    const int64_t last = q_first + (o1 - 1) + init;
    if (!top_done && q_first + o < 0) {
      make_to(1);
      edge_row(top, 0);
      top_done = true;
    }
    make_to(static_cast<int32_t>(std::clamp<int64_t>(last + 1, 0, h)));
    if (!bottom_done && last >= h) {
      edge_row(bottom, h - 1);
      bottom_done = true;
    }
    sweep.To(o1);
    o = o1;
  }
  return true;
}

// Both "Box" passes of BlurImage with the 256-bit code, taken together as
// BoxImageWidest takes them: the horizontal pass writes the middle picture
// eight rows at a time into a ring of rows just ahead of the vertical pass,
// which reads them while they are still in the second-level cache. The two
// passes one after the other wrote a whole middle picture (cleared first) to
// memory beyond that cache and read it back down the columns, sixteen
// columns of a row at a time: measured at 800 x 600, radius 4, on a
// processor with a 512 KB second-level cache (AVX2, no AVX-512), about a
// fifth less time (3.4 to 3.6 full-screen alpha blits, against 4.1 to 5). The same
// kernels and the same pixels as RunPass's two passes (the horizontal pass
// into the middle picture at ex, then the vertical pass from it to the
// destination at dx - ex); false where those would not take the 256-bit
// code, or where the destination is the source.
bool BoxImageWide(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI& sr, int32_t rx,
                  int32_t ry, uint8_t overflow, int32_t ex) {
  ry = std::min(ry, kMaxBlurRadius);
  if (rx > kBoxLaneRadius || ry > kBoxLaneRadius || !GetKernelPaths().simd || !KernelSimdAvailable() ||
      !BlurWide() || !dst.IsCreated() || dst.Pixels() == src.Pixels()) {
    return false;
  }
  const int32_t w = sr.Width(), h = sr.Height(), tw = w + 2 * ex;
  // The middle rows in a ring: row q at ring row q mod `ring`, enough for
  // the rows a block of outputs reads (from the row leaving its first
  // window) and the group of eight written ahead of them.
  constexpr int32_t kBlock = 32;
  const int32_t init = 2 * ry;
  const int32_t ring = std::min(h, kBlock + init + 8);
  PixelBuffer temp;
  if (temp.Create(tw, ring) != PixelBuffer::kCreateOk) return false;
  auto middle_row = [&](int64_t q) { return temp.Row(static_cast<int32_t>(q % ring)); };
  const uint32_t edge_mask = overflow ? 0x00FFFFFFu : 0xFFFFFFFFu;
  // The horizontal pass: every row of temp, from position -ex of the source
  // line (temp's width is w + 2 ex), as BoxPassLanes runs it.
  const bool src_alpha = src.HasAlpha();
  const uint32_t inside_or = (overflow && !src_alpha) ? 0xFF000000u : 0u;
  const bool temp_alpha = overflow || src_alpha;
  const int32_t m = tw + 2 * rx, lo = -ex - rx;
  const int32_t in_begin = std::clamp(-lo, 0, m), in_end = std::clamp(w - lo, in_begin, m);
  const int32_t span_x = 2 * rx + 1, k_x = 65535 / span_x;
  const CountDivisors div_x(span_x);
  BoxRowsWork rows_work;
  BoxLineWork line_work;
  // Whether each middle row made eight at a time holds a clear pixel, from
  // the horizontal pass's outputs (2: not known).
  std::vector<uint8_t> made_clear(static_cast<size_t>(h), 2);
  int32_t made = 0;  // rows of temp written
  auto make_to = [&](int32_t end) {
    end = std::min(end, h);
    while (made < end) {
      if (made + 8 <= h) {
        const uint32_t* rows8[8];
        uint32_t* outs8[8];
        for (int32_t j = 0; j < 8; ++j) {
          rows8[j] = src.Row(sr.top + made + j) + sr.left;
          outs8[j] = middle_row(made + j);
        }
        // (The clear outputs matter only where the middle picture has alpha.)
        uint32_t clear = 0;
        if (src_alpha) {
          BoxEightRowsWide<true, true>(rows8, outs8, w, lo, tw, rx, k_x, edge_mask, inside_or, rows_work, &clear);
        } else if (temp_alpha) {
          BoxEightRowsWide<false, true>(rows8, outs8, w, lo, tw, rx, k_x, edge_mask, inside_or, rows_work, &clear);
        } else {
          BoxEightRowsWide<false>(rows8, outs8, w, lo, tw, rx, k_x, edge_mask, inside_or, rows_work);
        }
        for (int32_t j = 0; j < 8; ++j) made_clear[static_cast<size_t>(made + j)] = (clear >> j) & 1;
        made += 8;
        continue;
      }
      const uint32_t* row = src.Row(sr.top + made) + sr.left;
      const uint32_t lp = row[0] & edge_mask, rp = row[w - 1] & edge_mask;
      const bool lc = !src_alpha || (lp >> 24) != 0, rc = !src_alpha || (rp >> 24) != 0;
      BoxLine(row + (lo + in_begin), lc ? lp : 0u, lc, rc ? rp : 0u, rc, in_begin, in_end, m, rx, k_x, src_alpha,
              inside_or, div_x, middle_row(made), line_work);
      ++made;
    }
  };
  // The vertical pass, as RunPass lays it out for temp at dx - ex.
  const int32_t vx = dx - ex;
  const int32_t e = overflow ? ry : 0;
  RectI dr(vx, dy - e, vx + tw, dy + h + e);
  if (!IntersectRect(dr, dr, dst.Bounds())) return true;
  const uint32_t temp_or = (overflow && !temp_alpha) ? 0xFF000000u : 0u;
  const int32_t cols = dr.Width();
  const int32_t col0 = dr.left - vx;
  const int32_t pos_begin = dr.top - dy, pos_end = dr.bottom - dy;
  const int32_t outputs = pos_end - pos_begin;
  const int64_t q_first = int64_t{pos_begin} - ry;
  const int32_t total = init + outputs;
  const int32_t span = 2 * ry + 1, k = 65535 / span;
  // The edge rows beyond temp's first and last (filled once those are made).
  std::vector<uint32_t> top(static_cast<size_t>(cols)), bottom(top.size());
  const std::vector<uint32_t> zeros(top.size(), 0);
  std::vector<const uint32_t*> rows(static_cast<size_t>(total));
  std::vector<uint32_t> ors(rows.size());
  // Whether window rows hold clear pixels: found out on the way for temp's
  // rows (2), set for the edge rows when they are filled.
  std::vector<uint8_t> holey(rows.size(), 0);
  std::vector<uint32_t*> outs(static_cast<size_t>(outputs));
  std::vector<const uint32_t*> leave(outs.size());
  std::vector<uint32_t> leave_ors(outs.size(), 0);
  for (int32_t t = 0; t < total; ++t) {
    const int64_t q = q_first + t;
    rows[static_cast<size_t>(t)] = q < 0 ? top.data() : q >= h ? bottom.data() : middle_row(q) + col0;
    ors[static_cast<size_t>(t)] = (q < 0 || q >= h) ? 0u : temp_or;
    holey[static_cast<size_t>(t)] = (temp_alpha && q >= 0 && q < h) ? 2 : 0;
  }
  for (int32_t o = 0; o < outputs; ++o) {
    outs[static_cast<size_t>(o)] = dst.Row(dy + pos_begin + o) + dr.left;
    leave[static_cast<size_t>(o)] = o > 0 ? rows[static_cast<size_t>(o) - 1] : zeros.data();
    if (o > 0) leave_ors[static_cast<size_t>(o)] = ors[static_cast<size_t>(o) - 1];
  }
  // An edge row filled from temp's row y, and the window rows it stands for
  // marked (q below 0 for the top one, h and beyond for the bottom one).
  auto edge_row = [&](std::vector<uint32_t>& edge, int32_t y, bool below) {
    const uint32_t* row = middle_row(y) + col0;
    for (int32_t i = 0; i < cols; ++i) edge[static_cast<size_t>(i)] = row[i] & edge_mask;
    const uint8_t holes = temp_alpha && HasClearPixel(edge.data(), cols);
    for (int32_t t = 0; t < total; ++t) {
      const int64_t q = q_first + t;
      if (below ? q < 0 : q >= h) holey[static_cast<size_t>(t)] = holes;
    }
  };
  // Whether each middle row holds clear pixels is known as soon as it is
  // made: the column sweep then knows every row it reads and needs not
  // gather the least bytes of the rows on its way (whose registers the sums
  // then no longer share). Where the sweep reads the whole row, the
  // horizontal pass tells it; else the row is looked at while still in the
  // cache.
  const bool whole_rows = col0 == 0 && cols == tw;
  int32_t marked = 0;  // rows of temp looked at
  auto mark_made = [&] {
    for (; marked < made; ++marked) {
      const int64_t t = marked - q_first;
      if (t >= 0 && t < total) {
        const uint8_t known = made_clear[static_cast<size_t>(marked)];
        holey[static_cast<size_t>(t)] =
            temp_alpha && (whole_rows && known != 2 ? known != 0 : HasClearPixel(middle_row(marked) + col0, cols));
      }
    }
  };
  RowHoles scan{rows.data(), holey.data(), cols, total};
  const StripRows strip{rows.data(), ors.data(),   holey.data(), init,           outputs,
                        outs.data(), zeros.data(), leave.data(), leave_ors.data()};
  StripProgress progress;
  const int32_t done = cols / 16 * 16;
  ColumnLanes rest(rows.data(), ors.data(), holey.data(), outs.data(), done, cols - done, init, span, k, temp_alpha,
                   true);
  bool top_done = false, bottom_done = false;
  for (int32_t o = 0; o < outputs;) {
    const int32_t o1 = std::min(o + kBlock, outputs);
    // Output o reads rows q_first + o .. q_first + o + init.
    const int64_t last = q_first + (o1 - 1) + init;
    if (!top_done && q_first + o < 0) {
      make_to(1);
      mark_made();
      edge_row(top, 0, true);
      top_done = true;
    }
    make_to(static_cast<int32_t>(std::clamp<int64_t>(last + 1, 0, h)));
    mark_made();
    if (!bottom_done && last >= h) {
      edge_row(bottom, h - 1, false);
      bottom_done = true;
    }
    if (temp_alpha) {
      BoxStripsWide<true>(strip, cols, span, k, &scan, progress, o1);
    } else {
      BoxStripsWide<false>(strip, cols, span, k, nullptr, progress, o1);
    }
    if (done < cols) {
      if (temp_alpha) scan.ScanTo(o1 + init);
      rest.To(o1);
    }
    o = o1;
  }
  return true;
}
#endif

}  // namespace

void BlurImage(BlurType type, PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src,
               const RectI* src_rect, int32_t radius_x, int32_t radius_y, uint8_t overflow) {
  if (radius_x <= 0 && radius_y <= 0) return;
  if (radius_y <= 0) return RunPass(type, true, dst, dx, dy, src, src_rect, radius_x, overflow);
  if (radius_x <= 0) return RunPass(type, false, dst, dx, dy, src, src_rect, radius_y, overflow);
  if (!src.IsCreated()) return;
  RectI sr = src.Bounds();
  if (src_rect != nullptr && !IntersectRect(sr, *src_rect, src.Bounds())) return;
  const int32_t rx = std::min(radius_x, kMaxBlurRadius);
  const int64_t ex = overflow ? rx : 0;
  const int64_t tw = sr.Width() + 2 * ex;
  if (tw > INT32_MAX / 2) return;
#if defined(__x86_64__)
  if (type == BlurType::kBox && BoxImageWidest(dst, dx, dy, src, sr, rx, radius_y, overflow, static_cast<int32_t>(ex))) {
    return;
  }
  if (type == BlurType::kBox && BoxImageWide(dst, dx, dy, src, sr, rx, radius_y, overflow, static_cast<int32_t>(ex))) {
    return;
  }
#endif
  PixelBuffer temp;
  if (temp.Create(static_cast<int32_t>(tw), sr.Height()) != PixelBuffer::kCreateOk) return;
  temp.Fill(0);
  temp.SetHasAlpha(overflow || src.HasAlpha());
  RunPass(type, true, temp, static_cast<int32_t>(ex), 0, src, &sr, rx, overflow);
  RunPass(type, false, dst, dx - static_cast<int32_t>(ex), dy, temp, nullptr, radius_y, overflow);
}

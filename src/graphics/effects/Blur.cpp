#include "graphics/effects/Blur.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "graphics/PixelBuffer.h"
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

// Window sums of one line: out[i] from ext[i .. i + 2r] (m = out count + 2r
// values). counted: one byte per value (null when every value counts).
void BoxLine(const uint32_t* ext, const uint8_t* counted, int32_t m, int32_t r, int32_t k, uint32_t* out,
             std::vector<uint64_t>& prefix, std::vector<int32_t>& count_prefix, const CountDivisors& div) {
  prefix.resize(static_cast<size_t>(m) + 2);
  uint64_t* P = prefix.data();
  P[0] = 0;
  const __m128i z = _mm_setzero_si128();
  __m128i carry = _mm_setzero_si128();
  int32_t q = 0;
  for (; q + 2 <= m; q += 2) {
    __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ext + q)), z);
    x = _mm_add_epi16(x, _mm_slli_si128(x, 8));
    x = _mm_add_epi16(x, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P + q + 1), x);
    carry = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 2, 3, 2));
  }
  for (; q < m; ++q) {
    __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(ext[q])), z);
    x = _mm_add_epi16(x, carry);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(P + q + 1), x);
    carry = _mm_unpacklo_epi64(x, x);
  }
  const int32_t n = m - 2 * r;
  const int32_t span = 2 * r + 1;
  const __m128i kv = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)));
  int32_t i = 0;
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
  if (counted == nullptr) return;
  count_prefix.resize(static_cast<size_t>(m) + 1);
  int32_t* C = count_prefix.data();
  C[0] = 0;
  for (q = 0; q < m; ++q) C[q + 1] = C[q] + counted[q];
  if (C[m] == m) return;  // every value counts
  // Four windows a step are checked for a full count.
  const __m128i full = _mm_set1_epi32(span);
  for (i = 0; i < n; i += 4) {
    if (i + 4 <= n) {
      const __m128i c = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(C + i + span)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(C + i)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(c, full)) == 0xFFFF) continue;
    }
    for (int32_t j = i; j < i + 4 && j < n; ++j) {
      const int32_t c = C[j + span] - C[j];
      if (c != span) out[j] = PartialBoxPixel(P[j + span], P[j], c, k, div);
    }
  }
}

// One row's values for the column sums added to (sign 1) or taken from
// (sign −1) the running sums: four lanes per column.
inline void AddRow(uint16_t* sum, const uint32_t* v, int32_t cols, bool add) {
  const __m128i z = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= cols; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    __m128i* s = reinterpret_cast<__m128i*>(sum + 4 * static_cast<size_t>(i));
    const __m128i lo = _mm_unpacklo_epi8(x, z), hi = _mm_unpackhi_epi8(x, z);
    const __m128i s0 = _mm_loadu_si128(s), s1 = _mm_loadu_si128(s + 1);
    _mm_storeu_si128(s, add ? _mm_add_epi16(s0, lo) : _mm_sub_epi16(s0, lo));
    _mm_storeu_si128(s + 1, add ? _mm_add_epi16(s1, hi) : _mm_sub_epi16(s1, hi));
  }
  for (; i < cols; ++i) {
    for (int c = 0; c < 4; ++c) {
      const uint16_t b = static_cast<uint16_t>((v[i] >> (8 * c)) & 0xFF);
      uint16_t& d = sum[4 * static_cast<size_t>(i) + c];
      d = static_cast<uint16_t>(add ? d + b : d - b);
    }
  }
}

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
    std::vector<uint32_t> ext(static_cast<size_t>(m));
    std::vector<uint8_t> cnt(src_alpha ? static_cast<size_t>(m) : 0);
    std::vector<uint64_t> prefix;
    std::vector<int32_t> count_prefix;
    // The part of the extended line that lies inside the source line.
    const int32_t in_begin = std::clamp(-lo, 0, m), in_end = std::clamp(w - lo, in_begin, m);
    for (int32_t li = dr.top; li < dr.bottom; ++li) {
      const uint32_t* row = src.Row(sr.top + (li - dy)) + sr.left;
      const uint32_t lp = row[0] & edge_mask, rp = row[w - 1] & edge_mask;
      const uint32_t lv = value(lp), rv = value(rp);
      for (int32_t q = 0; q < in_begin; ++q) ext[q] = lv;
      for (int32_t q = in_end; q < m; ++q) ext[q] = rv;
      const uint32_t* from = row + (lo + in_begin);
      if (src_alpha) {
        for (int32_t q = in_begin; q < in_end; ++q) {
          const uint32_t p = from[q - in_begin];
          ext[q] = (p >> 24) != 0 ? p : 0u;
          cnt[q] = (p >> 24) != 0;
        }
        std::memset(cnt.data(), counted(lp), static_cast<size_t>(in_begin));
        std::memset(cnt.data() + in_end, counted(rp), static_cast<size_t>(m - in_end));
      } else {
        for (int32_t q = in_begin; q < in_end; ++q) ext[q] = from[q - in_begin] | inside_or;
      }
      BoxLine(ext.data(), src_alpha ? cnt.data() : nullptr, m, r, k, dst.Row(li) + dr.left, prefix,
              count_prefix, div);
    }
    return true;
  }

  // Down the columns: one running sum per column, swept row by row in memory
  // order (rows are read again as they leave the window, as the general code
  // does).
  const int32_t cols = dr.Width();
  const int32_t col0 = sr.left + (dr.left - dx);
  std::vector<uint32_t> top(static_cast<size_t>(cols)), bottom(top.size()), row_values(top.size());
  std::vector<uint8_t> top_c(src_alpha ? top.size() : 0), bottom_c(top_c.size()), row_c(top_c.size());
  std::vector<uint16_t> sum(4 * top.size() + 8, 0);
  std::vector<uint16_t> count(src_alpha ? top.size() + 8 : 0, 0);
  for (int32_t i = 0; i < cols; ++i) {
    const uint32_t t = src.GetPixel(col0 + i, sr.top) & edge_mask;
    const uint32_t b = src.GetPixel(col0 + i, sr.bottom - 1) & edge_mask;
    top[i] = value(t);
    bottom[i] = value(b);
    if (src_alpha) {
      top_c[i] = counted(t);
      bottom_c[i] = counted(b);
    }
  }
  // The values (and counted flags) of source row q in the source rectangle's frame.
  const uint8_t* flags = nullptr;
  auto values = [&](int64_t q) -> const uint32_t* {
    if (q < 0) {
      flags = top_c.data();
      return top.data();
    }
    if (q >= h) {
      flags = bottom_c.data();
      return bottom.data();
    }
    const uint32_t* row = src.Row(sr.top + static_cast<int32_t>(q)) + col0;
    flags = row_c.data();
    if (src_alpha) {
      for (int32_t i = 0; i < cols; ++i) {
        const uint32_t p = row[i];
        row_values[i] = (p >> 24) != 0 ? p : 0u;
        row_c[i] = (p >> 24) != 0;
      }
      return row_values.data();
    }
    if (inside_or == 0) return row;
    for (int32_t i = 0; i < cols; ++i) row_values[i] = row[i] | inside_or;
    return row_values.data();
  };
  auto add = [&](int64_t q, bool plus) {
    const uint32_t* v = values(q);
    AddRow(sum.data(), v, cols, plus);
    if (src_alpha) {
      const __m128i z = _mm_setzero_si128();
      int32_t i = 0;
      for (; i + 8 <= cols; i += 8) {
        __m128i* c = reinterpret_cast<__m128i*>(count.data() + i);
        const __m128i f = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags + i)), z);
        const __m128i v = _mm_loadu_si128(c);
        _mm_storeu_si128(c, plus ? _mm_add_epi16(v, f) : _mm_sub_epi16(v, f));
      }
      for (; i < cols; ++i) count[i] = static_cast<uint16_t>(plus ? count[i] + flags[i] : count[i] - flags[i]);
    }
  };
  const int32_t pos_begin = dr.top - dy, pos_end = dr.bottom - dy;
  for (int64_t q = int64_t{pos_begin} - r; q < int64_t{pos_begin} + r; ++q) add(q, true);
  const __m128i kv = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)));
  for (int32_t pos = pos_begin; pos < pos_end; ++pos) {
    add(int64_t{pos} + r, true);
    uint32_t* out = dst.Row(dy + pos) + dr.left;
    int32_t i = 0;
    for (; i + 4 <= cols; i += 4) {
      const __m128i* s = reinterpret_cast<const __m128i*>(sum.data() + 4 * static_cast<size_t>(i));
      const __m128i a = _mm_mulhi_epu16(_mm_loadu_si128(s), kv);
      const __m128i b = _mm_mulhi_epu16(_mm_loadu_si128(s + 1), kv);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
    for (; i < cols; ++i) {
      const __m128i a = _mm_mulhi_epu16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sum.data() + 4 * static_cast<size_t>(i))), kv);
      out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
    }
    if (src_alpha) {
      // Eight columns a step are checked for a full count.
      const __m128i full = _mm_set1_epi16(static_cast<int16_t>(span));
      for (i = 0; i < cols; i += 8) {
        if (i + 8 <= cols &&
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(count.data() + i)),
                                              full)) == 0xFFFF) {
          continue;
        }
        for (int32_t j = i; j < i + 8 && j < cols; ++j) {
          if (count[j] == span) continue;
          uint64_t lanes;
          std::memcpy(&lanes, sum.data() + 4 * static_cast<size_t>(j), 8);
          out[j] = PartialBoxPixel(lanes, 0, count[j], k, div);
        }
      }
    }
    add(int64_t{pos} - r, false);
  }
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
  PixelBuffer temp;
  if (temp.Create(static_cast<int32_t>(tw), sr.Height()) != PixelBuffer::kCreateOk) return;
  temp.Fill(0);
  temp.SetHasAlpha(overflow || src.HasAlpha());
  RunPass(type, true, temp, static_cast<int32_t>(ex), 0, src, &sr, rx, overflow);
  RunPass(type, false, dst, dx - static_cast<int32_t>(ex), dy, temp, nullptr, radius_y, overflow);
}

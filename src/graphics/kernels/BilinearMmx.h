#pragma once
// The row driver of the "MMX" bilinear stretch with SIMD code (internal to
// the kernels). Included by KernelDispatch.h, so it is compiled once in each
// copy of the kernels (KERN_NS): the 256-bit copy mixes eight pixels a step
// where the baseline one mixes four.
//
// The "MMX" mix is two stages, each cut by a shift:
//   top    = (p00·(256 − wx) + p01·wx) >> 8,   bottom alike on row y0 + 1,
//   P      = (top·(256 − wy) + bottom·wy) >> 8.
// The first stage depends only on the source row and the destination column,
// so each source row is mixed horizontally once, at every destination column,
// into a row of whole pixels, and each destination row mixes two such rows.
// An enlargement reads each source row for several destination rows: the two
// last mixed rows are kept.
//
// The edge samples come out of the same stages: a column outside the clamp
// box is its clamped column at wx = 0 ((p·256) >> 8 = p, so top is the pixel
// itself and P the vertical two-point mix); a row outside is its clamped row
// at wy = 0 (P = (top·256) >> 8 = top, the horizontal two-point mix); both
// outside give the clamped pixel unmixed.
//
// Column weights and addresses are worked out once per call. With the steps
// the clipping produces (never negative) the columns left of the box form a
// prefix and those right of it a suffix; those are plain copies of the
// clamped pixel and stay out of the vector loop, which only sees columns whose
// two neighbours lie inside the box (so a 64-bit load of the pair never reads
// past the box, and so never past the image).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/kernels/KernelRows.h"

namespace KERN_NS {

#if defined(__x86_64__)

namespace {

// One channel pair mixed as the "MMX" code does: (a·(256 − w) + b·w) >> 8.
inline uint32_t MmxMixTwo(uint32_t p, uint32_t q, uint32_t w) {
  const uint32_t rb = ((p & 0xFF00FFu) * (256 - w) + (q & 0xFF00FFu) * w) >> 8;
  const uint32_t ag = ((p >> 8) & 0xFF00FFu) * (256 - w) + ((q >> 8) & 0xFF00FFu) * w;
  return (rb & 0xFF00FFu) | (ag & 0xFF00FF00u);
}

struct MmxColumns {
  std::vector<int32_t> left;     // left neighbour (the clamped column at an edge)
  std::vector<uint16_t> weight;  // wx repeated in the four lanes of each column
  int32_t inner_begin = 0;       // [inner_begin, inner_end): both neighbours inside
  int32_t inner_end = 0;
};

void MmxColumnTable(const BilinearSpan& sp, MmxColumns& c) {
  const int32_t w = sp.width;
  c.left.resize(static_cast<size_t>(w));
  c.weight.assign(4 * static_cast<size_t>(w) + 16, 0);
  int32_t first = -1, last = -1;
  bool gap = false;
  uint32_t x = static_cast<uint32_t>(sp.start_x);
  for (int32_t i = 0; i < w; ++i, x += static_cast<uint32_t>(sp.step_x)) {
    const int32_t x0 = static_cast<int32_t>(x) >> 16;
    if (x0 >= sp.xmin && x0 < sp.xmax) {
      const uint16_t wx = static_cast<uint16_t>((x >> 8) & 255);
      c.left[i] = x0;
      for (int k = 0; k < 4; ++k) c.weight[4 * static_cast<size_t>(i) + k] = wx;
      if (first < 0) first = i;
      if (last >= 0 && last != i - 1) gap = true;
      last = i;
    } else {
      c.left[i] = x0 < sp.xmin ? sp.xmin : sp.xmax;
    }
  }
  if (first < 0 || gap) {
    // No inner column, or edge columns between inner ones (not a mapping the
    // clipping makes): every column takes the scalar mix.
    c.inner_begin = c.inner_end = 0;
  } else {
    c.inner_begin = first;
    c.inner_end = last + 1;
  }
}

// One source row mixed horizontally at every destination column.
void MmxMixSourceRow(const uint32_t* row, const MmxColumns& c, int32_t w, uint32_t* out) {
  const int32_t* left = c.left.data();
  const uint16_t* weight = c.weight.data();
  for (int32_t i = 0; i < c.inner_begin; ++i) out[i] = row[left[i]];
  const __m128i z = _mm_setzero_si128();
  int32_t i = c.inner_begin;
  // (l·(256 − wx) + r·wx) >> 8 is computed as ((l << 8) + (r − l)·wx) >> 8:
  // the same number, which fits 16 unsigned bits, so the wrap-around of the
  // 16-bit lanes leaves it exact.
  auto two = [&](int32_t k) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + left[k]));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + left[k + 1]));
    // l0 r0 l1 r1 -> l0 l1 r0 r1
    const __m128i ab = _mm_shuffle_epi32(_mm_unpacklo_epi64(a, b), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i l = _mm_unpacklo_epi8(ab, z);
    const __m128i r = _mm_unpackhi_epi8(ab, z);
    const __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + 4 * static_cast<size_t>(k)));
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(l, 8), _mm_mullo_epi16(_mm_sub_epi16(r, l), wv)), 8);
  };
  for (; i + 4 <= c.inner_end; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(two(i), two(i + 2)));
  }
  for (; i < c.inner_end; ++i) out[i] = MmxMixTwo(row[left[i]], row[left[i] + 1], weight[4 * static_cast<size_t>(i)]);
  for (; i < w; ++i) out[i] = row[left[i]];
}

// Two mixed rows mixed vertically into n pixels: (t·(256 − wy) + b·wy) >> 8
// per channel, as ((t << 8) + (b − t)·wy) >> 8 in 16-bit lanes.
void MmxMixTwoRows(const uint32_t* __restrict t, const uint32_t* __restrict b, uint32_t wy, int32_t n,
                   uint32_t* __restrict out) {
  if (wy == 0) {
    std::memcpy(out, t, static_cast<size_t>(n) * 4);
    return;
  }
  int32_t i = 0;
#if defined(KERN_WIDE)
  {
    const __m256i z = _mm256_setzero_si256();
    const __m256i wv = _mm256_set1_epi16(static_cast<int16_t>(wy));
    for (; i + 8 <= n; i += 8) {
      const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
      const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
      const __m256i tl = _mm256_unpacklo_epi8(tv, z), th = _mm256_unpackhi_epi8(tv, z);
      const __m256i bl = _mm256_unpacklo_epi8(bv, z), bh = _mm256_unpackhi_epi8(bv, z);
      const __m256i rl = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_slli_epi16(tl, 8), _mm256_mullo_epi16(_mm256_sub_epi16(bl, tl), wv)), 8);
      const __m256i rh = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_slli_epi16(th, 8), _mm256_mullo_epi16(_mm256_sub_epi16(bh, th), wv)), 8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(rl, rh));
    }
  }
#endif
  const __m128i z = _mm_setzero_si128();
  const __m128i wv = _mm_set1_epi16(static_cast<int16_t>(wy));
  for (; i + 4 <= n; i += 4) {
    const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i tl = _mm_unpacklo_epi8(tv, z), th = _mm_unpackhi_epi8(tv, z);
    const __m128i bl = _mm_unpacklo_epi8(bv, z), bh = _mm_unpackhi_epi8(bv, z);
    const __m128i rl =
        _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(tl, 8), _mm_mullo_epi16(_mm_sub_epi16(bl, tl), wv)), 8);
    const __m128i rh =
        _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(th, 8), _mm_mullo_epi16(_mm_sub_epi16(bh, th), wv)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(rl, rh));
  }
  for (; i < n; ++i) out[i] = MmxMixTwo(t[i], b[i], wy);
}

}  // namespace

bool BilinearRowsMmx(const BilinearSpan& sp, RowFn blend, bool copy, int32_t opacity) {
  const int32_t w = sp.width;
  MmxColumns cols;
  MmxColumnTable(sp, cols);
  // Two slots of horizontally mixed rows and the source row each holds.
  const size_t n = static_cast<size_t>(w);
  std::vector<uint32_t> mixed(2 * n);
  int32_t held[2] = {0, 0};
  bool full[2] = {false, false};
  auto find = [&](int32_t row) { return full[0] && held[0] == row ? 0 : (full[1] && held[1] == row ? 1 : -1); };
  auto fill = [&](int slot, int32_t row) {
    MmxMixSourceRow(sp.src + static_cast<ptrdiff_t>(row) * sp.src_stride, cols, w, mixed.data() + slot * n);
    held[slot] = row;
    full[slot] = true;
  };

  std::vector<uint32_t> tmp(copy ? 0 : n);
  uint32_t y = static_cast<uint32_t>(sp.start_y);
  uint32_t* drow = sp.dst;
  for (int32_t j = 0; j < sp.height; ++j, y += static_cast<uint32_t>(sp.step_y), drow += sp.dst_stride) {
    const int32_t y0 = static_cast<int32_t>(y) >> 16;
    uint32_t wy = (y >> 8) & 255;
    int32_t top = y0, bottom = y0 + 1;
    if (y0 < sp.ymin || y0 >= sp.ymax) {
      top = bottom = y0 < sp.ymin ? sp.ymin : sp.ymax;
      wy = 0;
    }
    if (wy == 0) bottom = top;  // its weight is 0
    int st = find(top);
    int sb = bottom == top ? st : find(bottom);
    if (st < 0) {
      st = sb == 0 ? 1 : 0;
      fill(st, top);
      if (bottom == top) sb = st;
    }
    if (sb < 0) {
      sb = 1 - st;
      fill(sb, bottom);
    }
    uint32_t* out = copy ? drow : tmp.data();
    MmxMixTwoRows(mixed.data() + st * n, mixed.data() + sb * n, wy, w, out);
    if (!copy) blend(drow, tmp.data(), w, opacity);
  }
  return true;
}

#else

bool BilinearRowsMmx(const BilinearSpan&, RowFn, bool, int32_t) { return false; }

#endif

}  // namespace KERN_NS

#pragma once
// The row driver of the plain bilinear stretch (internal to the kernels).
// Included by KernelDispatch.h, so it is compiled once in each copy of the
// kernels (KERN_NS): the compiler widens the vertical mix to the copy's
// vector width.
//
// The plain mix is one sum of four products cut by a single shift at the end,
// so its terms may be grouped either way. Here each source row is first mixed
// horizontally at every destination column into 16-bit sums per channel,
//   h = p(x0)·(256 − wx) + p(x0 + 1)·wx     (at most 255·256),
// and each destination row then mixes two such rows,
//   P = (h(y0)·(256 − wy) + h(y0 + 1)·wy) >> 16,
// which is the same number as the classic order. The two last mixed rows are
// kept: an enlargement reads each source row for several destination rows.
//
// The edge samples come out of the same sums: a column outside the clamp box
// is its clamped column at wx = 0 (h = p·256), a row outside is its clamped
// row at wy = 0; as (h·256) >> 16 = h >> 8 and (p·256·256) >> 16 = p, these
// are exactly the two-point mixes and the unmixed corner pixel.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/kernels/KernelRows.h"

namespace KERN_NS {
namespace {

// The four channels of a pixel in 16-bit lanes, lane k holding the pixel's
// k-th byte in memory (stored with memcpy, the lanes keep that order on any
// byte order).
inline uint64_t SpreadLanes(uint32_t p) {
  uint64_t t = p;
  t = (t | t << 16) & 0x0000FFFF0000FFFFull;
  return (t | t << 8) & 0x00FF00FF00FF00FFull;
}

// The source columns and the weight of one destination column.
struct PlainColumn {
  int32_t left;
  int32_t right;
  uint32_t wx;
};

// The weights of each column in four lanes: 256 − wx and wx.
struct PlainWeights {
  std::vector<uint16_t> left, right;
};

// One source row mixed horizontally at every destination column. Each lane
// product is at most 255·256 and the two weights sum to 256, so the sum
// fits 16 bits and the vector lanes hold it exactly.
void MixSourceRow(const uint32_t* row, const PlainColumn* cols, const PlainWeights& wt, int32_t w, uint16_t* out) {
  int32_t i = 0;
#if defined(KERN_WIDE)
  for (; i + 4 <= w; i += 4) {
    const __m128i l = _mm_set_epi32(static_cast<int32_t>(row[cols[i + 3].left]), static_cast<int32_t>(row[cols[i + 2].left]),
                                    static_cast<int32_t>(row[cols[i + 1].left]), static_cast<int32_t>(row[cols[i].left]));
    const __m128i r = _mm_set_epi32(static_cast<int32_t>(row[cols[i + 3].right]), static_cast<int32_t>(row[cols[i + 2].right]),
                                    static_cast<int32_t>(row[cols[i + 1].right]), static_cast<int32_t>(row[cols[i].right]));
    const __m256i wl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wt.left.data() + 4 * static_cast<size_t>(i)));
    const __m256i wr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wt.right.data() + 4 * static_cast<size_t>(i)));
    const __m256i h = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(l), wl),
                                       _mm256_mullo_epi16(_mm256_cvtepu8_epi16(r), wr));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<size_t>(i)), h);
  }
#elif defined(__x86_64__)
  const __m128i z = _mm_setzero_si128();
  for (; i + 2 <= w; i += 2) {
    const __m128i l = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(row[cols[i].left])),
                                         _mm_cvtsi32_si128(static_cast<int32_t>(row[cols[i + 1].left])));
    const __m128i r = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(row[cols[i].right])),
                                         _mm_cvtsi32_si128(static_cast<int32_t>(row[cols[i + 1].right])));
    const __m128i wl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wt.left.data() + 4 * static_cast<size_t>(i)));
    const __m128i wr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wt.right.data() + 4 * static_cast<size_t>(i)));
    const __m128i h = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(l, z), wl), _mm_mullo_epi16(_mm_unpacklo_epi8(r, z), wr));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * static_cast<size_t>(i)), h);
  }
#endif
  for (; i < w; ++i) {
    const PlainColumn c = cols[i];
    // Each lane stays below 65536, so no lane carries into the next.
    const uint64_t h = SpreadLanes(row[c.left]) * (256 - c.wx) + SpreadLanes(row[c.right]) * c.wx;
    std::memcpy(out + 4 * static_cast<size_t>(i), &h, sizeof h);
  }
}

// Mixes two horizontally mixed rows into n bytes of pixels:
// (t·(256 − wy) + b·wy) >> 16 per lane. With t = th·256 + tl (and b alike)
// that is (256·U + L) >> 16 = (U + (L >> 8)) >> 8 with U = th·(256 − wy) +
// bh·wy and L = tl·(256 − wy) + bl·wy; U, L and U + (L >> 8) all fit 16 bits,
// so the loop runs in 16-bit lanes.
void MixTwoRows(const uint16_t* __restrict t, const uint16_t* __restrict b, uint32_t wy, size_t n,
                uint8_t* __restrict out) {
  const uint16_t wt = static_cast<uint16_t>(256 - wy), wb = static_cast<uint16_t>(wy);
  for (size_t k = 0; k < n; ++k) {
    const uint16_t u = static_cast<uint16_t>((t[k] >> 8) * wt + (b[k] >> 8) * wb);
    const uint16_t l = static_cast<uint16_t>((t[k] & 255) * wt + (b[k] & 255) * wb);
    out[k] = static_cast<uint8_t>(static_cast<uint16_t>(u + (l >> 8)) >> 8);
  }
}

}  // namespace

void BilinearRowsPlain(const BilinearSpan& sp, RowFn blend, bool copy, int32_t opacity) {
  const int32_t w = sp.width;
  std::vector<PlainColumn> cols(static_cast<size_t>(w));
  uint32_t x = static_cast<uint32_t>(sp.start_x);
  for (int32_t i = 0; i < w; ++i, x += static_cast<uint32_t>(sp.step_x)) {
    const int32_t x0 = static_cast<int32_t>(x) >> 16;
    if (x0 >= sp.xmin && x0 < sp.xmax) {
      cols[i] = {x0, x0 + 1, (x >> 8) & 255};
    } else {
      const int32_t xc = x0 < sp.xmin ? sp.xmin : sp.xmax;
      cols[i] = {xc, xc, 0};
    }
  }
  PlainWeights wt;
  wt.left.resize(4 * static_cast<size_t>(w));
  wt.right.resize(4 * static_cast<size_t>(w));
  for (int32_t i = 0; i < w; ++i) {
    for (int k = 0; k < 4; ++k) {
      wt.left[4 * static_cast<size_t>(i) + k] = static_cast<uint16_t>(256 - cols[i].wx);
      wt.right[4 * static_cast<size_t>(i) + k] = static_cast<uint16_t>(cols[i].wx);
    }
  }
  // Two slots of horizontally mixed rows and the source row each holds.
  const size_t lanes = 4 * static_cast<size_t>(w);
  std::vector<uint16_t> mixed(2 * lanes);
  int32_t held[2] = {0, 0};
  bool full[2] = {false, false};
  auto find = [&](int32_t row) { return full[0] && held[0] == row ? 0 : (full[1] && held[1] == row ? 1 : -1); };
  auto fill = [&](int slot, int32_t row) {
    MixSourceRow(sp.src + static_cast<ptrdiff_t>(row) * sp.src_stride, cols.data(), wt, w, mixed.data() + slot * lanes);
    held[slot] = row;
    full[slot] = true;
  };

  std::vector<uint32_t> tmp(copy ? 0 : static_cast<size_t>(w));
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
    MixTwoRows(mixed.data() + st * lanes, mixed.data() + sb * lanes, wy, lanes, reinterpret_cast<uint8_t*>(out));
    if (!copy) blend(drow, tmp.data(), w, opacity);
  }
}

}  // namespace KERN_NS

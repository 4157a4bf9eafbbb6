#include "graphics/effects/ScreenWarpGrid.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <memory>
#include <type_traits>

#include "graphics/PixelBuffer.h"
#include "graphics/kernels/KernelPaths.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// trunc(x x 2^24) kept modulo 2^32 (a non-finite value gives 0). A float
// times 2^24 is exact in double; below 2^63 the conversion to a 64-bit
// integer truncates it, and its low 32 bits are the value modulo 2^32.
int32_t ToWrapped24(float x) {
  const double d = static_cast<double>(x) * 16777216.0;
  if (std::fabs(d) < 9223372036854775808.0) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d))));
  }
  if (!std::isfinite(d)) return 0;
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(m));
}

int32_t Step(int32_t to, int32_t from) {
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from)) >> 3;
}

int64_t FloorDiv8(int64_t x) { return x >= 0 ? x / 8 : -((-x + 7) / 8); }

// One cell's corner values and steps per pixel to the right (x) and down (y).
struct CellSteps {
  uint32_t u, v, w;
  uint32_t dux, duy, dvx, dvy, dwx, dwy;
};

// The nodes of one cell row: corners in row a, lower neighbours in row b.
struct NodeRows {
  const int32_t *ua, *ub, *va, *vb, *wa, *wb;
};

// Cell cx of a cell row.
inline CellSteps CellAt(const NodeRows& n, int32_t cx) {
  const int32_t u0 = n.ua[cx], v0 = n.va[cx], w0 = n.wa[cx];
  return CellSteps{static_cast<uint32_t>(u0),
                   static_cast<uint32_t>(v0),
                   static_cast<uint32_t>(w0),
                   static_cast<uint32_t>(Step(n.ua[cx + 1], u0)),
                   static_cast<uint32_t>(Step(n.ub[cx], u0)),
                   static_cast<uint32_t>(Step(n.va[cx + 1], v0)),
                   static_cast<uint32_t>(Step(n.vb[cx], v0)),
                   static_cast<uint32_t>(Step(n.wa[cx + 1], w0)),
                   static_cast<uint32_t>(Step(n.wb[cx], w0))};
}

// The texture as the renderer reads it: for every wrapped coordinate 0..255
// the texel column (k mod width) and the row's first texel (row k mod
// height), and for the SIMD code the masks or multipliers that find the
// remainders without division.
struct WarpTexture {
  const uint32_t* pixels;
  int32_t width, height;
  // k div n = (k x ceil(65536 / n)) >> 16 for k < 256 and 1 <= n <= 256
  // (the error of the reciprocal stays below 1/256 <= 1/n); 0 for n > 256,
  // where no coordinate reaches the wrap.
  uint32_t recip_u, recip_v;
  // Both sides powers of two or at least 256 (no coordinate reaches the
  // wrap of a larger side) and the width a power of two: column
  // k & mask_u, row k & mask_v, row start row << shift.
  bool masked;
  int32_t mask_u, mask_v, shift;
  // The largest texel index the SIMD code forms fits its signed 32-bit
  // lanes.
  bool lanes_fit;
  // The texture's WarpBands, when given and laid from it (for the AVX-512
  // code), else null.
  const uint32_t* bands = nullptr;
  uint32_t column[256];
  const uint32_t* row[256];

  explicit WarpTexture(const PixelBuffer& t) : pixels(t.Pixels()), width(t.Width()), height(t.Height()) {
    // k mod width and k mod height, counted up (no division per entry).
    uint32_t c = 0, r = 0;
    for (uint32_t k = 0; k < 256; ++k) {
      column[k] = c;
      row[k] = pixels + static_cast<size_t>(r) * static_cast<size_t>(width);
      if (++c == static_cast<uint32_t>(width)) c = 0;
      if (++r == static_cast<uint32_t>(height)) r = 0;
    }
    recip_u = width <= 256 ? (65536u + static_cast<uint32_t>(width) - 1) / static_cast<uint32_t>(width) : 0;
    recip_v = height <= 256 ? (65536u + static_cast<uint32_t>(height) - 1) / static_cast<uint32_t>(height) : 0;
    lanes_fit = int64_t{std::min(height, 256)} * width <= int64_t{INT32_MAX};
    auto power_of_two = [](int32_t n) { return (n & (n - 1)) == 0; };
    masked = (width >= 256 || power_of_two(width)) && (height >= 256 || power_of_two(height)) && power_of_two(width);
    mask_u = std::min(width, 256) - 1;
    mask_v = std::min(height, 256) - 1;
    shift = 0;
    while ((int64_t{1} << shift) < width) ++shift;
  }
};

// Pixels [0, n) of one row of a cell, starting from the values at its
// first pixel.
void FillSpan(uint32_t* d, int32_t n, uint32_t u, uint32_t v, uint32_t w, const CellSteps& c, const WarpTexture& t,
              bool limited, int32_t limit) {
  if (!limited) {
    for (int32_t k = 0; k < n; ++k) {
      d[k] = t.row[v >> 24][t.column[u >> 24]];
      u += c.dux;
      v += c.dvx;
    }
    return;
  }
  for (int32_t k = 0; k < n; ++k) {
    if (static_cast<int32_t>(w) < limit) d[k] = t.row[v >> 24][t.column[u >> 24]];
    u += c.dux;
    v += c.dvx;
    w += c.dwx;
  }
}

// A run of whole cells (each 8 pixels wide) of one cell row: cells
// [cx_begin, cx_end), rows [py0, py0 + rows) of each, d0 at the first
// cell's first pixel.
using CellsFn = void (*)(const NodeRows& n, int32_t cx_begin, int32_t cx_end, uint32_t* d0, size_t stride,
                         int32_t rows, uint32_t py0, const WarpTexture& t, bool limited, int32_t limit);

// The SIMD code: the texel indices of 4 or 8 neighbouring pixels at a time
// ((V >> 24) mod height x width + (U >> 24) mod width, by masks and a shift
// for kMasked textures, by the reciprocals otherwise), then the texels
// loaded one by one (faster than the gather instruction on processors where
// it is slow, and not slower elsewhere) and stored in pairs. For a texture
// 256 texels wide the AVX2 code first tries a window of two texture rows by
// eight columns, read with two loads and permutes (WindowFetchAvx2).
enum IndexKind { kMasked, kGeneral, kWide256 };

inline uint64_t TexelPair(const uint32_t* tex, uint64_t i) {
  return tex[static_cast<uint32_t>(i)] | static_cast<uint64_t>(tex[i >> 32]) << 32;
}

#if defined(__x86_64__) && defined(__SSE2__)
#define SORVANE_WARP_SSE2 1

// Where a cell of the SIMD paths stands against the weight limit. W is
// affine over the cell's pixels (no step leaves 32 bits: weights stay below
// 2^16), so its least and greatest values lie at the corners: a cell wholly
// at or beyond the limit is left as it is, a cell wholly before it is drawn
// as without the limit, the others are tested pixel by pixel.
enum class CellLimit { kSkip, kWhole, kPerPixel };
inline CellLimit ClassifyCell(int32_t w0, int32_t dwx, int32_t dwy, int32_t rows, int32_t limit) {
  const int32_t wx = 7 * dwx, wy = (rows - 1) * dwy;
  if (w0 + std::min(wx, 0) + std::min(wy, 0) >= limit) return CellLimit::kSkip;
  return w0 + std::max(wx, 0) + std::max(wy, 0) < limit ? CellLimit::kWhole : CellLimit::kPerPixel;
}

// 32-bit products of four lanes.
inline __m128i MulLo32Sse2(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

struct ConstsSse2 {
  __m128i tw, th, ru, rv, mu, mv, shift;
  explicit ConstsSse2(const WarpTexture& t)
      : tw(_mm_set1_epi32(t.width)),
        th(_mm_set1_epi32(t.height)),
        ru(_mm_set1_epi32(static_cast<int32_t>(t.recip_u))),
        rv(_mm_set1_epi32(static_cast<int32_t>(t.recip_v))),
        mu(_mm_set1_epi32(t.mask_u)),
        mv(_mm_set1_epi32(t.mask_v)),
        shift(_mm_cvtsi32_si128(t.shift)) {}
};

template <IndexKind K>
inline __m128i TexelIndexSse2(__m128i u, __m128i v, const ConstsSse2& k) {
  const __m128i ku = _mm_srli_epi32(u, 24), kv = _mm_srli_epi32(v, 24);
  if constexpr (K == kMasked) {
    return _mm_add_epi32(_mm_sll_epi32(_mm_and_si128(kv, k.mv), k.shift), _mm_and_si128(ku, k.mu));
  } else {
    const __m128i col = _mm_sub_epi32(ku, MulLo32Sse2(_mm_srli_epi32(MulLo32Sse2(ku, k.ru), 16), k.tw));
    const __m128i row = _mm_sub_epi32(kv, MulLo32Sse2(_mm_srli_epi32(MulLo32Sse2(kv, k.rv), 16), k.th));
    return _mm_add_epi32(MulLo32Sse2(row, k.tw), col);
  }
}

inline __m128i FetchSse2(const uint32_t* tex, __m128i idx) {
  const uint64_t i01 = static_cast<uint64_t>(_mm_cvtsi128_si64(idx));
  const uint64_t i23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(idx, idx)));
  return _mm_set_epi64x(static_cast<int64_t>(TexelPair(tex, i23)), static_cast<int64_t>(TexelPair(tex, i01)));
}

inline void FetchStoreSse2(uint32_t* d, const uint32_t* tex, __m128i idx) {
  const uint64_t p01 = TexelPair(tex, static_cast<uint64_t>(_mm_cvtsi128_si64(idx)));
  const uint64_t p23 = TexelPair(tex, static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(idx, idx))));
  std::memcpy(d, &p01, 8);
  std::memcpy(d + 2, &p23, 8);
}

// Lanes a + (b, b + 1, b + 2, b + 3) x step.
inline __m128i LanesSse2(uint32_t a, uint32_t step, uint32_t b) {
  return _mm_setr_epi32(static_cast<int32_t>(a + b * step), static_cast<int32_t>(a + (b + 1) * step),
                        static_cast<int32_t>(a + (b + 2) * step), static_cast<int32_t>(a + (b + 3) * step));
}

template <IndexKind K>
void FillCellsSse2(const NodeRows& n, int32_t cx_begin, int32_t cx_end, uint32_t* d0, size_t stride, int32_t rows,
                   uint32_t py0, const WarpTexture& t, bool limited, int32_t limit) {
  const ConstsSse2 k(t);
  const uint32_t* tex = t.pixels;
  const __m128i lim = _mm_set1_epi32(limit);
  for (int32_t cx = cx_begin; cx < cx_end; ++cx, d0 += 8) {
    const CellSteps c = CellAt(n, cx);
    uint32_t* d = d0;
    const uint32_t u = c.u + py0 * c.duy, v = c.v + py0 * c.dvy;
    __m128i u0 = LanesSse2(u, c.dux, 0), u1 = LanesSse2(u, c.dux, 4);
    __m128i v0 = LanesSse2(v, c.dvx, 0), v1 = LanesSse2(v, c.dvx, 4);
    const __m128i duy = _mm_set1_epi32(static_cast<int32_t>(c.duy));
    const __m128i dvy = _mm_set1_epi32(static_cast<int32_t>(c.dvy));
    const CellLimit fit =
        limited ? ClassifyCell(static_cast<int32_t>(c.w + py0 * c.dwy), static_cast<int32_t>(c.dwx),
                               static_cast<int32_t>(c.dwy), rows, limit)
                : CellLimit::kWhole;
    if (fit == CellLimit::kSkip) continue;
    const bool whole = fit == CellLimit::kWhole;
    if (whole) {
      for (int32_t r = 0; r < rows; ++r, d += stride) {
        FetchStoreSse2(d, tex, TexelIndexSse2<K>(u0, v0, k));
        FetchStoreSse2(d + 4, tex, TexelIndexSse2<K>(u1, v1, k));
        u0 = _mm_add_epi32(u0, duy), u1 = _mm_add_epi32(u1, duy);
        v0 = _mm_add_epi32(v0, dvy), v1 = _mm_add_epi32(v1, dvy);
      }
      continue;
    }
    const uint32_t w = c.w + py0 * c.dwy;
    __m128i w0 = LanesSse2(w, c.dwx, 0), w1 = LanesSse2(w, c.dwx, 4);
    const __m128i dwy = _mm_set1_epi32(static_cast<int32_t>(c.dwy));
    for (int32_t r = 0; r < rows; ++r, d += stride) {
      const __m128i draw0 = _mm_cmpgt_epi32(lim, w0), draw1 = _mm_cmpgt_epi32(lim, w1);
      if (_mm_movemask_epi8(_mm_or_si128(draw0, draw1)) != 0) {
        __m128i* q0 = reinterpret_cast<__m128i*>(d);
        __m128i* q1 = reinterpret_cast<__m128i*>(d + 4);
        const __m128i now0 = FetchSse2(tex, TexelIndexSse2<K>(u0, v0, k));
        const __m128i now1 = FetchSse2(tex, TexelIndexSse2<K>(u1, v1, k));
        _mm_storeu_si128(q0, _mm_or_si128(_mm_and_si128(draw0, now0), _mm_andnot_si128(draw0, _mm_loadu_si128(q0))));
        _mm_storeu_si128(q1, _mm_or_si128(_mm_and_si128(draw1, now1), _mm_andnot_si128(draw1, _mm_loadu_si128(q1))));
      }
      u0 = _mm_add_epi32(u0, duy), u1 = _mm_add_epi32(u1, duy);
      v0 = _mm_add_epi32(v0, dvy), v1 = _mm_add_epi32(v1, dvy);
      w0 = _mm_add_epi32(w0, dwy), w1 = _mm_add_epi32(w1, dwy);
    }
  }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define SORVANE_WARP_AVX2 1

struct ConstsAvx2 {
  __m256i tw, th, ru, rv, mu, mv;
  __m128i shift;
};

// The texture's constants in lanes (for a texture 256 texels wide, the row
// mask already moved to the row's place in the index).
__attribute__((target("avx2"))) inline ConstsAvx2 MakeConstsAvx2(const WarpTexture& t, bool wide256) {
  ConstsAvx2 k;
  k.tw = _mm256_set1_epi32(t.width);
  k.th = _mm256_set1_epi32(t.height);
  k.ru = _mm256_set1_epi32(static_cast<int32_t>(t.recip_u));
  k.rv = _mm256_set1_epi32(static_cast<int32_t>(t.recip_v));
  k.mu = _mm256_set1_epi32(t.mask_u);
  k.mv = _mm256_set1_epi32(wide256 ? t.mask_v << 8 : t.mask_v);
  k.shift = _mm_cvtsi32_si128(t.shift);
  return k;
}

template <IndexKind K>
__attribute__((target("avx2"))) inline __m256i TexelIndexAvx2(__m256i u, __m256i v, const ConstsAvx2& k) {
  const __m256i ku = _mm256_srli_epi32(u, 24), kv = _mm256_srli_epi32(v, 24);
  if constexpr (K == kWide256) {
    // Row (V >> 24) & mask_v, column U >> 24, rows 256 texels apart.
    return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(v, 16), k.mv), _mm256_srli_epi32(u, 24));
  } else if constexpr (K == kMasked) {
    return _mm256_add_epi32(_mm256_sll_epi32(_mm256_and_si256(kv, k.mv), k.shift), _mm256_and_si256(ku, k.mu));
  } else {
    const __m256i col =
        _mm256_sub_epi32(ku, _mm256_mullo_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(ku, k.ru), 16), k.tw));
    const __m256i row =
        _mm256_sub_epi32(kv, _mm256_mullo_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(kv, k.rv), 16), k.th));
    return _mm256_add_epi32(_mm256_mullo_epi32(row, k.tw), col);
  }
}

__attribute__((target("avx2"))) inline __m256i FetchAvx2(const uint32_t* tex, __m256i idx) {
  const __m128i lo = _mm256_castsi256_si128(idx), hi = _mm256_extracti128_si256(idx, 1);
  return _mm256_set_epi64x(static_cast<int64_t>(TexelPair(tex, static_cast<uint64_t>(_mm_extract_epi64(hi, 1)))),
                           static_cast<int64_t>(TexelPair(tex, static_cast<uint64_t>(_mm_cvtsi128_si64(hi)))),
                           static_cast<int64_t>(TexelPair(tex, static_cast<uint64_t>(_mm_extract_epi64(lo, 1)))),
                           static_cast<int64_t>(TexelPair(tex, static_cast<uint64_t>(_mm_cvtsi128_si64(lo)))));
}

__attribute__((target("avx2"))) inline void FetchStoreAvx2(uint32_t* d, const uint32_t* tex, __m256i idx) {
  const __m128i lo = _mm256_castsi256_si128(idx), hi = _mm256_extracti128_si256(idx, 1);
  const uint64_t i[4] = {static_cast<uint64_t>(_mm_cvtsi128_si64(lo)), static_cast<uint64_t>(_mm_extract_epi64(lo, 1)),
                         static_cast<uint64_t>(_mm_cvtsi128_si64(hi)), static_cast<uint64_t>(_mm_extract_epi64(hi, 1))};
  for (int k = 0; k < 4; ++k) {
    const uint64_t pair = TexelPair(tex, i[k]);
    std::memcpy(d + 2 * k, &pair, 8);
  }
}

// For a texture 256 texels wide: the eight texels of one cell row when they
// all lie in two neighbouring texture rows and eight neighbouring columns,
// the window starting at the lower row and column of the row's first and
// last pixel (the ends of the affine span; a step across the wrap leaves the
// window and is left to the caller). Each texture row's eight texels are
// loaded at once and the lanes pick theirs by a permute. False when some
// texel is outside the window or the window's second row would pass the
// texture's end (last is the greatest window start that keeps it inside).
__attribute__((target("avx2"))) inline bool WindowFetchAvx2(const uint32_t* tex, __m256i idx, int64_t last,
                                                            __m256i& texels) {
  // Index = row x 256 + column, so the bytewise minimum of the first and
  // last index holds the lower row and the lower column.
  const __m256i ends = _mm256_min_epu8(idx, _mm256_permutevar8x32_epi32(idx, _mm256_set1_epi32(7)));
  const uint32_t start = static_cast<uint32_t>(_mm256_cvtsi256_si32(ends));
  const __m256i rel = _mm256_sub_epi32(idx, _mm256_broadcastd_epi32(_mm256_castsi256_si128(ends)));
  // In the window: rel is 0..7 (first row) or 256..263 (second row).
  if (int64_t{start} > last || !_mm256_testz_si256(rel, _mm256_set1_epi32(~0x107))) return false;
  const __m256i* window = reinterpret_cast<const __m256i*>(tex + start);
  const __m256i r0 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(window), rel);
  const __m256i r1 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(window + 32), rel);
  texels = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(r0), _mm256_castsi256_ps(r1),
                                                _mm256_castsi256_ps(_mm256_slli_epi32(rel, 23))));
  return true;
}

// The cells of a run as CellAt gives them, with U, V and W advanced to row
// py0, indexed by cell column.
struct CellRun {
  alignas(32) int32_t u[ScreenWarpGrid::kColumns + 7], dux[ScreenWarpGrid::kColumns + 7],
      duy[ScreenWarpGrid::kColumns + 7];
  alignas(32) int32_t v[ScreenWarpGrid::kColumns + 7], dvx[ScreenWarpGrid::kColumns + 7],
      dvy[ScreenWarpGrid::kColumns + 7];
  alignas(32) int32_t w[ScreenWarpGrid::kColumns + 7], dwx[ScreenWarpGrid::kColumns + 7],
      dwy[ScreenWarpGrid::kColumns + 7];

  // A quantity along the first row of cell i: start, start + step, ...
  __attribute__((target("avx2"))) static __m256i Lanes(const int32_t* start, const int32_t* step, size_t i) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_set1_epi32(start[i]), _mm256_mullo_epi32(lane, _mm256_set1_epi32(step[i])));
  }

  CellLimit Classify(size_t i, int32_t rows, bool limited, int32_t limit) const {
    return limited ? ClassifyCell(w[i], dwx[i], dwy[i], rows, limit) : CellLimit::kWhole;
  }

  // One quantity's start values and steps for cells [cx, cx + 8) (their
  // right neighbours, cx + 8 at most, are inside the node row).
  __attribute__((target("avx2"))) static void Eight(const int32_t* a, const int32_t* b, int32_t cx, __m256i py0,
                                                    int32_t* start, int32_t* dx, int32_t* dy) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + cx));
    const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + cx + 1));
    const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + cx));
    const __m256i sx = _mm256_srai_epi32(_mm256_sub_epi32(right, here), 3);
    const __m256i sy = _mm256_srai_epi32(_mm256_sub_epi32(below, here), 3);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(start + cx), _mm256_add_epi32(here, _mm256_mullo_epi32(sy, py0)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dx + cx), sx);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dy + cx), sy);
  }

  __attribute__((target("avx2"))) void Prepare(const NodeRows& n, int32_t cx_begin, int32_t cx_end, uint32_t py0,
                                               bool limited) {
    const __m256i p = _mm256_set1_epi32(static_cast<int32_t>(py0));
    int32_t cx = cx_begin;
    for (; cx + 8 <= cx_end; cx += 8) {
      Eight(n.ua, n.ub, cx, p, u, dux, duy);
      Eight(n.va, n.vb, cx, p, v, dvx, dvy);
      if (limited) Eight(n.wa, n.wb, cx, p, w, dwx, dwy);
    }
    for (; cx < cx_end; ++cx) {
      const CellSteps c = CellAt(n, cx);
      u[cx] = static_cast<int32_t>(c.u + py0 * c.duy), dux[cx] = static_cast<int32_t>(c.dux);
      duy[cx] = static_cast<int32_t>(c.duy);
      v[cx] = static_cast<int32_t>(c.v + py0 * c.dvy), dvx[cx] = static_cast<int32_t>(c.dvx);
      dvy[cx] = static_cast<int32_t>(c.dvy);
      w[cx] = static_cast<int32_t>(c.w + py0 * c.dwy), dwx[cx] = static_cast<int32_t>(c.dwx);
      dwy[cx] = static_cast<int32_t>(c.dwy);
    }
  }
};

template <IndexKind K>
__attribute__((target("avx2"))) void FillCellsAvx2(const NodeRows& n, int32_t cx_begin, int32_t cx_end, uint32_t* d0,
                                                   size_t stride, int32_t rows, uint32_t py0, const WarpTexture& t,
                                                   bool limited, int32_t limit) {
  const ConstsAvx2 k = MakeConstsAvx2(t, K == kWide256);
  const uint32_t* tex = t.pixels;
  const __m256i lim = _mm256_set1_epi32(limit);
  // The greatest start of a window whose second row ends inside the
  // texture (below 0 for a texture of one row: no window fits).
  const int64_t window_last = int64_t{t.width} * t.height - (256 + 8);
  // Every cell's values at its first pixel of row py0 and its steps, eight
  // cells at a time.
  CellRun run;
  run.Prepare(n, cx_begin, cx_end, py0, limited);
  for (int32_t cx = cx_begin; cx < cx_end; ++cx, d0 += 8) {
    uint32_t* d = d0;
    const size_t i = static_cast<size_t>(cx);
    __m256i u = run.Lanes(run.u, run.dux, i), v = run.Lanes(run.v, run.dvx, i);
    const __m256i duy = _mm256_set1_epi32(run.duy[i]);
    const __m256i dvy = _mm256_set1_epi32(run.dvy[i]);
    const CellLimit fit = run.Classify(i, rows, limited, limit);
    if (fit == CellLimit::kSkip) continue;
    const bool whole = fit == CellLimit::kWhole;
    if (whole) {
      auto row = [&]() __attribute__((target("avx2"))) {
        const __m256i idx = TexelIndexAvx2<K>(u, v, k);
        __m256i texels;
        if (K == kWide256 && WindowFetchAvx2(tex, idx, window_last, texels)) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), texels);
        } else {
          FetchStoreAvx2(d, tex, idx);
        }
        u = _mm256_add_epi32(u, duy);
        v = _mm256_add_epi32(v, dvy);
        d += stride;
      };
      if (rows == 8) {  // a whole cell, unrolled
        row(), row(), row(), row(), row(), row(), row(), row();
      } else {
        for (int32_t r = 0; r < rows; ++r) row();
      }
      continue;
    }
    __m256i w = run.Lanes(run.w, run.dwx, i);
    const __m256i dwy = _mm256_set1_epi32(run.dwy[i]);
    for (int32_t r = 0; r < rows; ++r, d += stride) {
      const __m256i draw = _mm256_cmpgt_epi32(lim, w);
      if (!_mm256_testz_si256(draw, draw)) {
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        const __m256i idx = TexelIndexAvx2<K>(u, v, k);
        __m256i now;
        if (!(K == kWide256 && WindowFetchAvx2(tex, idx, window_last, now))) now = FetchAvx2(tex, idx);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_blendv_epi8(old, now, draw));
      }
      u = _mm256_add_epi32(u, duy);
      v = _mm256_add_epi32(v, dvy);
      w = _mm256_add_epi32(w, dwy);
    }
  }
}

// The widest path (AVX-512 F, BW and VL): for a texture 256 texels wide, the
// AVX2 code's window read with one two-source permute; other textures take
// the AVX2 code.
#define SORVANE_WARP_AVX512 1
#define SORVANE_AVX512_TARGET __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

// As WindowFetchAvx2 (the same window of two texture rows by eight
// columns, the same test), the two rows' texels picked by one two-source
// permute: index rel | rel >> 5, the column in bits 0-2 and the window row
// in bit 3.
SORVANE_AVX512_TARGET inline bool WindowFetchAvx512(const uint32_t* tex, __m256i idx, int64_t last, __m256i& texels) {
  const __m256i ends = _mm256_min_epu8(idx, _mm256_permutevar8x32_epi32(idx, _mm256_set1_epi32(7)));
  const uint32_t start = static_cast<uint32_t>(_mm256_cvtsi256_si32(ends));
  const __m256i rel = _mm256_sub_epi32(idx, _mm256_broadcastd_epi32(_mm256_castsi256_si128(ends)));
  if (int64_t{start} > last || _mm256_test_epi32_mask(rel, _mm256_set1_epi32(~0x107)) != 0) return false;
  const __m256i* window = reinterpret_cast<const __m256i*>(tex + start);
  texels = _mm256_permutex2var_epi32(_mm256_loadu_si256(window), _mm256_or_si256(rel, _mm256_srli_epi32(rel, 5)),
                                     _mm256_loadu_si256(window + 32));
  return true;
}

// GCC 12's 512-bit shift and extract intrinsics start from an undefined
// vector, which -Wmaybe-uninitialized reports when they are inlined.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Rows [0, rows) of a cell (rows at most 8) from the texture's bands, B
// rows (8, 4 or 2) a window: u, v at the cell's first pixel of its first row.
// Every B rows' texels lie in the window of four texture rows by eight
// columns that starts at their least column and row (the caller checks:
// 7|dux| + (B − 1)|duy| <= 7 x 2^24 and 7|dvx| + (B − 1)|dvy| <= 3 x 2^24;
// then the coordinates over the B rows exceed those at the corner where
// they are least by at most 7 columns and 3 rows). Two rows a step: lane l
// of 16 is pixel l mod 8 of row l / 8, its texel at 4 x column + row of the
// window, 4 (U >> 24) + (V >> 24) minus the same of the window's start,
// modulo 32 (what the two-source permute reads of its index).
template <int B>
SORVANE_AVX512_TARGET inline void FillBandCell(uint32_t* d, size_t stride, int32_t rows, uint32_t u, uint32_t v,
                                               int32_t dux, int32_t duy, int32_t dvx, int32_t dvy,
                                               const uint32_t* bands, uint32_t mask_v) {
  const __m512i across = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
  __m512i up = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(u)),
                                _mm512_mullo_epi32(across, _mm512_set1_epi32(dux)));
  up = _mm512_mask_add_epi32(up, 0xFF00, up, _mm512_set1_epi32(duy));
  __m512i vp = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(v)),
                                _mm512_mullo_epi32(across, _mm512_set1_epi32(dvx)));
  vp = _mm512_mask_add_epi32(vp, 0xFF00, vp, _mm512_set1_epi32(dvy));
  const __m512i up2 = _mm512_set1_epi32(static_cast<int32_t>(2u * static_cast<uint32_t>(duy)));
  const __m512i vp2 = _mm512_set1_epi32(static_cast<int32_t>(2u * static_cast<uint32_t>(dvy)));
  const uint32_t sux = static_cast<uint32_t>(dux), suy = static_cast<uint32_t>(duy);
  const uint32_t svx = static_cast<uint32_t>(dvx), svy = static_cast<uint32_t>(dvy);
  // The least U and V over the first B rows (at their first or last pixel
  // and row), and per window the next B rows'.
  uint32_t us = u + (dux < 0 ? 7u * sux : 0u) + (duy < 0 ? (B - 1u) * suy : 0u);
  uint32_t vs = v + (dvx < 0 ? 7u * svx : 0u) + (dvy < 0 ? (B - 1u) * svy : 0u);
  auto window = [&](int32_t r) SORVANE_AVX512_TARGET {
    const uint32_t column = us >> 24, row = vs >> 24;
    const uint32_t* w = bands + static_cast<size_t>(row & mask_v) * WarpBands::kBandTexels + 4 * column;
    const __m512i first = _mm512_loadu_si512(w), second = _mm512_loadu_si512(w + 16);
    const __m512i start = _mm512_set1_epi32(static_cast<int32_t>(4 * column + row));
    for (int32_t k = r; k < r + B && k < rows; k += 2) {
      const __m512i q = _mm512_add_epi32(_mm512_slli_epi32(_mm512_srli_epi32(up, 24), 2), _mm512_srli_epi32(vp, 24));
      const __m512i texels = _mm512_permutex2var_epi32(first, _mm512_sub_epi32(q, start), second);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm512_castsi512_si256(texels));
      if (k + 1 < rows) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + stride), _mm512_extracti64x4_epi64(texels, 1));
      up = _mm512_add_epi32(up, up2);
      vp = _mm512_add_epi32(vp, vp2);
      d += 2 * stride;
    }
    us += B * suy;
    vs += B * svy;
  };
  if (rows == 8) {
    for (int32_t r = 0; r < 8; r += B) window(r);
  } else {
    for (int32_t r = 0; r < rows; r += B) window(r);
  }
}

// For cells [cx_begin, cx_end) of a run, the rows of a cell one window of
// the bands serves (FillBandCell): 8 where 7|dux| + 7|duy| <= 7 texels and
// 7|dvx| + 7|dvy| <= 3, else 4 where the same holds with 3 |duy| and |dvy|,
// else 2 with one, else 0. Steps are below 2^28 in size, so the sums fit 32
// unsigned bits.
SORVANE_AVX512_TARGET inline __m256i Times7(__m256i x) { return _mm256_sub_epi32(_mm256_slli_epi32(x, 3), x); }
SORVANE_AVX512_TARGET inline __m256i Times3(__m256i x) { return _mm256_add_epi32(_mm256_slli_epi32(x, 1), x); }
SORVANE_AVX512_TARGET inline __m256i StepSizes(__mmask8 cells, const int32_t* steps) {
  return _mm256_abs_epi32(_mm256_maskz_loadu_epi32(cells, steps));
}
SORVANE_AVX512_TARGET inline void BandWindowRows(const CellRun& run, int32_t cx_begin, int32_t cx_end,
                                                 uint8_t* window_rows) {
  const __m256i columns = _mm256_set1_epi32(7 << 24), rows = _mm256_set1_epi32(3 << 24);
  for (int32_t cx = cx_begin; cx < cx_end; cx += 8) {
    // Lanes past cx_end hold no cell: they are not read (and get 0).
    const __mmask8 cells = static_cast<__mmask8>(cx_end - cx >= 8 ? 0xFF : (1u << (cx_end - cx)) - 1);
    const __m256i ax = Times7(StepSizes(cells, run.dux + cx)), ay = StepSizes(cells, run.duy + cx);
    const __m256i bx = Times7(StepSizes(cells, run.dvx + cx)), by = StepSizes(cells, run.dvy + cx);
    const __mmask8 eight = _mm256_cmple_epu32_mask(_mm256_add_epi32(ax, Times7(ay)), columns) &
                           _mm256_cmple_epu32_mask(_mm256_add_epi32(bx, Times7(by)), rows);
    const __mmask8 four = _mm256_cmple_epu32_mask(_mm256_add_epi32(ax, Times3(ay)), columns) &
                          _mm256_cmple_epu32_mask(_mm256_add_epi32(bx, Times3(by)), rows);
    const __mmask8 two = _mm256_cmple_epu32_mask(_mm256_add_epi32(ax, ay), columns) &
                         _mm256_cmple_epu32_mask(_mm256_add_epi32(bx, by), rows);
    __m256i n = _mm256_maskz_mov_epi32(static_cast<__mmask8>(two & cells), _mm256_set1_epi32(2));
    n = _mm256_mask_mov_epi32(n, static_cast<__mmask8>(four & cells), _mm256_set1_epi32(4));
    n = _mm256_mask_mov_epi32(n, static_cast<__mmask8>(eight & cells), _mm256_set1_epi32(8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(window_rows + cx), _mm256_cvtepi32_epi8(n));
  }
}

// FillCellsAvx2<kWide256> with WindowFetchAvx512 (and the index's mask and
// merge in one logic step, the limited rows stored through a lane mask).
// With the texture's bands, the cells drawn whole that a band window serves
// are filled by FillBandCell. Cells whose rows no window can hold skip the
// window test.
//
// Where a Tunnel frame (800 x 600, about 7,500 cells) spends its time, on a
// 512-bit processor with a quiet host: about half in band cells (83 % of the
// cells, 8 ns each), a third in cells loaded texel by texel (15 %, most of
// them near the tunnel's centre, where a cell row spans more than three
// texture rows or seven columns; 22 ns each), the rest laying the nodes and
// walking the cells. Measured and not faster, with the same pixels: the
// 512-bit gather for the texel-by-texel cells (two rows a step); the band
// index taken as ((U - column) >> 22 | (V - row) >> 24) in one logic step;
// the row pointers kept from being split into one induction variable a row.
// Writing every cell to one scratch line saved a tenth, reading every band
// from the first-level cache nothing: the loop is bound by its operations,
// not by memory.
SORVANE_AVX512_TARGET void FillCellsAvx512Wide256(const NodeRows& n, int32_t cx_begin, int32_t cx_end, uint32_t* d0,
                                                  size_t stride, int32_t rows, uint32_t py0, const WarpTexture& t,
                                                  bool limited, int32_t limit) {
  const ConstsAvx2 k = MakeConstsAvx2(t, true);
  const uint32_t* tex = t.pixels;
  const __m256i lim = _mm256_set1_epi32(limit);
  const int64_t window_last = int64_t{t.width} * t.height - (256 + 8);
  const uint32_t* const bands = t.bands;
  const uint32_t mask_v = static_cast<uint32_t>(t.mask_v);
  CellRun run;
  run.Prepare(n, cx_begin, cx_end, py0, limited);
  // For the bands, the rows a window serves in each cell (8, 4, 2, or 0
  // where two rows do not fit one), eight cells at a time.
  alignas(32) uint8_t window_rows[ScreenWarpGrid::kColumns + 7];
  if (bands != nullptr) BandWindowRows(run, cx_begin, cx_end, window_rows);
  for (int32_t cx = cx_begin; cx < cx_end; ++cx, d0 += 8) {
    uint32_t* d = d0;
    const size_t i = static_cast<size_t>(cx);
    const CellLimit fit = run.Classify(i, rows, limited, limit);
    if (fit == CellLimit::kSkip) continue;
    const bool whole = fit == CellLimit::kWhole;
    if (whole && bands != nullptr && window_rows[i] != 0) {
      const int32_t dux = run.dux[i], duy = run.duy[i], dvx = run.dvx[i], dvy = run.dvy[i];
      const uint32_t u0 = static_cast<uint32_t>(run.u[i]), v0 = static_cast<uint32_t>(run.v[i]);
      if (window_rows[i] == 8) {
        FillBandCell<8>(d, stride, rows, u0, v0, dux, duy, dvx, dvy, bands, mask_v);
      } else if (window_rows[i] == 4) {
        FillBandCell<4>(d, stride, rows, u0, v0, dux, duy, dvx, dvy, bands, mask_v);
      } else {
        FillBandCell<2>(d, stride, rows, u0, v0, dux, duy, dvx, dvy, bands, mask_v);
      }
      continue;
    }
    __m256i u = run.Lanes(run.u, run.dux, i), v = run.Lanes(run.v, run.dvx, i);
    const __m256i duy = _mm256_set1_epi32(run.duy[i]);
    const __m256i dvy = _mm256_set1_epi32(run.dvy[i]);
    if (whole) {
      // A cell whose rows each span two or more texture rows or eight or
      // more columns (7 steps across of at least 2 rows or 8 columns) never
      // fits the window: its texels are loaded one by one without trying.
      const bool apart = int64_t{7} * std::abs(int64_t{run.dvx[i]}) >= (int64_t{2} << 24) ||
                         int64_t{7} * std::abs(int64_t{run.dux[i]}) >= (int64_t{8} << 24);
      auto row = [&](auto windowed) SORVANE_AVX512_TARGET {
        // TexelIndexAvx2<kWide256> in one logic step: (V >> 16 & mask) | U >> 24.
        const __m256i idx = _mm256_ternarylogic_epi32(_mm256_srli_epi32(v, 16), k.mv, _mm256_srli_epi32(u, 24), 0xEA);
        __m256i texels;
        if (windowed && WindowFetchAvx512(tex, idx, window_last, texels)) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), texels);
        } else {
          FetchStoreAvx2(d, tex, idx);
        }
        u = _mm256_add_epi32(u, duy);
        v = _mm256_add_epi32(v, dvy);
        d += stride;
      };
      auto cell = [&](auto windowed) SORVANE_AVX512_TARGET {
        if (rows == 8) {
          row(windowed), row(windowed), row(windowed), row(windowed), row(windowed), row(windowed), row(windowed),
              row(windowed);
        } else {
          for (int32_t r = 0; r < rows; ++r) row(windowed);
        }
      };
      if (apart) {
        cell(std::false_type{});
      } else {
        cell(std::true_type{});
      }
      continue;
    }
    __m256i w = run.Lanes(run.w, run.dwx, i);
    const __m256i dwy = _mm256_set1_epi32(run.dwy[i]);
    for (int32_t r = 0; r < rows; ++r, d += stride) {
      const __mmask8 draw = _mm256_cmpgt_epi32_mask(lim, w);
      if (draw != 0) {
        const __m256i idx = TexelIndexAvx2<kWide256>(u, v, k);
        __m256i now;
        if (!WindowFetchAvx512(tex, idx, window_last, now)) now = FetchAvx2(tex, idx);
        _mm256_mask_storeu_epi32(d, draw, now);
      }
      u = _mm256_add_epi32(u, duy);
      v = _mm256_add_epi32(v, dvy);
      w = _mm256_add_epi32(w, dwy);
    }
  }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// The SIMD code for the path and texture; none for the plain path or when
// the indices would not fit the lanes.
CellsFn PickCells(WarpRenderPath path, const WarpTexture& t) {
  if (!t.lanes_fit) return nullptr;
  switch (path) {
    case WarpRenderPath::kScalar:
      return nullptr;
    case WarpRenderPath::kSse2:
#if defined(SORVANE_WARP_SSE2)
      return t.masked ? &FillCellsSse2<kMasked> : &FillCellsSse2<kGeneral>;
#else
      return nullptr;
#endif
    case WarpRenderPath::kAvx2:
#if defined(SORVANE_WARP_AVX2)
      // A texture 256 texels wide (masked) takes its index from the two top bytes.
      if (t.masked && t.width == 256) return &FillCellsAvx2<kWide256>;
      return t.masked ? &FillCellsAvx2<kMasked> : &FillCellsAvx2<kGeneral>;
#else
      return nullptr;
#endif
    case WarpRenderPath::kAvx512:
#if defined(SORVANE_WARP_AVX512)
      if (t.masked && t.width == 256) return &FillCellsAvx512Wide256;
      return t.masked ? &FillCellsAvx2<kMasked> : &FillCellsAvx2<kGeneral>;
#else
      return nullptr;
#endif
  }
  return nullptr;
}

}  // namespace

bool WarpRenderPathAvailable(WarpRenderPath path) {
  switch (path) {
    case WarpRenderPath::kScalar:
      return true;
    case WarpRenderPath::kSse2:
#if defined(SORVANE_WARP_SSE2)
      return KernelSimdAvailable();
#else
      return false;
#endif
    case WarpRenderPath::kAvx2:
#if defined(SORVANE_WARP_AVX2)
      return KernelWideAvailable();
#else
      return false;
#endif
    case WarpRenderPath::kAvx512:
#if defined(SORVANE_WARP_AVX512)
      // The kernels' 512-bit test (F and BW), and the 256-bit forms (VL).
      return KernelWideAvailable() && KernelWidestAvailable() && __builtin_cpu_supports("avx512vl");
#else
      return false;
#endif
  }
  return false;
}

WarpRenderPath ChooseWarpRenderPath() {
  const KernelPaths& p = GetKernelPaths();
  if (p.simd && p.wide && WarpRenderPathAvailable(WarpRenderPath::kAvx512)) return WarpRenderPath::kAvx512;
  if (p.simd && p.wide && WarpRenderPathAvailable(WarpRenderPath::kAvx2)) return WarpRenderPath::kAvx2;
  if (p.simd && WarpRenderPathAvailable(WarpRenderPath::kSse2)) return WarpRenderPath::kSse2;
  return WarpRenderPath::kScalar;
}

void ScreenWarpGrid::SetNode(int32_t i, int32_t j, float u, float v, float w) {
  if (i < 0 || i >= kColumns || j < 0 || j >= kRows) return;
  u_[j][i] = ToWrapped24(u);
  v_[j][i] = ToWrapped24(v);
  const float ws = w * 256.0f;
  int32_t weight;
  if (!(ws > static_cast<float>(kMinWeight))) {  // NaN counts as the nearest
    weight = kMinWeight;
  } else if (ws >= static_cast<float>(kMaxWeight)) {
    weight = kMaxWeight;
  } else {
    weight = static_cast<int32_t>(ws);
  }
  w_[j][i] = weight;
}

void ScreenWarpGrid::Draw(PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height,
                          const PixelBuffer& texture, const RectI* clip) const {
  RenderOnPath(ChooseWarpRenderPath(), target, x0, y0, width, height, false, 0, texture, clip);
}

void ScreenWarpGrid::DrawLimited(PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height,
                                 int32_t limit, const PixelBuffer& texture, const RectI* clip) const {
  RenderOnPath(ChooseWarpRenderPath(), target, x0, y0, width, height, true, limit, texture, clip);
}

void ScreenWarpGrid::RenderOnPath(WarpRenderPath path, PixelBuffer& target, int32_t x0, int32_t y0, int32_t width,
                                  int32_t height, bool limited, int32_t limit, const PixelBuffer& texture,
                                  const RectI* clip, const WarpBands* bands) const {
  if (!target.IsCreated() || !texture.IsCreated()) return;
  if (texture.Width() <= 0 || texture.Height() <= 0) return;
  // The grid has nodes for 100 x 75 cells; larger areas are cut to them.
  const int32_t cells_x = std::min(width, kMaxWidth) / 8;
  const int32_t cells_y = std::min(height, kMaxHeight) / 8;
  if (cells_x <= 0 || cells_y <= 0) return;
  RectI bound = target.Bounds();
  if (clip != nullptr && !IntersectRect(bound, bound, *clip)) return;
  WarpTexture tex(texture);
  if (bands != nullptr && path == WarpRenderPath::kAvx512 && bands->LaidFrom(texture)) tex.bands = bands->Data();
  const CellsFn fill_cells = WarpRenderPathAvailable(path) ? PickCells(path, tex) : nullptr;
  const size_t stride = static_cast<size_t>(target.Width());
  // The cells that reach into the bound, [over_begin, over_end), and among
  // them those wholly inside it, [full_begin, full_end) (for the SIMD
  // code; none otherwise).
  const int64_t from_left = int64_t{bound.left} - x0, from_right = int64_t{bound.right} - x0;
  const int32_t over_begin = static_cast<int32_t>(std::max<int64_t>(0, FloorDiv8(from_left)));
  const int32_t over_end = static_cast<int32_t>(std::min<int64_t>(cells_x, FloorDiv8(from_right + 7)));
  int32_t full_begin = static_cast<int32_t>(std::max<int64_t>(0, FloorDiv8(from_left + 7)));
  int32_t full_end = static_cast<int32_t>(std::min<int64_t>(cells_x, FloorDiv8(from_right)));
  if (fill_cells == nullptr || full_begin >= full_end) full_begin = full_end = -1;
  for (int32_t cy = 0; cy < cells_y; ++cy) {
    const int64_t top = int64_t{y0} + 8 * cy;
    if (top + 8 <= bound.top || top >= bound.bottom) continue;
    // The cell row's part inside the bound.
    const int32_t t = static_cast<int32_t>(top);
    const int32_t y_begin = std::max(t, bound.top), y_end = std::min(t + 8, bound.bottom);
    const uint32_t py0 = static_cast<uint32_t>(y_begin - t);
    const int32_t rows = y_end - y_begin;
    uint32_t* const row0 = target.Row(y_begin);
    const NodeRows n{u_[cy], u_[cy + 1], v_[cy], v_[cy + 1], w_[cy], w_[cy + 1]};
    for (int32_t cx = over_begin; cx < over_end; ++cx) {
      if (cx == full_begin) {
        fill_cells(n, full_begin, full_end, row0 + static_cast<int32_t>(int64_t{x0} + 8 * full_begin), stride, rows,
                   py0, tex, limited, limit);
        cx = full_end - 1;
        continue;
      }
      const int32_t l = static_cast<int32_t>(int64_t{x0} + 8 * cx);
      const int32_t x_begin = std::max(l, bound.left), x_end = std::min(l + 8, bound.right);
      const CellSteps c = CellAt(n, cx);
      const uint32_t px0 = static_cast<uint32_t>(x_begin - l);
      const int32_t count = x_end - x_begin;
      uint32_t* d = row0 + x_begin;
      for (uint32_t py = py0; py < py0 + static_cast<uint32_t>(rows); ++py, d += stride) {
        FillSpan(d, count, c.u + px0 * c.dux + py * c.duy, c.v + px0 * c.dvx + py * c.dvy,
                 c.w + px0 * c.dwx + py * c.dwy, c, tex, limited, limit);
      }
    }
  }
}

bool WarpBands::Suits(const PixelBuffer& texture) {
  if (!texture.IsCreated() || texture.Pixels() == nullptr || texture.Width() != 256) return false;
  const int32_t h = texture.Height();
  return h >= 256 || (h > 0 && (h & (h - 1)) == 0);
}

void WarpBands::Set(const PixelBuffer& texture) {
  if (LaidFrom(texture)) return;
  Clear();
  if (!Suits(texture)) return;
  // Rows wrap as the renderer wraps them: at 256, or at a smaller height
  // (a power of two).
  const int32_t count = std::min(texture.Height(), 256);
  const uint32_t mask = static_cast<uint32_t>(count - 1);
  texels_.resize(static_cast<size_t>(count) * kBandTexels);
  for (int32_t r = 0; r < count; ++r) {
    uint32_t* band = texels_.data() + static_cast<size_t>(r) * kBandTexels;
    for (int32_t k = 0; k < kRowsPerBand; ++k) {
      const uint32_t* row = texture.Row(static_cast<int32_t>((static_cast<uint32_t>(r) + k) & mask));
      for (int32_t c = 0; c < kColumns; ++c) band[c * kRowsPerBand + k] = row[c & 255];
    }
  }
  identity_ = texture.Identity();
  pixels_ = texture.Pixels();
  width_ = texture.Width();
  height_ = texture.Height();
}

void WarpBands::Clear() {
  texels_.clear();
  texels_.shrink_to_fit();
  identity_ = 0;
  pixels_ = nullptr;
  width_ = height_ = 0;
}

bool WarpBands::LaidFrom(const PixelBuffer& texture) const {
  return !texels_.empty() && texture.IsCreated() && texture.Identity() == identity_ &&
         texture.Pixels() == pixels_ && texture.Width() == width_ && texture.Height() == height_;
}

namespace {

struct GridFrame {
  int32_t i0, j0;
  GridFrame(int32_t width, int32_t height) : i0((-(width / 8)) / 2), j0((-(height / 8)) / 2) {}
  float X(int i) const { return static_cast<float>(8 * (i + i0)); }
  float Y(int j) const { return static_cast<float>(8 * (j + j0)); }
};

}  // namespace

void TunnelGeometry::Prepare(int32_t width, int32_t height, int32_t a, int32_t b) {
  const GridFrame f(width, height);
  if (valid_ && f.i0 == i0_ && f.j0 == j0_ && a == a_ && b == b_) return;
  const float alpha = 0.01f * static_cast<float>(a), beta = 0.01f * static_cast<float>(b);
  const float sa = std::sin(alpha), ca = std::cos(alpha), sb = std::sin(beta), cb = std::cos(beta);
  for (int i = 0; i < ScreenWarpGrid::kColumns; ++i) {
    const float x = f.X(i);
    for (int j = 0; j < ScreenWarpGrid::kRows; ++j) {
      const float y = f.Y(j);
      const float p = 300.0f * ca - y * sa;
      const float xr = p * sb + x * cb;
      const float yr = y * ca + 300.0f * sa;
      const float zr = p * cb - x * sb;
      const double depth = 1000.0 * zr / std::sqrt(static_cast<double>(xr) * xr + static_cast<double>(yr) * yr);
      float angle;
      if (xr == 0.0f) {
        angle = yr <= 0.0f ? -64.0f : 64.0f;
      } else {
        angle = std::atan(yr / xr) * 40.74366543152521f;
        if (xr < 0.0f) angle += 128.0f;
      }
      angle4_[j][i] = 4.0f * angle;
      depth04_[j][i] = 0.04 * depth;
      // The weight as the grid stores it (Lay sets only U and V).
      grid_.SetNode(i, j, 0.0f, 0.0f, static_cast<float>(0.000002 * depth * depth));
    }
  }
  valid_ = true;
  i0_ = f.i0, j0_ = f.j0, a_ = a, b_ = b;
}

#if defined(SORVANE_WARP_AVX2)
namespace {

// ToWrapped24 of eight floats from their bits: x = m x 2^(e − 150) for a
// finite non-zero x (m the 24-bit significand, e the biased exponent), so
// x x 2^24 = m x 2^(e − 126), whose truncation modulo 2^32 is m shifted left
// or right by |e − 126| (a shift of 32 or more gives 0, as the product then
// is a multiple of 2^32 or below 1), negated for a negative x. Zeros,
// subnormals (far below 1 after the product) and values that are not
// finite give 0.
__attribute__((target("avx2"))) inline __m256i ToWrapped24Lanes(__m256 x) {
  const __m256i bits = _mm256_castps_si256(x);
  const __m256i e = _mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(0xFF));
  const __m256i m = _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)), _mm256_set1_epi32(0x800000));
  const __m256i s = _mm256_sub_epi32(e, _mm256_set1_epi32(126));
  // A negative count shifts everything out, so one of the two is m's product.
  __m256i r = _mm256_or_si256(_mm256_sllv_epi32(m, s), _mm256_srlv_epi32(m, _mm256_sub_epi32(_mm256_setzero_si256(), s)));
  const __m256i neg = _mm256_srai_epi32(bits, 31);
  r = _mm256_sub_epi32(_mm256_xor_si256(r, neg), neg);
  const __m256i none = _mm256_or_si256(_mm256_cmpeq_epi32(e, _mm256_setzero_si256()),
                                       _mm256_cmpeq_epi32(e, _mm256_set1_epi32(0xFF)));
  return _mm256_andnot_si256(none, r);
}

// Columns [0, n) of one node row of the tunnel when n >= 8 (the last
// eight columns in one step that overlaps the one before: each column's
// values depend on that column alone), else none: U from 4A + u_offset, V
// from the float of 0.04 depth + v_offset. Returns the columns laid.
__attribute__((target("avx2"))) int LayRowAvx2(const float* angle4, const double* depth04, float uo, double vo,
                                               int32_t* u, int32_t* v, int n) {
  if (n < 8) return 0;
  const __m256 uo8 = _mm256_set1_ps(uo);
  const __m256d vo4 = _mm256_set1_pd(vo);
  for (int i = 0;; i += 8) {
    if (i + 8 > n) i = n - 8;
    const __m256 fu = _mm256_add_ps(_mm256_loadu_ps(angle4 + i), uo8);
    const __m128 lo = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_loadu_pd(depth04 + i), vo4));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_loadu_pd(depth04 + i + 4), vo4));
    const __m256 fv = _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(u + i), ToWrapped24Lanes(fu));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + i), ToWrapped24Lanes(fv));
    if (i + 8 == n) return n;
  }
}

}  // namespace
#endif

const ScreenWarpGrid& TunnelGeometry::Lay(int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset,
                                          int32_t v_offset) {
  Prepare(width, height, a, b);
  const float uo = static_cast<float>(u_offset);
  const double vo = v_offset;
#if defined(SORVANE_WARP_AVX2)
  const WarpRenderPath chosen = ChooseWarpRenderPath();
  const bool wide = chosen == WarpRenderPath::kAvx2 || chosen == WarpRenderPath::kAvx512;
#endif
  for (int j = 0; j < ScreenWarpGrid::kRows; ++j) {
    int first = 0;
#if defined(SORVANE_WARP_AVX2)
    if (wide) first = LayRowAvx2(angle4_[j], depth04_[j], uo, vo, grid_.u_[j], grid_.v_[j], ScreenWarpGrid::kColumns);
#endif
    for (int i = first; i < ScreenWarpGrid::kColumns; ++i) {
      // As SetNode(i, j, 4A + u_offset, 0.04 depth + v_offset, w).
      grid_.u_[j][i] = ToWrapped24(angle4_[j][i] + uo);
      grid_.v_[j][i] = ToWrapped24(static_cast<float>(depth04_[j][i] + vo));
    }
  }
  return grid_;
}

void TunnelGeometry::Draw(PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height,
                          const PixelBuffer& texture, const RectI* clip) {
  const WarpRenderPath path = ChooseWarpRenderPath();
  if (path == WarpRenderPath::kAvx512 && WarpBands::Suits(texture)) bands_.Set(texture);
  grid_.RenderOnPath(path, target, x0, y0, width, height, false, 0, texture, clip, &bands_);
}

void DrawWarpedImage(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                     int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset,
                     TunnelGeometry* kept) {
  if (kept == nullptr) {
    // One frame: drawn without bands (laying them costs more than they save
    // in a single frame).
    auto own = std::make_unique<TunnelGeometry>();
    own->Lay(width, height, a, b, u_offset, v_offset).Draw(target, x0, y0, width, height, texture, clip);
    return;
  }
  kept->Lay(width, height, a, b, u_offset, v_offset);
  kept->Draw(target, x0, y0, width, height, texture, clip);
}

#if defined(SORVANE_WARP_AVX2)
namespace {

// Columns [0, 8·n) of node row j of the plane, as the plain loop below lays
// them: the same single-precision operations in the same order (products,
// sums and quotients round alike in every lane), U and V by
// ToWrapped24Lanes and the weight as SetNode clamps it.
__attribute__((target("avx2"))) int LayPlaneRowAvx2(float y, float x_first, float ca, float sa300, float sb,
                                                    float cb, float sa, float ca300, float uo, float vo, int32_t* u,
                                                    int32_t* v, int32_t* w, int n) {
  const __m256 step8 = _mm256_setr_ps(0.0f, 8.0f, 16.0f, 24.0f, 32.0f, 40.0f, 48.0f, 56.0f);
  const __m256 yv = _mm256_set1_ps(y), cav = _mm256_set1_ps(ca), sbv = _mm256_set1_ps(sb), cbv = _mm256_set1_ps(cb);
  const __m256 sav = _mm256_set1_ps(sa), sa300v = _mm256_set1_ps(sa300), ca300v = _mm256_set1_ps(ca300);
  const __m256 ysb = _mm256_mul_ps(yv, sbv), ycb = _mm256_mul_ps(yv, cbv);
  const __m256 k600 = _mm256_set1_ps(600.0f), k01 = _mm256_set1_ps(0.1f), kw = _mm256_set1_ps(0.000002f);
  const __m256 k256 = _mm256_set1_ps(256.0f);
  const __m256 least = _mm256_set1_ps(static_cast<float>(ScreenWarpGrid::kMinWeight));
  const __m256 most = _mm256_set1_ps(static_cast<float>(ScreenWarpGrid::kMaxWeight));
  const __m256 uov = _mm256_set1_ps(uo), vov = _mm256_set1_ps(vo);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // 8 (i + i0) for the eight columns: small integers, exact in float.
    const __m256 x = _mm256_add_ps(_mm256_set1_ps(x_first + 8.0f * static_cast<float>(i)), step8);
    const __m256 q = _mm256_add_ps(_mm256_mul_ps(x, cav), sa300v);
    const __m256 z = _mm256_sub_ps(ycb, _mm256_mul_ps(q, sbv));
    const __m256 up = _mm256_div_ps(_mm256_mul_ps(k600, _mm256_add_ps(ysb, _mm256_mul_ps(q, cbv))), z);
    const __m256 vp = _mm256_div_ps(_mm256_mul_ps(k600, _mm256_sub_ps(ca300v, _mm256_mul_ps(x, sav))), z);
    const __m256 ws = _mm256_mul_ps(
        _mm256_mul_ps(kw, _mm256_add_ps(_mm256_mul_ps(up, up), _mm256_mul_ps(vp, vp))), k256);
    // Behind the eye (z <= 0): U and V 0, the largest weight.
    const __m256i behind = _mm256_castps_si256(_mm256_cmp_ps(z, _mm256_setzero_ps(), _CMP_LE_OQ));
    const __m256i over = _mm256_castps_si256(_mm256_cmp_ps(ws, most, _CMP_GE_OQ));
    const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(ws, least, _CMP_GT_OQ));  // false for NaN
    // Inside (least, most) the truncation; the bounds elsewhere.
    const __m256i inside = _mm256_andnot_si256(over, above);
    __m256i weight = _mm256_blendv_epi8(_mm256_set1_epi32(ScreenWarpGrid::kMinWeight),
                                        _mm256_cvttps_epi32(_mm256_blendv_ps(least, ws, _mm256_castsi256_ps(inside))),
                                        inside);
    weight = _mm256_blendv_epi8(weight, _mm256_set1_epi32(ScreenWarpGrid::kMaxWeight), _mm256_or_si256(over, behind));
    const __m256i uw = ToWrapped24Lanes(_mm256_add_ps(_mm256_mul_ps(k01, up), uov));
    const __m256i vw = ToWrapped24Lanes(_mm256_add_ps(_mm256_mul_ps(k01, vp), vov));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(u + i), _mm256_andnot_si256(behind, uw));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + i), _mm256_andnot_si256(behind, vw));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + i), weight);
  }
  return i;
}

}  // namespace
#endif

void LayWarpedPlane(ScreenWarpGrid* grid, int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset,
                    int32_t v_offset) {
  const GridFrame f(width, height);
  const float alpha = 0.5f * std::sin(0.02f * static_cast<float>(a));
  const float beta = 0.5f * std::sin(0.0071f * static_cast<float>(b));
  const float sa = std::sin(alpha), ca = std::cos(alpha), sb = std::sin(beta), cb = std::cos(beta);
  int first = 0;  // columns [0, first) of every row are laid by the AVX2 code
#if defined(SORVANE_WARP_AVX2)
  const WarpRenderPath chosen = ChooseWarpRenderPath();
  if (chosen == WarpRenderPath::kAvx2 || chosen == WarpRenderPath::kAvx512) {
    for (int j = 0; j < ScreenWarpGrid::kRows; ++j) {
      first = LayPlaneRowAvx2(f.Y(j), f.X(0), ca, 300.0f * sa, sb, cb, sa, 300.0f * ca,
                              static_cast<float>(u_offset), static_cast<float>(v_offset), grid->u_[j], grid->v_[j],
                              grid->w_[j], ScreenWarpGrid::kColumns);
    }
  }
#endif
  for (int i = first; i < ScreenWarpGrid::kColumns; ++i) {
    const float x = f.X(i);
    const float q = x * ca + 300.0f * sa;
    for (int j = 0; j < ScreenWarpGrid::kRows; ++j) {
      const float y = f.Y(j);
      const float z = y * cb - q * sb;
      if (z <= 0.0f) {
        grid->SetNode(i, j, 0.0f, 0.0f, 1000.0f);  // the largest weight: never drawn
        continue;
      }
      const float up = 600.0f * (y * sb + q * cb) / z;
      const float vp = 600.0f * (300.0f * ca - x * sa) / z;
      grid->SetNode(i, j, 0.1f * up + static_cast<float>(u_offset), 0.1f * vp + static_cast<float>(v_offset),
                    0.000002f * (up * up + vp * vp));
    }
  }
}

void DrawWarpedPlane(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                     int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset) {
  // Every node is laid anew each time: one grid per thread serves every call.
  thread_local std::unique_ptr<ScreenWarpGrid> kept;
  if (!kept) kept = std::make_unique<ScreenWarpGrid>();
  LayWarpedPlane(kept.get(), width, height, a, b, u_offset, v_offset);
  kept->DrawLimited(target, x0, y0, width, height, 20000, texture, clip);
}

void DrawWarpedSphere(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                      int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset) {
  auto grid = std::make_unique<ScreenWarpGrid>();
  const GridFrame f(width, height);
  const float alpha = std::sin(0.02f * static_cast<float>(a));
  const float gamma = 0.0012f * static_cast<float>(b);
  const float sa = std::sin(alpha), ca = std::cos(alpha), sg = std::sin(gamma), cg = std::cos(gamma);
  for (int i = 0; i < ScreenWarpGrid::kColumns; ++i) {
    const float x = f.X(i);
    for (int j = 0; j < ScreenWarpGrid::kRows; ++j) {
      const float y = f.Y(j);
      const float p = 300.0f * ca - y * sa;
      const float xr = p * sg + x * cg;
      const float yr = y * ca + 300.0f * sa;
      const float zr = p * cg - x * sg;
      const float len = std::sqrt(xr * xr + yr * yr + zr * zr);
      const float scale = len > 0.0f ? 10000.0f / len : 0.0f;
      const float xp = xr * scale, zp = zr * scale;
      grid->SetNode(i, j, 0.02f * xp + static_cast<float>(u_offset), 0.02f * zp + static_cast<float>(v_offset),
                    0.0000002f * (xp * xp + zp * zp));
    }
  }
  grid->Draw(target, x0, y0, width, height, texture, clip);
}

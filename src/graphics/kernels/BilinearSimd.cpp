// SIMD sampling of the "MMX" bilinear stretch: the four-neighbour mix in two
// stages, each cut by a shift; the edge samples go through the model.

#include <cstddef>

#include "graphics/kernels/KernelRows.h"

namespace kern {

#if defined(__x86_64__)

namespace {

inline uint32_t MixTwoEdge(uint32_t p, uint32_t q, uint32_t w) {
  uint32_t out = 0;
  for (int ch = 0; ch < 32; ch += 8) {
    const uint32_t a = (p >> ch) & 0xFF, b = (q >> ch) & 0xFF;
    out |= ((a * (256 - w) + b * w) >> 8) << ch;
  }
  return out;
}

}  // namespace

bool SampleRowSimd(const BilinearSpan& sp, int32_t y, uint32_t* out) {
  const int32_t y0 = y >> 16;
  const uint32_t wy = (static_cast<uint32_t>(y) >> 8) & 255;
  const bool row_in = y0 >= sp.ymin && y0 < sp.ymax;
  const int32_t yc = y0 < sp.ymin ? sp.ymin : (y0 >= sp.ymax ? sp.ymax : y0);
  const uint32_t* row0 = sp.src + static_cast<ptrdiff_t>(row_in ? y0 : yc) * sp.src_stride;
  const uint32_t* row1 = row0 + sp.src_stride;
  const __m128i z = _mm_setzero_si128();
  // (a * (256 - w) + b * w) >> 8 is computed as ((a << 8) + (b - a) * w) >> 8:
  // the sum is the same number, and since it fits 16 unsigned bits the
  // wrap-around of the 16-bit lanes leaves it exact.
  const __m128i wyv = _mm_set1_epi16(static_cast<int16_t>(wy));
  uint32_t x = static_cast<uint32_t>(sp.start_x);
  for (int32_t i = 0; i < sp.width; ++i, x += static_cast<uint32_t>(sp.step_x)) {
    const int32_t x0 = static_cast<int32_t>(x) >> 16;
    const uint32_t wx = (x >> 8) & 255;
    const bool col_in = x0 >= sp.xmin && x0 < sp.xmax;
    if (row_in && col_in) {
      const __m128i r0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0 + x0));
      const __m128i r1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + x0));
      const __m128i t = _mm_unpacklo_epi32(r0, r1);  // p00 p10 p01 p11
      const __m128i left = _mm_unpacklo_epi8(t, z);  // p00 | p10
      const __m128i right = _mm_unpackhi_epi8(t, z); // p01 | p11
      const __m128i wxv = _mm_set1_epi16(static_cast<int16_t>(wx));
      const __m128i tb = _mm_srli_epi16(
          _mm_add_epi16(_mm_slli_epi16(left, 8), _mm_mullo_epi16(_mm_sub_epi16(right, left), wxv)), 8);
      const __m128i bottom = _mm_srli_si128(tb, 8);
      const __m128i p = _mm_srli_epi16(
          _mm_add_epi16(_mm_slli_epi16(tb, 8), _mm_mullo_epi16(_mm_sub_epi16(bottom, tb), wyv)), 8);
      out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p, z)));
    } else if (row_in) {
      const int32_t xc = x0 < sp.xmin ? sp.xmin : sp.xmax;
      out[i] = MixTwoEdge(row0[xc], row1[xc], wy);
    } else if (col_in) {
      out[i] = MixTwoEdge(row0[x0], row0[x0 + 1], wx);
    } else {
      const int32_t xc = x0 < sp.xmin ? sp.xmin : (x0 >= sp.xmax ? sp.xmax : x0);
      out[i] = row0[xc];
    }
  }
  return true;
}

#else

bool SampleRowSimd(const BilinearSpan&, int32_t, uint32_t*) { return false; }

#endif

}  // namespace kern

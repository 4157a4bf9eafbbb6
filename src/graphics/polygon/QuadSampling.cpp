#include "graphics/polygon/QuadSampling.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "graphics/PixelBuffer.h"

#include "graphics/kernels/KernelPaths.h"

#if defined(__x86_64__)
#include <emmintrin.h>

namespace kern_wide {
// QuadRowsWide.cpp: the samples of runs of n >= 8 pixels inside the source,
// eight a step with AVX2 (only called when the processor has it).
void SampleBilinearMmxRuns8(const uint32_t* base, size_t stride, const BilinearInsideRun* runs, int32_t count);
}  // namespace kern_wide
#endif

namespace {

// Is the 16.16 position's whole part inside 0..limit?
inline bool WholeIn(int64_t x, int64_t limit) { return x >= 0 && (x >> 16) <= limit; }

inline int64_t Hold(int64_t x, int32_t size) { return std::clamp<int64_t>(x, 0, size - 1); }

// The pixels i of a span (positions u + i*du, v + i*dv) whose whole parts lie
// in 0..max_x and 0..max_y form one run (the positions move in a straight
// line through a box); answers it as [first, last), empty when none.
inline void InsideRun(int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n, int64_t max_x, int64_t max_y,
                      int32_t& first, int32_t& last) {
  auto inside = [&](int64_t i) { return WholeIn(u + du * i, max_x) && WholeIn(v + dv * i, max_y); };
  first = 0;
  while (first < n && !inside(first)) ++first;
  last = n;
  while (last > first && !inside(last - 1)) --last;
}

struct Corners {
  uint32_t p00, p10, p01, p11;
  uint32_t fx, fy;
};

inline Corners Fetch(const PixelBuffer& src, int64_t u, int64_t v) {
  const int32_t w = src.Width(), h = src.Height();
  const int64_t x0 = u >> 16, y0 = v >> 16;
  const size_t c0 = static_cast<size_t>(Hold(x0, w)), c1 = static_cast<size_t>(Hold(x0 + 1, w));
  const uint32_t* r0 = src.Row(static_cast<int32_t>(Hold(y0, h)));
  const uint32_t* r1 = src.Row(static_cast<int32_t>(Hold(y0 + 1, h)));
  Corners c;
  c.p00 = r0[c0];
  c.p10 = r0[c1];
  c.p01 = r1[c0];
  c.p11 = r1[c1];
  c.fx = static_cast<uint32_t>(u >> 8) & 255;
  c.fy = static_cast<uint32_t>(v >> 8) & 255;
  return c;
}

inline uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Plain: one shift at the end.
inline uint32_t MixPlain(const Corners& c) {
  const uint32_t gx = 256 - c.fx, gy = 256 - c.fy;
  uint32_t out = 0;
  for (int shift = 0; shift <= 24; shift += 8) {
    const uint32_t top = Ch(c.p00, shift) * gx + Ch(c.p10, shift) * c.fx;
    const uint32_t bottom = Ch(c.p01, shift) * gx + Ch(c.p11, shift) * c.fx;
    out |= ((top * gy + bottom * c.fy) >> 16) << shift;
  }
  return out;
}

// "MMX": two stages, each cut by a shift.
inline uint32_t MixMmx(const Corners& c) {
  const uint32_t gx = 256 - c.fx, gy = 256 - c.fy;
  uint32_t out = 0;
  for (int shift = 0; shift <= 24; shift += 8) {
    const uint32_t top = (Ch(c.p00, shift) * gx + Ch(c.p10, shift) * c.fx) >> 8;
    const uint32_t bottom = (Ch(c.p01, shift) * gx + Ch(c.p11, shift) * c.fx) >> 8;
    out |= ((top * gy + bottom * c.fy) >> 8) << shift;
  }
  return out;
}

#if defined(__x86_64__)
// Lanes 0..3 get 256 - f, lanes 4..7 get f.
inline __m128i PairWeights(uint32_t f) {
  const __m128i base = _mm_set_epi16(0, 0, 0, 0, 256, 256, 256, 256);
  const __m128i neg = _mm_set_epi16(0, 0, 0, 0, -1, -1, -1, -1);
  const __m128i fv = _mm_set1_epi16(static_cast<int16_t>(f));
  return _mm_add_epi16(base, _mm_sub_epi16(_mm_xor_si128(fv, neg), neg));
}

// The "MMX" sample of the 2 x 2 block whose upper-left texel is at r0 (the
// lower row at r0 + stride).
inline uint32_t SampleMmxSimd(const uint32_t* r0, size_t stride, uint32_t fx, uint32_t fy) {
  const __m128i z = _mm_setzero_si128();
  __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), z);
  __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + stride)), z);
  const __m128i wx = PairWeights(fx);
  t = _mm_mullo_epi16(t, wx);
  b = _mm_mullo_epi16(b, wx);
  __m128i tb = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(t, b), _mm_unpackhi_epi64(t, b)), 8);
  tb = _mm_mullo_epi16(tb, PairWeights(fy));
  const __m128i p = _mm_srli_epi16(_mm_add_epi16(tb, _mm_unpackhi_epi64(tb, tb)), 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
}

// The "MMX" stage (a·(256 − w) + b·w) >> 8 per 16-bit lane, written as
// ((a << 8) + (b − a)·w) >> 8: the same number, below 65536, so the
// wrap-around of the lanes leaves it exact.
inline __m128i LerpLanes(__m128i a, __m128i b, __m128i w) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), w)), 8);
}

// The horizontal stage of two pixels on one source row: the texel pairs at
// a and b (left, right), weights w (lanes 0..3 the first pixel's, 4..7 the
// second's).
inline __m128i MixPairs(const uint32_t* a, const uint32_t* b, __m128i w) {
  const __m128i z = _mm_setzero_si128();
  const __m128i pa = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
  const __m128i pb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
  // la ra lb rb -> la lb ra rb
  const __m128i ab = _mm_shuffle_epi32(_mm_unpacklo_epi64(pa, pb), _MM_SHUFFLE(3, 1, 2, 0));
  return LerpLanes(_mm_unpacklo_epi8(ab, z), _mm_unpackhi_epi8(ab, z), w);
}

// Weights in dword lanes (0..255) spread to the 16-bit lanes of two pixels
// each: lanes 0..3 of the first result take dword 0, 4..7 dword 1; the
// second result dwords 2 and 3.
inline void SpreadWeights(__m128i f, __m128i& w01, __m128i& w23) {
  const __m128i lo = _mm_unpacklo_epi32(f, f), hi = _mm_unpackhi_epi32(f, f);
  w01 = _mm_or_si128(lo, _mm_slli_epi32(lo, 16));
  w23 = _mm_or_si128(hi, _mm_slli_epi32(hi, 16));
}

// The "MMX" samples of n pixels whose 2 x 2 blocks all lie inside the source,
// four a step, starting at (uu, vv); answers how many were written (a
// multiple of four) and moves uu and vv past them.
int32_t SampleMmxRun4(const uint32_t* base, size_t stride, uint32_t& u_io, uint32_t& v_io, uint32_t su, uint32_t sv,
                      int32_t n, uint32_t* out) {
  const __m128i byte = _mm_set1_epi32(255);
  // Local copies, kept out of memory (out may alias the references as far
  // as the compiler knows).
  uint32_t uu = u_io, vv = v_io;
  // Lane k holds position k; a step moves all four by four steps (32-bit
  // wrap-around as in the scalar walk).
  __m128i pu = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(uu)),
                             _mm_set_epi32(static_cast<int32_t>(3 * su), static_cast<int32_t>(2 * su),
                                           static_cast<int32_t>(su), 0));
  __m128i pv = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(vv)),
                             _mm_set_epi32(static_cast<int32_t>(3 * sv), static_cast<int32_t>(2 * sv),
                                           static_cast<int32_t>(sv), 0));
  const __m128i four_u = _mm_set1_epi32(static_cast<int32_t>(4 * su)), four_v = _mm_set1_epi32(static_cast<int32_t>(4 * sv));
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint32_t* b[4];
    for (int k = 0; k < 4; ++k, uu += su, vv += sv) {
      b[k] = base + static_cast<size_t>(vv >> 16) * stride + static_cast<size_t>(uu >> 16);
    }
    __m128i wx01, wx23, wy01, wy23;
    SpreadWeights(_mm_and_si128(_mm_srli_epi32(pu, 8), byte), wx01, wx23);
    SpreadWeights(_mm_and_si128(_mm_srli_epi32(pv, 8), byte), wy01, wy23);
    pu = _mm_add_epi32(pu, four_u);
    pv = _mm_add_epi32(pv, four_v);
    const __m128i p01 = LerpLanes(MixPairs(b[0], b[1], wx01), MixPairs(b[0] + stride, b[1] + stride, wx01), wy01);
    const __m128i p23 = LerpLanes(MixPairs(b[2], b[3], wx23), MixPairs(b[2] + stride, b[3] + stride, wx23), wy23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(p01, p23));
  }
  u_io = uu;
  v_io = vv;
  return i;
}
#endif

}  // namespace

void GatherNearest(const PixelBuffer& src, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t n, uint32_t* out) {
  if (n <= 0) return;
  const int32_t w = src.Width(), h = src.Height();
  const uint32_t* base = src.Pixels();
  const size_t stride = static_cast<size_t>(w);
  int32_t first, last;
  InsideRun(u, v, du, dv, n, w - 1, h - 1, first, last);
  // Outside the run the texels are held at the edges.
  auto held = [&](int32_t from, int32_t to) {
    int64_t uu = u + int64_t{du} * from, vv = v + int64_t{dv} * from;
    for (int32_t i = from; i < to; ++i, uu += du, vv += dv) {
      out[i] = base[static_cast<size_t>(Hold(vv >> 16, h)) * stride + static_cast<size_t>(Hold(uu >> 16, w))];
    }
  };
  held(0, first);
  // Inside it every position is a texel of the source.
  // Inside the run the positions are non-negative 32-bit values; the step
  // after the last pixel may wrap, which unsigned arithmetic allows.
  uint32_t uu = static_cast<uint32_t>(u + int64_t{du} * first), vv = static_cast<uint32_t>(v + int64_t{dv} * first);
  const uint32_t su = static_cast<uint32_t>(du), sv = static_cast<uint32_t>(dv);
  for (int32_t i = first; i < last; ++i) {
    out[i] = base[static_cast<size_t>(vv >> 16) * stride + static_cast<size_t>(uu >> 16)];
    uu += su;
    vv += sv;
  }
  held(last, n);
}

uint32_t BilinearTexelPlain(const PixelBuffer& src, int64_t u, int64_t v) { return MixPlain(Fetch(src, u, v)); }

uint32_t BilinearTexelMmx(const PixelBuffer& src, int64_t u, int64_t v) { return MixMmx(Fetch(src, u, v)); }

namespace {

// The samples i = from..to-1 of a span with the held model (near the edges).
void HeldSamples(bool plain, bool simd, const PixelBuffer& src, int32_t u, int32_t v, int32_t du, int32_t dv,
                 int32_t from, int32_t to, uint32_t* out) {
  int64_t uu = u + int64_t{du} * from, vv = v + int64_t{dv} * from;
  for (int32_t i = from; i < to; ++i, uu += du, vv += dv) {
#if defined(__x86_64__)
    if (!plain && simd) {
      // The held block, sampled by the SIMD code.
      const Corners c = Fetch(src, uu, vv);
      const uint32_t block[4] = {c.p00, c.p10, c.p01, c.p11};
      out[i] = SampleMmxSimd(block, 2, c.fx, c.fy);
      continue;
    }
#else
    (void)simd;
#endif
    out[i] = plain ? BilinearTexelPlain(src, uu, vv) : BilinearTexelMmx(src, uu, vv);
  }
}

// A span split into its held head, its inside run [first, last) and its
// held tail; the positions of the run's first pixel as 32-bit numbers.
struct SpanParts {
  int32_t first, last;
  uint32_t uu, vv;
};

inline SpanParts SplitSpan(const PixelBuffer& src, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t n) {
  SpanParts p;
  InsideRun(u, v, du, dv, n, src.Width() - 2, src.Height() - 2, p.first, p.last);
  // Inside the run the positions are non-negative 32-bit values; the step
  // after the last pixel may wrap, which unsigned arithmetic allows.
  p.uu = static_cast<uint32_t>(u + int64_t{du} * p.first);
  p.vv = static_cast<uint32_t>(v + int64_t{dv} * p.first);
  return p;
}

// The inside run of a span without the 256-bit code.
void InsideSamples(bool plain, bool simd, const PixelBuffer& src, const SpanParts& p, uint32_t su, uint32_t sv,
                   uint32_t* out) {
  const uint32_t* base = src.Pixels();
  const size_t stride = static_cast<size_t>(src.Width());
  uint32_t uu = p.uu, vv = p.vv;
  auto block = [&]() { return base + static_cast<size_t>(vv >> 16) * stride + static_cast<size_t>(uu >> 16); };
  auto fx = [&]() { return static_cast<uint32_t>(uu >> 8) & 255; };
  auto fy = [&]() { return static_cast<uint32_t>(vv >> 8) & 255; };
  int32_t i = p.first;
#if defined(__x86_64__)
  if (!plain && simd) {
    i += SampleMmxRun4(base, stride, uu, vv, su, sv, p.last - i, out + i);
    for (; i < p.last; ++i, uu += su, vv += sv) out[i] = SampleMmxSimd(block(), stride, fx(), fy());
    return;
  }
#else
  (void)simd;
#endif
  auto run = [&](auto mix) {
    for (; i < p.last; ++i, uu += su, vv += sv) {
      const uint32_t* r0 = block();
      out[i] = mix(Corners{r0[0], r0[1], r0[stride], r0[stride + 1], fx(), fy()});
    }
  };
  // One loop per rule, each with its mix inlined.
  if (plain) {
    run([](const Corners& c) { return MixPlain(c); });
  } else {
    run([](const Corners& c) { return MixMmx(c); });
  }
}

// Whether the 256-bit sampler takes this source on this path.
bool WideSampler(bool plain, bool simd, const PixelBuffer& src) {
#if defined(__x86_64__)
  const KernelPaths& k = GetKernelPaths();
  return !plain && simd && k.wide && KernelWideAvailable() &&
         static_cast<uint64_t>(src.Height()) * static_cast<uint64_t>(src.Width()) <= UINT32_MAX;
#else
  (void)plain, (void)simd, (void)src;
  return false;
#endif
}

}  // namespace

void SampleBilinearRow(bool plain, bool simd, const PixelBuffer& src, int32_t u, int32_t v, int32_t du, int32_t dv,
                       int32_t n, uint32_t* out) {
  const BilinearSpanJob job{out, u, v, du, dv, n};
  SampleBilinearRows(plain, simd, src, &job, 1);
}

void SampleBilinearRows(bool plain, bool simd, const PixelBuffer& src, const BilinearSpanJob* jobs, int32_t count) {
  const bool wide = WideSampler(plain, simd, src);
  static std::vector<BilinearInsideRun> runs;  // main thread only, like the edge tables
  runs.clear();
  for (int32_t j = 0; j < count; ++j) {
    const BilinearSpanJob& job = jobs[j];
    if (job.n <= 0) continue;
    // The pixels whose 2 x 2 block lies wholly inside the source need no
    // holding; the others (near the edges) take the held model.
    const SpanParts p = SplitSpan(src, job.u, job.v, job.du, job.dv, job.n);
    if (p.first > 0) HeldSamples(plain, simd, src, job.u, job.v, job.du, job.dv, 0, p.first, job.out);
    if (p.last < job.n) HeldSamples(plain, simd, src, job.u, job.v, job.du, job.dv, p.last, job.n, job.out);
    const uint32_t su = static_cast<uint32_t>(job.du), sv = static_cast<uint32_t>(job.dv);
    if (wide && p.last - p.first >= 8) {
      runs.push_back(BilinearInsideRun{job.out + p.first, p.uu, p.vv, su, sv, p.last - p.first});
    } else {
      InsideSamples(plain, simd, src, p, su, sv, job.out);
    }
  }
#if defined(__x86_64__)
  if (!runs.empty()) {
    kern_wide::SampleBilinearMmxRuns8(src.Pixels(), static_cast<size_t>(src.Width()), runs.data(),
                                      static_cast<int32_t>(runs.size()));
  }
#endif
}

void TintRow(uint32_t* p, int32_t n, uint32_t colour, bool simd, bool keep_alpha) {
  const uint32_t cr = Ch(colour, 16), cg = Ch(colour, 8), cb = Ch(colour, 0);
  const uint32_t ca = keep_alpha ? 256 : 0;
  int32_t i = 0;
#if defined(__x86_64__)
  if (simd) {
    const __m128i z = _mm_setzero_si128();
    const __m128i k = _mm_set_epi16(static_cast<int16_t>(ca), static_cast<int16_t>(cr), static_cast<int16_t>(cg),
                                    static_cast<int16_t>(cb), static_cast<int16_t>(ca), static_cast<int16_t>(cr),
                                    static_cast<int16_t>(cg), static_cast<int16_t>(cb));
    for (; i + 4 <= n; i += 4) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, z), k), 8);
      const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, z), k), 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(lo, hi));
    }
  }
#else
  (void)simd;
#endif
  for (; i < n; ++i) {
    const uint32_t s = p[i];
    p[i] = (((Ch(s, 24) * ca) >> 8) << 24) | (((Ch(s, 16) * cr) >> 8) << 16) | (((Ch(s, 8) * cg) >> 8) << 8) |
           ((Ch(s, 0) * cb) >> 8);
  }
}

void StoreColourRow(uint32_t* d, int32_t n, uint32_t colour, bool simd) {
  int32_t i = 0;
#if defined(__x86_64__)
  if (simd) {
    const __m128i c = _mm_set1_epi32(static_cast<int32_t>(colour));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), c);
  }
#else
  (void)simd;
#endif
  for (; i < n; ++i) d[i] = colour;
}

#include "graphics/polygon/ScanConvert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

#include "graphics/kernels/KernelPaths.h"

#if defined(__x86_64__)
#include <emmintrin.h>

namespace kern_wide {
// QuadRowsWide.cpp: the second pass of GetSpansUV with AVX2, four spans a
// step (only called when the processor has it).
int32_t SpanStepsUV4(const ScanlineRow* rows, const RectI& clip, SpanUV* spans, int32_t n);
}  // namespace kern_wide
#endif

namespace {

constexpr double kFixedToPixels = 1.52587890625e-5;  // 1 / 65536

// TruncToInt, std::floor and RoundPixel (Rect.h) with the same results,
// written here so that they inline: every span runs them several times.
inline int32_t HeldInt(double x) {
  if (!(x == x)) return INT32_MIN;  // NaN, as TruncToInt
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}
inline double FloorExact(double x) {
  // From 2^52 up every double is whole; NaN and the infinities pass through.
  if (!(std::fabs(x) < 4503599627370496.0)) return x;
  const double t = static_cast<double>(static_cast<int64_t>(x));  // toward zero, exact
  return t > x ? t - 1.0 : std::copysign(t, x);  // -0.0 stays -0.0
}
inline int32_t RoundToPixel(double x) { return HeldInt(FloorExact(x + 0.5)); }

// What an edge carries besides its x: texture coordinates, colour, or both.
enum Carry : int { kCarryNone = 0, kCarryUV = 1, kCarryColour = 2, kCarryBoth = 3 };

struct EdgeEnd {
  PointI p;
  TexCoord16 uv;
  uint32_t colour = 0;
};

// Carried values in a fixed order: x, u, v, then a, r, g, b (8.16).
constexpr int kX = 0, kU = 1, kV = 2, kA = 3, kR = 4, kG = 5, kB = 6, kValues = 7;

inline int32_t Channel(uint32_t c, int shift) { return static_cast<int32_t>((c >> shift) & 0xFF); }

inline void Load(const EdgeEnd& e, double out[kValues]) {
  out[kX] = e.p.x;
  out[kU] = e.uv.x;
  out[kV] = e.uv.y;
  out[kA] = Channel(e.colour, 24) * 65536.0;
  out[kR] = Channel(e.colour, 16) * 65536.0;
  out[kG] = Channel(e.colour, 8) * 65536.0;
  out[kB] = Channel(e.colour, 0) * 65536.0;
}

// Packs the integer parts of four 8.16 channels into 0xAARRGGBB; a part that
// truncation pushed just outside 0..255 is held at the nearer end (left as
// it was, it would wrap into the next channel).
inline uint32_t PackColour(const int32_t v[kValues]) {
  auto byte = [](int32_t x) { return static_cast<uint32_t>(std::clamp(x >> 16, 0, 255)); };
  return (byte(v[kA]) << 24) | (byte(v[kR]) << 16) | (byte(v[kG]) << 8) | byte(v[kB]);
}

// Fixed-point addition that wraps instead of overflowing.
inline int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The first value of a run is worked out at the run's own first row or
// column, truncated toward zero; where the clip cuts the run, the value at
// the first row or column it lets through is that value moved on by whole
// steps, exactly what the uncut run holds there. (Evaluated afresh at the
// cut, a truncated value would be one off wherever the run crosses 0
// between its start and the cut, and a clipped draw would differ from the
// same draw unclipped.)
inline int32_t SkipSteps(int32_t value, int32_t step, int32_t skipped) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) +
                              static_cast<uint32_t>(skipped) * static_cast<uint32_t>(step));
}

// The rows a clip can reach in the tables: never above row 0.
inline int32_t ClipTop(const RectI& clip) { return std::max(clip.top, 0); }

template <int F>
void WalkEdge(EdgeEnd a, EdgeEnd b, const RectI& clip) {
  constexpr bool uv = (F & kCarryUV) != 0;
  constexpr bool colour = (F & kCarryColour) != 0;
  if (b.p.y < a.p.y) std::swap(a, b);  // the first point stays the start when equal
  const double ya = a.p.y * kFixedToPixels;
  const double yb = b.p.y * kFixedToPixels;
  const double dy = yb - ya;

  double start[kValues], end[kValues];
  Load(a, start);
  Load(b, end);
  int32_t step[kValues] = {};
  if (dy >= 0.1) {
    if constexpr (F == kCarryNone) {
      step[kX] = HeldInt((end[kX] - start[kX]) / dy);
    } else {
      const double inv = 1.0 / dy;
      step[kX] = HeldInt((end[kX] - start[kX]) * inv);
      if constexpr (uv) {
        step[kU] = HeldInt((end[kU] - start[kU]) * inv);
        step[kV] = HeldInt((end[kV] - start[kV]) * inv);
      }
      if constexpr (colour) {
        for (int i = kA; i <= kB; ++i) step[i] = HeldInt((end[i] - start[i]) * inv);
      }
    }
  }

  ScanlineEdgeTables& tables = GetScanlineEdgeTables();
  const int32_t own_first = RoundToPixel(ya);
  const int32_t first = std::max(own_first, ClipTop(clip));
  const int32_t last = std::min({RoundToPixel(yb), clip.bottom, tables.Rows()});  // exclusive
  if (first >= last) return;

  // Values at the centre of the edge's own first row, then moved on to the
  // first row the clip lets through.
  const double at = own_first - ya + 0.5;
  const int32_t skipped = first - own_first;
  int32_t value[kValues] = {};
  value[kX] = SkipSteps(HeldInt(step[kX] * at + start[kX]), step[kX], skipped);
  if constexpr (uv) {
    value[kU] = SkipSteps(HeldInt(step[kU] * at + start[kU]), step[kU], skipped);
    value[kV] = SkipSteps(HeldInt(step[kV] * at + start[kV]), step[kV], skipped);
  }
  if constexpr (colour) {
    for (int i = kA; i <= kB; ++i) value[i] = SkipSteps(HeldInt(step[i] * at + start[i]), step[i], skipped);
  }

  for (int32_t row = first; row < last; ++row) {
    ScanlineRow& r = tables.Row(row);
    if (value[kX] < r.left_x) {
      r.left_x = value[kX];
      if constexpr (uv) r.left_uv = TexCoord16{value[kU], value[kV]};
      if constexpr (colour) r.left_colour = PackColour(value);
    }
    if (value[kX] > r.right_x) {
      r.right_x = value[kX];
      if constexpr (uv) r.right_uv = TexCoord16{value[kU], value[kV]};
      if constexpr (colour) r.right_colour = PackColour(value);
    }
    value[kX] = Add(value[kX], step[kX]);
    if constexpr (uv) {
      value[kU] = Add(value[kU], step[kU]);
      value[kV] = Add(value[kV], step[kV]);
    }
    if constexpr (colour) {
      for (int i = kA; i <= kB; ++i) value[i] = Add(value[i], step[i]);
    }
  }
}

template <int F>
void SetupQuad(const RectI& clip, const EdgeEnd (&e)[4], int32_t& top, int32_t& bottom) {
  int32_t y_min = e[0].p.y, y_max = e[0].p.y;
  for (const EdgeEnd& p : e) {
    y_min = std::min(y_min, p.p.y);
    y_max = std::max(y_max, p.p.y);
  }
  top = RoundToPixel(y_min * kFixedToPixels);
  bottom = RoundToPixel(y_max * kFixedToPixels);
  top = std::max(top, ClipTop(clip));
  if (bottom >= clip.bottom) bottom = clip.bottom - 1;
  if (top > bottom) return;

  ScanlineEdgeTables& tables = GetScanlineEdgeTables();
  tables.EnsureRows(bottom + 1);
  for (int32_t row = top; row <= bottom; ++row) {
    ScanlineRow& r = tables.Row(row);
    r.left_x = ScanlineEdgeTables::kNoLeft;
    r.right_x = ScanlineEdgeTables::kNoRight;
  }
  WalkEdge<F>(e[0], e[1], clip);
  WalkEdge<F>(e[1], e[2], clip);
  WalkEdge<F>(e[2], e[3], clip);
  WalkEdge<F>(e[3], e[0], clip);
}

inline EdgeEnd End(const PointI& p, const TexCoord16* uv = nullptr, uint32_t c = 0) {
  EdgeEnd e;
  e.p = p;
  if (uv) e.uv = *uv;
  e.colour = c;
  return e;
}

// The span step runs once per row of every polygon, so its rounding is
// written without branches on the data. Each helper gives exactly what the
// general routines above give for the values the span step feeds it.

// RoundToPixel of a 16.16 position (x / 65536 + 0.5 is exact, and so is its
// floor as a shift).
inline int32_t RoundFixedToPixel(int32_t x) { return static_cast<int32_t>((int64_t{x} + 32768) >> 16); }

// HeldInt of a finite value.
inline int32_t HeldFinite(double x) {
  return static_cast<int32_t>(std::min(std::max(x, -2147483648.0), 2147483647.0));
}

// The common part of the span step: the clipped pixel run, the row's own
// first pixel (before the clip) and its left and right positions in pixels.
inline bool SpanExtent(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& count,
                       int32_t& own_start, double& xl, double& xr, const ScanlineRow*& entry) {
  x_start = x_end = count = 0;
  const ScanlineEdgeTables& tables = GetScanlineEdgeTables();
  if (row < 0 || row >= tables.Rows()) return false;
  const ScanlineRow& r = tables.Row(row);
  if (r.left_x > r.right_x) return false;  // no edge reached this row
  xl = r.left_x * kFixedToPixels;
  xr = r.right_x * kFixedToPixels;
  own_start = RoundFixedToPixel(r.left_x);
  const int32_t s = std::max(own_start, clip.left);
  const int32_t e = std::min(RoundFixedToPixel(r.right_x), clip.right);
  x_start = s;
  x_end = e;
  count = e - s;
  entry = &r;
  return count > 0;
}

// Steps and first-pixel values of n attributes between the row's ends (the
// values are finite: 16.16 and 8.16 numbers and steps held to 32 bits):
// at the centre of the row's own first pixel, then moved on to x_start.
template <int N>
inline void SpanAttributes(const double* left, const double* right, double xl, double xr, int32_t own_start,
                           int32_t x_start, int32_t* value, int32_t* step) {
  const double width = xr - xl;
  const bool sloped = width >= 0.1;
  const double inv = sloped ? 1.0 / width : 0.0;
  const double at = own_start - xl + 0.5;
  for (int i = 0; i < N; ++i) {
    step[i] = sloped ? HeldFinite((right[i] - left[i]) * inv) : 0;
    value[i] = SkipSteps(HeldFinite(step[i] * at + left[i]), step[i], x_start - own_start);
  }
}

inline void ColourParts(uint32_t c, double* out) {
  out[0] = Channel(c, 16) * 65536.0;  // r
  out[1] = Channel(c, 8) * 65536.0;   // g
  out[2] = Channel(c, 0) * 65536.0;   // b
  out[3] = Channel(c, 24) * 65536.0;  // a
}

}  // namespace

void ScanlineEdgeTables::EnsureRows(int32_t rows) {
  if (rows > Rows()) rows_.resize(static_cast<size_t>(rows));
}

ScanlineEdgeTables& GetScanlineEdgeTables() {
  static ScanlineEdgeTables tables;
  return tables;
}

void SetupQuadEdges(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                    int32_t& top, int32_t& bottom) {
  const EdgeEnd e[4] = {End(p1), End(p2), End(p3), End(p4)};
  SetupQuad<kCarryNone>(clip, e, top, bottom);
}

void SetupQuadEdgesUV(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                      const TexCoord16* uv1, const TexCoord16* uv2, const TexCoord16* uv3, const TexCoord16* uv4,
                      int32_t& top, int32_t& bottom) {
  const EdgeEnd e[4] = {End(p1, uv1), End(p2, uv2), End(p3, uv3), End(p4, uv4)};
  SetupQuad<kCarryUV>(clip, e, top, bottom);
}

void SetupQuadEdgesColor(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                         uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, int32_t& top, int32_t& bottom) {
  const EdgeEnd e[4] = {End(p1, nullptr, c1), End(p2, nullptr, c2), End(p3, nullptr, c3), End(p4, nullptr, c4)};
  SetupQuad<kCarryColour>(clip, e, top, bottom);
}

void SetupQuadEdgesUVColor(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                           const TexCoord16* uv1, const TexCoord16* uv2, const TexCoord16* uv3, const TexCoord16* uv4,
                           uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, int32_t& top, int32_t& bottom) {
  const EdgeEnd e[4] = {End(p1, uv1, c1), End(p2, uv2, c2), End(p3, uv3, c3), End(p4, uv4, c4)};
  SetupQuad<kCarryBoth>(clip, e, top, bottom);
}

void ScanEdge(const PointI& a, const PointI& b, const RectI& clip) { WalkEdge<kCarryNone>(End(a), End(b), clip); }

void ScanEdgeUV(const PointI& a, const PointI& b, const TexCoord16& uv_a, const TexCoord16& uv_b, const RectI& clip) {
  WalkEdge<kCarryUV>(End(a, &uv_a), End(b, &uv_b), clip);
}

void ScanEdgeColor(const PointI& a, const PointI& b, uint32_t c_a, uint32_t c_b, const RectI& clip) {
  WalkEdge<kCarryColour>(End(a, nullptr, c_a), End(b, nullptr, c_b), clip);
}

void ScanEdgeUVColor(const PointI& a, const PointI& b, const TexCoord16& uv_a, const TexCoord16& uv_b, uint32_t c_a,
                     uint32_t c_b, const RectI& clip) {
  WalkEdge<kCarryBoth>(End(a, &uv_a, c_a), End(b, &uv_b, c_b), clip);
}

bool GetSpan(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& count) {
  double xl, xr;
  int32_t own_start;
  const ScanlineRow* r;
  return SpanExtent(row, clip, x_start, x_end, count, own_start, xl, xr, r);
}

bool GetSpanUV(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& u, int32_t& v, int32_t& du,
               int32_t& dv, int32_t& count) {
  double xl = 0, xr = 0;
  int32_t own_start = 0;
  const ScanlineRow* r = nullptr;
  if (!SpanExtent(row, clip, x_start, x_end, count, own_start, xl, xr, r)) return false;
  const double left[2] = {static_cast<double>(r->left_uv.x), static_cast<double>(r->left_uv.y)};
  const double right[2] = {static_cast<double>(r->right_uv.x), static_cast<double>(r->right_uv.y)};
  int32_t value[2], step[2];
  SpanAttributes<2>(left, right, xl, xr, own_start, x_start, value, step);
  u = value[0];
  v = value[1];
  du = step[0];
  dv = step[1];
  return true;
}

int32_t GetSpansUV(int32_t top, int32_t bottom, const RectI& clip, SpanUV* out) {
  // First the pixel runs, then the attributes of all of them: the second
  // loop has no early exits, so the processor overlaps its rows' divisions.
  const ScanlineEdgeTables& tables = GetScanlineEdgeTables();
  top = std::max(top, 0);
  bottom = std::min(bottom, tables.Rows() - 1);
  int32_t n = 0;
  for (int32_t row = top; row <= bottom; ++row) {
    const ScanlineRow& r = tables.Row(row);
    if (r.left_x > r.right_x) continue;  // no edge reached this row
    const int32_t s = std::max(RoundFixedToPixel(r.left_x), clip.left);
    const int32_t e = std::min(RoundFixedToPixel(r.right_x), clip.right);
    if (e <= s) continue;
    out[n].row = row;
    out[n].x_start = s;
    out[n].count = e - s;
    ++n;
  }
  int32_t i = 0;
#if defined(__x86_64__)
  if (n >= 4 && GetKernelPaths().wide && KernelWideAvailable()) {
    i = kern_wide::SpanStepsUV4(&tables.Row(0), clip, out, n);
  }
  // Two spans a step in the two lanes of SSE2, the same operations as
  // SpanAttributes in the same order, without branches.
  const __m128d fixed = _mm_set1_pd(kFixedToPixels), tenth = _mm_set1_pd(0.1), half = _mm_set1_pd(0.5);
  const __m128d low = _mm_set1_pd(-2147483648.0), high = _mm_set1_pd(2147483647.0);
  auto held = [&](__m128d x) { return _mm_min_pd(_mm_max_pd(x, low), high); };
  auto pair = [](int32_t a, int32_t b) { return _mm_cvtepi32_pd(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b))); };
  for (; i + 2 <= n; i += 2) {
    SpanUV& s0 = out[i];
    SpanUV& s1 = out[i + 1];
    const ScanlineRow& r0 = tables.Row(s0.row);
    const ScanlineRow& r1 = tables.Row(s1.row);
    const __m128d xl = _mm_mul_pd(pair(r0.left_x, r1.left_x), fixed);
    const __m128d xr = _mm_mul_pd(pair(r0.right_x, r1.right_x), fixed);
    const __m128d width = _mm_sub_pd(xr, xl);
    const __m128d sloped = _mm_cmpge_pd(width, tenth);
    const __m128d inv = _mm_and_pd(_mm_div_pd(_mm_set1_pd(1.0), width), sloped);
    const int32_t own0 = RoundFixedToPixel(r0.left_x), own1 = RoundFixedToPixel(r1.left_x);
    const __m128d at = _mm_add_pd(_mm_sub_pd(pair(own0, own1), xl), half);
    const __m128d lu = pair(r0.left_uv.x, r1.left_uv.x), lv = pair(r0.left_uv.y, r1.left_uv.y);
    // A step is 0 where the row is too narrow: the product is masked to 0.
    const __m128i du = _mm_cvttpd_epi32(held(_mm_and_pd(_mm_mul_pd(_mm_sub_pd(pair(r0.right_uv.x, r1.right_uv.x), lu), inv), sloped)));
    const __m128i dv = _mm_cvttpd_epi32(held(_mm_and_pd(_mm_mul_pd(_mm_sub_pd(pair(r0.right_uv.y, r1.right_uv.y), lv), inv), sloped)));
    const __m128i u = _mm_cvttpd_epi32(held(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(du), at), lu)));
    const __m128i v = _mm_cvttpd_epi32(held(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(dv), at), lv)));
    s0.du = _mm_cvtsi128_si32(du);
    s1.du = _mm_cvtsi128_si32(_mm_shuffle_epi32(du, 1));
    s0.dv = _mm_cvtsi128_si32(dv);
    s1.dv = _mm_cvtsi128_si32(_mm_shuffle_epi32(dv, 1));
    // Moved on from the row's own first pixel to the clipped one.
    s0.u = SkipSteps(_mm_cvtsi128_si32(u), s0.du, s0.x_start - own0);
    s1.u = SkipSteps(_mm_cvtsi128_si32(_mm_shuffle_epi32(u, 1)), s1.du, s1.x_start - own1);
    s0.v = SkipSteps(_mm_cvtsi128_si32(v), s0.dv, s0.x_start - own0);
    s1.v = SkipSteps(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1)), s1.dv, s1.x_start - own1);
  }
#endif
  for (; i < n; ++i) {
    SpanUV& span = out[i];
    const ScanlineRow& r = tables.Row(span.row);
    const double left[2] = {static_cast<double>(r.left_uv.x), static_cast<double>(r.left_uv.y)};
    const double right[2] = {static_cast<double>(r.right_uv.x), static_cast<double>(r.right_uv.y)};
    int32_t value[2], step[2];
    SpanAttributes<2>(left, right, r.left_x * kFixedToPixels, r.right_x * kFixedToPixels, RoundFixedToPixel(r.left_x),
                      span.x_start, value, step);
    span.u = value[0];
    span.v = value[1];
    span.du = step[0];
    span.dv = step[1];
  }
  return n;
}

bool GetSpanColor(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& r, int32_t& g, int32_t& b,
                  int32_t& a, int32_t& dr, int32_t& dg, int32_t& db, int32_t& da, int32_t& count) {
  double xl = 0, xr = 0;
  int32_t own_start = 0;
  const ScanlineRow* e = nullptr;
  if (!SpanExtent(row, clip, x_start, x_end, count, own_start, xl, xr, e)) return false;
  double left[4], right[4];
  ColourParts(e->left_colour, left);
  ColourParts(e->right_colour, right);
  int32_t value[4], step[4];
  SpanAttributes<4>(left, right, xl, xr, own_start, x_start, value, step);
  r = value[0];
  g = value[1];
  b = value[2];
  a = value[3];
  dr = step[0];
  dg = step[1];
  db = step[2];
  da = step[3];
  return true;
}

bool GetSpanUVColor(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& u, int32_t& v,
                    int32_t& du, int32_t& dv, int32_t& r, int32_t& g, int32_t& b, int32_t& a, int32_t& dr, int32_t& dg,
                    int32_t& db, int32_t& da, int32_t& count) {
  double xl = 0, xr = 0;
  int32_t own_start = 0;
  const ScanlineRow* e = nullptr;
  if (!SpanExtent(row, clip, x_start, x_end, count, own_start, xl, xr, e)) return false;
  double left[6], right[6];
  left[0] = e->left_uv.x;
  left[1] = e->left_uv.y;
  right[0] = e->right_uv.x;
  right[1] = e->right_uv.y;
  ColourParts(e->left_colour, left + 2);
  ColourParts(e->right_colour, right + 2);
  int32_t value[6], step[6];
  SpanAttributes<6>(left, right, xl, xr, own_start, x_start, value, step);
  u = value[0];
  v = value[1];
  du = step[0];
  dv = step[1];
  r = value[2];
  g = value[3];
  b = value[4];
  a = value[5];
  dr = step[2];
  dg = step[3];
  db = step[4];
  da = step[5];
  return true;
}

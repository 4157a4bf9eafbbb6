#include "graphics/Lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "graphics/PixelBuffer.h"
#include "graphics/kernels/KernelPaths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The clip area: the buffer's bounds, cut to the clip rectangle when given.
bool ClipArea(const PixelBuffer& buffer, const RectI* clip, RectI& c) {
  if (!buffer.Pixels()) return false;
  c = buffer.Bounds();
  if (clip) return IntersectRect(c, c, *clip);
  return !c.IsEmpty();
}

void Span(PixelBuffer& buffer, int32_t y, int32_t x0, int32_t x1, uint32_t colour) {
  uint32_t* row = buffer.Row(y);
  std::fill(row + x0, row + x1 + 1, colour);
}

void Column(PixelBuffer& buffer, int32_t x, int32_t y0, int32_t y1, uint32_t colour) {
  uint32_t* p = buffer.Row(y0) + x;
  for (int32_t y = y0; y <= y1; ++y, p += buffer.Width()) *p = colour;
}

// Integer division toward zero of 64-bit values (the products of two 32-bit
// coordinates do not fit 32 bits).
int64_t Div(int64_t a, int64_t b) { return a / b; }

// Division rounding down and up, for any signs.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
int64_t CeilDiv(int64_t a, int64_t b) { return a / b + ((a % b != 0) && ((a < 0) == (b < 0)) ? 1 : 0); }

// The antialiased walk's positions are products of two 33-bit spans.
using Wide = __int128;
// Values that fit 64 bits (every line shorter than about a billion pixels),
// by a positive divisor, are divided in 64 bits, which is several times
// quicker.
bool Fits64(Wide a, Wide b) { return a >= INT64_MIN && a <= INT64_MAX && b > 0 && b <= INT64_MAX; }
Wide FloorDivWide(Wide a, Wide b) {
  if (Fits64(a, b)) return FloorDiv(static_cast<int64_t>(a), static_cast<int64_t>(b));
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
Wide CeilDivWide(Wide a, Wide b) {
  if (Fits64(a, b)) return CeilDiv(static_cast<int64_t>(a), static_cast<int64_t>(b));
  return a / b + ((a % b != 0) && ((a < 0) == (b < 0)) ? 1 : 0);
}

// trunc(v) to 64 bits, saturating (end points far outside any buffer).
int64_t Trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.0e18) return INT64_C(9000000000000000000);
  if (v <= -9.0e18) return -INT64_C(9000000000000000000);
  return static_cast<int64_t>(v);
}

// The steps i of a walk p0 + s*i (s = +1 or -1) whose coordinate lies in
// lo..hi, narrowed into [first, last].
void StepsInside(int64_t p0, int64_t s, int64_t lo, int64_t hi, int64_t& first, int64_t& last) {
  first = std::max(first, s > 0 ? lo - p0 : p0 - hi);
  last = std::min(last, s > 0 ? hi - p0 : p0 - lo);
}

}  // namespace

void PutPixel(PixelBuffer& buffer, int32_t x, int32_t y, uint32_t colour) {
  if (!buffer.Pixels()) return;
  if (x < 0 || y < 0 || x >= buffer.Width() || y >= buffer.Height()) return;
  buffer.Row(y)[x] = colour;
}

bool ClipLine(int32_t ix0, int32_t iy0, int32_t ix1, int32_t iy1, const RectI& rect) {
  int64_t x0 = ix0, y0 = iy0, x1 = ix1, y1 = iy1;
  const int64_t l = rect.left, t = rect.top, r = int64_t{rect.right} - 1, b = int64_t{rect.bottom} - 1;
  // The start against x.
  if (x0 < l) {
    if (x1 < l) return false;
    y0 -= Div((x0 - l) * (y1 - y0), x1 - x0);
    x0 = l;
  } else if (x0 > r) {
    if (x1 > r) return false;
    y0 -= Div((x0 - r) * (y1 - y0), x1 - x0);
    x0 = r;
  }
  // The start against y.
  if (y0 < t) {
    if (y1 < t) return false;
    x0 -= Div((y0 - t) * (x1 - x0), y1 - y0);
    y0 = t;
    if (x0 < l || x0 > r) return false;
  } else if (y0 > b) {
    if (y1 > b) return false;
    x0 -= Div((y0 - b) * (x1 - x0), y1 - y0);
    y0 = b;
    if (x0 < l || x0 > r) return false;
  }
  // The end against x, toward the start (which now lies inside).
  if (x1 < l) {
    y1 -= Div((x1 - l) * (y0 - y1), x0 - x1);
    x1 = l;
  } else if (x1 > r) {
    y1 -= Div((x1 - r) * (y0 - y1), x0 - x1);
    x1 = r;
  }
  // The end against y.
  if (y1 < t || y1 > b) {
    const int64_t e = y1 < t ? t : b;
    x1 -= Div((y1 - e) * (x0 - x1), y0 - y1);
    if (x1 < l || x1 > r) return false;
  }
  return true;
}

// Neither line below asks ClipLine whether it reaches C before drawing: its
// walk is not the segment between the rounded end points (the hard walk
// follows the unrounded points, the antialiased one paints a companion pixel
// beside the segment), so the test could turn away a line whose walk puts a
// pixel inside C, and a draw cut into clip rectangles (a partial repaint)
// would lose pixels the whole draw paints. Each walk instead works out which
// of its steps can reach C and visits only those, from the same state the
// whole walk has there: a clipped draw paints exactly the pixels of the whole
// draw inside C, and a long line that misses C costs nothing per pixel.
void DrawLine(PixelBuffer& buffer, double x0, double y0, double x1, double y1, uint32_t colour,
              const RectI* clip) {
  int32_t X0 = RoundPixel(x0), Y0 = RoundPixel(y0), X1 = RoundPixel(x1), Y1 = RoundPixel(y1);
  RectI c;
  if (!ClipArea(buffer, clip, c)) return;
  const int64_t adx = std::llabs(int64_t{X1} - X0);
  const int64_t ady = std::llabs(int64_t{Y1} - Y0);
  if (Y0 == Y1) {
    if (X0 > X1) std::swap(X0, X1);
    if (Y0 < c.top || Y0 >= c.bottom) return;
    X0 = std::max(X0, c.left);
    X1 = std::min(X1, c.right - 1);
    if (X0 <= X1) Span(buffer, Y0, X0, X1, colour);
    return;
  }
  if (X0 == X1) {
    if (Y0 > Y1) std::swap(Y0, Y1);
    if (X0 < c.left || X0 >= c.right) return;
    Y0 = std::max(Y0, c.top);
    Y1 = std::min(Y1, c.bottom - 1);
    if (Y0 <= Y1) Column(buffer, X0, Y0, Y1, colour);
    return;
  }
  if (adx == ady) {
    const int32_t sx = X1 > X0 ? 1 : -1;
    const int32_t sy = Y1 > Y0 ? 1 : -1;
    int64_t first = 0, last = ady;
    StepsInside(X0, sx, c.left, c.right - 1, first, last);
    StepsInside(Y0, sy, c.top, c.bottom - 1, first, last);
    for (int64_t i = first; i <= last; ++i)
      buffer.Row(static_cast<int32_t>(Y0 + sy * i))[X0 + sx * i] = colour;
    return;
  }
  // Flat (one 16.16 accumulator along x) or steep (the same along y): the
  // major axis u, the minor axis v.
  const bool flat = adx > ady;
  double u0 = flat ? x0 : y0, v0 = flat ? y0 : x0, u1 = flat ? x1 : y1, v1 = flat ? y1 : x1;
  int32_t U0 = flat ? X0 : Y0, U1 = flat ? X1 : Y1;
  if (u0 > u1) {
    std::swap(u0, u1);
    std::swap(v0, v1);
    std::swap(U0, U1);
  }
  const double du = u1 - u0;
  if (!(du >= 1.0)) return;
  const int32_t start = TruncToInt(v0 * 65536.0);
  const int32_t step = TruncToInt((v1 - v0) * 65536.0 / du);
  const int64_t ulo = flat ? c.left : c.top, uhi = flat ? c.right - 1 : c.bottom - 1;
  const int64_t vlo = flat ? c.top : c.left, vhi = flat ? c.bottom - 1 : c.right - 1;
  // The accumulator at the line's own first position U0; at U0 + i it is
  // acc0 + i * step, and the pixel's v is that >> 16.
  const int64_t acc0 = Trunc64((U0 - u0 + 0.5) * step + start + 32768.0);
  int64_t first = std::max<int64_t>(0, ulo - U0), last = std::min<int64_t>(int64_t{U1} - U0, uhi - U0);
  // The steps whose v lies in vlo..vhi: acc0 + i * step in
  // [vlo * 65536, vhi * 65536 + 65535].
  const int64_t alo = vlo * 65536 - acc0, ahi = vhi * 65536 + 65535 - acc0;
  if (step > 0) {
    first = std::max(first, CeilDiv(alo, step));
    last = std::min(last, FloorDiv(ahi, step));
  } else if (step < 0) {
    first = std::max(first, CeilDiv(ahi, step));
    last = std::min(last, FloorDiv(alo, step));
  } else if (alo > 0 || ahi < 0) {
    return;
  }
  for (int64_t i = first; i <= last; ++i) {
    const int64_t u = U0 + i;
    const int64_t v = (acc0 + i * step) >> 16;
    if (flat) buffer.Row(static_cast<int32_t>(v))[u] = colour;
    else buffer.Row(static_cast<int32_t>(u))[v] = colour;
  }
}

uint32_t LerpArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b, uint32_t d, uint32_t wd, uint32_t wc) {
  const uint32_t da = d >> 24, dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
  const uint32_t oa = ((da * wd + a * wc) >> 8) & 0xFF;
  const uint32_t orr = ((dr * wd + r * wc) >> 8) & 0xFF;
  const uint32_t og = ((dg * wd + g * wc) >> 8) & 0xFF;
  const uint32_t ob = ((db * wd + b * wc) >> 8) & 0xFF;
  return (oa << 24) | (orr << 16) | (og << 8) | ob;
}

void DrawLineAntialiased(PixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                         const RectI* clip) {
  RectI c;
  if (!ClipArea(buffer, clip, c)) return;
  const uint32_t ca = colour >> 24, cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
  auto blend = [&](uint32_t* p) { *p = ca == 255 ? colour : LerpArgb(ca, cr, cg, cb, *p, 255 - ca, ca); };
  if (y0 == y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 < c.top || y0 >= c.bottom) return;
    x0 = std::max(x0, c.left);
    x1 = std::min(x1, c.right - 1);
    uint32_t* row = buffer.Row(y0);
    for (int32_t x = x0; x <= x1; ++x) blend(row + x);
    return;
  }
  if (x0 == x1) {
    if (y0 > y1) std::swap(y0, y1);
    if (x0 < c.left || x0 >= c.right) return;
    y0 = std::max(y0, c.top);
    y1 = std::min(y1, c.bottom - 1);
    for (int32_t y = y0; y <= y1; ++y) blend(buffer.Row(y) + x0);
    return;
  }
  const int64_t adx = std::llabs(int64_t{x1} - x0);
  const int64_t ady = std::llabs(int64_t{y1} - y0);
  const int64_t sx = x1 > x0 ? 1 : -1;
  const int64_t sy = y1 > y0 ? 1 : -1;
  // The Bresenham walk along the major axis u (x when adx >= ady) over M + 1
  // positions; the minor axis v steps by sv when the error reaches 0. The
  // pixel on the walk carries the colour's alpha, its companion (one step
  // back along v, the side the walk came from) the remaining weight as
  // alpha.
  const bool xmajor = adx >= ady;
  const int64_t M = xmajor ? adx : ady, m = xmajor ? ady : adx;
  const int64_t u0 = xmajor ? x0 : y0, v0 = xmajor ? y0 : x0;
  const int64_t su = xmajor ? sx : sy, sv = xmajor ? sy : sx;
  const int64_t ulo = xmajor ? c.left : c.top, uhi = xmajor ? c.right - 1 : c.bottom - 1;
  const int64_t vlo = xmajor ? c.top : c.left, vhi = xmajor ? c.bottom - 1 : c.right - 1;
  // The steps i (0..M) whose u lies in C.
  int64_t first = 0, last = M;
  StepsInside(u0, su, ulo, uhi, first, last);
  // After i steps the walk has made k(i) = floor((2m*i + M) / (2M)) minor
  // steps (its error is then -M + 2m*i - 2M*k(i), in [-2M, 0)). The pixel
  // on the walk lies k minor steps from v0, its companion k - 1: with C's
  // v-range as [klo, khi] minor steps from v0, step i reaches C when k(i) is
  // in klo..khi + 1. k(i) >= K from i = ceil((2M*K - M) / 2m) on, and
  // k(i) <= K up to i = floor((2M*(K + 1) - M - 1) / 2m).
  const int64_t klo = sv > 0 ? vlo - v0 : v0 - vhi, khi = sv > 0 ? vhi - v0 : v0 - vlo;
  const int64_t kmin = std::max<int64_t>(klo, 0), kmax = std::min<int64_t>(khi + 1, m);
  if (kmin > kmax) return;
  const Wide M2 = Wide{2} * M, m2 = Wide{2} * m;  // m >= 1: the straight lines were drawn above
  first = std::max(first, static_cast<int64_t>(CeilDivWide(M2 * kmin - M, m2)));
  last = std::min(last, static_cast<int64_t>(FloorDivWide(M2 * (kmax + 1) - M - 1, m2)));
  if (first > last) return;
  const int64_t k = static_cast<int64_t>(FloorDivWide(m2 * first + M, M2));
  int64_t e = static_cast<int64_t>(-Wide{M} + m2 * first - M2 * k);
  int64_t u = u0 + su * first, v = v0 + sv * k;
  auto inside = [&](int64_t pu, int64_t pv) { return pu >= ulo && pu <= uhi && pv >= vlo && pv <= vhi; };
  auto at = [&](int64_t pu, int64_t pv) {
    return xmajor ? buffer.Row(static_cast<int32_t>(pv)) + pu : buffer.Row(static_cast<int32_t>(pu)) + pv;
  };
  auto plot = [&](int64_t pu, int64_t pv, uint32_t alpha, uint32_t w) {
    if (!inside(pu, pv)) return;
    uint32_t* p = at(pu, pv);
    *p = LerpArgb(alpha, cr, cg, cb, *p, 255 - w, w);
  };
#if defined(__SSE2__)
  // Both pixels of a step at once, each channel in a 16-bit lane (lanes 0-3
  // the walk pixel, 4-7 its companion): (d * (255 - wc) + c * wc) >> 8 with
  // wc = w and colour alpha ca for the walk pixel, wc = ca - w and colour
  // alpha ca - w for the companion. Every sum is at most 255 * 255, so the
  // lanes hold it exactly.
  const bool simd = GetKernelPaths().simd && KernelSimdAvailable();
  const __m128i zero = _mm_setzero_si128();
  const __m128i flip = _mm_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0);
  const __m128i base = _mm_set_epi16(static_cast<int16_t>(ca + 1), static_cast<int16_t>(ca + 1),
                                     static_cast<int16_t>(ca + 1), static_cast<int16_t>(ca + 1), 0, 0, 0, 0);
  const __m128i full = _mm_set1_epi16(255);
  const __m128i rgb = _mm_set_epi16(0, static_cast<int16_t>(cr), static_cast<int16_t>(cg), static_cast<int16_t>(cb),
                                    static_cast<int16_t>(ca), static_cast<int16_t>(cr), static_cast<int16_t>(cg),
                                    static_cast<int16_t>(cb));
  const __m128i top = _mm_set_epi16(-1, 0, 0, 0, 0, 0, 0, 0);
  auto plot_pair = [&](uint32_t* p, uint32_t* q, uint32_t w) {
    // wc: w in lanes 0-3, ca + 1 + ~w = ca - w in lanes 4-7.
    const __m128i wc = _mm_add_epi16(base, _mm_xor_si128(_mm_set1_epi16(static_cast<int16_t>(w)), flip));
    const __m128i wd = _mm_sub_epi16(full, wc);
    const __m128i c = _mm_or_si128(rgb, _mm_and_si128(wc, top));
    const __m128i d = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(*p)), _mm_cvtsi32_si128(static_cast<int32_t>(*q))),
        zero);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(d, wd), _mm_mullo_epi16(c, wc));
    const __m128i out = _mm_packus_epi16(_mm_srli_epi16(sum, 8), zero);
    *p = static_cast<uint32_t>(_mm_cvtsi128_si32(out));
    *q = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 4)));
  };
#endif
  // The walk pixel's weight w = ((e + 2M) * ca) / 2M, kept as a quotient
  // and a remainder: e grows by 2m a step (the quotient by a fixed amount
  // and a carry) and falls by 2M on a minor step (the quotient by exactly
  // ca), so no step divides.
  const int64_t den = 2 * M;
  const int64_t grow = 2 * m * static_cast<int64_t>(ca);
  const int64_t grow_q = grow / den, grow_r = grow % den;
  const int64_t start = (e + den) * static_cast<int64_t>(ca);
  int64_t wq = start / den, wr = start % den;
#if defined(__SSE2__)
  // Every step's u lies in the clip; both pixels of a step lie inside when v
  // is in [pair_lo, pair_hi]. The walk pixel's address moves by
  // one along u each step and by one along v each minor step; the
  // companion's lies one step back along v.
  // (A clip one pixel wide across v has no such v.)
  const int64_t pair_lo = vlo + std::max<int64_t>(sv, 0), pair_hi = vhi + std::min<int64_t>(sv, 0);
  const bool pairs = simd && pair_lo <= pair_hi;
  const ptrdiff_t width = buffer.Width();
  const ptrdiff_t step_u = xmajor ? su : su * width, step_v = xmajor ? sv * width : sv;
  uint32_t* const pixels = buffer.Row(0);
  ptrdiff_t walk = xmajor ? v * width + u : u * width + v;  // the walk pixel's index
#endif
  // One step on. The carry and the minor step go without branches (masks
  // of all ones or none): whether they happen follows the slope, which a
  // branch predictor guesses badly.
  // step() moves the error, the weight and the walk pixel on and gives the
  // minor step's mask; advance() moves u and v as well.
  const int64_t e_step = 2 * m, e_minor = 2 * M, ca_minor = ca;
  auto step = [&]() {
    e += e_step;
    wq += grow_q;
    wr += grow_r;
    const int64_t carry = -static_cast<int64_t>(wr >= den);
    wr -= den & carry;
    wq -= carry;
    const int64_t minor = -static_cast<int64_t>(e >= 0);
    e -= e_minor & minor;
    wq -= ca_minor & minor;
#if defined(__SSE2__)
    walk += step_u + (step_v & minor);
#endif
    return minor;
  };
  auto advance = [&]() {
    u += su;
    v += sv & step();
  };
  auto singles = [&](int64_t to) {
    for (int64_t i = first; i <= to; ++i) {
      const uint32_t w = static_cast<uint32_t>(wq);
      plot(u, v, ca, w);
      plot(u, v - sv, ca - w, ca - w);
      advance();
    }
    first = std::max(first, to + 1);
  };
#if defined(__SSE2__)
  if (pairs) {
    // v moves one way, so the steps with both pixels inside are one stretch
    // of the walk: those whose k(i) lies where v is in [pair_lo, pair_hi]
    // (found as the steps reaching C above). It runs without tests.
    const int64_t ka = std::max<int64_t>(sv > 0 ? pair_lo - v0 : v0 - pair_hi, 0);
    const int64_t kb = std::min<int64_t>(sv > 0 ? pair_hi - v0 : v0 - pair_lo, m);
    if (ka <= kb) {
      const int64_t pair_first = std::max(first, static_cast<int64_t>(CeilDivWide(M2 * ka - M, m2)));
      const int64_t pair_last = std::min(last, static_cast<int64_t>(FloorDivWide(M2 * (kb + 1) - M - 1, m2)));
      if (pair_first <= pair_last) {
        singles(pair_first - 1);
        for (int64_t n = pair_last - pair_first; n >= 0; --n) {
          plot_pair(pixels + walk, pixels + (walk - step_v), static_cast<uint32_t>(wq));
          step();
        }
        // Where the stretch leaves the walk: u and v from the step count.
        first = pair_last + 1;
        u = u0 + su * first;
        v = v0 + sv * static_cast<int64_t>(FloorDivWide(m2 * first + M, M2));
      }
    }
  }
#endif
  singles(last);
}

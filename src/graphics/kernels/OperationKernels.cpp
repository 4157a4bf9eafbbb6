/*
 * Draws copies, scaled copies, fills, masked fills, two-source mixes and lines by handing each
 * destination pixel, its source value and (except for two-source mixes) a coverage to an operation
 * object. A drawing kernel first checks that its buffers hold pixels, then cuts its geometry to
 * the clip and the buffers, and only then forms row pointers, since the blending step itself
 * checks no position. Scaled kernels and sloped lines walk in 16.16 fixed point, using unsigned
 * accumulators so that wrapping is well defined. The line kernels share one setup step and one
 * accumulator rule, and LineOperationBounds repeats their choices to predict which pixels they
 * reach, so a change to a walk has to be made in both places.
 */
#include "graphics/kernels/OperationKernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "graphics/BlitClip.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/BlitKernels.h"

namespace {

bool HasPixels(const PixelBuffer& b) { return b.IsCreated() && b.Pixels() != nullptr; }

inline void Apply(const PixelOperation& op, uint32_t* dst, const uint32_t* src, uint32_t k) {
  BlendWithCoverage(op, dst, src, k);
}

// The nearest sampling of a scaled copy, row by row: calls f(dst pixel,
// source column, source row) for each destination pixel.
template <class F>
void ForEachNearest(PixelBuffer& dst, const RectI& dr, const RectI& sr, Fixed16 step_x, Fixed16 step_y,
                    Fixed16 start_x, Fixed16 start_y, F f) {
  // The position is held unsigned because the step added after the last row may pass the 32-bit
  // signed range, which would be undefined for a signed value. It is cast back before the shift so
  // that a position above zero keeps its sign.
  uint32_t pos_y = static_cast<uint32_t>(start_y);
  for (int32_t y = dr.top; y < dr.bottom; ++y, pos_y += static_cast<uint32_t>(step_y)) {
    const int32_t sy = static_cast<int32_t>(pos_y) >> 16;
    uint32_t* d = dst.Row(y) + dr.left;
    // Columns begin at sr.left and only the fraction of start_x is used, whereas rows take their
    // whole position from start_y. With a fraction of 0 and step_x 0x18000 (1.5), the columns read
    // are left, left + 1 and left + 3.
    int32_t sx = sr.left;
    uint32_t frac = static_cast<uint32_t>(start_x) & 0xFFFFu;
    for (int32_t x = dr.left; x < dr.right; ++x, ++d) {
      f(d, sx, sy);
      frac += static_cast<uint32_t>(step_x);
      // Only the carry out of the fraction moves the column, so the step must not be negative.
      // NearestInside refuses negative steps before this loop runs.
      sx += static_cast<int32_t>(frac >> 16);
      frac &= 0xFFFFu;
    }
  }
}

// Nearest mapping whose every sample lies inside the source (the mapping
// keeps it so; a mapping that would not draws nothing).
bool NearestInside(const RectI& dr, const RectI& sr, Fixed16 step_x, Fixed16 step_y, Fixed16 start_x,
                   Fixed16 start_y, const RectI& bounds) {
  // Expects a non-empty dr, because h - 1 and w - 1 stand for the last row and column; callers
  // test IsEmpty first. As neither step may be negative, the first and last samples are the
  // extremes and checking those two covers the ones between.
  const int64_t w = dr.right - dr.left, h = dr.bottom - dr.top;
  const int64_t first_y = static_cast<int64_t>(start_y) >> 16;
  const int64_t last_y = (static_cast<int64_t>(start_y) + static_cast<int64_t>(step_y) * (h - 1)) >> 16;
  // Adds up in one go the carries that ForEachNearest collects column by column. With a start
  // fraction of 0x8000, step 0x18000 and w = 3, the sum is 0x38000, so the last column is sr.left
  // + 3. The product is 64-bit so that a long row cannot overflow the check itself.
  const int64_t last_x = sr.left + (((static_cast<int64_t>(start_x) & 0xFFFF) + int64_t{step_x} * (w - 1)) >> 16);
  return sr.left >= bounds.left && first_y >= bounds.top && step_x >= 0 && step_y >= 0 && last_y < bounds.bottom &&
         last_x < bounds.right;
}

// Builds the limits for bilinear sampling. Both ends are inclusive, which is why callers pass
// right - 1 and bottom - 1. Each limit is clamped into the buffer and the maximum is never below
// the minimum; this needs a buffer at least one pixel wide and high.
BilinearSpan SpanOf(const PixelBuffer& src, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
  BilinearSpan s;
  s.src = src.Pixels();
  s.src_stride = src.Width();
  s.xmin = std::clamp(xmin, 0, src.Width() - 1);
  s.xmax = std::clamp(xmax, s.xmin, src.Width() - 1);
  s.ymin = std::clamp(ymin, 0, src.Height() - 1);
  s.ymax = std::clamp(ymax, s.ymin, src.Height() - 1);
  return s;
}

}  // namespace

// Sets up the ramp so that a rising amount lifts the mask value at which Level passes zero. For a
// fade of 64 and amount 0.5, gain is 1024 and offset 98304: mask 96 gives level 0 and mask 160
// gives 256. A width below 1 is taken as 1 to avoid dividing by zero, and the offset is limited
// first because converting an out-of-range double to int32_t is undefined.
MaskRamp::MaskRamp(int32_t fade_width, double amount) {
  const int32_t f = std::max(fade_width, 1);
  gain = 65536 / f;
  const double off = (256.0 + f) * amount * gain - 65536.0;
  offset = static_cast<int32_t>(std::clamp(off, -2147483648.0, 2147483647.0));
}

void BlitOperation(const CoverageSource& coverage, const PixelOperation& op, PixelBuffer& dst, int32_t x, int32_t y,
                   const RectI* clip, const PixelBuffer& src, const RectI* src_rect) {
  if (!HasPixels(dst) || !HasPixels(src)) return;
  RectI dr, sr;
  const uint32_t* s;
  uint32_t* d;
  int32_t ss, ds;
  if (!ClipBlit(dst, x, y, src, src_rect, clip, dr, sr, s, d, ss, ds)) return;
  const int32_t w = dr.right - dr.left;
  // The inner loop has already moved both pointers across the row, so ss and ds are the remaining
  // distance to the next row's first pixel, not the full row length.
  for (int32_t row = dr.top; row < dr.bottom; ++row, s += ss, d += ds) {
    for (int32_t i = 0; i < w; ++i, ++s, ++d) Apply(op, d, s, coverage.GetCoverage(d, s));
  }
}

void StretchBlitOperation(const CoverageSource& coverage, const PixelOperation& op, PixelBuffer& dst,
                          const RectD* dst_rect, const RectI* clip, const PixelBuffer& src, const RectI* src_rect) {
  if (!HasPixels(dst) || !HasPixels(src)) return;
  RectI dr, sr;
  Fixed16 step_x, step_y, start_x, start_y;
  if (!ClipStretchBlit(dst, src, src_rect, dst_rect, clip, dr, sr, step_x, step_y, start_x, start_y)) return;
  // The sampling loop reads the source without testing positions, so the whole mapping is checked
  // here once. The empty test must come first because NearestInside counts back from the last
  // pixel.
  if (dr.IsEmpty() || !NearestInside(dr, sr, step_x, step_y, start_x, start_y, src.Bounds())) return;
  ForEachNearest(dst, dr, sr, step_x, step_y, start_x, start_y, [&](uint32_t* d, int32_t sx, int32_t sy) {
    const uint32_t* p = src.Row(sy) + sx;
    Apply(op, d, p, coverage.GetCoverage(d, p));
  });
}

void StretchBlitOperationBilinear(const CoverageSource& coverage, const PixelOperation& op, PixelBuffer& dst,
                                  const RectD* dst_rect, const RectI* clip, const PixelBuffer& src,
                                  const RectI* src_rect) {
  if (!HasPixels(dst) || !HasPixels(src)) return;
  RectI dr, sr;
  Fixed16 step_x, step_y, start_x, start_y;
  if (!ClipBilinearStretch(dst, src, src_rect, dst_rect, clip, dr, sr, step_x, step_y, start_x, start_y)) return;
  const BilinearSpan box = src_rect && src_rect->right < src.Width()
                               ? SpanOf(src, src_rect->left, src_rect->top, src_rect->right - 1, src_rect->bottom - 1)
                               : SpanOf(src, 0, 0, src.Width() - 1, src.Height() - 1);
  uint32_t y = static_cast<uint32_t>(start_y);
  for (int32_t row = dr.top; row < dr.bottom; ++row, y += static_cast<uint32_t>(step_y)) {
    uint32_t* d = dst.Row(row) + dr.left;
    uint32_t x = static_cast<uint32_t>(start_x);
    for (int32_t col = dr.left; col < dr.right; ++col, ++d, x += static_cast<uint32_t>(step_x)) {
      // The sample goes into a local so that the coverage and the operation both see the filtered
      // value through a pointer, just as they see an image pixel in the other kernels. That
      // pointer is valid only for this one pixel.
      const uint32_t v = BilinearSample(KernelPath::kPlain, box, static_cast<int32_t>(x), static_cast<int32_t>(y));
      Apply(op, d, &v, coverage.GetCoverage(d, &v));
    }
  }
}

void PlotOperation(const PixelOperation& op, PixelBuffer& dst, int32_t x, int32_t y, const RectI* clip,
                   uint32_t colour) {
  if (!HasPixels(dst)) return;
  const uint32_t a = colour >> 24;
  if (a == 0) return;
  if (clip && !clip->PointInRect(x, y)) return;
  // The clip may reach outside the buffer, so passing it is not enough: Row(y) + x must also lie
  // inside the destination.
  if (!dst.Bounds().PointInRect(x, y)) return;
  const uint32_t c = colour & 0xFFFFFFu;
  Apply(op, dst.Row(y) + x, &c, a);
}

void FillRectOperation(const PixelOperation& op, PixelBuffer& dst, const RectI& rect, const RectI* clip,
                       uint32_t colour) {
  if (!HasPixels(dst)) return;
  const uint32_t a = colour >> 24;
  if (a == 0) return;
  // Works on a copy that is cut first by the clip and then by the buffer, so the loops need no
  // test per pixel. A rectangle that misses either one draws nothing.
  RectI r = rect;
  if (clip && !IntersectRect(r, r, *clip)) return;
  if (!IntersectRect(r, r, dst.Bounds())) return;
  const uint32_t c = colour & 0xFFFFFFu;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* d = dst.Row(y);
    for (int32_t x = r.left; x < r.right; ++x) Apply(op, d + x, &c, a);
  }
}

void BlitMaskedColor(const PixelOperation& op, PixelBuffer& dst, int32_t x, int32_t y, const RectI* clip,
                     uint32_t colour, const PixelBuffer& mask, const RectI* mask_rect, int32_t fade_width,
                     double amount) {
  if (!HasPixels(dst) || !HasPixels(mask)) return;
  const uint32_t a = colour >> 24;
  if (a == 0) return;
  RectI dr, sr;
  if (!ClipBlitRects(dst, x, y, mask, mask_rect, clip, dr, sr)) return;
  const uint32_t* m;
  uint32_t* d;
  int32_t ms, ds;
  GetBlitPointers(dst, mask, dr, sr, m, d, ms, ds);
  const MaskRamp ramp(fade_width, amount);
  const uint32_t c = colour & 0xFFFFFFu;
  const int32_t w = dr.right - dr.left;
  for (int32_t row = dr.top; row < dr.bottom; ++row, m += ms, d += ds) {
    for (int32_t i = 0; i < w; ++i, ++m, ++d) {
      // The level is not limited by the ramp: zero or less leaves the pixel untouched, and
      // anything above 255 counts as full.
      int32_t level = ramp.Level(*m);
      if (level <= 0) continue;
      if (level > 255) level = 255;
      // Adding 1 to the level makes 255 give exactly a, since (256 * a) >> 8 = a. A level of 127
      // with a = 200 gives (128 * 200) >> 8 = 100.
      Apply(op, d, &c, (static_cast<uint32_t>(level + 1) * a) >> 8);
    }
  }
}

void BlitTwoSource(const TwoSourceOperation& op, PixelBuffer& dst, int32_t x, int32_t y, const RectI* clip,
                   const PixelBuffer& a, const RectI* a_rect, const PixelBuffer& b, int32_t xb, int32_t yb) {
  if (!HasPixels(dst) || !HasPixels(a) || !HasPixels(b)) return;
  RectI d1, s1, d2, sb;
  if (!ClipBlitRects(dst, x, y, a, a_rect, clip, d1, s1)) return;
  // A's visible destination area serves as the clip for B, so d2 lies inside both images and every
  // pixel drawn has a source in each. This is why A has to be clipped first.
  if (!ClipBlitRects(dst, xb, yb, b, nullptr, &d1, d2, sb)) return;
  RectI sa = d2;
  // Moves d2 into A's coordinates by the distance between A's clipped source and destination. With
  // d1.left = 10, s1.left = 4 and d2.left = 13, A is read from column 7.
  OffsetRect(sa, s1.left - d1.left, s1.top - d1.top);
  const int32_t w = d2.right - d2.left;
  for (int32_t j = 0; j < d2.bottom - d2.top; ++j) {
    uint32_t* d = dst.Row(d2.top + j) + d2.left;
    const uint32_t* pa = a.Row(sa.top + j) + sa.left;
    const uint32_t* pb = b.Row(sb.top + j) + sb.left;
    for (int32_t i = 0; i < w; ++i) op.Blend(d + i, pa + i, pb + i);
  }
}

namespace {

// Steps 1 to 3 of the scaled two-source kernels: the part R of A's source
// rectangle that B covers, and the destination cut to the same scale.
bool TwoSourceRects(const PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& a, const RectI* a_rect,
                    const PixelBuffer& b, RectI& s, RectI& r, RectD& d) {
  s = a_rect ? *a_rect : a.Bounds();
  d = dst_rect ? *dst_rect : ToRectD(dst.Bounds());
  // A's source rectangle is moved to the origin, where its corner meets B's top-left pixel, so it
  // can be intersected with B's bounds directly. The empty test also protects the divisions by the
  // width and height of s below.
  RectI local(0, 0, s.Width(), s.Height());
  if (local.IsEmpty() || !IntersectRect(r, local, b.Bounds())) return false;
  OffsetRect(r, s.left, s.top);
  if (d.IsEmpty()) return false;
  const double fx = static_cast<double>(r.Width()) / s.Width();
  const double fy = static_cast<double>(r.Height()) / s.Height();
  // Only the right and bottom edges move, because A's and B's corners coincide. If s is 100 wide,
  // B covers 60 of it and d is 200 wide, 80 is taken off and 120 remains, keeping the scale at 2.
  d.right -= (d.right - d.left) * (1.0 - fx);
  d.bottom -= (d.bottom - d.top) * (1.0 - fy);
  return true;
}

}  // namespace

void StretchBlitTwoSource(const TwoSourceOperation& op, PixelBuffer& dst, const RectD* dst_rect, const RectI* clip,
                          const PixelBuffer& a, const RectI* a_rect, const PixelBuffer& b) {
  if (!HasPixels(dst) || !HasPixels(a) || !HasPixels(b)) return;
  RectI s, r;
  RectD d;
  if (!TwoSourceRects(dst, dst_rect, a, a_rect, b, s, r, d)) return;
  RectI dr, sr;
  Fixed16 step_x, step_y, start_x, start_y;
  if (!ClipStretchBlit(dst, a, &r, &d, clip, dr, sr, step_x, step_y, start_x, start_y)) return;
  // Samples are held to r rather than to A's bounds, because r is the part B covers: sx - s.left
  // then stays below r.Width(), and the lookup in B needs no test of its own. The same holds for
  // rows.
  if (dr.IsEmpty() || !NearestInside(dr, sr, step_x, step_y, start_x, start_y, r)) return;
  ForEachNearest(dst, dr, sr, step_x, step_y, start_x, start_y, [&](uint32_t* px, int32_t sx, int32_t sy) {
    op.Blend(px, a.Row(sy) + sx, b.Row(sy - s.top) + (sx - s.left));
  });
}

void StretchBlitTwoSourceBilinear(const TwoSourceOperation& op, PixelBuffer& dst, const RectD* dst_rect,
                                  const RectI* clip, const PixelBuffer& a, const RectI* a_rect,
                                  const PixelBuffer& b) {
  if (!HasPixels(dst) || !HasPixels(a) || !HasPixels(b)) return;
  RectI s, r;
  RectD d;
  if (!TwoSourceRects(dst, dst_rect, a, a_rect, b, s, r, d)) return;
  RectI dr, sr;
  Fixed16 step_x, step_y, start_x, start_y;
  if (!ClipBilinearStretch(dst, a, &r, &d, clip, dr, sr, step_x, step_y, start_x, start_y)) return;
  const BilinearSpan box_a = SpanOf(a, r.left, r.top, r.right - 1, r.bottom - 1);
  // B's box has the size of r but starts at B's origin, so the two boxes cover matching pixels.
  const BilinearSpan box_b = SpanOf(b, 0, 0, r.Width() - 1, r.Height() - 1);
  // Turns a 16.16 position in A into the matching one in B. With s.left = 5, position 0x58000
  // (5.5) becomes 0x8000 (0.5), so both samples use the same fraction. Subtracting unsigned values
  // keeps any wrapping well defined.
  const uint32_t shift_x = static_cast<uint32_t>(s.left) << 16, shift_y = static_cast<uint32_t>(s.top) << 16;
  uint32_t y = static_cast<uint32_t>(start_y);
  for (int32_t row = dr.top; row < dr.bottom; ++row, y += static_cast<uint32_t>(step_y)) {
    uint32_t* px = dst.Row(row) + dr.left;
    uint32_t x = static_cast<uint32_t>(start_x);
    for (int32_t col = dr.left; col < dr.right; ++col, ++px, x += static_cast<uint32_t>(step_x)) {
      const uint32_t va = BilinearSample(KernelPath::kPlain, box_a, static_cast<int32_t>(x), static_cast<int32_t>(y));
      const uint32_t vb = BilinearSample(KernelPath::kPlain, box_b, static_cast<int32_t>(x - shift_x),
                                         static_cast<int32_t>(y - shift_y));
      op.Blend(px, &va, &vb);
    }
  }
}

// ---------------------------------------------------------------------------
// Lines.

namespace {

// What the line kernels share after StartLine: end points rounded to pixels, the area that may be
// written and the split colour. The unrounded end points stay with the caller, which needs them
// for the slope.
struct LineStart {
  int32_t X0, Y0, X1, Y1;
  // Half-open, and already inside the destination. Put relies on positions having been tested
  // against it.
  RectI c;
  uint32_t a;
  uint32_t colour;  // alpha cleared
};

// The common start of the line kernels: rounded end points, the clip area
// C, the colour. Whether the line reaches C is left to the walks, which test
// every pixel against C: a test of the segment between the rounded end
// points can miss a pixel the walk puts inside C (the walk rounds each
// position to the nearest row, so it may step over a corner of C that the
// segment itself passes outside), and a draw cut into clip rectangles would
// then lose pixels the whole draw paints.
bool StartLine(PixelBuffer& dst, double x0, double y0, double x1, double y1, const RectI* clip, uint32_t colour,
               LineStart& ls) {
  // Fields are filled in order and a failure returns early, so ls may be partly unset and must not
  // be used after false. On success c is not empty and a is 1 to 255.
  if (!HasPixels(dst)) return false;
  ls.X0 = RoundPixel(x0);
  ls.Y0 = RoundPixel(y0);
  ls.X1 = RoundPixel(x1);
  ls.Y1 = RoundPixel(y1);
  ls.c = dst.Bounds();
  if (clip && !IntersectRect(ls.c, ls.c, *clip)) return false;
  if (ls.c.IsEmpty()) return false;
  ls.a = colour >> 24;
  ls.colour = colour & 0xFFFFFFu;
  return ls.a != 0;
}

// Writes without any position test, so the caller must have kept x and y inside ls.c. A zero
// coverage is dropped here, as happens when a smooth line gives one of its two pixels no share.
inline void Put(const PixelOperation& op, PixelBuffer& dst, const LineStart& ls, int32_t x, int32_t y, uint32_t k) {
  if (k == 0) return;
  Apply(op, dst.Row(y) + x, &ls.colour, k);
}

// The horizontal span of row y from xa to xb (either order), cut to C.
void Span(const PixelOperation& op, PixelBuffer& dst, const LineStart& ls, int32_t xa, int32_t xb, int32_t y) {
  if (y < ls.c.top || y >= ls.c.bottom) return;
  // Both ends are painted, so equal ends give one pixel. A span entirely outside C ends up with lo
  // above hi and the loop does not run.
  const int32_t lo = std::max(std::min(xa, xb), ls.c.left), hi = std::min(std::max(xa, xb), ls.c.right - 1);
  for (int32_t x = lo; x <= hi; ++x) Put(op, dst, ls, x, y, ls.a);
}

// The vertical counterpart of Span: ends in either order, both painted, cut to C.
void Column(const PixelOperation& op, PixelBuffer& dst, const LineStart& ls, int32_t ya, int32_t yb, int32_t x) {
  if (x < ls.c.left || x >= ls.c.right) return;
  const int32_t lo = std::max(std::min(ya, yb), ls.c.top), hi = std::min(std::max(ya, yb), ls.c.bottom - 1);
  for (int32_t y = lo; y <= hi; ++y) Put(op, dst, ls, x, y, ls.a);
}

int32_t Trunc32(double v) { return TruncToInt(v); }

// The 16.16 accumulator of a sloped walk at position `from` of the major
// axis. It is worked out at the line's own first position U0 and stepped
// from there as the walk steps (wrapping), never worked out afresh at the
// first position the clip lets through: a walk cut by any clip then puts
// each pixel where the whole walk puts it.
uint32_t WalkAt(double u0, int32_t start, int32_t step, int32_t U0, int32_t from) {
  // Corrects for the gap between the exact start u0 and the rounded U0, then adds half a unit
  // before the later shift drops the fraction. With u0 = 2.25, U0 = 2, a slope of 0.5 and v0 = 3,
  // the accumulator stands for 3 + 0.25 * 0.5 + 0.5 = 3.625, so the walk starts at row 3.
  const uint32_t acc = static_cast<uint32_t>(Trunc32((U0 - u0 + 0.5) * step + start + 32768.0));
  // One multiplication modulo 2^32 gives the same bits as adding the step that many times, so
  // jumping to the clip's edge matches walking there.
  return acc + static_cast<uint32_t>(int64_t{from} - U0) * static_cast<uint32_t>(step);
}

// The steps i of a diagonal walk p0 + s*i (s = +1 or -1) that lie in lo..hi,
// narrowed into [first, last].
void DiagonalSteps(int32_t p0, int32_t s, int32_t lo, int32_t hi, int64_t& first, int64_t& last) {
  // For s = -1 the limits swap roles: from p0 = 20 with lo..hi = 5..12, the steps are 8..15. The
  // arithmetic is 64-bit since the differences may not fit in 32 bits. When no step fits, first
  // ends up above last.
  const int64_t a = s > 0 ? int64_t{lo} - p0 : int64_t{p0} - hi;
  const int64_t b = s > 0 ? int64_t{hi} - p0 : int64_t{p0} - lo;
  first = std::max(first, a);
  last = std::min(last, b);
}

// The rows (or columns) v = int32(acc) >> 16 a sloped walk visits over
// positions U0..U1, acc starting at acc0 and stepping by step (wrapping):
// the ends' when the accumulator stays within 32 bits, the whole range when
// it wraps.
void WalkSpan(uint32_t acc0, int32_t step, int32_t U0, int32_t U1, int32_t& vmin, int32_t& vmax) {
  // The walk is linear, so without wrapping its extremes are its two ends. The end is worked out
  // in 64 bits to show whether the 32-bit accumulator would have wrapped on the way.
  const int64_t a0 = static_cast<int32_t>(acc0);
  const int64_t a1 = a0 + (int64_t{U1} - U0) * step;
  if (a1 < INT32_MIN || a1 > INT32_MAX) {
    vmin = INT32_MIN >> 16;
    vmax = INT32_MAX >> 16;
    return;
  }
  vmin = static_cast<int32_t>(std::min(a0, a1) >> 16);
  vmax = static_cast<int32_t>(std::max(a0, a1) >> 16);
}

// Takes inclusive pixel positions in either order and returns a half-open rectangle: (7, 2) and
// (3, 2) give left 3, top 2, right 8, bottom 3. The 1 is added in 64 bits before limiting, so the
// largest position cannot overflow.
RectI BoundsOf(int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
  const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return RectI(clamp(std::min(xa, xb)), clamp(std::min(ya, yb)), clamp(std::max(xa, xb) + 1),
               clamp(std::max(ya, yb) + 1));
}

}  // namespace

void DrawLineOperation(const PixelOperation& op, PixelBuffer& dst, float fx0, float fy0, float fx1, float fy1,
                       const RectI* clip, uint32_t colour) {
  LineStart ls;
  double x0 = fx0, y0 = fy0, x1 = fx1, y1 = fy1;
  if (!StartLine(dst, x0, y0, x1, y1, clip, colour, ls)) return;
  // The straight cases are chosen by the rounded ends. The horizontal test comes first, so a line
  // whose ends round to the same pixel still paints that pixel through Span.
  if (ls.Y0 == ls.Y1) return Span(op, dst, ls, ls.X0, ls.X1, ls.Y0);
  if (ls.X0 == ls.X1) return Column(op, dst, ls, ls.Y0, ls.Y1, ls.X0);
  const int32_t adx = std::abs(ls.X1 - ls.X0), ady = std::abs(ls.Y1 - ls.Y0);
  // Equal rounded distances are walked by whole steps on both axes, so the unrounded slope plays
  // no part here.
  if (adx == ady) {
    const int32_t sx = ls.X1 > ls.X0 ? 1 : -1, sy = ls.Y1 > ls.Y0 ? 1 : -1;
    // Only the steps inside C: the same pixels as testing each one.
    int64_t first = 0, last = ady;
    // Narrowing the same range by columns and then by rows leaves the steps inside C on both axes,
    // so Put needs no further test.
    DiagonalSteps(ls.X0, sx, ls.c.left, ls.c.right - 1, first, last);
    DiagonalSteps(ls.Y0, sy, ls.c.top, ls.c.bottom - 1, first, last);
    for (int64_t i = first; i <= last; ++i) {
      Put(op, dst, ls, static_cast<int32_t>(ls.X0 + sx * i), static_cast<int32_t>(ls.Y0 + sy * i), ls.a);
    }
    return;
  }
  const bool flat = adx > ady;
  // Along the major axis u, the minor axis v.
  double u0 = flat ? x0 : y0, v0 = flat ? y0 : x0, u1 = flat ? x1 : y1, v1 = flat ? y1 : x1;
  int32_t U0 = flat ? ls.X0 : ls.Y0, U1 = flat ? ls.X1 : ls.Y1;
  // The walk only runs upwards, so the ends are put in order by their exact positions. The rounded
  // pair is swapped with them to stay matched to the same ends.
  if (u0 > u1) {
    std::swap(u0, u1);
    std::swap(v0, v1);
    std::swap(U0, U1);
  }
  const double du = u1 - u0;
  // Keeps the division below away from zero and tiny lengths. LineOperationBounds applies the same
  // limit.
  if (du < 1.0) return;
  const int32_t start = Trunc32(v0 * 65536.0);
  const int32_t step = Trunc32((v1 - v0) / du * 65536.0);
  const int32_t lo = flat ? ls.c.left : ls.c.top, hi = flat ? ls.c.right - 1 : ls.c.bottom - 1;
  const int32_t vlo = flat ? ls.c.top : ls.c.left, vhi = flat ? ls.c.bottom - 1 : ls.c.right - 1;
  // Clips only the major axis; the minor position is tested at each step. Starting at the clip's
  // edge is possible because WalkAt gives the value the unclipped walk would have there.
  const int32_t first = std::max(U0, lo), last = std::min(U1, hi);
  if (first > last) return;
  uint32_t acc = WalkAt(u0, start, step, U0, first);
  for (int32_t u = first; u <= last; ++u, acc += static_cast<uint32_t>(step)) {
    const int32_t v = static_cast<int32_t>(acc) >> 16;
    // Skips the pixel rather than ending the walk, since a line that starts outside C may enter it
    // at a later step.
    if (v < vlo || v > vhi) continue;
    if (flat) Put(op, dst, ls, u, v, ls.a);
    else Put(op, dst, ls, v, u, ls.a);
  }
}

void DrawLineOperationSmooth(const PixelOperation& op, PixelBuffer& dst, float fx0, float fy0, float fx1, float fy1,
                             const RectI* clip, uint32_t colour) {
  LineStart ls;
  double x0 = fx0, y0 = fy0, x1 = fx1, y1 = fy1;
  if (!StartLine(dst, x0, y0, x1, y1, clip, colour, ls)) return;
  // Unlike the hard line, straightness is judged by the unrounded ends, so a slight slope within
  // one pixel row still gets its shares from the walk.
  if (y0 == y1) return Span(op, dst, ls, ls.X0, ls.X1, ls.Y0);
  if (x0 == x1) return Column(op, dst, ls, ls.Y0, ls.Y1, ls.X0);
  const int32_t adx = std::abs(ls.X1 - ls.X0), ady = std::abs(ls.Y1 - ls.Y0);
  if (adx == 0 && ady == 0) return;
  // There is no diagonal case here, so equal distances go to the walk along x. LineOperationBounds
  // must break the tie the same way.
  const bool xmajor = adx >= ady;
  double u0 = xmajor ? x0 : y0, v0 = xmajor ? y0 : x0, u1 = xmajor ? x1 : y1, v1 = xmajor ? y1 : x1;
  int32_t U0 = xmajor ? ls.X0 : ls.Y0, U1 = xmajor ? ls.X1 : ls.Y1;
  if (u0 > u1) {
    std::swap(u0, u1);
    std::swap(v0, v1);
    std::swap(U0, U1);
  }
  const double du = u1 - u0;
  if (du == 0.0) return;
  const int32_t start = Trunc32(v0 * 65536.0);
  // A very short extent along the major axis would make the slope enormous, so below 0.01 the
  // minor position is held constant.
  const int32_t step = du < 0.01 ? 0 : Trunc32((v1 - v0) / du * 65536.0);
  const int32_t lo = xmajor ? ls.c.left : ls.c.top, hi = xmajor ? ls.c.right - 1 : ls.c.bottom - 1;
  const int32_t vlo = xmajor ? ls.c.top : ls.c.left, vhi = xmajor ? ls.c.bottom - 1 : ls.c.right - 1;
  const int32_t first = std::max(U0, lo), last = std::min(U1, hi);
  if (first > last) return;
  uint32_t acc = WalkAt(u0, start, step, U0, first);
  for (int32_t u = first; u <= last; ++u, acc += static_cast<uint32_t>(step)) {
    const int32_t v = static_cast<int32_t>(acc) >> 16;
    // Uses the top 8 bits of the fraction as the share of pixel v, the rest going to v - 1. With a
    // = 255 and a fraction of 0.25, w = (64 * 256) >> 8 = 64 and the neighbour gets 191. As w
    // never exceeds a, the subtraction ls.a - w cannot wrap and the two shares add up to a.
    const uint32_t w = (((acc >> 8) & 255) * (ls.a + 1)) >> 8;
    if (v >= vlo && v <= vhi) {
      if (xmajor) Put(op, dst, ls, u, v, w);
      else Put(op, dst, ls, v, u, w);
    }
    // Tested apart from v because at the edge of C one pixel of the pair can be inside while the
    // other is outside.
    if (v - 1 >= vlo && v - 1 <= vhi) {
      if (xmajor) Put(op, dst, ls, u, v - 1, ls.a - w);
      else Put(op, dst, ls, v - 1, u, ls.a - w);
    }
  }
}

// Follows the same chain of cases as the two line kernels, in the same order, but without a
// destination, clip or colour. The result may therefore reach outside a buffer or into negative
// positions.
RectI LineOperationBounds(float fx0, float fy0, float fx1, float fy1, bool smooth) {
  double x0 = fx0, y0 = fy0, x1 = fx1, y1 = fy1;
  const int32_t X0 = RoundPixel(x0), Y0 = RoundPixel(y0), X1 = RoundPixel(x1), Y1 = RoundPixel(y1);
  // The straight cases: hard lines by the rounded ends, smooth ones by the
  // unrounded (a smooth line's other cases fall to its walk).
  if (smooth ? y0 == y1 : Y0 == Y1) return BoundsOf(X0, Y0, X1, Y0);
  if (smooth ? x0 == x1 : X0 == X1) return BoundsOf(X0, Y0, X0, Y1);
  const int32_t adx = std::abs(X1 - X0), ady = std::abs(Y1 - Y0);
  if (!smooth && adx == ady) return BoundsOf(X0, Y0, X1, Y1);
  if (smooth && adx == 0 && ady == 0) return RectI();
  // The tie differs by kind: a smooth line with equal distances walks along x, while a hard one
  // has already returned as a diagonal.
  const bool xmajor = smooth ? adx >= ady : adx > ady;
  double u0 = xmajor ? x0 : y0, v0 = xmajor ? y0 : x0, u1 = xmajor ? x1 : y1, v1 = xmajor ? y1 : x1;
  int32_t U0 = xmajor ? X0 : Y0, U1 = xmajor ? X1 : Y1;
  if (u0 > u1) {
    std::swap(u0, u1);
    std::swap(v0, v1);
    std::swap(U0, U1);
  }
  const double du = u1 - u0;
  if (smooth ? du == 0.0 : du < 1.0) return RectI();
  // The kernels' loops run from U0 up to U1, so they visit nothing when the rounded ends are in
  // reverse order.
  if (U0 > U1) return RectI();
  const int32_t start = Trunc32(v0 * 65536.0);
  const int32_t step = smooth && du < 0.01 ? 0 : Trunc32((v1 - v0) / du * 65536.0);
  int32_t vmin = 0, vmax = 0;
  // Starts from the accumulator value the kernels use at U0. If it would wrap, the minor range
  // becomes -32768..32767, which is wide but leaves out no pixel.
  WalkSpan(WalkAt(u0, start, step, U0, U0), step, U0, U1, vmin, vmax);
  // The smooth walk also paints the pixel before v.
  const int64_t vlo = smooth ? int64_t{vmin} - 1 : vmin;
  // Puts the major and minor ranges back on their axes: u is x for an x-major walk and y
  // otherwise.
  return xmajor ? BoundsOf(U0, vlo, U1, vmax) : BoundsOf(vlo, U0, vmax, U1);
}

/*
 * Works out which pixels a copy touches and where sampling starts. A plain copy is cut in
 * destination coordinates and shifted back to the source, then turned into pointers and row skips.
 * Both scaled copies use MapDestination to find the visible area in doubles, round it to whole
 * destination pixels, and derive 16.16 steps and starts from the unclipped rectangles, so clipping
 * does not change the scale. The output parameters count only after a true answer, as some may be
 * written before a false one.
 */
#include "graphics/BlitClip.h"

#include <cmath>
#include <cstddef>

#include "graphics/PixelBuffer.h"

bool ClipBlitRects(const PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect,
                   const RectI* clip, RectI& out_dst_rect, RectI& out_src_rect) {
  RectI v = dst.Bounds();
  if (clip && !IntersectRect(v, v, *clip)) return false;
  RectI s = src.Bounds();
  int32_t dx = x;
  int32_t dy = y;
  if (src_rect) {
    if (!IntersectRect(s, s, *src_rect)) return false;
    // The offset comes from the requested rectangle, not from the part left after the cut. With a
    // requested left of -4 and x = 10, dx is 14, so source column 0 still lands at 14 and the
    // picture does not slide.
    dx = x - src_rect->left;
    dy = y - src_rect->top;
  }
  OffsetRect(s, dx, dy);
  if (!IntersectRect(out_dst_rect, v, s)) return false;
  out_src_rect = out_dst_rect;
  // Shifting the cut area back gives the matching source pixels. A 50 x 50 source at (-10, 20) on
  // a 100 x 100 destination covers (0, 20, 40, 70) there and (10, 0, 50, 50) in the source.
  OffsetRect(out_src_rect, -dx, -dy);
  return true;
}

void GetBlitPointers(PixelBuffer& dst, const PixelBuffer& src, const RectI& dst_rect, const RectI& src_rect,
                     const uint32_t*& out_src_pixel, uint32_t*& out_dst_pixel, int32_t& out_src_skip,
                     int32_t& out_dst_skip) {
  const int32_t w = dst_rect.right - dst_rect.left;
  // The row product is widened before multiplying, so it is not limited to 32 bits where pointers
  // are wider.
  out_src_pixel = src.Pixels() + static_cast<std::ptrdiff_t>(src_rect.top) * src.Width() + src_rect.left;
  out_dst_pixel = dst.Pixels() + static_cast<std::ptrdiff_t>(dst_rect.top) * dst.Width() + dst_rect.left;
  // Added after the last pixel of a row, the skip leads to the first pixel of the next: a 100 wide
  // area in an 800 wide buffer skips 700. Both skips use the destination width, so the rectangles
  // must be equally wide.
  out_src_skip = src.Width() - w;
  out_dst_skip = dst.Width() - w;
}

bool ClipBlit(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect,
              const RectI* clip, RectI& out_dst_rect, RectI& out_src_rect, const uint32_t*& out_src_pixel,
              uint32_t*& out_dst_pixel, int32_t& out_src_skip, int32_t& out_dst_skip) {
  // Buffers without pixels are turned away before any pointer arithmetic is done on them.
  if (!dst.Pixels() || !src.Pixels()) return false;
  if (!ClipBlitRects(dst, x, y, src, src_rect, clip, out_dst_rect, out_src_rect)) return false;
  GetBlitPointers(dst, src, out_dst_rect, out_src_rect, out_src_pixel, out_dst_pixel, out_src_skip, out_dst_skip);
  return true;
}

namespace {

// The destination area of the existing part of the source, cut to the
// destination and the clip (steps shared by both mappings).
bool MapDestination(const PixelBuffer& dst, const RectI* clip, const RectD& d, const RectD& s, const RectD& sc,
                    double sw, double sh, RectD& m) {
  const double dw = d.right - d.left;
  const double dh = d.bottom - d.top;
  RectD v = ToRectD(dst.Bounds());
  if (clip && !IntersectRectD(v, ToRectD(*clip))) return false;
  if (!IntersectRectD(v, d)) return false;
  // Scales the existing source part into the destination. For a request of columns -50 to 50 drawn
  // at 0 to 200, only 0 to 50 exist, which gives m.left = 50 * 200 / 100 = 100 and m.right = 200.
  // The callers have already ensured that sw and sh are positive.
  m.left = d.left + (sc.left - s.left) * dw / sw;
  m.top = d.top + (sc.top - s.top) * dh / sh;
  m.right = m.left + (sc.right - sc.left) * dw / sw;
  m.bottom = m.top + (sc.bottom - sc.top) * dh / sh;
  IntersectRectD(m, v);
  return !m.IsEmpty();
}

}  // namespace

bool ClipStretchBlit(const PixelBuffer& dst, const PixelBuffer& src, const RectI* src_rect, const RectD* dst_rect,
                     const RectI* clip, RectI& out_dst_rect, RectI& out_src_rect, Fixed16& out_step_x,
                     Fixed16& out_step_y, Fixed16& out_start_x, Fixed16& out_start_y) {
  const RectI s = src_rect ? *src_rect : src.Bounds();
  const RectD d = dst_rect ? *dst_rect : ToRectD(dst.Bounds());
  // The subtraction is done in 64 bits, since the difference of two 32-bit edges can exceed 32
  // bits.
  const int64_t sw = int64_t{s.right} - s.left;
  const int64_t sh = int64_t{s.bottom} - s.top;
  const double dw = d.right - d.left;
  const double dh = d.bottom - d.top;
  // The negated comparisons also refuse NaN sizes, which a plain dw <= 0.0 would let through.
  if (!(dw > 0.0) || !(dh > 0.0) || sw <= 0 || sh <= 0) return false;
  RectI sc;
  if (!IntersectRect(sc, src.Bounds(), s)) return false;
  RectD m;
  if (!MapDestination(dst, clip, d, ToRectD(s), ToRectD(sc), static_cast<double>(sw), static_cast<double>(sh), m))
    return false;
  out_dst_rect = RectI(RoundPixel(m.left), RoundPixel(m.top), RoundPixel(m.right), RoundPixel(m.bottom));
  // A visible strip narrower than a pixel can round to equal edges, leaving nothing to draw.
  if (out_dst_rect.IsEmpty()) return false;
  out_src_rect.left = TruncToInt(s.left + (m.left - d.left) * (1.0 / dw) * sw);
  out_src_rect.right = TruncToInt(s.left + (m.right - d.left) * (1.0 / dw) * sw);
  out_src_rect.top = TruncToInt(s.top + (m.top - d.top) * (1.0 / dh) * sh);
  out_src_rect.bottom = TruncToInt(s.top + (m.bottom - d.top) * (1.0 / dh) * sh);
  // The 1 subtracted keeps the last sample of a row inside the source.
  out_step_x = dw >= 1.0 ? TruncToInt((static_cast<double>(sw) * 65536.0 - 1.0) * (1.0 / dw)) : 0;
  // 100 rows drawn 200 high give 6553599 / 200, cut to 32767, just under half a row. Below one
  // destination pixel the step is 0, so the start alone picks the row.
  out_step_y = dh >= 1.0 ? TruncToInt((static_cast<double>(sh) * 65536.0 - 1.0) * (1.0 / dh)) : 0;
  int32_t start_x = 0;
  // The 0.5 samples at the destination pixel's centre. The start is relative to out_src_rect.left,
  // while the vertical start below is absolute.
  if (dw >= 1.0)
    start_x = TruncToInt((out_dst_rect.left - d.left + 0.5) * out_step_x -
                         (static_cast<double>(out_src_rect.left) - s.left) * 65536.0);
  out_start_y = dh >= 1.0 ? TruncToInt((out_dst_rect.top - d.top + 0.5) * out_step_y + s.top * 65536.0)
                          : TruncToInt(out_src_rect.top * 65536.0);
  // Fold the whole part of startX into the rectangle's left edge.
  out_src_rect.left += static_cast<int16_t>(static_cast<uint32_t>(start_x) >> 16);
  // Only the fraction remains. A start of 0x18000 moves the left edge by 1 and leaves 0x8000;
  // -0x8000 moves it by -1 and also leaves 0x8000, which still adds up to -0.5.
  out_start_x = static_cast<int32_t>(static_cast<uint32_t>(start_x) & 0xFFFFu);
  return true;
}

bool ClipBilinearStretch(const PixelBuffer& dst, const PixelBuffer& src, const RectI* src_rect,
                         const RectD* dst_rect, const RectI* clip, RectI& out_dst_rect, RectI& out_src_rect,
                         Fixed16& out_step_x, Fixed16& out_step_y, Fixed16& out_start_x, Fixed16& out_start_y) {
  const RectD s = src_rect ? ToRectD(*src_rect) : ToRectD(src.Bounds());
  const RectD d = dst_rect ? *dst_rect : ToRectD(dst.Bounds());
  const double sw = std::trunc(s.right - s.left);
  const double sh = std::trunc(s.bottom - s.top);
  const double dw = d.right - d.left;
  const double dh = d.bottom - d.top;
  if (!(dw > 0.0) || !(dh > 0.0) || !(sw > 0.0) || !(sh > 0.0)) return false;
  RectD sc = ToRectD(src.Bounds());
  if (!IntersectRectD(sc, s)) return false;
  RectD m;
  if (!MapDestination(dst, clip, d, s, sc, sw, sh, m)) return false;
  out_dst_rect = RectI(RoundPixel(m.left), RoundPixel(m.top), RoundPixel(m.right), RoundPixel(m.bottom));
  if (out_dst_rect.IsEmpty()) return false;
  // Source pixel centres lie at whole numbers + 0.5.
  out_src_rect.left = TruncToInt(s.left - 0.5 + (m.left - d.left + 0.5) * (1.0 / dw) * sw);
  // For 100 columns drawn 200 wide, the left position -0.25 is cut to 0 and the right position
  // 99.75 to 99.
  out_src_rect.right = TruncToInt(s.left - 0.5 + (m.right - d.left + 0.5) * (1.0 / dw) * sw);
  out_src_rect.top = TruncToInt(s.top - 0.5 + (m.top - d.top + 0.5) * (1.0 / dh) * sh);
  out_src_rect.bottom = TruncToInt(s.top - 0.5 + (m.bottom - d.top + 0.5) * (1.0 / dh) * sh);
  // Unlike in nearest sampling no 1 is subtracted, so equal sizes give a step of exactly 65536.
  out_step_x = dw >= 1.0 ? TruncToInt(sw * 65536.0 * (1.0 / dw)) : 0;
  out_step_y = dh >= 1.0 ? TruncToInt(sh * 65536.0 * (1.0 / dh)) : 0;
  // Floored: a clipped start is then the unclipped start plus whole steps,
  // also where it lies left of or above the first pixel centre.
  out_start_x = dw >= 1.0 ? TruncToInt(std::floor((out_dst_rect.left - d.left + 0.5) * out_step_x +
                                                  (s.left - 0.5) * 65536.0))
                          : TruncToInt(out_src_rect.left * 65536.0);
  // 100 rows drawn 200 high start at 0.5 * 32768 - 32768 = -16384, a quarter row above the first
  // centre. The start stays signed and absolute and is not folded into the rectangle.
  out_start_y = dh >= 1.0 ? TruncToInt(std::floor((out_dst_rect.top - d.top + 0.5) * out_step_y +
                                                  (s.top - 0.5) * 65536.0))
                          : TruncToInt(out_src_rect.top * 65536.0);
  return true;
}

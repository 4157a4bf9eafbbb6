/*
 * Computes overlaps and growth of rectangles and brings real coordinates down to 32-bit pixels.
 * Every conversion here ends in TruncToInt, after floor or ceil where a direction matters, so the
 * range check sits in one place.
 */
#include "graphics/Rect.h"

#include <algorithm>
#include <cmath>

bool IntersectRectD(RectD& rect, const RectD& other) {
  rect.left = std::max(rect.left, other.left);
  rect.top = std::max(rect.top, other.top);
  rect.right = std::min(rect.right, other.right);
  rect.bottom = std::min(rect.bottom, other.bottom);
  return rect.top < rect.bottom && rect.left < rect.right;
}

bool IntersectRect(RectI& out, const RectI& a, const RectI& b) {
  if (a.IsEmpty() || b.IsEmpty() || a.left >= b.right || a.top >= b.bottom || a.right <= b.left ||
      a.bottom <= b.top) {
    out.SetEmpty();
    return false;
  }
  // Read every edge before writing: out may alias a or b.
  const int32_t l = std::max(a.left, b.left);
  const int32_t t = std::max(a.top, b.top);
  const int32_t r = std::min(a.right, b.right);
  const int32_t btm = std::min(a.bottom, b.bottom);
  out = RectI(l, t, r, btm);
  return true;
}

int32_t TruncToInt(double x) {
  if (!(x == x)) return INT32_MIN;  // NaN: the x86 conversion's "indefinite" value
  // Both limits are tested before the cast, so the cast only sees values that fit.
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundPixelFar(double x) { return TruncToInt(std::floor(x + 0.5)); }

void ExtendRectD(RectD& r, double x, double y) {
  // An empty r at (5, 7) becomes {5, 7, 6, 8}; adding (9, 7) then moves only right, to 9.
  if (r.IsEmpty()) {
    r.left = x;
    r.top = y;
    r.right = x + 1;
    r.bottom = y + 1;
    return;
  }
  if (x < r.left) r.left = x;
  else if (x > r.right) r.right = x;
  if (y < r.top) r.top = y;
  else if (y > r.bottom) r.bottom = y;
}

RectI ToRectI(const RectD& r) {
  return RectI(TruncToInt(std::floor(r.left)), TruncToInt(std::floor(r.top)), TruncToInt(std::ceil(r.right)),
               TruncToInt(std::ceil(r.bottom)));
}

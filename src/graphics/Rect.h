#pragma once
// Integer and real rectangles shared by every draw call, with the 16.16
// fixed-point helpers of the scaled and sloped draws.
//
// Rectangles are {left, top, right, bottom}; right and bottom are exclusive.
// A pixel buffer's bounds are {0, 0, width, height}.

#include <cstdint>

#include "core/RectD.h"

// 16.16 fixed point: value x 65536, truncated toward zero.
using Fixed16 = int32_t;
constexpr int32_t kFixedOne = 65536;

struct PointI {
  int32_t x = 0;
  int32_t y = 0;
};

struct RectI {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr RectI() = default;
  constexpr RectI(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  // Empty when bottom <= top or right <= left.
  bool IsEmpty() const { return bottom <= top || right <= left; }
  void SetEmpty() { left = top = right = bottom = 0; }
  // left <= x < right and top <= y < bottom.
  bool PointInRect(const PointI& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
  bool PointInRect(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }

  friend bool operator==(const RectI&, const RectI&) = default;
};

// RectD (core/RectD.h): the same four edges as doubles, with SetEmpty and
// IsEmpty. Its other operations are free functions here.
inline RectD MakeRectD(double l, double t, double r, double b) {
  RectD d;
  d.left = l;
  d.top = t;
  d.right = r;
  d.bottom = b;
  return d;
}
inline RectD ToRectD(const RectI& r) { return MakeRectD(r.left, r.top, r.right, r.bottom); }
// Sets rect to its overlap with other, always (an empty result is kept as
// computed, not zeroed); answers whether the result has area.
bool IntersectRectD(RectD& rect, const RectD& other);
// Adds dx to left and right, dy to top and bottom.
inline void OffsetRectD(RectD& r, double dx, double dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}
inline bool SameRectD(const RectD& a, const RectD& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Grows the rectangle to take in the point: an empty rectangle becomes the
// unit square at it; otherwise x moves left (x < left) or else right (x >
// right) exactly onto the point, then y the same way with top and bottom.
void ExtendRectD(RectD& r, double x, double y);
// Rounded outwards: {floor(left), floor(top), ceil(right), ceil(bottom)},
// each saturated to 32 bits.
RectI ToRectI(const RectD& r);

// The overlap of a and b. False, with out zeroed, when either is empty or
// they do not overlap. out may be the same object as a or b.
bool IntersectRect(RectI& out, const RectI& a, const RectI& b);

// Adds dx to left and right, dy to top and bottom.
inline void OffsetRect(RectI& r, int32_t dx, int32_t dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

inline bool PointInRect(const RectI& r, const PointI& p) { return r.PointInRect(p); }

// Conversions used by the drawing geometry.
// trunc(x) to 32 bits, toward zero; out-of-range values saturate (a cast of
// such a double would be undefined).
int32_t TruncToInt(double x);
// floor(x + 0.5), as RoundToInt (core/String.h), the one rounding from real
// coordinates to pixels; values outside 32 bits saturate instead of being
// undefined, since transforms can carry any double here.
int32_t RoundPixelFar(double x);
// Inline for the coordinates every draw rounds: inside 32 bits the floor is
// the truncation less one where it came out above (no call to floor, which
// the base instruction set has no instruction for); the rest as before.
inline int32_t RoundPixel(double x) {
  const double y = x + 0.5;
  if (y >= -2147483647.0 && y < 2147483647.0) {
    const int32_t t = static_cast<int32_t>(y);
    return t - (static_cast<double>(t) > y ? 1 : 0);
  }
  return RoundPixelFar(x);  // NaN and values past 32 bits
}
// trunc(x x 65536).
inline Fixed16 ToFixed16(double x) { return TruncToInt(x * 65536.0); }

#pragma once
// Region: a set of whole pixels kept as y-banded span lists, used for the
// speech balloons' outlines (creation from polygons, ellipses, round
// rectangles and rectangles; set operations; scaling; filling and framing
// into coverage masks).
//
// Representation: bands of rows [top, bottom), in increasing y, never
// touching with identical spans (those are merged); each band holds sorted,
// disjoint, non-touching spans [x0, x1). An empty region has no bands.
//
// Which pixels a shape holds (pixel (x, y) is the unit square whose centre is
// (x + 0.5, y + 0.5)):
// - Rectangle {l, t, r, b}: l <= x < r and t <= y < b (edges given in any
//   order are sorted first).
// - Ellipse in the box {l, t, r, b}: the pixels whose centre lies strictly
//   inside the ellipse inscribed in the box. A box narrower or lower than
//   one pixel holds nothing.
// - Round rectangle {l, t, r, b} with corner ellipse ew x eh: the rectangle's
//   pixels, except that a pixel whose centre lies in a corner's quarter (left
//   of the corner ellipse's centre and above it, for the top-left corner)
//   must lie strictly inside the corner ellipse, the ellipse of ew x eh in that
//   corner of the rectangle. ew and eh are taken as their absolute values and
//   capped at the rectangle's width and height; below 2 the corners stay
//   square.
// - Polygon (closed, winding rule): the pixels whose centre has a non-zero
//   winding number. Centres lying exactly on an edge belong to the side on
//   the right of it in x (a crossing at xc counts for centres with
//   x + 0.5 >= xc); vertices are whole numbers and centres half-integers, so
//   no centre's row passes through a vertex.
// Scaling maps every band rectangle edge e to floor(e x f + 0.5), the factor
// a 32-bit float widened to double, and keeps the union of the results.
// Fills and frames clip to the target picture: regions may reach past it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/Rect.h"

class PixelBuffer;

class Region {
 public:
  enum CombineMode : int32_t { kAnd = 1, kOr = 2, kXor = 3, kDiff = 4 };

  struct Band {
    int32_t top = 0;
    int32_t bottom = 0;
    uint32_t first = 0;  // index of the band's first span (spans_[2 first])
    uint32_t count = 0;  // number of spans
  };

  Region() = default;

  static Region FromRect(int32_t l, int32_t t, int32_t r, int32_t b);
  static Region FromRect(const RectI& r) { return FromRect(r.left, r.top, r.right, r.bottom); }
  static Region Ellipse(int32_t l, int32_t t, int32_t r, int32_t b);
  static Region RoundRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t ew, int32_t eh);
  // Fewer than 3 points hold no area: an empty region.
  static Region Polygon(const PointI* points, size_t count);
  static Region Polygon(const std::vector<PointI>& points) { return Polygon(points.data(), points.size()); }

  static Region Combine(const Region& a, const Region& b, CombineMode mode);
  // a = a op b.
  void CombineWith(const Region& b, CombineMode mode) { *this = Combine(*this, b, mode); }

  // Scaling by positive factors (a factor of 0, below it or not a number
  // gives an empty region).
  Region Scaled(float sx, float sy) const;
  Region Offset(int32_t dx, int32_t dy) const;
  // The pixels of the region that have a pixel outside it within w columns
  // to the left or right or within h rows above or below: a frame w wide and
  // h high drawn inside the outline (0 along an axis: none from that axis;
  // a negative w or h gives an empty frame).
  Region Frame(int32_t w, int32_t h) const;

  bool IsEmpty() const { return bands_.empty(); }
  // The smallest rectangle holding the region; {0, 0, 0, 0} when empty.
  RectI Box() const;
  bool Contains(int32_t x, int32_t y) const;
  size_t RectCount() const { return spans_.size() / 2; }

  // Sets every pixel of the region inside the picture to value.
  void Fill(PixelBuffer& target, uint32_t value) const;
  // Fill of Frame(w, h).
  void FrameInto(PixelBuffer& target, int32_t w, int32_t h, uint32_t value) const { Frame(w, h).Fill(target, value); }

  const std::vector<Band>& Bands() const { return bands_; }
  const std::vector<int32_t>& Spans() const { return spans_; }

  friend bool operator==(const Region& a, const Region& b);

  // Builds a region row after row (rows in increasing y, each with sorted,
  // disjoint spans as x0, x1 pairs; touching spans are merged here).
  class Builder {
   public:
    void AddRow(int32_t y0, int32_t y1, const int32_t* xs, size_t pairs);
    void AddRow(int32_t y0, int32_t y1, const std::vector<int32_t>& xs) { AddRow(y0, y1, xs.data(), xs.size() / 2); }
    Region Take();

   private:
    std::vector<Band> bands_;
    std::vector<int32_t> spans_;
    std::vector<int32_t> row_;
  };

 private:
  template <CombineMode mode>
  static Region CombineAs(const Region& a, const Region& b);

  std::vector<Band> bands_;
  std::vector<int32_t> spans_;  // x0, x1 pairs
};

#pragma once
// Small geometry helpers the text decors share: transforms composed and
// made from a translation, a rectangle's outward integer bounds under a
// transform, and the union of rectangles in which an empty one counts as
// nothing. (Points go back through a transform with the decor library's
// InverseMapPoint.)

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/RectD.h"
#include "graphics/Rect.h"
#include "graphics/Transform2D.h"

namespace textgeometry {

inline Transform2D Translation(double x, double y) {
  Transform2D t;
  t.SetTranslation(x, y);
  return t;
}

inline Transform2D Composed(const Transform2D& a, const Transform2D& b) {
  Transform2D out = a;
  out.Compose(b);
  return out;
}

inline RectI MapBounds(const Transform2D& t, const RectI& r) {
  RectD d{double(r.left), double(r.top), double(r.right), double(r.bottom)};
  t.MapRectF(d);
  return RectI(static_cast<int32_t>(std::floor(d.left)), static_cast<int32_t>(std::floor(d.top)),
               static_cast<int32_t>(std::ceil(d.right)), static_cast<int32_t>(std::ceil(d.bottom)));
}

inline void Unite(RectI& acc, const RectI& r) {
  if (r.IsEmpty()) return;
  if (acc.IsEmpty()) {
    acc = r;
    return;
  }
  acc.left = std::min(acc.left, r.left);
  acc.top = std::min(acc.top, r.top);
  acc.right = std::max(acc.right, r.right);
  acc.bottom = std::max(acc.bottom, r.bottom);
}

}  // namespace textgeometry

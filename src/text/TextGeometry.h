#pragma once
// Small geometry helpers the text decors share: transforms composed and
// made from a translation, a rectangle's outward integer bounds under a
// transform, and the union of rectangles in which an empty one counts as
// nothing; the host's shared text opacity on a local transform. (Points go
// back through a transform with the decor library's InverseMapPoint.)

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/RectD.h"
#include "decor/Decor.h"
#include "graphics/Rect.h"
#include "graphics/Transform2D.h"
#include "script/vm/ScriptHost.h"

namespace textgeometry {

// Multiplies the transform's opacity by the host's shared text value, the
// one fade every text of a host follows; no host or no value leaves it.
inline Transform2D* WithSharedTextOpacity(ScriptHost* host, Transform2D* out) {
  if (host != nullptr) {
    if (SharedDecorValue* v = host->GetSharedTextValue()) out->opacity *= v->GetValue();
  }
  return out;
}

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

#pragma once
// Whether two accumulated transforms place and blend a decor alike (every
// matrix entry, the opacity and the translate-only mark equal): a frame
// that finds its decor's transform unchanged need not repaint it for that.

#include "graphics/Transform2D.h"

inline bool SameTransform(const Transform2D& a, const Transform2D& b) {
  const Matrix3& m = a.matrix;
  const Matrix3& n = b.matrix;
  return m.m20 == n.m20 && m.m21 == n.m21 && m.m00 == n.m00 && m.m01 == n.m01 && m.m10 == n.m10 && m.m11 == n.m11 &&
         m.m02 == n.m02 && m.m12 == n.m12 && m.m22 == n.m22 && a.opacity == b.opacity &&
         a.translate_only == b.translate_only;
}

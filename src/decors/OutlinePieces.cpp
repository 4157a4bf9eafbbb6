#include "decors/OutlinePieces.h"

#include <cmath>

namespace {
Transform2D Scaling(double sx, double sy) {
  Transform2D s;
  if (sx == 1.0 && sy == 1.0) return s;
  s.matrix.Scale(sx, sy);
  s.translate_only = false;
  return s;
}

// The length of the image of the unit vector along an axis (the scale the
// transform gives that axis).
double AxisScale(const Matrix3& m, bool yAxis) { return yAxis ? std::hypot(m.m10, m.m11) : std::hypot(m.m00, m.m01); }
}  // namespace

Transform2D* OutlinePieceFit::Build(Decor& piece, Placement2D& placement, Placement2D& origin,
                                    Transform2D* out) const {
  Transform2D g;
  piece.GetGlobalTransform(&g);
  int32_t w = 0, h = 0;
  piece.GetSize(&w, &h);
  const double W = outlineWidth, H = outlineHeight;
  double x0 = 0, y0 = 0, xa = W, ya = 0, xb = 0, yb = H;
  g.MapPoint(x0, y0);
  g.MapPoint(xa, ya);
  g.MapPoint(xb, yb);
  const double la = std::hypot(xa - x0, ya - y0);
  const double lb = std::hypot(xb - x0, yb - y0);
  // An outline of no width or height has no side to measure: the axis's own
  // scale stands in, and nothing stretches along it.
  Matrix3 linear = g.matrix;
  linear.ClearTranslation();
  const double sa = outlineWidth != 0 ? la / W : AxisScale(linear, false);
  const double sb = outlineHeight != 0 ? lb / H : AxisScale(linear, true);
  const double kx = w != 0 ? (w - W + la) / w : 1.0;
  const double ky = h != 0 ? (h - H + lb) / h : 1.0;

  Transform2D p = placement.GetTransform();
  if (piece.IsEffectTransformOn()) p.Compose(piece.GetEffectTransform());
  const Transform2D o = origin.GetTransform();
  Transform2D t;  // the translation of p
  t.SetTranslation(p.TranslateX(), p.TranslateY());
  Transform2D m = p;  // the linear part of p, with its opacity
  m.matrix.ClearTranslation();

  Transform2D a;
  Matrix3 n = linear;
  n.NormalizeAxes();
  Matrix3 inverse;
  inverse.Invert(linear);
  a.matrix = n * inverse;
  a.translate_only = a.matrix == Matrix3();

  const Transform2D s1 = Scaling(stretchX ? kx : 1.0, stretchY ? ky : 1.0);
  const double s2x = stretchX ? 1.0 : sa, s2y = stretchY ? 1.0 : sb;
  const Transform2D s2 = Scaling(s2x, s2y);
  const Transform2D s2inv = Scaling(s2x != 0 ? 1.0 / s2x : 0.0, s2y != 0 ? 1.0 / s2y : 0.0);

  // M, S1, S2^-1, T, S2, O, A, applied in that order.
  Transform2D r = a;
  r.Compose(o);
  r.Compose(s2);
  r.Compose(t);
  r.Compose(s2inv);
  r.Compose(s1);
  r.Compose(m);
  *out = r;
  return out;
}

/*
 * Tests points against a rectangle and its ellipse, and evaluates cubic segments and their first
 * derivatives. Each curve function turns t into four polynomial weights and leaves the summing
 * over the control points to one shared helper, so the curve kinds differ only in their weights.
 * No state is kept, and t is not clamped: a value outside 0..1 extends the same polynomial.
 */
#include "core/Curves.h"

#include <cmath>

bool RectContainsPoint(const RectD& rect, double x, double y) {
  return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

bool EllipseContainsPoint(const RectD& rect, double x, double y) {
  // The half-open bounds win over the ellipse equation: in a square 0..10, (0, 5) is inside but
  // (10, 5) is not, though both lie 5 from the centre.
  if (!RectContainsPoint(rect, x, y)) return false;
  const double kEpsilon = 2.220446049250313e-16;
  double a = (rect.right - rect.left) / 2;
  double b = (rect.bottom - rect.top) / 2;
  // b is the divisor below, so a flat rectangle has to leave here.
  if (a < kEpsilon || b < kEpsilon) return false;
  double dx = x - (rect.left + rect.right) / 2;
  double dy = (y - (rect.top + rect.bottom) / 2) * a / b;
  return std::hypot(dx, dy) <= a;
}

namespace {
CurvePoint Weigh(const CurveControlPoint& p0, const CurveControlPoint& p1,
                 const CurveControlPoint& p2, const CurveControlPoint& p3, double w0, double w1,
                 double w2, double w3) {
  CurvePoint r;
  r.x = w0 * static_cast<double>(p0.x) + w1 * static_cast<double>(p1.x) +
        w2 * static_cast<double>(p2.x) + w3 * static_cast<double>(p3.x);
  r.y = w0 * static_cast<double>(p0.y) + w1 * static_cast<double>(p1.y) +
        w2 * static_cast<double>(p2.y) + w3 * static_cast<double>(p3.y);
  return r;
}
}  // namespace

CurvePoint HermitePoint(const CurveControlPoint& p0, const CurveControlPoint& p1,
                        const CurveControlPoint& p2, const CurveControlPoint& p3, double t) {
  double t2 = t * t, t3 = t2 * t;
  return Weigh(p0, p1, p2, p3, 2 * t3 - 3 * t2 + 1, t3 - 2 * t2 + t, 3 * t2 - 2 * t3, t3 - t2);
}

CurvePoint BezierPoint(const CurveControlPoint& p0, const CurveControlPoint& p1,
                       const CurveControlPoint& p2, const CurveControlPoint& p3, double t) {
  double u = 1 - t;
  return Weigh(p0, p1, p2, p3, u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t);
}

CurvePoint BSplinePoint(const CurveControlPoint& p0, const CurveControlPoint& p1,
                        const CurveControlPoint& p2, const CurveControlPoint& p3, double t) {
  double t2 = t * t, t3 = t2 * t, u = 1 - t;
  // These weights are six times the real ones. At t = 0 they are 1, 4, 1, 0, so the segment starts
  // at (p0 + 4 p1 + p2) / 6, in general not on a control point.
  CurvePoint r = Weigh(p0, p1, p2, p3, u * u * u, 3 * t3 - 6 * t2 + 4, -3 * t3 + 3 * t2 + 3 * t + 1,
                       t3);
  r.x /= 6;
  r.y /= 6;
  return r;
}

CurvePoint HermiteTangent(const CurveControlPoint& p0, const CurveControlPoint& p1,
                          const CurveControlPoint& p2, const CurveControlPoint& p3, double t) {
  double t2 = t * t;
  return Weigh(p0, p1, p2, p3, 6 * t2 - 6 * t, 3 * t2 - 4 * t + 1, 6 * t - 6 * t2, 3 * t2 - 2 * t);
}

CurvePoint BezierTangent(const CurveControlPoint& p0, const CurveControlPoint& p1,
                         const CurveControlPoint& p2, const CurveControlPoint& p3, double t) {
  double t2 = t * t;
  // At t = 0 this gives 3 (p1 - p0).
  return Weigh(p0, p1, p2, p3, -3 * t2 + 6 * t - 3, 9 * t2 - 12 * t + 3, 6 * t - 9 * t2, 3 * t2);
}

CurvePoint BSplineTangent(const CurveControlPoint& p0, const CurveControlPoint& p1,
                          const CurveControlPoint& p2, const CurveControlPoint& p3, double t) {
  double t2 = t * t;
  CurvePoint r = Weigh(p0, p1, p2, p3, -3 * t2 + 6 * t - 3, 9 * t2 - 12 * t, -9 * t2 + 6 * t + 3,
                       3 * t2);
  r.x /= 6;
  r.y /= 6;
  return r;
}

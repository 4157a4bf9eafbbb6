#pragma once
// Hit tests on a rectangle and its inscribed ellipse, and the points and
// first derivatives of cubic Hermite, Bezier and uniform B-spline segments
// over four integer control points.

#include <cstdint>

#include "core/RectD.h"

struct CurveControlPoint {
  int32_t x = 0, y = 0;
};

struct CurvePoint {
  double x = 0, y = 0;
};

// left <= x < right and top <= y < bottom (a NaN coordinate is outside).
bool RectContainsPoint(const RectD& rect, double x, double y);
// Inside the rectangle and inside its inscribed ellipse (the vertical offset
// scaled to the horizontal radius); never for a rectangle thinner than the
// double epsilon.
bool EllipseContainsPoint(const RectD& rect, double x, double y);

// p0 start point, p1 start tangent, p2 end point, p3 end tangent.
CurvePoint HermitePoint(const CurveControlPoint& p0, const CurveControlPoint& p1,
                        const CurveControlPoint& p2, const CurveControlPoint& p3, double t);
CurvePoint BezierPoint(const CurveControlPoint& p0, const CurveControlPoint& p1,
                       const CurveControlPoint& p2, const CurveControlPoint& p3, double t);
// One segment of a uniform cubic B-spline.
CurvePoint BSplinePoint(const CurveControlPoint& p0, const CurveControlPoint& p1,
                        const CurveControlPoint& p2, const CurveControlPoint& p3, double t);
CurvePoint HermiteTangent(const CurveControlPoint& p0, const CurveControlPoint& p1,
                          const CurveControlPoint& p2, const CurveControlPoint& p3, double t);
CurvePoint BezierTangent(const CurveControlPoint& p0, const CurveControlPoint& p1,
                         const CurveControlPoint& p2, const CurveControlPoint& p3, double t);
CurvePoint BSplineTangent(const CurveControlPoint& p0, const CurveControlPoint& p1,
                          const CurveControlPoint& p2, const CurveControlPoint& p3, double t);

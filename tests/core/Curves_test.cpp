// Rectangle and ellipse hit tests, curve points and tangents.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Curves.h"

namespace {

// The rectangle is half-open: the left and top edges belong to it, the right and bottom ones do
// not. A NaN coordinate is outside.
TEST(Shapes, RectangleEdges) {
  RectD r{0, 0, 10, 10};
  struct Case {
    double x, y;
    bool inside;
  } cases[] = {{0, 0, true},      {10, 5, false}, {5, 10, false},
               {9.999, 9.999, true}, {-0.001, 5, false},
               {std::numeric_limits<double>::quiet_NaN(), 5, false}};
  for (const Case& c : cases) EXPECT_EQ(RectContainsPoint(r, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(Shapes, Ellipse) {
  RectD r{0, 0, 10, 10};
  EXPECT_TRUE(EllipseContainsPoint(r, 5, 5));
  EXPECT_TRUE(EllipseContainsPoint(r, 0, 5));  // distance exactly the radius
  // From the centre (5, 5) the distance is sqrt(16 + 16), about 5.66, beyond the radius of 5.
  EXPECT_FALSE(EllipseContainsPoint(r, 1, 1));
  EXPECT_FALSE(EllipseContainsPoint(r, 10, 5));  // outside the rectangle
  RectD wide{0, 0, 20, 10};                      // a = 10, b = 5
  // Offsets are scaled by the half axes: here (4.5 / 5)^2 = 0.81, within 1.
  EXPECT_TRUE(EllipseContainsPoint(wide, 10, 0.5));
  EXPECT_TRUE(EllipseContainsPoint(wide, 2, 5));
  // (8 / 10)^2 + (3.5 / 5)^2 = 0.64 + 0.49 = 1.13, just outside, although the point is in the
  // rectangle.
  EXPECT_FALSE(EllipseContainsPoint(wide, 2, 1.5));
  // With no width there is no inside, not even on the left edge at x = 0.
  RectD degenerate{0, 0, 0, 10};
  for (double y : {0.0, 5.0, 9.0}) EXPECT_FALSE(EllipseContainsPoint(degenerate, 0, y));
}

struct CurveFixture : ::testing::Test {
  // Bezier and B-spline take these as four control points. Hermite reads them as start, start
  // tangent, end and end tangent, so its curve ends at p2 and not at p3.
  CurveControlPoint p0{0, 0}, p1{10, 40}, p2{60, 40}, p3{90, -10};
};

TEST_F(CurveFixture, EndPoints) {
  CurvePoint b0 = BezierPoint(p0, p1, p2, p3, 0), b1 = BezierPoint(p0, p1, p2, p3, 1);
  EXPECT_EQ(b0.x, 0);
  EXPECT_EQ(b0.y, 0);
  EXPECT_EQ(b1.x, 90);
  EXPECT_EQ(b1.y, -10);
  CurvePoint h0 = HermitePoint(p0, p1, p2, p3, 0), h1 = HermitePoint(p0, p1, p2, p3, 1);
  EXPECT_EQ(h0.x, 0);
  EXPECT_EQ(h1.x, 60);
  EXPECT_EQ(h1.y, 40);
  // A B-spline does not pass through its control points: it starts at (p0 + 4 p1 + p2) / 6, here x
  // = 100 / 6, and ends at the same blend of p1, p2 and p3.
  CurvePoint s0 = BSplinePoint(p0, p1, p2, p3, 0);
  EXPECT_DOUBLE_EQ(s0.x, (0 + 4 * 10 + 60) / 6.0);
  EXPECT_DOUBLE_EQ(s0.y, (0 + 4 * 40 + 40) / 6.0);
  CurvePoint s1 = BSplinePoint(p0, p1, p2, p3, 1);
  EXPECT_DOUBLE_EQ(s1.x, (10 + 4 * 60 + 90) / 6.0);
  // Hermite tangents at the ends are the given tangents.
  CurvePoint ht0 = HermiteTangent(p0, p1, p2, p3, 0), ht1 = HermiteTangent(p0, p1, p2, p3, 1);
  EXPECT_EQ(ht0.x, 10);
  EXPECT_EQ(ht0.y, 40);
  EXPECT_EQ(ht1.x, 90);
  EXPECT_EQ(ht1.y, -10);
  // Bezier tangents at the ends point along the control polygon.
  CurvePoint bt0 = BezierTangent(p0, p1, p2, p3, 0);
  EXPECT_EQ(bt0.x, 3 * (10 - 0));
  EXPECT_EQ(bt0.y, 3 * (40 - 0));
}

TEST_F(CurveFixture, TangentsAreDerivativesOfPoints) {
  using PointFn = CurvePoint (*)(const CurveControlPoint&, const CurveControlPoint&,
                                 const CurveControlPoint&, const CurveControlPoint&, double);
  struct Pair {
    PointFn point, tangent;
    const char* name;
  } pairs[] = {{HermitePoint, HermiteTangent, "Hermite"},
               {BezierPoint, BezierTangent, "Bezier"},
               {BSplinePoint, BSplineTangent, "BSpline"}};
  // The central difference of a cubic is off by a multiple of h squared, and rounding adds little,
  // so 1e-4 is a wide margin. The sampled t keep t - h and t + h between 0 and 1.
  const double h = 1e-6;
  for (const Pair& p : pairs) {
    for (double t : {0.1, 0.35, 0.5, 0.8}) {
      CurvePoint a = p.point(p0, p1, p2, p3, t - h), b = p.point(p0, p1, p2, p3, t + h);
      CurvePoint d = p.tangent(p0, p1, p2, p3, t);
      EXPECT_NEAR(d.x, (b.x - a.x) / (2 * h), 1e-4) << p.name << " t=" << t;
      EXPECT_NEAR(d.y, (b.y - a.y) / (2 * h), 1e-4) << p.name << " t=" << t;
    }
  }
}

TEST(Curves, LargeCoordinatesAreWeighedAsDoubles) {
  // Integer products would overflow; the weighting is in doubles.
  CurveControlPoint big{2000000000, -2000000000};
  // The weights at 0.5 are 1/8, 3/8, 3/8 and 1/8. They add up to 1, so four equal points give that
  // point back.
  CurvePoint m = BezierPoint(big, big, big, big, 0.5);
  EXPECT_DOUBLE_EQ(m.x, 2000000000.0);
  EXPECT_DOUBLE_EQ(m.y, -2000000000.0);
}

}  // namespace

// The drawing interface's curves take core's curve points: a file that
// includes both headers compiles, and a curve drawn through the points of
// core's curve functions passes through them.
#include <gtest/gtest.h>

#include "core/Curves.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"

TEST(CurvePoint, OneRecordServesTheCurveFunctionsAndTheDrawingInterface) {
  const CurveControlPoint c0{0, 0}, c1{10, 0}, c2{10, 10}, c3{20, 10};
  const CurvePoint mid = BezierPoint(c0, c1, c2, c3, 0.5);
  EXPECT_DOUBLE_EQ(mid.x, 10);
  EXPECT_DOUBLE_EQ(mid.y, 5);
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(32, 16, 0xFF000000), 0);
  const CurvePoint p0{0, 0}, p1{10, 0}, p2{10, 10}, p3{20, 10};
  DrawBezierCurve(b, p0, p1, p2, p3, 0xFFFFFFFF, nullptr, 1, 0);
  EXPECT_EQ(b.GetPixel(10, 5) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(b.GetPixel(20, 10) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(b.GetPixel(20, 5) & 0xFFFFFFu, 0u);
}

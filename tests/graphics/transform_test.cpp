/*
 * Checks the 2D transform code from single values up to ready-to-draw geometry, mostly against
 * results worked out by hand. Placement2D turns position, opacity, scale and an angle in degrees
 * into a Transform2D, which is then composed, inverted, or used to map points and rectangles. The
 * Prepare functions take a source picture, a transform and an optional source part, and give the
 * destination rectangle or the corner points together with an opacity byte. Two facts are kept
 * apart throughout: the stored translate_only flag, and IsTranslateOnly(), which looks at the
 * matrix itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "graphics/PixelBuffer.h"
#include "graphics/Rect.h"
#include "graphics/Transform2D.h"

TEST(Transform2D, DefaultIsDrawableTranslateOnlyAndNotRotated) {
  Transform2D t;
  EXPECT_TRUE(t.IsDrawable());
  EXPECT_TRUE(t.IsTranslateOnly());
  EXPECT_FALSE(t.IsRotated());
  EXPECT_EQ(t.opacity, 1.0);
}

TEST(Transform2D, ComposingTranslationsAddsThemAndMultipliesOpacity) {
  Transform2D a, b;
  a.SetTranslation(10, 20);
  a.opacity = 0.5;
  b.SetTranslation(5, -5);
  b.opacity = 0.5;
  a.Compose(b);
  EXPECT_EQ(a.TranslateX(), 15);
  EXPECT_EQ(a.TranslateY(), 15);
  EXPECT_EQ(a.opacity, 0.25);
  EXPECT_TRUE(a.translate_only);

  Transform2D scaled = Placement2D(0, 0, 1, 2, 2, 0).GetTransform();
  a.Compose(scaled);
  EXPECT_FALSE(a.translate_only);
  // other applies first: the point is scaled, then moved by (15, 15).
  double x = 1, y = 1;
  // With the order reversed the point would be moved to (16, 16) first and end at (32, 32), so 17
  // pins the order: 1 * 2 + 15.
  a.MapPoint(x, y);
  EXPECT_EQ(x, 17);
  EXPECT_EQ(y, 17);
}

// The scales 2 and 0.5 cancel, so b followed by a maps p to 0.5p + (3, 4) and then to p + (6, 8),
// a pure move. The flag is still cleared, so a false flag does not prove that the matrix scales or
// rotates.
TEST(Transform2D, ComposeClearsTheFlagEvenForAProductThatIsATranslation) {
  Transform2D a = Placement2D(0, 0, 1, 2, 2, 0).GetTransform();
  Transform2D b = Placement2D(3, 4, 1, 0.5, 0.5, 0).GetTransform();
  a.Compose(b);
  EXPECT_FALSE(a.translate_only);
  EXPECT_TRUE(a.IsTranslateOnly());  // the matrix test still sees a translation
}

TEST(Placement2D, IdentityAndMirroring) {
  Placement2D p(0, 0, 1.0, 1, 1, 0);
  Transform2D t = p.GetTransform();
  EXPECT_TRUE(t.translate_only);
  EXPECT_TRUE(t.matrix == Matrix3());
  // GetTransform leaves the placement clean, and a clean placement keeps its matrix on later
  // calls.
  EXPECT_FALSE(p.dirty);

  Placement2D m(0, 0, 1.0, -1, 1, 0);
  Transform2D mt = m.GetTransform();
  EXPECT_FALSE(mt.translate_only);
  EXPECT_FALSE(mt.IsTranslateOnly());
  // A negative scale counts as rotated even at angle 0, so IsRotated cannot be read as "the angle
  // is not zero".
  EXPECT_TRUE(mt.IsRotated());

  Placement2D s(0, 0, 1.0, 2, 3, 0);
  EXPECT_FALSE(s.GetTransform().IsRotated());  // positive scaling is no rotation
  Placement2D r(0, 0, 1.0, 1, 1, 30);
  EXPECT_TRUE(r.GetTransform().IsRotated());
}

TEST(Placement2D, ScalesThenRotatesThenMovesAndCopiesOpacityEveryCall) {
  Placement2D p(100, 50, 0.5, 2, 2, 90);
  Transform2D t = p.GetTransform();
  double x = 1, y = 0;
  t.MapPoint(x, y);
  // (2, 0) rotated by a quarter turn (row vectors: (x cos + y sin, -x sin + y cos)).
  EXPECT_NEAR(x, 100, 1e-9);
  EXPECT_NEAR(y, 48, 1e-9);
  EXPECT_EQ(t.opacity, 0.5);
  p.opacity = 0.25;  // not dirty: the matrix stays, the opacity follows
  EXPECT_EQ(p.GetTransform().opacity, 0.25);
}

TEST(Transform2D, DrawableNeedsOpacityAndALinearPart) {
  Transform2D t;
  t.opacity = 1e-8;
  EXPECT_FALSE(t.IsDrawable());
  Transform2D z = Placement2D(5, 5, 1, 0, 0, 0).GetTransform();
  EXPECT_FALSE(z.IsDrawable());
  Transform2D thin = Placement2D(5, 5, 1, 0, 1, 0).GetTransform();
  EXPECT_TRUE(thin.IsDrawable());  // m11 = 1
}

// MapRect rounds each edge: 0 + 0.5 gives 1 and 10 + 0.5 gives 11, so the size stays 10.
// InverseMapRect grows outwards instead: -0.5 goes down to -1 and 9.5 up to 10, so the result
// covers every pixel touched.
TEST(Transform2D, MapRectRoundsHalfUpAndInverseMapsFloorAndCeiling) {
  Transform2D t;
  t.SetTranslation(0.5, 0.5);
  RectI r(0, 0, 10, 10);
  t.MapRect(r);
  EXPECT_EQ(r, RectI(1, 1, 11, 11));
  RectI inv(0, 0, 10, 10);
  t.InverseMapRect(inv);
  EXPECT_EQ(inv, RectI(-1, -1, 10, 10));
  // A general matrix: the bounding box of the mapped corners.
  Transform2D s = Placement2D(10, 0, 1, -2, 1, 0).GetTransform();
  // Mirroring swaps the sides: x = 0 lands on 10 and x = 4 on 10 - 8 = 2. The edges must be put
  // back in order, giving 2 to 10 and not 10 to 2.
  RectI q(0, 0, 4, 3);
  s.MapRect(q);
  EXPECT_EQ(q, RectI(2, 0, 10, 3));
  RectI back(2, 0, 10, 3);
  s.InverseMapRect(back);
  EXPECT_EQ(back, RectI(0, 0, 4, 3));
  RectD f = MakeRectD(0, 0, 4, 3);
  s.MapRectF(f);
  EXPECT_TRUE(SameRectD(f, MakeRectD(2, 0, 10, 3)));
}

// The product with 255 is cut off, not rounded: 0.002 gives 0.51 and so 0, and 0.5 gives 127.5 and
// so 127. Values outside 0 to 1 stop at the ends, and NaN counts as 0.
TEST(OpacityByte, TruncatesAndSaturates) {
  EXPECT_EQ(OpacityByte(0.002), 0);
  EXPECT_EQ(OpacityByte(1.0), 255);
  EXPECT_EQ(OpacityByte(1.5), 255);
  EXPECT_EQ(OpacityByte(0.5), 127);
  EXPECT_EQ(OpacityByte(-1.0), 0);
  EXPECT_EQ(OpacityByte(std::nan("")), 0);
}

// floor(x + 0.5) saturated to 32 bits (NaN to INT32_MIN), the model the
// pixel rounding must follow at every value, beside the fast inline form.
TEST(RoundPixel, FloorOfHalfUpSaturatingAtThe32BitEnds) {
  auto model = [](double x) -> int64_t {
    // The sum is forced to double before the floor, because its rounding is part of the expected
    // result: 0.49999999999999994 + 0.5 becomes exactly 1.0 and so gives 1, where a wider sum
    // would give 0.
    const long double y = std::floor(static_cast<long double>(static_cast<double>(x + 0.5)));
    // NaN has to be caught here, since clamping does not remove it and converting it to an integer
    // is undefined.
    if (std::isnan(y)) return INT32_MIN;
    return static_cast<int64_t>(std::clamp<long double>(y, INT32_MIN, INT32_MAX));
  };
  const double cases[] = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.4999999, -2.5000001, 0.49999999999999994,
                          -0.49999999999999994, 1e-310, -1e-310, 123456.5, -123456.5, 2147483646.4, 2147483646.5,
                          2147483647.0, 2147483647.5, -2147483647.5, -2147483648.0, -2147483648.4, -2147483648.6,
                          -2147483649.0, 1e300, -1e300, INFINITY, -INFINITY, std::nan("")};
  for (double x : cases) EXPECT_EQ(RoundPixel(x), model(x)) << x;
  for (int i = -4000; i <= 4000; ++i) {
    // Eighths are exact in binary, so each tie such as -1.5 is hit precisely; it must go up, to
    // -1.
    const double x = i / 8.0;
    EXPECT_EQ(RoundPixel(x), model(x)) << x;
  }
}

class Prepare : public ::testing::Test {
 protected:
  // Each test gets a fresh 8 x 4 source, the size behind the expected rectangles; a failed
  // assertion here keeps the test body from running.
  void SetUp() override { ASSERT_EQ(src_.CreateFilled(8, 4, 0), 0); }
  PixelBuffer src_;
};

TEST_F(Prepare, TranslatedAndScaledDrawGiveTheMappedRectangles) {
  Transform2D t;
  t.SetTranslation(3.5, -2);
  RectI dst;
  uint8_t o = 0;
  ASSERT_TRUE(PrepareTranslatedDraw(src_, t, nullptr, dst, o));
  EXPECT_EQ(o, 255);
  EXPECT_EQ(dst, RectI(4, -2, 12, 2));
  const RectI part(2, 1, 5, 3);
  ASSERT_TRUE(PrepareTranslatedDraw(src_, t, &part, dst, o));
  // The part is 3 x 2 and starts at the mapped origin (3.5 rounded to 4, and -2). Its own offset
  // (2, 1) is not added, so callers must put it into the translation if they want it.
  EXPECT_EQ(dst, RectI(4, -2, 7, 0));
  RectD d;
  ASSERT_TRUE(PrepareScaledDraw(src_, t, &part, d, o));
  // The scaled variant leaves the edges unrounded, hence 3.5 and 6.5.
  EXPECT_TRUE(SameRectD(d, MakeRectD(3.5, -2, 6.5, 0)));
}

TEST_F(Prepare, NothingIsDrawnForZeroOpacityOrAnEmptySource) {
  Transform2D t;
  RectI dst;
  RectD d;
  uint8_t o = 0;
  PointI tex[4], quad[4];
  // This opacity is above zero but becomes the byte 0, which is enough to refuse the draw.
  t.opacity = 0.002;
  EXPECT_FALSE(PrepareTranslatedDraw(src_, t, nullptr, dst, o));
  EXPECT_FALSE(PrepareScaledDraw(src_, t, nullptr, d, o));
  EXPECT_FALSE(PrepareQuadDraw(src_, t, nullptr, false, false, tex, quad, o));
  t.opacity = 1;
  const RectI zero_width(3, 0, 3, 2);
  EXPECT_FALSE(PrepareTranslatedDraw(src_, t, &zero_width, dst, o));
  EXPECT_FALSE(PrepareScaledDraw(src_, t, &zero_width, d, o));
  EXPECT_FALSE(PrepareQuadDraw(src_, t, &zero_width, false, false, tex, quad, o));
  EXPECT_FALSE(PrepareQuadDrawBilinear(src_, t, &zero_width, false, false, tex, quad, o));
  PixelBuffer empty;
  EXPECT_FALSE(PrepareTranslatedDraw(empty, t, nullptr, dst, o));
  EXPECT_FALSE(PrepareQuadDraw(empty, t, nullptr, false, false, tex, quad, o));
}

TEST_F(Prepare, QuadCornersInFixedPointAndFlips) {
  Transform2D t = Placement2D(10, 20, 0.5, 2, 1, 0).GetTransform();
  const RectI part(1, 1, 3, 4);
  PointI tex[4], quad[4];
  uint8_t o = 0;
  ASSERT_TRUE(PrepareQuadDraw(src_, t, &part, false, false, tex, quad, o));
  EXPECT_EQ(o, 127);
  EXPECT_EQ(tex[0].x, 65536);
  EXPECT_EQ(tex[0].y, 65536);
  // Coordinates carry 16 fraction bits, so 65536 is one pixel. The far edge stops one unit short
  // of 3.0, which keeps a sample there inside pixel 2, the last of the part.
  EXPECT_EQ(tex[2].x, 3 * 65536 - 1);
  EXPECT_EQ(tex[2].y, 4 * 65536 - 1);
  // width16 = 2.0, height16 = 3.0; scaled by (2, 1) and moved by (10, 20).
  EXPECT_EQ(quad[0].x, 10 * 65536);
  EXPECT_EQ(quad[0].y, 20 * 65536);
  EXPECT_EQ(quad[1].x, 14 * 65536);
  EXPECT_EQ(quad[2].y, 23 * 65536);
  EXPECT_EQ(quad[3].x, 10 * 65536);

  PointI ftex[4], fquad[4];
  ASSERT_TRUE(PrepareQuadDraw(src_, t, &part, true, false, ftex, fquad, o));
  EXPECT_EQ(ftex[0].x, 3 * 65536 - 1);  // the first corner takes the right edge
  EXPECT_EQ(ftex[1].x, 65536);
  // A flip only exchanges texture corners; the quad on the target must not move.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(fquad[i].x, quad[i].x);
    EXPECT_EQ(fquad[i].y, quad[i].y);
  }

  ASSERT_TRUE(PrepareQuadDrawBilinear(src_, t, nullptr, false, true, tex, quad, o));
  EXPECT_EQ(tex[0].y, 4 * 65536);  // outer edges, flipped in y
  EXPECT_EQ(tex[2].x, 8 * 65536);
  EXPECT_EQ(tex[2].y, 0);
  EXPECT_EQ(quad[2].x, (10 + 16) * 65536);
  EXPECT_EQ(quad[2].y, (20 + 4) * 65536);
}

// ---- Whole-pixel bounds, inverse mapping and inversion ----

namespace {
Transform2D Scaled(double sx, double sy) {
  Placement2D p(0, 0, 1.0, sx, sy, 0);
  return p.GetTransform();
}
}  // namespace

TEST(Transform2D, TransformRectTakesFloorAndCeilingWhereMapRectRounds) {
  struct Case {
    Transform2D t;
    RectI in, transformed, mapped;
  };
  Transform2D shift;
  shift.SetTranslation(0.5, 0.25);
  Transform2D back;
  back.SetTranslation(-0.5, -0.5);
  const Case cases[] = {
      {shift, RectI(0, 0, 10, 10), RectI(0, 0, 11, 11), RectI(1, 0, 11, 10)},
      {Scaled(0.5, 0.5), RectI(1, 1, 3, 3), RectI(0, 0, 2, 2), RectI(1, 1, 2, 2)},
      {back, RectI(0, 0, 4, 4), RectI(-1, -1, 4, 4), RectI(0, 0, 4, 4)},
      // An empty rectangle stays empty (no check is made).
      {Scaled(2, 2), RectI(5, 5, 5, 5), RectI(10, 10, 10, 10), RectI(10, 10, 10, 10)},
  };
  for (const Case& c : cases) {
    RectI a = c.in, b = c.in;
    c.t.TransformRect(a);
    c.t.MapRect(b);
    EXPECT_EQ(a, c.transformed);
    EXPECT_EQ(b, c.mapped);
  }
  // Rotated by 45 degrees: the four corners' bounds, outwards (their
  // coordinates are +-7.07 and 14.14, never whole).
  Placement2D p(0, 0, 1.0, 1.0, 1.0, 45.0);
  const Transform2D rot = p.GetTransform();
  // The start values lie far beyond the mapped corners, so the first corner replaces them all.
  double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
  for (double cx : {0.0, 10.0})
    for (double cy : {0.0, 10.0}) {
      double x = cx, y = cy;
      rot.MapPoint(x, y);
      lo[0] = std::min(lo[0], x), lo[1] = std::min(lo[1], y);
      hi[0] = std::max(hi[0], x), hi[1] = std::max(hi[1], y);
    }
  RectI r(0, 0, 10, 10);
  rot.TransformRect(r);
  EXPECT_EQ(r, RectI(static_cast<int32_t>(std::floor(lo[0])), static_cast<int32_t>(std::floor(lo[1])),
                     static_cast<int32_t>(std::ceil(hi[0])), static_cast<int32_t>(std::ceil(hi[1]))));
  EXPECT_EQ(r.Width() + r.Height(), 31);  // 16 across the +-7.07 side, 15 across 0 .. 14.14
}

TEST(Transform2D, InverseMapsAPointBackAndInverseKeepsOpacityAndFlag) {
  Transform2D t;
  t.SetTranslation(10, 20);
  double x = 15, y = 25;
  t.InverseMapXY(x, y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 5);

  Placement2D p(4, 6, 0.5, 2.0, 4.0, 0);
  const Transform2D s = p.GetTransform();
  // The point is (3, 5) already mapped forward by hand, (10, 26), so the inverse must return (3,
  // 5).
  Vector2 v(4 + 2 * 3, 6 + 4 * 5);
  s.InverseMapPoint(v);
  EXPECT_DOUBLE_EQ(v.x, 3);
  EXPECT_DOUBLE_EQ(v.y, 5);

  Transform2D move;
  move.SetTranslation(5, 7);
  move.opacity = 0.25;
  const Transform2D inv = move.Inverse();
  EXPECT_TRUE(inv.translate_only);
  EXPECT_EQ(inv.TranslateX(), -5);
  EXPECT_EQ(inv.TranslateY(), -7);
  // Opacity is carried over as it is, not turned into 1 / 0.25, so composing a transform with its
  // inverse does not bring the opacity back to 1.
  EXPECT_EQ(inv.opacity, 0.25);

  const Transform2D half = Scaled(2, 2).Inverse();
  EXPECT_FALSE(half.translate_only);
  EXPECT_DOUBLE_EQ(half.matrix.m00, 0.5);
  EXPECT_DOUBLE_EQ(half.matrix.m11, 0.5);

  // In place: the flag is cleared even for a translation; a singular matrix
  // stays as it is.
  Transform2D m = move;
  m.InvertInPlace();
  EXPECT_FALSE(m.translate_only);
  EXPECT_EQ(m.TranslateX(), -5);
  Transform2D flat = Scaled(0, 3);
  // A copy is needed because InvertInPlace works on the matrix itself. The x scale of 0 makes the
  // determinant 0, so there is no inverse, and the caller gets no sign of that from this call.
  const Matrix3 before = flat.matrix;
  flat.InvertInPlace();
  EXPECT_EQ(flat.matrix, before);
}

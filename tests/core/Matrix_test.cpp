// Sine table, 2D and 3D matrices and vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/Matrix3.h"
#include "core/Matrix4.h"
#include "core/SineTable.h"
#include "core/Vector2.h"
#include "core/Vector3.h"

namespace {

// A full turn has 4096 steps, and the table runs a quarter turn further. The cosine of step 4095
// can thus be read at entry 5119 without wrapping the index.
TEST(SineTable, EntriesAndQuarterTurnCosine) {
  const double* t = SineTable::Entries();
  EXPECT_EQ(t[0], 0.0);
  EXPECT_EQ(t[1024], 1.0);
  for (int i : {1, 17, 1000, 2047, 3000, 4095, 5119}) {
    EXPECT_EQ(t[i], std::sin(i * 0.0015339807878856412)) << i;
  }
  // Cosine of step i is entry i + 1024.
  for (int i : {0, 100, 2048, 4095}) EXPECT_NEAR(t[i + 1024], std::cos(i * 2 * M_PI / 4096), 1e-15);
}

// The index is radians x 4096 / (2 pi), cut toward zero and wrapped into 0..4095. So 0.01 gives
// 6.52 and index 6, while -0.002 gives -1.3, cut to -1 and wrapped to 4095. Huge and non-finite
// angles give 0.
TEST(SineTable, AngleIndexTruncatesTowardZeroAndWraps) {
  struct Case {
    double radians;
    int index;
  } cases[] = {
      {0.0, 0},           {M_PI / 2, 1024},   {-0.0001, 0},   {-0.002, 4095},
      {2 * M_PI, 0},      {2 * M_PI + 0.01, 6}, {0.01, 6},    {-M_PI / 2, 3072},
      {1e300, 0},         {-1e300, 0},        {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SineTable::AngleIndex(c.radians), c.index) << c.radians;
}

TEST(Matrix3, QuarterTurnUsesTheTableNotExactZero) {
  Matrix3 m;
  m.Rotate(M_PI / 2);
  // The cosine of step 1024 is entry 2048, the sine of pi as computed in doubles: a tiny number
  // rather than 0.
  EXPECT_EQ(m.m00, SineTable::Entry(2048));
  EXPECT_EQ(m.m11, SineTable::Entry(2048));
  EXPECT_NE(m.m00, 0.0);
  EXPECT_LT(std::fabs(m.m00), 1e-15);
  EXPECT_EQ(m.m01, -1.0);
  EXPECT_EQ(m.m10, 1.0);
  EXPECT_EQ(m.m20, 0.0);
  EXPECT_EQ(m.m22, 1.0);
  // A point (x, y) x R = (x cos + y sin, -x sin + y cos).
  Vector2 p = Vector2(1.0, 0.0).Transformed(m);
  EXPECT_NEAR(p.x, 0.0, 1e-15);
  EXPECT_EQ(p.y, -1.0);
}

TEST(Matrix3, AnglesWrapAndSnap) {
  Matrix3 a, b, c;
  a.Rotate(2 * M_PI + 0.01);
  b.Rotate(0.01);
  // Both angles fall on index 6, so the matrices are equal to the last bit.
  EXPECT_EQ(a, b);
  c.Rotate(-0.0001);  // index 0: identity
  EXPECT_EQ(c, Matrix3());
  Matrix3 d;
  d.Rotate(-0.002);  // index 4095
  EXPECT_EQ(d.m01, -SineTable::Entry(4095));
  EXPECT_EQ(d.m00, SineTable::Entry(4095 + 1024));
}

TEST(Matrix3, ProductOrderAppliesLeftFirst) {
  Matrix3 m;
  m.Translate(2, 3);  // first
  m.Scale(2, 2);      // then
  // (1, 1) moves to (3, 4) and is then doubled to (6, 8).
  Vector2 p = Vector2(1.0, 1.0).Transformed(m);
  EXPECT_EQ(p, Vector2(6.0, 8.0));

  Matrix3 pre;
  pre.Translate(2, 3);
  Matrix3 s;
  s.Scale(2, 2);
  pre.PreMultiply(s);  // the scale is applied first
  // Here the point is doubled to (2, 2) first and then moved to (4, 5).
  EXPECT_EQ(Vector2(1.0, 1.0).Transformed(pre), Vector2(4.0, 5.0));

  Matrix3 id;
  id.Multiply(m);
  EXPECT_EQ(id, m);
  m.ClearTranslation();
  EXPECT_EQ(m.m20, 0.0);
  EXPECT_EQ(m.m21, 0.0);
  EXPECT_EQ(m.m00, 2.0);
  m.Translate(5, 7);
  // The counterpart of ClearTranslation: the scale goes back to identity and the translation
  // stays.
  m.ClearLinear();
  EXPECT_EQ(m, Matrix3(1, 0, 0, 0, 1, 0, 5, 7, 1));
}

TEST(Matrix3, InvertRoundTripsAndSingularIsCopied) {
  // The fixed seed repeats the same matrices on each run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> d(-5, 5);
  for (int i = 0; i < 50; ++i) {
    Matrix3 m;
    // Adding 6 keeps both factors between 1 and 11, so no scale comes near 0.
    m.Scale(d(rng) + 6, d(rng) + 6);
    m.Rotate(d(rng));
    m.Translate(d(rng), d(rng));
    m.m02 = d(rng) * 0.1;  // also a general 3x3
    Matrix3 inv;
    inv.Invert(m);
    Matrix3 p = m * inv;
    EXPECT_NEAR(p.m00, 1, 1e-12);
    EXPECT_NEAR(p.m11, 1, 1e-12);
    EXPECT_NEAR(p.m22, 1, 1e-12);
    EXPECT_NEAR(p.m01, 0, 1e-12);
    EXPECT_NEAR(p.m10, 0, 1e-12);
    EXPECT_NEAR(p.m20, 0, 1e-12);
    EXPECT_NEAR(p.m21, 0, 1e-12);
    EXPECT_NEAR(p.m02, 0, 1e-12);
    EXPECT_NEAR(p.m12, 0, 1e-12);
  }
  Matrix3 zero(0, 0, 0, 0, 0, 0, 0, 0, 0), out;
  // Invert stores the inverse of its argument in the object. A matrix with determinant 0 has none
  // and is copied as it is.
  out.Invert(zero);
  EXPECT_EQ(out, zero);

  // A scale-0 matrix cannot be inverted: InverseTransform maps by the
  // matrix itself.
  Matrix3 flat;
  flat.Scale(0, 2);
  flat.Translate(3, 4);
  Vector2 v(5.0, 6.0);
  v.InverseTransform(flat);
  // The result is (5 x 0 + 3, 6 x 2 + 4) = (3, 16), the forward mapping.
  EXPECT_EQ(v, Vector2(5.0, 6.0).Transformed(flat));

  Matrix3 t;
  t.Translate(10, 20);
  Vector2 w(1.0, 2.0);
  w.InverseTransform(t);
  EXPECT_EQ(w, Vector2(-9.0, -18.0));
}

TEST(Matrix3, NormalizeAxesRemovesScaleOnly) {
  Matrix3 m;
  m.Scale(2, 3);
  m.Rotate(0.7);
  m.Translate(4, 5);
  // Each of the first two rows is an axis and is divided by its own length. Scaling before
  // rotating gave them the lengths 2 and 3, so the pure rotation remains.
  m.NormalizeAxes();
  EXPECT_NEAR(std::hypot(m.m00, m.m01), 1, 1e-15);
  EXPECT_NEAR(std::hypot(m.m10, m.m11), 1, 1e-15);
  Matrix3 r;
  r.Rotate(0.7);
  EXPECT_NEAR(m.m00, r.m00, 1e-15);
  EXPECT_NEAR(m.m11, r.m11, 1e-15);
  EXPECT_EQ(m.m20, 4.0);  // translation kept
  EXPECT_EQ(m.m21, 5.0);
  // The first axis has length 0. The whole matrix is then left alone, the second axis of length 4
  // included.
  Matrix3 degenerate(0, 0, 0, 4, 0, 0, 1, 2, 1);
  Matrix3 before = degenerate;
  degenerate.NormalizeAxes();
  EXPECT_EQ(degenerate, before);
}

TEST(Vector2, NormalizeDotAndDirection) {
  // Even a very short Vector2 is brought to length 1; only the zero vector stays as it is here.
  // Vector3 differs: it leaves a length of 1e-8 untouched.
  Vector2 tiny(1e-8, 0.0);
  tiny.Normalize();
  EXPECT_EQ(tiny, Vector2(1.0, 0.0));
  Vector2 zero;
  zero.Normalize();
  EXPECT_EQ(zero, Vector2());
  EXPECT_EQ(Vector2(3, 4).Dot(Vector2(2, -1)), 2.0);
  EXPECT_EQ(Vector2::FromPoint(7, -3), Vector2(7.0, -3.0));
  EXPECT_EQ(Vector2(1.5, 2), Vector2(1.5, 2.0));  // mixed arguments are fine

  Matrix3 m;
  m.Scale(2, 3);
  m.Translate(100, 200);
  Vector2 dir(1.0, 1.0);
  // A direction takes only the linear part; the point below also takes the translation of (100,
  // 200).
  dir.TransformDirection(m);
  EXPECT_EQ(dir, Vector2(2.0, 3.0));
  Vector2 pt(1.0, 1.0);
  pt.Transform(m);
  EXPECT_EQ(pt, Vector2(102.0, 203.0));
}

TEST(Matrix4, TranslateThenTransformOrigin) {
  Matrix4 m;
  m.Translate(1, 2, 3);
  Vector3 v;
  v.Transform(m);
  EXPECT_EQ(v, Vector3(1, 2, 3));
  Matrix4 s;
  s.Scale(Vector3(2, 3, 4));
  s.Translate(Vector3(1, 1, 1));
  // Scaled to (2, 3, 4) first, then moved by 1 along each axis.
  Vector3 p(1, 1, 1);
  p.Transform(s);
  EXPECT_EQ(p, Vector3(3, 4, 5));
}

TEST(Matrix4, RotationsReplaceAndZTurnsOppositeToMatrix3) {
  const double a = 0.9;
  Matrix4 z;
  z.Translate(5, 5, 5);
  z.RotateZ(a);  // replaces, translation gone
  EXPECT_EQ(z.m[3][0], 0.0);
  Matrix3 r;
  r.Rotate(a);
  // Both classes read the same sine table, so exact comparison works. The cosines agree, and the
  // sines have opposite signs.
  EXPECT_EQ(z.m[0][0], r.m00);
  EXPECT_EQ(z.m[0][1], -r.m01);
  EXPECT_EQ(z.m[1][0], -r.m10);

  double s, c;
  SineTable::Lookup(a, s, c);
  Matrix4 x, y;
  x.RotateX(a);
  y.RotateY(a);
  EXPECT_EQ(x, Matrix4(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1));
  EXPECT_EQ(y, Matrix4(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1));

  // Rotate(ax, ay, az) multiplies by Rz x Rx x Ry: z first, then x, then y.
  Matrix4 combined;
  combined.Rotate(0.3, 0.5, 0.7);
  Matrix4 rz, rx, ry;
  rz.RotateZ(0.7);
  rx.RotateX(0.3);
  ry.RotateY(0.5);
  // Exact equality also fixes how the product is grouped, since another grouping could round
  // differently.
  EXPECT_EQ(combined, Matrix4::Multiply(Matrix4::Multiply(rz, rx), ry));
  Vector3 p1(1, 2, 3), p2(1, 2, 3);
  p1.Transform(combined);
  p2.Transform(rz);
  p2.Transform(rx);
  p2.Transform(ry);
  // Three separate transforms round at other places than the one combined matrix, hence the
  // tolerance.
  EXPECT_NEAR(p1.x, p2.x, 1e-12);
  EXPECT_NEAR(p1.y, p2.y, 1e-12);
  EXPECT_NEAR(p1.z, p2.z, 1e-12);
  Matrix4 byVector;
  byVector.Rotate(Vector3(0.3, 0.5, 0.7));
  EXPECT_EQ(byVector, combined);
}

TEST(Matrix4, DeterminantAndInverse) {
  // For a diagonal matrix this is the product of the diagonal: 2 x 3 x 4 x 5.
  EXPECT_EQ(Matrix4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5).Determinant(), 120.0);
  // Swapping two rows flips the sign.
  EXPECT_EQ(Matrix4(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1).Determinant(), -1.0);
  EXPECT_EQ(Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2).Determinant(), 72.0);

  std::mt19937 rng(11);
  std::uniform_real_distribution<double> d(-3, 3);
  for (int i = 0; i < 50; ++i) {
    Matrix4 a;
    for (auto& row : a.m)
      for (double& v : row) v = d(rng);
    // Close to singular, the inverse grows large and its rounding errors could exceed the 1e-9
    // allowed below.
    if (std::fabs(a.Determinant()) < 1e-3) continue;
    Matrix4 inv;
    inv.Invert(a);
    Matrix4 p = Matrix4::Multiply(a, inv);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(p.m[r][c], r == c ? 1.0 : 0.0, 1e-9);
  }
  // The second row is twice the first, so the determinant is 0 and Invert copies the matrix, as
  // Matrix3 does.
  Matrix4 singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1), out;
  out.Invert(singular);
  EXPECT_EQ(out, singular);
}

TEST(Vector3, NormalizeCrossCompareAndInverseDirection) {
  Vector3 tiny(1e-8, 0, 0);
  tiny.Normalize();
  EXPECT_EQ(tiny, Vector3(1e-8, 0, 0));
  Vector3 v(3, 0, 4);
  v.Normalize();
  EXPECT_EQ(v, Vector3(0.6, 0, 0.8));

  EXPECT_EQ(Vector3(1, 0, 0).Cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
  Vector3 c(0, 1, 0);
  c.CrossAssign(Vector3(0, 0, 1));
  EXPECT_EQ(c, Vector3(1, 0, 0));
  EXPECT_EQ(Vector3(1, 2, 3).Dot(Vector3(4, 5, 6)), 32.0);
  EXPECT_EQ(Vector3(1, 2, 3) - Vector3(1, 1, 1), Vector3(0, 1, 2));
  EXPECT_EQ(-Vector3(1, -2, 3), Vector3(-1, 2, -3));
  Vector3 sum(1, 1, 1);
  sum += Vector3(1, 2, 3);
  EXPECT_EQ(sum, Vector3(2, 3, 4));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  Vector3 n(nan, 0, 0);
  // NaN is unequal to itself, so a vector holding one differs even from itself.
  EXPECT_TRUE(n != n);
  EXPECT_FALSE(Vector3(1, 2, 3) != Vector3(1, 2, 3));

  Matrix4 m;
  m.Rotate(0.4, 1.1, -0.6);
  m.Scale(2, 2, 2);
  m.Translate(10, 20, 30);
  Vector3 dir(1, -2, 0.5), back(1, -2, 0.5);
  // Forward by the linear part, back by the inverse: translation plays no part.
  double in[4] = {dir.x, dir.y, dir.z, 0}, out[4];
  // The fourth component is 0, which cancels the translation row and stays 0 in the result.
  TransformVector4(out, in, m);
  back.Set(out[0], out[1], out[2]);
  // This undoes the scale of 2 as well as the rotation, so the original length comes back too.
  back.InverseTransformDirection(m);
  EXPECT_NEAR(back.x, dir.x, 1e-12);
  EXPECT_NEAR(back.y, dir.y, 1e-12);
  EXPECT_NEAR(back.z, dir.z, 1e-12);
  EXPECT_EQ(out[3], 0.0);
}

}  // namespace

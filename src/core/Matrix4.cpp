/*
 * Builds, combines and inverts 4x4 matrices for row vectors, so in a product the left factor acts
 * on a point first. Translate, Scale and Rotate build a matrix of their own and append it on the
 * right through MultiplyAssign, whereas RotateX, RotateY and RotateZ overwrite what was there.
 * Determinant and Invert both work from the 2x2 minors gathered in Minors. Products and inverses
 * are completed in a temporary before being assigned, so a matrix may be its own argument.
 */
#include "core/Matrix4.h"

#include "core/SineTable.h"
#include "core/Vector3.h"

Matrix4::Matrix4(double a00, double a01, double a02, double a03, double a10, double a11,
                 double a12, double a13, double a20, double a21, double a22, double a23,
                 double a30, double a31, double a32, double a33)
    : m{{a00, a01, a02, a03}, {a10, a11, a12, a13}, {a20, a21, a22, a23}, {a30, a31, a32, a33}} {}

// Exact comparison without tolerance: 0.0 equals -0.0, and a matrix holding a NaN is unequal even
// to itself.
bool Matrix4::operator==(const Matrix4& o) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m[r][c] != o.m[r][c]) return false;
  return true;
}

void Matrix4::SetIdentity() { *this = Matrix4(); }

// With s = 1 and c = 0 the row vector (0, 1, 0) comes out as row 1, (0, 0, 1).
void Matrix4::RotateX(double radians) {
  double s, c;
  SineTable::Lookup(radians, s, c);
  *this = Matrix4(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

void Matrix4::RotateY(double radians) {
  double s, c;
  SineTable::Lookup(radians, s, c);
  *this = Matrix4(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

void Matrix4::RotateZ(double radians) {
  double s, c;
  SineTable::Lookup(radians, s, c);
  *this = Matrix4(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

Matrix4 Matrix4::Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

void Matrix4::MultiplyAssign(const Matrix4& b) { *this = Multiply(*this, b); }

// The move comes after what the matrix already does: from identity, Scale(2, 2, 2) then
// Translate(5, 0, 0) takes x = 1 to 7, the other order to 12.
void Matrix4::Translate(double tx, double ty, double tz) {
  MultiplyAssign(Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1));
}

void Matrix4::Translate(const Vector3& t) { Translate(t.x, t.y, t.z); }

void Matrix4::Scale(double sx, double sy, double sz) {
  MultiplyAssign(Matrix4(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1));
}

void Matrix4::Scale(const Vector3& s) { Scale(s.x, s.y, s.z); }

void Matrix4::Rotate(double ax, double ay, double az) {
  Matrix4 rz, rx, ry;
  rz.RotateZ(az);
  rx.RotateX(ax);
  ry.RotateY(ay);
  MultiplyAssign(Multiply(Multiply(rz, rx), ry));
}

void Matrix4::Rotate(const Vector3& angles) { Rotate(angles.x, angles.y, angles.z); }

namespace {
// 2x2 minors of rows 0-1 (s) and rows 2-3 (c), by column pair.
struct Minors {
  // Column pairs run 0-1, 0-2, 0-3, 1-2, 1-3, 2-3, so an s and a c whose indices add up to 5 cover
  // all four columns.
  double s0, s1, s2, s3, s4, s5;
  double c0, c1, c2, c3, c4, c5;
  explicit Minors(const double (&a)[4][4]) {
    s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  }
  double Determinant() const {
    // Laplace expansion along the top two rows: each minor times its complement, negative for the
    // pairs 0-2 and 1-3.
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  }
};
}  // namespace

double Matrix4::Determinant() const { return Minors(m).Determinant(); }

void Matrix4::Invert(const Matrix4& src) {
  const Minors n(src.m);
  double det = n.Determinant();
  // The test is for exact zero, so a tiny determinant is still inverted, with a correspondingly
  // large k.
  if (det == 0.0) {
    *this = src;
    return;
  }
  const double(&a)[4][4] = src.m;
  double k = 1.0 / det;
  // For diag(2, 2, 2, 1), s0 = 4 and c5 = 2, so det = 8, k = 0.125 and the first entry is 2 * 2 *
  // 0.125 = 0.5.
  Matrix4 b(
      (a[1][1] * n.c5 - a[1][2] * n.c4 + a[1][3] * n.c3) * k,
      (-a[0][1] * n.c5 + a[0][2] * n.c4 - a[0][3] * n.c3) * k,
      (a[3][1] * n.s5 - a[3][2] * n.s4 + a[3][3] * n.s3) * k,
      (-a[2][1] * n.s5 + a[2][2] * n.s4 - a[2][3] * n.s3) * k,
      (-a[1][0] * n.c5 + a[1][2] * n.c2 - a[1][3] * n.c1) * k,
      (a[0][0] * n.c5 - a[0][2] * n.c2 + a[0][3] * n.c1) * k,
      (-a[3][0] * n.s5 + a[3][2] * n.s2 - a[3][3] * n.s1) * k,
      (a[2][0] * n.s5 - a[2][2] * n.s2 + a[2][3] * n.s1) * k,
      (a[1][0] * n.c4 - a[1][1] * n.c2 + a[1][3] * n.c0) * k,
      (-a[0][0] * n.c4 + a[0][1] * n.c2 - a[0][3] * n.c0) * k,
      (a[3][0] * n.s4 - a[3][1] * n.s2 + a[3][3] * n.s0) * k,
      (-a[2][0] * n.s4 + a[2][1] * n.s2 - a[2][3] * n.s0) * k,
      (-a[1][0] * n.c3 + a[1][1] * n.c1 - a[1][2] * n.c0) * k,
      (a[0][0] * n.c3 - a[0][1] * n.c1 + a[0][2] * n.c0) * k,
      (-a[3][0] * n.s3 + a[3][1] * n.s1 - a[3][2] * n.s0) * k,
      (a[2][0] * n.s3 - a[2][1] * n.s1 + a[2][2] * n.s0) * k);
  *this = b;
}

/*
 * Composes 2D transforms by building a small matrix for each step and multiplying it on the right,
 * so calls take effect on a point in the order they are made. Rotation, translation and scaling
 * all go through Multiply, and inversion relies on Determinant.
 */
#include "core/Matrix3.h"

#include <cmath>

#include "core/SineTable.h"

void Matrix3::SetIdentity() { *this = Matrix3(); }

// The result is a new matrix, so Multiply and PreMultiply may be given the matrix they change.
Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
  return Matrix3(a.m00 * b.m00 + a.m01 * b.m10 + a.m02 * b.m20,
                 a.m00 * b.m01 + a.m01 * b.m11 + a.m02 * b.m21,
                 a.m00 * b.m02 + a.m01 * b.m12 + a.m02 * b.m22,
                 a.m10 * b.m00 + a.m11 * b.m10 + a.m12 * b.m20,
                 a.m10 * b.m01 + a.m11 * b.m11 + a.m12 * b.m21,
                 a.m10 * b.m02 + a.m11 * b.m12 + a.m12 * b.m22,
                 a.m20 * b.m00 + a.m21 * b.m10 + a.m22 * b.m20,
                 a.m20 * b.m01 + a.m21 * b.m11 + a.m22 * b.m21,
                 a.m20 * b.m02 + a.m21 * b.m12 + a.m22 * b.m22);
}

void Matrix3::Multiply(const Matrix3& b) { *this = *this * b; }

void Matrix3::PreMultiply(const Matrix3& b) { *this = b * *this; }

void Matrix3::Rotate(double radians) {
  double s, c;
  SineTable::Lookup(radians, s, c);
  Multiply(Matrix3(c, -s, 0, s, c, 0, 0, 0, 1));
}

// Moves by tx, ty unscaled by earlier steps: Scale(2, 2) then Translate(10, 0) takes (1, 0) to
// (12, 0).
void Matrix3::Translate(double tx, double ty) { Multiply(Matrix3(1, 0, 0, 0, 1, 0, tx, ty, 1)); }

// Also scales the translation gathered so far: an m20 of 10 becomes 20 with sx = 2.
void Matrix3::Scale(double sx, double sy) { Multiply(Matrix3(sx, 0, 0, 0, sy, 0, 0, 0, 1)); }

void Matrix3::ClearTranslation() { m20 = m21 = 0; }

void Matrix3::ClearLinear() {
  m00 = 1;
  m01 = 0;
  m10 = 0;
  m11 = 1;
}

double Matrix3::Determinant() const {
  return m00 * (m11 * m22 - m21 * m12) - m01 * (m22 * m10 - m20 * m12) +
         m02 * (m21 * m10 - m11 * m20);
}

void Matrix3::Invert(const Matrix3& a) {
  double det = a.Determinant();
  if (det == 0.0) {
    *this = a;
    return;
  }
  double inv = 1.0 / det;
  // Built apart from *this because a may be the same object.
  Matrix3 r((a.m11 * a.m22 - a.m12 * a.m21) * inv, (a.m02 * a.m21 - a.m01 * a.m22) * inv,
            (a.m01 * a.m12 - a.m02 * a.m11) * inv, (a.m12 * a.m20 - a.m10 * a.m22) * inv,
            (a.m00 * a.m22 - a.m02 * a.m20) * inv, (a.m02 * a.m10 - a.m00 * a.m12) * inv,
            (a.m10 * a.m21 - a.m11 * a.m20) * inv, (a.m01 * a.m20 - a.m00 * a.m21) * inv,
            (a.m00 * a.m11 - a.m01 * a.m10) * inv);
  *this = r;
}

void Matrix3::NormalizeAxes() {
  const double kEpsilon = 1.1920929e-7;
  double a = std::sqrt(m00 * m00 + m01 * m01);
  double b = std::sqrt(m10 * m10 + m11 * m11);
  // Both lengths are tested before any write, so the rows change together or not at all; (3, 4)
  // becomes (0.6, 0.8).
  if (std::fabs(a) >= kEpsilon && std::fabs(b) >= kEpsilon) {
    m00 /= a;
    m01 /= a;
    m10 /= b;
    m11 /= b;
  }
}

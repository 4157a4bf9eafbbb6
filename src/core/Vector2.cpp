/*
 * Length, normalising and matrix products for a 2D row vector; the in-place transforms compute
 * both components before storing either.
 */
#include "core/Vector2.h"

#include <cmath>

#include "core/Matrix3.h"

double Vector2::Length() const { return std::sqrt(x * x + y * y); }

void Vector2::Normalize() {
  double len = Length();
  // Dividing by a zero length would turn both components into NaN.
  if (len == 0.0) return;
  x /= len;
  y /= len;
}

Vector2 Vector2::Transformed(const Matrix3& m) const {
  return Vector2(x * m.m00 + y * m.m10 + m.m20, x * m.m01 + y * m.m11 + m.m21);
}

void Vector2::Transform(const Matrix3& m) { *this = Transformed(m); }

void Vector2::TransformDirection(const Matrix3& m) {
  double nx = x * m.m00 + y * m.m10;
  double ny = x * m.m01 + y * m.m11;
  x = nx;
  y = ny;
}

void Vector2::InverseTransform(const Matrix3& m) {
  Matrix3 inv;
  inv.Invert(m);
  Transform(inv);
}

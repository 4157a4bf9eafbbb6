/*
 * Length, normalising and matrix products for 3D row vectors, plus a four-component product that
 * keeps w.
 */
#include "core/Vector3.h"

#include <cmath>

#include "core/Matrix4.h"

double Vector3::Length() const { return std::sqrt(x * x + y * y + z * z); }

void Vector3::Normalize() {
  double len = Length();
  // Callers cannot count on unit length afterwards: (1e-8, 0, 0) comes back unchanged.
  if (len < 1.1920929e-7) return;
  x /= len;
  y /= len;
  z /= len;
}

void Vector3::Transform(const Matrix4& m) {
  const double(&a)[4][4] = m.m;
  double nx = x * a[0][0] + y * a[1][0] + z * a[2][0] + a[3][0];
  double ny = x * a[0][1] + y * a[1][1] + z * a[2][1] + a[3][1];
  double nz = x * a[0][2] + y * a[1][2] + z * a[2][2] + a[3][2];
  Set(nx, ny, nz);
}

void Vector3::InverseTransformDirection(const Matrix4& m) {
  Matrix4 inv;
  inv.Invert(m);
  const double(&a)[4][4] = inv.m;
  double nx = x * a[0][0] + y * a[1][0] + z * a[2][0];
  double ny = x * a[0][1] + y * a[1][1] + z * a[2][1];
  double nz = x * a[0][2] + y * a[1][2] + z * a[2][2];
  Set(nx, ny, nz);
}

// Each out[j] is stored while later columns still need all of v, so sharing one array would
// corrupt the result.
void TransformVector4(double out[4], const double v[4], const Matrix4& m) {
  for (int j = 0; j < 4; ++j) {
    out[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + v[3] * m.m[3][j];
  }
}

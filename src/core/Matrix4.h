#pragma once
// 4x4 matrix of doubles for the 3D renderer, acting on row vectors
// (p' = p x M); the translation lives in the last row (m[3][0..2]).

class Vector3;

class Matrix4 {
 public:
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  Matrix4() = default;  // identity
  // The sixteen values in row order.
  Matrix4(double a00, double a01, double a02, double a03, double a10, double a11, double a12,
          double a13, double a20, double a21, double a22, double a23, double a30, double a31,
          double a32, double a33);

  bool operator==(const Matrix4& o) const;

  void SetIdentity();
  // These three replace the matrix (they do not multiply). Z turns the
  // opposite way to Matrix3::Rotate for the same angle.
  void RotateX(double radians);  // [1 0 0 0; 0 c s 0; 0 -s c 0; 0 0 0 1]
  void RotateY(double radians);  // [c 0 -s 0; 0 1 0 0; s 0 c 0; 0 0 0 1]
  void RotateZ(double radians);  // [c s 0 0; -s c 0 0; 0 0 1 0; 0 0 0 1]
  // this = this x b
  void MultiplyAssign(const Matrix4& b);
  static Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
  void Translate(double tx, double ty, double tz);
  void Translate(const Vector3& t);
  void Scale(double sx, double sy, double sz);
  void Scale(const Vector3& s);
  // this = this x (Rz x Rx x Ry): a point turns about z, then x, then y.
  void Rotate(double ax, double ay, double az);
  void Rotate(const Vector3& angles);
  double Determinant() const;
  // this = adjugate(a) / det(a); a copy of a when the determinant is exactly 0.
  void Invert(const Matrix4& a);
};

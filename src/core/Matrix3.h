#pragma once
// 2D affine matrix of doubles acting on row vectors: p' = p x M, so A x B
// applies A first. The linear part is m00 m01 / m10 m11, the translation is
// (m20, m21); the third column stays 0 0 1 under every operation but Invert,
// which keeps a general 3x3 inverse.

class Matrix3 {
 public:
  double m00 = 1, m01 = 0, m02 = 0;
  double m10 = 0, m11 = 1, m12 = 0;
  double m20 = 0, m21 = 0, m22 = 1;

  Matrix3() = default;  // identity
  Matrix3(double a00, double a01, double a02, double a10, double a11, double a12, double a20,
          double a21, double a22)
      : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21), m22(a22) {}

  bool operator==(const Matrix3& o) const = default;

  void SetIdentity();
  // this = this x b
  void Multiply(const Matrix3& b);
  // this = b x this (b's transform is applied first)
  void PreMultiply(const Matrix3& b);
  // this = this x R, R = [cos -sin 0; sin cos 0; 0 0 1] through the sine table.
  void Rotate(double radians);
  void Translate(double tx, double ty);
  void Scale(double sx, double sy);
  void ClearTranslation();
  void ClearLinear();
  // this = a^-1 (adjugate / determinant); a copy of a when the determinant
  // is exactly 0.
  void Invert(const Matrix3& a);
  double Determinant() const;
  // Divides each of the first two rows by its length (scale removed), unless
  // either length is below the single-precision epsilon.
  void NormalizeAxes();
};

// Product a x b.
Matrix3 operator*(const Matrix3& a, const Matrix3& b);

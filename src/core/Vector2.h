#pragma once
// 2D point or direction of doubles, a row vector for Matrix3.

#include <cstdint>

class Matrix3;

class Vector2 {
 public:
  double x = 0, y = 0;

  Vector2() = default;
  Vector2(double px, double py) : x(px), y(py) {}
  // From an integer point (a factory, so that mixed int and double
  // arguments never make the constructor ambiguous).
  static Vector2 FromPoint(int32_t px, int32_t py) {
    return Vector2(static_cast<double>(px), static_cast<double>(py));
  }

  bool operator==(const Vector2& o) const = default;

  double Dot(const Vector2& v) const { return x * v.x + y * v.y; }
  double Length() const;
  // Divides by the length; a vector of length exactly 0 stays as it is.
  void Normalize();
  // (x m00 + y m10 + m20, x m01 + y m11 + m21)
  Vector2 Transformed(const Matrix3& m) const;
  void Transform(const Matrix3& m);
  // Linear part only.
  void TransformDirection(const Matrix3& m);
  // Transform by the inverse of m (by m itself when m is singular).
  void InverseTransform(const Matrix3& m);
};

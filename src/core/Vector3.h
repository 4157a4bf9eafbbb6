#pragma once
// 3D point or direction of doubles, a row vector for Matrix4.

class Matrix4;

class Vector3 {
 public:
  double x = 0, y = 0, z = 0;

  Vector3() = default;
  Vector3(double px, double py, double pz) : x(px), y(py), z(pz) {}

  void Set(double px, double py, double pz) {
    x = px;
    y = py;
    z = pz;
  }
  void SetZero() { x = y = z = 0; }
  Vector3& operator+=(const Vector3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
  Vector3 operator-() const { return Vector3(-x, -y, -z); }
  // Any component differs (a NaN component always differs).
  bool operator!=(const Vector3& v) const { return x != v.x || y != v.y || z != v.z; }
  bool operator==(const Vector3& v) const { return !(*this != v); }

  double Dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
  Vector3 Cross(const Vector3& v) const {
    return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
  }
  void CrossAssign(const Vector3& v) { *this = Cross(v); }
  double Length() const;
  // Divides by the length unless it is below the single-precision epsilon.
  void Normalize();
  // As a point: (x, y, z, 1) x m, w dropped (no division).
  void Transform(const Matrix4& m);
  // By the linear 3x3 part of m's inverse, without translation.
  void InverseTransformDirection(const Matrix4& m);
};

// out = v x m for four-component row vectors (out and v distinct).
void TransformVector4(double out[4], const double v[4], const Matrix4& m);

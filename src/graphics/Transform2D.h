#pragma once
// Transform2D: the affine placement every draw call takes (matrix for row
// vectors, opacity, translate-only flag); Placement2D: a decor's position,
// scale, rotation and opacity with its cached transform; and the drawing
// preparation functions that turn a transform and a source rectangle into
// destination rectangles or 16.16 quads.

#include <cstdint>

#include "core/Matrix3.h"
#include "core/Vector2.h"
#include "graphics/Rect.h"

class PixelBuffer;

// Single-precision epsilon used by the transform tests.
constexpr double kTransformEpsilon = 1.1920929e-7;
// |a - b| < epsilon, on single-precision arguments.
bool NearlyEqual(float a, float b);

class Transform2D {
 public:
  // Row vectors: (x, y) maps to (x*m00 + y*m10 + m20, x*m01 + y*m11 + m21).
  Matrix3 matrix;
  double opacity = 1.0;
  // The linear part is the identity. Code that edits the matrix directly must
  // clear it.
  bool translate_only = true;

  Transform2D() = default;

  // The result maps a point first by other, then by this transform.
  void Compose(const Transform2D& other);
  void MapPoint(double& x, double& y) const;
  void MapRectF(RectD& rect) const;
  void MapRect(RectI& rect) const;
  // The source rectangle a destination rectangle covers (floor left/top,
  // ceiling right/bottom).
  void InverseMapRect(RectI& rect) const;
  // The whole pixels a rectangle covers under the transform: the bounds of
  // its four mapped corners, left and top floored, right and bottom raised
  // (MapRect rounds instead).
  void TransformRect(RectI& rect) const;
  // Maps a point back: the translation subtracted when translate-only, else
  // through the inverse matrix (the matrix itself when it is singular).
  void InverseMapXY(double& x, double& y) const;
  void InverseMapPoint(Vector2& point) const { InverseMapXY(point.x, point.y); }
  // The inverted matrix with the same opacity and translate-only flag.
  Transform2D Inverse() const;
  // Inverts the matrix (a singular one stays as it is) and clears the
  // translate-only flag.
  void InvertInPlace();
  bool IsDrawable() const;
  bool IsTranslateOnly() const;
  bool IsRotated() const;

  double TranslateX() const { return matrix.m20; }
  double TranslateY() const { return matrix.m21; }
  // A pure translation by (x, y) (translate-only stays set).
  void SetTranslation(double x, double y) {
    matrix.m20 = x;
    matrix.m21 = y;
  }
};

class Placement2D {
 public:
  double x = 0.0;
  double y = 0.0;
  double scale_x = 1.0;
  double scale_y = 1.0;
  double rotation = 0.0;  // degrees
  double opacity = 1.0;
  bool dirty = true;

  Placement2D() = default;
  Placement2D(double x, double y, double opacity, double scale_x, double scale_y, double rotation);

  // Scale, then rotate, then move; rebuilt only when dirty. The opacity is
  // copied on every call.
  const Transform2D& GetTransform();

 private:
  Transform2D transform_;
};

// trunc(opacity x 255), 256 or more counting as 255 (negative as 0).
uint8_t OpacityByte(double opacity);

bool PrepareTranslatedDraw(const PixelBuffer& source, const Transform2D& transform, const RectI* source_rect,
                           RectI& out_dst, uint8_t& out_opacity);
bool PrepareScaledDraw(const PixelBuffer& source, const Transform2D& transform, const RectI* source_rect,
                       RectD& out_dst, uint8_t& out_opacity);
// Texture and destination corners in 16.16, in the order top-left,
// top-right, bottom-right, bottom-left; corner i of the destination takes
// texture corner i.
bool PrepareQuadDraw(const PixelBuffer& source, const Transform2D& transform, const RectI* source_rect, bool flip_x,
                     bool flip_y, PointI out_texture[4], PointI out_dest[4], uint8_t& out_opacity);
bool PrepareQuadDrawBilinear(const PixelBuffer& source, const Transform2D& transform, const RectI* source_rect,
                             bool flip_x, bool flip_y, PointI out_texture[4], PointI out_dest[4],
                             uint8_t& out_opacity);
void MapQuadCorners16(const Transform2D& transform, int32_t width16, int32_t height16, PointI out[4]);

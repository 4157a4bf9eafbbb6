/*
 * Maps points and rectangles through an affine matrix and prepares draws from the result. A set
 * translate_only flag lets most mappings add or subtract m20 and m21 instead of going through the
 * matrix, so the flag has to agree with the matrix. Placement2D builds such a transform from
 * position, scale and rotation and caches it until dirty is set. The Prepare functions first turn
 * the opacity into a byte, refuse an invisible or empty draw, and then give a rounded rectangle, a
 * real rectangle or a 16.16 quad.
 */
#include "graphics/Transform2D.h"

#include <algorithm>
#include <cmath>

#include "core/Vector2.h"
#include "graphics/PixelBuffer.h"

namespace {

void Apply(const Matrix3& mat, double& x, double& y) {
  Vector2 v(x, y);
  v.Transform(mat);
  x = v.x;
  y = v.y;
}

// Bounding box of the four corners of r mapped by mat.
RectD MapCorners(const Matrix3& mat, double l, double t, double r, double b) {
  // All four corners are mapped because a turn can make any of them the extreme one. With a matrix
  // sending (x, y) to (-y, x), {0, 0, 10, 4} becomes {-4, 0, 0, 10}.
  double xs[4] = {l, l, r, r};
  double ys[4] = {t, b, t, b};
  for (int i = 0; i < 4; ++i) Apply(mat, xs[i], ys[i]);
  return MakeRectD(std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3])),
               std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3])),
               std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3])),
               std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3])));
}


}  // namespace

bool NearlyEqual(float a, float b) { return std::fabs(a - b) < static_cast<float>(kTransformEpsilon); }

void Transform2D::Compose(const Transform2D& other) {
  // Two pure translations simply add up, in either order. Any other pair needs the matrix product,
  // and the flag is then cleared even if the product happens to be a translation; IsTranslateOnly
  // can still recognise that case from the matrix.
  if (translate_only && other.translate_only) {
    matrix.m20 += other.matrix.m20;
    matrix.m21 += other.matrix.m21;
  } else {
    matrix.PreMultiply(other.matrix);
    translate_only = false;
  }
  opacity *= other.opacity;
}

void Transform2D::MapPoint(double& x, double& y) const {
  if (translate_only) {
    x += matrix.m20;
    y += matrix.m21;
    return;
  }
  Apply(matrix, x, y);
}

void Transform2D::MapRectF(RectD& rect) const {
  if (translate_only) {
    OffsetRectD(rect, matrix.m20, matrix.m21);
    return;
  }
  rect = MapCorners(matrix, rect.left, rect.top, rect.right, rect.bottom);
}

void Transform2D::MapRect(RectI& rect) const {
  RectD r = ToRectD(rect);
  if (translate_only) {
    OffsetRectD(r, matrix.m20, matrix.m21);
  } else {
    r = MapCorners(matrix, r.left, r.top, r.right, r.bottom);
  }
  // Each edge is rounded to the nearest pixel, so under a translation of 0.5 {0, 0, 10, 10}
  // becomes {1, 1, 11, 11} and keeps its size. TransformRect gives {0, 0, 11, 11} for the same
  // input.
  rect = RectI(RoundPixel(r.left), RoundPixel(r.top), RoundPixel(r.right), RoundPixel(r.bottom));
}

void Transform2D::InverseMapRect(RectI& rect) const {
  RectD r = ToRectD(rect);
  if (translate_only) {
    OffsetRectD(r, -matrix.m20, -matrix.m21);
  } else {
    // Vector2::InverseTransform: the inverse, or the matrix itself when it
    // is singular.
    Matrix3 inv;
    inv.Invert(matrix);
    r = MapCorners(inv, r.left, r.top, r.right, r.bottom);
  }
  // Rounded outwards so that partly covered source pixels are included: undoing a translation of
  // 0.5 turns {0, 0, 10, 10} into {-1, -1, 10, 10}.
  rect = RectI(TruncToInt(std::floor(r.left)), TruncToInt(std::floor(r.top)), TruncToInt(std::ceil(r.right)),
               TruncToInt(std::ceil(r.bottom)));
}

void Transform2D::TransformRect(RectI& rect) const {
  if (translate_only) {
    const double tx = matrix.m20, ty = matrix.m21;
    rect = RectI(TruncToInt(std::floor(rect.left + tx)), TruncToInt(std::floor(rect.top + ty)),
                 TruncToInt(std::ceil(rect.right + tx)), TruncToInt(std::ceil(rect.bottom + ty)));
    return;
  }
  const RectD r = MapCorners(matrix, rect.left, rect.top, rect.right, rect.bottom);
  rect = RectI(TruncToInt(std::floor(r.left)), TruncToInt(std::floor(r.top)), TruncToInt(std::ceil(r.right)),
               TruncToInt(std::ceil(r.bottom)));
}

void Transform2D::InverseMapXY(double& x, double& y) const {
  if (translate_only) {
    x -= matrix.m20;
    y -= matrix.m21;
    return;
  }
  Vector2 v(x, y);
  v.InverseTransform(matrix);
  x = v.x;
  y = v.y;
}

Transform2D Transform2D::Inverse() const {
  Transform2D out;
  out.matrix.Invert(matrix);
  out.opacity = opacity;
  // The flag can be carried over because the inverse of a translation is again a translation.
  out.translate_only = translate_only;
  return out;
}

void Transform2D::InvertInPlace() {
  // Inverts from a copy, so the source entries stay intact while matrix is being written.
  const Matrix3 m = matrix;
  matrix.Invert(m);
  translate_only = false;
}

// False when the opacity is near zero, or when all four linear entries are, since the picture then
// shrinks to a point. One entry of sufficient size is enough to pass.
bool Transform2D::IsDrawable() const {
  if (std::fabs(opacity) < kTransformEpsilon) return false;
  if (std::fabs(matrix.m00) >= kTransformEpsilon || std::fabs(matrix.m10) >= kTransformEpsilon ||
      std::fabs(matrix.m01) >= kTransformEpsilon)
    return true;
  return !NearlyEqual(static_cast<float>(matrix.m11), 0.0f);
}

bool Transform2D::IsTranslateOnly() const {
  // The flag is a shortcut; without it, a matrix whose linear part is the identity within the
  // epsilon also counts.
  if (translate_only) return true;
  return std::fabs(matrix.m00 - 1.0) < kTransformEpsilon && std::fabs(matrix.m10) < kTransformEpsilon &&
         std::fabs(matrix.m01) < kTransformEpsilon && NearlyEqual(static_cast<float>(matrix.m11), 1.0f);
}

bool Transform2D::IsRotated() const {
  // (1, 0) through the linear part, normalised, against (1, 0); then (0, 1).
  Vector2 u(1.0, 0.0);
  u.TransformDirection(matrix);
  u.Normalize();
  if (!(std::fabs(u.Dot(Vector2(1.0, 0.0)) - 1.0) < kTransformEpsilon)) return true;
  Vector2 v(0.0, 1.0);
  v.TransformDirection(matrix);
  v.Normalize();
  return !(std::fabs(v.Dot(Vector2(0.0, 1.0)) - 1.0) < kTransformEpsilon);
}

Placement2D::Placement2D(double x_, double y_, double opacity_, double scale_x_, double scale_y_, double rotation_)
    : x(x_), y(y_), scale_x(scale_x_), scale_y(scale_y_), rotation(rotation_), opacity(opacity_), dirty(true) {}

const Transform2D& Placement2D::GetTransform() {
  // Opacity is refreshed outside the dirty test, so changing it needs no rebuild. Code that
  // changes x, y, the scales or rotation must set dirty, or the old matrix is returned.
  transform_.opacity = opacity;
  if (dirty) {
    // The steps accumulate, so each rebuild starts from the identity. Moving comes last, which
    // keeps the position itself from being scaled or rotated.
    transform_.matrix.SetIdentity();
    if (!(scale_x == 1.0 && scale_y == 1.0)) transform_.matrix.Scale(scale_x, scale_y);
    if (!(rotation == 0.0)) transform_.matrix.Rotate(rotation * 0.017453292519943295);
    if (!(x == 0.0 && y == 0.0)) transform_.matrix.Translate(x, y);
    // Compared exactly, so a rotation of 360 degrees does not set the flag and the mappings go
    // through the matrix.
    transform_.translate_only = scale_x == 1.0 && scale_y == 1.0 && rotation == 0.0;
    dirty = false;
  }
  return transform_;
}

uint8_t OpacityByte(double opacity) {
  // 0.5 gives 127.5 and so 127; 0.003 gives 0.765 and so 0, which the Prepare functions treat as
  // nothing to draw.
  const double v = std::trunc(opacity * 255.0);
  if (!(v > 0.0)) return 0;  // zero, negative or NaN: nothing is drawn
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

namespace {

// A null source_rect means the whole picture. Only a size of zero is refused here; the callers
// test the mapped rectangle afterwards.
bool SourceSize(const PixelBuffer& source, const RectI* source_rect, int32_t& w, int32_t& h) {
  if (source_rect) {
    w = source_rect->right - source_rect->left;
    h = source_rect->bottom - source_rect->top;
  } else {
    source.GetSize(w, h);
  }
  return w != 0 && h != 0;
}

bool PrepareQuad(const PixelBuffer& source, const Transform2D& transform, const RectI* source_rect, bool flip_x,
                 bool flip_y, bool bilinear, PointI out_texture[4], PointI out_dest[4], uint8_t& out_opacity) {
  out_opacity = OpacityByte(transform.opacity);
  if (out_opacity == 0) return false;
  // The nearest sampler takes the last sub-pixel inside the rectangle; the
  // bilinear one the outer edges.
  const int64_t inner = bilinear ? 0 : 1;
  int64_t l16, t16, r16, b16;
  if (source_rect) {
    if (source_rect->right <= source_rect->left || source_rect->bottom <= source_rect->top) return false;
    // The products are formed in 64 bits because an edge of 32768 or more times 65536 no longer
    // fits in 32.
    l16 = int64_t{source_rect->left} * 65536;
    t16 = int64_t{source_rect->top} * 65536;
    r16 = int64_t{source_rect->right} * 65536 - inner;
    b16 = int64_t{source_rect->bottom} * 65536 - inner;
  } else {
    int32_t w, h;
    source.GetSize(w, h);
    if (w <= 0 || h <= 0) return false;
    l16 = 0;
    t16 = 0;
    r16 = int64_t{w} * 65536 - inner;
    b16 = int64_t{h} * 65536 - inner;
  }
  // Adding inner back restores the full size, 655360 for 10 pixels, so both samplers get the same
  // destination. This must come before the flips, whose swap would turn the difference negative.
  const int32_t width16 = static_cast<int32_t>(r16 - l16 + inner);
  const int32_t height16 = static_cast<int32_t>(b16 - t16 + inner);
  // A flip exchanges texture edges only; the destination corners keep their order.
  if (flip_x) std::swap(l16, r16);
  if (flip_y) std::swap(t16, b16);
  const auto fx = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
  out_texture[0] = {fx(l16), fx(t16)};
  out_texture[1] = {fx(r16), fx(t16)};
  out_texture[2] = {fx(r16), fx(b16)};
  out_texture[3] = {fx(l16), fx(b16)};
  MapQuadCorners16(transform, width16, height16, out_dest);
  return true;
}

}  // namespace

bool PrepareTranslatedDraw(const PixelBuffer& source, const Transform2D& transform, const RectI* source_rect,
                           RectI& out_dst, uint8_t& out_opacity) {
  out_opacity = OpacityByte(transform.opacity);
  if (out_opacity == 0) return false;
  int32_t w, h;
  if (!SourceSize(source, source_rect, w, h)) return false;
  // The rectangle starts at (0, 0) whatever the source rectangle's own position, so the transform
  // alone places the picture.
  out_dst = RectI(0, 0, w, h);
  transform.MapRect(out_dst);
  return !out_dst.IsEmpty();
}

bool PrepareScaledDraw(const PixelBuffer& source, const Transform2D& transform, const RectI* source_rect,
                       RectD& out_dst, uint8_t& out_opacity) {
  out_opacity = OpacityByte(transform.opacity);
  if (out_opacity == 0) return false;
  int32_t w, h;
  if (!SourceSize(source, source_rect, w, h)) return false;
  out_dst = MakeRectD(0, 0, w, h);
  // The edges stay real here, so the fractional position and size reach the caller.
  transform.MapRectF(out_dst);
  return !out_dst.IsEmpty();
}

bool PrepareQuadDraw(const PixelBuffer& source, const Transform2D& transform, const RectI* source_rect, bool flip_x,
                     bool flip_y, PointI out_texture[4], PointI out_dest[4], uint8_t& out_opacity) {
  return PrepareQuad(source, transform, source_rect, flip_x, flip_y, false, out_texture, out_dest, out_opacity);
}

bool PrepareQuadDrawBilinear(const PixelBuffer& source, const Transform2D& transform, const RectI* source_rect,
                             bool flip_x, bool flip_y, PointI out_texture[4], PointI out_dest[4],
                             uint8_t& out_opacity) {
  return PrepareQuad(source, transform, source_rect, flip_x, flip_y, true, out_texture, out_dest, out_opacity);
}

// Goes through the matrix even when translate_only is set, which gives the same result because the
// matrix holds the translation too. The corners run top-left, top-right, bottom-right,
// bottom-left, matching PrepareQuad's texture corners. ToFixed16 saturates, so a mapped coordinate
// of 32768 or more becomes INT32_MAX.
void MapQuadCorners16(const Transform2D& transform, int32_t width16, int32_t height16, PointI out[4]) {
  const double w = width16 / 65536.0;
  const double h = height16 / 65536.0;
  const double xs[4] = {0, w, w, 0};
  const double ys[4] = {0, 0, h, h};
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i];
    Apply(transform.matrix, x, y);
    out[i] = {ToFixed16(x), ToFixed16(y)};
  }
}

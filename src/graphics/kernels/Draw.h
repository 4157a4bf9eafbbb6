#pragma once
// The drawing interface: the one door through which decors, text, effects and
// wipes reach the pixel kernels. Each call checks what can be drawn, clips
// once, chooses the coverage source, the blend operation and the kernel
// family, and draws; nothing is reported, and whatever cannot be drawn (an
// undrawable transform, an uncreated buffer, opacity byte 0, an empty
// rectangle) is skipped.
//
// Geometry: a pure translation goes to the one-to-one kernels, a positive
// axis-aligned scaling to the scaled kernels, anything else (rotation,
// mirroring, skew, flips) to the textured-quad kernels. Modes 1 to 6 have
// dedicated kernels; the other modes, tints, cross-fades and masks go through
// the operation-driven kernels.

#include <cstdint>

#include "core/Curves.h"
#include "graphics/Rect.h"
#include "graphics/kernels/BlendMode.h"

class PixelBuffer;
class Transform2D;

// Sampling argument: 0 nearest, anything else bilinear.
constexpr uint8_t kSamplingNearest = 0;
constexpr uint8_t kSamplingBilinear = 1;

// Draws src (or its src_rect part, top-left corner at the transform's origin)
// in a blend mode 1..28. A colour whose RGB is not white and whose alpha is
// not 0 tints the source (multiplies it by the colour) first.
void DrawImage(PixelBuffer& dst, const PixelBuffer& src, const Transform2D& transform, const RectI* src_rect,
               const RectI* clip, int32_t blend_mode, uint8_t sampling, uint8_t flip_x, uint8_t flip_y,
               uint32_t colour);

// DrawImage(dst, src, transforms[k], &src_rects[k], clip, blend_mode,
// sampling, 0, 0, colour) for k = 0 .. count - 1, in that order, with the
// same pixels. One-to-one parts (translation only, nearest sampling, no
// tint) in modes 1..6 that land side by side on the same rows are drawn row
// by row together, so that each row is read and written once.
void DrawImageParts(PixelBuffer& dst, const PixelBuffer& src, const Transform2D* transforms, const RectI* src_rects,
                    int32_t count, const RectI* clip, int32_t blend_mode, uint8_t sampling, uint32_t colour);

// Cross-fade of A toward B by amount (0: A, 1: B); B is sampled at the same
// coordinates as A's source rectangle.
void DrawCrossFade(PixelBuffer& dst, const PixelBuffer& a, const Transform2D& transform, const RectI* src_rect,
                   const RectI* clip, int32_t blend_mode, uint8_t sampling, const PixelBuffer& b, double amount);

// The image's {0, 0, width, height} mixed toward the colour by amount (0: the
// image, 1: a fill of the colour).
void DrawColorCrossFade(PixelBuffer& dst, uint32_t colour, const Transform2D& transform, int32_t width,
                        int32_t height, const RectI* clip, int32_t blend_mode, const PixelBuffer& image,
                        double amount);

// The source drawn where the mask (sampled at the same source coordinates,
// blue byte) lets it through: amount 0 draws everything, 1 nothing, with a
// soft edge fade_width (1..255) levels wide.
void DrawMaskTransition(PixelBuffer& dst, const PixelBuffer& src, const Transform2D& transform, const RectI* src_rect,
                        const RectI* clip, int32_t blend_mode, uint8_t sampling, const PixelBuffer& mask,
                        int32_t fade_width, double amount);
void FillMaskTransition(PixelBuffer& dst, uint32_t colour, const Transform2D& transform, int32_t width,
                        int32_t height, const RectI* clip, int32_t blend_mode, const PixelBuffer& mask,
                        int32_t fade_width, double amount);

// The rectangle {0, 0, width, height} placed by the transform, filled with the
// colour (its alpha times the transform's opacity is the strength).
void FillRectMode(PixelBuffer& dst, uint32_t colour, const Transform2D& transform, int32_t width, int32_t height,
                  const RectI* clip, int32_t blend_mode);

// One pixel through the mode; the colour's alpha is the coverage.
void DrawPointBlend(PixelBuffer& dst, int32_t x, int32_t y, uint32_t colour, const RectI* clip, int32_t blend_mode);

// A line between two points through the mode (the colour's alpha is the
// strength); smooth non-zero shares it between two neighbouring pixels.
void DrawLineBlend(PixelBuffer& dst, double x0, double y0, double x1, double y1, uint32_t colour, const RectI* clip,
                   int32_t blend_mode, uint8_t smooth);

// Every pixel DrawLineBlend may write for these end points, before any
// clip (see LineOperationBounds).
RectI DrawLineBlendBounds(double x0, double y0, double x1, double y1, uint8_t smooth);

// Curves: 33 points at t = i / 32 joined by 32 DrawLineBlend segments. The
// points are core's CurvePoint records (core/Curves.h).
enum class CurveKind { kHermite, kBezier, kBSpline };
// The 33 points a curve's segments join, exactly as the Draw...Curve calls
// work them out (Hermite: p0, tangent0, p1, tangent1).
void CurvePoints(CurveKind kind, const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2,
                 const CurvePoint& p3, CurvePoint (&out)[33]);
void DrawHermiteCurve(PixelBuffer& dst, const CurvePoint& p0, const CurvePoint& tangent0, const CurvePoint& p1,
                      const CurvePoint& tangent1, uint32_t colour, const RectI* clip, int32_t blend_mode,
                      uint8_t smooth);
void DrawBezierCurve(PixelBuffer& dst, const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2,
                     const CurvePoint& p3, uint32_t colour, const RectI* clip, int32_t blend_mode, uint8_t smooth);
void DrawBSplineCurve(PixelBuffer& dst, const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2,
                      const CurvePoint& p3, uint32_t colour, const RectI* clip, int32_t blend_mode, uint8_t smooth);

// Quads given by four destination corners in 16.16 (a triangle repeats its
// first corner); corner i takes texture corner i (16.16 source pixels). Used
// by the 3D renderer and the map effects.
void FillPolygonBlend(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                      const RectI* clip, uint32_t colour, int32_t blend_mode);
// Colours interpolated from the corners, coverage scaled by the opacity byte.
void DrawPolygonUV(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                   const RectI* clip, uint32_t col0, uint32_t col1, uint32_t col2, uint32_t col3, int32_t opacity,
                   int32_t blend_mode);
// Textured, nearest sampling.
void DrawPolygonImageBlend(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                           const RectI* clip, const PixelBuffer& src, const PointI& t0, const PointI& t1,
                           const PointI& t2, const PointI& t3, int32_t opacity, int32_t blend_mode);
// Textured, bilinear sampling.
void DrawPolygonImage(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                      const RectI* clip, const PixelBuffer& src, const PointI& t0, const PointI& t1, const PointI& t2,
                      const PointI& t3, int32_t opacity, int32_t blend_mode);
// Textured, texels scaled by colours interpolated from the corners.
void DrawPolygonUVOpacity(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                          const RectI* clip, const PixelBuffer& src, const PointI& t0, const PointI& t1,
                          const PointI& t2, const PointI& t3, uint32_t col0, uint32_t col1, uint32_t col2,
                          uint32_t col3, int32_t opacity, int32_t blend_mode);
// Textured, texels multiplied by the colour, its alpha acting as opacity.
void DrawPolygonImageOpacity(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                             const RectI* clip, const PixelBuffer& src, const PointI& t0, const PointI& t1,
                             const PointI& t2, const PointI& t3, uint32_t colour, int32_t blend_mode);

// ---------------------------------------------------------------------------
// The operation objects of the masked draws.

// Draws a colour at the coverage given by a mask pixel (the source pixel it is
// handed is the mask pixel).
class MaskedColorOperation final : public PixelOperation {
 public:
  MaskedColorOperation(const PixelOperation& wrapped, int32_t gain, int32_t offset, uint32_t colour)
      : wrapped_(&wrapped), gain_(gain), offset_(offset), colour_(colour & 0xFFFFFFu) {}
  void Blend(uint32_t* dst, const uint32_t* mask, const uint32_t& coverage) const override;
  void Blend(uint32_t* dst, const uint32_t* mask) const override;

 private:
  int32_t Level(uint32_t mask) const;
  const PixelOperation* wrapped_;
  int32_t gain_, offset_;
  uint32_t colour_;
};

// Draws A where the mask B lets it through.
class MaskedImageOperation final : public TwoSourceOperation {
 public:
  MaskedImageOperation(const PixelOperation& mode, const CoverageSource& coverage, int32_t gain, int32_t offset)
      : mode_(&mode), coverage_(&coverage), gain_(gain), offset_(offset) {}
  void Blend(uint32_t* dst, const uint32_t* a, const uint32_t* b) const override;

 private:
  const PixelOperation* mode_;
  const CoverageSource* coverage_;
  int32_t gain_, offset_;
};

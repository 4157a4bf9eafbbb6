#pragma once
// The operation-driven kernels for one-to-one and scaled geometry: for each
// destination pixel they find the source value (an image pixel, a sampled
// pixel, a colour, or two source pixels), ask the coverage and hand the pixel
// to an operation object (BlendMode.h). One plain path; they serve the rarer
// modes, tints, cross-fades and masks. Nothing is reported; an empty clip or
// mapping draws nothing.

#include <cstdint>

#include "graphics/Rect.h"
#include "graphics/kernels/BlendMode.h"

class PixelBuffer;

void BlitOperation(const CoverageSource& coverage, const PixelOperation& op, PixelBuffer& dst, int32_t x, int32_t y,
                   const RectI* clip, const PixelBuffer& src, const RectI* src_rect);
void StretchBlitOperation(const CoverageSource& coverage, const PixelOperation& op, PixelBuffer& dst,
                          const RectD* dst_rect, const RectI* clip, const PixelBuffer& src, const RectI* src_rect);
void StretchBlitOperationBilinear(const CoverageSource& coverage, const PixelOperation& op, PixelBuffer& dst,
                                  const RectD* dst_rect, const RectI* clip, const PixelBuffer& src,
                                  const RectI* src_rect);
// The colour kernels draw the colour with its alpha byte cleared, the alpha
// byte being the coverage (0 draws nothing).
void PlotOperation(const PixelOperation& op, PixelBuffer& dst, int32_t x, int32_t y, const RectI* clip,
                   uint32_t colour);
void FillRectOperation(const PixelOperation& op, PixelBuffer& dst, const RectI& rect, const RectI* clip,
                       uint32_t colour);
// The one-to-one colour fill through the blue byte of a grey mask, with a
// soft edge fade_width levels wide (1..255) at amount 0..1.
void BlitMaskedColor(const PixelOperation& op, PixelBuffer& dst, int32_t x, int32_t y, const RectI* clip,
                     uint32_t colour, const PixelBuffer& mask, const RectI* mask_rect, int32_t fade_width,
                     double amount);

// Two-source kernels: B's top-left pixel lies under A's source rectangle's
// top-left corner (for BlitTwoSource B is placed at (xb, yb)); pixels outside
// B are not drawn.
void BlitTwoSource(const TwoSourceOperation& op, PixelBuffer& dst, int32_t x, int32_t y, const RectI* clip,
                   const PixelBuffer& a, const RectI* a_rect, const PixelBuffer& b, int32_t xb, int32_t yb);
void StretchBlitTwoSource(const TwoSourceOperation& op, PixelBuffer& dst, const RectD* dst_rect, const RectI* clip,
                          const PixelBuffer& a, const RectI* a_rect, const PixelBuffer& b);
void StretchBlitTwoSourceBilinear(const TwoSourceOperation& op, PixelBuffer& dst, const RectD* dst_rect,
                                  const RectI* clip, const PixelBuffer& a, const RectI* a_rect,
                                  const PixelBuffer& b);

// Mask level arithmetic shared with the mask operations: gain = 65536 / f,
// offset = trunc((f + 256) * amount * gain - 65536).
struct MaskRamp {
  int32_t gain = 0;
  int32_t offset = 0;
  MaskRamp(int32_t fade_width, double amount);
  // ((mask & 0xFF) * gain - offset) >> 8, not limited.
  int32_t Level(uint32_t mask_pixel) const {
    return static_cast<int32_t>((static_cast<int64_t>(mask_pixel & 0xFF) * gain - offset) >> 8);
  }
};

// Lines through an operation: the colour (alpha cleared) at coverage of its
// alpha. Hard lines light one pixel per step; smooth lines share the alpha
// between two neighbouring pixels by the exact position.
void DrawLineOperation(const PixelOperation& op, PixelBuffer& dst, float x0, float y0, float x1, float y1,
                       const RectI* clip, uint32_t colour);
void DrawLineOperationSmooth(const PixelOperation& op, PixelBuffer& dst, float x0, float y0, float x1, float y1,
                             const RectI* clip, uint32_t colour);
// Every pixel the line kernel (smooth or hard) may write for these end
// points, worked out by the walk's own rule before any clip: the smooth walk
// takes its main axis from the rounded ends but steps by the unrounded
// slope, so a short line can reach far beyond its end points. Empty when the
// kernel draws nothing.
RectI LineOperationBounds(float x0, float y0, float x1, float y1, bool smooth);

#pragma once
// Whole-picture operations on 8-bit coverage masks (coverage 0..255 in the
// low byte of each pixel) and ARGB pictures: colouring rendered text, its
// outline and soft shadow, and turning the balloons' supersampled masks into
// anti-aliased pictures.
//
// A colour is laid onto a pixel with coverage c in one of two ways:
//   over   (colour in front): colour weight c, pixel weight a(255 - c) div 255
//   behind (colour under it): colour weight ((255 - a) c) >> 8, pixel weight a
// the result has alpha t = the sum of the weights and each channel
// (channel x pixel weight + colour x colour weight) div t; t = 0 leaves the
// pixel alone. The colour's own alpha is not used by either.

#include <cstdint>

#include "graphics/Rect.h"

class PixelBuffer;

uint32_t CoverageOverPixel(uint32_t pixel, uint32_t colour, uint32_t coverage);
uint32_t CoverageBehindPixel(uint32_t pixel, uint32_t colour, uint32_t coverage);

void RecolorImage(PixelBuffer& image, uint32_t colour);
void ExtractAlphaMask(PixelBuffer& image);
void TintMaskShadow(PixelBuffer& mask, int32_t gain, uint32_t colour);
void CompositeCoverageOver(PixelBuffer& target, const PixelBuffer& mask, uint32_t colour);
void CompositeCoverage2x(PixelBuffer& target, const PixelBuffer& mask, uint32_t colour);
void CompositeCoverage(PixelBuffer& target, const PixelBuffer& mask, uint32_t colour);
// The mask's top-left corner at (x, y); drawn only where the placed mask,
// the clip (null: none) and the target overlap.
void CompositeCoverageAt(PixelBuffer& target, int32_t x, int32_t y, const RectI* clip, const PixelBuffer& mask,
                         uint32_t colour);
void DownsampleCoverageToAlpha(PixelBuffer& target, const PixelBuffer& mask);
void DownsampleCoverage2x(PixelBuffer& target, const PixelBuffer& mask, uint32_t colour);
void BlurCoverageRing(PixelBuffer& target, const PixelBuffer& source, const RectI* rect);
void BlurCoverage2x2(PixelBuffer& target, const PixelBuffer& source, const RectI* rect);

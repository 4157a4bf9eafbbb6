#pragma once
// Drawing of coverage masks for the speech balloons: lines with a one-pixel
// or a wide pen and ellipses with pen and brush. Every call writes the given
// pixel value (a coverage 0..255 in the low byte, or a colour) into the
// pixels it covers and clips to the mask.
//
// Our rules:
// - One-pixel line from (x0, y0) to (x1, y1): the end point is not drawn.
//   With n = max(|dx|, |dy|) steps, step i (0 <= i < n) moves i pixels along
//   the major axis and round(i x minor / n) along the minor one (halves
//   rounded away from the start), so every pixel lies within half a pixel of
//   the ideal line. A line of no length draws nothing.
// - Wide line (pen width w >= 2): every pixel whose centre lies within w / 2
//   of the segment (round ends; a zero-length segment gives a disc).
// - Ellipse (l, t, r, b): the interior is Region::Ellipse of the box filled
//   with the brush value, then its one-pixel frame (Region::Frame(1, 1))
//   with the pen value.

#include <cstdint>

class PixelBuffer;

void DrawMaskLine(PixelBuffer& mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value);
void DrawMaskWideLine(PixelBuffer& mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                      uint32_t value);
void DrawMaskEllipse(PixelBuffer& mask, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t pen, uint32_t brush);

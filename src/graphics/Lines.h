#pragma once
// One-pixel primitives drawn straight into a pixel buffer: single pixels,
// hard lines and antialiased lines of one colour. Everything is clipped to
// the buffer and an optional clip rectangle (null: none); a line drawn with
// a clip paints exactly the pixels the whole line paints inside it.

#include <cstdint>

#include "graphics/Rect.h"

class PixelBuffer;

// Writes colour at (x, y) when it lies inside the buffer.
void PutPixel(PixelBuffer& buffer, int32_t x, int32_t y, uint32_t colour);

// True when some part of the segment (x0, y0)-(x1, y1) lies in the pixels
// {left..right-1} x {top..bottom-1} of rect. Answers only the question.
bool ClipLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const RectI& rect);

// A hard line between two real points (rounded with floor(v + 0.5)).
void DrawLine(PixelBuffer& buffer, double x0, double y0, double x1, double y1, uint32_t colour,
              const RectI* clip = nullptr);

// Each channel of pixel d becomes (d*wd + colour*wc) >> 8, alpha included;
// a, r, g, b are the colour's channels.
uint32_t LerpArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b, uint32_t d, uint32_t wd, uint32_t wc);

// A line between two integer points with coverage weights shared between the
// pixel on the walk and its neighbour; the colour's alpha scales them.
void DrawLineAntialiased(PixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                         const RectI* clip = nullptr);

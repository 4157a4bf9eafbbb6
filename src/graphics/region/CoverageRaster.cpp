/*
 * Writes lines and ellipses into a mask by storing the given value over what a pixel held, with no
 * blending. Thin lines are stepped in 64-bit integers, wide lines test pixel centres against the
 * segment in floating point, and ellipses are left to Region. Each path does its own clipping, so
 * coordinates may lie outside the mask.
 */
#include "graphics/region/CoverageRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/PixelBuffer.h"
#include "graphics/region/Region.h"

namespace {

// Takes 64-bit coordinates so that the bounds test comes before the narrowing to int32_t.
void Plot(PixelBuffer& mask, int64_t x, int64_t y, uint32_t value) {
  if (x >= 0 && y >= 0 && x < mask.Width() && y < mask.Height()) {
    mask.Row(static_cast<int32_t>(y))[x] = value;
  }
}

// round(i x d / n) with halves away from zero, for n > 0.
int64_t Step(int64_t i, int64_t d, int64_t n) {
  // Division truncates, so the rounding is done on the magnitude and the sign put back after: i =
  // 1, d = -1, n = 2 gives 4 / 4 = 1, hence -1.
  const int64_t num = 2 * i * std::llabs(d) + n;
  const int64_t q = num / (2 * n);
  return d < 0 ? -q : q;
}

}  // namespace

void DrawMaskLine(PixelBuffer& mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value) {
  if (mask.Pixels() == nullptr) {
    return;
  }
  const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  if (n == 0) {
    return;
  }
  // Only the steps whose major coordinate lies inside the mask are walked.
  const bool along_x = std::llabs(dx) >= std::llabs(dy);
  const int64_t start = along_x ? x0 : y0;
  const int64_t dir = (along_x ? dx : dy) < 0 ? -1 : 1;
  const int64_t size = along_x ? mask.Width() : mask.Height();
  // With x0 = -3, dx = 10 and a mask 5 wide, steps 3 to 7 remain and land on x = 0 to 4. A line
  // wholly outside leaves first >= last. The minor coordinate is not limited here; Plot rejects it
  // pixel by pixel.
  int64_t first = 0, last = n;  // steps [first, last)
  if (dir > 0) {
    first = std::max<int64_t>(first, -start);
    last = std::min<int64_t>(last, size - start);
  } else {
    first = std::max<int64_t>(first, start - (size - 1));
    last = std::min<int64_t>(last, start + 1);
  }
  for (int64_t i = first; i < last; ++i) {
    int64_t x, y;
    if (along_x) {
      x = x0 + (dx < 0 ? -i : i);
      y = y0 + Step(i, dy, n);
    } else {
      y = y0 + (dy < 0 ? -i : i);
      x = x0 + Step(i, dx, n);
    }
    Plot(mask, x, y, value);
  }
}

void DrawMaskWideLine(PixelBuffer& mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                      uint32_t value) {
  if (mask.Pixels() == nullptr) {
    return;
  }
  if (width < 2) {
    DrawMaskLine(mask, x0, y0, x1, y1, value);
    return;
  }
  const double r = width * 0.5;
  const double ax = x0, ay = y0, bx = x1, by = y1;
  const double vx = bx - ax, vy = by - ay;
  const double len2 = vx * vx + vy * vy;
  // The box is one pixel wider than the reach on each side; the distance test below decides.
  const int32_t left = std::max<int32_t>(0, static_cast<int32_t>(std::floor(std::min(ax, bx) - r)) - 1);
  const int32_t top = std::max<int32_t>(0, static_cast<int32_t>(std::floor(std::min(ay, by) - r)) - 1);
  const int32_t right = std::min<int32_t>(mask.Width(), static_cast<int32_t>(std::ceil(std::max(ax, bx) + r)) + 1);
  const int32_t bottom = std::min<int32_t>(mask.Height(), static_cast<int32_t>(std::ceil(std::max(ay, by) + r)) + 1);
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      const double px = x + 0.5 - ax, py = y + 0.5 - ay;
      // A zero-length segment would divide by zero, so t stays 0 and distance is measured from the
      // point: at (5, 5) with width 2, pixels 4 and 5 on both axes are set.
      double t = len2 > 0 ? (px * vx + py * vy) / len2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = px - t * vx, ey = py - t * vy;
      if (ex * ex + ey * ey <= r * r) {
        mask.Row(y)[x] = value;
      }
    }
  }
}

void DrawMaskEllipse(PixelBuffer& mask, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t pen, uint32_t brush) {
  const Region body = Region::Ellipse(l, t, r, b);
  body.Fill(mask, brush);
  // The frame overlaps the filled body, so it must come second; with equal values it would change
  // nothing.
  if (pen != brush) {
    body.FrameInto(mask, 1, 1, pen);
  }
}

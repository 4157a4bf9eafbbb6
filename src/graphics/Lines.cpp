#include "graphics/Lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "graphics/PixelBuffer.h"

namespace {

// The clip area: the buffer's bounds, cut to the clip rectangle when given.
bool ClipArea(const PixelBuffer& buffer, const RectI* clip, RectI& c) {
  if (!buffer.Pixels()) return false;
  c = buffer.Bounds();
  if (clip) return IntersectRect(c, c, *clip);
  return !c.IsEmpty();
}

void Span(PixelBuffer& buffer, int32_t y, int32_t x0, int32_t x1, uint32_t colour) {
  uint32_t* row = buffer.Row(y);
  std::fill(row + x0, row + x1 + 1, colour);
}

void Column(PixelBuffer& buffer, int32_t x, int32_t y0, int32_t y1, uint32_t colour) {
  uint32_t* p = buffer.Row(y0) + x;
  for (int32_t y = y0; y <= y1; ++y, p += buffer.Width()) *p = colour;
}

// Integer division toward zero of 64-bit values (the products of two 32-bit
// coordinates do not fit 32 bits).
int64_t Div(int64_t a, int64_t b) { return a / b; }

}  // namespace

void PutPixel(PixelBuffer& buffer, int32_t x, int32_t y, uint32_t colour) {
  if (!buffer.Pixels()) return;
  if (x < 0 || y < 0 || x >= buffer.Width() || y >= buffer.Height()) return;
  buffer.Row(y)[x] = colour;
}

bool ClipLine(int32_t ix0, int32_t iy0, int32_t ix1, int32_t iy1, const RectI& rect) {
  int64_t x0 = ix0, y0 = iy0, x1 = ix1, y1 = iy1;
  const int64_t l = rect.left, t = rect.top, r = int64_t{rect.right} - 1, b = int64_t{rect.bottom} - 1;
  // The start against x.
  if (x0 < l) {
    if (x1 < l) return false;
    y0 -= Div((x0 - l) * (y1 - y0), x1 - x0);
    x0 = l;
  } else if (x0 > r) {
    if (x1 > r) return false;
    y0 -= Div((x0 - r) * (y1 - y0), x1 - x0);
    x0 = r;
  }
  // The start against y.
  if (y0 < t) {
    if (y1 < t) return false;
    x0 -= Div((y0 - t) * (x1 - x0), y1 - y0);
    y0 = t;
    if (x0 < l || x0 > r) return false;
  } else if (y0 > b) {
    if (y1 > b) return false;
    x0 -= Div((y0 - b) * (x1 - x0), y1 - y0);
    y0 = b;
    if (x0 < l || x0 > r) return false;
  }
  // The end against x, toward the start (which now lies inside).
  if (x1 < l) {
    y1 -= Div((x1 - l) * (y0 - y1), x0 - x1);
    x1 = l;
  } else if (x1 > r) {
    y1 -= Div((x1 - r) * (y0 - y1), x0 - x1);
    x1 = r;
  }
  // The end against y.
  if (y1 < t || y1 > b) {
    const int64_t e = y1 < t ? t : b;
    x1 -= Div((y1 - e) * (x0 - x1), y0 - y1);
    if (x1 < l || x1 > r) return false;
  }
  return true;
}

void DrawLine(PixelBuffer& buffer, double x0, double y0, double x1, double y1, uint32_t colour,
              const RectI* clip) {
  int32_t X0 = RoundPixel(x0), Y0 = RoundPixel(y0), X1 = RoundPixel(x1), Y1 = RoundPixel(y1);
  RectI c;
  if (!ClipArea(buffer, clip, c)) return;
  if (!ClipLine(X0, Y0, X1, Y1, c)) return;
  const int64_t adx = std::llabs(int64_t{X1} - X0);
  const int64_t ady = std::llabs(int64_t{Y1} - Y0);
  if (Y0 == Y1) {
    if (X0 > X1) std::swap(X0, X1);
    if (Y0 < c.top || Y0 >= c.bottom) return;
    X0 = std::max(X0, c.left);
    X1 = std::min(X1, c.right - 1);
    if (X0 <= X1) Span(buffer, Y0, X0, X1, colour);
    return;
  }
  if (X0 == X1) {
    if (Y0 > Y1) std::swap(Y0, Y1);
    if (X0 < c.left || X0 >= c.right) return;
    Y0 = std::max(Y0, c.top);
    Y1 = std::min(Y1, c.bottom - 1);
    if (Y0 <= Y1) Column(buffer, X0, Y0, Y1, colour);
    return;
  }
  if (adx == ady) {
    const int32_t sx = X1 > X0 ? 1 : -1;
    const int32_t sy = Y1 > Y0 ? 1 : -1;
    int64_t x = X0, y = Y0;
    for (int64_t i = 0; i <= ady; ++i, x += sx, y += sy) {
      if (x >= c.left && x < c.right && y >= c.top && y < c.bottom)
        buffer.Row(static_cast<int32_t>(y))[x] = colour;
    }
    return;
  }
  if (adx > ady) {
    // Flat: one 16.16 accumulator along x.
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      std::swap(X0, X1);
      std::swap(Y0, Y1);
    }
    const double dx = x1 - x0;
    if (!(dx >= 1.0)) return;
    const int32_t start = TruncToInt(y0 * 65536.0);
    const int32_t step = TruncToInt((y1 - y0) * 65536.0 / dx);
    X0 = std::max(X0, c.left);
    X1 = std::min(X1, c.right - 1);
    if (X0 > X1) return;
    int64_t acc = static_cast<int64_t>(std::trunc((X0 - x0 + 0.5) * step + start + 32768.0));
    for (int32_t x = X0; x <= X1; ++x, acc += step) {
      const int64_t y = acc >> 16;
      if (y >= c.top && y < c.bottom) buffer.Row(static_cast<int32_t>(y))[x] = colour;
    }
    return;
  }
  // Steep: the same along y.
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(X0, X1);
    std::swap(Y0, Y1);
  }
  const double dy = y1 - y0;
  if (!(dy >= 1.0)) return;
  const int32_t start = TruncToInt(x0 * 65536.0);
  const int32_t step = TruncToInt((x1 - x0) * 65536.0 / dy);
  Y0 = std::max(Y0, c.top);
  Y1 = std::min(Y1, c.bottom - 1);
  if (Y0 > Y1) return;
  int64_t acc = static_cast<int64_t>(std::trunc((Y0 - y0 + 0.5) * step + start + 32768.0));
  for (int32_t y = Y0; y <= Y1; ++y, acc += step) {
    const int64_t x = acc >> 16;
    if (x >= c.left && x < c.right) buffer.Row(y)[x] = colour;
  }
}

uint32_t LerpArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b, uint32_t d, uint32_t wd, uint32_t wc) {
  const uint32_t da = d >> 24, dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
  const uint32_t oa = ((da * wd + a * wc) >> 8) & 0xFF;
  const uint32_t orr = ((dr * wd + r * wc) >> 8) & 0xFF;
  const uint32_t og = ((dg * wd + g * wc) >> 8) & 0xFF;
  const uint32_t ob = ((db * wd + b * wc) >> 8) & 0xFF;
  return (oa << 24) | (orr << 16) | (og << 8) | ob;
}

void DrawLineAntialiased(PixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                         const RectI* clip) {
  RectI c;
  if (!ClipArea(buffer, clip, c)) return;
  const uint32_t ca = colour >> 24, cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
  auto blend = [&](uint32_t* p) { *p = ca == 255 ? colour : LerpArgb(ca, cr, cg, cb, *p, 255 - ca, ca); };
  if (y0 == y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 < c.top || y0 >= c.bottom) return;
    x0 = std::max(x0, c.left);
    x1 = std::min(x1, c.right - 1);
    uint32_t* row = buffer.Row(y0);
    for (int32_t x = x0; x <= x1; ++x) blend(row + x);
    return;
  }
  if (x0 == x1) {
    if (y0 > y1) std::swap(y0, y1);
    if (x0 < c.left || x0 >= c.right) return;
    y0 = std::max(y0, c.top);
    y1 = std::min(y1, c.bottom - 1);
    for (int32_t y = y0; y <= y1; ++y) blend(buffer.Row(y) + x0);
    return;
  }
  if (!ClipLine(x0, y0, x1, y1, c)) return;
  const int64_t adx = std::llabs(int64_t{x1} - x0);
  const int64_t ady = std::llabs(int64_t{y1} - y0);
  const int64_t sx = x1 > x0 ? 1 : -1;
  const int64_t sy = y1 > y0 ? 1 : -1;
  // The pixel on the walk carries the colour's alpha; its companion the
  // remaining weight as alpha.
  auto plot = [&](int64_t x, int64_t y, uint32_t alpha, uint32_t w) {
    if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) return;
    uint32_t* p = buffer.Row(static_cast<int32_t>(y)) + x;
    *p = LerpArgb(alpha, cr, cg, cb, *p, 255 - w, w);
  };
  int64_t x = x0, y = y0;
  if (adx >= ady) {
    int64_t e = -adx;
    for (int64_t i = 0; i <= adx; ++i) {
      const uint32_t w = static_cast<uint32_t>(((e + 2 * adx) * static_cast<int64_t>(ca)) / (2 * adx));
      plot(x, y, ca, w);
      plot(x, y - sy, ca - w, ca - w);
      x += sx;
      e += 2 * ady;
      if (e >= 0) {
        y += sy;
        e -= 2 * adx;
      }
    }
  } else {
    int64_t e = -ady;
    for (int64_t i = 0; i <= ady; ++i) {
      const uint32_t w = static_cast<uint32_t>(((e + 2 * ady) * static_cast<int64_t>(ca)) / (2 * ady));
      plot(x, y, ca, w);
      plot(x - sx, y, ca - w, ca - w);
      y += sy;
      e += 2 * adx;
      if (e >= 0) {
        x += sx;
        e -= 2 * ady;
      }
    }
  }
}

#pragma once
// Fixtures of the wipe tests: a source picture whose every pixel names its
// own coordinates, so a drawn target pixel tells where it came from.

#include <cstdint>
#include <string>

#include "graphics/PixelBuffer.h"
#include "graphics/PixelHash.h"
#include "graphics/Transform2D.h"
#include "graphics/effects/WipeRenderer.h"

// 0xFF000000 | x << 12 | y (x, y below 4096); never 0.
inline uint32_t CoordPixel(int32_t x, int32_t y) {
  return 0xFF000000u | (static_cast<uint32_t>(x) << 12) | static_cast<uint32_t>(y);
}
inline int32_t SourceX(uint32_t p) { return static_cast<int32_t>((p >> 12) & 0xFFF); }
inline int32_t SourceY(uint32_t p) { return static_cast<int32_t>(p & 0xFFF); }

void MakeCoordPicture(PixelBuffer& image, int32_t w, int32_t h);

struct WipeScene {
  PixelBuffer target;
  PixelBuffer image;
  Transform2D transform;
  WipeScene(int32_t tw, int32_t th, int32_t iw, int32_t ih, double x = 0, double y = 0);
  // Clears the target to 0 and draws the named shape (Normal mode, no tint,
  // opacity 255) through the renderer.
  void Run(WipeRenderer& r, const char* name, double progress, const RectI* clip = nullptr);
  void Run(const char* name, double progress, const RectI* clip = nullptr);
  bool Drawn(int32_t x, int32_t y) const { return target.GetPixel(x, y) != 0; }
  // Pixels drawn inside the rectangle.
  int64_t CountDrawn(const RectI& area) const;
};

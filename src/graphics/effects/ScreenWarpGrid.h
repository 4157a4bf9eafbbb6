#pragma once
// ScreenWarpGrid: the texture-coordinate grid behind the tunnel, plane and
// sphere backgrounds. One node every 8 pixels over an area of at most
// 800 x 600 pixels (101 x 76 nodes); each node holds U and V as wrapping 8.24
// fixed-point texel coordinates and a depth weight W. The renderer fills each
// 8 x 8 cell by affine interpolation from three corners and copies the
// nearest texel.
//
// Texel coordinates wrap every 256 texels; a texture smaller than 256 in a
// direction repeats by its own size there (column (U >> 24) mod width), so
// any texture size is safe. Cells are cut to the clip and to the target.

#include <cstdint>

#include "graphics/Rect.h"

class PixelBuffer;

class ScreenWarpGrid {
 public:
  static constexpr int kColumns = 101;
  static constexpr int kRows = 76;
  static constexpr int kMaxWidth = 800;
  static constexpr int kMaxHeight = 600;
  static constexpr int32_t kMinWeight = 80;
  static constexpr int32_t kMaxWeight = 58000;

  // Ignored unless 0 <= i < 101 and 0 <= j < 76.
  void SetNode(int32_t i, int32_t j, float u, float v, float w);
  void Draw(PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height, const PixelBuffer& texture,
            const RectI* clip) const;
  // Leaves every pixel whose interpolated W is not below limit unchanged.
  void DrawLimited(PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height, int32_t limit,
                   const PixelBuffer& texture, const RectI* clip) const;

  int32_t U(int i, int j) const { return u_[j][i]; }
  int32_t V(int i, int j) const { return v_[j][i]; }
  int32_t W(int i, int j) const { return w_[j][i]; }

 private:
  void Render(PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height, bool limited,
              int32_t limit, const PixelBuffer& texture, const RectI* clip) const;
  int32_t u_[kRows][kColumns] = {};
  int32_t v_[kRows][kColumns] = {};
  int32_t w_[kRows][kColumns] = {};
};

// The three projections: build a grid for the area (x0, y0, width, height)
// and draw it. a, b, u_offset and v_offset are the effect's time-driven
// parameters.
void DrawWarpedImage(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                     int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset);
void DrawWarpedPlane(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                     int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset);
void DrawWarpedSphere(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                      int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset);

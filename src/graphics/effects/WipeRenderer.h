#pragma once
// WipeRenderer: the state and drawing toolkit of the 79 wipe shapes of the
// script's Transform command. A shape function starts with Draw (shapes that
// make the picture disappear: nothing at progress 1) or DrawAt (distortions:
// progress 1 is the full distortion), then issues small drawing steps. Every
// step draws a part of the source rectangle in the wipe rectangle's own
// frame ((0, 0) is the source rectangle's top-left corner, W x H its size)
// through the decor's transform, so the wipe follows the decor's position,
// scale, rotation and opacity.
//
// A colour wipe (no image) paints its colour over exactly the area that an
// image wipe would paint.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/MersenneTwister.h"
#include "graphics/Rect.h"
#include "graphics/Transform2D.h"

class PixelBuffer;

// The ten draw parameters every shape takes and hands on unchanged.
#define WIPE_PARAMS                                                                                        \
  PixelBuffer *target, const Transform2D &transform, const PixelBuffer *image, const RectI *rect,          \
      const RectI *clip, double progress, int32_t mode, uint8_t sampling, uint32_t tint, uint32_t fill
#define WIPE_ARGS target, transform, image, rect, clip, progress, mode, sampling, tint, fill

class WipeRenderer {
 public:
  // seed from the program's "rand()" generator (CRand::Runtime()).
  WipeRenderer();
  // A renderer with a chosen seed (tests and tools).
  explicit WipeRenderer(uint32_t seed);
  ~WipeRenderer();
  WipeRenderer(const WipeRenderer&) = delete;
  WipeRenderer& operator=(const WipeRenderer&) = delete;

  // Stores the parameters; false means nothing is to be drawn.
  bool Setup(WIPE_PARAMS);
  // Setup; at progress exactly 0 draws the whole rectangle and answers false.
  bool DrawAt(WIPE_PARAMS);
  // At progress exactly 1 answers false at once; otherwise DrawAt.
  bool Draw(WIPE_PARAMS);

  // Drawing steps (coordinates in the wipe frame; source rectangles in image
  // pixels).
  void DrawPiece(int32_t dx, int32_t dy, const RectI& source);
  void DrawPieceScaled(double dx, double dy, const RectI& source);
  void DrawPieceScaled(double dx, double dy, const RectI& source, int32_t width, int32_t height);
  void DrawRegion(int64_t x, int64_t y, int64_t w, int64_t h);
  void DrawPixel(int32_t x, int32_t y);
  void DrawRow(int32_t y);
  void DrawRowSpan(int32_t y, int32_t x, int32_t length);
  void DrawRowShifted(int32_t y, int32_t dx);
  void DrawRowFrom(int32_t y, int32_t source_row);
  void DrawRowScaled(int32_t y, double scale);
  void DrawColumn(int32_t x);
  void DrawColumnShifted(int32_t x, int32_t dy);
  void DrawColumnFrom(int32_t x, int32_t source_column);
  void DrawColumnScaled(int32_t x, double scale);

  // Batched forms of the steps above, with the same pixels as the single
  // steps issued in order: `count` neighbouring columns or rows drawn in
  // place, and the pixels (x0 + i, y) with keep[i] non-zero. Under a
  // translate-only transform with nearest sampling each batch is drawn with
  // one draw call (pixels are independent in every blend mode); otherwise
  // the single steps are issued.
  void DrawColumnRun(int32_t x, int32_t count);
  void DrawRowRun(int32_t y, int32_t count);
  // DrawColumnRun over count runs of columns, [bounds[2k], bounds[2k + 1]),
  // left to right and apart: where the runs are one draw each, they are
  // drawn together row by row.
  void DrawColumnRuns(const int32_t* bounds, int32_t count);
  void DrawPixelRow(int32_t y, int32_t x0, const uint8_t* keep, int32_t n);
  // rows x n flags (row by row) for the pixels (x0 + i, y + row).
  void DrawPixelBlock(int32_t y, int32_t rows, int32_t x0, const uint8_t* keep, int32_t n);
  // The same for flags that repeat every 16 pixels along a row: pixel
  // (x0 + i, y + row), 0 <= i < n, is kept when pattern[16 * row + i % 16]
  // is non-zero.
  void DrawPixelPattern(int32_t y, int32_t rows, int32_t x0, const uint8_t* pattern, int32_t n);

  // Pixels chosen one by one drawn as a masked copy of the image: where the
  // image has alpha and is drawn in the Normal mode without tint, one to one
  // with nearest sampling, a clear source pixel leaves the target as it was,
  // so the pixels that are not kept can be drawn as clear ones in the same
  // draw as the kept ones. MaskedRows(rows, n) answers rows rows of n pixels
  // for the caller to fill (pixel (x0 + i, y + row) of the wipe frame at
  // [row][i], a clear pixel for one not kept; ImageRow gives the image's
  // pixels), null when there is no room; the same rows serve any smaller
  // block of n pixels a row afterwards. DrawMaskedRows draws them. Only
  // where CanDrawMasked().
  bool CanDrawMasked() const;
  uint32_t* MaskedRows(int32_t rows, int32_t n);
  // The image's pixels (x0 .. x0 + n - 1, y) of the wipe frame, or null when
  // some lie outside the image.
  const uint32_t* ImageRow(int32_t y, int32_t x0, int32_t n) const;
  void DrawMaskedRows(int32_t y, int32_t rows, int32_t x0, int32_t n);
  // Where the image (with alpha or without) is not the target and is drawn
  // in the Normal mode without tint, one to one with nearest sampling, at
  // full opacity, and the kernels have a draw of kept pixels (the 256-bit
  // code), DrawKeptAbove(y, rows, x0, n, t) draws the pixels chosen by the
  // generator straight from the image: pixel (x0 + i, y + row) of the wipe
  // frame when the next number of `random` exceeds t (0..65535) in its low
  // 16 bits, one number taken for each of the rows x n pixels, row by row,
  // drawn or not. The rows must lie inside the image (ImageRow).
  // Likewise for a colour wipe whose Normal fill is opaque (its alpha at the
  // transform's opacity 255): the colour written over the chosen pixels.
  bool CanDrawKept() const;
  void DrawKeptAbove(int32_t y, int32_t rows, int32_t x0, int32_t n, int32_t t);
  bool HasImage() const { return image_ != nullptr; }

  // Sine and cosine through the table: index trunc(angle x 4096 / 2pi)
  // masked to 12 bits.
  static double WipeSin(double angle);
  static double WipeCos(double angle);

  // Reseeds `random` with trunc(progress x 1000 + seed).
  void ReseedFor(double progress);

  uint32_t seed() const { return seed_; }
  MersenneTwister& random() { return random_; }
  int32_t W() const { return width_; }
  int32_t H() const { return height_; }
  int32_t WorkX0() const { return work_x0_; }
  int32_t WorkY0() const { return work_y0_; }
  int32_t WorkX1() const { return work_x1_; }
  int32_t WorkY1() const { return work_y1_; }
  int32_t OriginX() const { return origin_x_; }
  int32_t OriginY() const { return origin_y_; }
  PixelBuffer* target() const { return target_; }

 private:
  // The transform that places a piece with its top-left corner at (dx, dy)
  // of the wipe's frame.
  Transform2D PieceTransform(double dx, double dy) const;
  bool CanMerge() const;
  // A colour wipe's Normal fill writes the colour itself.
  bool FillOpaque() const;
  // The target's pixels DrawPiece fills for the piece of n x rows pixels at
  // (x0, y) of the wipe's frame.
  RectI FillPlace(int32_t y, int32_t rows, int32_t x0, int32_t n) const;
  // DrawColumnRuns whose runs repeat every 16 columns, of an image without
  // alpha drawn as a copy (CanDrawKept) in one pass, or of a colour by
  // blocks of rows; false, drawing nothing, for other runs.
  bool DrawColumnsRepeating(const int32_t* bounds, int32_t count);
  RectI SourceRow(int32_t r) const;
  RectI SourceColumn(int32_t c) const;
  // Draws the pixels [first, last] of rows [y, y + rows) (relative to x0)
  // in one draw, then gives back the old value of every pixel that is not
  // kept: restore(out, old, row, i, w, context) for the w pixels of a
  // target row from pixel i of block row `row`.
  using RestoreRow = void (*)(uint32_t* out, const uint32_t* old, int32_t row, int32_t i, int32_t w,
                              const void* context);
  void DrawThenRestore(int32_t y, int32_t rows, int32_t x0, int32_t first, int32_t last, RestoreRow restore,
                       const void* context);

  uint32_t seed_;
  MersenneTwister random_;
  PixelBuffer* target_ = nullptr;
  const PixelBuffer* image_ = nullptr;
  const RectI* clip_ = nullptr;
  int32_t mode_ = 1;
  uint8_t sampling_ = 0;
  uint32_t tint_ = 0xFFFFFFFFu;
  uint32_t fill_ = 0;
  Transform2D transform_;
  int32_t origin_x_ = 0, origin_y_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t work_x0_ = 0, work_y0_ = 0, work_x1_ = 0, work_y1_ = 0;
  std::vector<uint32_t> saved_;  // target pixels kept aside by DrawPixelRow
  std::unique_ptr<PixelBuffer> masked_;  // the masked copy of DrawMaskedRows
  std::vector<Transform2D> part_transforms_;  // the parts of DrawColumnRuns
  std::vector<RectI> part_rects_;
};

// A wipe shape: the ten parameters through its renderer.
using WipeShapeFunction = void (*)(WipeRenderer& renderer, WIPE_PARAMS);
// The rectangle, relative to {0, 0, W, H}, that a shape may paint.
using WipeExtentFunction = RectI (*)(int32_t width, int32_t height, double progress);

// The shape of an exact, case-sensitive name, or null.
WipeShapeFunction FindWipeShape(const char* name);
// The extent function of a shape, or null (the shape paints only inside
// {0, 0, W, H}).
WipeExtentFunction FindWipeExtent(WipeShapeFunction shape);
// 1, 2 or 3 (0 for an unknown function).
int32_t WipeRedrawClass(WipeShapeFunction shape);
// Whether the shape starts with Draw (nothing at progress 1).
bool WipeStartsWithDraw(WipeShapeFunction shape);
// The table, in lookup order.
int32_t WipeShapeCount();
const char* WipeShapeName(int32_t index);
// The area a shape reports at a progress: {0, 0, W, H} at progress 0, its
// extent function's answer, or {0, 0, W, H} without one.
RectI WipeShapeExtent(WipeShapeFunction shape, int32_t width, int32_t height, double progress);

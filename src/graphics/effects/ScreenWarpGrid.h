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
//
// The cells are filled by plain code or by SIMD code (SSE2, AVX2 or
// AVX-512 where the processor has it; one row of a cell, 8 pixels, per
// step); all write the same pixels. The plain code steps the coordinates
// from pixel to pixel and finds the texel's column and row in tables of the
// 256 wrapped values; the SIMD code finds them with masks or reciprocals,
// and the AVX2 code reads a row of a cell whose texels lie in two
// neighbouring rows and eight neighbouring columns of a 256-wide texture
// with two loads (the AVX-512 code picks them with one two-source permute).
// Given the texture's WarpBands (see below), the AVX-512 code reads the
// texels of eight, four or two rows of a cell from one window of four
// texture rows by eight columns, where they fit one, and loads the texels of
// cells that fit no window one by one without trying.

#include <cstdint>
#include <vector>

#include "graphics/Rect.h"

class PixelBuffer;
class TunnelGeometry;
class WarpBands;

// The code that fills the cells.
// kAvx512 (AVX-512 F, BW and VL) reads 256-wide textures with fewer
// permutes than kAvx2 and takes the AVX2 code for other textures.
enum class WarpRenderPath : uint8_t { kScalar = 0, kSse2 = 1, kAvx2 = 2, kAvx512 = 3 };
// True when this build and processor can run the path.
bool WarpRenderPathAvailable(WarpRenderPath path);
// The path Draw and DrawLimited take: AVX-512, else AVX2, else SSE2, where
// available and the kernels' SIMD settings allow it.
WarpRenderPath ChooseWarpRenderPath();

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

  // Draw (limited false) or DrawLimited on the given path (the plain code
  // where the path is not available, or where a texture's texel indices
  // would not fit 32-bit lanes). The AVX-512 path also reads bands, when
  // given and laid from this texture, for the cells they suit.
  void RenderOnPath(WarpRenderPath path, PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height,
                    bool limited, int32_t limit, const PixelBuffer& texture, const RectI* clip,
                    const WarpBands* bands = nullptr) const;

  int32_t U(int i, int j) const { return u_[j][i]; }
  int32_t V(int i, int j) const { return v_[j][i]; }
  int32_t W(int i, int j) const { return w_[j][i]; }

 private:
  friend class TunnelGeometry;
  friend void LayWarpedPlane(ScreenWarpGrid* grid, int32_t width, int32_t height, int32_t a, int32_t b,
                             int32_t u_offset, int32_t v_offset);
  int32_t u_[kRows][kColumns] = {};
  int32_t v_[kRows][kColumns] = {};
  int32_t w_[kRows][kColumns] = {};
};

// A texture 256 texels wide laid out again for the AVX-512 path. For every
// row r of the texture (r below 256 and below its height) the rows r, r + 1,
// r + 2 and r + 3 (wrapped as the renderer wraps rows) are stored column by
// column, four texels a column, over 264 columns (the last 8 repeat the
// first 8): any four rows by eight columns of the wrapping texture are then
// 32 neighbouring texels, read with two loads. A cell whose texels along
// all its rows, or along each four or each two of its rows, lie in such a
// window is filled from it (the others as without the bands). Made once for a texture and kept from frame
// to frame (about 1 MB for a texture of 256 rows).
class WarpBands {
 public:
  // True for a texture the bands are made for: 256 texels wide and, up to
  // 256 rows, a power of two high.
  static bool Suits(const PixelBuffer& texture);
  // Lays the bands of texture unless they are laid from it already (the
  // same Identity, pixels and size); forgets them for a texture that does
  // not suit. A texture changed in place keeps its Identity: Clear first.
  void Set(const PixelBuffer& texture);
  void Clear();
  // True when the bands are laid from texture (as Set last saw it).
  bool LaidFrom(const PixelBuffer& texture) const;
  // Texel k of column c of the band of row r is at Data()[r x 1056 + 4c + k].
  const uint32_t* Data() const { return texels_.data(); }

  static constexpr int32_t kColumns = 264;
  static constexpr int32_t kRowsPerBand = 4;
  static constexpr int32_t kBandTexels = kColumns * kRowsPerBand;

 private:
  std::vector<uint32_t> texels_;
  uint64_t identity_ = 0;
  const uint32_t* pixels_ = nullptr;
  int32_t width_ = 0, height_ = 0;
};

// The tunnel projection's part of every node that depends only on the
// area's size and on a and b: four times the angle, 0.04 times the depth and
// the weight. An effect that draws the tunnel every frame keeps one, so
// that a frame only adds its offsets (the trigonometry is redone when the
// size, a or b change). It also holds the grid the nodes are laid into
// (whose weights are set with that part and stay from frame to frame).
class TunnelGeometry {
 public:
  // Lays the nodes of an area of width x height for a, b and the offsets
  // into the kept grid and returns it.
  const ScreenWarpGrid& Lay(int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset,
                            int32_t v_offset);
  // Draws the grid laid last as ScreenWarpGrid::Draw does; on the AVX-512
  // path with bands of the texture, laid at the first draw of a texture
  // that suits them and kept for the next frames (keyed on the texture's
  // Identity: call ForgetTexture after changing its pixels in place).
  void Draw(PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height, const PixelBuffer& texture,
            const RectI* clip);
  void ForgetTexture() { bands_.Clear(); }

 private:
  void Prepare(int32_t width, int32_t height, int32_t a, int32_t b);
  bool valid_ = false;
  int32_t i0_ = 0, j0_ = 0, a_ = 0, b_ = 0;
  float angle4_[ScreenWarpGrid::kRows][ScreenWarpGrid::kColumns] = {};
  double depth04_[ScreenWarpGrid::kRows][ScreenWarpGrid::kColumns] = {};
  ScreenWarpGrid grid_;
  WarpBands bands_;
};

// The three projections: build a grid for the area (x0, y0, width, height)
// and draw it. a, b, u_offset and v_offset are the effect's time-driven
// parameters. The tunnel keeps its geometry (and the bands of its texture,
// see TunnelGeometry::Draw) in kept when one is given.
void DrawWarpedImage(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                     int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset,
                     TunnelGeometry* kept = nullptr);
// The plane's nodes for an area of width x height (every node is set; the
// AVX2 code lays them where the processor has it and the kernels may use
// it, with the same results).
void LayWarpedPlane(ScreenWarpGrid* grid, int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset,
                    int32_t v_offset);
void DrawWarpedPlane(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                     int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset);
void DrawWarpedSphere(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                      int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset);

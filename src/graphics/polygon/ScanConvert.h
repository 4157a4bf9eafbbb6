#pragma once
// Scanline conversion of quadrilaterals (a triangle is a quad whose fourth
// point repeats the first). A setup step walks the four edges and keeps, for
// every row, the leftmost and rightmost crossing with the texture
// coordinates and/or colour carried along the edge; the span step then turns
// a row's two crossings into a clipped run of whole pixels with per-pixel
// attribute steps.
//
// Fixed point: points and texture coordinates are 16.16; colours are
// 0xAARRGGBB at the vertices and in the tables and 8.16 per channel while
// interpolating. Rows and columns are sampled at pixel centres: a pixel is
// filled when its centre lies strictly right of the left crossing and at or
// left of the right one, and strictly below the top edge and at or above the
// bottom edge (top and left boundaries are outside). Two quads that share an
// edge therefore neither overlap nor leave a gap along it.
//
// The tables are shared by all polygon drawing (main thread only): one
// polygon is set up and drawn completely before the next. They grow to the
// rows the clip reaches, so any destination height works; an empty row holds
// a true "no span" value (left above right) and yields no pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/Rect.h"

// {u, v} texture coordinates share the point type: x is u, y is v.
using TexCoord16 = PointI;

struct ScanlineRow {
  int32_t left_x = INT32_MAX;   // smallest crossing so far (16.16)
  int32_t right_x = INT32_MIN;  // largest crossing so far (16.16)
  uint32_t left_colour = 0;     // meaningful only where an edge set left_x
  uint32_t right_colour = 0;
  TexCoord16 left_uv;
  TexCoord16 right_uv;
};

class ScanlineEdgeTables {
 public:
  static constexpr int32_t kNoLeft = INT32_MAX;
  static constexpr int32_t kNoRight = INT32_MIN;

  // Makes rows 0..rows-1 exist (never shrinks).
  void EnsureRows(int32_t rows);
  int32_t Rows() const { return static_cast<int32_t>(rows_.size()); }
  ScanlineRow& Row(int32_t row) { return rows_[static_cast<size_t>(row)]; }
  const ScanlineRow& Row(int32_t row) const { return rows_[static_cast<size_t>(row)]; }

 private:
  std::vector<ScanlineRow> rows_;
};

// The process-wide tables every polygon kernel uses.
ScanlineEdgeTables& GetScanlineEdgeTables();

// Setup of one quad: edges p1->p2, p2->p3, p3->p4, p4->p1. Answers the rows
// top..bottom (inclusive) to ask GetSpan* for; top > bottom means none. The
// clip is the destination's bounds intersected with the draw's clip (rows
// above 0 are never used).
void SetupQuadEdges(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                    int32_t& top, int32_t& bottom);
void SetupQuadEdgesUV(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                      const TexCoord16* uv1, const TexCoord16* uv2, const TexCoord16* uv3, const TexCoord16* uv4,
                      int32_t& top, int32_t& bottom);
void SetupQuadEdgesColor(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                         uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, int32_t& top, int32_t& bottom);
void SetupQuadEdgesUVColor(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                           const TexCoord16* uv1, const TexCoord16* uv2, const TexCoord16* uv3, const TexCoord16* uv4,
                           uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, int32_t& top, int32_t& bottom);

// One edge into the tables (the setup calls these four times). The rows the
// edge reaches must have been reset and exist in the tables; rows outside
// the tables are ignored.
void ScanEdge(const PointI& a, const PointI& b, const RectI& clip);
void ScanEdgeUV(const PointI& a, const PointI& b, const TexCoord16& uv_a, const TexCoord16& uv_b, const RectI& clip);
void ScanEdgeColor(const PointI& a, const PointI& b, uint32_t c_a, uint32_t c_b, const RectI& clip);
void ScanEdgeUVColor(const PointI& a, const PointI& b, const TexCoord16& uv_a, const TexCoord16& uv_b, uint32_t c_a,
                     uint32_t c_b, const RectI& clip);

// The span of a row: pixels x_start..x_end-1 (count = x_end - x_start),
// attributes at the centre of pixel x_start and their per-pixel steps (u, v
// 16.16; r, g, b, a 8.16). True when the span holds at least one pixel.
bool GetSpan(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& count);
bool GetSpanUV(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& u, int32_t& v, int32_t& du,
               int32_t& dv, int32_t& count);
bool GetSpanColor(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& r, int32_t& g, int32_t& b,
                  int32_t& a, int32_t& dr, int32_t& dg, int32_t& db, int32_t& da, int32_t& count);
bool GetSpanUVColor(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& u, int32_t& v,
                    int32_t& du, int32_t& dv, int32_t& r, int32_t& g, int32_t& b, int32_t& a, int32_t& dr, int32_t& dg,
                    int32_t& db, int32_t& da, int32_t& count);

// The textured spans of rows top..bottom at once, as GetSpanUV gives them,
// skipping the rows without pixels; out holds room for bottom - top + 1
// spans. Answers how many were written. Drawing a polygon span by span
// after asking for all of its spans lets the processor work out the spans
// side by side instead of one at a time between the pixel runs.
struct SpanUV {
  int32_t row, x_start, count;
  int32_t u, v, du, dv;
};
int32_t GetSpansUV(int32_t top, int32_t bottom, const RectI& clip, SpanUV* out);

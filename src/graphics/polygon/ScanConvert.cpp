#include "graphics/polygon/ScanConvert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr double kFixedToPixels = 1.52587890625e-5;  // 1 / 65536

// TruncToInt, std::floor and RoundPixel (Rect.h) with the same results,
// written here so that they inline: every span runs them several times.
inline int32_t HeldInt(double x) {
  if (!(x == x)) return INT32_MIN;  // NaN, as TruncToInt
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}
inline double FloorExact(double x) {
  // From 2^52 up every double is whole; NaN and the infinities pass through.
  if (!(std::fabs(x) < 4503599627370496.0)) return x;
  const double t = static_cast<double>(static_cast<int64_t>(x));  // toward zero, exact
  return t > x ? t - 1.0 : std::copysign(t, x);  // -0.0 stays -0.0
}
inline int32_t RoundToPixel(double x) { return HeldInt(FloorExact(x + 0.5)); }

// What an edge carries besides its x: texture coordinates, colour, or both.
enum Carry : int { kCarryNone = 0, kCarryUV = 1, kCarryColour = 2, kCarryBoth = 3 };

struct EdgeEnd {
  PointI p;
  TexCoord16 uv;
  uint32_t colour = 0;
};

// Carried values in a fixed order: x, u, v, then a, r, g, b (8.16).
constexpr int kX = 0, kU = 1, kV = 2, kA = 3, kR = 4, kG = 5, kB = 6, kValues = 7;

inline int32_t Channel(uint32_t c, int shift) { return static_cast<int32_t>((c >> shift) & 0xFF); }

inline void Load(const EdgeEnd& e, double out[kValues]) {
  out[kX] = e.p.x;
  out[kU] = e.uv.x;
  out[kV] = e.uv.y;
  out[kA] = Channel(e.colour, 24) * 65536.0;
  out[kR] = Channel(e.colour, 16) * 65536.0;
  out[kG] = Channel(e.colour, 8) * 65536.0;
  out[kB] = Channel(e.colour, 0) * 65536.0;
}

// Packs the integer parts of four 8.16 channels into 0xAARRGGBB; a part that
// truncation pushed just outside 0..255 is held at the nearer end (left as
// it was, it would wrap into the next channel).
inline uint32_t PackColour(const int32_t v[kValues]) {
  auto byte = [](int32_t x) { return static_cast<uint32_t>(std::clamp(x >> 16, 0, 255)); };
  return (byte(v[kA]) << 24) | (byte(v[kR]) << 16) | (byte(v[kG]) << 8) | byte(v[kB]);
}

// Fixed-point addition that wraps instead of overflowing.
inline int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The first value of a run that starts at a clipped row or column: floored,
// so that it equals the unclipped run's first value plus whole steps (a
// value truncated toward zero would be one off where the run crosses 0,
// and a clipped draw would differ from the same draw unclipped).
inline int32_t FloorToInt(double x) { return HeldInt(FloorExact(x)); }

// The rows a clip can reach in the tables: never above row 0.
inline int32_t ClipTop(const RectI& clip) { return std::max(clip.top, 0); }

template <int F>
void WalkEdge(EdgeEnd a, EdgeEnd b, const RectI& clip) {
  constexpr bool uv = (F & kCarryUV) != 0;
  constexpr bool colour = (F & kCarryColour) != 0;
  if (b.p.y < a.p.y) std::swap(a, b);  // the first point stays the start when equal
  const double ya = a.p.y * kFixedToPixels;
  const double yb = b.p.y * kFixedToPixels;
  const double dy = yb - ya;

  double start[kValues], end[kValues];
  Load(a, start);
  Load(b, end);
  int32_t step[kValues] = {};
  if (dy >= 0.1) {
    if constexpr (F == kCarryNone) {
      step[kX] = HeldInt((end[kX] - start[kX]) / dy);
    } else {
      const double inv = 1.0 / dy;
      step[kX] = HeldInt((end[kX] - start[kX]) * inv);
      if constexpr (uv) {
        step[kU] = HeldInt((end[kU] - start[kU]) * inv);
        step[kV] = HeldInt((end[kV] - start[kV]) * inv);
      }
      if constexpr (colour) {
        for (int i = kA; i <= kB; ++i) step[i] = HeldInt((end[i] - start[i]) * inv);
      }
    }
  }

  ScanlineEdgeTables& tables = GetScanlineEdgeTables();
  const int32_t first = std::max(RoundToPixel(ya), ClipTop(clip));
  const int32_t last = std::min({RoundToPixel(yb), clip.bottom, tables.Rows()});  // exclusive
  if (first >= last) return;

  // Values at the centre of the first row.
  const double at = first - ya + 0.5;
  int32_t value[kValues] = {};
  value[kX] = FloorToInt(step[kX] * at + start[kX]);
  if constexpr (uv) {
    value[kU] = FloorToInt(step[kU] * at + start[kU]);
    value[kV] = FloorToInt(step[kV] * at + start[kV]);
  }
  if constexpr (colour) {
    for (int i = kA; i <= kB; ++i) value[i] = FloorToInt(step[i] * at + start[i]);
  }

  for (int32_t row = first; row < last; ++row) {
    ScanlineRow& r = tables.Row(row);
    if (value[kX] < r.left_x) {
      r.left_x = value[kX];
      if constexpr (uv) r.left_uv = TexCoord16{value[kU], value[kV]};
      if constexpr (colour) r.left_colour = PackColour(value);
    }
    if (value[kX] > r.right_x) {
      r.right_x = value[kX];
      if constexpr (uv) r.right_uv = TexCoord16{value[kU], value[kV]};
      if constexpr (colour) r.right_colour = PackColour(value);
    }
    value[kX] = Add(value[kX], step[kX]);
    if constexpr (uv) {
      value[kU] = Add(value[kU], step[kU]);
      value[kV] = Add(value[kV], step[kV]);
    }
    if constexpr (colour) {
      for (int i = kA; i <= kB; ++i) value[i] = Add(value[i], step[i]);
    }
  }
}

template <int F>
void SetupQuad(const RectI& clip, const EdgeEnd (&e)[4], int32_t& top, int32_t& bottom) {
  int32_t y_min = e[0].p.y, y_max = e[0].p.y;
  for (const EdgeEnd& p : e) {
    y_min = std::min(y_min, p.p.y);
    y_max = std::max(y_max, p.p.y);
  }
  top = RoundToPixel(y_min * kFixedToPixels);
  bottom = RoundToPixel(y_max * kFixedToPixels);
  top = std::max(top, ClipTop(clip));
  if (bottom >= clip.bottom) bottom = clip.bottom - 1;
  if (top > bottom) return;

  ScanlineEdgeTables& tables = GetScanlineEdgeTables();
  tables.EnsureRows(bottom + 1);
  for (int32_t row = top; row <= bottom; ++row) {
    ScanlineRow& r = tables.Row(row);
    r.left_x = ScanlineEdgeTables::kNoLeft;
    r.right_x = ScanlineEdgeTables::kNoRight;
  }
  WalkEdge<F>(e[0], e[1], clip);
  WalkEdge<F>(e[1], e[2], clip);
  WalkEdge<F>(e[2], e[3], clip);
  WalkEdge<F>(e[3], e[0], clip);
}

inline EdgeEnd End(const PointI& p, const TexCoord16* uv = nullptr, uint32_t c = 0) {
  EdgeEnd e;
  e.p = p;
  if (uv) e.uv = *uv;
  e.colour = c;
  return e;
}

// The common part of the span step: the clipped pixel run and the row's
// left and right positions in pixels.
bool SpanExtent(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& count, double& xl,
                double& xr, const ScanlineRow*& entry) {
  x_start = x_end = count = 0;
  const ScanlineEdgeTables& tables = GetScanlineEdgeTables();
  if (row < 0 || row >= tables.Rows()) return false;
  const ScanlineRow& r = tables.Row(row);
  if (r.left_x > r.right_x) return false;  // no edge reached this row
  xl = r.left_x * kFixedToPixels;
  xr = r.right_x * kFixedToPixels;
  int32_t s = RoundToPixel(xl);
  int32_t e = RoundToPixel(xr);
  if (e > clip.right) e = clip.right;
  if (s < clip.left) s = clip.left;
  x_start = s;
  x_end = e;
  count = e - s;
  entry = &r;
  return count > 0;
}

// Steps and first-pixel values of n attributes between the row's ends.
void SpanAttributes(int n, const double* left, const double* right, double xl, double xr, int32_t x_start,
                    int32_t* value, int32_t* step) {
  const double width = xr - xl;
  const double inv = width >= 0.1 ? 1.0 / width : 0.0;
  const double at = x_start - xl + 0.5;
  for (int i = 0; i < n; ++i) {
    step[i] = width >= 0.1 ? HeldInt((right[i] - left[i]) * inv) : 0;
    value[i] = FloorToInt(step[i] * at + left[i]);
  }
}

inline void ColourParts(uint32_t c, double* out) {
  out[0] = Channel(c, 16) * 65536.0;  // r
  out[1] = Channel(c, 8) * 65536.0;   // g
  out[2] = Channel(c, 0) * 65536.0;   // b
  out[3] = Channel(c, 24) * 65536.0;  // a
}

}  // namespace

void ScanlineEdgeTables::EnsureRows(int32_t rows) {
  if (rows > Rows()) rows_.resize(static_cast<size_t>(rows));
}

ScanlineEdgeTables& GetScanlineEdgeTables() {
  static ScanlineEdgeTables tables;
  return tables;
}

void SetupQuadEdges(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                    int32_t& top, int32_t& bottom) {
  const EdgeEnd e[4] = {End(p1), End(p2), End(p3), End(p4)};
  SetupQuad<kCarryNone>(clip, e, top, bottom);
}

void SetupQuadEdgesUV(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                      const TexCoord16* uv1, const TexCoord16* uv2, const TexCoord16* uv3, const TexCoord16* uv4,
                      int32_t& top, int32_t& bottom) {
  const EdgeEnd e[4] = {End(p1, uv1), End(p2, uv2), End(p3, uv3), End(p4, uv4)};
  SetupQuad<kCarryUV>(clip, e, top, bottom);
}

void SetupQuadEdgesColor(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                         uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, int32_t& top, int32_t& bottom) {
  const EdgeEnd e[4] = {End(p1, nullptr, c1), End(p2, nullptr, c2), End(p3, nullptr, c3), End(p4, nullptr, c4)};
  SetupQuad<kCarryColour>(clip, e, top, bottom);
}

void SetupQuadEdgesUVColor(const RectI& clip, const PointI& p1, const PointI& p2, const PointI& p3, const PointI& p4,
                           const TexCoord16* uv1, const TexCoord16* uv2, const TexCoord16* uv3, const TexCoord16* uv4,
                           uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, int32_t& top, int32_t& bottom) {
  const EdgeEnd e[4] = {End(p1, uv1, c1), End(p2, uv2, c2), End(p3, uv3, c3), End(p4, uv4, c4)};
  SetupQuad<kCarryBoth>(clip, e, top, bottom);
}

void ScanEdge(const PointI& a, const PointI& b, const RectI& clip) { WalkEdge<kCarryNone>(End(a), End(b), clip); }

void ScanEdgeUV(const PointI& a, const PointI& b, const TexCoord16& uv_a, const TexCoord16& uv_b, const RectI& clip) {
  WalkEdge<kCarryUV>(End(a, &uv_a), End(b, &uv_b), clip);
}

void ScanEdgeColor(const PointI& a, const PointI& b, uint32_t c_a, uint32_t c_b, const RectI& clip) {
  WalkEdge<kCarryColour>(End(a, nullptr, c_a), End(b, nullptr, c_b), clip);
}

void ScanEdgeUVColor(const PointI& a, const PointI& b, const TexCoord16& uv_a, const TexCoord16& uv_b, uint32_t c_a,
                     uint32_t c_b, const RectI& clip) {
  WalkEdge<kCarryBoth>(End(a, &uv_a, c_a), End(b, &uv_b, c_b), clip);
}

bool GetSpan(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& count) {
  double xl, xr;
  const ScanlineRow* r;
  return SpanExtent(row, clip, x_start, x_end, count, xl, xr, r);
}

bool GetSpanUV(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& u, int32_t& v, int32_t& du,
               int32_t& dv, int32_t& count) {
  double xl = 0, xr = 0;
  const ScanlineRow* r = nullptr;
  if (!SpanExtent(row, clip, x_start, x_end, count, xl, xr, r)) return false;
  const double left[2] = {static_cast<double>(r->left_uv.x), static_cast<double>(r->left_uv.y)};
  const double right[2] = {static_cast<double>(r->right_uv.x), static_cast<double>(r->right_uv.y)};
  int32_t value[2], step[2];
  SpanAttributes(2, left, right, xl, xr, x_start, value, step);
  u = value[0];
  v = value[1];
  du = step[0];
  dv = step[1];
  return true;
}

bool GetSpanColor(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& r, int32_t& g, int32_t& b,
                  int32_t& a, int32_t& dr, int32_t& dg, int32_t& db, int32_t& da, int32_t& count) {
  double xl = 0, xr = 0;
  const ScanlineRow* e = nullptr;
  if (!SpanExtent(row, clip, x_start, x_end, count, xl, xr, e)) return false;
  double left[4], right[4];
  ColourParts(e->left_colour, left);
  ColourParts(e->right_colour, right);
  int32_t value[4], step[4];
  SpanAttributes(4, left, right, xl, xr, x_start, value, step);
  r = value[0];
  g = value[1];
  b = value[2];
  a = value[3];
  dr = step[0];
  dg = step[1];
  db = step[2];
  da = step[3];
  return true;
}

bool GetSpanUVColor(int32_t row, const RectI& clip, int32_t& x_start, int32_t& x_end, int32_t& u, int32_t& v,
                    int32_t& du, int32_t& dv, int32_t& r, int32_t& g, int32_t& b, int32_t& a, int32_t& dr, int32_t& dg,
                    int32_t& db, int32_t& da, int32_t& count) {
  double xl = 0, xr = 0;
  const ScanlineRow* e = nullptr;
  if (!SpanExtent(row, clip, x_start, x_end, count, xl, xr, e)) return false;
  double left[6], right[6];
  left[0] = e->left_uv.x;
  left[1] = e->left_uv.y;
  right[0] = e->right_uv.x;
  right[1] = e->right_uv.y;
  ColourParts(e->left_colour, left + 2);
  ColourParts(e->right_colour, right + 2);
  int32_t value[6], step[6];
  SpanAttributes(6, left, right, xl, xr, x_start, value, step);
  u = value[0];
  v = value[1];
  du = step[0];
  dv = step[1];
  r = value[2];
  g = value[3];
  b = value[4];
  a = value[5];
  dr = step[2];
  dg = step[3];
  db = step[4];
  da = step[5];
  return true;
}

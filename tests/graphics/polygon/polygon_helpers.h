#pragma once
// Helpers of the polygon tests: 16.16 points, coverage grids of the scanline
// conversion and seeded random numbers.

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/Rect.h"
#include "graphics/polygon/ScanConvert.h"

inline PointI P16(double x, double y) { return PointI{ToFixed16(x), ToFixed16(y)}; }

// How many times each pixel of a width x height grid is covered by the
// spans of quad (a, b, c, d) under the clip (null: the whole grid).
inline void AddCoverage(std::vector<int>& grid, int32_t width, int32_t height, const PointI& a, const PointI& b,
                        const PointI& c, const PointI& d, const RectI* clip = nullptr) {
  RectI r(0, 0, width, height);
  if (clip) IntersectRect(r, r, *clip);
  int32_t top = 0, bottom = -1;
  SetupQuadEdges(r, a, b, c, d, top, bottom);
  for (int32_t row = top; row <= bottom; ++row) {
    int32_t xs, xe, n;
    if (!GetSpan(row, r, xs, xe, n)) continue;
    for (int32_t x = xs; x < xe; ++x) ++grid[static_cast<size_t>(row) * width + x];
  }
}

inline std::vector<int> Coverage(int32_t width, int32_t height, const PointI& a, const PointI& b, const PointI& c,
                                 const PointI& d, const RectI* clip = nullptr) {
  std::vector<int> grid(static_cast<size_t>(width) * height, 0);
  AddCoverage(grid, width, height, a, b, c, d, clip);
  return grid;
}

inline int CountCovered(const std::vector<int>& grid) {
  int n = 0;
  for (int v : grid) n += v != 0;
  return n;
}

// FNV-1a over pixel words.
inline uint64_t HashPixels(uint64_t h, const uint32_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

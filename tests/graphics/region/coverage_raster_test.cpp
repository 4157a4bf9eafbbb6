// Mask drawing: one-pixel lines (end point left out, every pixel within half
// a pixel of the ideal line, one pixel per step), wide lines against the
// distance to the segment, ellipses with pen and brush, and clipping.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "graphics/PixelBuffer.h"
#include "graphics/region/CoverageRaster.h"
#include "graphics/region/Region.h"

namespace {

int Count(const PixelBuffer& pb, uint32_t v) {
  int n = 0;
  for (int y = 0; y < pb.Height(); ++y)
    for (int x = 0; x < pb.Width(); ++x) n += pb.GetPixel(x, y) == v;
  return n;
}

TEST(CoverageRaster, LinesStepOnePixelAndLeaveOutTheEnd) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> c(2, 61);
  for (int i = 0; i < 300; ++i) {
    const int x0 = c(rng), y0 = c(rng), x1 = c(rng), y1 = c(rng);
    PixelBuffer pb;
    ASSERT_EQ(pb.CreateFilled(64, 64, 0), 0);
    DrawMaskLine(pb, x0, y0, x1, y1, 255);
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    EXPECT_EQ(Count(pb, 255), n) << x0 << "," << y0 << " " << x1 << "," << y1;
    if (n > 0) {
      EXPECT_EQ(pb.GetPixel(x0, y0), 255u);
      EXPECT_EQ(pb.GetPixel(x1, y1), 0u);
    }
    // Each lit pixel lies within half a pixel of the ideal line along the
    // minor axis, and steps exactly once along the major axis.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        if (pb.GetPixel(x, y) != 255) continue;
        if (std::abs(x1 - x0) >= std::abs(y1 - y0)) {
          const double ideal = y0 + double(x - x0) * (y1 - y0) / (x1 - x0);
          EXPECT_LE(std::abs(y - ideal), 0.5) << x << "," << y;
        } else {
          const double ideal = x0 + double(y - y0) * (x1 - x0) / (y1 - y0);
          EXPECT_LE(std::abs(x - ideal), 0.5) << x << "," << y;
        }
      }
  }
}

TEST(CoverageRaster, LinesClipToTheMask) {
  PixelBuffer pb;
  ASSERT_EQ(pb.CreateFilled(10, 10, 0), 0);
  DrawMaskLine(pb, -2000000000, 5, 2000000000, 5, 9);
  EXPECT_EQ(Count(pb, 9), 10);
  DrawMaskLine(pb, -50, -50, -10, 300, 9);
  EXPECT_EQ(Count(pb, 9), 10);
  DrawMaskLine(pb, 12, -3, -3, 12, 4);  // the anti-diagonal x + y = 9
  for (int x = 0; x < 10; ++x) EXPECT_EQ(pb.GetPixel(x, 9 - x), 4u);
}

TEST(CoverageRaster, WideLinesCoverTheCapsule) {
  std::mt19937 rng(8);
  std::uniform_int_distribution<int> c(-5, 45);
  for (int i = 0; i < 100; ++i) {
    const int x0 = c(rng), y0 = c(rng), x1 = c(rng), y1 = c(rng);
    PixelBuffer pb;
    ASSERT_EQ(pb.CreateFilled(40, 40, 0), 0);
    DrawMaskWideLine(pb, x0, y0, x1, y1, 4, 200);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        // Distance from the centre to the segment.
        const double px = x + 0.5, py = y + 0.5, vx = x1 - x0, vy = y1 - y0;
        const double len2 = vx * vx + vy * vy;
        double t = len2 > 0 ? ((px - x0) * vx + (py - y0) * vy) / len2 : 0;
        t = std::max(0.0, std::min(1.0, t));
        const double d = std::hypot(px - x0 - t * vx, py - y0 - t * vy);
        if (std::abs(d - 2.0) < 1e-9) continue;  // on the boundary
        EXPECT_EQ(pb.GetPixel(x, y) == 200, d < 2.0) << x << "," << y;
      }
  }
}

TEST(CoverageRaster, EllipseTakesBrushInsideAndPenOnItsEdge) {
  PixelBuffer pb;
  ASSERT_EQ(pb.CreateFilled(40, 40, 0), 0);
  DrawMaskEllipse(pb, 5, 8, 35, 30, 0x80, 0xFF);
  const Region body = Region::Ellipse(5, 8, 35, 30);
  const Region rim = body.Frame(1, 1);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint32_t want = rim.Contains(x, y) ? 0x80u : body.Contains(x, y) ? 0xFFu : 0u;
      ASSERT_EQ(pb.GetPixel(x, y), want) << x << "," << y;
    }
  // An empty box draws nothing; an ellipse past the edge clips.
  PixelBuffer small;
  ASSERT_EQ(small.CreateFilled(6, 6, 0), 0);
  DrawMaskEllipse(small, 3, 3, 3, 3, 1, 1);
  EXPECT_EQ(Count(small, 0), 36);
  DrawMaskEllipse(small, -20, -20, 20, 20, 1, 1);
  EXPECT_EQ(Count(small, 1), 36);
}

}  // namespace

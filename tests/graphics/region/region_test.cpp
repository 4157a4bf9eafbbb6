// Regions against per-pixel references computed straight from the geometry:
// random rectangles, ellipses, round rectangles and polygons (including
// self-crossing ones under the winding rule), random chains of OR, XOR, DIFF
// and AND, scaling, frames, bounding boxes, point tests and clipped fills.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/region/Region.h"

namespace {

// The area checked: every shape lies inside it with room to spare.
constexpr int kLo = -40, kHi = 140;
constexpr int kSize = kHi - kLo;

using Grid = std::vector<uint8_t>;  // kSize x kSize, pixel (x, y) at (y - kLo) * kSize + (x - kLo)

size_t At(int x, int y) { return static_cast<size_t>(y - kLo) * kSize + (x - kLo); }

Grid GridOf(const std::function<bool(int, int)>& in) {
  Grid g(static_cast<size_t>(kSize) * kSize);
  for (int y = kLo; y < kHi; ++y)
    for (int x = kLo; x < kHi; ++x) g[At(x, y)] = in(x, y) ? 1 : 0;
  return g;
}

// Centre (x + 0.5, y + 0.5) strictly inside the ellipse inscribed in
// [l, r) x [t, b): ((2x + 1 - (l + r)) / (r - l))^2 + (...)^2 < 1.
bool InEllipse(int64_t l, int64_t t, int64_t r, int64_t b, int64_t x, int64_t y) {
  if (r - l < 1 || b - t < 1) return false;
  const int64_t A = r - l, B = b - t, u = 2 * x + 1 - (l + r), v = 2 * y + 1 - (t + b);
  return u * u * B * B + v * v * A * A < A * A * B * B;
}

bool InRoundRect(int l, int t, int r, int b, int ew, int eh, int x, int y) {
  if (x < l || x >= r || y < t || y >= b) return false;
  const int cw = std::min(std::abs(ew), r - l), ch = std::min(std::abs(eh), b - t);
  if (cw < 2 || ch < 2) return true;
  // Doubled centre against the corner ellipses' centres.
  const int X = 2 * x + 1, Y = 2 * y + 1;
  const bool left = X < 2 * l + cw, right = X > 2 * r - cw;
  const bool top = Y < 2 * t + ch, bottom = Y > 2 * b - ch;
  if (left && top) return InEllipse(l, t, l + cw, t + ch, x, y);
  if (right && top) return InEllipse(r - cw, t, r, t + ch, x, y);
  if (left && bottom) return InEllipse(l, b - ch, l + cw, b, x, y);
  if (right && bottom) return InEllipse(r - cw, b - ch, r, b, x, y);
  return true;
}

// Winding number of the centre of pixel (x, y): ray casting to the left,
// counting the edges that cross the centre's row at or left of the centre.
bool InPolygon(const std::vector<PointI>& p, int x, int y) {
  int winding = 0;
  const double cy = y + 0.5;
  for (size_t i = 0; i < p.size(); ++i) {
    const PointI a = p[i], b = p[(i + 1) % p.size()];
    if (a.y == b.y) continue;
    const bool up = b.y > a.y;
    const double lo = up ? a.y : b.y, hi = up ? b.y : a.y;
    if (cy < lo || cy > hi) continue;
    // Crossing position as an exact fraction: xc = a.x + (cy - a.y)(b.x - a.x)/(b.y - a.y).
    // Compare 2 cx >= 2 xc with integers (all doubled).
    const int64_t D = b.y - a.y;  // may be negative
    const int64_t lhs = (2 * static_cast<int64_t>(x) + 1) * D;
    const int64_t rhs = 2 * static_cast<int64_t>(a.x) * D + (2 * static_cast<int64_t>(y) + 1 - 2 * a.y) * (b.x - a.x);
    const bool at_or_left = D > 0 ? lhs >= rhs : lhs <= rhs;
    if (at_or_left) winding += up ? 1 : -1;
  }
  return winding != 0;
}

Grid GridOf(const Region& r) {
  return GridOf([&](int x, int y) { return r.Contains(x, y); });
}

// The representation's own rules: bands in increasing y, not empty,
// identical touching bands merged; spans sorted, non-empty, not touching.
void ExpectCanonical(const Region& r) {
  const auto& bands = r.Bands();
  const auto& xs = r.Spans();
  for (size_t i = 0; i < bands.size(); ++i) {
    const auto& b = bands[i];
    ASSERT_LT(b.top, b.bottom);
    ASSERT_GT(b.count, 0u);
    for (uint32_t k = 0; k < b.count; ++k) {
      ASSERT_LT(xs[2 * (b.first + k)], xs[2 * (b.first + k) + 1]);
      if (k > 0) {
        ASSERT_LT(xs[2 * (b.first + k) - 1], xs[2 * (b.first + k)]);
      }
    }
    if (i > 0) {
      const auto& p = bands[i - 1];
      ASSERT_LE(p.bottom, b.top);
      if (p.bottom == b.top && p.count == b.count) {
        bool same = true;
        for (uint32_t k = 0; k < 2 * b.count; ++k) same = same && xs[2 * p.first + k] == xs[2 * b.first + k];
        ASSERT_FALSE(same) << "identical touching bands at y " << b.top;
      }
    }
  }
}

struct Shape {
  Region region;
  Grid grid;
  std::string what;
};

Shape RandomShape(std::mt19937& rng) {
  std::uniform_int_distribution<int> coord(-30, 130), kind(0, 3), small(-10, 60);
  const int l = coord(rng), t = coord(rng), r = coord(rng), b = coord(rng);
  const int L = std::min(l, r), R = std::max(l, r), T = std::min(t, b), B = std::max(t, b);
  switch (kind(rng)) {
    case 0:
      return {Region::FromRect(l, t, r, b), GridOf([=](int x, int y) { return x >= L && x < R && y >= T && y < B; }),
              "rect"};
    case 1:
      return {Region::Ellipse(l, t, r, b), GridOf([=](int x, int y) { return InEllipse(L, T, R, B, x, y); }),
              "ellipse " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
                  std::to_string(b)};
    case 2: {
      const int ew = small(rng), eh = small(rng);
      return {Region::RoundRect(l, t, r, b, ew, eh),
              GridOf([=](int x, int y) { return InRoundRect(L, T, R, B, ew, eh, x, y); }),
              "roundrect " + std::to_string(L) + "," + std::to_string(T) + "," + std::to_string(R) + "," +
                  std::to_string(B) + " " + std::to_string(ew) + "x" + std::to_string(eh)};
    }
    default: {
      std::uniform_int_distribution<int> count(3, 9);
      std::vector<PointI> pts(count(rng));
      for (auto& p : pts) p = {coord(rng), coord(rng)};
      return {Region::Polygon(pts), GridOf([=](int x, int y) { return InPolygon(pts, x, y); }), "polygon"};
    }
  }
}

void ExpectGrid(const Grid& got, const Grid& want, const std::string& what) {
  int bad = 0;
  for (int y = kLo; y < kHi && bad < 5; ++y) {
    for (int x = kLo; x < kHi && bad < 5; ++x) {
      if (got[At(x, y)] != want[At(x, y)]) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " region " << int(got[At(x, y)]) << " reference "
                      << int(want[At(x, y)]);
        ++bad;
      }
    }
  }
}

RectI BoxOf(const Grid& g) {
  int l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
  for (int y = kLo; y < kHi; ++y)
    for (int x = kLo; x < kHi; ++x)
      if (g[At(x, y)]) {
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
      }
  return l == INT32_MAX ? RectI() : RectI(l, t, r, b);
}

TEST(Region, ShapesMatchTheirGeometry) {
  std::mt19937 rng(1234);
  for (int i = 0; i < 400; ++i) {
    const Shape s = RandomShape(rng);
    ExpectCanonical(s.region);
    ExpectGrid(GridOf(s.region), s.grid, s.what);
    EXPECT_EQ(s.region.Box(), BoxOf(s.grid)) << s.what;
    EXPECT_EQ(s.region.IsEmpty(), BoxOf(s.grid).IsEmpty()) << s.what;
  }
}

TEST(Region, HandPickedShapes) {
  // A 4 x 4 box: the corner centres (u, v = +-3 of a radius 4 in doubled
  // units) lie outside (9 + 9 > 16), their neighbours (9 + 1) inside.
  const Region e = Region::Ellipse(0, 0, 4, 4);
  EXPECT_EQ(e.Box(), RectI(0, 0, 4, 4));
  EXPECT_FALSE(e.Contains(0, 0));
  EXPECT_FALSE(e.Contains(3, 3));
  EXPECT_TRUE(e.Contains(1, 0));
  EXPECT_TRUE(e.Contains(0, 2));
  EXPECT_TRUE(Region::Ellipse(5, 5, 5, 9).IsEmpty());
  // A self-crossing star (pentagram) keeps its centre under the winding rule.
  const std::vector<PointI> star = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  EXPECT_TRUE(Region::Polygon(star).Contains(50, 50));
  // A square drawn twice in the same direction is still one square; one drawn
  // forth and back cancels.
  const std::vector<PointI> twice = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(Region::Polygon(twice), Region::FromRect(0, 0, 10, 10));
  EXPECT_TRUE(Region::Polygon({{0, 0}, {10, 0}, {10, 10}, {10, 0}}).IsEmpty());
  EXPECT_TRUE(Region::Polygon({{0, 0}, {10, 10}}).IsEmpty());
  // Corners of 0 or 1 leave the rectangle square; full corners make an ellipse.
  EXPECT_EQ(Region::RoundRect(0, 0, 100, 100, 0, 0), Region::FromRect(0, 0, 100, 100));
  EXPECT_EQ(Region::RoundRect(3, 4, 40, 31, 37, 27), Region::Ellipse(3, 4, 40, 31));
  // Edges in any order.
  EXPECT_EQ(Region::FromRect(10, 20, 0, 5), Region::FromRect(0, 5, 10, 20));
}

TEST(Region, RandomCombinesMatchPerPixelOperations) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> op(1, 4);
  for (int chain = 0; chain < 60; ++chain) {
    Shape acc = RandomShape(rng);
    for (int step = 0; step < 6; ++step) {
      const Shape next = RandomShape(rng);
      const auto mode = static_cast<Region::CombineMode>(op(rng));
      acc.region = Region::Combine(acc.region, next.region, mode);
      for (size_t k = 0; k < acc.grid.size(); ++k) {
        const bool a = acc.grid[k], b = next.grid[k];
        acc.grid[k] = mode == Region::kAnd ? (a && b) : mode == Region::kOr ? (a || b) : mode == Region::kXor ? (a != b) : (a && !b);
      }
      ExpectCanonical(acc.region);
      ExpectGrid(GridOf(acc.region), acc.grid, "chain " + std::to_string(chain) + " step " + std::to_string(step));
      EXPECT_EQ(acc.region.Box(), BoxOf(acc.grid));
    }
  }
  // Equal results compare equal whatever the road to them.
  const Region a = Region::FromRect(0, 0, 10, 10), b = Region::FromRect(10, 0, 20, 10);
  EXPECT_EQ(Region::Combine(a, b, Region::kOr), Region::FromRect(0, 0, 20, 10));
  EXPECT_TRUE(Region::Combine(a, a, Region::kXor).IsEmpty());
  EXPECT_TRUE(Region::Combine(a, a, Region::kDiff).IsEmpty());
}

// Rows of many spans in bands of random height (touching bands, gaps
// between them, spans touching across rows), built through the Builder:
// the combines' multi-span rows, rows held by one region only, a band cut
// by many of the other's, and what is left once one region runs out.
Shape RandomComb(std::mt19937& rng) {
  std::uniform_int_distribution<int> height(1, 9), gap(0, 3), spans(0, 8), step(0, 9), len(1, 12);
  Region::Builder builder;
  Grid grid(static_cast<size_t>(kSize) * kSize, 0);
  int y = kLo + gap(rng) * 10;
  const int bottom = kHi - gap(rng) * 15;
  while (y < bottom) {
    const int y1 = std::min(bottom, y + height(rng));
    std::vector<int32_t> xs;
    int x = kLo + step(rng);
    for (int n = spans(rng); n > 0 && x < kHi - 14; --n) {
      const int x1 = x + len(rng);
      xs.push_back(x);
      xs.push_back(x1);
      for (int yy = y; yy < y1; ++yy)
        for (int xx = x; xx < x1; ++xx) grid[At(xx, yy)] = 1;
      x = x1 + step(rng);  // 0: touching spans, merged by the Builder
    }
    builder.AddRow(y, y1, xs);
    y = y1 + (gap(rng) == 0 ? height(rng) : 0);
  }
  return {builder.Take(), grid, "comb"};
}

Grid Apply(const Grid& a, const Grid& b, Region::CombineMode mode) {
  Grid g(a.size());
  for (size_t k = 0; k < a.size(); ++k)
    g[k] = mode == Region::kAnd ? (a[k] && b[k]) : mode == Region::kOr ? (a[k] || b[k]) : mode == Region::kXor ? (a[k] != b[k]) : (a[k] && !b[k]);
  return g;
}

TEST(Region, ManySpanRowsCombineLikePixels) {
  std::mt19937 rng(2024);
  const Region::CombineMode modes[] = {Region::kAnd, Region::kOr, Region::kXor, Region::kDiff};
  for (int i = 0; i < 150; ++i) {
    const Shape a = RandomComb(rng);
    ExpectCanonical(a.region);
    ExpectGrid(GridOf(a.region), a.grid, "comb");
    const Shape b = i % 3 == 0 ? RandomShape(rng) : RandomComb(rng);
    for (const Region::CombineMode mode : modes) {
      const std::string what = "case " + std::to_string(i) + " mode " + std::to_string(mode);
      const Region ab = Region::Combine(a.region, b.region, mode);
      ExpectCanonical(ab);
      ExpectGrid(GridOf(ab), Apply(a.grid, b.grid, mode), what);
      const Region ba = Region::Combine(b.region, a.region, mode);
      ExpectCanonical(ba);
      ExpectGrid(GridOf(ba), Apply(b.grid, a.grid, mode), what + " swapped");
    }
  }
}

TEST(Region, CombinesWithEmptyAndFarApartRegions) {
  const Region empty, r = Region::FromRect(0, 0, 10, 10), far = Region::FromRect(0, 50, 10, 60);
  EXPECT_EQ(Region::Combine(empty, r, Region::kOr), r);
  EXPECT_EQ(Region::Combine(r, empty, Region::kOr), r);
  EXPECT_EQ(Region::Combine(r, empty, Region::kDiff), r);
  EXPECT_TRUE(Region::Combine(empty, r, Region::kDiff).IsEmpty());
  EXPECT_TRUE(Region::Combine(r, empty, Region::kAnd).IsEmpty());
  EXPECT_EQ(Region::Combine(empty, r, Region::kXor), r);
  EXPECT_TRUE(Region::Combine(empty, empty, Region::kOr).IsEmpty());
  // Bands that never meet: OR keeps both, AND none, DIFF the first.
  const Region both = Region::Combine(r, far, Region::kOr);
  EXPECT_EQ(both.Bands().size(), 2u);
  EXPECT_TRUE(both.Contains(5, 5) && both.Contains(5, 55) && !both.Contains(5, 30));
  EXPECT_EQ(Region::Combine(far, r, Region::kOr), both);
  EXPECT_TRUE(Region::Combine(r, far, Region::kAnd).IsEmpty());
  EXPECT_EQ(Region::Combine(r, far, Region::kDiff), r);
  // Two halves of a rectangle, one above the other, join into one band.
  EXPECT_EQ(Region::Combine(Region::FromRect(0, 5, 10, 10), Region::FromRect(0, 0, 10, 5), Region::kOr), r);
  // A tall band of 40 spans cut by 100 one-row bands: the result holds far
  // more spans than both operands together.
  Region::Builder comb;
  std::vector<int32_t> xs;
  for (int k = 0; k < 40; ++k) xs.insert(xs.end(), {3 * k, 3 * k + 1});
  comb.AddRow(0, 100, xs);
  const Region tall = comb.Take();
  Region::Builder stripes;
  for (int y = 0; y < 100; ++y) {
    const int32_t s[2] = {y, y + 2};
    stripes.AddRow(y, y + 1, s, 1);
  }
  const Region diagonal = stripes.Take();
  const Region u = Region::Combine(tall, diagonal, Region::kOr);
  ExpectCanonical(u);
  EXPECT_GT(u.RectCount(), tall.RectCount() + diagonal.RectCount());
  for (int y = 0; y < 100; ++y)
    for (int x = -2; x < 125; ++x)
      ASSERT_EQ(u.Contains(x, y), (x >= 0 && x < 120 && x % 3 == 0) || (x >= y && x < y + 2)) << x << "," << y;
}

// Scaling maps edge e to floor(e f + 0.5): source pixel x covers the scaled
// pixels [S(x), S(x + 1)), so a scaled pixel is in when any source pixel
// that covers it is.
TEST(Region, ScalingFollowsTheEdgeRounding) {
  std::mt19937 rng(7);
  const float factors[][2] = {{0.5f, 0.5f}, {40.0f / 64.0f, 300.0f / 480.0f}, {1.0f, 1.0f}, {1.5f, 0.75f},
                              {0.3f, 2.2f}};
  for (int i = 0; i < 80; ++i) {
    const Shape s = RandomShape(rng);
    const float fx = factors[i % 5][0], fy = factors[i % 5][1];
    const Region scaled = s.region.Scaled(fx, fy);
    ExpectCanonical(scaled);
    auto S = [](int e, float f) { return static_cast<int>(std::floor(static_cast<double>(e) * static_cast<double>(f) + 0.5)); };
    Grid want(static_cast<size_t>(kSize) * kSize, 0);
    for (int y = kLo; y < kHi; ++y)
      for (int x = kLo; x < kHi; ++x) {
        if (!s.grid[At(x, y)]) continue;
        for (int Y = S(y, fy); Y < S(y + 1, fy); ++Y)
          for (int X = S(x, fx); X < S(x + 1, fx); ++X)
            if (X >= kLo && X < kHi && Y >= kLo && Y < kHi) want[At(X, Y)] = 1;
      }
    ExpectGrid(GridOf(scaled), want, s.what + " scaled");
  }
  EXPECT_TRUE(Region::FromRect(0, 0, 10, 10).Scaled(0.0f, 1.0f).IsEmpty());
  EXPECT_TRUE(Region::FromRect(0, 0, 10, 10).Scaled(std::nanf(""), 1.0f).IsEmpty());
}

TEST(Region, FramesAreTheEdgeWithinWAndH) {
  std::mt19937 rng(31);
  const int sizes[][2] = {{1, 1}, {2, 2}, {3, 1}, {1, 4}, {0, 2}};
  for (int i = 0; i < 80; ++i) {
    const Shape s = RandomShape(rng);
    const int w = sizes[i % 5][0], h = sizes[i % 5][1];
    const Region frame = s.region.Frame(w, h);
    ExpectCanonical(frame);
    const Grid want = GridOf([&](int x, int y) {
      if (!s.grid[At(x, y)]) return false;
      auto out = [&](int X, int Y) { return X < kLo || X >= kHi || Y < kLo || Y >= kHi || !s.grid[At(X, Y)]; };
      for (int d = 1; d <= w; ++d)
        if (out(x - d, y) || out(x + d, y)) return true;
      for (int d = 1; d <= h; ++d)
        if (out(x, y - d) || out(x, y + d)) return true;
      return false;
    });
    ExpectGrid(GridOf(frame), want, s.what + " frame");
  }
  // A 1, 1 frame of a 5 x 4 rectangle is its 14-pixel border.
  const Region ring = Region::FromRect(0, 0, 5, 4).Frame(1, 1);
  EXPECT_EQ(Region::Combine(Region::FromRect(0, 0, 5, 4), Region::FromRect(1, 1, 4, 3), Region::kDiff), ring);
  EXPECT_TRUE(Region::FromRect(0, 0, 5, 4).Frame(-1, 1).IsEmpty());
}

TEST(Region, FillsClipToThePicture) {
  std::mt19937 rng(5);
  for (int i = 0; i < 60; ++i) {
    const Shape s = RandomShape(rng);
    PixelBuffer pb;
    ASSERT_EQ(pb.CreateFilled(57, 43, 0x11111111u), 0);
    s.region.Fill(pb, 0x000000C8u);
    for (int y = 0; y < 43; ++y)
      for (int x = 0; x < 57; ++x)
        ASSERT_EQ(pb.GetPixel(x, y), s.grid[At(x, y)] ? 0x000000C8u : 0x11111111u) << s.what << " " << x << "," << y;
  }
  // Far outside on every side: nothing written, nothing read out of bounds.
  PixelBuffer pb;
  ASSERT_EQ(pb.CreateFilled(8, 8, 0), 0);
  Region::FromRect(-100000, -5, -10, 100).Fill(pb, 1);
  Region::FromRect(8, 0, 100000, 8).Fill(pb, 1);
  Region::FromRect(-100000, -100000, 100000, 0).Fill(pb, 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pb.GetPixel(x, y), 0u);
  Region::FromRect(-100000, -100000, 100000, 100000).Fill(pb, 7);
  EXPECT_EQ(pb.GetPixel(7, 7), 7u);
  EXPECT_EQ(pb.GetPixel(0, 0), 7u);
}

TEST(Region, OffsetMovesEveryPixel) {
  std::mt19937 rng(77);
  for (int i = 0; i < 30; ++i) {
    const Shape s = RandomShape(rng);
    const Region moved = s.region.Offset(7, -3);
    for (int y = kLo + 3; y < kHi - 3; ++y)
      for (int x = kLo + 7; x < kHi - 7; ++x) ASSERT_EQ(moved.Contains(x, y), s.grid[At(x - 7, y + 3)] != 0);
  }
}

}  // namespace

// Scanline conversion: the fill convention, the edge walkers' special
// cases, attribute interpolation, destinations larger than the logical
// screen, and the shared-edge property (no overlap, no gap).

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "graphics/kernels/KernelPaths.h"
#include "graphics/polygon/ScanConvert.h"
#include "graphics/polygon/polygon_helpers.h"

namespace {

bool Covered(const std::vector<int>& g, int32_t w, int32_t x, int32_t y) {
  return g[static_cast<size_t>(y) * w + x] != 0;
}

TEST(ScanConvert, AxisAlignedSquaresFollowTheFillConvention) {
  struct Case {
    double l, t, r, b;
    int32_t first_col, last_col, first_row, last_row;
  };
  // Exact integers fill 10..19; half-pixel corners put centres on the
  // boundaries: top/left outside, bottom/right inside.
  const Case cases[] = {{10, 10, 20, 20, 10, 19, 10, 19},
                        {10.5, 10.5, 20.5, 20.5, 11, 20, 11, 20},
                        {10.25, 3.75, 12.75, 4.25, 10, 12, 4, 3}};
  for (const Case& c : cases) {
    const auto g = Coverage(40, 40, P16(c.l, c.t), P16(c.r, c.t), P16(c.r, c.b), P16(c.l, c.b));
    int expected = 0;
    for (int32_t y = 0; y < 40; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        const bool in = x >= c.first_col && x <= c.last_col && y >= c.first_row && y <= c.last_row;
        expected += in;
        EXPECT_EQ(Covered(g, 40, x, y), in) << c.l << "," << c.t << " pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(CountCovered(g), expected);
  }
  EXPECT_EQ(CountCovered(Coverage(40, 40, P16(10, 10), P16(20, 10), P16(20, 20), P16(10, 20))), 100);
}

TEST(ScanConvert, QuadsSharingAVerticalEdgeNeitherOverlapNorLeaveAGap) {
  std::vector<int> g(64 * 32, 0);
  AddCoverage(g, 64, 32, P16(3.2, 2.7), P16(15.5, 1.3), P16(15.5, 27.9), P16(4.1, 25.0));
  AddCoverage(g, 64, 32, P16(15.5, 1.3), P16(30.7, 3.3), P16(28.2, 29.5), P16(15.5, 27.9));
  for (int32_t y = 0; y < 32; ++y) {
    EXPECT_LE(g[y * 64 + 15], 1);
    EXPECT_LE(g[y * 64 + 16], 1);
    if (y >= 2 && y <= 26) {
      EXPECT_EQ(g[y * 64 + 15], 1) << "row " << y;  // centre 15.5 on the edge: the left quad's
      EXPECT_EQ(g[y * 64 + 16], 1) << "row " << y;
    }
  }
}

TEST(ScanConvert, AnEdgeBelowATenthOfAPixelHasNoSlope) {
  auto& tables = GetScanlineEdgeTables();
  const RectI clip(0, 0, 100, 100);
  tables.EnsureRows(10);
  for (int32_t r = 0; r < 10; ++r) {
    tables.Row(r).left_x = ScanlineEdgeTables::kNoLeft;
    tables.Row(r).right_x = ScanlineEdgeTables::kNoRight;
  }
  ScanEdge(P16(7.25, 3.45), P16(40.0, 3.54), clip);
  EXPECT_EQ(tables.Row(3).left_x, P16(7.25, 0).x);
  EXPECT_EQ(tables.Row(3).right_x, P16(7.25, 0).x);
  EXPECT_EQ(tables.Row(4).left_x, ScanlineEdgeTables::kNoLeft);
  // Walked upward the same edge gives the same row.
  tables.Row(3).left_x = ScanlineEdgeTables::kNoLeft;
  ScanEdge(P16(40.0, 3.54), P16(7.25, 3.45), clip);
  EXPECT_EQ(tables.Row(3).left_x, P16(7.25, 0).x);
}

TEST(ScanConvert, TrianglesAreQuadsWithARepeatedCorner) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(-5.0, 69.0);
  for (int i = 0; i < 200; ++i) {
    const PointI a = P16(pos(rng), pos(rng)), b = P16(pos(rng), pos(rng)), c = P16(pos(rng), pos(rng));
    // Edges under a tenth of a pixel high cross their row at their upper
    // end (no slope), which the exact test below does not model.
    auto flat = [](const PointI& p, const PointI& q) { return std::abs(p.y - q.y) < 6554; };
    if (flat(a, b) || flat(b, c) || flat(c, a)) continue;
    const auto g1 = Coverage(64, 64, a, b, c, a);
    EXPECT_EQ(g1, Coverage(64, 64, b, c, a, b));
    EXPECT_EQ(g1, Coverage(64, 64, c, a, b, b));
    // Against the exact centre-inside test, away from the boundaries.
    auto side = [](const PointI& p, const PointI& q, double x, double y) {
      return (q.x / 65536.0 - p.x / 65536.0) * (y - p.y / 65536.0) -
             (q.y / 65536.0 - p.y / 65536.0) * (x - p.x / 65536.0);
    };
    auto dist = [&](const PointI& p, const PointI& q, double x, double y) {
      const double len = std::hypot((q.x - p.x) / 65536.0, (q.y - p.y) / 65536.0);
      return len > 0 ? std::abs(side(p, q, x, y)) / len : 1e9;
    };
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        if (dist(a, b, cx, cy) < 0.01 || dist(b, c, cx, cy) < 0.01 || dist(c, a, cx, cy) < 0.01) continue;
        const double s1 = side(a, b, cx, cy), s2 = side(b, c, cx, cy), s3 = side(c, a, cx, cy);
        const bool inside = (s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0);
        ASSERT_EQ(Covered(g1, 64, x, y), inside) << "triangle " << i << " pixel " << x << "," << y;
      }
    }
  }
}

TEST(ScanConvert, ConcaveQuadsFillFromTheLeftmostToTheRightmostCrossing) {
  // An arrow head pointing up: row 15 crosses the outline four times; the
  // notch between the two inner crossings is filled too.
  const auto g = Coverage(40, 40, P16(20, 2), P16(35, 30), P16(20, 10), P16(5, 30));
  for (int32_t x = 0; x < 40; ++x) {
    const bool in = x >= 13 && x <= 26;  // outer crossings near 12.77 and 27.23 at y = 15.5
    EXPECT_EQ(Covered(g, 40, x, 15), in) << x;
  }
  EXPECT_TRUE(Covered(g, 40, 20, 25));  // inside the notch
}

TEST(ScanConvert, PolygonsOutsideTheClipYieldNothing) {
  const RectI clip(0, 10, 50, 20);
  int32_t top = 0, bottom = 0;
  SetupQuadEdges(clip, P16(5, 1), P16(20, 1), P16(20, 9), P16(5, 9), top, bottom);
  EXPECT_GT(top, bottom);
  auto g = Coverage(50, 40, P16(5, 25), P16(20, 25), P16(20, 35), P16(5, 35), &clip);
  EXPECT_EQ(CountCovered(g), 0);
  // Columns: cut to the clip.
  g = Coverage(50, 40, P16(-30, 12), P16(90, 12), P16(90, 14), P16(-30, 14), &clip);
  EXPECT_EQ(CountCovered(g), 2 * 50);
}

TEST(ScanConvert, SliversAndUnreachedRowsGiveNoSpan) {
  const RectI clip(0, 0, 100, 100);
  int32_t top, bottom, xs, xe, n;
  // Narrower than the sampling: both crossings round to the same pixel.
  SetupQuadEdges(clip, P16(10.1, 2), P16(10.3, 2), P16(10.35, 9), P16(10.15, 9), top, bottom);
  for (int32_t r = top; r <= bottom; ++r) EXPECT_FALSE(GetSpan(r, clip, xs, xe, n)) << r;
  // The row of the lowest point belongs to top..bottom but no edge reaches it.
  SetupQuadEdges(clip, P16(10, 2), P16(30, 2), P16(30, 9), P16(10, 9), top, bottom);
  EXPECT_EQ(bottom, 9);
  EXPECT_TRUE(GetSpan(8, clip, xs, xe, n));
  EXPECT_FALSE(GetSpan(9, clip, xs, xe, n));
  EXPECT_EQ(n, 0);
  // Rows the tables never held answer no span.
  EXPECT_FALSE(GetSpan(-1, clip, xs, xe, n));
  EXPECT_FALSE(GetSpan(1 << 30, clip, xs, xe, n));
}

TEST(ScanConvert, DestinationsLargerThanTheLogicalScreenWork) {
  // Rows beyond 599 and columns beyond 800 (the tables grow; empty rows hold
  // a true "no span" value rather than a column).
  const int32_t w = 1400, h = 1300;
  const auto g = Coverage(w, h, P16(850, 700), P16(1300, 650), P16(1350, 1250), P16(900, 1290));
  EXPECT_TRUE(Covered(g, w, 1000, 1000));
  EXPECT_TRUE(Covered(g, w, 1340, 1200));
  EXPECT_FALSE(Covered(g, w, 840, 1000));
  const RectI clip(0, 0, w, h);
  int32_t top, bottom, xs, xe, n;
  SetupQuadEdges(clip, P16(1000, 1000), P16(1200, 1000), P16(1200, 1100), P16(1000, 1100), top, bottom);
  ASSERT_TRUE(GetSpan(1050, clip, xs, xe, n));
  EXPECT_EQ(xs, 1000);
  EXPECT_EQ(xe, 1200);
  // Huge coordinates and a clip reaching above row 0 stay inside the tables.
  const RectI wild(-50, -50, 300, 200);
  auto g2 = Coverage(300, 200, P16(-30000, -30000), P16(30000, -30000), P16(30000, 30000), P16(-30000, 30000), &wild);
  EXPECT_EQ(CountCovered(g2), 300 * 200);
}

TEST(ScanConvert, AttributesAreSampledAtPixelCentres) {
  const RectI clip(0, 0, 64, 64);
  const TexCoord16 t1{0, 0}, t2{100 << 16, 0}, t3{100 << 16, 50 << 16}, t4{0, 50 << 16};
  int32_t top, bottom;
  // A 10 x 5 square mapped onto 100 x 50 texels: 10 texels per pixel.
  SetupQuadEdgesUV(clip, P16(10, 20), P16(20, 20), P16(20, 25), P16(10, 25), &t1, &t2, &t3, &t4, top, bottom);
  EXPECT_EQ(top, 20);
  int32_t xs, xe, u, v, du, dv, n;
  ASSERT_TRUE(GetSpanUV(22, clip, xs, xe, u, v, du, dv, n));
  EXPECT_EQ(xs, 10);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(du, 10 << 16);
  EXPECT_EQ(dv, 0);
  EXPECT_NEAR(u, 5 << 16, 2);
  EXPECT_NEAR(v, 25 << 16, 2);

  // Colours: a horizontal ramp of red from 0 to 200 over 20 pixels.
  SetupQuadEdgesColor(clip, P16(0, 0), P16(20, 0), P16(20, 4), P16(0, 4), 0xFF000000u, 0xFFC80000u, 0xFFC80000u,
                      0xFF000000u, top, bottom);
  int32_t r, g, b, a, dr, dg, db, da;
  ASSERT_TRUE(GetSpanColor(2, clip, xs, xe, r, g, b, a, dr, dg, db, da, n));
  EXPECT_EQ(n, 20);
  EXPECT_EQ(dr, 10 << 16);
  EXPECT_EQ(r, 5 << 16);
  EXPECT_EQ(a, 255 << 16);
  EXPECT_EQ(da, 0);
  EXPECT_EQ(g | b | dg | db, 0);

  // Both: the same numbers through the combined variant.
  SetupQuadEdgesUVColor(clip, P16(0, 0), P16(20, 0), P16(20, 4), P16(0, 4), &t1, &t2, &t3, &t4, 0xFF000000u,
                        0xFFC80000u, 0xFFC80000u, 0xFF000000u, top, bottom);
  ASSERT_TRUE(GetSpanUVColor(2, clip, xs, xe, u, v, du, dv, r, g, b, a, dr, dg, db, da, n));
  EXPECT_EQ(dr, 10 << 16);
  EXPECT_EQ(du, 5 << 16);
  // Clipping the span moves the first pixel's attributes with it.
  const RectI right_half(10, 0, 64, 64);
  ASSERT_TRUE(GetSpanColor(2, right_half, xs, xe, r, g, b, a, dr, dg, db, da, n));
  EXPECT_EQ(xs, 10);
  EXPECT_EQ(r, 105 << 16);
}

// Property: two random convex quads made by cutting a convex quad along a
// segment share that edge; every pixel of their union is covered once, and
// every row of the union is one unbroken run.
TEST(ScanConvert, QuadsSharingAnEdgeCoverTheirUnionOnce) {
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int32_t w = 96, h = 96;
  int checked_rows = 0;
  for (int iter = 0; iter < 400; ++iter) {
    const double cx = 20 + 56 * unit(rng), cy = 20 + 56 * unit(rng);
    const double rx = 5 + 40 * unit(rng), ry = 5 + 40 * unit(rng), turn = 6.283 * unit(rng);
    double ang[4];
    for (double& a : ang) a = 6.283 * unit(rng);
    std::sort(ang, ang + 4);
    PointI c[4];
    for (int i = 0; i < 4; ++i) {
      const double x = rx * std::cos(ang[i]), y = ry * std::sin(ang[i]);
      c[i] = P16(cx + x * std::cos(turn) - y * std::sin(turn), cy + x * std::sin(turn) + y * std::cos(turn));
    }
    // M on edge 0-1, N on edge 2-3 (exact 16.16 points shared by both quads).
    const double s = 0.1 + 0.8 * unit(rng), t = 0.1 + 0.8 * unit(rng);
    const PointI m{static_cast<int32_t>(c[0].x + (c[1].x - c[0].x) * s),
                   static_cast<int32_t>(c[0].y + (c[1].y - c[0].y) * s)};
    const PointI n{static_cast<int32_t>(c[2].x + (c[3].x - c[2].x) * t),
                   static_cast<int32_t>(c[2].y + (c[3].y - c[2].y) * t)};
    std::vector<int> g(static_cast<size_t>(w) * h, 0);
    if (iter % 2 == 0) {
      AddCoverage(g, w, h, c[0], m, n, c[3]);
      AddCoverage(g, w, h, m, c[1], c[2], n);
    } else {  // the other winding and other start corners
      AddCoverage(g, w, h, n, m, c[0], c[3]);
      AddCoverage(g, w, h, c[2], c[1], m, n);
    }
    for (int32_t y = 0; y < h; ++y) {
      int runs = 0;
      bool prev = false;
      for (int32_t x = 0; x < w; ++x) {
        const int k = g[static_cast<size_t>(y) * w + x];
        ASSERT_LE(k, 1) << "iteration " << iter << " pixel " << x << "," << y;
        if (k && !prev) ++runs;
        prev = k != 0;
      }
      ASSERT_LE(runs, 1) << "gap in row " << y << " of iteration " << iter;
      checked_rows += runs;
    }
  }
  EXPECT_GT(checked_rows, 1000);
}

}  // namespace

namespace {

void CheckSpanSteps();

// The span step against its rules worked out with the general rounding
// routines (RoundPixel, TruncToInt), and the spans of a whole
// quad at once against the spans row by row: random quads, some far
// outside the clip or huge, texture coordinates over the whole 32-bit range.
TEST(ScanConvert, TheSpanStepFollowsItsRulesRowByRowAndAllAtOnce) {
  const KernelPaths saved = GetKernelPaths();
  for (bool wide : {false, true}) {
    // All at once with the baseline code and, where the processor has it,
    // the 256-bit code.
    if (wide && !KernelWideAvailable()) continue;
    GetKernelPaths().wide = wide;
    SCOPED_TRACE(wide ? "256-bit code" : "baseline code");
    CheckSpanSteps();
  }
  GetKernelPaths() = saved;
}

void CheckSpanSteps() {
  std::mt19937 rng(2714);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<SpanUV> spans;
  int checked = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    const double reach = iter % 7 == 0 ? 40000.0 : iter % 3 == 0 ? 900.0 : 120.0;
    PointI p[4];
    TexCoord16 t[4];
    for (int i = 0; i < 4; ++i) {
      p[i] = P16(u(rng) * reach - reach / 4, u(rng) * reach - reach / 4);
      if (iter % 11 == 0) p[i].x = static_cast<int32_t>(rng());
      t[i] = iter % 2 ? TexCoord16{static_cast<int32_t>(rng()), static_cast<int32_t>(rng())}
                      : TexCoord16{P16(u(rng) * 500 - 50, 0).x, P16(u(rng) * 400 - 40, 0).x};
    }
    RectI clip(0, 0, 800, 600);
    if (iter % 5 == 0) clip = RectI(static_cast<int32_t>(u(rng) * 300) - 20, static_cast<int32_t>(u(rng) * 300) - 20, 400, 350);
    int32_t top = 0, bottom = -1;
    SetupQuadEdgesUV(clip, p[0], p[1], p[2], p[3], &t[0], &t[1], &t[2], &t[3], top, bottom);
    if (top > bottom) continue;
    spans.assign(static_cast<size_t>(bottom - top + 1), SpanUV{});
    const int32_t n = GetSpansUV(top, bottom, clip, spans.data());
    int32_t k = 0;
    for (int32_t row = top; row <= bottom; ++row) {
      int32_t xs, xe, uu, vv, du, dv, count;
      const bool has = GetSpanUV(row, clip, xs, xe, uu, vv, du, dv, count);
      // The rules.
      const ScanlineRow& r = GetScanlineEdgeTables().Row(row);
      bool expect = r.left_x <= r.right_x;
      int32_t mxs = 0, mcount = 0, mu = 0, mv = 0, mdu = 0, mdv = 0;
      if (expect) {
        const double xl = r.left_x / 65536.0, xr = r.right_x / 65536.0;
        const int32_t own = RoundPixel(xl);
        mxs = std::max(own, clip.left);
        mcount = std::min(RoundPixel(xr), clip.right) - mxs;
        expect = mcount > 0;
        const double width = xr - xl, inv = width >= 0.1 ? 1.0 / width : 0.0, at = own - xl + 0.5;
        auto step = [&](int32_t a, int32_t b) { return width >= 0.1 ? TruncToInt((double(b) - double(a)) * inv) : 0; };
        mdu = step(r.left_uv.x, r.right_uv.x);
        mdv = step(r.left_uv.y, r.right_uv.y);
        // At the centre of the row's own first pixel, then whole steps on to
        // the first pixel the clip lets through.
        auto first = [&](int32_t d, int32_t left) {
          return static_cast<int32_t>(static_cast<uint32_t>(TruncToInt(d * at + left)) +
                                      static_cast<uint32_t>(mxs - own) * static_cast<uint32_t>(d));
        };
        mu = first(mdu, r.left_uv.x);
        mv = first(mdv, r.left_uv.y);
      }
      ASSERT_EQ(has, expect) << "quad " << iter << " row " << row;
      if (!has) continue;
      ++checked;
      ASSERT_EQ(std::vector<int32_t>({xs, xe, count, uu, vv, du, dv}),
                std::vector<int32_t>({mxs, mxs + mcount, mcount, mu, mv, mdu, mdv}))
          << "quad " << iter << " row " << row;
      ASSERT_LT(k, n);
      const SpanUV& s = spans[static_cast<size_t>(k++)];
      ASSERT_EQ(std::vector<int32_t>({s.row, s.x_start, s.count, s.u, s.v, s.du, s.dv}),
                std::vector<int32_t>({row, xs, count, uu, vv, du, dv}))
          << "quad " << iter << " row " << row;
    }
    ASSERT_EQ(k, n) << "quad " << iter;
  }
  EXPECT_GT(checked, 100000);
}

}  // namespace

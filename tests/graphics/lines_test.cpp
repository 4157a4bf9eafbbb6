#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>

#include "graphics/Lines.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/KernelPaths.h"

namespace {
int CountNonZero(const PixelBuffer& b) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += b.GetPixel(x, y) != 0;
  return n;
}
}  // namespace

TEST(PutPixel, WritesOnlyInsideTheBuffer) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(4, 3, 0), 0);
  PutPixel(b, 4, 0, 0xFFFFFFFF);
  PutPixel(b, -1, 0, 0xFFFFFFFF);
  PutPixel(b, 0, 3, 0xFFFFFFFF);
  EXPECT_EQ(CountNonZero(b), 0);
  PutPixel(b, 3, 2, 0x01020304);
  EXPECT_EQ(b.GetPixel(3, 2), 0x01020304u);
  PixelBuffer none;
  PutPixel(none, 0, 0, 1);  // no pixels: nothing
}

TEST(ClipLine, CornerCasesAndInsideSegments) {
  const RectI r(0, 0, 10, 10);
  EXPECT_FALSE(ClipLine(-5, 4, 4, -5, r));  // passes outside the corner
  EXPECT_TRUE(ClipLine(-5, 5, 5, -5, r));   // touches pixel (0, 0)
  EXPECT_TRUE(ClipLine(2, 2, 3, 3, r));
  EXPECT_TRUE(ClipLine(-100, 5, 100, 5, r));
  EXPECT_FALSE(ClipLine(-100, 10, 100, 10, r));  // bottom is exclusive
  EXPECT_FALSE(ClipLine(10, -3, 10, 30, r));
  EXPECT_TRUE(ClipLine(9, -3, 9, 30, r));
  EXPECT_TRUE(ClipLine(5, 5, 5, 5, r));
  // Far-away coordinates do not overflow the products.
  EXPECT_TRUE(ClipLine(-2000000000, 5, 2000000000, 5, r));
  EXPECT_FALSE(ClipLine(-2000000000, -2000000000, 2000000000, -1900000000, r));
}

TEST(DrawLine, RoundsTheEndsAndDrawsBothEnds) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(20, 5, 0), 0);
  DrawLine(b, 0.4, 0.4, 10.4, 0.4, 0xFF00FF00);
  EXPECT_EQ(CountNonZero(b), 11);
  for (int x = 0; x <= 10; ++x) EXPECT_EQ(b.GetPixel(x, 0), 0xFF00FF00u);
  EXPECT_EQ(b.GetPixel(11, 0), 0u);
}

TEST(DrawLine, VerticalDiagonalAndClippedSpans) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(10, 10, 0), 0);
  DrawLine(b, 3, 20, 3, -4, 1);  // vertical, cut to the buffer
  EXPECT_EQ(CountNonZero(b), 10);
  b.Fill(0);
  DrawLine(b, 0, 9, 9, 0, 2);  // diagonal
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b.GetPixel(i, 9 - i), 2u);
  EXPECT_EQ(CountNonZero(b), 10);
  b.Fill(0);
  const RectI clip(2, 2, 5, 5);
  DrawLine(b, 0, 3, 9, 3, 3, &clip);
  EXPECT_EQ(CountNonZero(b), 3);
  EXPECT_EQ(b.GetPixel(2, 3), 3u);
  EXPECT_EQ(b.GetPixel(4, 3), 3u);
}

TEST(DrawLine, FlatAndSteepLinesStepOnePixelPerColumnOrRow) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(30, 30, 0), 0);
  DrawLine(b, 0, 0, 20, 5, 7);
  EXPECT_EQ(CountNonZero(b), 21);
  for (int x = 0; x <= 20; ++x) {
    int in_column = 0;
    for (int y = 0; y < 30; ++y) in_column += b.GetPixel(x, y) == 7;
    EXPECT_EQ(in_column, 1) << x;
  }
  EXPECT_EQ(b.GetPixel(0, 0), 7u);
  EXPECT_EQ(b.GetPixel(20, 5), 7u);
  b.Fill(0);
  DrawLine(b, 5, 25, 1, 2, 9);  // steep, given bottom to top
  EXPECT_EQ(CountNonZero(b), 24);
  EXPECT_EQ(b.GetPixel(1, 2), 9u);
  EXPECT_EQ(b.GetPixel(5, 25), 9u);
  // A line leaving the buffer writes nothing outside it (ASan checks).
  b.Fill(0);
  DrawLine(b, -50.2, -7.5, 80.7, 41.1, 5);
  DrawLine(b, 15, -100, 16, 200, 5);
  EXPECT_GT(CountNonZero(b), 0);
}

TEST(LerpArgb, MixesEveryChannelWithAShift) {
  EXPECT_EQ(LerpArgb(128, 255, 255, 255, 0xFF000000u, 127, 128), (((255 * 127 + 128 * 128) >> 8) << 24) | 0x7F7F7Fu);
}

TEST(DrawLineAntialiased, DiagonalSharesCoverageBetweenWalkAndCompanion) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(12, 12, 0), 0);
  DrawLineAntialiased(b, 0, 0, 10, 10, 0xFFFFFFFF);
  // Main pixels: weight 127 (colour 255 * 127 >> 8 = 126), alpha 255 * 127 >> 8.
  const uint32_t main = LerpArgb(255, 255, 255, 255, 0, 128, 127);
  const uint32_t companion = LerpArgb(128, 255, 255, 255, 0, 127, 128);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(b.GetPixel(i, i), main) << i;
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(b.GetPixel(i, i - 1), companion) << i;
}

TEST(DrawLineAntialiased, HorizontalAtHalfAlphaOverBlack) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(8, 3, 0xFF000000u), 0);
  DrawLineAntialiased(b, 6, 1, 1, 1, 0x80FFFFFFu);
  for (int x = 1; x <= 6; ++x) EXPECT_EQ(b.GetPixel(x, 1) & 0xFFFFFF, 0x7F7F7Fu) << x;
  EXPECT_EQ(b.GetPixel(0, 1), 0xFF000000u);
  EXPECT_EQ(b.GetPixel(7, 1), 0xFF000000u);
  // Opaque colour: the word itself.
  DrawLineAntialiased(b, 2, 0, 2, 2, 0xFF123456u);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(b.GetPixel(2, y), 0xFF123456u);
}

TEST(DrawLineAntialiased, ClippedWalkStaysInsideTheClip) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(20, 20, 0), 0);
  const RectI clip(5, 5, 10, 10);
  DrawLineAntialiased(b, -3, 0, 25, 17, 0xFFFFFFFF, &clip);
  DrawLineAntialiased(b, 0, 30, 7, -40, 0xFFFFFFFF, &clip);
  int inside = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      if (b.GetPixel(x, y) == 0) continue;
      EXPECT_TRUE(clip.PointInRect(x, y)) << x << "," << y;
      ++inside;
    }
  EXPECT_GT(inside, 0);
  const RectI far_clip(100, 100, 120, 120);
  b.Fill(0);
  DrawLineAntialiased(b, 0, 0, 19, 7, 0xFFFFFFFF, &far_clip);
  EXPECT_EQ(CountNonZero(b), 0);
}

// ---- Clipped draws against the whole walk ----
//
// Small models of the two walks written from their rules: every step of the
// whole line from its first point, each pixel kept when it lies in the
// buffer and the clip. A draw cut to any clip (a partial repaint, a tile)
// must paint exactly these pixels.

namespace {

void ModelLine(PixelBuffer& b, double x0, double y0, double x1, double y1, uint32_t colour, const RectI& clip) {
  auto put = [&](int64_t x, int64_t y) {
    if (x >= std::max(0, clip.left) && x < std::min(b.Width(), clip.right) && y >= std::max(0, clip.top) &&
        y < std::min(b.Height(), clip.bottom))
      b.Row(static_cast<int32_t>(y))[x] = colour;
  };
  int64_t X0 = static_cast<int64_t>(std::floor(x0 + 0.5)), Y0 = static_cast<int64_t>(std::floor(y0 + 0.5));
  int64_t X1 = static_cast<int64_t>(std::floor(x1 + 0.5)), Y1 = static_cast<int64_t>(std::floor(y1 + 0.5));
  const int64_t adx = std::llabs(X1 - X0), ady = std::llabs(Y1 - Y0);
  if (Y0 == Y1 || X0 == X1 || adx == ady) {
    const int64_t n = std::max(adx, ady);
    for (int64_t i = 0; i <= n; ++i)
      put(X0 + (X1 > X0 ? i : X1 < X0 ? -i : 0), Y0 + (Y1 > Y0 ? i : Y1 < Y0 ? -i : 0));
    return;
  }
  const bool flat = adx > ady;
  if (!flat) {
    std::swap(x0, y0);
    std::swap(x1, y1);
    std::swap(X0, Y0);
    std::swap(X1, Y1);
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(X0, X1);
  }
  const double dx = x1 - x0;
  if (!(dx >= 1.0)) return;
  const int64_t start = static_cast<int64_t>(std::trunc(y0 * 65536.0));
  const int64_t step = static_cast<int64_t>(std::trunc((y1 - y0) * 65536.0 / dx));
  int64_t acc = static_cast<int64_t>(std::trunc((X0 - x0 + 0.5) * step + start + 32768.0));
  for (int64_t X = X0; X <= X1; ++X, acc += step) {
    const int64_t Y = acc >> 16;
    if (flat) put(X, Y);
    else put(Y, X);
  }
}

void ModelAntialiased(PixelBuffer& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                      const RectI& clip) {
  const uint32_t ca = colour >> 24, cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
  auto inside = [&](int64_t x, int64_t y) {
    return x >= std::max(0, clip.left) && x < std::min(b.Width(), clip.right) && y >= std::max(0, clip.top) &&
           y < std::min(b.Height(), clip.bottom);
  };
  if (y0 == y1 || x0 == x1) {
    const int64_t n = std::max(std::llabs(int64_t{x1} - x0), std::llabs(int64_t{y1} - y0));
    for (int64_t i = 0; i <= n; ++i) {
      const int64_t x = x0 + (x1 > x0 ? i : x1 < x0 ? -i : 0), y = y0 + (y1 > y0 ? i : y1 < y0 ? -i : 0);
      if (!inside(x, y)) continue;
      uint32_t* p = b.Row(static_cast<int32_t>(y)) + x;
      *p = ca == 255 ? colour : LerpArgb(ca, cr, cg, cb, *p, 255 - ca, ca);
    }
    return;
  }
  const int64_t adx = std::llabs(int64_t{x1} - x0), ady = std::llabs(int64_t{y1} - y0);
  const int64_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  auto plot = [&](int64_t x, int64_t y, uint32_t a, uint32_t w) {
    if (!inside(x, y)) return;
    uint32_t* p = b.Row(static_cast<int32_t>(y)) + x;
    *p = LerpArgb(a, cr, cg, cb, *p, 255 - w, w);
  };
  int64_t x = x0, y = y0;
  const bool xmajor = adx >= ady;
  const int64_t M = xmajor ? adx : ady, m = xmajor ? ady : adx;
  int64_t e = -M;
  for (int64_t i = 0; i <= M; ++i) {
    const uint32_t w = static_cast<uint32_t>(((e + 2 * M) * static_cast<int64_t>(ca)) / (2 * M));
    plot(x, y, ca, w);
    if (xmajor) plot(x, y - sy, ca - w, ca - w);
    else plot(x - sx, y, ca - w, ca - w);
    if (xmajor) x += sx;
    else y += sy;
    e += 2 * m;
    if (e >= 0) {
      if (xmajor) y += sy;
      else x += sx;
      e -= 2 * M;
    }
  }
}

std::string FirstDifference(const PixelBuffer& a, const PixelBuffer& b) {
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y))
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

}  // namespace

// The antialiased line (112, 99)-(57, 61) is x-major going left and up: its
// first column's companion is (112, 100), one row below the segment, with
// weight ca - ((-55 + 110) * 255) / 110 = 128. A tile holding only rows from
// 100 down still gets it.
TEST(DrawLineAntialiased, TileBelowTheSegmentGetsTheCompanionPixel) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(160, 120, 0xFF000000u), 0);
  const RectI tile(100, 100, 150, 120);
  DrawLineAntialiased(b, 112, 99, 57, 61, 0xFFFFFFFFu, &tile);
  EXPECT_EQ(b.GetPixel(112, 100), LerpArgb(128, 255, 255, 255, 0xFF000000u, 127, 128));
}

// The hard line (30, 40)-(80, 65): flat, step 32768, the row of column X is
// (trunc((X - 30 + 0.5) * 32768 + 40 * 65536 + 32768)) >> 16, so column 49
// lies on row 50, in the tile below the one the segment between the ends
// crosses there.
TEST(DrawLine, TileTheSegmentMissesStillGetsTheWalksPixel) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(100, 100, 0), 0);
  const RectI tile(0, 50, 50, 100);
  DrawLine(b, 30, 40, 80, 65, 0xFF00FF00u, &tile);
  EXPECT_EQ(b.GetPixel(49, 50), 0xFF00FF00u);
  EXPECT_EQ(CountNonZero(b), 1);
}

// Random lines with ends inside, across and far beyond the buffer, drawn
// with random clips and cut into random tiles: every draw equals the whole
// walk of the model inside its clip, on the SIMD path (every other line) and
// on the plain one.
TEST(Lines, ClippedAndTiledDrawsEqualTheWholeWalk) {
  const KernelPaths saved = GetKernelPaths();
  std::mt19937 rng(11);
  auto real = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto num = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  int bad_hard = 0, bad_aa = 0;
  for (int iter = 0; iter < 2000; ++iter) {
    GetKernelPaths().simd = iter % 2 == 0;
    const double span = iter % 10 == 0 ? 5000.0 : 150.0;
    const bool whole = num(0, 2) == 0;
    auto coord = [&](double lo, double hi) { return whole ? std::floor(real(lo, hi)) : real(lo, hi); };
    const double x0 = coord(-span, 120 + span), y0 = coord(-span, 90 + span);
    const double x1 = coord(-span, 120 + span), y1 = coord(-span, 90 + span);
    const int32_t l = num(-10, 110), t = num(-10, 80);
    const RectI clip(l, t, l + num(1, 60), t + num(1, 60));
    const int32_t tw = num(1, 40), th = num(1, 40);
    const uint32_t colour = num(0, 2) == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
    const RectI all(-100000, -100000, 100000, 100000);

    PixelBuffer model, clipped, tiled;
    ASSERT_EQ(model.CreateFilled(120, 90, 0xFF204060u), 0);
    ASSERT_EQ(clipped.CreateFilled(120, 90, 0xFF204060u), 0);
    ASSERT_EQ(tiled.CreateFilled(120, 90, 0xFF204060u), 0);
    ModelLine(model, x0, y0, x1, y1, colour, clip);
    DrawLine(clipped, x0, y0, x1, y1, colour, &clip);
    for (int32_t top = 0; top < 90; top += th)
      for (int32_t left = 0; left < 120; left += tw) {
        const RectI cell(left, top, left + tw, top + th);
        DrawLine(tiled, x0, y0, x1, y1, colour, &cell);
      }
    PixelBuffer whole_model;
    ASSERT_EQ(whole_model.CreateFilled(120, 90, 0xFF204060u), 0);
    ModelLine(whole_model, x0, y0, x1, y1, colour, all);
    std::string d = FirstDifference(model, clipped);
    if (d.empty()) d = FirstDifference(whole_model, tiled);
    if (!d.empty() && ++bad_hard <= 5)
      ADD_FAILURE() << "hard line (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ") clip " << clip.left
                    << "," << clip.top << "," << clip.right << "," << clip.bottom << " tiles " << tw << "x" << th
                    << ": first difference at " << d;

    const int32_t ix0 = static_cast<int32_t>(x0), iy0 = static_cast<int32_t>(y0);
    const int32_t ix1 = static_cast<int32_t>(x1), iy1 = static_cast<int32_t>(y1);
    model.Fill(0xFF204060u);
    clipped.Fill(0xFF204060u);
    tiled.Fill(0xFF204060u);
    whole_model.Fill(0xFF204060u);
    ModelAntialiased(model, ix0, iy0, ix1, iy1, colour, clip);
    ModelAntialiased(whole_model, ix0, iy0, ix1, iy1, colour, all);
    DrawLineAntialiased(clipped, ix0, iy0, ix1, iy1, colour, &clip);
    for (int32_t top = 0; top < 90; top += th)
      for (int32_t left = 0; left < 120; left += tw) {
        const RectI cell(left, top, left + tw, top + th);
        DrawLineAntialiased(tiled, ix0, iy0, ix1, iy1, colour, &cell);
      }
    d = FirstDifference(model, clipped);
    if (d.empty()) d = FirstDifference(whole_model, tiled);
    if (!d.empty() && ++bad_aa <= 5)
      ADD_FAILURE() << "antialiased line (" << ix0 << ", " << iy0 << ")-(" << ix1 << ", " << iy1 << ") clip "
                    << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom << " tiles " << tw
                    << "x" << th << ": first difference at " << d;
  }
  GetKernelPaths() = saved;
  EXPECT_EQ(bad_hard, 0);
  EXPECT_EQ(bad_aa, 0);
}

// A line four billion columns long that crosses the buffer: the walk is
// worked out where it enters the clip. Two rows over 4e9 columns: at column
// 0 (step 2e9) k = (8e9 + 4e9) / 8e9 = 1 minor step has been taken and the
// error is -4e9, so row 1 gets weight ((-4e9 + 8e9) * 255) / 8e9 = 127 and
// row 0 the companion's 128; the columns near it alike.
TEST(DrawLineAntialiased, FarEndsAreWorkedOutWhereTheWalkEntersTheClip) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(16, 4, 0xFF000000u), 0);
  DrawLineAntialiased(b, -2000000000, 0, 2000000000, 2, 0xFFFFFFFFu);
  for (int32_t x = 0; x < 16; ++x) {
    EXPECT_EQ(b.GetPixel(x, 1), LerpArgb(255, 255, 255, 255, 0xFF000000u, 128, 127)) << x;
    EXPECT_EQ(b.GetPixel(x, 0), LerpArgb(128, 255, 255, 255, 0xFF000000u, 127, 128)) << x;
    EXPECT_EQ(b.GetPixel(x, 2), 0xFF000000u) << x;
  }
}

// Long antialiased lines in every direction, as a rain of lines from the
// middle draws them: starting inside, leaving the buffer or the clip across
// v (so the walk's two pixels lie inside over one stretch of it and one of
// them outside before or after), with any alpha; on the SIMD path and on the
// plain one, each line equal to the model's walk.
TEST(DrawLineAntialiased, LongLinesInEveryDirectionMatchTheModel) {
  const KernelPaths saved = GetKernelPaths();
  std::mt19937 rng(29);
  auto num = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const RectI clips[] = {RectI(-1000, -1000, 1000, 1000), RectI(1, 1, 319, 239), RectI(40, 70, 300, 71),
                         RectI(70, 20, 71, 200), RectI(100, 60, 230, 190)};
  int bad = 0;
  for (int iter = 0; iter < 600; ++iter) {
    GetKernelPaths().simd = iter % 2 == 0;
    const int32_t x0 = num(100, 220), y0 = num(80, 160);
    const int32_t x1 = x0 + num(-300, 300), y1 = y0 + num(-300, 300);
    const uint32_t colour = static_cast<uint32_t>(num(0, 255)) << 24 | (static_cast<uint32_t>(rng()) & 0xFFFFFF);
    const RectI& clip = clips[iter % 5];
    PixelBuffer model, drawn;
    ASSERT_EQ(model.CreateFilled(320, 240, 0xFF204060u), 0);
    ASSERT_EQ(drawn.CreateFilled(320, 240, 0xFF204060u), 0);
    ModelAntialiased(model, x0, y0, x1, y1, colour, clip);
    DrawLineAntialiased(drawn, x0, y0, x1, y1, colour, &clip);
    const std::string d = FirstDifference(model, drawn);
    if (!d.empty() && ++bad <= 5)
      ADD_FAILURE() << "line (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ") colour " << std::hex << colour
                    << std::dec << " clip " << clip.left << "," << clip.top << "," << clip.right << ","
                    << clip.bottom << (iter % 2 == 0 ? " SIMD" : " plain") << ": first difference at " << d;
  }
  GetKernelPaths() = saved;
  EXPECT_EQ(bad, 0);
}

#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/Lines.h"
#include "graphics/PixelBuffer.h"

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

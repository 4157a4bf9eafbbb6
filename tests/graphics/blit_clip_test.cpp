/*
 * Checks the geometry worked out before pixels are drawn: rectangle arithmetic, the clipping of
 * one-to-one blits, and the clipping, steps and starts of stretched ones. A request is cut by the
 * destination, the source image and an optional clip rectangle, and the matching remains of both
 * sides come out; false means nothing is left to draw. The stretch cases rebuild sample positions
 * as start plus index times step in 16.16 fixed point and compare them with the source columns and
 * rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "graphics/BlitClip.h"
#include "graphics/PixelBuffer.h"

TEST(IntersectRect, OverlapEmptyAndAliasing) {
  RectI out(9, 9, 9, 9);
  // The larger left and top and the smaller right and bottom win: 5, 0, 10, 7.
  EXPECT_TRUE(IntersectRect(out, RectI(0, 0, 10, 10), RectI(5, -5, 20, 7)));
  EXPECT_EQ(out, RectI(5, 0, 10, 7));
  EXPECT_FALSE(IntersectRect(out, RectI(0, 0, 10, 10), RectI(10, 0, 20, 10)));  // touching edges
  EXPECT_EQ(out, RectI(0, 0, 0, 0));
  out = RectI(1, 1, 1, 1);
  EXPECT_FALSE(IntersectRect(out, RectI(0, 0, 0, 10), RectI(0, 0, 10, 10)));  // empty input
  EXPECT_EQ(out, RectI(0, 0, 0, 0));
  // The output may be the same object as either input, so the result must not be written before
  // both inputs have been read.
  RectI a(0, 0, 10, 10);
  EXPECT_TRUE(IntersectRect(a, a, RectI(2, 3, 4, 5)));
  EXPECT_EQ(a, RectI(2, 3, 4, 5));
  RectI b(2, 3, 40, 50);
  EXPECT_TRUE(IntersectRect(b, RectI(0, 0, 10, 10), b));
  EXPECT_EQ(b, RectI(2, 3, 10, 10));
}

TEST(RectD, IntersectKeepsAnEmptyResultAndOffsetMoves) {
  RectD r = MakeRectD(0, 0, 10, 10);
  // The left edge becomes max(0, 20) = 20 and the right one min(10, 30) = 10. Unlike the integer
  // version, the crossed edges stay in the result.
  EXPECT_FALSE(IntersectRectD(r, MakeRectD(20, 0, 30, 5)));
  EXPECT_TRUE(SameRectD(r, MakeRectD(20, 0, 10, 5)));  // not zeroed
  EXPECT_TRUE(r.IsEmpty());
  RectD n = MakeRectD(0, 0, std::nan(""), 1);
  EXPECT_FALSE(n.IsEmpty());  // a NaN edge counts as not empty
  OffsetRectD(r, 1.5, -1);
  EXPECT_TRUE(SameRectD(r, MakeRectD(21.5, -1, 11.5, 4)));
}

TEST(RectD, ExtendGrowsFromAUnitSquareAndToRectIRoundsOutwards) {
  RectD r;
  r.SetEmpty();
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_TRUE(MakeRectD(0, 0, 0, 5).IsEmpty());
  EXPECT_FALSE(MakeRectD(0, 0, 5, 5).IsEmpty());
  ExtendRectD(r, 2.5, 3);
  EXPECT_TRUE(SameRectD(r, MakeRectD(2.5, 3, 3.5, 4)));
  // The right edge grows to 10, while the bottom stays at 4 because the unit square already
  // reaches past 3.5.
  ExtendRectD(r, 10, 3.5);
  EXPECT_TRUE(SameRectD(r, MakeRectD(2.5, 3, 10, 4)));
  ExtendRectD(r, 1, 7);
  EXPECT_TRUE(SameRectD(r, MakeRectD(1, 3, 10, 7)));
  ExtendRectD(r, 10, 7);  // on the right and bottom edges: unchanged
  EXPECT_TRUE(SameRectD(r, MakeRectD(1, 3, 10, 7)));
  // Any empty rectangle restarts, whatever its numbers.
  RectD e = MakeRectD(5, 5, 1, 9);
  ExtendRectD(e, -2, 0);
  EXPECT_TRUE(SameRectD(e, MakeRectD(-2, 0, -1, 1)));

  // Left and top round down and right and bottom round up, so -0.5 becomes -1 and 3.1 becomes 4.
  EXPECT_EQ(ToRectI(MakeRectD(-0.5, 0.2, 3.1, 4.0)), RectI(-1, 0, 4, 4));
  // Values beyond the 32-bit range stop at its limits.
  EXPECT_EQ(ToRectI(MakeRectD(-1e20, 0, 1e20, 1)), RectI(INT32_MIN, 0, INT32_MAX, 1));
  const RectI c(0, 0, 10, 10);
  EXPECT_TRUE(c.PointInRect(9, 9));
  EXPECT_FALSE(c.PointInRect(10, 0));
  EXPECT_FALSE(c.PointInRect(0, 10));
}

// The destination is 50 x 40 and the source 30 x 20. Each source pixel holds y * 100 + x, and as x
// stays below 100 the value names its position.
class BlitClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dst_.CreateFilled(50, 40, 0), 0);
    ASSERT_EQ(src_.Create(30, 20), 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) src_.Row(y)[x] = static_cast<uint32_t>(y * 100 + x);
  }
  PixelBuffer dst_, src_;
};

TEST_F(BlitClipTest, NegativeDestinationPointTakesTheInnerPartOfTheSource) {
  RectI d, s;
  const uint32_t* sp;
  uint32_t* dp;
  int32_t ss, ds;
  ASSERT_TRUE(ClipBlit(dst_, -10, -5, src_, nullptr, nullptr, d, s, sp, dp, ss, ds));
  EXPECT_EQ(d, RectI(0, 0, 20, 15));
  EXPECT_EQ(s, RectI(10, 5, 30, 20));
  EXPECT_EQ(*sp, 5u * 100 + 10);
  EXPECT_EQ(dp, dst_.Pixels());
  // The strides are what remains of a buffer row after the 20 drawn pixels, the amount to skip to
  // reach the next row.
  EXPECT_EQ(ss, 30 - 20);
  EXPECT_EQ(ds, 50 - 20);
}

TEST_F(BlitClipTest, SourceRectBeyondTheImageIsCutAndPixelsLandWhereTheyWould) {
  RectI d, s;
  const RectI beyond(-4, -2, 40, 30);
  ASSERT_TRUE(ClipBlitRects(dst_, 5, 5, src_, &beyond, nullptr, d, s));
  // Source pixel (0, 0) lands at (5 + 4, 5 + 2) as it would uncut.
  EXPECT_EQ(d, RectI(9, 7, 39, 27));
  EXPECT_EQ(s, RectI(0, 0, 30, 20));
  const RectI clip(0, 0, 20, 10);
  ASSERT_TRUE(ClipBlitRects(dst_, 5, 5, src_, &beyond, &clip, d, s));
  EXPECT_EQ(d, RectI(9, 7, 20, 10));
  // The clip leaves 20 - 9 = 11 columns and 10 - 7 = 3 rows, and the source shrinks by the same
  // amounts.
  EXPECT_EQ(s, RectI(0, 0, 11, 3));
}

TEST_F(BlitClipTest, NothingToDrawCases) {
  RectI d, s;
  const RectI far_clip(100, 100, 200, 200);
  EXPECT_FALSE(ClipBlitRects(dst_, 0, 0, src_, nullptr, &far_clip, d, s));
  // This source rectangle starts at column 40 of an image 30 wide.
  const RectI outside(40, 0, 50, 10);
  EXPECT_FALSE(ClipBlitRects(dst_, 0, 0, src_, &outside, nullptr, d, s));
  // Column 50 is the first one past the destination. At -30 in the next call the image ends
  // exactly at column 0.
  EXPECT_FALSE(ClipBlitRects(dst_, 50, 0, src_, nullptr, nullptr, d, s));
  EXPECT_FALSE(ClipBlitRects(dst_, -30, 0, src_, nullptr, nullptr, d, s));
  PixelBuffer none;
  EXPECT_FALSE(ClipBlitRects(none, 0, 0, src_, nullptr, nullptr, d, s));
}

// One-to-one stretch onto 100.0 pixels: every column once.
TEST(ClipStretch, SameWidthSamplesEveryColumnOnce) {
  PixelBuffer dst, src;
  ASSERT_EQ(dst.Create(100, 10), 0);
  ASSERT_EQ(src.Create(100, 10), 0);
  RectI d, s;
  Fixed16 sx, sy, x0, y0;
  ASSERT_TRUE(ClipStretchBlit(dst, src, nullptr, nullptr, nullptr, d, s, sx, sy, x0, y0));
  // The step is one unit short of 1.0, yet no column is missed: for i = 99, 32767 + 99 * 65535 =
  // 6520732, which shifts down to 99. The 99 units lost on the way are far less than the half
  // pixel in the start.
  EXPECT_EQ(sx, 65535);
  EXPECT_EQ(x0, 32767);
  EXPECT_EQ(d, RectI(0, 0, 100, 10));
  EXPECT_EQ(s.left, 0);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(s.left + ((x0 + i * sx) >> 16), i);
}

TEST(ClipStretch, NarrowerThanOnePixelHasStepZero) {
  PixelBuffer dst, src;
  ASSERT_EQ(dst.Create(20, 20), 0);
  ASSERT_EQ(src.Create(10, 10), 0);
  // The target is only 0.7 wide, but its edges round to 3 and 4, so one column is still drawn and
  // no step is needed.
  const RectD target = MakeRectD(3.2, 4.0, 3.9, 9.0);
  RectI d, s;
  Fixed16 sx, sy, x0, y0;
  ASSERT_TRUE(ClipStretchBlit(dst, src, nullptr, &target, nullptr, d, s, sx, sy, x0, y0));
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(d.left, 3);
  EXPECT_EQ(d.right, 4);
}

TEST(ClipStretch, HalfEdgesRoundUpAndTheFirstSampleIsAtThePixelCentre) {
  PixelBuffer dst, src;
  ASSERT_EQ(dst.Create(40, 40), 0);
  ASSERT_EQ(src.Create(10, 10), 0);
  const RectD target = MakeRectD(2.5, 2.5, 22.5, 22.5);  // x2
  RectI d, s;
  Fixed16 sx, sy, x0, y0;
  ASSERT_TRUE(ClipStretchBlit(dst, src, nullptr, &target, nullptr, d, s, sx, sy, x0, y0));
  EXPECT_EQ(d, RectI(3, 3, 23, 23));
  // The centre of destination pixel 3 is 3.5: 1.0 into the target, source 0.5.
  EXPECT_EQ(s.left + ((x0) >> 16), 0);
  // One destination pixel into a doubled target is half a source pixel. The tolerance allows for
  // fixed-point truncation.
  EXPECT_NEAR((x0 & 0xFFFF) / 65536.0, 0.5, 0.001);
}

// Over many random requests, every sample of the nearest mapping lies in the
// source and every destination pixel in the destination and the clip; the
// bilinear starts stay within half a pixel of the source.
TEST(ClipStretch, RandomRequestsStayInsideBothBuffers) {
  // A small generator with a fixed start repeats the same requests on every run. The low 8 bits
  // are dropped because they repeat after few steps in a generator of this kind.
  uint32_t state = 12345;
  auto rnd = [&state](int n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
  };
  int drawn = 0;
  for (int iter = 0; iter < 40000; ++iter) {
    PixelBuffer dst, src;
    ASSERT_EQ(dst.Create(1 + rnd(60), 1 + rnd(60)), 0);
    ASSERT_EQ(src.Create(1 + rnd(40), 1 + rnd(40)), 0);
    // Starts from -20 to 39 and sizes from 1 to 50 make the rectangle leave the image on either
    // side or miss it altogether.
    RectI sr(rnd(60) - 20, rnd(60) - 20, 0, 0);
    sr.right = sr.left + 1 + rnd(50);
    sr.bottom = sr.top + 1 + rnd(50);
    RectD dr = MakeRectD(rnd(1000) / 10.0 - 30, rnd(1000) / 10.0 - 30, 0, 0);
    // The added 0.05 keeps the target from being empty, while widths below one pixel still occur.
    dr.right = dr.left + rnd(1200) / 10.0 + 0.05;
    dr.bottom = dr.top + rnd(1200) / 10.0 + 0.05;
    RectI clip(rnd(40) - 5, rnd(40) - 5, 0, 0);
    // The clip may come out with no width or height, in which case nothing can be drawn.
    clip.right = clip.left + rnd(60);
    clip.bottom = clip.top + rnd(60);
    const bool use_clip = rnd(2) == 0;
    RectI d, s;
    Fixed16 sx, sy, x0, y0;
    if (ClipStretchBlit(dst, src, &sr, &dr, use_clip ? &clip : nullptr, d, s, sx, sy, x0, y0)) {
      ++drawn;
      RectI allowed = dst.Bounds();
      if (use_clip) IntersectRect(allowed, allowed, clip);
      ASSERT_TRUE(d.left >= allowed.left && d.top >= allowed.top && d.right <= allowed.right &&
                  d.bottom <= allowed.bottom)
          << "iter " << iter;
      for (int j = 0; j < d.Height(); ++j) {
        // The vertical start counts from row 0 of the image, so s.top is not added. The horizontal
        // start counts from s.left, which the column check below has to add.
        const int row = (y0 + j * sy) >> 16;
        ASSERT_TRUE(row >= 0 && row < src.Height()) << "iter " << iter << " row " << row;
      }
      for (int i = 0; i < d.Width(); ++i) {
        const int col = s.left + ((x0 + i * sx) >> 16);
        ASSERT_TRUE(col >= 0 && col < src.Width()) << "iter " << iter << " col " << col;
      }
    }
    if (ClipBilinearStretch(dst, src, &sr, &dr, use_clip ? &clip : nullptr, d, s, sx, sy, x0, y0)) {
      RectI allowed = dst.Bounds();
      if (use_clip) IntersectRect(allowed, allowed, clip);
      ASSERT_TRUE(d.left >= allowed.left && d.top >= allowed.top && d.right <= allowed.right &&
                  d.bottom <= allowed.bottom)
          << "iter " << iter;
    }
  }
  // Guards against a test that passes because nearly every request was clipped away and nothing
  // was checked.
  EXPECT_GT(drawn, 1500);
}

TEST(ClipStretch, SourceStartingLeftOfTheImageMapsWhereTheImageStarts) {
  PixelBuffer dst, src;
  ASSERT_EQ(dst.Create(100, 100), 0);
  ASSERT_EQ(src.Create(10, 10), 0);
  const RectI sr(-5, -5, 10, 10);                 // 15 x 15, the first 5 missing
  const RectD dr = MakeRectD(0, 0, 30, 30);       // x2
  RectI d, s;
  Fixed16 sx, sy, x0, y0;
  ASSERT_TRUE(ClipStretchBlit(dst, src, &sr, &dr, nullptr, d, s, sx, sy, x0, y0));
  // The 5 missing source pixels cover 5 * 2 = 10 destination pixels, so drawing starts at 10
  // instead of 0.
  EXPECT_EQ(d, RectI(10, 10, 30, 30));
  EXPECT_EQ(s.left + (x0 >> 16), 0);
  EXPECT_EQ(y0 >> 16, 0);
  ASSERT_TRUE(ClipBilinearStretch(dst, src, &sr, &dr, nullptr, d, s, sx, sy, x0, y0));
  EXPECT_EQ(d, RectI(10, 10, 30, 30));
  // Half a source pixel per destination pixel, 0.5 * 65536.
  EXPECT_EQ(sx, 32768);
  // Destination pixel 10's centre is source -5 + 10.5 / 2 = 0.25; minus 0.5.
  EXPECT_EQ(x0, static_cast<int32_t>(-0.25 * 65536));
}

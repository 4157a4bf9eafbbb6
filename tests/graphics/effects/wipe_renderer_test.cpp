// WipeRenderer: refusals, the work range, the drawing steps, colour wipes and
// tints, and the program's rand() generator that seeds it.
#include <gtest/gtest.h>

#include <string>

#include "core/CRand.h"
#include "graphics/effects/WipeRenderer.h"
#include "graphics/effects/wipe_fixture_support.h"
#include "graphics/kernels/BlendMode.h"

namespace {

TEST(CRand, ClassicSequenceAndSeeding) {
  CRand g;
  EXPECT_EQ(g.Next(), 16838);
  EXPECT_EQ(g.Next(), 5758);
  EXPECT_EQ(g.Next(), 10113);
  EXPECT_EQ(g.Next(), 17515);
  // Seeding with 1 gives the same start as a generator built without a seed.
  g.Seed(1);
  EXPECT_EQ(g.Next(), 16838);
  CRand h(12345);
  for (int i = 0; i < 1000; ++i) {
    const int32_t v = h.Next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, CRand::kMax);
  }
  // The renderer draws its seed from the program-wide generator.
  CRand::Runtime().Seed(1);
  // Built without a seed, the renderer takes the next number of that generator, so the reseeding
  // has to come first: 16838 is the first number after Seed(1).
  WipeRenderer r;
  EXPECT_EQ(r.seed(), 16838u);
}

TEST(WipeRenderer, RefusalsDrawNothing) {
  PixelBuffer target, image;
  target.CreateFilled(20, 20, 0);
  MakeCoordPicture(image, 10, 10);
  Transform2D t;
  const RectI rect(0, 0, 10, 10);
  WipeRenderer r(1);
  // The last argument is an opacity when there is an image and an ARGB colour when there is none.
  // Refused are progress outside 0 to 1, opacity 0, a colour whose alpha is 0 even if its other
  // bits are set, a colour wipe without a rectangle to give its size, and a null target. Opacity 1
  // still passes.
  EXPECT_FALSE(r.Setup(&target, t, &image, nullptr, nullptr, -0.01, kBlendNormal, 0, 0xFFFFFFFF, 255));
  EXPECT_FALSE(r.Setup(&target, t, &image, nullptr, nullptr, 1.01, kBlendNormal, 0, 0xFFFFFFFF, 255));
  EXPECT_FALSE(r.Setup(&target, t, &image, nullptr, nullptr, 0.5, kBlendNormal, 0, 0xFFFFFFFF, 0));
  EXPECT_FALSE(r.Setup(&target, t, nullptr, &rect, nullptr, 0.5, kBlendNormal, 0, 0x00FFFFFF, 0x00FFFFFF));
  EXPECT_FALSE(r.Setup(&target, t, nullptr, nullptr, nullptr, 0.5, kBlendNormal, 0, 0xFFFF0000, 0xFFFF0000));
  EXPECT_FALSE(r.Setup(nullptr, t, &image, nullptr, nullptr, 0.5, kBlendNormal, 0, 0xFFFFFFFF, 255));
  EXPECT_TRUE(r.Setup(&target, t, &image, nullptr, nullptr, 0.5, kBlendNormal, 0, 0xFFFFFFFF, 1));
  // Draw returns false although the target changes: at progress 0 it puts down the whole picture
  // itself, so false does not mean that nothing was drawn.
  EXPECT_FALSE(r.Draw(&target, t, &image, nullptr, nullptr, 0.0, kBlendNormal, 0, 0xFFFFFFFF, 255));
  EXPECT_EQ(target.GetPixel(9, 9), CoordPixel(9, 9));  // progress 0 drew the whole picture
  EXPECT_EQ(target.GetPixel(10, 10), 0u);
}

TEST(WipeRenderer, WorkRangeFollowsATranslatedClip) {
  PixelBuffer target, image;
  target.CreateFilled(800, 600, 0);
  MakeCoordPicture(image, 800, 600);
  const RectI clip(0, 0, 800, 600);
  Transform2D t;
  t.SetTranslation(100, 50);
  WipeRenderer r(1);
  ASSERT_TRUE(r.Setup(&target, t, &image, nullptr, &clip, 0.5, kBlendNormal, 0, 0xFFFFFFFF, 255));
  // The work range is counted from the picture's top-left corner, so the clip moves by (-100,
  // -50): right 800 - 100 = 700, bottom 600 - 50 = 550, while left and top stop at 0.
  EXPECT_EQ(RectI(r.WorkX0(), r.WorkY0(), r.WorkX1(), r.WorkY1()), RectI(0, 0, 700, 550));
  // With a rotation the clip does not narrow the range, which stays the whole 800 x 600 picture.
  Placement2D rotated(100, 50, 1.0, 1.0, 1.0, 30.0);
  ASSERT_TRUE(r.Setup(&target, rotated.GetTransform(), &image, nullptr, &clip, 0.5, kBlendNormal, 0, 0xFFFFFFFF, 255));
  EXPECT_EQ(RectI(r.WorkX0(), r.WorkY0(), r.WorkX1(), r.WorkY1()), RectI(0, 0, 800, 600));
}

TEST(WipeRenderer, StepsDrawTheirPieces) {
  WipeScene s(40, 30, 20, 10, 5, 5);
  WipeRenderer r(1);
  const RectI src(0, 0, 20, 10);
  // Clears the target and sets up again before each step, so a count belongs to that step alone.
  // The steps take picture coordinates; the placement adds 5 on both axes.
  auto setup = [&] {
    s.target.Fill(0);
    ASSERT_TRUE(r.Setup(&s.target, s.transform, &s.image, &src, nullptr, 0.5, kBlendNormal, 0, 0xFFFFFFFF, 255));
  };
  setup();
  // Left, top, width, height: the region runs from -5 to 5 on both axes and the picture starts at
  // 0, so 5 x 5 = 25 pixels remain.
  r.DrawRegion(-5, -5, 10, 10);
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 40, 30)), 25);
  EXPECT_EQ(s.target.GetPixel(5, 5), CoordPixel(0, 0));
  setup();
  // Columns 18 to 27 are asked for, but the picture is 20 wide, which leaves 2.
  r.DrawRegion(18, 0, 10, 1);
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 40, 30)), 2);
  setup();
  // Row 3 from column -4, 10 wide: only columns 0 to 5 lie in the picture.
  r.DrawRowSpan(3, -4, 10);
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 40, 30)), 6);
  EXPECT_EQ(s.target.GetPixel(5, 8), CoordPixel(0, 3));
  setup();
  // The first number is the row drawn to, the second the picture row it is taken from.
  r.DrawRowFrom(2, 7);
  EXPECT_EQ(s.target.GetPixel(5 + 4, 5 + 2), CoordPixel(4, 7));
  setup();
  // Moving the column up by 2 puts its row 2 at the picture's top edge. All 10 pixels still count,
  // because the two above that edge land on target rows 3 and 4.
  r.DrawColumnShifted(3, -2);
  EXPECT_EQ(s.target.GetPixel(8, 5), CoordPixel(3, 2));
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 40, 30)), 10);
  setup();
  r.DrawColumnScaled(4, 2.0);  // 20 high, from y = -5
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 40, 30)), 20);
  EXPECT_EQ(SourceY(s.target.GetPixel(9, 0)), 0);
  EXPECT_EQ(SourceY(s.target.GetPixel(9, 19)), 9);
}

TEST(WipeRenderer, ColourWipesAndTints) {
  PixelBuffer target;
  target.CreateFilled(10, 10, 0xFF000000);
  Transform2D t;
  const RectI rect(0, 0, 10, 10);
  WipeRenderer r(1);
  FindWipeShape("LinearDown")(r, &target, t, nullptr, &rect, nullptr, 0.5, kBlendNormal, 0, 0x80FF0000, 0x80FF0000);
  EXPECT_EQ(target.GetPixel(3, 2), 0xFF000000u);
  const uint32_t red = (target.GetPixel(3, 7) >> 16) & 0xFF;
  // Red 255 at alpha 0x80 over black gives about 128, with room for rounding. The tint argument
  // holds the same translucent value; applying it as well would bring red down to about 64.
  EXPECT_GE(red, 126u);
  EXPECT_LE(red, 129u);
  EXPECT_EQ(target.GetPixel(3, 7) & 0xFFFF, 0u);
  target.Fill(0xFF000000);
  FindWipeShape("LinearDown")(r, &target, t, nullptr, &rect, nullptr, 0.5, kBlendNormal, 0, 0x00FFFFFF, 0x00FFFFFF);
  EXPECT_EQ(target.GetPixel(3, 7), 0xFF000000u);

  // An unscaled piece carries the tint, a stretched one does not.
  PixelBuffer image;
  image.CreateFilled(10, 10, 0xFFFFFFFF);
  target.Fill(0xFF000000);
  FindWipeShape("LinearDown")(r, &target, t, &image, nullptr, nullptr, 0.5, kBlendNormal, 0, 0xFF0000FF, 255);
  EXPECT_EQ(target.GetPixel(3, 7) & 0x00FFFF00, 0u);  // multiplied by blue
  EXPECT_GE(target.GetPixel(3, 7) & 0xFF, 254u);
  target.Fill(0xFF000000);
  FindWipeShape("FatH")(r, &target, t, &image, nullptr, nullptr, 0.5, kBlendNormal, 0, 0xFF0000FF, 255);
  // Still white: the blue tint would have cleared red and green.
  EXPECT_EQ(target.GetPixel(5, 5) & 0x00FFFFFF, 0x00FFFFFFu);
}

}  // namespace

namespace {

// The regular dither's pixels one by one, from its rule: pixel (x, y) of the
// work range is drawn when its threshold exceeds trunc(256 p).
void DrawDitherRegularPixels(WipeRenderer& r, double p) {
  // The place within a 4 x 4 cell gives the high part of the threshold and the cell's place among
  // 4 x 4 cells the low part, so a 16 x 16 tile holds each value from 0 to 255 once. With p = 0.5
  // the limit is 128: pixel (1, 0) has 8 * 16 + 0 = 128 and is skipped, pixel (5, 0) has 8 * 16 +
  // 8 = 136 and is drawn. The renderer must be set up first, since the loops read its work range.
  static constexpr int32_t kB[16] = {0, 8, 3, 11, 12, 4, 15, 7, 2, 10, 1, 9, 14, 6, 13, 5};
  const int32_t th = static_cast<int32_t>(256 * p);
  for (int32_t y = r.WorkY0(); y < r.WorkY1(); ++y)
    for (int32_t x = r.WorkX0(); x < r.WorkX1(); ++x)
      if (kB[(x % 4) + 4 * (y % 4)] * 16 + kB[((x / 4) % 4) + 4 * ((y / 4) % 4)] > th) r.DrawPixel(x, y);
}

// The regular dither as a colour wipe, and through a rotated, scaled
// placement (no batching there), as its single pixels; wide enough for
// several repeats of its 16-pixel rows and several blocks of rows.
TEST(WipeRenderer, DitherRegularColourAndTurnedMatchSinglePixels) {
  PixelBuffer image, shape_out, single;
  image.Create(90, 70);
  image.SetHasAlpha(true);
  uint32_t s = 7;
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 90; ++x) {
      // Unsigned arithmetic wraps, so the colours and alphas are the same in every run.
      s = s * 1103515245u + 12345u;
      image.Row(y)[x] = s;
    }
  Transform2D moved;
  moved.SetTranslation(4, 3);
  Placement2D turned_place(6.5, 2.0, 0.8, 1.1, 0.9, 17.0);
  const Transform2D turned = turned_place.GetTransform();
  const RectI clip(1, 2, 95, 74);
  const RectI rect(3, 1, 88, 69);
  struct Case {
    const char* what;
    const Transform2D& t;
    bool colour;
  };
  for (const Case& c : {Case{"colour", moved, true}, Case{"turned", turned, false}, Case{"turned colour", turned, true}}) {
    for (double p : {0.3, 0.61}) {
      // Without an image the last argument is the translucent fill colour; with one it is full
      // opacity.
      const PixelBuffer* img = c.colour ? nullptr : &image;
      const uint32_t fill = c.colour ? 0xC0336699u : 255u;
      shape_out.CreateFilled(96, 76, 0x80402010);
      WipeRenderer a(5), b(5);
      FindWipeShape("DitherRegular")(a, &shape_out, c.t, img, &rect, &clip, p, kBlendNormal, 0, 0xFFFFFFFFu, fill);
      single.CreateFilled(96, 76, 0x80402010);
      // Setup takes the same arguments as the shape call, so both pictures share one work range
      // and placement.
      ASSERT_TRUE(b.Setup(&single, c.t, img, &rect, &clip, p, kBlendNormal, 0, 0xFFFFFFFFu, fill));
      DrawDitherRegularPixels(b, p);
      // Counting changed pixels rules out a match between two untouched targets. A pixel drawn in
      // the background's own value is not counted.
      int32_t changed = 0;
      for (int32_t y = 0; y < 76; ++y)
        for (int32_t x = 0; x < 96; ++x) {
          ASSERT_EQ(shape_out.GetPixel(x, y), single.GetPixel(x, y)) << c.what << " p " << p << " at " << x << "," << y;
          changed += single.GetPixel(x, y) != 0x80402010u;
        }
      EXPECT_GT(changed, 500) << c.what;
    }
  }
}

// The regular dither of an image without alpha, placed one to one (its
// kept pixels are copied straight from the image), as its single pixels:
// whole and half-pixel places, clips, source rectangles reaching beyond the
// image, and widths that are not multiples of 16.
TEST(WipeRenderer, DitherRegularOfAnImageWithoutAlphaMatchesSinglePixels) {
  struct Case {
    int32_t iw, ih;
    double x, y;
    bool use_clip;
    RectI clip;
    bool use_rect;
    RectI rect;
  };
  // The third picture is cut by the target's left edge. The last rectangle passes the 53 x 41
  // image on the left, right and bottom.
  const Case cases[] = {
      {90, 70, 0, 0, false, {}, false, {}},
      {90, 70, 4, 3, true, {1, 2, 95, 74}, true, {3, 1, 88, 69}},
      {37, 29, -5, 2, false, {}, false, {}},
      {90, 70, 3.5, -2.5, true, {7, 3, 61, 50}, false, {}},
      {53, 41, 2, 1, false, {}, true, {-4, 6, 60, 47}},
  };
  for (const Case& c : cases) {
    PixelBuffer image, shape_out, single;
    image.Create(c.iw, c.ih);
    uint32_t s = 11;
    for (int32_t y = 0; y < c.ih; ++y)
      for (int32_t x = 0; x < c.iw; ++x) {
        s = s * 1103515245u + 12345u;
        // The top byte is random too, so if only one of the two ways used it as alpha, the
        // pictures would differ.
        image.Row(y)[x] = s;
      }
    Transform2D t;
    t.SetTranslation(c.x, c.y);
    const RectI* clip = c.use_clip ? &c.clip : nullptr;
    const RectI* rect = c.use_rect ? &c.rect : nullptr;
    for (double p : {0.3, 0.61}) {
      shape_out.CreateFilled(96, 76, 0x80402010);
      WipeRenderer a(5), b(5);
      FindWipeShape("DitherRegular")(a, &shape_out, t, &image, rect, clip, p, kBlendNormal, 0, 0xFFFFFFFFu, 255);
      single.CreateFilled(96, 76, 0x80402010);
      ASSERT_TRUE(b.Setup(&single, t, &image, rect, clip, p, kBlendNormal, 0, 0xFFFFFFFFu, 255));
      DrawDitherRegularPixels(b, p);
      int32_t changed = 0;
      for (int32_t y = 0; y < 76; ++y)
        for (int32_t x = 0; x < 96; ++x) {
          ASSERT_EQ(shape_out.GetPixel(x, y), single.GetPixel(x, y))
              << "image " << c.iw << "x" << c.ih << " at " << c.x << "," << c.y << " p " << p << ": pixel " << x
              << "," << y;
          changed += single.GetPixel(x, y) != 0x80402010u;
        }
      // The bound fits the smallest case: 37 x 29 at x = -5 leaves 32 x 29 = 928 pixels, and at
      // 0.61 the limit is 156, so 99 of 256 thresholds pass, about 359 pixels.
      EXPECT_GT(changed, 200);
    }
  }
}

// The batched steps give exactly the pixels of the single steps, also with
// alpha, another blend mode, a fractional position and a clip.
TEST(WipeRenderer, BatchedStepsMatchSingleSteps) {
  PixelBuffer image, batched, single;
  image.Create(70, 40);
  image.SetHasAlpha(true);
  uint32_t s = 99;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 70; ++x) {
      s = s * 1103515245u + 12345u;
      image.Row(y)[x] = s;
    }
  Transform2D t;
  t.SetTranslation(3.6, -2.3);
  t.opacity = 0.7;
  const RectI clip(5, 4, 60, 33);
  // Work coordinates start at this rectangle's corner, so x = 0 is image column 2. The patterns
  // below are counted from there and not from the clip, which therefore cannot shift them.
  const RectI rect(2, 3, 66, 38);
  for (int32_t mode : {kBlendNormal, kBlendAdd, kBlendOverlay, kBlendDissolve}) {
    // One shape for each single step compared below: DrawPixel, DrawColumn and DrawRow.
    for (const char* name : {"DitherRegular", "BlindLeft", "BlindDown"}) {
      // One canvas for both runs: Dissolve's noise follows the pixel's address.
      single.CreateFilled(64, 40, 0x80402010);
      WipeRenderer a(5), b(5);
      const double p = 0.4;
      FindWipeShape(name)(a, &single, t, &image, &rect, &clip, p, mode, 0, 0xFFFFFFFFu, 255);
      // Until here single holds the shape's own result. It is saved in batched before the same
      // buffer is refilled for the single steps.
      batched.CreateFilled(64, 40, 0);
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 64; ++x) batched.Row(y)[x] = single.GetPixel(x, y);
      single.Fill(0x80402010);
      ASSERT_TRUE(b.Setup(&single, t, &image, &rect, &clip, p, mode, 0, 0xFFFFFFFFu, 255));
      if (std::string(name) == "DitherRegular") {
        DrawDitherRegularPixels(b, p);
      } else if (std::string(name) == "BlindLeft") {
        // At 0.4 the kept width is trunc(0.6 * 16) = 9, so columns 0 to 8 of every 16 are drawn.
        for (int32_t x = b.WorkX0(); x < b.WorkX1(); ++x)
          if (x % 16 < 9) b.DrawColumn(x);
      } else {
        // Here the limit is trunc(0.4 * 16) = 6 and the rows after it stay: 7 to 15 of every 16,
        // again nine.
        for (int32_t y = b.WorkY0(); y < b.WorkY1(); ++y)
          if (y % 16 > 6) b.DrawRow(y);
      }
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 64; ++x)
          ASSERT_EQ(batched.GetPixel(x, y), single.GetPixel(x, y)) << name << " mode " << mode << " at " << x << "," << y;
    }
  }
}

}  // namespace

// The balloon decor: automatic sizing by shape class (the worked sizes),
// the padding record, the "Text" child, fixed seeds, kind None, hit modes,
// Rebuild drawing anew, and partial redraws of a moving, fading balloon.
#include <gtest/gtest.h>

#include "decors/balloon/BalloonDecor.h"
#include "decors/decors_support.h"
#include "decors/motion_support.h"
#include "platform/Clock.h"
#include "script/vm/ScriptHost.h"
#include "text/TextDecor.h"

namespace {

TEST(BalloonLayout, SizesByShapeClass) {
  ClearBalloonPaddingDefinitions();
  const BalloonPadding none;
  // Elliptic, fixed width 200, automatic height, text 100 x 40:
  // h0 = trunc(40 x 1.41421356) + 52 = 108, top = bottom = 34.
  BalloonLayout l = ComputeBalloonLayout(LookupBalloonShape("Ellipse"), 0, 18, 100, 40, false, true, 200, 0, none);
  EXPECT_EQ(l.width, 200);
  EXPECT_EQ(l.height, 108);
  EXPECT_EQ(l.textX, 50);
  EXPECT_EQ(l.textY, 34);
  // Rectangular, automatic width, text 120 wide: 120 + 32 + 52 = 204.
  l = ComputeBalloonLayout(LookupBalloonShape("Rectangle"), 0, 18, 120, 30, true, false, 0, 90, none);
  EXPECT_EQ(l.width, 204);
  EXPECT_EQ(l.textX, 42);
  EXPECT_EQ(l.textY, 30);
  // None hugs the text; Star grows (tw + 64) x sqrt 2, Punch (tw + 24); the
  // width is then the text plus twice the halved difference.
  l = ComputeBalloonLayout(1, 0, 18, 120, 30, true, true, 0, 0, none);
  EXPECT_EQ(l.width, 120);
  EXPECT_EQ(l.height, 30);
  l = ComputeBalloonLayout(51, 0, 18, 100, 20, true, true, 0, 0, none);
  EXPECT_EQ(l.width, 100 + 2 * ((static_cast<int32_t>(164 * 1.41421356) + 52 - 100) / 2));  // 282
  l = ComputeBalloonLayout(53, 0, 18, 100, 20, true, true, 0, 0, none);
  EXPECT_EQ(l.width, 100 + 2 * ((static_cast<int32_t>(124 * 1.41421356) + 52 - 100) / 2));  // 226
  // The balloon's own padding and the table's record both add.
  l = ComputeBalloonLayout(9, 0, 18, 120, 30, true, true, 0, 0, BalloonPadding{1, 2, 3, 4});
  EXPECT_EQ(l.width, 204 + 4);
  EXPECT_EQ(l.height, 30 + 32 + 52 + 6);
  EXPECT_EQ(l.textX, 1 + 42);
  EXPECT_EQ(l.textY, 2 + 42);
}

TEST(BalloonLayout, PaddingRecordOfTheKind) {
  motiontest::Scratch("BalloonLayoutPadding");
  motiontest::WritePack("System", {{"BalloonPadding.def", motiontest::Bytes("\"Rectangle\", 5, 7, 1, 3")}});
  LoadBalloonPaddingAtStartup();
  const BalloonLayout l = ComputeBalloonLayout(9, 0, 18, 120, 30, true, true, 0, 0, BalloonPadding{});
  EXPECT_EQ(l.width, 204 + 12);
  EXPECT_EQ(l.height, 30 + 84 + 4);
  EXPECT_EQ(l.textX, 42 + 5);
  EXPECT_EQ(l.textY, 42 + 1);
  ClearBalloonPaddingDefinitions();
}

BalloonDecor* MakeBalloon(const char* shape, int32_t w, int32_t h, int32_t rim = 1, uint32_t seed = 7,
                          bool seedGiven = true) {
  return new BalloonDecor(0, 0, 1, w, h, CommandValue(shape), false, 0, "", rim, 0xFFFFFFFF, 0xFF000000, 1, false,
                          2, seedGiven, seed);
}

TEST(BalloonDecorTest, FixedSeedsGiveTheSamePicture) {
  decorstest::Screen screen;
  BalloonDecor* a = screen.Add("a", MakeBalloon("Cloud", 180, 120));
  BalloonDecor* b = screen.Add("b", MakeBalloon("Cloud", 180, 120));
  ASSERT_TRUE(a->IsRendered());
  EXPECT_EQ(a->GetTypeId(), 1006);
  EXPECT_EQ(a->GetSeed(), 7u);
  EXPECT_EQ(decorstest::HashPixels(a->State().picture), decorstest::HashPixels(b->State().picture));
  int32_t w = 0, h = 0;
  a->GetSize(&w, &h);
  EXPECT_EQ(w, 180);
  EXPECT_EQ(h, 120);
  ASSERT_NE(a->FindTextChild(), nullptr);
  // Without a fixed seed one of 1000 outlines, and the seed is kept.
  BalloonDecor* r = screen.Add("r", MakeBalloon("Cloud", 180, 120, 1, 123456, false));
  EXPECT_LT(r->GetSeed(), 1000u);
}

// Headless runs take the outline's seed from the virtual time-stamp
// counter: balloons made at the same virtual times after the same start get
// the same seeds and pictures, and two balloons in a row still differ.
TEST(BalloonDecorTest, UnseededBalloonsRepeatOnTheVirtualTimeStamp) {
  ASSERT_TRUE(platform::IsVirtualClock());
  decorstest::Screen screen;
  struct Made {
    uint32_t seed;
    uint64_t hash;
  };
  const auto make = [&](const char* name) {
    BalloonDecor* b = screen.Add(name, MakeBalloon("Cloud", 180, 120, 1, 0, false));
    return Made{b->GetSeed(), decorstest::HashPixels(b->State().picture)};
  };
  platform::SetVirtualClock(4000);
  platform::SetVirtualTimeStamp(987654321);
  const Made a1 = make("a1"), a2 = make("a2");
  platform::SetVirtualClock(4000);
  platform::SetVirtualTimeStamp(987654321);
  const Made b1 = make("b1"), b2 = make("b2");
  EXPECT_EQ(a1.seed, b1.seed);
  EXPECT_EQ(a1.hash, b1.hash);
  EXPECT_EQ(a2.seed, b2.seed);
  EXPECT_EQ(a2.hash, b2.hash);
  EXPECT_NE(a1.seed, a2.seed);
  EXPECT_NE(a1.hash, a2.hash);
}

TEST(BalloonDecorTest, KindNoneShowsNothingAndNeverHits) {
  decorstest::Screen screen;
  BalloonDecor* b = screen.Add("none", MakeBalloon("None", 100, 80));
  RectI r;
  b->GetContentRect(&r);
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_FALSE(b->State().picture.IsCreated());
  EXPECT_FALSE(b->HitTestSelf(50, 40, Transform2D(), false));
  EXPECT_FALSE(b->HitTestSelf(50, 40, Transform2D(), true));
}

TEST(BalloonDecorTest, HitModes) {
  decorstest::Screen screen;
  BalloonDecor* b = screen.Add("b", MakeBalloon("Ellipse", 200, 100));
  // Detail: the outline's pixels only.
  EXPECT_TRUE(b->HitTestSelf(100, 50, Transform2D(), false));
  EXPECT_FALSE(b->HitTestSelf(5, 5, Transform2D(), false));
  b->SetHitMode(kHitRect);
  EXPECT_TRUE(b->HitTestSelf(5, 5, Transform2D(), false));
  EXPECT_FALSE(b->HitTestSelf(200, 5, Transform2D(), false));
  b->SetHitMode(kHitEllipse);
  EXPECT_FALSE(b->HitTestSelf(5, 5, Transform2D(), false));
  EXPECT_TRUE(b->HitTestSelf(100, 50, Transform2D(), false));
  b->SetHitMode(kHitNone);
  EXPECT_FALSE(b->HitTestSelf(100, 50, Transform2D(), false));
  EXPECT_TRUE(b->HitTestSelf(100, 50, Transform2D(), true));
}

TEST(BalloonDecorTest, RebuildDrawsAgain) {
  decorstest::Screen screen;
  BalloonDecor* b = screen.Add("b", MakeBalloon("Rectangle", 200, 100));
  const uint64_t before = decorstest::HashPixels(b->State().picture);
  EXPECT_EQ(b->State().bounds, RectI(18, 18, 182, 82));
  b->Rebuild();
  ASSERT_TRUE(b->IsRendered());
  EXPECT_EQ(decorstest::HashPixels(b->State().picture), before);
  EXPECT_EQ(b->State().bounds, RectI(18, 18, 182, 82));
  // Dispose drops the picture; the next paint draws it again.
  b->Dispose();
  EXPECT_FALSE(b->IsRendered());
  PixelBuffer out;
  ASSERT_EQ(out.CreateFilled(300, 200, 0xFF000000), 0);
  b->Paint(out, Transform2D(), nullptr);
  EXPECT_TRUE(b->IsRendered());
  EXPECT_EQ(out.GetPixel(100, 50), 0xFFFFFFFFu);
}

TEST(BalloonDecorTest, RebuildAfterASizeChangeDropsTheOldPicture) {
  decorstest::Screen screen;
  BalloonDecor* b = MakeBalloon("Rectangle", 0, 0);
  b->SetAutoSize(true, true);
  screen.Add("b", b);
  // An empty text: 0 + 32 + 52 = 84 on each side.
  EXPECT_EQ(b->State().picture.Width(), 84);
  EXPECT_EQ(b->State().bounds, RectI(18, 18, 66, 66));
  b->SetPadding(10, 10, 10, 10);
  b->Rebuild();
  EXPECT_EQ(b->State().picture.Width(), 104);
  EXPECT_EQ(b->State().picture.Height(), 104);
  EXPECT_EQ(b->State().bounds, RectI(18, 18, 86, 86));
  ASSERT_NE(b->FindTextChild(), nullptr);
  double tx = 0, ty = 0;
  b->FindTextChild()->GetPosition(tx, ty);
  EXPECT_EQ(tx, 52);
  EXPECT_EQ(ty, 52);
}

TEST(BalloonDecorTest, FadeRimPartialRedrawEqualsFullRedraw) {
  decorstest::Screen screen;
  ASSERT_TRUE(screen.FrameMatches());
  BalloonDecor* b = screen.Add("b", MakeBalloon("Cloud", 220, 140, 3));
  RectI content;
  b->GetContentRect(&content);
  EXPECT_EQ(content.left, std::max(0, b->State().finalRegion->Box().left - 8));
  ASSERT_TRUE(screen.FrameMatches());
  for (int i = 1; i <= 12; ++i) {
    b->SetPosition(10 + 17 * i, 20 + 9 * i);
    b->SetOpacity(1.0 - i * 0.06);
    ASSERT_TRUE(screen.FrameMatches()) << i;
  }
}

}  // namespace

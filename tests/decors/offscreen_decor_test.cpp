// MaskDecor and BufferDecor: rendering the children off screen, the mask's
// alpha, the buffer's fill rules, hits, and partial redraws.
#include <gtest/gtest.h>

#include "decors/ColorDecor.h"
#include "decors/DecorsCommon.h"
#include "decors/OffscreenDecor.h"
#include "decors/decors_support.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"

using namespace decorstest;

namespace {

// Six 20-pixel columns: black, white, grey 128, blue 65, blue 200, blue 120.
std::vector<uint8_t> GreyMask() {
  // The alpha flag is left unset here and every pixel is opaque, so the only thing that varies for
  // the mask to use is the colour. The blues 65, 200 and 120 are picked for the hit test: at
  // opacity 0.5 the last two become 100 and 60, which must fall on different sides of the limit.
  PixelBuffer b;
  EXPECT_EQ(b.CreateFilled(120, 20, 0xFF000000), 0);
  const uint32_t columns[6] = {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF000041, 0xFF0000C8, 0xFF000078};
  for (int i = 0; i < 6; ++i) {
    // The right edge is exclusive, so column i covers x from 20i to 20i + 19. The tests probe at
    // 5, 25, 45, 65, 85 and 105, each inside one column and away from its borders.
    const RectI r(i * 20, 0, i * 20 + 20, 20);
    b.Fill(columns[i], &r);
  }
  return PngOf(b);
}

// Left half opaque green, right half transparent.
std::vector<uint8_t> AlphaMask() {
  PixelBuffer b;
  // The whole picture starts green with alpha 0. The right half keeps that colour, so a mask that
  // ignored alpha would show green there instead of nothing.
  EXPECT_EQ(b.CreateFilled(40, 10, 0x0000FF00), 0);
  const RectI left(0, 0, 20, 10);
  b.Fill(0xFF00FF00, &left);
  // Has to come before PngOf, which encodes the buffer as it stands at that call.
  b.SetHasAlpha(true);
  return PngOf(b);
}

// Gives each test its own pack with both mask pictures, an empty image cache, and cleared error
// flags and message box records. These are shared by the whole process, so without the reset one
// test's pictures or errors would reach the next.
class OffscreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A failed assertion here ends SetUp, and gtest then skips the test body, so no test runs
    // without its pictures.
    ASSERT_TRUE(MakePack(dir_, "pics", {{"grey.png", GreyMask()}, {"alpha.png", AlphaMask()}}));
    GetImageCache().Clear();
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
  }
  // screen_ is a member and is destroyed only after TearDown has returned. The stage is therefore
  // disposed of by hand, or its decors would outlive the cache contents.
  void TearDown() override {
    screen_.Stage().Dispose();  // the decors give their pictures back first
    GetImageCache().Clear();
  }
  Path P(const std::string& name) const { return Path(dir_ + "/pics/" + name); }
  std::string dir_;
  Screen screen_;
};

// The children in these tests are pure red over a black screen, so the red channel reads directly
// as the share of the child that came through, from 0 to 255.
uint32_t Red(uint32_t argb) { return (argb >> 16) & 0xFF; }

TEST_F(OffscreenTest, AGreyMaskGivesTheChildrenItsBlueChannelAsAlpha) {
  MaskDecor* m = screen_.Add("m", new MaskDecor(100, 100, 1, P("grey.png"), 1, false));
  // The child's position is in the mask's space, and it covers the full 120 x 20. Screen x 105,
  // 125 and 145 are thus mask x 5, 25 and 45: the black, white and grey columns.
  screen_.Add("red", new ColorDecor(0, 0, 0, 120, 20, 0xFFFF0000, 1), m);
  EXPECT_TRUE(screen_.FrameMatches());
  int32_t w = 0, h = 0;
  // The constructor was given no size, so these numbers can come only from the picture.
  m->GetSize(&w, &h);
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 20);
  const PixelBuffer& back = screen_.Back();
  EXPECT_EQ(Red(back.GetPixel(105, 105)), 0u);    // black: nothing shows
  EXPECT_EQ(Red(back.GetPixel(125, 105)), 255u);  // white: fully
  // 255 x 128 / 255 is 128 over black. The tolerance allows the blend to round one step either
  // way.
  EXPECT_NEAR(Red(back.GetPixel(145, 105)), 128.0, 1.5);
  // The buffer itself: colour of the children, alpha of the mask.
  EXPECT_EQ(m->GetBuffer().GetPixel(45, 5), 0x80FF0000u);
  // Under the black column the alpha is 0 but the red stays 0xFF: the buffer holds colours that
  // are not multiplied by their alpha.
  EXPECT_EQ(m->GetBuffer().GetPixel(5, 5), 0x00FF0000u);
  EXPECT_TRUE(m->GetBuffer().HasAlpha());
}

TEST_F(OffscreenTest, AMaskWithAlphaShowsItsOwnColoursWhereNoChildDraws) {
  MaskDecor* m = screen_.Add("m", new MaskDecor(0, 0, 1, P("alpha.png"), 1, false));
  // The child covers x 0 to 9 only. That leaves x 10 to 19 as opaque mask with no child, and x 20
  // to 39 as transparent mask, one probe for each region.
  screen_.Add("red", new ColorDecor(0, 0, 0, 10, 10, 0xFFFF0000, 1), m);
  EXPECT_TRUE(screen_.FrameMatches());
  // The top byte of the screen pixel is dropped, so just the colour is compared.
  EXPECT_EQ(screen_.Back().GetPixel(5, 5) & 0xFFFFFFu, 0xFF0000u);   // the child
  EXPECT_EQ(screen_.Back().GetPixel(15, 5) & 0xFFFFFFu, 0x00FF00u);  // the mask's own colour
  EXPECT_EQ(screen_.Back().GetPixel(25, 5) & 0xFFFFFFu, 0u);         // transparent
}

TEST_F(OffscreenTest, MaskHitsFollowTheBlueChannelAndOpacityAndNeverAHiddenMask) {
  MaskDecor* m = screen_.Add("m", new MaskDecor(0, 0, 1, P("grey.png"), 1, false));
  ColorDecor* child = screen_.Add("c", new ColorDecor(20, 0, 0, 20, 20, 0xFFFF0000, 1), m);
  child->SetHitMode(kHitRect);
  const Transform2D id;
  // Probes along y = 5. The path starts empty on each call, so a name left by an earlier probe
  // cannot pass for a new one, and it is copied out on a miss as well.
  auto hit = [&](double x, std::string* path = nullptr) {
    std::string p;
    const bool r = m->HitTestPath(x, 5, id, false, &p);
    if (path != nullptr) *path = p;
    return r;
  };
  EXPECT_FALSE(hit(5));   // black
  // Blue 65 counts as a hit while 60, further down, does not, so the pair pins the limit between
  // them.
  EXPECT_TRUE(hit(65));   // blue 65 at full opacity
  std::string path;
  // x 25 lies in the white column and inside the child, which spans 20 to 39.
  EXPECT_TRUE(hit(25, &path));
  EXPECT_EQ(path, "c");  // the child under the point names the path
  EXPECT_TRUE(hit(85, &path));
  EXPECT_EQ(path, "");  // the mask itself
  EXPECT_FALSE(hit(120));  // outside
  m->SetOpacity(0.5);
  EXPECT_TRUE(hit(85));    // 200 x 0.5 = 100
  EXPECT_FALSE(hit(105));  // 120 x 0.5 = 60
  EXPECT_FALSE(hit(65));   // 65 x 0.5
  // A hidden mask, or one that takes no hits, swallows no clicks.
  m->SetVisible(false, false);
  // The same point was a hit at this opacity a few lines up, so hiding is the one thing that can
  // turn it into a miss.
  EXPECT_FALSE(hit(85));
  // Shown again first, so that the next miss is due to the hit mode alone.
  m->SetVisible(true, false);
  m->SetHitMode(kHitNone);
  EXPECT_FALSE(hit(85));
}

TEST_F(OffscreenTest, AMaskRendersAgainOnlyWhenAChildChanges) {
  MaskDecor* m = screen_.Add("m", new MaskDecor(50, 50, 1, P("grey.png"), 1, false));
  ColorDecor* c = screen_.Add("c", new ColorDecor(20, 0, 0, 10, 20, 0xFFFF0000, 1), m);
  EXPECT_TRUE(screen_.FrameMatches());
  EXPECT_FALSE(m->NeedsRendering());
  // A second frame without any change: the flag must stay down, not come up again through drawing.
  EXPECT_TRUE(screen_.FrameMatches());
  EXPECT_FALSE(m->NeedsRendering());
  c->SetPosition(30, 0);
  // The flag is read before the next frame, so the child's move is carried through the tree by
  // hand first.
  m->PropagateTransform(Transform2D());
  EXPECT_TRUE(m->NeedsRendering());
  EXPECT_TRUE(screen_.FrameMatches());
  // The child moved from mask x 20-29 to 30-39. Screen 75 is mask x 25, now empty, and 85 is mask
  // x 35, now red. Both lie in the white column, so the mask cannot cause the difference.
  EXPECT_EQ(Red(screen_.Back().GetPixel(75, 55)), 0u);
  EXPECT_EQ(Red(screen_.Back().GetPixel(85, 55)), 255u);
  m->SetPosition(200, 300);
  EXPECT_TRUE(screen_.FrameMatches());
  c->SetVisible(false, false);
  EXPECT_TRUE(screen_.FrameMatches());
  // Screen 235 is mask x 35 after the move to (200, 300), where the child stood until it was
  // hidden.
  EXPECT_EQ(Red(screen_.Back().GetPixel(235, 305)), 0u);
  c->SetVisible(true, false);
  screen_.Add("d", new ColorDecor(60, 5, 1, 40, 5, 0xFFFF0000, 1), m);
  EXPECT_TRUE(screen_.FrameMatches());
  // The child is given up to the removal here, so c must not be used after this line.
  m->RemoveChild(c);
  EXPECT_TRUE(screen_.FrameMatches());
  m->SetVisible(false, false);
  EXPECT_TRUE(screen_.FrameMatches());
}

TEST_F(OffscreenTest, AMissingMaskEndsTheProgram) {
  MaskDecor* m = new MaskDecor(0, 0, 1, P("none.png"), 1, false);
  // Attached by hand because Add would run the set-up itself. Setup has to run inside FatalBox for
  // its report to be caught.
  screen_.Stage().AttachAt("m", m);
  const std::string box = FatalBox([&] { m->Setup(); });
  EXPECT_NE(box.find("Load Error"), std::string::npos) << box;
  // The box carries a code made from the source and the number 513, so changing either one changes
  // what this test looks for.
  EXPECT_NE(box.find(BoxCode(kSourceMaskDecor, 513)), std::string::npos) << box;
}

TEST_F(OffscreenTest, ABufferFillsTintsOrKeepsItsPicture) {
  struct Case {
    uint32_t fill;
    uint32_t trail1, trail2;  // the red channel where the child stood one and two renderings ago
  };
  // 0x80000000: (255 x (256 - 128)) >> 8 = 127, then (127 x 128) >> 8 = 63.
  const Case cases[] = {{0xFF000000, 0, 0}, {0x80000000, 127, 63}, {0x00000000, 255, 255}};
  for (const Case& k : cases) {
    // A screen for each case, since a buffer with a translucent or empty fill carries its old
    // picture along.
    Screen s;
    BufferDecor* b = s.Add("b", new BufferDecor(100, 100, 1, 100, 50, k.fill, 1, false));
    ColorDecor* c = s.Add("c", new ColorDecor(0, 0, 0, 10, 10, 0xFFFF0000, 1), b);
    EXPECT_TRUE(s.FrameMatches());
    EXPECT_EQ(Red(s.Back().GetPixel(105, 105)), 255u);
    // The buffer counts as opaque even when its fill colour has alpha 0: the fill's alpha says how
    // much of the old picture survives, not how transparent the buffer is.
    EXPECT_FALSE(b->GetBuffer().HasAlpha());
    c->SetPosition(20, 0);
    EXPECT_TRUE(s.FrameMatches());
    // The child left (5, 5) one rendering ago. An opaque fill has wiped it to 0, the half fill has
    // left 127, and the empty fill has kept 255.
    EXPECT_EQ(Red(b->GetBuffer().GetPixel(5, 5)), k.trail1) << std::hex << k.fill;
    c->SetPosition(40, 0);
    EXPECT_TRUE(s.FrameMatches());
    EXPECT_EQ(Red(b->GetBuffer().GetPixel(5, 5)), k.trail2) << std::hex << k.fill;
    // At (25, 5) the child stood during the second rendering, so one fill has passed over it,
    // against two at (5, 5).
    EXPECT_EQ(Red(b->GetBuffer().GetPixel(25, 5)), k.trail1) << std::hex << k.fill;
    EXPECT_EQ(Red(s.Back().GetPixel(145, 105)), 255u);
  }
}

TEST_F(OffscreenTest, ABufferIsHitOverItsWholeRectangleWhileShown) {
  BufferDecor* b = screen_.Add("b", new BufferDecor(10, 10, 1, 100, 50, 0xFF000000, 1, false));
  ColorDecor* c = screen_.Add("c", new ColorDecor(0, 0, 0, 5, 5, 0xFFFF0000, 1), b);
  c->SetHitMode(kHitRect);
  const Transform2D id;
  // A preset value tells a path left alone from one that was emptied.
  std::string path = "x";
  EXPECT_TRUE(b->HitTestPath(60, 30, id, false, &path));
  EXPECT_EQ(path, "x");  // not extended: the buffer is what was hit
  // This point is (2, 2) in the buffer, inside a child that takes hits.
  EXPECT_TRUE(b->HitTestPath(12, 12, id, false, &path));
  // The buffer starts at 10 and is 100 wide and 50 high, so x 110 and y 60 are the first
  // coordinates outside it.
  EXPECT_FALSE(b->HitTestPath(110, 30, id, false, &path));  // right edge
  EXPECT_FALSE(b->HitTestPath(60, 60, id, false, &path));   // bottom edge
  b->SetVisible(false, false);
  EXPECT_FALSE(b->HitTestPath(60, 30, id, false, &path));
  b->SetVisible(true, false);
  b->SetHitMode(kHitNone);
  EXPECT_FALSE(b->HitTestPath(60, 30, id, false, &path));
  // The fourth argument overrides the hit mode: the same call with false has just missed.
  EXPECT_TRUE(b->HitTestPath(60, 30, id, true, &path));
}

TEST_F(OffscreenTest, BufferPartialRedrawsThroughMovesHidesAndChildChanges) {
  // This fill leaves traces of earlier renderings, so a frame's picture depends on the frames
  // before it.
  BufferDecor* b = screen_.Add("b", new BufferDecor(100, 100, 1, 200, 100, 0x80000000, 1, false));
  ColorDecor* c = screen_.Add("c", new ColorDecor(10, 10, 0, 30, 30, 0xFF00FF00, 1), b);
  // With an origin set, moving and scaling work about (50, 20) and not the corner, and the repaint
  // area has to follow.
  b->SetOrigin(50, 20);
  EXPECT_TRUE(screen_.FrameMatches());
  c->SetPosition(60, 40);
  EXPECT_TRUE(screen_.FrameMatches());
  b->SetPosition(300, 200);
  EXPECT_TRUE(screen_.FrameMatches());
  b->SetScale(1.5, 1.5);
  EXPECT_TRUE(screen_.FrameMatches());
  c->SetVisible(false, false);
  EXPECT_TRUE(screen_.FrameMatches());
  screen_.Add("d", new ColorDecor(0, 0, 1, 20, 20, 0xFF0000FF, 1), b);
  EXPECT_TRUE(screen_.FrameMatches());
  b->SetVisible(false, false);
  EXPECT_TRUE(screen_.FrameMatches());
  // With the buffer hidden the whole screen must be black again, so a pixel left anywhere from an
  // earlier position lowers the count.
  EXPECT_EQ(CountPixels(screen_.Back(), RectI(0, 0, 800, 600), 0xFF000000), 800 * 600);
}

TEST_F(OffscreenTest, ASizeThePictureCannotTakeIsRefused) {
  BufferDecor* b = new BufferDecor(0, 0, 1, 0, 10, 0xFF000000, 1, false);
  screen_.Stage().AttachAt("b", b);
  EXPECT_NE(FatalBox([&] { b->Setup(); }), "(no report)");
  // The first refusal has set the error flags, and they are cleared so that the second one starts
  // afresh.
  ResetErrorFlagsForTesting();
  // 60000 x 60000 is 3,600,000,000 pixels, beyond the 2,147,483,647 of a signed 32-bit count.
  BufferDecor* huge = new BufferDecor(0, 0, 1, 60000, 60000, 0xFF000000, 1, false);
  screen_.Stage().AttachAt("huge", huge);
  const std::string box = FatalBox([&] { huge->Setup(); });
  EXPECT_NE(box.find("Graphic Error"), std::string::npos) << box;
  EXPECT_NE(box.find(BoxCode(kSourceBufferDecor, 430)), std::string::npos) << box;
}

}  // namespace

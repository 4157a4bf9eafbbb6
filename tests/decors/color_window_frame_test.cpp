// ColorDecor, WindowDecor and FrameDecor: occlusion, hits, the two
// operation slots, clipping of children in full and partial redraws, and the
// frame's two children.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "decors/ColorDecor.h"
#include "decors/FrameDecor.h"
#include "decors/LineDecor.h"
#include "decors/OutlineDecor.h"
#include "decors/WindowDecor.h"
#include "decors/decors_support.h"
#include "decor/ImageEffectOperation.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"

using namespace decorstest;

namespace {

// Sets the colour on its updates for a time; logs its end.
class ColourChange : public TimedOperation {
 public:
  // A length of 0 leaves the operation not running from the start. The log may be null, in which
  // case the end is not recorded.
  ColourChange(uint32_t colour, int32_t ms, std::vector<std::string>* log) : colour_(colour), left_(ms), log_(log) {}
  // The copy counts down its own remaining time but writes to the same log, so the log has to stay
  // alive while a copy may still be ended.
  TimedOperation* CloneTimed() const override { return new ColourChange(*this); }
  uint32_t ClassId() const override { return 40011; }
  int32_t Category() const override { return kFamilyColor; }
  // This kind is why the tests below find a running colour change under kOperationEffect and not
  // under kOperationMove.
  int32_t OperationKind() const override { return kOperationEffect; }
  bool Begin(DecorObject&) override { return true; }
  // The colour is set whole on each update, not blended over time. The comparison comes before the
  // subtraction, so the remaining time stops at 0: a length of 30 goes to 14 after 16 ms and to 0
  // after 16 more.
  void Update(DecorObject& d, int32_t ms) override {
    d.GetDecor()->GetColorTarget()->SetColor(colour_);
    left_ = ms >= left_ ? 0 : left_ - ms;
  }
  bool IsRunning() const override { return left_ > 0; }
  int32_t Remaining() const override { return left_; }
  // Logs the colour the target holds at the end, not colour_, so the entry also shows whether an
  // update ran first and whether a later operation had already changed the colour.
  void Apply(DecorObject& d) override {
    if (log_ != nullptr) log_->push_back("end " + std::to_string(d.GetDecor()->GetColorTarget()->GetColor()));
  }

 private:
  uint32_t colour_;
  int32_t left_;
  std::vector<std::string>* log_;
};

// An effect that draws nothing, for a time.
class HideEffect : public ImageEffectOperation {
 public:
  explicit HideEffect(int32_t ms) : left_(ms) {}
  TimedOperation* CloneTimed() const override { return new HideEffect(*this); }
  uint32_t ClassId() const override { return 50996; }
  bool Begin(DecorObject&) override { return true; }
  void Update(DecorObject&, int32_t ms) override { left_ = ms >= left_ ? 0 : left_ - ms; }
  bool IsRunning() const override { return left_ > 0; }
  int32_t Remaining() const override { return left_; }
  // Refusing to draw also takes the decor out of hit tests: while this effect runs, HitTestSelf
  // fails even with its last argument true.
  bool AllowsDrawing(const Transform2D&) const override { return false; }
  void Draw(PixelBuffer&, const PixelBuffer&, const Transform2D&, const RectI*, const RectI*, int32_t, uint8_t,
            uint32_t) override {}

 private:
  int32_t left_;
};

// An effect that draws the picture it is given, moved 10 pixels right.
class ShiftEffect : public ImageEffectOperation {
 public:
  TimedOperation* CloneTimed() const override { return new ShiftEffect(*this); }
  uint32_t ClassId() const override { return 50995; }
  bool Begin(DecorObject&) override { return true; }
  void Update(DecorObject&, int32_t) override {}
  // Runs without end, with -1 as the remaining time, so the effect is still in place however many
  // frames a test draws.
  bool IsRunning() const override { return true; }
  int32_t Remaining() const override { return -1; }
  // Has to agree with the 10 pixel shift in Draw. A rectangle left at 0 would miss the rightmost
  // 10 columns that are painted, and a partial redraw could leave them stale.
  void GetContentRect(int32_t w, int32_t h, RectI* out) const override { *out = RectI(10, 0, w + 10, h); }
  // The shift is composed onto a copy of the given transform, so the decor's own position still
  // counts: a fill at x = 100 lands at x = 110.
  void Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t, const RectI* source,
            const RectI* clip, int32_t blend, uint8_t sampling, uint32_t colour) override {
    Transform2D shift;
    shift.SetTranslation(10, 0);
    Transform2D moved = t;
    moved.Compose(shift);
    DrawImage(target, bitmap, moved, source, clip, blend, sampling, 0, 0, colour);
  }
};

TEST(ColorDecor, AnImageEffectDrawsTheFillInstead) {
  Screen s;
  ColorDecor* d = s.Add("c", new ColorDecor(100, 100, 1, 30, 20, 0xFF00FF00, 1));
  ShiftEffect shift;
  d->ApplyOperation(shift);
  EXPECT_TRUE(s.FrameMatches());
  // 30 x 20 = 600 pixels on the whole screen, and the next check finds the same 600 in the shifted
  // rectangle. Together they show that the fill is not also drawn at its own place.
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFF00FF00), 600);
  EXPECT_EQ(CountPixels(s.Back(), RectI(110, 100, 140, 120), 0xFF00FF00), 600);
  // Recolouring and moving with the effect still attached checks that the redraw follows the
  // effect's output and not just the decor's own rectangle.
  d->SetColor(0xFFFF0000);
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(110, 100, 140, 120), 0xFFFF0000), 600);
  d->SetPosition(200, 100);
  EXPECT_TRUE(s.FrameMatches());
}

TEST(ColorDecor, OccludesWhenOpaqueUnrotatedAndLargeEnough) {
  struct Case {
    int32_t w, h;
    uint32_t colour;
    int32_t blend;
    double rotation, opacity;
    bool occludes;
  };
  // The size cases show that a side of 31 does not rule a decor out by itself: 31 x 40 occludes
  // and 31 x 31 does not. Blend 2 occludes in white but not in red, so there the answer depends on
  // the colour as well as its alpha.
  const Case cases[] = {
      {31, 40, 0xFF102030, 1, 0, 1, true},    {31, 31, 0xFF102030, 1, 0, 1, false},
      {40, 31, 0xFF102030, 1, 0, 1, true},    {100, 100, 0xFFFFFFFF, 2, 0, 1, true},
      {100, 100, 0xFFFF0000, 2, 0, 1, false}, {100, 100, 0xFFFFFFFF, 3, 0, 1, true},
      {100, 100, 0xFF102030, 4, 0, 1, false}, {100, 100, 0xFF102030, 1, 30, 1, false},
      {100, 100, 0xFF102030, 1, 0, 0.5, false}, {100, 100, 0x80102030, 1, 0, 1, false},
  };
  for (const Case& c : cases) {
    Screen s;
    ColorDecor* d = s.Add("c", new ColorDecor(10, 10, 1, c.w, c.h, c.colour, c.blend));
    d->SetRotation(c.rotation);
    d->SetOpacity(c.opacity);
    EXPECT_EQ(d->IsOccluder(Transform2D()), c.occludes) << c.w << "x" << c.h << " blend " << c.blend;
  }
  // Same blend, opaque alpha and ample size as a case that occludes, so only the hidden state can
  // make the answer false.
  Screen s;
  ColorDecor* hidden = s.Add("h", new ColorDecor(0, 0, 1, 100, 100, 0xFF000000, 1));
  hidden->SetVisible(false, false);
  EXPECT_FALSE(hidden->IsOccluder(Transform2D()));
}

// A colour decor sized by a script to the largest width and height fills the
// screen from its corner, and moves as any other: its screen rectangle
// stops at the 32-bit range instead of wrapping.
TEST(ColorDecor, AScriptSizedFillCoversTheScreenFromItsCorner) {
  Screen s;
  ColorDecor* c = s.Add("sky", new ColorDecor(10, 20, 1, INT32_MAX, INT32_MAX, 0xFF0000FF, 1));
  s.Frame();
  // The fill starts at (10, 20) on an 800 x 600 screen, which leaves 790 x 580 pixels. Adding
  // INT32_MAX to either coordinate would overflow, so this count holds only if the far edges are
  // clamped.
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFF0000FF), 790 * 580);
  EXPECT_EQ(CountPixels(s.Back(), RectI(10, 20, 800, 600), 0xFF0000FF), 790 * 580);
  c->SetPosition(300, 400);
  EXPECT_TRUE(s.FrameMatches());
  // From (300, 400) there remain 500 x 200 pixels, and the columns and rows uncovered by the move
  // must have been cleared.
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFF0000FF), 500 * 200);
}

TEST(ColorDecor, HitsIncludeAllFourEdgesAndTransparentOrEmptyRectanglesShowNothing) {
  Screen s;
  ColorDecor* d = s.Add("c", new ColorDecor(100, 100, 1, 20, 10, 0xFF0000FF, 1));
  d->SetHitMode(kHitRect);
  const Transform2D id;
  EXPECT_TRUE(d->HitTestSelf(100, 100, id, false));
  EXPECT_TRUE(d->HitTestSelf(120.5, 110.9, id, false));  // floored onto the right and bottom edges
  EXPECT_FALSE(d->HitTestSelf(121, 105, id, false));
  // 99.5 is -0.5 from the left edge and floors to -1, which is outside. The window decor truncates
  // instead and accepts the same offset.
  EXPECT_FALSE(d->HitTestSelf(99.5, 105, id, false));
  d->SetHitMode(kHitEllipse);
  EXPECT_TRUE(d->HitTestSelf(110, 105, id, false));
  // The corner lies in the bounding rectangle but outside the inscribed ellipse.
  EXPECT_FALSE(d->HitTestSelf(100, 100, id, false));
  d->SetHitMode(kHitNone);
  EXPECT_FALSE(d->HitTestSelf(110, 105, id, false));
  // With the last argument true the hit mode is passed over, so even kHitNone reports a hit.
  EXPECT_TRUE(d->HitTestSelf(110, 105, id, true));

  ColorDecor* empty = s.Add("e", new ColorDecor(300, 300, 1, 0, 0, 0xFF0000FF, 1));
  empty->SetHitMode(kHitRect);
  // With both sides 0 the left and right edges coincide, as do the top and bottom, and inclusive
  // edges still leave that single point to hit.
  EXPECT_TRUE(empty->HitTestSelf(300, 300, id, false));
  int32_t w = -1, h = -1;
  empty->GetSize(&w, &h);
  EXPECT_EQ(w + h, 0);

  ColorDecor* clear = s.Add("t", new ColorDecor(400, 400, 1, 50, 50, 0x00FFFFFF, 1));
  EXPECT_FALSE(clear->HasVisibleContent(id));
  // The last argument passes over the hit mode but not the need for visible content: a fill of
  // alpha 0 is not hit.
  EXPECT_FALSE(clear->HitTestSelf(410, 410, id, true));
  s.Frame();
  EXPECT_TRUE(clear->GetOldBounds().IsEmpty());
  EXPECT_EQ(CountPixels(s.Back(), RectI(400, 400, 450, 450), 0xFF000000), 2500);
  EXPECT_EQ(CountPixels(s.Back(), RectI(100, 100, 120, 110), 0xFF0000FF), 200);
  EXPECT_TRUE(s.MatchesFullDraw());
}

TEST(ColorDecor, ASecondColourOperationFinishesTheFirstOnThisDecor) {
  Screen s;
  ColorDecor* d = s.Add("c", new ColorDecor(0, 0, 1, 50, 50, 0xFF000000, 1));
  std::vector<std::string> log;
  ColourChange first(0xFF00FF00, 100, &log);
  d->ApplyOperation(first);
  s.Frame(16);
  EXPECT_EQ(d->GetColor(), 0xFF00FF00u);
  EXPECT_TRUE(d->IsOperationRunning(kOperationAny));
  EXPECT_TRUE(d->IsOperationRunning(kOperationEffect));
  EXPECT_FALSE(d->IsOperationRunning(kOperationMove));
  // 100 - 16 = 84: applying the operation used up none of its time, only the frame did.
  EXPECT_EQ(d->GetRestOperationTime(kOperationAny), 84u);
  ColourChange second(0xFFFF0000, 30, &log);
  d->ApplyOperation(second);
  // The first operation is ended while the second is being applied, before the second sets its
  // colour, so the entry holds green and not red.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "end " + std::to_string(0xFF00FF00u));
  EXPECT_TRUE(s.FrameMatches(16));
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 50, 50), 0xFFFF0000), 2500);
  // The second operation's 30 ms run out in this frame, which adds the second log entry and
  // empties the colour slot.
  EXPECT_TRUE(s.FrameMatches(16));
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(d->GetColorOperation(), nullptr);
  // No length: ended at once.
  ColourChange instant(0xFF0000FF, 0, &log);
  // The third entry arrives without a frame being drawn.
  d->ApplyOperation(instant);
  EXPECT_EQ(log.size(), 3u);

  // An effect that allows no drawing hides the fill and its hits until it
  // ends.
  HideEffect hide(20);
  d->ApplyOperation(hide);
  EXPECT_FALSE(d->HasVisibleContent(Transform2D()));
  EXPECT_FALSE(d->HitTestSelf(10, 10, Transform2D(), true));
  EXPECT_TRUE(d->IsOperationRunning(kOperationEffect));
  // The effect's 20 ms last through this frame with 4 left, and the next one ends it and brings
  // the fill back.
  EXPECT_TRUE(s.FrameMatches(16));
  EXPECT_TRUE(s.FrameMatches(16));
  EXPECT_EQ(d->GetEffect(), nullptr);
  EXPECT_TRUE(d->HitTestSelf(10, 10, Transform2D(), true));
}

// A colour change of no length takes its colour in the update it gets when
// applied, as every timed operation does, and only then ends: ended before
// any update, it would leave the colour as it was.
TEST(ColorDecor, AColourChangeOfNoLengthTakesItsColourAtOnce) {
  Screen s;
  ColorDecor* fill = s.Add("c", new ColorDecor(0, 0, 1, 50, 50, 0xFF0000FF, 1));
  LineDecor* line = s.Add("l", new LineDecor(0, 0, 1, kLineLinear, kConnectNormal, 0xFF0000FF, 1, 1));
  struct Case {
    const char* name;
    Decor* decor;
  } cases[] = {{"colour decor", fill}, {"line decor", line}};
  // Both decors go through the same steps, because each offers its own colour target and must give
  // the operation its update before ending it. An entry with the old blue would mean the order was
  // reversed.
  for (const Case& c : cases) {
    std::vector<std::string> log;
    ColourChange instant(0xFFFF0000, 0, &log);
    c.decor->ApplyOperation(instant);
    EXPECT_EQ(c.decor->GetColorTarget()->GetColor(), 0xFFFF0000u) << c.name;
    EXPECT_EQ(log, std::vector<std::string>{"end " + std::to_string(0xFFFF0000u)}) << c.name;
    EXPECT_FALSE(c.decor->IsOperationRunning(kOperationEffect)) << c.name;
  }
  EXPECT_TRUE(s.FrameMatches(16));
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 50, 50), 0xFFFF0000), 2500);
}

TEST(WindowDecor, ClipsChildrenInFullAndPartialRedraws) {
  Screen s;
  WindowDecor* w = s.Add("w", new WindowDecor(100, 100, 1, 50, 40));
  ColorDecor* c = s.Add("c", new ColorDecor(-10, 10, 0, 100, 10, 0xFFFF0000, 1), w);
  EXPECT_TRUE(s.FrameMatches());
  // The child spans -10 to 90 inside a window 50 wide, so both ends are cut and 50 x 10 pixels
  // remain.
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFF0000), 50 * 10);
  EXPECT_EQ(CountPixels(s.Back(), RectI(100, 110, 150, 120), 0xFFFF0000), 50 * 10);
  // Moves, hides and a new child, each checked against a full redraw.
  c->SetPosition(20, 35);
  EXPECT_TRUE(s.FrameMatches());
  // At (20, 35) in a 50 x 40 window, 30 columns and 5 rows of the child are left.
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFF0000), 30 * 5);
  w->SetPosition(300, 200);
  EXPECT_TRUE(s.FrameMatches());
  c->SetVisible(false, false);
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFF0000), 0);
  c->SetVisible(true, false);
  ColorDecor* c2 = s.Add("c2", new ColorDecor(40, -5, 2, 30, 30, 0xFF00FF00, 1), w);
  EXPECT_TRUE(s.FrameMatches());
  // The child starts 5 rows above the window and 40 columns in: 30 - 5 = 25 rows and 50 - 40 = 10
  // columns show.
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFF00FF00), 10 * 25);
  // Removing a child redraws the window's rectangle.
  w->RemoveChild(c2);
  EXPECT_TRUE(w->IsDirty());
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFF00FF00), 0);
  // Scaled by 2: the clip is the scaled rectangle.
  w->SetScale(2, 2);
  EXPECT_TRUE(s.FrameMatches());
  // The visible 30 x 5 part doubles in each direction. A clip left at the unscaled 50 x 40 would
  // cut it shorter.
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFF0000), 60 * 10);
  // Rotated: nothing of the children shows.
  w->SetScale(1, 1);
  w->SetRotation(15);
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFF0000), 0);
}

TEST(WindowDecor, HitsOnlyInsideItsRectangleAndNeverWhenRotatedOrEmpty) {
  Screen s;
  WindowDecor* w = s.Add("w", new WindowDecor(100, 100, 1, 50, 40));
  std::string path;
  EXPECT_FALSE(w->HitTestPath(110, 110, Transform2D(), true, &path));  // no children
  ColorDecor* c = s.Add("c", new ColorDecor(-10, -10, 0, 100, 100, 0xFFFF0000, 1), w);
  c->SetHitMode(kHitRect);
  path.clear();
  EXPECT_TRUE(s.Stage().HitTestPath(110, 110, path));
  EXPECT_EQ(path, "w/c");
  const Transform2D id;
  // Clears the path before each call so that a result from an earlier hit cannot pass for a new
  // one. Called on the window itself, the path is relative to it: "c" and not "w/c".
  auto hit = [&](double x, double y) {
    path.clear();
    return w->HitTestPath(x, y, id, false, &path);
  };
  EXPECT_TRUE(hit(110, 110));
  EXPECT_EQ(path, "c");
  EXPECT_FALSE(hit(95, 110));   // the child, outside the window
  EXPECT_FALSE(hit(150, 110));  // right edge
  EXPECT_FALSE(hit(110, 140));  // bottom edge
  EXPECT_TRUE(hit(99.5, 110));  // -0.5 truncates to 0
  w->SetRotation(10);
  EXPECT_FALSE(hit(110, 110));
  // The rotated window refuses the point together with its child, so the search falls through to
  // the stage, which reports a hit with an empty path.
  EXPECT_TRUE(s.Stage().HitTestPath(110, 110, path));
  EXPECT_EQ(path, "");  // the stage itself
}

// Gives each test a fresh pack holding one 64 x 32 picture, and a screen that must let go of its
// decors before the image cache is emptied.
class FrameDecorTest : public ::testing::Test {
 protected:
  // The picture cache, error flags, recorded boxes and queued answers outlive a single test, so
  // they are reset here. Otherwise a cached picture or a leftover answer could decide the next
  // test's result.
  void SetUp() override {
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(MakePack(dir_, "pics", {{"frame.png", PngBytes(64, 32, 0xFF808080, false)}}));
    GetImageCache().Clear();
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
  }
  void TearDown() override {
    // The screen is a member and would be destroyed only after TearDown, too late for the cache to
    // be cleared behind it, hence the explicit Dispose.
    screen_.Stage().Dispose();  // the decors give their pictures back first
    GetImageCache().Clear();
  }
  // Returns a new decor at (10, 20) that the caller must own or hand to the screen. The file name
  // need not exist in the pack, which the failed load test relies on.
  FrameDecor* Make(const std::string& file) {
    return new FrameDecor(10, 20, 0, Path(dir_ + "/pics/" + file), 1, false, kOutlineVivide, 0xFFFFFFFF, 2,
                          kOutlineAll, 1, false, false);
  }
  std::string dir_;
  Screen screen_;
};

TEST_F(FrameDecorTest, SetUpBuildsExactlyAWindowAndAnOutlineOfThePictureSize) {
  // This frame is not added to a screen, so it shows that construction alone makes no children.
  std::unique_ptr<FrameDecor> proto(Make("frame.png"));
  EXPECT_TRUE(proto->ChildrenByName().empty());
  FrameDecor* f = screen_.Add("f", Make("frame.png"));
  ASSERT_EQ(f->ChildrenByName().size(), 2u);
  Decor* window = f->FindChild("Window");
  Decor* outline = f->FindChild("Outline");
  ASSERT_NE(window, nullptr);
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(window->GetTypeId(), 2001);
  EXPECT_EQ(outline->GetTypeId(), 3000);
  for (Decor* d : {window, outline}) {
    int32_t w = 0, h = 0;
    d->GetSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    double x = -1, y = -1;
    d->GetPosition(x, y);
    EXPECT_EQ(x + y, 0);
    EXPECT_TRUE(d->IsVisible());  // shown with the frame
  }
  // Content placed in the window is cut at the picture's rectangle; the
  // outline surrounds it.
  screen_.Add("big", new ColorDecor(-5, -5, 1, 200, 10, 0xFFFF0000, 1), window);
  EXPECT_TRUE(screen_.FrameMatches());
  // The content starts 5 rows above the window, so 5 of its 10 rows show, across the picture's 64
  // columns.
  EXPECT_EQ(CountPixels(screen_.Back(), RectI(0, 0, 800, 600), 0xFFFF0000), 64 * 5);
  // The outline is 2 pixels wide around a picture at (10, 20): its top band runs from x = 8 to 76,
  // which is 64 + 2 + 2 = 68 columns, and covers 2 rows.
  EXPECT_EQ(CountPixels(screen_.Back(), RectI(8, 18, 76, 20), 0xFFFFFFFF), 68 * 2);
  // A rebuild replaces the two children.
  EXPECT_EQ(f->Rebuild(), 0);
  EXPECT_EQ(f->ChildrenByName().size(), 2u);
  EXPECT_NE(f->FindChild("Window"), window);
  // The content placed in the old window is not carried over to the new one.
  EXPECT_TRUE(f->FindChild("Window")->ChildrenByName().empty());
  // A copy has no children until its own set-up.
  std::unique_ptr<Decor> copy(f->Clone());
  EXPECT_TRUE(copy->ChildrenByName().empty());
  EXPECT_EQ(copy->GetTypeId(), 3001);
}

TEST_F(FrameDecorTest, APictureThatFailsToLoadStillGetsTwoEmptyChildren) {
  // Queued before the frame is added, because adding it runs the set-up that loads the picture,
  // and the failure asks its question there.
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  FrameDecor* f = screen_.Add("f", Make("missing.png"));
  ASSERT_EQ(f->ChildrenByName().size(), 2u);
  // Starting from -1 makes the zero sum below prove that GetSize wrote both values.
  int32_t w = -1, h = -1;
  f->FindChild("Window")->GetSize(&w, &h);
  EXPECT_EQ(w + h, 0);
}

}  // namespace

// The animation decors: frame timing, repeat and finish, visibility and
// tempo, action messages, pictures through the image cache, anchors and
// flips in drawing, content rectangles and hit tests, running state and
// remaining time, suspend and resume, and partial redrawing.
#include <gtest/gtest.h>

#include "decors/AnimationDecor.h"
#include "decors/AnimationDefinition.h"
#include "decors/motion_support.h"
#include "graphics/ImageCache.h"
#include "script/vm/Instructions.h"

using namespace motiontest;

namespace {

// Plays short animations under a root node and checks what the decors report and draw after exact
// amounts of time. The fixture packs definitions and pictures, Live puts a decor into the tree,
// and Tick adds milliseconds that reach it through root_. Results are read from the decor's
// getters, from pixels drawn into a PixelBuffer, or from reference counts in the shared image and
// definition caches. Those caches are global, so root_ must be disposed and both caches cleared
// before another test begins.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBack = 0xFF202020u;

class AnimationDecorTest : public ::testing::Test {
 protected:
  // Pictures a to d each have one colour of their own, so a single pixel tells which of them is on
  // show. No action in walk.def names an interval; the timings checked below rest on 100 ms a
  // frame.
  void SetUp() override {
    base_ = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The inner lambda captures the colour by value because the parameter c is gone once solid has
    // returned.
    auto solid = [](uint32_t c) { return [c](int32_t, int32_t) { return c; }; };
    WritePack("Anim", {{"walk.def", Bytes("image \"a\", \"a.png\", 2, 3\r\n"
                                          "image \"b\", \"b.png\", 0, 0\r\n"
                                          "image \"c\", \"c.png\", 4, 4\r\n"
                                          "image \"d\", \"d.png\", 0, 0\r\n"
                                          "image \"f\", \"f.png\", 10, 5\r\n"
                                          "action Main { image \"a\" }\r\n"
                                          "action Four { image \"a\" image \"b\" image \"c\" image \"d\" }\r\n"
                                          "action Loop, repeat = true { image \"a\" image \"b\" image \"c\" "
                                          "image \"d\" }\r\n"
                                          "action Gap { image \"a\" blank 1 image \"a\" }\r\n"
                                          "action Flip { image \"f\" image \"f\", flip_h = true "
                                          "image \"f\", flip_h = true, flip_v = true }\r\n"
                                          "action Empty { }\r\n"
                                          "action EmptyLoop, repeat = true { }\r\n")},
                       {"ex.def", Bytes("image \"a\", \"a.png\", 1, 1\r\nimage \"b\", \"b.png\", 0, 0\r\n"
                                        "action Main, interval = 1000 { image \"a\" image \"b\" blank 1 }\r\n")},
                       {"broken.def", Bytes("image \"x\", \"bad.png\", 0, 0\r\nimage \"a\", \"a.png\", 0, 0\r\n"
                                            "action Main { image \"x\" image \"a\" }\r\n")},
                       {"bad.png", Bytes("not a picture")},
                       {"a.png", Png(8, 8, solid(kRed))},
                       {"b.png", Png(6, 6, solid(kGreen))},
                       {"c.png", Png(8, 8, solid(kBlue))},
                       {"d.png", Png(8, 8, solid(kWhite))},
                       // Only the first column is opaque.
                       {"f.png", Png(40, 20, [](int32_t x, int32_t) { return x == 0 ? kRed : 0x00FF0000u; })}});
    root_.SetScriptHostTree(&host_);
    root_.Setup();
    root_.SetVisible(true, false);
  }
  // Disposing the tree first lets the decors hand back their definitions and pictures while the
  // cache entries still exist. Clearing the caches then keeps a parsed file or picture from
  // leaking into the next test.
  void TearDown() override {
    root_.Dispose();
    GetAnimationDefinitionCache().Clear();
    GetImageCache().Clear();
  }
  Path Def() { return Path(base_ + "Anim\\walk.def"); }
  Path Pic(const char* name) { return Path(base_ + "Anim\\" + name); }
  // A new decor already plays "Main", so only other actions need a message. The tick of 0 ms
  // brings the first frame on show without adding time, which leaves elapsed at 0 for the caller.
  AnimationDecor* Anim(const std::string& action, int32_t x = 0, int32_t y = 0) {
    auto* d = Live(root_, "anim", new AnimationDecor(x, y, 0, Def(), 1, false));
    if (action != "Main") d->OnMessage(CommandValue(action.c_str()));
    Tick(root_, 0);
    return d;
  }
  int32_t Refs(const char* name) { return GetImageCache().ReferencesOf(Pic(name)); }

  std::string base_;
  ListeningHost host_;
  Node root_{0, 0, 0};
};

// With four frames of 100 ms the shown frame is elapsed / 100, held at 3, and the rest is 400
// minus elapsed, held at 0. At 250 ms that gives frame 2 and 150 ms left; at exactly 400 ms the
// action is finished.
TEST_F(AnimationDecorTest, FourFramesWithoutRepeatStopOnTheLast) {
  AnimationDecor* d = Anim("Four");
  // (elapsed, frame, finished, running, rest)
  const struct {
    // Time added before the row is checked. The rows build on each other, so elapsed is the
    // running sum: 99, then 1 makes 100, then 150 makes 250. Inserting or reordering a row shifts
    // those after it.
    int32_t step;
    uint32_t elapsed;
    int32_t frame;
    bool finished;
    bool running;
    uint32_t rest;
  } rows[] = {
      {0, 0, 0, false, true, 400},      {99, 99, 0, false, true, 301},   {1, 100, 1, false, true, 300},
      {150, 250, 2, false, true, 150},  {49, 299, 2, false, true, 101},  {1, 300, 3, false, true, 100},
      {99, 399, 3, false, true, 1},     {1, 400, 3, true, false, 0},     {1000, 1400, 3, true, false, 0},
  };
  for (const auto& row : rows) {
    Tick(root_, row.step);
    SCOPED_TRACE(row.elapsed);
    EXPECT_EQ(d->GetElapsed(), row.elapsed);
    EXPECT_EQ(d->GetShownFrame(), row.frame);
    EXPECT_EQ(d->IsFinished(), row.finished);
    EXPECT_EQ(d->IsOperationRunning(kOperationAny), row.running);
    EXPECT_EQ(d->IsOperationRunning(kOperationEffect), row.running);
    // A playing animation counts as an effect but not as a movement, so code waiting for a move is
    // not held up by it.
    EXPECT_FALSE(d->IsOperationRunning(kOperationMove));
    EXPECT_EQ(d->GetRestOperationTime(kOperationAny), row.rest);
  }
  // The last picture, the white d.png, stays on show after the end instead of disappearing.
  EXPECT_EQ(d->GetBitmap()->GetPixel(0, 0), kWhite);
}

// One round lasts 400 ms. At 399 ms the last frame shows, and at 400 the first one returns. Adding
// 650 makes 1050 ms, which is 250 ms into the third round and so frame 2.
TEST_F(AnimationDecorTest, RepeatingActionStartsAgainAndHasNoEnd) {
  AnimationDecor* d = Anim("Loop");
  Tick(root_, 399);
  EXPECT_EQ(d->GetShownFrame(), 3);
  Tick(root_, 1);
  EXPECT_EQ(d->GetShownFrame(), 0);
  EXPECT_FALSE(d->IsFinished());
  EXPECT_TRUE(d->IsOperationRunning(kOperationAny));
  // The largest 32-bit value stands for "no end". Asking about movement still gives 0, since no
  // move is under way.
  EXPECT_EQ(d->GetRestOperationTime(kOperationAny), 4294967295u);
  EXPECT_EQ(d->GetRestOperationTime(kOperationMove), 0u);
  Tick(root_, 650);
  EXPECT_EQ(d->GetShownFrame(), 2);
}

// Time spent hidden is dropped, not caught up later: 150 ms stay 150 through the 2000 ms tick, and
// 100 more after showing make 250, which is frame 2. The 500 ms under a hidden root are lost in
// the same way.
TEST_F(AnimationDecorTest, HiddenAnimationsDoNotAdvance) {
  AnimationDecor* d = Anim("Four");
  Tick(root_, 150);
  d->SetVisible(false, false);
  Tick(root_, 2000);
  EXPECT_EQ(d->GetElapsed(), 150u);
  EXPECT_FALSE(d->IsOperationRunning(kOperationAny));  // not visible
  d->SetVisible(true, false);
  Tick(root_, 100);
  EXPECT_EQ(d->GetShownFrame(), 2);
  // A hidden parent hides it as well.
  root_.SetVisible(false, false);
  Tick(root_, 500);
  EXPECT_EQ(d->GetElapsed(), 250u);
}

// The decor's own tempo does not slow its frames, so 100 ms count in full at tempo 0.25. The
// parent's tempo does: at 0.5 the next 100 ms add only 50, giving 150.
TEST_F(AnimationDecorTest, TimeCountsBeforeTheDecorsOwnTempo) {
  AnimationDecor* d = Anim("Loop");
  d->SetTempo(0.25);
  Tick(root_, 100);
  EXPECT_EQ(d->GetElapsed(), 100u);
  root_.SetTempo(0.5);
  Tick(root_, 100);
  EXPECT_EQ(d->GetElapsed(), 150u);
}

TEST_F(AnimationDecorTest, MessagesNamingAnActionRestartIt) {
  AnimationDecor* d = Anim("Four");
  Tick(root_, 250);
  // A name the definition does not hold changes neither the action nor its time, so frame 2 of
  // "Four" stays on show at 250 ms.
  d->OnMessage(CommandValue("Nothing"));
  Tick(root_, 0);
  EXPECT_EQ(d->GetAction(), "Four");
  EXPECT_EQ(d->GetShownFrame(), 2);
  d->OnMessage(CommandValue("Four"));  // the action being played
  // Elapsed is reset by the message itself, before any tick. The zero tick that follows updates
  // the shown frame without moving time on.
  EXPECT_EQ(d->GetElapsed(), 0u);
  Tick(root_, 0);
  EXPECT_EQ(d->GetShownFrame(), 0);
  Tick(root_, 500);
  ASSERT_TRUE(d->IsFinished());
  d->OnMessage(CommandValue("Loop"));
  // Changing the action clears the finished state at once. The 120 ms that follow count from 0,
  // which puts "Loop" on frame 1.
  EXPECT_FALSE(d->IsFinished());
  Tick(root_, 120);
  EXPECT_EQ(d->GetAction(), "Loop");
  EXPECT_EQ(d->GetShownFrame(), 1);
}

// Having no frames outweighs repeat: "EmptyLoop" is finished with 0 ms left, not endless like
// "Loop". Drawing must leave the background as it was.
TEST_F(AnimationDecorTest, ActionsWithoutFramesShowNothingAndAreFinished) {
  for (const char* name : {"Empty", "EmptyLoop"}) {
    AnimationDecor* d = Anim(name);
    Tick(root_, 1000);
    EXPECT_TRUE(d->IsFinished()) << name;
    EXPECT_EQ(d->GetBitmap(), nullptr);
    EXPECT_FALSE(d->IsOperationRunning(kOperationAny));
    EXPECT_EQ(d->GetRestOperationTime(kOperationAny), 0u);
    PixelBuffer target;
    target.CreateFilled(16, 16, kBack);
    root_.DrawAll(target, Transform2D(), nullptr);
    EXPECT_EQ(target.GetPixel(0, 0), kBack);
    // The next round adds a decor under the same name, so the old one has to be out of the tree
    // first.
    root_.DeleteMatching("anim");
    root_.PurgeRemoved();
  }
}

// A decor holds a reference only to the picture now on show. In "Gap" the count of a.png goes 1,
// 0, 1 at 0, 100 and 200 ms, although the frames on both sides of the blank use the same file.
TEST_F(AnimationDecorTest, BlankFrameGivesThePictureBackAndTheNextTakesItAgain) {
  AnimationDecor* d = Anim("Gap");
  EXPECT_EQ(Refs("a.png"), 1);
  Tick(root_, 100);
  EXPECT_EQ(d->GetBitmap(), nullptr);
  EXPECT_EQ(Refs("a.png"), 0);
  Tick(root_, 100);
  EXPECT_NE(d->GetBitmap(), nullptr);
  EXPECT_EQ(Refs("a.png"), 1);
  root_.DeleteMatching("anim");
  root_.PurgeRemoved();
  EXPECT_EQ(Refs("a.png"), 0);
  // A count of 0 means that the definition is still cached but has no user.
  EXPECT_EQ(GetAnimationDefinitionCache().CountOf(Def()), 0);
}

// The anchor is the picture point that lies on the decor's position. For the 8 x 8 picture
// anchored at (2, 3) the content runs from (-2, -3) to (6, 5), so at (100, 50) it fills columns 98
// to 105 and rows 47 to 54.
TEST_F(AnimationDecorTest, AnchorsAndFlipsPlaceTheFrame) {
  AnimationDecor* d = Anim("Main", 100, 50);
  RectI r;
  d->GetContentRect(&r);
  EXPECT_EQ(r, RectI(-2, -3, 6, 5));
  int32_t w, h;
  d->GetSize(&w, &h);
  // The size stays 0 even with a picture on show; callers that need the drawn extent have to use
  // the content rectangle.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  PixelBuffer target;
  target.CreateFilled(200, 100, kBack);
  root_.DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(target.GetPixel(98, 47), kRed);
  EXPECT_EQ(target.GetPixel(105, 54), kRed);
  EXPECT_EQ(target.GetPixel(97, 47), kBack);
  EXPECT_EQ(target.GetPixel(106, 54), kBack);
  EXPECT_EQ(target.GetPixel(98, 55), kBack);

  // 40 x 20 anchored at (10, 5): mirrored left-right it covers -30 .. 10.
  d->OnMessage(CommandValue("Flip"));
  Tick(root_, 0);
  d->GetContentRect(&r);
  EXPECT_EQ(r, RectI(-10, -5, 30, 15));
  Tick(root_, 100);
  d->GetContentRect(&r);
  EXPECT_EQ(r, RectI(-30, -5, 10, 15));
  // Wiping the target removes the red square drawn for "Main", which could otherwise satisfy or
  // spoil the pixel checks below.
  target.CreateFilled(200, 100, kBack);
  root_.DrawAll(target, Transform2D(), nullptr);
  // The opaque first column is drawn last: at x = 100 - 30 + 39.
  EXPECT_EQ(target.GetPixel(109, 50), kRed);
  // Column 70 shows the picture's last column, whose alpha is 0, so the background comes through.
  EXPECT_EQ(target.GetPixel(70, 50), kBack);
  Tick(root_, 100);
  d->GetContentRect(&r);
  // The vertical flip mirrors around the anchor as well: 5 rows above it and 15 below become 15
  // above and 5 below.
  EXPECT_EQ(r, RectI(-30, -15, 10, 5));
}

// The picture f.png is opaque only in its first column, so a hit reveals which source pixel was
// read. At (100, 50) the unflipped content spans columns 90 to 129, and the mirrored one 70 to
// 109.
TEST_F(AnimationDecorTest, DetailHitsReadThePixelShownThere) {
  AnimationDecor* d = Anim("Flip", 100, 50);
  const Transform2D id;
  d->SetHitMode(kHitDetail);
  // Unflipped: the opaque column is the content's first.
  EXPECT_TRUE(d->HitTestSelf(90, 50, id, false));
  EXPECT_FALSE(d->HitTestSelf(91, 50, id, false));
  Tick(root_, 100);
  // Mirrored: the picture's first column shows in the content's last
  // (x = 109); the content's first column shows the picture's last.
  EXPECT_TRUE(d->HitTestSelf(109, 50, id, false));
  // Fractions fall into the pixel that contains them: (109.9, 64.9) is still the last column and
  // last row. The edges at 110 and 65 lie outside.
  EXPECT_TRUE(d->HitTestSelf(109.9, 64.9, id, false));
  EXPECT_FALSE(d->HitTestSelf(70, 50, id, false));
  EXPECT_FALSE(d->HitTestSelf(110, 50, id, false));
  Tick(root_, 100);  // both flips
  // With both flips the rows run from 35 up to, but not including, 55. Both ends are tried on the
  // opaque column, so only the row can make the test at 55 fail.
  EXPECT_TRUE(d->HitTestSelf(109, 54, id, false));
  EXPECT_TRUE(d->HitTestSelf(109, 35, id, false));
  EXPECT_FALSE(d->HitTestSelf(109, 55, id, false));
  EXPECT_FALSE(d->HitTestSelf(70, 54, id, false));
  // Forced tests look at the pixels whatever the mode; Rect and Ellipse
  // take the content rectangle.
  d->SetHitMode(kHitNone);
  EXPECT_FALSE(d->HitTestSelf(109, 50, id, false));
  EXPECT_TRUE(d->HitTestSelf(109, 50, id, true));
  // Column 80 is inside the content but transparent, which shows that a forced test reads pixels
  // and not just the rectangle.
  EXPECT_FALSE(d->HitTestSelf(80, 50, id, true));
  d->SetHitMode(kHitRect);
  EXPECT_TRUE(d->HitTestSelf(70, 35, id, false));
  EXPECT_FALSE(d->HitTestSelf(110, 50, id, false));
  EXPECT_FALSE(d->HitTestSelf(70, 34.5, id, false));
  d->SetHitMode(kHitEllipse);
  // The ellipse is centred at (90, 45) with half axes 20 and 10. For (71, 36) the sum is 0.95² +
  // 0.9², about 1.71, so the point is outside although the rectangle holds it.
  EXPECT_TRUE(d->HitTestSelf(90, 45, id, false));
  EXPECT_FALSE(d->HitTestSelf(71, 36, id, false));
  d->SetVisible(false, false);
  // Being hidden beats even a forced test.
  EXPECT_FALSE(d->HitTestSelf(90, 45, id, true));
}

// Each decor that is set up holds one count on its definition. Setting up twice must not take a
// second count, and disposing twice must not give back the one that belongs to the copy.
TEST_F(AnimationDecorTest, SetupAndDisposeHoldTheDefinitionOnce) {
  AnimationDecor* d = Anim("Loop");
  EXPECT_EQ(GetAnimationDefinitionCache().CountOf(Def()), 1);
  d->Setup();  // a second set-up
  EXPECT_EQ(GetAnimationDefinitionCache().CountOf(Def()), 1);
  EXPECT_EQ(d->GetAction(), "Loop");
  Tick(root_, 250);
  // A clone takes over neither the action nor the elapsed time, and it has no definition until
  // Live has put it into the tree.
  auto* copy = static_cast<AnimationDecor*>(d->Clone());
  EXPECT_EQ(copy->GetAction(), "Main");
  EXPECT_EQ(copy->GetElapsed(), 0u);
  EXPECT_EQ(copy->GetDefinition(), nullptr);
  Live(root_, "copy", copy);
  EXPECT_EQ(GetAnimationDefinitionCache().CountOf(Def()), 2);
  d->Dispose();
  EXPECT_EQ(GetAnimationDefinitionCache().CountOf(Def()), 1);
  d->Dispose();
  EXPECT_EQ(GetAnimationDefinitionCache().CountOf(Def()), 1);
  EXPECT_EQ(d->GetBitmap(), nullptr);
  // Set up again, it shows its frame again (elapsed 0: the second set-up
  // hid the decor, so the ticks above did not count).
  d->Setup();
  EXPECT_EQ(GetAnimationDefinitionCache().CountOf(Def()), 2);
  EXPECT_EQ(d->GetElapsed(), 0u);
  ASSERT_NE(d->GetBitmap(), nullptr);
  EXPECT_EQ(d->GetBitmap()->GetPixel(0, 0), kRed);
}

// Suspending gives up the picture reference and resuming takes it back. Repeating either call
// changes nothing, so the count stays between 0 and 1.
TEST_F(AnimationDecorTest, SuspendGivesThePictureBackAndResumeTakesItAgain) {
  AnimationDecor* d = Anim("Main");
  EXPECT_EQ(Refs("a.png"), 1);
  d->Suspend();
  EXPECT_EQ(Refs("a.png"), 0);
  EXPECT_EQ(d->GetBitmap(), nullptr);
  d->Suspend();
  EXPECT_EQ(Refs("a.png"), 0);
  d->Resume();
  EXPECT_EQ(Refs("a.png"), 1);
  EXPECT_NE(d->GetBitmap(), nullptr);
  d->Resume();
  EXPECT_EQ(Refs("a.png"), 1);
}

TEST_F(AnimationDecorTest, PicturesThatDoNotLoadShowTheLoadErrorAndNothing) {
  const Path broken(base_ + "Anim\\broken.def");
  auto* d = Live(root_, "anim", new AnimationDecor(0, 0, 0, broken, 1, false));
  std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(HasCode(boxes[0], 20005, 526)) << boxes[0];
  EXPECT_EQ(d->GetBitmap(), nullptr);
  // A failed picture does not stop the animation: at 100 ms the second frame loads a.png as usual.
  Tick(root_, 100);  // the next frame loads
  EXPECT_NE(d->GetBitmap(), nullptr);
  auto* ex = Live(root_, "ex", new AnimationExDecor(0, 0, 0, broken, 100, false, true, 1, false));
  Tick(root_, 0);
  ResetErrorFlagsForTesting();  // the first box silenced the rest
  // Setting the decor up again makes it load the bad picture a second time, now that its box can
  // appear.
  ex->Dispose();
  ex->Setup();
  boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(HasCode(boxes[0], 20007, 465)) << boxes[0];
  EXPECT_EQ(ex->GetBitmap(), nullptr);

  // The picture gone while suspended: the box of Resume, which stops there.
  d->Suspend();
  // With an interval of 100 ms this moves to frame 1, whose a.png does load, so the decor holds a
  // real picture when it is suspended.
  ex->SetElapsed(100);
  Tick(root_, 0);
  ex->Suspend();
  WritePack("Anim", {{"broken.def", Bytes("")}});
  // The pack no longer holds a.png, but a cached copy would still serve Resume. Both have to go
  // for the load to fail.
  GetImageCache().Clear();
  ResetErrorFlagsForTesting();
  d->Resume();
  boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(HasCode(boxes[0], 20005, 408)) << boxes[0];
  EXPECT_TRUE(d->IsSuspended());
  ResetErrorFlagsForTesting();
  ex->Resume();
  boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(HasCode(boxes[0], 20007, 356)) << boxes[0];
  EXPECT_TRUE(ex->IsSuspended());
}

// The definition asks for 1000 ms, yet the constructor's 50 ms decide, so three frames last 150
// ms.
TEST_F(AnimationDecorTest, ExDecorPlaysMainWithItsOwnInterval) {
  auto* d = Live(root_, "ex", new AnimationExDecor(0, 0, 0, Path(base_ + "Anim\\ex.def"), 50, false, true, 1, false));
  Tick(root_, 0);
  EXPECT_EQ(d->GetShownFrame(), 0);
  RectI r;
  d->GetContentRect(&r);
  EXPECT_EQ(r, RectI(-1, -1, 7, 7));
  d->SetElapsed(20.5);
  // Of 150 ms, 20.5 have passed; the remaining 129.5 are reported as 130.
  EXPECT_EQ(d->GetRestOperationTime(kOperationAny), 130u);
  EXPECT_EQ(d->GetRestOperationTime(kOperationMove), 0u);
  EXPECT_TRUE(d->IsOperationRunning(kOperationAny));
  d->SetElapsed(0);
  Tick(root_, 50);
  EXPECT_EQ(d->GetShownFrame(), 1);
  Tick(root_, 50);
  EXPECT_EQ(d->GetShownFrame(), 2);
  EXPECT_EQ(d->GetBitmap(), nullptr);  // a blank frame
  EXPECT_TRUE(d->IsOperationRunning(kOperationAny));
  Tick(root_, 50);
  EXPECT_TRUE(d->IsFinished());
  // The blank is the last frame, so it stays current after the end at 150 ms.
  EXPECT_EQ(d->GetShownFrame(), 2);
  EXPECT_FALSE(d->IsOperationRunning(kOperationAny));
  EXPECT_EQ(d->GetRestOperationTime(kOperationAny), 0u);

  // Looping: no end; an interval of 0 counts as 1 ms.
  auto* loop = Live(root_, "loop", new AnimationExDecor(0, 0, 0, Path(base_ + "Anim\\ex.def"), 0, true, true, 1, false));
  EXPECT_EQ(loop->GetInterval(), 1.0);
  Tick(root_, 4);
  // At 1 ms a frame, 4 ms are one round of three frames and one frame more, hence frame 1.
  EXPECT_EQ(loop->GetShownFrame(), 1);
  EXPECT_TRUE(loop->IsOperationRunning(kOperationMove));  // the loop answers every kind
  EXPECT_EQ(loop->GetRestOperationTime(kOperationAny), 4294967295u);
  // Messages are ignored.
  loop->OnMessage(CommandValue("Main"));
  // AnimationDecor would restart at 0 on a message naming its action; here the 4 ms remain.
  EXPECT_EQ(loop->GetElapsed(), 4.0);
}

// Fourteen frames of 50 ms make 700 ms, enough for "Loop" to start again at 400 and for "Flip" to
// end at 300. Changed frames have different anchors and flips, so both the old and the new area
// must be repainted to match a full redraw.
TEST_F(AnimationDecorTest, PartialRedrawEqualsFullRedrawAcrossFramesAndAnchors) {
  Live(root_, "back", new FillDecor(0, 0, -1, 160, 120, kBack));
  auto* d = Live(root_, "anim", new AnimationDecor(60, 40, 0, Def(), 1, false));
  d->OnMessage(CommandValue("Loop"));
  auto* f = Live(root_, "flip", new AnimationDecor(100, 80, 1, Def(), 1, false));
  f->OnMessage(CommandValue("Flip"));
  RedrawPair pair(160, 120);
  std::string where;
  for (int i = 0; i < 14; ++i) {
    ASSERT_TRUE(pair.Frame(root_, 50, &where)) << "frame " << i << " " << where;
    // The first frame is left out of the limit, as there is no earlier picture to keep. Later ones
    // must stay below 9600 of the 19200 pixels.
    if (i > 0) {
      EXPECT_LT(pair.PaintedArea(), 160 * 120 / 2);  // only the changed areas
    }
    // Moving in mid-play makes the next frame clear the old place as well as paint the new one.
    if (i == 6) d->SetPosition(20, 30);
  }
  ASSERT_TRUE(pair.Frame(root_, 0, &where)) << where;
}

}  // namespace

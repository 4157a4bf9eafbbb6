// SnapshotDecor and CopyDecor: a still capture that outlives what it
// captured, and a live second view that follows its target, passes hits on
// and lets go of a target that leaves the tree.
#include <gtest/gtest.h>

#include "decors/ColorDecor.h"
#include "decors/CopyDecor.h"
#include "decors/DecorsCommon.h"
#include "decors/SnapshotDecor.h"
#include "decors/decors_support.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"

using namespace decorstest;

namespace {

CommandValue SnapshotOf(const std::string& target) {
  CommandValue c("Snapshot");
  c.AddString("target", target);
  return c;
}

TEST(SnapshotDecor, ACaptureSurvivesTheCapturedDecor) {
  Screen s;
  Node* layer = s.Add("layer", new Node(0, 0, 1));
  ColorDecor* red = s.Add("red", new ColorDecor(100, 50, 0, 20, 10, 0xFFFF0000, 1), layer);
  SnapshotDecor* snap = s.Add("snap", new SnapshotDecor(0, 0, 5, 1, false));
  RectI r;
  snap->GetContentRect(&r);
  EXPECT_EQ(r, RectI());  // nothing shown before the first capture
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(100, 50, 120, 60), 0xFFFF0000), 200);
  snap->OnMessage(SnapshotOf("layer"));
  snap->GetContentRect(&r);
  EXPECT_EQ(r, RectI(0, 0, 800, 600));
  layer->RemoveChild(red);
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(100, 50, 120, 60), 0xFFFF0000), 200);
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFF0000), 200);
  // Shown at its own place.
  snap->SetPosition(10, 20);
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(110, 70, 130, 80), 0xFFFF0000), 200);
  // A second capture draws over the first.
  s.Add("blue", new ColorDecor(300, 300, 0, 10, 10, 0xFF0000FF, 1), layer);
  snap->OnMessage(SnapshotOf("layer"));
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFF0000), 200);
  EXPECT_EQ(CountPixels(s.Back(), RectI(310, 320, 320, 330), 0xFF0000FF), 100);
  // Other messages change nothing.
  snap->OnMessage(CommandValue("Other"));
}

TEST(SnapshotDecor, AnEmptyTargetCapturesTheOwnerWithTheSnapshotInIt) {
  Screen s;
  s.Add("red", new ColorDecor(0, 0, 0, 50, 50, 0xFFFF0000, 1));
  // Below the red square: its opaque picture would cover it in the capture.
  SnapshotDecor* snap = s.Add("snap", new SnapshotDecor(0, 0, -1, 1, false));
  snap->OnMessage(SnapshotOf(""));
  s.Frame();
  // Captured again with the snapshot moved: the old capture is part of
  // what is drawn, read from before the new capture began.
  snap->SetPosition(100, 0);
  snap->OnMessage(SnapshotOf(""));
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 50, 50), 0xFFFF0000), 2500);
  EXPECT_EQ(CountPixels(s.Back(), RectI(100, 0, 150, 50), 0xFFFF0000), 2500);
  EXPECT_EQ(CountPixels(s.Back(), RectI(200, 0, 250, 50), 0xFFFF0000), 2500);
}

TEST(SnapshotDecor, ADecorOutsideTheScreenAreaIsCutAtThePicturesEdges) {
  Screen s;
  Node* layer = s.Add("layer", new Node(0, 0, 1));
  s.Add("red", new ColorDecor(790, 590, 0, 20, 20, 0xFFFF0000, 1), layer);
  SnapshotDecor* snap = s.Add("snap", new SnapshotDecor(-100, -100, 5, 1, false));
  snap->OnMessage(SnapshotOf("layer"));
  layer->SetVisible(false, false);
  EXPECT_TRUE(s.FrameMatches());
  // Shown 100 pixels up and left: the captured 10 x 10 corner, nothing of
  // the part that lay beyond 800 x 600.
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFF0000), 100);
  EXPECT_EQ(CountPixels(s.Back(), RectI(690, 490, 700, 500), 0xFFFF0000), 100);
}

TEST(SnapshotDecor, AMissingTargetStopsAndARebuildBlanksThePicture) {
  Screen s;
  SnapshotDecor* snap = s.Add("snap", new SnapshotDecor(0, 0, 5, 1, false));
  ResetErrorFlagsForTesting();
  const std::string box = FatalBox([&] { snap->OnMessage(SnapshotOf("nothing/here")); });
  EXPECT_NE(box.find(kInternalBox), std::string::npos) << box;
  EXPECT_NE(box.find(BoxCode(kSourceSnapshotDecor, 100)), std::string::npos) << box;
  ResetErrorFlagsForTesting();
  s.Add("red", new ColorDecor(0, 0, 0, 50, 50, 0xFFFF0000, 1));
  snap->OnMessage(SnapshotOf("red"));
  s.Frame();
  EXPECT_EQ(snap->Rebuild(), 0);
  EXPECT_TRUE(snap->IsVisible());
  EXPECT_EQ(snap->GetBitmap()->GetPixel(10, 10), 0u);
  EXPECT_TRUE(s.FrameMatches());
  // A copy makes its own blank picture at its set-up.
  std::unique_ptr<Decor> copy(snap->Clone());
  EXPECT_EQ(copy->GetTypeId(), 3007);
}

TEST(CopyDecor, ShowsTheTargetAtItsOwnPlaceWithTheTargetsOpacityCountedTwice) {
  Screen s;
  Node* target = s.Add("t", new Node(100, 100, 0));
  s.Add("box", new ColorDecor(0, 0, 0, 20, 10, 0xFFFFFFFF, 1), target);
  s.Add("dot", new ColorDecor(30, 5, 0, 4, 4, 0xFFFF0000, 1), target);
  CopyDecor* copy = s.Add("copy", new CopyDecor(300, 0, 1, "t"));
  EXPECT_EQ(copy->GetTarget(), target);
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(300, 0, 320, 10), 0xFFFFFFFF), 200);
  EXPECT_EQ(CountPixels(s.Back(), RectI(330, 5, 334, 9), 0xFFFF0000), 16);
  RectI r;
  copy->GetContentRect(&r);
  EXPECT_EQ(r, RectI(0, 0, 34, 10));
  // Opacity 0.5 on the target: 0.25 in the copy.
  target->SetOpacity(0.5);
  EXPECT_TRUE(s.FrameMatches());
  PixelBuffer expected;
  ASSERT_EQ(expected.CreateFilled(4, 4, 0xFF000000), 0);
  Transform2D quarter;
  quarter.opacity = 0.25;
  FillRectMode(expected, 0xFFFFFFFF, quarter, 4, 4, nullptr, 1);
  EXPECT_EQ(s.Back().GetPixel(305, 5) & 0xFFFFFF, expected.GetPixel(1, 1) & 0xFFFFFF);
  // Changes of the target redraw the copy.
  static_cast<ColorDecor*>(target->FindChild("box"))->SetColor(0xFF00FF00);
  EXPECT_TRUE(s.FrameMatches());
  target->SetOpacity(1);
  target->FindChild("dot")->SetPosition(0, 20);
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(300, 20, 304, 24), 0xFFFF0000), 16);
  copy->SetPosition(400, 300);
  EXPECT_TRUE(s.FrameMatches());
  target->SetVisible(false, false);
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFF000000), 800 * 600);
}

TEST(CopyDecor, AClickWhereTheTargetWouldBeHitIsAHitOnTheCopy) {
  Screen s;
  Node* target = s.Add("t", new Node(100, 100, 0));
  ColorDecor* box = s.Add("box", new ColorDecor(0, 0, 0, 20, 10, 0xFFFFFFFF, 1), target);
  box->SetHitMode(kHitRect);
  Node* holder = s.Add("h", new Node(0, 0, 2));
  s.Add("copy", new CopyDecor(300, 0, 1, "t"), holder);
  std::string path;
  ASSERT_TRUE(holder->HitTestPath(305, 5, path));
  EXPECT_EQ(path, "copy");
  EXPECT_FALSE(holder->HitTestPath(305, 25, path));
}

TEST(CopyDecor, RefusesAMissingTargetItselfAndItsAncestors) {
  struct Case {
    std::string path;
    int line;
  };
  for (const Case& c : {Case{"nothing", 53}, Case{"holder", 58}, Case{"holder/copy", 58}, Case{"", 58}}) {
    Screen s;
    Node* holder = s.Add("holder", new Node(0, 0, 0));
    CopyDecor* copy = new CopyDecor(0, 0, 0, c.path);
    holder->AttachAt("copy", copy);
    ResetErrorFlagsForTesting();
    const std::string box = FatalBox([&] { copy->Setup(); });
    EXPECT_NE(box.find(BoxCode(kSourceCopyDecor, c.line)), std::string::npos) << c.path << ": " << box;
    ResetErrorFlagsForTesting();
  }
}

TEST(CopyDecor, ARemovedTargetIsLetGoAndTheCopyShowsNothing) {
  Screen s;
  Node* target = s.Add("t", new Node(100, 100, 0));
  s.Add("box", new ColorDecor(0, 0, 0, 20, 10, 0xFFFFFFFF, 1), target);
  CopyDecor* copy = s.Add("copy", new CopyDecor(300, 0, 1, "t"));
  EXPECT_TRUE(s.FrameMatches());
  s.Stage().RemoveChild(target);
  // The frame deletes the removed target; the copy no longer reaches it.
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(copy->GetTarget(), nullptr);
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFFFFFF), 0);
  std::string path;
  EXPECT_FALSE(copy->HitTestSelf(305, 5, Transform2D(), true));
  // A new decor under the same name is not taken up.
  s.Add("t", new ColorDecor(0, 0, 0, 5, 5, 0xFFFFFFFF, 1));
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(copy->GetTarget(), nullptr);
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFFFFFF), 25);
}

}  // namespace

// The instant decor operations, the direction flip and the shake.

#include <cmath>
#include <set>

#include "VmTestSupport.h"
#include "core/CRand.h"

using namespace vmtest;

namespace {

// Fixture for decors that hang under one root, whose Update also drives its children. GoogleTest
// builds a new fixture for each test, so names, depths and running operations never carry over.
class DecorOperationTest : public VmTest {
 protected:
  HeadlessDecor root;
  HeadlessDecor* Add(const std::string& name, int depth = 0) { return root.AddChild(name, 0, 0, 10, 10, depth); }
};

TEST_F(DecorOperationTest, InstantOperationsChangeTheirPropertyOnce) {
  HeadlessDecor* d = Add("d", 5);
  // Blend, sampling and flip operations only take effect on a decor that has these properties
  // enabled, so the assertions below depend on this call.
  d->EnableProperties(true, true, true);
  SetHitModeOperation(kHitRect).Apply(*d);
  EXPECT_EQ(d->GetHitMode(), kHitRect);
  // Locks are counted: two locks and one unlock leave 1, so each lock needs its own unlock.
  LockOperation().Apply(*d);
  LockOperation().Apply(*d);
  UnlockOperation().Apply(*d);
  EXPECT_EQ(d->LockCount(), 1);
  // The second argument selects relative or absolute: 5 + -1 gives 4 here, while the next call
  // sets 9 outright.
  SetDepthOperation(-1, true).Apply(*d);
  EXPECT_EQ(d->GetDepth(), 4);
  SetDepthOperation(9, false).Apply(*d);
  EXPECT_EQ(d->GetDepth(), 9);
  SetBlendOperation(7).Apply(*d);
  EXPECT_EQ(d->GetBlend(), 7);
  SetSamplingOperation(1).Apply(*d);
  EXPECT_EQ(d->GetSampling(), 1);
  SetFlipOperation(true, false, true, true).Apply(*d);
  EXPECT_EQ(d->GetFlipHorizontal(), 1);
  EXPECT_EQ(d->GetFlipVertical(), 0);
  // The horizontal flip keeps its 1 from the call before: an axis the operation does not cover is
  // left as it was, not cleared.
  SetFlipOperation(false, true, false, true).Apply(*d);
  EXPECT_EQ(d->GetFlipHorizontal(), 1);
  EXPECT_EQ(d->GetFlipVertical(), 1);
}

TEST_F(DecorOperationTest, PropertyOperationsLeaveDecorsWithoutThePropertyAlone) {
  HeadlessDecor* d = Add("d");
  // EnableProperties was not called, so these three operations must pass without an error and
  // leave the values at their initial 0.
  SetBlendOperation(7).Apply(*d);
  SetSamplingOperation(1).Apply(*d);
  SetFlipOperation(true, true, true, true).Apply(*d);
  EXPECT_EQ(d->GetBlend(), 0);
  EXPECT_EQ(d->GetSampling(), 0);
  EXPECT_EQ(d->GetFlipHorizontal(), 0);
}

TEST_F(DecorOperationTest, SettingTheSameDepthAgainPutsTheDecorOnTopOfItsDepth) {
  HeadlessDecor* a = Add("A", 5);
  HeadlessDecor* b = Add("B", 5);
  HeadlessDecor* c = Add("C", 5);
  EXPECT_EQ(root.ChildrenByDepth(), (std::vector<HeadlessDecor*>{a, b, c}));
  // Setting depth 5 on a decor already at 5 is no no-op: B leaves its place between A and C and
  // goes last among its equals. A shortcut for an unchanged depth would break this.
  SetDepthOperation(5, false).Apply(*b);
  EXPECT_EQ(root.ChildrenByDepth(), (std::vector<HeadlessDecor*>{a, c, b}));
}

TEST_F(DecorOperationTest, TheHorizontalFlipFollowsTheHeading) {
  struct Case {
    double heading;
    bool flip;
  };
  // Headings from -90 to 90, both ends included, keep the decor unflipped. NaN fails every ordered
  // comparison, so it flips only if the code asks whether the heading is inside the range and
  // flips otherwise.
  for (const Case& k : {Case{90, false}, Case{-90, false}, Case{0, false}, Case{90.5, true}, Case{180, true},
                        Case{-90.5, true}, Case{std::nan(""), true}}) {
    // The child count makes the names differ (d0, d1, ...), since all the cases share one root.
    HeadlessDecor* d = Add("d" + std::to_string(root.ChildrenByDepth().size()));
    d->EnableProperties(false, false, true);
    // Starts from the opposite of the expected flip, so an operation that did nothing would fail
    // in both directions.
    d->SetFlipHorizontal(k.flip ? 0 : 1);
    d->SetHeading(k.heading);
    FlipDirectionOperation(std::string(), 1, true, false).Apply(*d);
    EXPECT_EQ(d->GetFlipHorizontal() != 0, k.flip) << k.heading;
  }
}

// Unflipped headings run from -180 to 0, both ends included; 0.5 and -180.5 lie just outside. NaN
// counts as outside, as it does for the horizontal flip.
TEST_F(DecorOperationTest, TheVerticalFlipTurnsOverEveryHeadingBelowTheHorizon) {
  EXPECT_FALSE(FlipDirectionOperation::VerticalFlipFor(0));
  EXPECT_FALSE(FlipDirectionOperation::VerticalFlipFor(-90));
  EXPECT_FALSE(FlipDirectionOperation::VerticalFlipFor(-180));
  EXPECT_TRUE(FlipDirectionOperation::VerticalFlipFor(0.5));
  EXPECT_TRUE(FlipDirectionOperation::VerticalFlipFor(90));
  EXPECT_TRUE(FlipDirectionOperation::VerticalFlipFor(-180.5));
  EXPECT_TRUE(FlipDirectionOperation::VerticalFlipFor(std::nan("")));
}

TEST_F(DecorOperationTest, TheFlipReadsTheHeadingOfItsReferenceDecor) {
  HeadlessDecor* target = Add("t");
  target->EnableProperties(false, false, true);
  HeadlessDecor* mover = Add("mover");
  mover->SetHeading(135);  // left and up
  // The path is resolved from the target, so ".." climbs to root and finds the sibling. 135 is
  // above 90 and above 0, which flips both axes; -45 lies within both unflipped ranges and clears
  // them again.
  FlipDirectionOperation(std::string("../mover"), 1, true, true).Apply(*target);
  EXPECT_EQ(target->GetFlipHorizontal(), 1);
  EXPECT_EQ(target->GetFlipVertical(), 1);
  mover->SetHeading(-45);
  FlipDirectionOperation(std::string("../mover"), 1, true, true).Apply(*target);
  EXPECT_EQ(target->GetFlipHorizontal(), 0);
  EXPECT_EQ(target->GetFlipVertical(), 0);
  // A reference path that finds no decor is an error with a box, not a fallback to the target's
  // own heading.
  EXPECT_THROW(FlipDirectionOperation(std::string("../none"), 1, true, true).Apply(*target), CException_Internal);
  EXPECT_TRUE(SawBox(kInternalBox));
}

// Runs a shake on a decor for many intervals; the offsets seen.
std::set<int32_t> ShakeOffsets(int32_t amplitude, int updates, bool vertical = false) {
  HeadlessDecor root;
  HeadlessDecor* d = root.AddChild("d", 100, 200, 10, 10);
  // Only one axis gets the amplitude, so the offsets of the other cannot mix into the result.
  ShakeOperation shake(vertical ? 0 : amplitude, vertical ? amplitude : 0, 10);
  d->ApplyOperation(shake);
  std::set<int32_t> seen;
  for (int i = 0; i < updates; ++i) {
    // The step equals the shake's interval of 10, so each pass can see a new offset.
    root.Update(10);
    double x, y;
    d->GetPosition(x, y);
    seen.insert(vertical ? static_cast<int32_t>(y - 200) : static_cast<int32_t>(x - 100));
  }
  return seen;
}

TEST_F(DecorOperationTest, ShakeOffsetsStayWithinHalfTheAmplitude) {
  // A fixed seed makes the draws repeatable; 2000 of them are enough to meet every possible
  // offset, which the exact sets below require.
  ShakeRandom::Seed(1);
  std::set<int32_t> ten = ShakeOffsets(10, 2000);
  EXPECT_EQ(*ten.begin(), -5);
  EXPECT_EQ(*ten.rbegin(), 5);
  EXPECT_EQ(ten.size(), 11u);
  std::set<int32_t> three = ShakeOffsets(3, 2000, true);
  // An amplitude gives amplitude + 1 whole offsets, starting at minus its truncated half. For 3
  // that is -1 up to 2, so an odd amplitude is lopsided; for 10 it is -5 to 5.
  EXPECT_EQ(three, (std::set<int32_t>{-1, 0, 1, 2}));
  EXPECT_EQ(ShakeOffsets(0, 50), std::set<int32_t>{0});
}

TEST_F(DecorOperationTest, ConsecutiveShakeOffsetsDiffer) {
  HeadlessDecor* d = Add("d");
  ShakeOperation shake(4, 0, 10);
  d->ApplyOperation(shake);
  // Lies far outside the offsets of -2 to 2, so the first comparison cannot fail by chance.
  double last = 1e9;
  for (int i = 0; i < 200; ++i) {
    root.Update(10);
    double x, y;
    d->GetPosition(x, y);
    EXPECT_NE(x, last);
    last = x;
  }
}

TEST_F(DecorOperationTest, EndingAShakePutsTheDecorBackWhereItBegan) {
  HeadlessDecor* d = root.AddChild("d", 30.25, 40.5, 10, 10);
  ShakeOperation shake(8, 8, 15);
  d->ApplyOperation(shake);
  EXPECT_TRUE(d->IsOperationRunning(kOperationMove));
  EXPECT_EQ(d->GetRestOperationTime(kOperationMove), kOperationNoEnd);
  // Steps of 7 do not line up with the interval of 15, so the shake has to carry elapsed time
  // across updates.
  for (int i = 0; i < 20; ++i) root.Update(7);
  d->SetPosition(500, 500);  // moved by other means meanwhile
  root.Update(7);
  // A shake has no end of its own. Ending it restores the position held when it was applied, even
  // over the 500, 500 set meanwhile; both start coordinates are exact in binary, hence the exact
  // comparison.
  root.EndOperations();
  double x, y;
  d->GetPosition(x, y);
  EXPECT_EQ(x, 30.25);
  EXPECT_EQ(y, 40.5);
}

TEST_F(DecorOperationTest, AZeroIntervalAndANegativeAmplitudeAreGuarded) {
  HeadlessDecor* d = root.AddChild("d", 0, 0, 10, 10);
  ShakeOperation zero(6, -1, 0);
  d->ApplyOperation(zero);
  std::set<int32_t> xs;
  for (int i = 0; i < 100; ++i) {
    // An update of no time with an interval of 0 must still return, and the shake must go on
    // moving x. The amplitude of -1 has to leave y exactly at 0.
    root.Update(0);
    root.Update(1);
    double x, y;
    d->GetPosition(x, y);
    xs.insert(static_cast<int32_t>(x));
    EXPECT_EQ(y, 0);
  }
  EXPECT_GT(xs.size(), 3u);
  EXPECT_GE(*xs.begin(), -3);
  EXPECT_LE(*xs.rbegin(), 3);
}

TEST_F(DecorOperationTest, ANewOperationOfTheSameKindEndsTheRunningOne) {
  HeadlessDecor* d = root.AddChild("d", 10, 10, 10, 10);
  ShakeOperation first(8, 8, 5);
  d->ApplyOperation(first);
  root.Update(5);
  TestTimedOperation move(kOperationMove, 50);
  // Both operations are of kind kOperationMove, and a decor runs one of a kind. The old one must
  // be ended before the new one starts, or the shaken position would become its starting point.
  d->ApplyOperation(move);  // the shake ends and restores the position
  double x, y;
  d->GetPosition(x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 10);
  EXPECT_EQ(d->GetRestOperationTime(kOperationMove), 50u);
}

TEST_F(DecorOperationTest, PatternsReachDecorsByNameWildcardParentAndAlternatives) {
  HeadlessDecor* btn1 = Add("Btn1");
  HeadlessDecor* btn2 = Add("Btn2");
  HeadlessDecor* title = Add("Title");
  btn1->AddChild("Label", 0, 0, 1, 1);
  btn2->AddChild("Label", 0, 0, 1, 1);
  root.SendToMatching("Btn*", CommandValue("e1"));
  // The comma separates whole alternatives and the slash goes down one level, so the labels and
  // Title get e2 but the buttons do not.
  root.SendToMatching("Btn*/Label,Title", CommandValue("e2"));
  // Starts at the label: the first ".." reaches Btn1, the second reaches root, where Title is
  // found.
  root.Child("Btn1")->Child("Label")->SendToMatching("../../Title", CommandValue("e3"));
  EXPECT_EQ(btn1->Messages(), std::vector<std::string>{"e1"});
  EXPECT_EQ(btn1->Child("Label")->Messages(), std::vector<std::string>{"e2"});
  EXPECT_EQ(btn2->Child("Label")->Messages(), std::vector<std::string>{"e2"});
  EXPECT_EQ(title->Messages(), (std::vector<std::string>{"e2", "e3"}));
  EXPECT_TRUE(root.ExistsMatching(""));
  EXPECT_TRUE(root.ExistsMatching("*"));
  EXPECT_FALSE(root.ExistsMatching("Nothing*"));
  // With no decor matched the remaining time is 0, so a caller waiting on it would not wait.
  EXPECT_EQ(root.GetRestOperationTimeMatching("Nothing", kOperationAny), 0u);
  EXPECT_EQ(root.FindByPath("Btn1/../Title"), nullptr);  // ".." only at the front
  EXPECT_EQ(btn1->FindByPath("../Title"), title);
  EXPECT_EQ(root.FindByPath("."), &root);
  EXPECT_EQ(btn1->Child("Label")->GetFullPath(), "Btn1/Label");
  EXPECT_THROW(btn1->GetRelatedObject(9), CException_Internal);
}

}  // namespace

// The shake draws from the process-wide "rand()" sequence the wipes use:
// seeding either seeds both, and a draw by one moves the other on.
TEST(ShakeRandomTest, DrawsFromTheSharedRuntimeSequence) {
  CRand::Runtime().Seed(12345);
  // A separate generator with the same seed predicts the shared sequence draw by draw. The draws
  // below change between the two users; if either kept its own state, the values would part.
  CRand fresh(12345);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ShakeRandom::Next(), fresh.Next());
  EXPECT_EQ(CRand::Runtime().Next(), fresh.Next());
  EXPECT_EQ(ShakeRandom::Next(), fresh.Next());
  ShakeRandom::Seed(1);
  EXPECT_EQ(CRand::Runtime().State(), 1u);
  // A default-built CRand starts like one seeded with 1.
  EXPECT_EQ(ShakeRandom::Next(), CRand().Next());
}

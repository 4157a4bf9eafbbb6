// Sub-stages: the begin label and its arguments, the input listener and the
// control lock, the front and back placements, the timer operation, the
// operation queries, and partial redraws through both placements.
#include "scriptable_support.h"

#include <cstring>

#include "decor_support.h"
#include "platform/WindowMessages.h"
#include "sound/SoundChannel.h"

using namespace scripttest;

namespace {

// One motion for each situation, chosen through the begin command. System() leaves its text in the
// stage's log, which is how the tests follow how far a script has come.
const char kStageScript[] =
    "motion Main() { System(text = \"main\"); }\r\n"
    "motion Start(int $a = 0) { if ($a == 1) { System(text = \"a1\"); } else { System(text = \"a-other\"); } }\r\n"
    "motion Timed() { Transform(time = 1000); System(text = \"after-timer\"); }\r\n"
    "motion Forever() { wait 1000000; }\r\n"
    "motion Lookup() { System(text = \"x\"); }\r\n"
    "motion Drawn() { System(text = \"a\"); Draw(); System(text = \"b\"); }\r\n";

class SubStageTest : public ScriptableTest {
 protected:
  // The pack must be written after the base SetUp, which empties the folder, and before a
  // sub-stage is added, which loads the script.
  void SetUp() override {
    ScriptableTest::SetUp();
    WriteScript(kStageScript);
  }
};

TEST_F(SubStageTest, WithoutABeginCommandTheScriptStartsAtMain) {
  SubStage* s = AddSubStage();
  EXPECT_TRUE(SystemOrders().empty());  // set up, not yet run
  stage_->Frame(16);
  EXPECT_EQ(SystemOrders(), (std::vector<std::string>{"main"}));
  // Main has nothing after its one order, so the thread has ended within the same frame.
  EXPECT_TRUE(s->Thread().IsHalted());
}

TEST_F(SubStageTest, ABeginCommandStartsItsLabelWithItsArguments) {
  CommandValue begin("Start");
  begin.AddInt("a", 1);
  AddSubStage("one", begin);
  // Without an argument $a keeps its default of 0 and the else branch runs.
  AddSubStage("other", CommandValue("Start"));
  stage_->Frame(16);
  std::vector<std::string> orders = SystemOrders();
  // The order in which the two sub-stages run is not part of this test. Sorted, "a-other" comes
  // first because '-' is below '1'.
  std::sort(orders.begin(), orders.end());
  EXPECT_EQ(orders, (std::vector<std::string>{"a-other", "a1"}));
}

TEST_F(SubStageTest, ControlLockHidesButtonsFromItsControlsAndPassesThemOn) {
  SubStage* s = AddSubStage();
  struct Counter : MessageListener {
    std::vector<uint32_t> seen;
    int32_t OnMessage(WindowHandle, uint32_t message, WParam, LParam) override {
      seen.push_back(message);
      // Returning 0 leaves the message unhandled, so it can travel on to the listener behind.
      return 0;
    }
  } control, behind;
  s->AddMessageListener(&control, 0);
  // The lower priority places this listener after the sub-stage, where it shows what the sub-stage
  // lets through.
  stage_->AddMessageListener(&behind, -100);
  namespace msg = platform::msg;
  stage_->SendMessage(msg::LButtonDown, 0, 0);
  EXPECT_EQ(control.seen, (std::vector<uint32_t>{msg::LButtonDown}));
  s->OnMessage(CommandValue("ControlLock"));
  EXPECT_TRUE(s->IsControlLocked());
  control.seen.clear();
  behind.seen.clear();
  for (uint32_t m : {msg::LButtonDown, msg::MouseMove, msg::MouseWheel, msg::KeyFirstPress, msg::LButtonDoubleClick})
    stage_->SendMessage(m, 0, 0);
  // Of the five messages only the double click still reaches the control while the lock is on. The
  // listener behind gets all five, so the others are withheld and not swallowed.
  EXPECT_EQ(control.seen, (std::vector<uint32_t>{msg::LButtonDoubleClick}));
  EXPECT_EQ(behind.seen.size(), 5u);
  s->OnMessage(CommandValue("ControlRelease"));
  control.seen.clear();
  stage_->SendMessage(msg::LButtonDown, 0, 0);
  EXPECT_EQ(control.seen, (std::vector<uint32_t>{msg::LButtonDown}));
  // Both listeners live on the stack and the stage outlives this function, so they have to be
  // taken off before it returns.
  s->RemoveMessageListener(&control);
  stage_->RemoveMessageListener(&behind);
}

TEST_F(SubStageTest, ChildrenFollowTheFrontOrTheBackPlacementByDepth) {
  SubStage* s = AddSubStage();
  s->SetPosition(1, 2);
  auto* back = new decortest::BoxDecor(5, 5, -1, 10, 10);
  auto* front = new decortest::BoxDecor(5, 5, 0, 10, 10);
  s->AttachAt("back", back);
  s->AttachAt("front", front);
  s->SetBackPlacement(Placement2D(100, 50, 1.0, 1.0, 1.0, 0.0));
  s->SetFrontPlacement(Placement2D(10, 0, 1.0, 1.0, 1.0, 0.0));
  double x = 0, y = 0;
  back->GetGlobalPosition(&x, &y);
  // Placement, sub-stage and child positions add up: 100 + 1 + 5 and 50 + 2 + 5. Depth -1 selects
  // the back placement and depth 0 already the front one, where 10 + 1 + 5 gives 16.
  EXPECT_EQ(x, 106.0);
  EXPECT_EQ(y, 57.0);
  front->GetGlobalPosition(&x, &y);
  EXPECT_EQ(x, 16.0);
  EXPECT_EQ(y, 7.0);
  // The screen opacity is the front placement's: only the front child fades.
  s->SetScreenOpacity(0.25);
  EXPECT_EQ(s->GetScreenOpacity(), 0.25);
  double a = 1.0;
  front->AccumulateOpacity(&a, nullptr);
  // The opacity is multiplied into the value passed in, hence the start at 1.0 before each call.
  EXPECT_EQ(a, 0.25);
  a = 1.0;
  back->AccumulateOpacity(&a, nullptr);
  EXPECT_EQ(a, 1.0);
}

TEST_F(SubStageTest, ATimerHoldsTheScriptAndASecondOneReplacesItWithoutRelease) {
  SubStage* s = AddSubStage("stage", CommandValue("Timed"));
  stage_->Frame(1);  // the timer begins; the script is held
  EXPECT_TRUE(s->IsTimerRunning());
  stage_->Frame(500);
  TestTimer second(1000);
  s->ApplyOperation(second);
  // Two begins and no "timer-finish": the first timer is dropped without letting the script go.
  EXPECT_EQ(Events(), (std::vector<std::string>{"timer-begin", "timer-begin"}));
  // The first timer had only 500 ms left, so a script still held after 999 ms shows that the
  // second one counts its own full 1000.
  stage_->Frame(999);
  EXPECT_TRUE(SystemOrders().empty());
  stage_->Frame(1);
  // The order appears in the very frame in which the timer runs out, as the released script runs
  // on at once.
  EXPECT_EQ(SystemOrders(), (std::vector<std::string>{"after-timer"}));
  EXPECT_FALSE(s->IsTimerRunning());
  // Stopped before its time, a timer lets the script go on at once.
  s->Begin(CommandValue("Timed"));
  stage_->Frame(10);
  ASSERT_TRUE(s->IsTimerRunning());
  // Goes through Finish, which switches the host on again. The script itself moves in the next
  // frame.
  s->StopTimer();
  EXPECT_EQ(Events().back(), "timer-finish");
  stage_->Frame(1);
  EXPECT_EQ(SystemOrders(), (std::vector<std::string>{"after-timer", "after-timer"}));
}

TEST_F(SubStageTest, ATimerFollowsTheTempoOnlyWhenAskedTo) {
  SubStage* s = AddSubStage("stage", CommandValue("Timed"));
  s->SetTempo(0.5);
  stage_->Frame(1);  // the timer begins (after the timer's own step)
  stage_->Frame(999);
  EXPECT_TRUE(SystemOrders().empty());
  // At half tempo the timer still ends after 999 + 1 ms of real time, so the tempo has not slowed
  // it.
  stage_->Frame(1);
  EXPECT_EQ(SystemOrders(), (std::vector<std::string>{"after-timer"}));
  s->SetTimerFollowsTempo(true);
  s->Begin(CommandValue("Timed"));
  stage_->Frame(1);
  stage_->Frame(1000);
  // Now 1000 ms of frame time count as 500 for the timer, so the log still holds only the order of
  // the first run. The next 1000 ms complete it.
  EXPECT_EQ(SystemOrders().size(), 1u);
  stage_->Frame(1000);
  EXPECT_EQ(SystemOrders().size(), 2u);
}

TEST_F(SubStageTest, OperationQueriesOfARunningScript) {
  SubStage* s = AddSubStage("stage", CommandValue("Forever"));
  stage_->Frame(16);
  EXPECT_FALSE(s->Thread().IsHalted());
  // A waiting script counts as an operation without a known end, even though its wait has a fixed
  // length.
  EXPECT_EQ(s->GetRestOperationTime(kOperationAny), kOperationNoEnd);
  // Kind 6 gives the Node's answer: nothing runs.
  EXPECT_EQ(s->GetRestOperationTime(kOperationEffect), 0u);
  // The two queries differ for this kind: no time is left, yet it counts as running for as long as
  // the script does.
  EXPECT_TRUE(s->IsOperationRunning(kOperationEffect));
  s->StopScript();
  EXPECT_EQ(s->GetRestOperationTime(kOperationAny), 0u);
  EXPECT_FALSE(s->IsOperationRunning(kOperationAny));
}

TEST_F(SubStageTest, ItsDecorQueriesReportWithItsOwnSourceId) {
  SubStage* s = AddSubStage();
  auto* kid = new decortest::BoxDecor(3, 4, 0, 5, 6);
  s->AttachAt("kid", kid);
  Variant r;
  s->CallFunction(r, CallRecord{"GetDecorW", {MakeStringValue("kid")}});
  // The box is 5 wide and 6 high, so 5 can only come from its width.
  EXPECT_EQ(r.IntValue(), 5);
  // The answer must be queued before the failing call, which opens the error box before it throws.
  platform::QueueBoxAnswer(platform::BoxAnswer::Ok);
  EXPECT_THROW(s->CallFunction(r, CallRecord{"GetDecorGlobalY", {MakeStringValue("none")}}), CException_Internal);
  EXPECT_TRUE(SawCode(20103, 531));
}

TEST_F(SubStageTest, MarkForwardingCompilesPositionMarkersAndPassesThemUp) {
  auto count = [&] {
    int n = 0;
    // The whole condition is added as 0 or 1, so an entry counts once whichever of the two
    // prefixes it has.
    for (const std::string& l : stage_->log) n += l.rfind("Begin:", 0) == 0 || l.rfind("End:", 0) == 0;
    return n;
  };
  AddSubStage("plain");
  stage_->Frame(16);
  EXPECT_EQ(count(), 0);
  auto* marked = new SubStage(0, 0, 0, Path("Script\\Main.txt"), CommandValue());
  // Must be set before Add, which compiles the script: the markers are put in while compiling.
  // That is why this sub-stage is not made with AddSubStage.
  marked->SetMarkForwarding(true);
  stage_->Add("marked", marked);
  stage_->Frame(16);
  EXPECT_GT(count(), 0);
  // Its own program, not the shared one the plain sub-stage runs.
  EXPECT_FALSE(marked->Cache().IsShared(Path("Script\\Main.txt")));
}

TEST_F(SubStageTest, ObjectsForwardToTheSubStageWhichPassesTextNoticesUpWhenAsked) {
  SubStage* s = AddSubStage();
  // A second pack beside "Script". Writing it clears the pack index, so it is found although the
  // stage is already in use.
  WritePack("Obj", {{"O.txt", "class O { method Hit() { } }\r\n"}});
  auto* o = new ObjectDecor(0, 0, 0, Path("Obj\\O.txt"), CommandValue("O"));
  s->AttachAt("o", o);
  o->Setup();
  EXPECT_EQ(o->GetSharedTextValue(), s->GetSharedTextValue());
  // For the object the child host is the sub-stage it sits in, while its top host is the stage
  // above. The sub-stage names itself as child host and the stage as its parent.
  EXPECT_EQ(o->GetChildHost(), static_cast<ScriptHost*>(s));
  EXPECT_EQ(o->GetTopHost(), static_cast<ScriptHost*>(stage_.get()));
  EXPECT_EQ(o->GetScriptCache(), &s->Cache());
  EXPECT_EQ(s->GetChildHost(), static_cast<ScriptHost*>(s));
  EXPECT_EQ(s->GetParentHost(), static_cast<ScriptHost*>(stage_.get()));
  o->LogMessage("id", "text", "voice", false, 0);
  // Without text forwarding the message stops at the sub-stage and leaves no trace in the stage's
  // log.
  EXPECT_TRUE(stage_->log.empty());
  s->SetTextForwarding(true);
  o->LogMessage("id", "text", "voice", false, 0);
  EXPECT_EQ(stage_->log, (std::vector<std::string>{"Message:id:text:voice"}));
}

TEST_F(SubStageTest, YieldDropsTheRestOfTheFrameExceptInASoundSynchronisedRun) {
  for (bool synced : {false, true}) {
    SCOPED_TRACE(synced ? "synchronised" : "plain");
    // SystemOrders reads the whole log, so the orders of the first round would otherwise be
    // counted in the second.
    stage_->log.clear();
    SubStage* s = AddSubStage(synced ? "synced" : "plain", CommandValue("Drawn"));
    std::vector<std::string> kidLog;
    Decor* kid = AddTile(*s, "kid", 0, 0, 0, 4, 4, 0xFFFFFFFF);
    decortest::CountdownOperation op(kFamilyZoom, kOperationZoom, 1000, &kidLog);
    kid->ApplyOperation(op);
    // Discards what applying the operation recorded, leaving only updates made by the frame.
    kidLog.clear();
    GetSoundSyncState().active = synced;
    stage_->Frame(16);
    if (synced) {
      // In a synchronised run Draw() does not end the frame: both orders appear at once and the
      // kid still gets its 16 ms.
      EXPECT_EQ(SystemOrders(), (std::vector<std::string>{"a", "b"}));
      EXPECT_EQ(kidLog, (std::vector<std::string>{"update 16"}));
    } else {
      EXPECT_EQ(SystemOrders(), (std::vector<std::string>{"a"}));
      EXPECT_TRUE(kidLog.empty());  // the frame's time after the yield is dropped
      stage_->Frame(16);
      EXPECT_EQ(SystemOrders(), (std::vector<std::string>{"a", "b"}));
    }
    // The state is shared by the whole process and would otherwise leak into later tests.
    GetSoundSyncState().active = false;
    // The kid's operation writes to kidLog, which ends with this round, so the kid must go first.
    s->RemoveChild(kid);
    stage_->Frame(0);
  }
}

TEST_F(SubStageTest, AMissingBeginLabelIsTheInternalError) {
  platform::QueueBoxAnswer(platform::BoxAnswer::Ok);
  // The label is looked up during set-up, so the exception comes out of AddSubStage and no frame
  // is needed.
  EXPECT_THROW(AddSubStage("stage", CommandValue("Nowhere")), CException_Internal);
  EXPECT_TRUE(SawBox(kInternalBox));
  EXPECT_TRUE(SawCode(20103, 616));
}

// ---- Partial redraws ----

std::string FirstDifference(const PixelBuffer& a, const PixelBuffer& b) {
  // Compares 800 x 600 pixels row by row and returns the first mismatch as "x,y", or an empty
  // string when they are equal. A failed check then names the pixel. Both buffers must be at least
  // that large.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y))
        return std::to_string(x) + "," + std::to_string(y);
  return std::string();
}

TEST_F(SubStageTest, PartialRedrawEqualsAFullRedrawThroughBothPlacements) {
  AddTile(stage_->Root(), "bg", 0, 0, -1000, 800, 600, 0xFF202020);
  SubStage* s = AddSubStage();
  const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  std::vector<Decor*> kids;
  // Even tiles get depths -1, -3 and -5 and follow the back placement, odd ones get 1, 3 and 5 and
  // follow the front. Each is 60 x 50 and starts 40 right and 30 down from the one before, so
  // neighbours overlap by 20 x 20 and drawing order matters.
  for (int i = 0; i < 6; ++i)
    kids.push_back(AddTile(*s, "k" + std::to_string(i), 40 * i, 30 * i, i % 2 == 0 ? -1 - i : i, 60, 50, colours[i]));
  PixelBuffer full;
  // The frame repaints only what changed, and the full rendering of the same state goes to a
  // separate buffer for comparison. Changes add up from step to step, so an area left stale
  // earlier would also show later.
  auto check = [&](const char* step) {
    stage_->Frame(16);
    stage_->RenderFull(full);
    EXPECT_EQ(FirstDifference(stage_->BackBuffer(), full), "") << step;
  };
  check("first frame");
  s->SetBackPlacement(Placement2D(37, 11, 1.0, 1.0, 1.0, 0.0));
  check("back placement moved");
  s->SetFrontPlacement(Placement2D(-13, 25, 1.0, 1.0, 1.0, 0.0));
  check("front placement moved");
  s->SetScreenOpacity(0.5);
  check("screen opacity");
  s->SetBackPlacement(Placement2D(80, 40, 0.75, 1.5, 1.25, 30.0));
  check("back placement scaled and turned");
  // One child from each placement is moved, and further down one from each is removed.
  kids[0]->SetPosition(300, 200);
  kids[1]->SetPosition(500, 100);
  check("children moved");
  s->RemoveChild(kids[2]);
  s->RemoveChild(kids[3]);
  check("children removed");
  s->SetPosition(7, 9);
  check("sub-stage moved");
  s->SetScreenOpacity(0.5);  // the same value: nothing to repaint
  EXPECT_FALSE(s->IsDirty());
}

TEST_F(SubStageTest, ARemovedChildIsRepaintedWhereItsPlacementShowedIt) {
  AddTile(stage_->Root(), "bg", 0, 0, -1000, 800, 600, 0xFF202020);
  SubStage* s = AddSubStage();
  // The placements shift the children far from their own coordinates, so repainting at the
  // unshifted place would leave the old picture standing.
  s->SetBackPlacement(Placement2D(400, 300, 1.0, 1.0, 1.0, 0.0));
  s->SetFrontPlacement(Placement2D(-200, 250, 1.0, 1.0, 1.0, 0.0));
  Decor* back = AddTile(*s, "back", 10, 10, -1, 50, 40, 0xFFFF0000);
  Decor* front = AddTile(*s, "front", 300, 10, 0, 50, 40, 0xFF00FF00);
  PixelBuffer full;
  stage_->Frame(16);
  // Shown where the placements put them.
  EXPECT_EQ(stage_->BackBuffer().GetPixel(420, 320), 0xFFFF0000u);
  EXPECT_EQ(stage_->BackBuffer().GetPixel(110, 270), 0xFF00FF00u);
  s->RemoveChild(back);
  s->RemoveChild(front);
  stage_->Frame(16);
  stage_->RenderFull(full);
  EXPECT_EQ(FirstDifference(stage_->BackBuffer(), full), "");
}

}  // namespace

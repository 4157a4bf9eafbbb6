// The blocking nodes on the headless host: decor, sound, time and key waits
// and the select wait.

#include "VmTestSupport.h"
#include "platform/WindowMessages.h"
#include "sound/SoundChannel.h"

using namespace vmtest;
namespace msg = platform::msg;
namespace vk = platform::vk;

namespace {

// Checks when blocking script nodes let a motion go on. A WaitTest motion is a wait followed by
// "$n = 1", so n stays 0 while the wait holds; a SelectTest motion branches on the chosen entry
// and shows the branch in r. Tests set up the stage, start "main", and then drive time with Update
// and input with SendMessage. Frame counts matter: some waits let the script go on in the frame
// they end, others only in the next one.
class WaitTest : public VmTest {
 protected:
  // main: <wait>, $n = 1
  void Build(Instruction* wait) {
    // The global has to be in the module before "$n = 1" is compiled, and the compiler needs the
    // host, which is built from the module.
    DeclareGlobal(m, "n", MakeIntValue(0));
    main = NewMotion(m, "main");
    host = std::make_unique<HeadlessScriptHost>(m);
    Compiler c(*host);
    main->AppendInstruction(wait);
    main->AppendInstruction(new OperateNode(c("$n = 1")));
  }
  int N() { return IntOf(*host, "n"); }

  // Declared before the host, so it is destroyed after it: the host is constructed on this module.
  ProgramModule m;
  ScriptFunction* main = nullptr;
  std::unique_ptr<HeadlessScriptHost> host;
};

// The wait takes no frame at all: the instruction after it runs in the same Update.
TEST_F(WaitTest, AWaitDecorWithAnEmptyTargetEndsAtOnce) {
  Build(new WaitDecorNode("", kOperationAny));
  host->Start(CommandValue("main"));
  host->Update(17);
  EXPECT_EQ(N(), 1);
  EXPECT_EQ(host->CurrentWait(), nullptr);
}

// The wait follows only the move. After two frames 34 of its 40 ms are gone, after three 51, while
// the 1000 ms fade is still running and must not hold the script.
TEST_F(WaitTest, AWaitDecorSleepsTheRemainingTimeOfItsKind) {
  Build(new WaitDecorNode("a", kOperationMove));
  HeadlessDecor* a = host->Stage().AddChild("a", 0, 0, 10, 10);
  TestTimedOperation move(kOperationMove, 40);
  TestTimedOperation fade(kOperationOpacity, 1000);
  a->ApplyOperation(move);
  a->ApplyOperation(fade);
  host->Start(CommandValue("main"));
  host->Update(17);
  host->Update(17);
  EXPECT_EQ(N(), 0);
  host->Update(17);  // 51 ms: the move has ended
  EXPECT_EQ(N(), 1);
  EXPECT_TRUE(a->IsOperationRunning(kOperationOpacity));
}

// With no end time to sleep for, the wait has to check again frame by frame. This costs one frame
// more than a timed wait: one Update notices the end, the next runs the script.
TEST_F(WaitTest, AWaitDecorOnAnEndlessOperationPollsUntilItStops) {
  Build(new WaitDecorNode("a", kOperationAny));
  HeadlessDecor* a = host->Stage().AddChild("a", 0, 0, 10, 10);
  ShakeOperation shake(4, 4, 10);
  a->ApplyOperation(shake);
  host->Start(CommandValue("main"));
  for (int i = 0; i < 5; ++i) host->Update(17);
  EXPECT_EQ(N(), 0);
  // A blocked run counts as inactive, which tells waiting apart from merely not having reached the
  // assignment.
  EXPECT_FALSE(host->IsActive());
  a->EndOperations();
  host->Update(17);  // the poll sees the end and switches the run on
  host->Update(17);
  EXPECT_EQ(N(), 1);
}

TEST_F(WaitTest, AnOperationStartedDuringADecorWaitIsTakenIntoAccount) {
  Build(new WaitDecorNode("a", kOperationMove));
  HeadlessDecor* a = host->Stage().AddChild("a", 0, 0, 10, 10);
  TestTimedOperation shortMove(kOperationMove, 20);
  a->ApplyOperation(shortMove);
  host->Start(CommandValue("main"));
  host->Update(10);
  // A longer move replaces the first one: the wait is released and looks again.
  TestTimedOperation longMove(kOperationMove, 100);
  a->ApplyOperation(longMove);
  // 27 ms in, the first move's 20 ms would be over, so n still being 0 shows that the wait follows
  // the longer move.
  host->Update(17);
  EXPECT_EQ(N(), 0);
  // Six frames since the replacement make 102 ms, just past the 100 of the longer move.
  for (int i = 0; i < 5; ++i) host->Update(17);
  EXPECT_EQ(N(), 1);
}

TEST_F(WaitTest, AWaitSoundEndsWhenNothingPlays) {
  Build(new WaitSoundNode("SE*", 1));
  host->Start(CommandValue("main"));
  host->Update(17);
  EXPECT_EQ(N(), 1);
}

// A limit of zero still needs time to pass: a slice of 0 ms starts the wait and leaves it running,
// and the next positive slice ends it.
TEST_F(WaitTest, AKeyWaitWithLimitZeroEndsAtTheFirstPositiveSlice) {
  Build(new WaitKeyNode(0));
  host->Start(CommandValue("main"));
  host->Update(0);
  EXPECT_NE(host->CurrentWait(), nullptr);
  host->Update(17);  // the wait ends; the script continues in the next frame
  EXPECT_EQ(host->CurrentWait(), nullptr);
  host->Update(17);
  EXPECT_EQ(N(), 1);
  EXPECT_EQ(host->log, (std::vector<std::string>{"KeyWaitBegin", "KeyWaitEnd"}));
}

// SendMessage returns 1 for input that the wait accepts and 0 for input it leaves alone. The 100
// idle frames, 1700 ms, show that a limit of -1 does not run out.
TEST_F(WaitTest, AKeyWaitWithoutLimitWaitsForAcceptedInputOnly) {
  Build(new WaitKeyNode(-1));
  host->Start(CommandValue("main"));
  for (int i = 0; i < 100; ++i) host->Update(17);
  EXPECT_EQ(N(), 0);
  // Not accepted by default: the right button, a key other than Return or
  // Space, a wheel turn under one notch.
  EXPECT_EQ(host->SendMessage(msg::RButtonDown, 0, 0), 0);
  EXPECT_EQ(host->SendMessage(msg::KeyFirstPress, vk::Escape, 0), 0);
  // The wheel delta sits in the high word, and one notch is 120, so 119 either way falls just
  // short.
  EXPECT_EQ(host->SendMessage(msg::MouseWheel, platform::MakeWParam(0, 119), 0), 0);
  EXPECT_EQ(host->SendMessage(msg::MouseWheel, platform::MakeWParam(0, static_cast<uint32_t>(-119)), 0), 0);
  host->Update(17);
  EXPECT_EQ(N(), 0);
  EXPECT_EQ(host->SendMessage(msg::KeyRepeat, vk::Space, 0), 1);
  host->Update(17);
  host->Update(17);
  EXPECT_EQ(N(), 1);
}

TEST_F(WaitTest, WheelStepsAskTheHostWithTheirDirection) {
  Build(new WaitKeyNode(-1));
  std::vector<int32_t> asked;
  // Stands in for the host's decision: a step back (1) is accepted, a step forward (-1) refused.
  host->decideMessage = [&](int32_t m) {
    asked.push_back(m);
    return m == 1;
  };
  host->Start(CommandValue("main"));
  host->Update(17);
  // 240 is two notches, yet the host is asked once and gets only the direction.
  EXPECT_EQ(host->SendMessage(msg::MouseWheel, platform::MakeWParam(0, 240), 0), 0);  // forward: -1, refused
  EXPECT_EQ(host->SendMessage(msg::MouseWheel, platform::MakeWParam(0, static_cast<uint32_t>(-120)), 0), 1);
  EXPECT_EQ(asked, (std::vector<int32_t>{-1, 1}));
}

TEST_F(WaitTest, AWaitTimeWithoutConditionsEndsAtItsBegin) {
  Build(new WaitTimeNode());
  host->Start(CommandValue("main"));
  host->Update(0);
  EXPECT_EQ(N(), 1);
}

// The release must neither restart the 100 ms, which would end at 130, nor let the 20 ms move
// alone decide, which would end by 60. The wait ends once both the time and the move are over.
TEST_F(WaitTest, AWaitTimeReleasedDuringItsTimeSleepsOnlyTheRest) {
  auto* wait = new WaitTimeNode();
  wait->SetTime(100);
  wait->SetDecorCondition("a", kOperationMove);
  Build(wait);
  HeadlessDecor* a = host->Stage().AddChild("a", 0, 0, 10, 10);
  host->Start(CommandValue("main"));
  host->Update(30);
  TestTimedOperation move(kOperationMove, 20);
  a->ApplyOperation(move);  // releases the wait: it looks again at once
  host->Update(30);  // 60 ms
  host->Update(30);  // 90 ms
  EXPECT_EQ(N(), 0);
  host->Update(17);  // 107 ms: the time has passed and the move has ended
  EXPECT_EQ(N(), 1);
}

TEST_F(WaitTest, AWaitTimeThenWaitKeyStartsAKeyWaitWithoutLimit) {
  auto* wait = new WaitTimeNode();
  wait->SetTime(20);
  wait->SetThenWaitKey(true);
  Build(wait);
  host->Start(CommandValue("main"));
  host->Update(17);
  host->Update(17);
  // 34 ms have passed, so the 20 ms are over and a key wait has taken the place of the timed one.
  // It has no limit, so the ten frames below do not end it.
  ASSERT_NE(host->CurrentWait(), nullptr);
  EXPECT_EQ(host->CurrentWait()->ClassId(), kWaitKeyNodeId);
  for (int i = 0; i < 10; ++i) host->Update(17);
  EXPECT_EQ(N(), 0);
  host->SendMessage(msg::LButtonDown, 0, 0);
  host->Update(17);
  host->Update(17);
  EXPECT_EQ(N(), 1);
}

TEST_F(WaitTest, ANewWaitReplacesTheRunningOneAndTheHostDeletesItsClone) {
  Build(new WaitKeyNode(-1));
  host->Start(CommandValue("main"));
  host->Update(17);
  WaitNode plain(0);
  // This node lives on the stack, so the host must not delete it; what it owns and deletes is a
  // clone.
  WaitDecorNode none("", kOperationAny);
  host->ExecuteHere(&none);  // ends the key wait, then ends at once itself
  EXPECT_EQ(host->CurrentWait(), nullptr);
  EXPECT_TRUE(host->IsActive());
  // The replaced key wait still gets its end notice, so begin and end stay paired in the log.
  EXPECT_EQ(host->log, (std::vector<std::string>{"KeyWaitBegin", "KeyWaitEnd"}));
}

TEST_F(WaitTest, TheScenarioChangesARunningTimedWaitAndItLooksAgainAtOnce) {
  auto* wait = new WaitTimeNode();
  wait->SetTime(1000);
  Build(wait);
  host->Start(CommandValue("main"));
  host->Update(17);
  // Change the wait the host is running, not the node given to Build.
  auto* running = static_cast<WaitTimeNode*>(host->CurrentWait());
  ASSERT_NE(running, nullptr);
  running->SetTime(30);  // 17 ms have passed: 13 are left
  // Skip comes after SetTime, so that the wait looks again with the new length. The slices below
  // bring it to 27 ms, then 37, on either side of 30.
  running->Skip();
  host->Update(10);
  EXPECT_EQ(N(), 0);
  host->Update(10);
  EXPECT_EQ(N(), 1);
}

TEST_F(WaitTest, ADecorWaitThatIsSkippedLooksAgainAtOnce) {
  Build(new WaitDecorNode("a", kOperationAny));
  HeadlessDecor* a = host->Stage().AddChild("a", 0, 0, 10, 10);
  // An operation that ends without a notice to the host.
  struct Silent : TestTimedOperation {
    Silent() : TestTimedOperation(kOperationMove, 1000) {}
    // Without this override a clone would be a plain TestTimedOperation and lose the empty Apply.
    TimedOperation* CloneTimed() const override { return new Silent(*this); }
    void Apply(DecorObject&) override {}
  } move;
  a->ApplyOperation(move);
  host->Start(CommandValue("main"));
  host->Update(17);
  a->EndOperations();
  // The wait still sleeps for the 1000 ms it read at its start, since nothing told it of the early
  // end. Skip makes it look again, and it finds nothing running.
  host->Update(17);
  EXPECT_EQ(N(), 0);
  static_cast<WaitDecorNode*>(host->CurrentWait())->Skip();
  host->Update(17);
  EXPECT_EQ(N(), 1);
}

// While the sync state is active, a draw node does not end the step, so one Update reaches the
// assignment behind it.
TEST_F(WaitTest, ASoundSynchronisedRunKeepsSteppingThroughDraw) {
  DeclareGlobal(m, "n", MakeIntValue(0));
  main = NewMotion(m, "main");
  host = std::make_unique<HeadlessScriptHost>(m);
  Compiler c(*host);
  main->AppendInstruction(new DrawNode());
  main->AppendInstruction(new OperateNode(c("$n = 1")));
  GetSoundSyncState().active = true;
  host->Start(CommandValue("main"));
  host->Update(17);
  // The state is shared by the whole program, so it is reset before the check.
  GetSoundSyncState() = SoundSyncState();
  EXPECT_EQ(N(), 1);
}

// ---- Select ---------------------------------------------------------------

class SelectTest : public VmTest {
 protected:
  // main: select m/a (+0) or m/b (+1); $r = 1; return; $r = 2
  void SetUp() override {
    VmTest::SetUp();
    DeclareGlobal(m, "r", MakeIntValue(0));
    ScriptFunction* main = NewMotion(m, "main");
    host = std::make_unique<HeadlessScriptHost>(m);
    Compiler c(*host);
    auto* select = new SelectNode();
    select->AddChoice("m/a", 0);
    // Offsets count from the instruction after the select: 0 lands on "$r = 1", while 2 passes
    // that and the return and lands on "$r = 2".
    select->AddChoice("m/b", 2);
    main->AppendInstruction(select);
    main->AppendInstruction(new OperateNode(c("$r = 1")));
    main->AppendInstruction(new ReturnNode());
    main->AppendInstruction(new OperateNode(c("$r = 2")));
    // Child positions are relative to their parent. On the stage m/a covers x 100 to 200 and y 100
    // to 120, m/a/x starts at 110, 105, m/b covers y 140 to 160, and m/ab starts at x 300. m/ab is
    // not a choice; it is there because its path begins with "m/a".
    HeadlessDecor* menu = host->Stage().AddChild("m", 100, 100, 400, 300);
    a = menu->AddChild("a", 0, 0, 100, 20);
    a->AddChild("x", 10, 5, 10, 10, 1);
    b = menu->AddChild("b", 0, 40, 100, 20);
    ab = menu->AddChild("ab", 200, 0, 100, 20);
    for (HeadlessDecor* d : {a, b, ab}) {
      d->onMessage = [this](HeadlessDecor& target, const CommandValue& message) {
        events.push_back(target.GetFullPath() + ":" + message.Name());
      };
    }
  }
  // Valid only while the select is the current wait, as the cast does not check the type; with no
  // wait it gives null.
  SelectNode* Select() { return static_cast<SelectNode*>(host->CurrentWait()); }
  void Key(uint32_t key) { host->SendMessage(msg::KeyFirstPress, key, 0); }

  ProgramModule m;
  std::unique_ptr<HeadlessScriptHost> host;
  HeadlessDecor* a = nullptr;
  HeadlessDecor* b = nullptr;
  HeadlessDecor* ab = nullptr;
  std::vector<std::string> events;
};

TEST_F(SelectTest, BeginsWithItsEventsAndFocusesTheChoiceUnderTheCursor) {
  GetScriptSystemServices().cursorX = 115;
  GetScriptSystemServices().cursorY = 145;  // on m/b
  host->Start(CommandValue("main"));
  host->Update(17);
  ASSERT_NE(Select(), nullptr);
  EXPECT_EQ(Select()->State(), 2);
  EXPECT_EQ(Select()->FocusName(), "m/b");
  // Both choices get their begin event, in the order they were added, before the focus event.
  EXPECT_EQ(events, (std::vector<std::string>{"m/a:OnSelect_Begin", "m/b:OnSelect_Begin", "m/b:OnSelect_Focus"}));
  EXPECT_EQ(host->log, (std::vector<std::string>{"SelectBegin"}));
}

TEST_F(SelectTest, TabWrapsAndShiftTabGoesBack) {
  host->Start(CommandValue("main"));
  host->Update(17);
  EXPECT_EQ(Select()->FocusName(), "");
  Key(vk::Tab);
  EXPECT_EQ(Select()->FocusName(), "m/a");
  Key(vk::Tab);
  EXPECT_EQ(Select()->FocusName(), "m/b");
  Key(vk::Tab);
  EXPECT_EQ(Select()->FocusName(), "m/a");
  // The direction comes from the shift state in the system services, not from the key message.
  // From m/a, going back wraps to m/b.
  GetScriptSystemServices().shiftDown = true;
  Key(vk::Tab);
  EXPECT_EQ(Select()->FocusName(), "m/b");
  EXPECT_EQ(host->SendMessage(msg::KeyFirstPress, vk::Tab, 0), 1);
  EXPECT_EQ(Select()->FocusName(), "m/a");
}

TEST_F(SelectTest, AHitBelowAChoiceChoosesItAndAMerePrefixDoesNot) {
  host->Start(CommandValue("main"));
  host->Update(17);
  EXPECT_EQ(Select()->HitTest(115, 108), "m/a");  // on m/a/x
  EXPECT_EQ(Select()->HitTest(305, 105), "");     // on m/ab
  // A click outside the choices is not consumed and leaves the select running.
  EXPECT_EQ(host->SendMessage(msg::LButtonDown, 0, platform::PackPoint(305, 105)), 0);
  host->Update(17);
  EXPECT_EQ(IntOf(*host, "r"), 0);
  events.clear();
  EXPECT_EQ(host->SendMessage(msg::LButtonDown, 0, platform::PackPoint(115, 108)), 1);
  // The choice not taken hears of it before the chosen one does.
  EXPECT_EQ(events, (std::vector<std::string>{"m/b:OnSelect_UnSelect", "m/a:OnSelect_Select"}));
  host->Update(17);  // the select ends
  host->Update(17);
  EXPECT_EQ(IntOf(*host, "r"), 1);
  EXPECT_EQ(host->log, (std::vector<std::string>{"SelectBegin", "SelectDecided:m/a"}));
}

TEST_F(SelectTest, AKeyChoosesTheFocusedChoiceAndJumpsByItsOffset) {
  host->Start(CommandValue("main"));
  host->Update(17);
  // Return needs a focus to act on; two tabs then move it to m/b, whose offset of 2 makes r 2.
  EXPECT_EQ(host->SendMessage(msg::KeyFirstPress, vk::Return, 0), 0);  // no focus: nothing chosen
  Key(vk::Tab);
  Key(vk::Tab);
  EXPECT_EQ(host->SendMessage(msg::KeyFirstPress, vk::Return, 0), 1);
  host->Update(17);
  host->Update(17);
  EXPECT_EQ(IntOf(*host, "r"), 2);
}

// Direction keys move the focus but report 0, unlike Tab, which reports 1. They do not wrap: with
// nothing on that side, the focus stays.
TEST_F(SelectTest, DirectionKeysMoveTheFocusWithinTheirHalfPlane) {
  host->Start(CommandValue("main"));
  host->Update(17);
  EXPECT_EQ(host->SendMessage(msg::KeyFirstPress, vk::Down, 0), 0);  // not consumed
  EXPECT_EQ(Select()->FocusName(), "m/a");                             // no focus: the first
  Key(vk::Down);
  EXPECT_EQ(Select()->FocusName(), "m/b");
  Key(vk::Down);  // nothing below
  EXPECT_EQ(Select()->FocusName(), "m/b");
  Key(vk::Numpad0 + 8);
  EXPECT_EQ(Select()->FocusName(), "m/a");
  Key(vk::Left);  // nothing to the left
  EXPECT_EQ(Select()->FocusName(), "m/a");
}

TEST_F(SelectTest, ChooseByNameStartsASelectThatHasNotBegunAndPointerOffHitsNothing) {
  host->Start(CommandValue("main"));
  // Runs the select node directly, with no Update after it, so it is current but still in state 1
  // and has sent no events.
  host->ExecuteHere(m.Globals().FindMotion("main")->EntryAt(0)->GetInstruction());
  ASSERT_NE(Select(), nullptr);
  EXPECT_EQ(Select()->State(), 1);
  host->WindowState().pointerOff = true;
  // The same point hits m/a in the test above; with the pointer off it hits nothing.
  EXPECT_EQ(Select()->HitTest(115, 108), "");
  // Choosing by name needs no pointer. It first catches up on the begin events, then moves the
  // select to state 3.
  EXPECT_TRUE(Select()->ChooseByName("m/b"));
  EXPECT_EQ(events.front(), "m/a:OnSelect_Begin");
  EXPECT_EQ(Select()->State(), 3);
}

TEST_F(SelectTest, PausedInputIsIgnoredWhileTheWindowIsInactive) {
  GetScriptSystemServices().autoPause = true;
  host->Start(CommandValue("main"));
  host->Update(17);
  host->SendMessage(msg::Activate, platform::MakeWParam(platform::kInactive, 0), 0);
  Key(vk::Tab);
  EXPECT_EQ(Select()->FocusName(), "");
  host->SendMessage(msg::Activate, platform::MakeWParam(platform::kActive, 0), 0);
  Key(vk::Tab);
  // The ignored Tab was dropped rather than kept for later: had both counted, the focus would now
  // be on m/b.
  EXPECT_EQ(Select()->FocusName(), "m/a");
}

}  // namespace

// The slice loop on the headless host: waits and frames, yields, the
// InfiniteLoop box in motions and in function calls, the depth limit of
// function calls, binding of event values, and the script nodes at run time.

#include <algorithm>

#include "VmTestSupport.h"
#include "platform/Clock.h"
#include "core/ApplicationBase.h"
#include "platform/HeadlessWindow.h"
#include "platform/WindowMessages.h"
#include "script/values/Containers.h"
#include "script/values/ScalarCode.h"

using namespace vmtest;

namespace {

class RunnerTest : public VmTest {};

TEST_F(RunnerTest, WaitOf500MsEndsInFrame30AndTheRestOfTheFrameReachesTheDecors) {
  ProgramModule m;
  DeclareGlobal(m, "n", MakeIntValue(0));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  main->AppendInstruction(new WaitNode(500));
  main->AppendInstruction(new OperateNode(c("$n = 1")));

  std::vector<int32_t> steps;
  host.onDecorStep = [&](int32_t ms) { steps.push_back(ms); };
  host.Start(CommandValue("main"));
  for (int frame = 1; frame <= 29; ++frame) {
    host.Update(17);
    ASSERT_EQ(IntOf(host, "n"), 0) << "frame " << frame;
  }
  steps.clear();
  host.Update(17);
  EXPECT_EQ(IntOf(host, "n"), 1);
  EXPECT_EQ(steps, (std::vector<int32_t>{7, 10}));
  EXPECT_TRUE(host.Thread().IsHalted());
  EXPECT_EQ(host.Thread().Wait(), 0);
}

TEST_F(RunnerTest, DrawMakesALoopAdvanceOneStepPerFrame) {
  ProgramModule m;
  DeclareGlobal(m, "n", MakeIntValue(0));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  main->AppendInstruction(new OperateNode(c("$n += 1")));
  main->AppendInstruction(new DrawNode());
  main->AppendInstruction(new JumpNode(-3, true));
  host.Start(CommandValue("main"));
  for (int i = 0; i < 3; ++i) host.Update(17);
  EXPECT_EQ(IntOf(host, "n"), 3);
  EXPECT_TRUE(GetScriptSystemServices().resetTimingRequested);
}

TEST_F(RunnerTest, ALoopWithoutWaitsInAMotionOffersTheInfiniteLoopBox) {
  ProgramModule m;
  ScriptFunction* main = NewMotion(m, "main");
  main->AppendInstruction(new JumpNode(-1, true));  // jumps to itself
  HeadlessScriptHost host(m);
  host.Start(CommandValue("main"));
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  EXPECT_THROW(host.Update(17), CException_Internal);
  EXPECT_TRUE(SawBox("Sorvane - InfiniteLoop Error|"));
}

TEST_F(RunnerTest, ALoopThatWaitsAfterManyPassesIsOfferedOnceAndGoesOnWhenTheAnswerIsYes) {
  ProgramModule m;
  DeclareGlobal(m, "i", MakeIntValue(0));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  // while ($i < 600000) $i += 1;  (1,200,000 passes), then wait.
  main->AppendInstruction(new ConditionalJumpNode(c("$i < 600000"), 2));
  main->AppendInstruction(new OperateNode(c("$i += 1")));
  main->AppendInstruction(new JumpNode(-3, true));
  main->AppendInstruction(new WaitNode(100));
  host.Start(CommandValue("main"));
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  host.Update(17);
  EXPECT_EQ(IntOf(host, "i"), 600000);
  int shown = 0;
  for (const std::string& b : Boxes()) shown += b.rfind("Sorvane - InfiniteLoop Error|", 0) == 0;
  EXPECT_EQ(shown, 1);
}

// A statement that takes time: every `every`th run moves the virtual clock
// on by ms (every = 1: a pass of a millisecond, as a pass that copies a
// long string takes tens of microseconds).
class TakesTimeNode : public ScriptNode {
 public:
  explicit TakesTimeNode(int every, uint32_t ms = 1) : every_(every), ms_(ms) {}
  Instruction* Clone() const override { return new TakesTimeNode(*this); }
  uint32_t ClassId() const override { return 40998; }
  void Execute(ScriptHost&) override {
    if (++runs_ % every_ == 0) platform::AdvanceVirtualClock(ms_);
  }

 private:
  int every_;
  uint32_t ms_;
  int runs_ = 0;
};

// while ($i < limit) { <takes time>; $i += 1; }  (four passes a turn)
void AppendTimedLoop(ScriptFunction& unit, Compiler& c, int32_t limit, int every) {
  unit.AppendInstruction(new ConditionalJumpNode(c("$i < " + std::to_string(limit)), 3));
  unit.AppendInstruction(new TakesTimeNode(every));
  unit.AppendInstruction(new OperateNode(c("$i += 1")));
  unit.AppendInstruction(new JumpNode(-4, true));
}

// The program's application around a test: a close box clicked while a
// loop runs (the close request arrives at the next look at it) and a click
// at the same time, which waits for the main loop.
struct ClosingApp : ApplicationBase {
  std::function<void()> loop;
  struct Seen : MessageListener {
    std::vector<uint32_t> messages;
    int32_t OnMessage(WindowHandle, uint32_t m, WParam, LParam) override {
      messages.push_back(m);
      return 0;
    }
  } seen;
  void RunLoop() override {
    auto* window = static_cast<platform::HeadlessWindow*>(GetMainWindow().Window());
    window->QueueWindowEvent(platform::msg::SysCommand, platform::kScClose, 0);
    window->QueueWindowEvent(platform::msg::LButtonDown, 0, 0);
    AddWindowMessageListener(&seen, 1);
    loop();
    // The click reaches the program at its next pump, after the loop.
    EXPECT_EQ(std::count(seen.messages.begin(), seen.messages.end(), platform::msg::LButtonDown), 0);
    EXPECT_EQ(std::count(seen.messages.begin(), seen.messages.end(), platform::msg::SysCommand), 1);
    EXPECT_FALSE(PumpMessages());
    EXPECT_EQ(std::count(seen.messages.begin(), seen.messages.end(), platform::msg::LButtonDown), 1);
    RemoveWindowMessageListener(&seen);
  }
};

// The InfiniteLoop boxes asked (No adds its exit notice under the same
// caption).
int InfiniteLoopBoxes() {
  const std::string question = "Sorvane - InfiniteLoop Error|処理が無限ループに陥った可能性があります";
  int shown = 0;
  for (const std::string& b : Boxes()) shown += b.rfind(question, 0) == 0;
  return shown;
}

// A loop the player lets run on (Yes in the InfiniteLoop box) keeps the
// program from its main loop; a close request that arrives meanwhile is
// heard by the loop's time, within a second of it, and the loop stops
// there, leaving the frame to end and the main loop to stop. The loop
// below takes 1 ms every 1000 turns and would end by itself only after
// 5,000,000 turns (5 s of its time, 20,000,000 passes); the box comes after
// its first 1,000,000 passes (250,000 turns).
TEST_F(RunnerTest, ACloseRequestWhileALoopRunsOnAfterTheBoxIsHeardWithinASecondOfItsTime) {
  ClosingApp app;
  ProgramModule m;
  DeclareGlobal(m, "i", MakeIntValue(0));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  AppendTimedLoop(*main, c, 5000000, 1000);
  main->AppendInstruction(new WaitNode(100));
  int32_t ended = -1;
  app.loop = [&] {
    host.Start(CommandValue("main"));
    platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
    host.Update(17);
    ended = IntOf(host, "i");
    EXPECT_FALSE(app.IsRunning());
  };
  ASSERT_EQ(app.Run(), 0);
  EXPECT_LE(ended, 1000000 + 1000);
  EXPECT_EQ(InfiniteLoopBoxes(), 1);
  // Without an application and without a request, a loop the player lets
  // run goes on to its end.
  platform::ClearRecordedBoxes();
  HeadlessScriptHost alone(m);
  alone.Start(CommandValue("main"));
  alone.Update(17);
  EXPECT_EQ(IntOf(alone, "i"), 5000000);
}

// A loop whose passes are slow (a millisecond each) hears a close request
// within a second of its time, long before its first million passes, in a
// motion and in a function body (which ends the program there, as the
// box's No does). Before, only the InfiniteLoop box looked at it, after
// 1,000,000 passes: here 250 s of the loop's time.
TEST_F(RunnerTest, ACloseRequestDuringALoopOfSlowPassesIsHeardWithinASecond) {
  for (const bool function : {false, true}) {
    SCOPED_TRACE(function ? "function" : "motion");
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    ClosingApp app;
    ProgramModule m;
    DeclareGlobal(m, "i", MakeIntValue(0));
    ScriptFunction* main = NewMotion(m, "main");
    ScriptFunction* slow = NewFunction(m, "slow", TypeSpec(TypeKind::Void));
    HeadlessScriptHost host(m);
    Compiler c(host);
    AppendTimedLoop(function ? *slow : *main, c, 100000, 1);
    main->AppendInstruction(new WaitNode(100));
    int32_t ended = -1;
    const uint32_t began = platform::NowMs();
    app.loop = [&] {
      if (function) {
        EXPECT_THROW(host.CallScriptFunction("slow", {}), CException_Internal);
      } else {
        host.Start(CommandValue("main"));
        host.Update(17);
      }
      ended = IntOf(host, "i");
      EXPECT_FALSE(app.IsRunning());
    };
    ASSERT_EQ(app.Run(), 0);
    EXPECT_GE(ended, 500);
    EXPECT_LE(ended, 1000);
    EXPECT_LE(platform::NowMs() - began, 1000u);
    EXPECT_EQ(InfiniteLoopBoxes(), 0);
  }
}

// A loop of slow passes that nobody closes is offered the InfiniteLoop box
// after 5 s of its time, in a motion and in a function body; No ends the
// program there.
TEST_F(RunnerTest, ALoopOfSlowPassesIsOfferedTheBoxAfterFiveSecondsOfItsTime) {
  for (const bool function : {false, true}) {
    SCOPED_TRACE(function ? "function" : "motion");
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    ProgramModule m;
    DeclareGlobal(m, "i", MakeIntValue(0));
    ScriptFunction* main = NewMotion(m, "main");
    ScriptFunction* slow = NewFunction(m, "slow", TypeSpec(TypeKind::Void));
    HeadlessScriptHost host(m);
    Compiler c(host);
    AppendTimedLoop(function ? *slow : *main, c, 100000, 1);
    main->AppendInstruction(new WaitNode(100));
    platform::QueueBoxAnswer(platform::BoxAnswer::No);
    if (function) {
      EXPECT_THROW(host.CallScriptFunction("slow", {}), CException_Internal);
    } else {
      host.Start(CommandValue("main"));
      EXPECT_THROW(host.Update(17), CException_Internal);
    }
    EXPECT_EQ(InfiniteLoopBoxes(), 1);
    // 5 s of the loop's time, from the start of the update (or call).
    EXPECT_GE(IntOf(host, "i"), 5000);
    EXPECT_LE(IntOf(host, "i"), 5000 + 200);
  }
}

// The box by time holds for every loop, whatever its passes do: a loop that
// has kept the program from its main loop for 5 s of its time is offered
// the box by 5.5 s, counted from the start of the update (or of the call
// made outside any loop), in a motion and in a function body, for slow
// passes of the trees and for a few passes that each call a long function
// (whose own loop's time is the caller's too). Before, the time counted
// from the loop's first reading of the clock, read every 256 passes of the
// trees (the box came after 6.5 s of passes of 20 ms), and a function's
// loop counted its own call only (no box for calls of 100 ms each).
TEST_F(RunnerTest, TheBoxByTimeComesWithinHalfASecondOfFiveSecondsWhateverThePassesDo) {
  struct Case {
    const char* name;
    bool function;  // the loop is a function's called by the host, else a motion's
    bool calls;     // each turn calls a function whose loop takes 100 ms, else takes 20 ms itself
  } cases[] = {
      {"slow passes in a motion", false, false},
      {"slow passes in a function", true, false},
      {"a motion calling long functions", false, true},
      {"a function calling long functions", true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    ProgramModule m;
    DeclareGlobal(m, "i", MakeIntValue(0));
    DeclareGlobal(m, "j", MakeIntValue(0));
    ScriptFunction* main = NewMotion(m, "main");
    ScriptFunction* outer = NewFunction(m, "outer", TypeSpec(TypeKind::Void));
    ScriptFunction* longer = NewFunction(m, "longer", TypeSpec(TypeKind::Void));
    HeadlessScriptHost host(m);
    Compiler c(host);
    // longer: $j = 0; while ($j < 100) { <takes 1 ms>; $j += 1; }
    longer->AppendInstruction(new OperateNode(c("$j = 0")));
    longer->AppendInstruction(new ConditionalJumpNode(c("$j < 100"), 3));
    longer->AppendInstruction(new TakesTimeNode(1));
    longer->AppendInstruction(new OperateNode(c("$j += 1")));
    longer->AppendInstruction(new JumpNode(-4, true));
    // while ($i < 100000) { longer() or <takes 20 ms>; $i += 1; }
    ScriptFunction& unit = k.function ? *outer : *main;
    unit.AppendInstruction(new ConditionalJumpNode(c("$i < 100000"), 3));
    if (k.calls) {
      unit.AppendInstruction(new OperateNode(c("longer()")));
    } else {
      unit.AppendInstruction(new TakesTimeNode(1, 20));
    }
    unit.AppendInstruction(new OperateNode(c("$i += 1")));
    unit.AppendInstruction(new JumpNode(-4, true));
    main->AppendInstruction(new WaitNode(100));
    platform::QueueBoxAnswer(platform::BoxAnswer::No);
    const uint32_t began = platform::NowMs();
    if (k.function) {
      EXPECT_THROW(host.CallScriptFunction("outer", {}), CException_Internal);
    } else {
      host.Start(CommandValue("main"));
      EXPECT_THROW(host.Update(17), CException_Internal);
    }
    EXPECT_EQ(InfiniteLoopBoxes(), 1);
    // The clock stands still while the box is up.
    const uint32_t ran = platform::NowMs() - began;
    EXPECT_GE(ran, 5000u);
    EXPECT_LE(ran, 5500u);
  }
}

// Every host's loop hears a close request within a second, however slow
// its passes: a loop of flat code whose passes take 20 us each (a method of
// a script object whose passes reach its members) read the clock every
// 65536 passes, 1.3 s, and so did the functions flat code runs itself; the
// work between two readings now follows the scripts' speed. The loop here
// is driven as the slice loop drives its LoopWatch, or as flat code runs
// the functions it calls (reading the clock through LookFromFlatCall once
// their work is used up), the virtual clock moving on by the passes' time.
TEST_F(RunnerTest, ACloseRequestIsHeardWithinASecondWhateverTheSpeedOfFlatPasses) {
  // A pass of flat code takes tens of microseconds at most (its texts are
  // short); a watch's loop keeps its pace for slower ones too.
  const std::vector<uint32_t> loopUs = {1, 20, 300, 5000}, callUs = {1, 20, 50};
  for (const bool calls : {false, true}) {
    for (const uint32_t passUs : calls ? callUs : loopUs) {
      SCOPED_TRACE(std::string(calls ? "called functions, " : "loop, ") + std::to_string(passUs) + " us");
      ClosingApp app;
      uint32_t heardAfter = 0;
      app.loop = [&] {
        const uint32_t began = platform::NowMs();
        LoopWatch watch(kSourceScriptRunner, 101);
        uint64_t us = 0;
        auto take = [&](int32_t passes) {
          const uint64_t before = us / 1000;
          us += static_cast<uint64_t>(passes) * passUs;
          platform::AdvanceVirtualClock(static_cast<uint32_t>(us / 1000 - before));
        };
        if (calls) {
          bool read = false;
          uint32_t since = 0;
          int32_t work = ScalarCode::kCallClockWork;
          try {
            for (;;) {
              // The calls' passes, in runs of up to 100.
              for (int32_t left = work; left > 0; left -= 100) take(left < 100 ? left : 100);
              work = ScalarCode::kCallClockWork;
              LoopWatch::LookFromFlatCall(read, since, work);
              ASSERT_LT(platform::NowMs() - began, 100000u);
            }
          } catch (const CException_Internal&) {
          }
        } else {
          for (;;) {
            // Flat code runs at most the budget, in runs of up to 100 passes.
            const int32_t budget = watch.FlatBudget();
            const int32_t run = budget < 100 ? budget : 100;
            take(run);
            if (watch.Flat(run)) break;
            ASSERT_LT(platform::NowMs() - began, 100000u);
          }
        }
        heardAfter = platform::NowMs() - began;
        EXPECT_FALSE(app.IsRunning());
      };
      ASSERT_EQ(app.Run(), 0);
      EXPECT_GE(heardAfter, kLoopLookMs);
      EXPECT_LE(heardAfter, 1000u);
      EXPECT_EQ(InfiniteLoopBoxes(), 0);
    }
  }
}

// A loop nested in another (a script object's method run from a screen's
// motion) that stops for a close request leaves the loop around it to hear
// the request too: it stops at its next reading of the clock, not half a
// second later at its own next look (before, the screen's loop went on
// calling the method, whose loops each ran until the next look).
TEST_F(RunnerTest, ACloseRequestHeardByANestedLoopStopsTheLoopsAroundIt) {
  ClosingApp app;
  uint32_t innerHeard = 0, outerHeard = 0;
  app.loop = [&] {
    const uint32_t began = platform::NowMs();
    LoopWatch outer(kSourceScriptRunner, 101);
    for (;;) {
      {
        // Each pass of the outer loop runs an inner loop of up to 100
        // passes of 1 ms, which stops where the request is heard.
        LoopWatch inner(kSourceScriptRunner, 101);
        for (int k = 0; k < 100; ++k) {
          platform::AdvanceVirtualClock(1);
          if (inner.Pass()) {
            if (innerHeard == 0) innerHeard = platform::NowMs() - began;
            break;
          }
        }
      }
      platform::AdvanceVirtualClock(1);
      if (outer.Pass()) break;
      ASSERT_LT(platform::NowMs() - began, 100000u);
    }
    outerHeard = platform::NowMs() - began;
    EXPECT_FALSE(app.IsRunning());
  };
  ASSERT_EQ(app.Run(), 0);
  EXPECT_GE(innerHeard, kLoopLookMs);
  EXPECT_LE(innerHeard, 1000u);
  EXPECT_LE(outerHeard - innerHeard, kLoopReadMs * 2 + 1);
}

// After the box is answered Yes a loop runs as it ran before the box: as
// flat code (only the few entries between two of its runs are the
// trees'), and without a look at the close request after each million
// passes: the request is looked at by the loop's time alone (here the
// clock stands still, so a request queued for the second look waits for
// the main loop). In a motion and in a function body.
TEST_F(RunnerTest, AfterTheBoxIsAnsweredYesALoopRunsAsItRanBeforeIt) {
  for (const bool function : {false, true}) {
    SCOPED_TRACE(function ? "function" : "motion");
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    struct App : ApplicationBase {
      std::function<void()> loop;
      void RunLoop() override { loop(); }
    } app;
    ProgramModule m;
    DeclareGlobal(m, "i", MakeIntValue(0));
    ScriptFunction* main = NewMotion(m, "main");
    ScriptFunction* spin = NewFunction(m, "spin", TypeSpec(TypeKind::Void));
    HeadlessScriptHost host(m);
    Compiler c(host);
    // while ($i < 2000000) $i += 1;  (6,000,000 passes)
    ScriptFunction& unit = function ? *spin : *main;
    unit.AppendInstruction(new ConditionalJumpNode(c("$i < 2000000"), 2));
    unit.AppendInstruction(new OperateNode(c("$i += 1")));
    unit.AppendInstruction(new JumpNode(-3, true));
    main->AppendInstruction(new WaitNode(100));
    int32_t ended = -1;
    app.loop = [&] {
      auto* window = static_cast<platform::HeadlessWindow*>(app.GetMainWindow().Window());
      window->QueueWindowEvent(platform::msg::SysCommand, platform::kScClose, 0, 1);
      platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
      if (function) {
        host.CallScriptFunction("spin", {});
      } else {
        host.Start(CommandValue("main"));
        host.Update(17);
      }
      ended = IntOf(host, "i");
      EXPECT_TRUE(app.IsRunning());
      EXPECT_FALSE(PumpMessages());
    };
    ASSERT_EQ(app.Run(), 0);
    EXPECT_EQ(ended, 2000000);
    EXPECT_EQ(InfiniteLoopBoxes(), 1);
    const int64_t flat = function ? spin->LoopPassesRun() : host.Loops().PassesRun();
    EXPECT_GE(flat, 6000000 - 6000);
  }
}

TEST_F(RunnerTest, AFunctionCallThatNeverEndsOffersTheInfiniteLoopBox) {
  ProgramModule m;
  ScriptFunction* spin = NewFunction(m, "spin", TypeSpec(TypeKind::Void));
  spin->AppendInstruction(new JumpNode(-1, true));
  HeadlessScriptHost host(m);
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  EXPECT_THROW(host.CallScriptFunction("spin", {}), CException_Internal);
  EXPECT_TRUE(SawBox("Sorvane - InfiniteLoop Error|"));
  EXPECT_EQ(host.GetVariables()->FrameCount(), 0);
}

TEST_F(RunnerTest, EndlessRecursionEndsInAScriptErrorNotACrash) {
  ProgramModule m;
  ScriptFunction* rec = NewFunction(m, "rec", IntType());
  rec->AddParameter("k", Variable(IntType()));
  HeadlessScriptHost host(m);
  Compiler c(host);
  c.Local("k", IntType());
  rec->AppendInstruction(new ScopeNode(ScopeNode::kPushFrame, 0));
  rec->AppendInstruction(new ReturnValueNode(c("rec($k + 1)")));
  rec->AppendInstruction(new ScopeNode(ScopeNode::kPopFrame, 0));
  EXPECT_THROW(host.CallScriptFunction("rec", {MakeIntValue(0)}), CException_Internal);
  ASSERT_EQ(Boxes().size(), 1u);
  // The script's fault, not the engine's.
  const std::string kScriptBox = "Sorvane - Script Error|スクリプト処理中に不正な処理を行いました\n関数の呼び出しが深すぎます\n";
  EXPECT_EQ(Boxes().front().substr(0, kScriptBox.size()), kScriptBox) << Boxes().front();
  EXPECT_NE(Boxes().front().find("Code: KX05-1.0-20501-401 "), std::string::npos) << Boxes().front();
  EXPECT_EQ(host.GetVariables()->FrameCount(), 0);
}

TEST_F(RunnerTest, FunctionCallsReturnTheirValueAndCheckTheirResult) {
  ProgramModule m;
  ScriptFunction* twice = NewFunction(m, "twice", IntType());
  twice->AddParameter("k", Variable(IntType()));
  ScriptFunction* noReturn = NewFunction(m, "noReturn", IntType());
  ScriptFunction* anything = NewFunction(m, "anything", TypeSpec(TypeKind::Variant));
  HeadlessScriptHost host(m);
  Compiler c(host);
  c.Local("k", IntType());
  twice->AppendInstruction(new ScopeNode(ScopeNode::kPushFrame, 0));
  twice->AppendInstruction(new ConditionalJumpNode(c("$k > 100"), 1));
  twice->AppendInstruction(new ReturnValueNode(c("0 - 1")));
  twice->AppendInstruction(new ReturnValueNode(c("$k * 2")));
  twice->AppendInstruction(new ScopeNode(ScopeNode::kPopFrame, 0));
  noReturn->AppendInstruction(new ScopeNode(ScopeNode::kPushFrame, 0));
  noReturn->AppendInstruction(new ScopeNode(ScopeNode::kPopFrame, 0));
  anything->AppendInstruction(new ReturnValueNode(c("\"text\"")));

  EXPECT_EQ(host.CallScriptFunction("twice", {MakeIntValue(21)}).IntValue(), 42);
  EXPECT_EQ(host.CallScriptFunction("twice", {MakeIntValue(101)}).IntValue(), -1);
  EXPECT_EQ(host.GetVariables()->FrameCount(), 0);
  EXPECT_THROW(host.CallScriptFunction("twice", {MakeStringValue("x")}), CException_Operate);
  EXPECT_THROW(host.CallScriptFunction("twice", {}), CException_Operate);
  // Ending without a return gives void, which an int function may not.
  EXPECT_THROW(host.CallScriptFunction("noReturn", {}), CException_Operate);
  EXPECT_EQ(host.GetVariables()->FrameCount(), 0);
  EXPECT_EQ(host.CallScriptFunction("anything", {}).Text(), "text");
}

TEST_F(RunnerTest, AnEventWithAnExtraValueStartsItsMotionAndListsBindByAssignability) {
  ProgramModule m;
  DeclareGlobal(m, "got", MakeIntValue(0));
  DeclareGlobal(m, "size", MakeIntValue(0));
  ScriptFunction* on = NewMotion(m, "OnEvent");
  on->AddParameter("a", Variable(IntType(), MakeIntValue(5)));
  on->AddParameter("b", Variable(IntType(), MakeIntValue(6)));
  const TypeSpec variantList = TypeSpec::Container(TypeKind::List, TypeSpec(TypeKind::Variant));
  on->AddParameter("l", Variable(variantList));
  HeadlessScriptHost host(m);
  Compiler c(host);
  c.Local("a", IntType());
  c.Local("b", IntType());
  c.Local("l", variantList);
  on->AppendInstruction(new ScopeNode(ScopeNode::kPushFrame, 0));
  on->AppendInstruction(new OperateNode(c("$got = $a * 100 + $b")));
  on->AppendInstruction(new OperateNode(c("$size = $l.size()")));
  on->AppendInstruction(new ScopeNode(ScopeNode::kPopFrame, 0));

  CommandValue event("OnEvent");
  event.AddInt("a", 7);
  event.AddInt("extra", 3);
  Variant ints(TypeSpec::Container(TypeKind::List, IntType()));
  ints.List()->PushBack(MakeIntValue(1));
  ints.List()->PushBack(MakeIntValue(2));
  event.AddValue("l", ints);
  host.Start(event);
  host.Update(17);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(IntOf(host, "got"), 706);
  EXPECT_EQ(IntOf(host, "size"), 2);
  EXPECT_EQ(host.GetVariables()->FrameCount(), 0);
}

TEST_F(RunnerTest, AValueOfAnotherTypeForAParameterIsAnInternalError) {
  ProgramModule m;
  ScriptFunction* on = NewMotion(m, "OnEvent");
  on->AddParameter("a", Variable(IntType(), MakeIntValue(5)));
  HeadlessScriptHost host(m);
  CommandValue event("OnEvent");
  event.AddString("a", "seven");
  EXPECT_THROW(host.Start(event), CException_Internal);
  EXPECT_TRUE(SawBox(kInternalBox));
}

TEST_F(RunnerTest, CallsBindTheirArgumentsAndResumeTheCallerAfterTheCall) {
  ProgramModule m;
  DeclareGlobal(m, "got", MakeIntValue(0));
  DeclareGlobal(m, "after", MakeIntValue(0));
  ScriptFunction* main = NewMotion(m, "main");
  ScriptFunction* sub = NewMotion(m, "sub");
  sub->AddParameter("v", Variable(IntType(), MakeIntValue(1)));
  HeadlessScriptHost host(m);
  Compiler c(host);
  c.Local("v", IntType());
  CallArgs args("sub");
  args.AddArg("v", c("1 + 2"));
  main->AppendInstruction(new CallNode(args));
  main->AppendInstruction(new OperateNode(c("$after = $got + 1")));
  sub->AppendInstruction(new ScopeNode(ScopeNode::kPushFrame, 0));
  sub->AppendInstruction(new OperateNode(c("$got = $v")));
  sub->AppendInstruction(new ScopeNode(ScopeNode::kPopFrame, 0));
  host.Start(CommandValue("main"));
  host.Update(17);
  EXPECT_EQ(IntOf(host, "got"), 3);
  EXPECT_EQ(IntOf(host, "after"), 4);
  EXPECT_TRUE(host.Thread().IsHalted());
}

TEST_F(RunnerTest, ACallOfAMissingUnitIsAnInternalErrorWhenItRuns) {
  ProgramModule m;
  ScriptFunction* main = NewMotion(m, "main");
  main->AppendInstruction(new CallNode(CallArgs("nowhere")));
  HeadlessScriptHost host(m);
  host.Start(CommandValue("main"));
  EXPECT_THROW(host.Update(17), CException_Internal);
  EXPECT_TRUE(SawBox(kInternalBox));
}

TEST_F(RunnerTest, ANegativeTimedWaitWaitsNothing) {
  ProgramModule m;
  DeclareGlobal(m, "n", MakeIntValue(0));
  DeclareGlobal(m, "t", MakeIntValue(-40));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  main->AppendInstruction(new WaitExprNode(c("$t")));
  main->AppendInstruction(new OperateNode(c("$n = 1")));
  main->AppendInstruction(new WaitExprNode(c("30")));
  main->AppendInstruction(new OperateNode(c("$n = 2")));
  host.Start(CommandValue("main"));
  host.Update(17);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(IntOf(host, "n"), 1);
  host.Update(17);
  EXPECT_EQ(IntOf(host, "n"), 2);
}

TEST_F(RunnerTest, SwitchJumpsToTheFirstEqualCaseOrTheDefault) {
  struct Case {
    int value;
    int expected;
  };
  for (const Case& k : {Case{1, 10}, Case{2, 20}, Case{9, 99}}) {
    ProgramModule m;
    DeclareGlobal(m, "v", MakeIntValue(k.value));
    DeclareGlobal(m, "r", MakeIntValue(0));
    ScriptFunction* main = NewMotion(m, "main");
    HeadlessScriptHost host(m);
    Compiler c(host);
    auto* sw = new SwitchCaseNode(c("$v"));
    sw->AddCase(MakeIntValue(1), 0);
    sw->AddCase(MakeIntValue(2), 2);
    sw->AddCase(MakeIntValue(1), 4);  // never reached: the first equal case wins
    sw->SetDefaultOffset(4);
    main->AppendInstruction(sw);
    main->AppendInstruction(new OperateNode(c("$r = 10")));
    main->AppendInstruction(new ReturnNode());
    main->AppendInstruction(new OperateNode(c("$r = 20")));
    main->AppendInstruction(new ReturnNode());
    main->AppendInstruction(new OperateNode(c("$r = 99")));
    host.Start(CommandValue("main"));
    host.Update(17);
    EXPECT_EQ(IntOf(host, "r"), k.expected) << k.value;
  }
}

TEST_F(RunnerTest, ADefaultOffsetOfZeroContinuesWithTheNextEntry) {
  ProgramModule m;
  DeclareGlobal(m, "r", MakeIntValue(0));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  auto* sw = new SwitchCaseNode(c("5"));
  sw->AddCase(MakeIntValue(1), 1);
  main->AppendInstruction(sw);
  main->AppendInstruction(new OperateNode(c("$r = 1")));
  host.Start(CommandValue("main"));
  host.Update(17);
  EXPECT_EQ(IntOf(host, "r"), 1);
}

TEST_F(RunnerTest, DeclarationsGiveStructsTheirMemberDefaultsAndOthersTheirTypeDefault) {
  ProgramModule m;
  auto* p = new ScriptStruct();
  p->Variables().Set("x", Variable(IntType(), MakeIntValue(4)));
  m.SetStruct("P", p);
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  main->AppendInstruction(new ScopeNode(ScopeNode::kPushFrame, 0));
  main->AppendInstruction(new DeclarationNode("p", TypeSpec::UserType("P"), Expression()));
  main->AppendInstruction(new DeclarationNode("s", TypeSpec(TypeKind::String), Expression()));
  main->AppendInstruction(new DeclarationNode("i", IntType(), c("6 * 7")));
  main->AppendInstruction(new WaitNode(1000));
  host.Start(CommandValue("main"));
  host.Update(17);
  VariableStore& store = *host.GetVariables();
  ASSERT_NE(store.Find("p"), nullptr);
  ASSERT_NE(store.Find("p")->Value().Instance(), nullptr);
  EXPECT_EQ(store.Find("p")->Value().Instance()->Find("x")->Value().IntValue(), 4);
  EXPECT_EQ(store.Find("s")->Value().Kind(), TypeKind::String);
  EXPECT_EQ(store.Find("i")->Value().IntValue(), 42);
}

TEST_F(RunnerTest, ADeclarationOfAnUnknownStructIsAnInternalError) {
  ProgramModule m;
  ScriptFunction* main = NewMotion(m, "main");
  main->AppendInstruction(new ScopeNode(ScopeNode::kPushFrame, 0));
  main->AppendInstruction(new DeclarationNode("p", TypeSpec::UserType("Nope"), Expression()));
  HeadlessScriptHost host(m);
  host.Start(CommandValue("main"));
  EXPECT_THROW(host.Update(17), CException_Internal);
}

TEST_F(RunnerTest, StructFunctionsRunOnTheirInstance) {
  ProgramModule m;
  auto* p = new ScriptStruct();
  p->Variables().Set("x", Variable(IntType(), MakeIntValue(4)));
  ScriptFunction* bump = new ScriptFunction();
  bump->SetReturnType(IntType());
  p->SetFunction("Bump", bump);
  m.SetStruct("P", p);
  HeadlessScriptHost host(m);
  Compiler c(host);
  c.Local("x", IntType());
  bump->AppendInstruction(new ReturnValueNode(c("$x += 10")));
  VariableTable instance = p->Variables();
  Variant result;
  CallRecord call{"Bump", {}};
  host.CallMethod(result, &instance, "P", call);
  EXPECT_EQ(result.IntValue(), 14);
  EXPECT_EQ(instance.Find("x")->Value().IntValue(), 14);
  EXPECT_EQ(p->Variables().Find("x")->Value().IntValue(), 4);
}

TEST_F(RunnerTest, FinishStopsTheScriptAndClearsItsVariables) {
  ProgramModule m;
  DeclareGlobal(m, "n", MakeIntValue(0));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  main->AppendInstruction(new ScopeNode(ScopeNode::kPushFrame, 0));
  main->AppendInstruction(new FinishNode());
  main->AppendInstruction(new OperateNode(c("$n = 1")));
  host.Start(CommandValue("main"));
  host.Update(17);
  host.Update(17);
  EXPECT_EQ(IntOf(host, "n"), 0);
  EXPECT_TRUE(host.Thread().IsHalted());
  EXPECT_FALSE(host.IsActive());
  EXPECT_EQ(host.GetVariables()->FrameCount(), 0);
}

TEST_F(RunnerTest, QuitYieldsAndEndsTheMainLoop) {
  ProgramModule m;
  DeclareGlobal(m, "n", MakeIntValue(0));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  main->AppendInstruction(new QuitNode());
  main->AppendInstruction(new OperateNode(c("$n = 1")));
  host.Start(CommandValue("main"));
  host.Update(17);
  EXPECT_TRUE(GetScriptSystemServices().stopRequested);
  EXPECT_EQ(IntOf(host, "n"), 0);
  host.Update(17);
  EXPECT_EQ(IntOf(host, "n"), 1);
}

TEST_F(RunnerTest, LabelJumpsAndBranchesFindTheLabelsOfTheCurrentUnit) {
  ProgramModule m;
  DeclareGlobal(m, "r", MakeIntValue(0));
  DeclareGlobal(m, "flag", MakeBoolValue(false));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  main->AppendInstruction(new LabelJumpNode("second"));         // 0
  main->AppendInstruction(new OperateNode(c("$r += 1")));       // 1
  main->AppendInstruction(new LabelNode("second"));             // 2
  main->AppendInstruction(new OperateNode(c("$r += 10")));      // 3
  main->AppendInstruction(new LabelBranchNode(c("$flag"), "", "last"));  // 4
  main->AppendInstruction(new OperateNode(c("$r += 100")));     // 5
  main->AppendInstruction(new LabelNode("last"));               // 6
  main->SetLabel("second", 2);
  main->SetLabel("last", 6);
  host.Start(CommandValue("main"));
  host.Update(17);
  EXPECT_EQ(IntOf(host, "r"), 10);
}

TEST_F(RunnerTest, ABranchOnANonBoolIsASyntaxErrorAndAJumpToAMissingLabelAnInternalError) {
  {
    ProgramModule m;
    ScriptFunction* main = NewMotion(m, "main");
    HeadlessScriptHost host(m);
    Compiler c(host);
    main->AppendInstruction(new LabelBranchNode(c("1"), "a", "b"));
    host.Start(CommandValue("main"));
    EXPECT_THROW(host.Update(17), CException_Internal);
    EXPECT_TRUE(SawBox("Sorvane - Sintax Error|"));
  }
  platform::ClearRecordedBoxes();
  {
    ProgramModule m;
    ScriptFunction* main = NewMotion(m, "main");
    main->AppendInstruction(new LabelJumpNode("missing"));
    HeadlessScriptHost host(m);
    host.Start(CommandValue("main"));
    EXPECT_THROW(host.Update(17), CException_Internal);
    EXPECT_TRUE(SawBox(kInternalBox));
  }
}

TEST_F(RunnerTest, ScriptNodesReachTheirHostServices) {
  ProgramModule m;
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  host.Stage().AddChild("menu", 0, 0, 10, 10)->AddChild("ok", 0, 0, 5, 5);
  CommandValue order("Save");
  main->AppendInstruction(new SystemOrderNode(order));
  main->AppendInstruction(new RequestNode("menu/ok", CommandValue("Push")));
  main->AppendInstruction(new FocusNode("menu/ok"));
  main->AppendInstruction(new SetControlGroupNode("a,b"));
  main->AppendInstruction(new PushControlGroupNode("c"));
  main->AppendInstruction(new PopControlGroupNode());
  ScriptPosition pos;
  pos.unit = "main";
  pos.statement = 3;
  main->AppendInstruction(new MarkBeginNode(pos));
  main->AppendInstruction(new MarkEndNode(pos));
  main->AppendInstruction(new MarkNextNode(pos));
  host.Start(CommandValue("main"));
  host.Update(17);
  ASSERT_EQ(host.systemOrders.size(), 1u);
  EXPECT_EQ(host.systemOrders[0].Name(), "Save");
  EXPECT_EQ(host.Stage().Child("menu")->Child("ok")->Messages(), std::vector<std::string>{"Push"});
  EXPECT_EQ(host.Focus().calls, (std::vector<std::string>{"Focus:menu/ok", "Set:a,b", "Push:c", "Pop"}));
  EXPECT_EQ(host.log, (std::vector<std::string>{"System:Save", "Begin:main:3", "End:main:3", "Next:main:3"}));
}

TEST_F(RunnerTest, ADeferredCommandWithoutItsCompilerIsAnInternalError) {
  ProgramModule m;
  ScriptFunction* main = NewMotion(m, "main");
  main->AppendInstruction(new DeferredCommandNode(CallArgs("Move"), CommandContext()));
  HeadlessScriptHost host(m);
  host.Start(CommandValue("main"));
  EXPECT_THROW(host.Update(17), CException_Internal);
}

TEST_F(RunnerTest, ConditionsThatAreNotBoolAreInternalErrors) {
  ProgramModule m;
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  main->AppendInstruction(new ConditionalJumpNode(c("1"), 1));
  host.Start(CommandValue("main"));
  EXPECT_THROW(host.Update(17), CException_Internal);
  EXPECT_TRUE(SawBox(kInternalBox));
}

TEST_F(RunnerTest, OperationsWithATargetReachTheMatchingDecorsAndScreensIgnoreOtherFamilies) {
  ProgramModule m;
  ScriptFunction* main = NewMotion(m, "main");
  main->AppendTargetOperation("a*", new SetHitModeOperation(kHitNone));
  main->AppendInstruction(new SetDepthOperation(3, false));  // the stage itself
  main->AppendInstruction(new FlipDirectionOperation("", 1, true, false));  // family 11: ignored
  HeadlessScriptHost host(m);
  HeadlessDecor* a1 = host.Stage().AddChild("a1", 0, 0, 1, 1);
  HeadlessDecor* a2 = host.Stage().AddChild("a2", 0, 0, 1, 1);
  HeadlessDecor* b = host.Stage().AddChild("b", 0, 0, 1, 1);
  host.Stage().EnableProperties(false, false, true);
  host.Stage().SetHeading(180);
  host.Start(CommandValue("main"));
  host.Update(17);
  EXPECT_EQ(a1->GetHitMode(), kHitNone);
  EXPECT_EQ(a2->GetHitMode(), kHitNone);
  EXPECT_EQ(b->GetHitMode(), kHitDetail);
  EXPECT_EQ(host.Stage().GetDepth(), 3);
  EXPECT_EQ(host.Stage().GetFlipHorizontal(), 0);
}

}  // namespace

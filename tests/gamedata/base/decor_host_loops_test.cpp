// Loops in the hosts of a game screen's decors, run as flat code and entry
// by entry (FastLoops switched off): a script object's methods and a
// sub-stage's motions leave the same globals, the same boxes and the same
// pass of the InfiniteLoop box either way, and the flat code does run in
// them under a screen.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "decor/Decor.h"
#include "decor/ObjectDecor.h"
#include "decor/SubStage.h"
#include "platform/MessageBox.h"
#include "script/vm/FastLoops.h"
#include "script/vm/ScriptCache.h"
#include "screen_support.h"

namespace {

// The loops, written once for the class's methods and the sub-stage's
// motions.
#define SORVANE_LOOPS(unit)                                                                           \
  unit " Loops() {\r\n"                                                                               \
  "  operate srand(5);\r\n"                                                                           \
  "  while ($i < 2000) { operate { $s += mod($i, 9) * abs($i - 999) + random(3); $i += 1; } }\r\n"    \
  "  int $t = 0;\r\n"                                                                                 \
  "  int $k;\r\n"                                                                                     \
  "  for ($k = 0; $k < 3000; $k += 1) { operate $t += $k * sign($k - 1500) + round(Float($k) / 7.0); }\r\n" \
  "  operate $n = $t;\r\n"                                                                            \
  "}\r\n" unit " Divide() { while ($i < 100) { operate { $s += 1000 / (50 - $i); $i += 1; } } }\r\n" \
  unit " Spin() { while (true) { operate $n += 1; } }\r\n"

// Main creates both hosts and then waits, so they stay while the tests drive them. obj runs
// methods of a class in this program; sub runs Stage.txt, a program with globals of its own.
const char kMain[] =
    "int $s = 0;\r\n"
    "int $i = 0;\r\n"
    "int $n = 0;\r\n"
    "class Obj {\r\n"
    "  method Obj() { }\r\n" SORVANE_LOOPS("  method")
    "}\r\n"
    "motion Main() {\r\n"
    "  CreateObject(name = \"obj\", class = @Obj());\r\n"
    "  CreateSubStage(name = \"sub\", script = \"Stage.txt\", begin = @Idle());\r\n"
    "  wait 1000000;\r\n"
    "}\r\n";

const char kStage[] =
    "int $s = 0;\r\n"
    "int $i = 0;\r\n"
    "int $n = 0;\r\n"
    "unpass motion Bump() { operate $s += $i; }\r\n"
    "motion Idle() { }\r\n" SORVANE_LOOPS("motion")
    "motion Calls() { while ($i < 700) { call Bump(); operate $i += 1; } }\r\n";

// What one run leaves. passes counts the loop passes the flat code ran, the one field meant to
// differ between the two ways.
struct Outcome {
  std::map<std::string, int32_t> globals;
  std::vector<std::string> boxes;
  bool threw = false;
  int64_t passes = 0;
};

class DecorHostLoopsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Script("Main.txt", kMain);
    Script("Stage.txt", kStage);
    screen_ = new RecordingScreen("Script/Main.txt", "Main");
    // Main, begun here, creates the obj and sub that are looked up below.
    Begin(screen_);
    Decor* stage = screen_->GetRootDecor()->GetDecor();
    ASSERT_NE(stage, nullptr);
    object_ = dynamic_cast<ObjectDecor*>(stage->FindByPath("obj"));
    sub_ = dynamic_cast<SubStage*>(stage->FindByPath("sub"));
    ASSERT_NE(object_, nullptr);
    ASSERT_NE(sub_, nullptr);
    Frame(16);
  }
  void TearDown() override {
    // The switch is shared by the process, so it is put back even when an exception other than
    // CException took Run past its own reset.
    FastLoops::EnableForTesting(true);
    platform::ClearBoxAnswers();
    ScreenTest::TearDown();
  }

  // The globals the host's loops change: the screen's program's for the
  // object, the sub-stage's own program's.
  VariableTable& Globals(bool object) {
    ScriptCache& cache = object ? *screen_->GetScriptCache() : sub_->Cache();
    ProgramModule* program = cache.FindProgram(object ? Path("Script\\Main.txt") : sub_->GetScriptPath());
    EXPECT_NE(program, nullptr);
    return program->Globals().Variables();
  }

  Outcome Run(bool object, const std::string& unit, bool fast, platform::BoxAnswer answer) {
    FastLoops::EnableForTesting(fast);
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ResetErrorFlagsForTesting();
    // Queued after ClearBoxAnswers, which would drop it.
    platform::QueueBoxAnswer(answer);
    for (const char* name : {"s", "i", "n"}) Globals(object).Find(name)->Value().SetInt(0);
    const DecorScriptHost& host = object ? static_cast<const DecorScriptHost&>(*object_) : *sub_;
    // PassesRun keeps adding up over runs, so a run's share is the difference.
    const int64_t before = host.Loops().PassesRun();
    Outcome out;
    try {
      if (object) {
        object_->OnMessage(CommandValue(unit));
      } else {
        sub_->Begin(CommandValue(unit));
        sub_->RunScript(17);
      }
    } catch (const CException&) {
      // Caught here so the globals are still read: they show how far the loop came before the
      // error.
      out.threw = true;
    }
    for (const char* name : {"s", "i", "n"}) out.globals[name] = Globals(object).Find(name)->Value().IntValue();
    out.boxes = platform::RecordedBoxes();
    out.passes = host.Loops().PassesRun() - before;
    FastLoops::EnableForTesting(true);
    ResetErrorFlagsForTesting();
    return out;
  }

  // Runs the unit entry by entry, then as flat code, and hands back the flat outcome for checks on
  // values. The pass counts show the switch took effect; without them both runs could go the same
  // way and agree for nothing.
  Outcome Same(bool object, const std::string& unit, platform::BoxAnswer answer = platform::BoxAnswer::Yes) {
    const Outcome slow = Run(object, unit, false, answer);
    const Outcome fast = Run(object, unit, true, answer);
    EXPECT_EQ(fast.globals, slow.globals) << unit;
    EXPECT_EQ(fast.boxes, slow.boxes) << unit;
    EXPECT_EQ(fast.threw, slow.threw) << unit;
    EXPECT_EQ(slow.passes, 0) << unit;
    EXPECT_GT(fast.passes, 0) << unit << ": the loops ran entry by entry";
    return fast;
  }

  RecordingScreen* screen_ = nullptr;
  ObjectDecor* object_ = nullptr;
  SubStage* sub_ = nullptr;
};

// Keeps the low 32 bits: 2147483648 becomes -2147483648. The caller adds in 64 bits first, since
// signed overflow is undefined in C++.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

TEST_F(DecorHostLoopsTest, MethodsAndSubStageMotionsGiveTheSameValuesAsEntryByEntry) {
  // The same sum as the for loop in Loops. sign(0) is taken as 1, so k = 1500 adds 1500, and round
  // as the floor of the value plus a half: k = 3 gives 0, k = 4 gives 1.
  int32_t t = 0;
  for (int32_t k = 0; k < 3000; ++k) {
    t = Wrap(int64_t{t} + int64_t{k} * (k < 1500 ? -1 : 1) + static_cast<int32_t>(std::floor(k / 7.0 + 0.5)));
  }
  for (bool object : {true, false}) {
    SCOPED_TRACE(object ? "method" : "sub-stage");
    // $s takes random numbers, so no figure is expected for it; srand(5) at the head of Loops
    // restarts the sequence for both runs, and Same compares their sums.
    const Outcome o = Same(object, "Loops");
    EXPECT_EQ(o.globals.at("i"), 2000);
    EXPECT_EQ(o.globals.at("n"), t);
    EXPECT_TRUE(o.boxes.empty());
  }
}

TEST_F(DecorHostLoopsTest, ASubStageLoopRunsTheMotionsItCalls) {
  const Outcome o = Same(false, "Calls");
  // Bump adds $i before the loop raises it, so $s is 0 + 1 + ... + 699 = 244650.
  EXPECT_EQ(o.globals.at("s"), 699 * 700 / 2);
}

TEST_F(DecorHostLoopsTest, ADivisionByZeroAndTheInfiniteLoopBoxComeAtTheSamePass) {
  for (bool object : {true, false}) {
    SCOPED_TRACE(object ? "method" : "sub-stage");
    const Outcome divide = Same(object, "Divide");
    // 50 - $i is 0 at $i = 50, and the error comes before that pass raises $i, which stays 50
    // instead of going on to 100.
    EXPECT_EQ(divide.globals.at("i"), 50);
    EXPECT_TRUE(divide.threw || !divide.boxes.empty());
    // Spin's condition never turns false, so Run comes back only when the engine breaks the loop
    // off. $n counts the passes, and comparing it in Same shows that both ways stop at the same
    // one.
    const Outcome spin = Same(object, "Spin", platform::BoxAnswer::No);
    ASSERT_FALSE(spin.boxes.empty());
    EXPECT_EQ(spin.boxes[0].rfind("Sorvane - InfiniteLoop Error|", 0), 0u) << spin.boxes[0];
    EXPECT_GT(spin.globals.at("n"), 0);
  }
}

}  // namespace

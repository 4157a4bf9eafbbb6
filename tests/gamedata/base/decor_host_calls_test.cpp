// Calls in loops in each host of a game screen, run as flat code and entry
// by entry (FastLoops switched off): the screen's motions, a script
// object's methods (calling its class's functions and methods, and the
// functions and struct functions its owner, the screen, runs) and a
// sub-stage's motions leave the same globals and boxes either way, and the
// flat code does run the calls itself in each of them, but for a function
// the screen runs whose name its current frame holds (the function would
// not see that frame).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "decor/Decor.h"
#include "decor/ObjectDecor.h"
#include "decor/SubStage.h"
#include "platform/MessageBox.h"
#include "script/values/ScalarCode.h"
#include "script/vm/FastLoops.h"
#include "script/vm/ScriptCache.h"
#include "screen_support.h"

namespace {

// The loops, written once for the screen's and the sub-stage's motions and
// the class's methods (unit: "motion" or "  method").
#define SORVANE_CALLS(unit)                                                                            \
  unit " Bump(int $v = 0) { if ($v - $v / 2 * 2 == 0) { operate $s += $v; } else { operate $n += 1; } }\r\n" \
  unit " CallAdd() { while ($i < 3000) { operate { $s = Add($s, $i); $i += 1; } } }\r\n"                 \
  unit " CallStatement() { while ($i < 3000) { operate { Acc($i); $i += 1; } } }\r\n"                      \
  unit " CallBump() { while ($i < 3000) { call Bump(v = $i); operate $i += 1; } }\r\n"                    \
  unit " CallDivide() { while ($i < 100) { operate { $s += Quot(1000, 50 - $i); $i += 1; } } }\r\n"    \
  unit " CallPlus() { while ($i < 3000) { operate { $s = $acc.Plus($s, $i); $i += 1; } } }\r\n"         \
  unit " CallOuter() { while ($i < 3000) { operate { $s += Id($i); $i += 1; } } }\r\n"                 \
  unit " CallReadK() { while ($i < 3000) { operate { $n += ReadK(); $i += 1; } } }\r\n"

#define SORVANE_FUNCTIONS(indent)                                                          \
  indent "function int Add(int $a, int $b) { if ($b >= 0) { return $a + $b; } return $a; }\r\n" \
  indent "function void Acc(int $v) { $s += $v; }\r\n"                                  \
  indent "function int Quot(int $a, int $d) { return $a / $d; }\r\n"

// Top-level only: a class's method finds them through the screen.
#define SORVANE_GLOBALS                                                                                   \
  "int $k = 3;\r\n"                                                                                      \
  "function int Id(int $v) { return $v; }\r\n"                                                          \
  "function int ReadK() { return $k; }\r\n"                                                             \
  "struct Adder { int $base = 0; function int Plus(int $a, int $b) { return $a + $b + $base; } }\r\n" \
  "Adder $acc;\r\n"

const char kMain[] =
    "int $s = 0;\r\n"
    "int $i = 0;\r\n"
    "int $n = 0;\r\n" SORVANE_GLOBALS SORVANE_FUNCTIONS("") SORVANE_CALLS("motion")
    "motion Hold() { int $k = 9; wait 1000000; }\r\n"
    "class Obj {\r\n"
    "  method Obj() { }\r\n" SORVANE_FUNCTIONS("  ") SORVANE_CALLS("  method")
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
    "motion Idle() { }\r\n" SORVANE_GLOBALS SORVANE_FUNCTIONS("") SORVANE_CALLS("motion");

enum class Host { kScreen, kObject, kSubStage };

struct Outcome {
  std::map<std::string, int32_t> globals;
  std::vector<std::string> boxes;
  bool threw = false;
  int64_t calls = 0;
};

class DecorHostCallsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Script("Main.txt", kMain);
    Script("Stage.txt", kStage);
    screen_ = new RecordingScreen("Script/Main.txt", "Main");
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
    FastLoops::EnableForTesting(true);
    platform::ClearBoxAnswers();
    ScreenTest::TearDown();
  }

  // The globals the loops change: the screen's program's for the screen
  // and the object, the sub-stage's own program's.
  VariableTable& Globals(Host host) {
    ScriptCache& cache = host == Host::kSubStage ? sub_->Cache() : *screen_->GetScriptCache();
    ProgramModule* program =
        cache.FindProgram(host == Host::kSubStage ? sub_->GetScriptPath() : Path("Script\\Main.txt"));
    EXPECT_NE(program, nullptr);
    return program->Globals().Variables();
  }

  Outcome Run(Host host, const std::string& unit, bool fast) {
    FastLoops::EnableForTesting(fast);
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ResetErrorFlagsForTesting();
    for (const char* name : {"s", "i", "n"}) Globals(host).Find(name)->Value().SetInt(0);
    // The screen's thread stands in a motion with a local $k while its
    // decors run theirs.
    if (host != Host::kScreen) screen_->StartScript(Path("Script\\Main.txt"), CommandValue("Hold"));
    const int64_t before = ScalarCode::CallsRun();
    Outcome out;
    try {
      switch (host) {
        case Host::kScreen: screen_->StartScript(Path("Script\\Main.txt"), CommandValue(unit)); break;
        case Host::kObject: object_->OnMessage(CommandValue(unit)); break;
        case Host::kSubStage:
          sub_->Begin(CommandValue(unit));
          sub_->RunScript(17);
          break;
      }
    } catch (const CException&) {
      out.threw = true;
    }
    for (const char* name : {"s", "i", "n"}) out.globals[name] = Globals(host).Find(name)->Value().IntValue();
    out.boxes = platform::RecordedBoxes();
    out.calls = ScalarCode::CallsRun() - before;
    FastLoops::EnableForTesting(true);
    ResetErrorFlagsForTesting();
    return out;
  }

  Outcome Same(Host host, const std::string& unit, bool flat = true) {
    const Outcome slow = Run(host, unit, false);
    const Outcome fast = Run(host, unit, true);
    EXPECT_EQ(fast.globals, slow.globals) << unit;
    EXPECT_EQ(fast.boxes, slow.boxes) << unit;
    EXPECT_EQ(fast.threw, slow.threw) << unit;
    EXPECT_EQ(slow.calls, 0) << unit;
    if (flat) {
      EXPECT_GT(fast.calls, 0) << unit << ": the calls ran on the trees";
    } else {
      EXPECT_EQ(fast.calls, 0) << unit << ": a call the trees must run ran on the flat code";
    }
    return fast;
  }

  RecordingScreen* screen_ = nullptr;
  ObjectDecor* object_ = nullptr;
  SubStage* sub_ = nullptr;
};

TEST_F(DecorHostCallsTest, EveryHostRunsItsCallsOnTheFlatCode) {
  for (Host host : {Host::kScreen, Host::kObject, Host::kSubStage}) {
    SCOPED_TRACE(host == Host::kScreen ? "screen" : host == Host::kObject ? "method" : "sub-stage");
    for (const char* unit : {"CallAdd", "CallStatement"}) {
      const Outcome o = Same(host, unit);
      EXPECT_EQ(o.globals.at("s"), 2999 * 3000 / 2) << unit;
      EXPECT_TRUE(o.boxes.empty()) << unit;
    }
    const Outcome bump = Same(host, "CallBump");
    EXPECT_EQ(bump.globals.at("s"), 1499 * 1500);
    EXPECT_EQ(bump.globals.at("n"), 1500);
    const Outcome divide = Same(host, "CallDivide");
    EXPECT_EQ(divide.globals.at("i"), 50);
    EXPECT_TRUE(divide.threw || !divide.boxes.empty());
    const Outcome plus = Same(host, "CallPlus");
    EXPECT_EQ(plus.globals.at("s"), 2999 * 3000 / 2);
    const Outcome outer = Same(host, "CallOuter");
    EXPECT_EQ(outer.globals.at("s"), 2999 * 3000 / 2);
    // ReadK's $k is the global (3): the screen's function, run for the
    // object, would not see the screen's frame's local $k, so the object's
    // loop leaves the call to the trees.
    const Outcome readK = Same(host, "CallReadK", host != Host::kObject);
    EXPECT_EQ(readK.globals.at("n"), 3 * 3000);
  }
}

}  // namespace

// Loops of compiled scripts on the headless host, run as flat code and entry
// by entry (FastLoops switched off): the globals, the boxes, the exceptions
// and the passes at which the InfiniteLoop box comes are the same either
// way, in motions and in function bodies, with built-in calls in them, with
// calls of motions the loop runs itself, and with names that a called
// motion finds elsewhere than its caller or makes and deletes.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

const char kLoops[] =
    "int $s = 0;\r\n"
    "int $i = 0;\r\n"
    "int $n = 0;\r\n"
    "int $r = 0;\r\n"
    "int $z = 0;\r\n"
    "int $inner = 0;\r\n"
    "float $f = 0.0;\r\n"
    "unpass motion Bump() { operate $s += $i; }\r\n"
    "unpass motion BumpTwice() { operate { $s += $i; $n += 1; } }\r\n"
    "unpass motion Made() { int $j = $i; while ($j > 0) { operate { $inner += $j; $j -= 1; } } }\r\n"
    "motion Builtins() {\r\n"
    "  operate srand(77);\r\n"
    "  while ($i < 3000) {\r\n"
    "    operate { $s += mod($i, 7) * abs($i - 1500); $f += Float($i) * 0.5 + sqrt(Float($i)); $r += random(9); $i += 1; }\r\n"
    "  }\r\n"
    "  int $t = 0;\r\n"
    "  int $k;\r\n"
    "  for ($k = 0; $k < 2000; $k += 1) { operate $t += $k * sign($k - 999) + Int(Float($k) / 3.0); }\r\n"
    "  operate $n = $t;\r\n"
    "}\r\n"
    "motion Calls() {\r\n"
    "  while ($i < 500) { call BumpTwice(); operate $i += 1; }\r\n"
    "  operate $i = 0;\r\n"
    "  while ($i < 40) { call Made(); operate $i += 1; }\r\n"
    "}\r\n"
    "motion Shadow() {\r\n"
    "  int $s = 1000;\r\n"
    "  while ($i < 100) { call Bump(); operate $i += 1; }\r\n"
    "  operate $z = $s;\r\n"
    "}\r\n"
    "motion Shadowed() {\r\n"
    "  while ($i < 100) { call Bump(); operate $i += 1; }\r\n"
    "  operate $i = 0;\r\n"
    "  call Shadow();\r\n"
    "}\r\n"
    "motion DivideByZero() { while ($i < 100) { operate { $s += 1000 / (50 - $i); $i += 1; } } }\r\n"
    "motion Forever() { while (true) { operate $n += 1; call Bump(); } }\r\n"
    "function int Sum(int $m) {\r\n"
    "  int $t = 0;\r\n"
    "  int $k;\r\n"
    "  for ($k = 0; $k < $m; $k += 1) { $t += mod($k, 5) + abs($k - 100); }\r\n"
    "  while ($i < $m) { $s += $i; $i += 1; }\r\n"
    "  return $t;\r\n"
    "}\r\n"
    "function int Spin() { while (true) { $n += 1; } return 0; }\r\n"
    "function int Divide() { while ($i < 100) { $s += 1000 / (50 - $i); $i += 1; } return 0; }\r\n"
    "motion CallsSum() { operate $z = Sum(4000); operate $r = Sum(10); }\r\n"
    "motion CallsSpin() { operate Spin(); }\r\n"
    "motion CallsDivide() { operate Divide(); }\r\n"
    "function void AddToS(int $v) { $s += $v; }\r\n"
    "function int Adds() { while ($i < 300) { AddToS($i); $i += 1; } return 0; }\r\n"
    "motion CallsAdds() { operate Adds(); }\r\n";

// What a run left: each global's text form, the boxes shown, whether the
// run ended in an exception, and the passes the flat code ran.
struct Outcome {
  std::map<std::string, std::string> globals;
  std::vector<std::string> boxes;
  bool threw = false;
  int64_t loopPasses = 0;
  int64_t bodyPasses = 0;
};

class LoopHosts : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    ASSERT_TRUE(CompileText(kLoops).empty());
  }
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    platform::ClearBoxAnswers();
    CompilerFixture::TearDown();
  }

  Outcome Run(const std::string& motion, bool fast, platform::BoxAnswer answer = platform::BoxAnswer::Yes) {
    FastLoops::EnableForTesting(fast);
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ResetErrorFlagsForTesting();
    ResetScriptSystemServicesForTesting();
    platform::QueueBoxAnswer(answer);
    const int64_t bodyBefore = BodyPasses();
    Outcome out;
    {
      // On the heap, as a game's hosts are: each host's variables then
      // stand where no earlier host's stood.
      auto host = std::make_unique<HeadlessScriptHost>(*module_);
      host->Start(CommandValue(motion));
      try {
        host->Update(17);
      } catch (const CException&) {
        out.threw = true;
      }
      for (const auto& [name, v] : host->Globals().Items()) out.globals[name] = v.Value().ToStringValue().Text();
      out.loopPasses = host->Loops().PassesRun();
    }
    out.boxes = platform::RecordedBoxes();
    out.bodyPasses = BodyPasses() - bodyBefore;
    FastLoops::EnableForTesting(true);
    ResetErrorFlagsForTesting();
    return out;
  }
  int64_t BodyPasses() const {
    int64_t n = 0;
    for (const auto& [name, unit] : module_->Globals().Functions()) n += unit->LoopPassesRun();
    return n;
  }
  // Runs the motion both ways: the same outcome, and the flat code ran.
  Outcome Same(const std::string& motion, bool motionLoops, bool bodyLoops,
               platform::BoxAnswer answer = platform::BoxAnswer::Yes) {
    const Outcome slow = Run(motion, false, answer);
    const Outcome fast = Run(motion, true, answer);
    EXPECT_EQ(fast.globals, slow.globals) << motion;
    EXPECT_EQ(fast.boxes, slow.boxes) << motion;
    EXPECT_EQ(fast.threw, slow.threw) << motion;
    EXPECT_EQ(slow.loopPasses + slow.bodyPasses, 0) << motion << ": the flat code ran while switched off";
    if (motionLoops) EXPECT_GT(fast.loopPasses, 0) << motion << ": the motion's loops ran entry by entry";
    if (bodyLoops) EXPECT_GT(fast.bodyPasses, 0) << motion << ": the function's loops ran entry by entry";
    return fast;
  }
};

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

TEST_F(LoopHosts, BuiltInCallsGiveTheSameValuesAndTheSameDraws) {
  const Outcome o = Same("Builtins", true, false);
  int32_t s = 0;
  for (int32_t i = 0; i < 3000; ++i) s = Wrap(int64_t{s} + int64_t{i % 7} * (i < 1500 ? 1500 - i : i - 1500));
  int32_t t = 0;
  for (int32_t k = 0; k < 2000; ++k) t = Wrap(int64_t{t} + int64_t{k} * (k < 999 ? -1 : 1) + k / 3);
  EXPECT_EQ(o.globals.at("s"), std::to_string(s));
  EXPECT_EQ(o.globals.at("n"), std::to_string(t));
  EXPECT_TRUE(o.boxes.empty());
}

TEST_F(LoopHosts, CalledMotionsRunInsideTheLoopAndTheirOwnLocalsAreFoundAnew) {
  const Outcome o = Same("Calls", true, false);
  // BumpTwice added 0..499; Made summed 1..i for each i below 40.
  EXPECT_EQ(o.globals.at("s"), std::to_string(499 * 500 / 2));
  EXPECT_EQ(o.globals.at("n"), "500");
  int32_t inner = 0;
  for (int32_t i = 0; i < 40; ++i) inner += i * (i + 1) / 2;
  EXPECT_EQ(o.globals.at("inner"), std::to_string(inner));
}

TEST_F(LoopHosts, ACalledMotionFindsTheGlobalWhereItsCallerHasALocalOfThatName) {
  // The same loop code first with the caller's frame holding no $s, then
  // (Shadow called from Shadowed, and on its own) with a local $s of 1000.
  for (const char* motion : {"Shadowed", "Shadow"}) {
    SCOPED_TRACE(motion);
    const Outcome o = Same(motion, std::string(motion) == "Shadowed", false);
    const int32_t rounds = std::string(motion) == "Shadowed" ? 2 : 1;
    EXPECT_EQ(o.globals.at("s"), std::to_string(rounds * 4950));
    EXPECT_EQ(o.globals.at("z"), "1000");
  }
}

TEST_F(LoopHosts, ADivisionByZeroGivesTheSameReportAfterTheSameStores) {
  for (const char* motion : {"DivideByZero", "CallsDivide"}) {
    SCOPED_TRACE(motion);
    const Outcome o = Same(motion, std::string(motion) == "DivideByZero", std::string(motion) == "CallsDivide");
    EXPECT_EQ(o.globals.at("i"), "50");
    EXPECT_TRUE(o.threw || !o.boxes.empty());
  }
}

TEST_F(LoopHosts, FunctionBodiesRunTheirLoopsWithTheSameValues) {
  const Outcome o = Same("CallsSum", false, true);
  int32_t t = 0;
  for (int32_t k = 0; k < 4000; ++k) t += k % 5 + (k < 100 ? 100 - k : k - 100);
  EXPECT_EQ(o.globals.at("z"), std::to_string(t));
  EXPECT_EQ(o.globals.at("s"), std::to_string(3999 * 4000 / 2));
}

TEST_F(LoopHosts, AFunctionsLoopThatCallsRunsAgainOnLaterHosts) {
  // The loop's code stays with the function, which outlives the host whose
  // variables it was first made beside: every later host runs it with its
  // own (under the sanitizers, a code that kept the first host's reads
  // them after they are freed).
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const Outcome o = Same("CallsAdds", false, true);
    EXPECT_EQ(o.globals.at("s"), std::to_string(299 * 300 / 2));
    EXPECT_EQ(o.globals.at("i"), "300");
  }
}

TEST_F(LoopHosts, TheInfiniteLoopBoxComesAfterTheSamePassInMotionsAndFunctions) {
  // Answered No: the program ends there, and the counters tell the pass.
  for (const char* motion : {"Forever", "CallsSpin"}) {
    SCOPED_TRACE(motion);
    const Outcome o = Same(motion, std::string(motion) == "Forever", std::string(motion) == "CallsSpin",
                           platform::BoxAnswer::No);
    EXPECT_TRUE(o.threw);
    ASSERT_FALSE(o.boxes.empty());
    EXPECT_EQ(o.boxes[0].rfind("Sorvane - InfiniteLoop Error|", 0), 0u) << o.boxes[0];
    EXPECT_NE(o.globals.at("n"), "0");
  }
}

}  // namespace

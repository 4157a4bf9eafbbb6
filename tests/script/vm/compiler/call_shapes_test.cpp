// Called functions' loops and calls of a function from inside itself, as
// flat code (ScalarCalls) and entry by entry (FastLoops switched off) on
// the headless host: the same globals, boxes, exceptions and thread, in the
// shapes whose flat code joins entries and keeps less aside:
// - a function's loop called from a motion's loop that waits between calls
//   ("a chunk every frame"), and the pass at which the InfiniteLoop box
//   comes inside such a call, wherever among a turn's entries it falls;
// - functions returning from inside their loops, calling themselves there;
// - a function calling itself in its own loop, where what the interrupted
//   run reads after the call (its loop's counter, a sum, its parameter)
//   must survive it, and the same nested up to the calls-too-deep limit
//   and past it (the trees' report, after the same stores).
// Expected values come from C++ models of the scripts.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ApplicationBase.h"
#include "platform/MessageBox.h"
#include "script/values/ScalarCode.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

const char kShapes[] =
    "int $s = 0;\r\n"
    "int $i = 0;\r\n"
    "int $m = 1;\r\n"
    "int $y = 0;\r\n"
    "int $z = 0;\r\n"
    "float $f = 0.0;\r\n"
    "function int Chunk(int $from, int $to) { int $t = 0; int $k = $from; while ($k < $to) { $t += $k; $k += 1; } "
    "return $t; }\r\n"
    "function float Halve(float $x) { float $y = $x; while ($y > 1.0) { $y = $y * 0.5; } return $y; }\r\n"
    "function int Steps(int $a) { int $c = 0; int $k = $a; while ($k != 0) { $k -= 1; $c += 2; } "
    "while ($c >= 10) { $c -= 7; } while ($c <= 3) { $c += 5; } return $c; }\r\n"
    "motion EveryFrame() { while ($i < 6) { operate $s += Chunk($i, $i * 100); operate $f += Halve(Float($i) * 3.0); "
    "operate $z += Steps($i * 3); operate $i += 1; wait 0; } }\r\n"
    // The loop's turn is four entries (the comparison, two stores, the
    // jump back); the statements before it put the box's pass on each of
    // them in turn.
    "function int Spin0(int $n) { int $k = 0; while ($k < $n) { $k += 1; $z += 1; } return $k; }\r\n"
    "function int Spin1(int $n) { $y += 1; int $k = 0; while ($k < $n) { $k += 1; $z += 1; } return $k; }\r\n"
    "function int Spin2(int $n) { $y += 1; $y += 1; int $k = 0; while ($k < $n) { $k += 1; $z += 1; } return $k; }\r\n"
    "function int Spin3(int $n) { $y += 1; $y += 1; $y += 1; int $k = 0; while ($k < $n) { $k += 1; $z += 1; } "
    "return $k; }\r\n"
    "motion BoxFrame0() { while ($i < 2) { operate $s += Spin0($m); operate { $i += 1; $m = 300000; } wait 0; } }\r\n"
    "motion BoxFrame1() { while ($i < 2) { operate $s += Spin1($m); operate { $i += 1; $m = 300000; } wait 0; } }\r\n"
    "motion BoxFrame2() { while ($i < 2) { operate $s += Spin2($m); operate { $i += 1; $m = 300000; } wait 0; } }\r\n"
    "motion BoxFrame3() { while ($i < 2) { operate $s += Spin3($m); operate { $i += 1; $m = 300000; } wait 0; } }\r\n"
    "function int FirstOver(int $step, int $lim) { int $k = 0; while (true) { $k += $step; if ($k > $lim) { "
    "return $k; } } return 0; }\r\n"
    "function int FindDown(int $d) { int $k = 0; while ($k < 100) { if ($k * $k >= $d) { if ($d > 3) { "
    "return $k + FindDown($d - 3); } return $k; } $k += 1; } return -1; }\r\n"
    "motion ReturnsInLoops() { while ($i < 50) { operate { $s += FirstOver($i + 1, 40) + FindDown($i * 7); "
    "$i += 1; } } }\r\n"
    // $w is read after the call only on the loop's next turn.
    "function int Walk(int $d) { if ($d <= 0) { return 1; } int $w = $d * 5; int $t = 0; int $k = 0; "
    "while ($k < 3) { $t += $w; $t += Walk($d - 1) * ($k + 1); $k += 1; } return $t + $d; }\r\n"
    "motion RecWalk() { while ($i < 6) { operate { $s += Walk($i); $i += 1; } } }\r\n"
    "function int DeepLoop(int $d) { int $t = 1; int $k = 0; while ($k < 1) { if ($d > 0) { "
    "$t += DeepLoop($d - 1); } $k += 1; } $z += 1; return $t; }\r\n"
    "motion DepthInLoops() { while ($i < 3) { operate { $s += DeepLoop(254 + $i); $i += 1; } } }\r\n";

struct Outcome {
  std::map<std::string, std::string> globals;
  std::string thread;
  std::vector<std::string> boxes;
  bool threw = false;
  int64_t fastCalls = 0;
};

class CallShapes : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    ASSERT_TRUE(CompileText(kShapes).empty());
  }
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    platform::ClearBoxAnswers();
    CompilerFixture::TearDown();
  }

  Outcome Run(const std::string& motion, bool fast, const std::vector<platform::BoxAnswer>& answers) {
    FastLoops::EnableForTesting(fast);
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ResetErrorFlagsForTesting();
    ResetScriptSystemServicesForTesting();
    for (platform::BoxAnswer a : answers) platform::QueueBoxAnswer(a);
    const int64_t before = ScalarCode::CallsRun();
    Outcome out;
    {
      HeadlessScriptHost host(*module_);
      host.Start(CommandValue(motion));
      try {
        host.Update(17);
      } catch (const CException&) {
        out.threw = true;
      }
      for (const auto& [name, v] : host.Globals().Items()) out.globals[name] = v.Value().ToStringValue().Text();
      if (const ScriptFrame* frame = host.Thread().Current()) {
        out.thread = frame->unit + ":" + std::to_string(frame->pc) + " in " +
                     std::to_string(host.GetVariables()->FrameCount()) + " frames";
      }
    }
    out.boxes = platform::RecordedBoxes();
    out.fastCalls = ScalarCode::CallsRun() - before;
    FastLoops::EnableForTesting(true);
    ResetErrorFlagsForTesting();
    return out;
  }

  // Both ways: the same outcome, and the flat code ran calls itself.
  Outcome Same(const std::string& motion, const std::vector<platform::BoxAnswer>& answers = {}) {
    const Outcome slow = Run(motion, false, answers);
    const Outcome flat = Run(motion, true, answers);
    EXPECT_EQ(flat.globals, slow.globals) << motion;
    EXPECT_EQ(flat.thread, slow.thread) << motion;
    EXPECT_EQ(flat.boxes, slow.boxes) << motion;
    EXPECT_EQ(flat.threw, slow.threw) << motion;
    EXPECT_EQ(slow.fastCalls, 0) << motion;
    EXPECT_GT(flat.fastCalls, 0) << motion << ": the calls ran on the trees";
    return flat;
  }
};

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

TEST_F(CallShapes, AFunctionsLoopCalledEveryFrameGivesTheTreesValues) {
  int64_t s = 0;
  for (int64_t i = 0; i < 6; ++i) {
    for (int64_t k = i; k < i * 100; ++k) s += k;
  }
  // Halve and Steps: their loops' comparisons of floats and of ints by
  // each order, decided by the statements before them.
  double f = 0.0;
  int64_t z = 0;
  for (int i = 0; i < 6; ++i) {
    double y = i * 3.0;
    while (y > 1.0) y *= 0.5;
    f += y;
    int c = 2 * (i * 3);
    while (c >= 10) c -= 7;
    while (c <= 3) c += 5;
    z += c;
  }
  const Outcome o = Same("EveryFrame");
  EXPECT_EQ(o.globals.at("s"), std::to_string(s));
  EXPECT_DOUBLE_EQ(std::stod(o.globals.at("f")), f);
  EXPECT_EQ(o.globals.at("z"), std::to_string(z));
  EXPECT_EQ(o.globals.at("i"), "6");
  EXPECT_FALSE(o.threw);
  EXPECT_TRUE(o.boxes.empty());
}

TEST_F(CallShapes, TheInfiniteLoopBoxComesAtTheSamePassInACallMadeEveryFrame) {
  // The second call (300,000 turns, 1.2 million entries) is made by the
  // motion's loop as flat code: its box answered "No" ends the program
  // there, $z telling the entry. The statements before each function's
  // loop put the box on each entry of a turn.
  for (const char* motion : {"BoxFrame0", "BoxFrame1", "BoxFrame2", "BoxFrame3"}) {
    SCOPED_TRACE(motion);
    const Outcome o = Same(motion, {platform::BoxAnswer::No});
    EXPECT_TRUE(o.threw);
    ASSERT_FALSE(o.boxes.empty());
    EXPECT_EQ(o.boxes[0].rfind("Sorvane - InfiniteLoop Error|", 0), 0u) << o.boxes[0];
    EXPECT_EQ(o.globals.at("i"), "1");
    // The box comes at the millionth entry of the call, a quarter of them
    // stores of $z (after the first call's one).
    const int64_t z = std::stoll(o.globals.at("z"));
    EXPECT_GT(z, 249000);
    EXPECT_LT(z, 251000);
  }
}

int32_t FirstOverModel(int32_t step, int32_t lim) { return (lim / step + 1) * step; }
int32_t FindDownModel(int32_t d) {
  int32_t k = 0;
  while (k * k < d) ++k;
  return d > 3 ? k + FindDownModel(d - 3) : k;
}
int32_t WalkModel(int32_t d) { return d <= 0 ? 1 : Wrap(int64_t{6} * WalkModel(d - 1) + int64_t{16} * d); }

TEST_F(CallShapes, FunctionsReturningFromTheirLoopsAndCallingThemselvesThereGiveTheTreesValues) {
  int64_t returns = 0, walk = 0;
  for (int32_t i = 0; i < 50; ++i) returns += FirstOverModel(i + 1, 40) + FindDownModel(i * 7);
  for (int32_t i = 0; i < 6; ++i) walk = Wrap(walk + WalkModel(i));
  struct Case {
    const char* motion;
    int64_t s;
  };
  const Case cases[] = {{"ReturnsInLoops", returns}, {"RecWalk", walk}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.motion);
    const Outcome o = Same(k.motion);
    EXPECT_EQ(o.globals.at("s"), std::to_string(k.s));
    EXPECT_FALSE(o.threw);
    EXPECT_TRUE(o.boxes.empty());
  }
}

TEST_F(CallShapes, AFunctionCallingItselfInItsLoopNestsUpToTheTreesLimit) {
  // DeepLoop(254) and DeepLoop(255) nest 255 and 256 calls: the limit
  // itself. DeepLoop(256) nests 257: the trees report the calls too deep at
  // the 257th, after the 256 calls' stores of $z have not yet run (each
  // stores after its loop), and the flat code the same.
  const Outcome o = Same("DepthInLoops");
  EXPECT_TRUE(o.threw);
  ASSERT_FALSE(o.boxes.empty());
  EXPECT_EQ(o.boxes[0].rfind("Sorvane - Script Error|", 0), 0u) << o.boxes[0];
  EXPECT_EQ(o.globals.at("s"), std::to_string(255 + 256));
  EXPECT_EQ(o.globals.at("i"), "2");
  EXPECT_EQ(o.globals.at("z"), std::to_string(255 + 256));
}

}  // namespace

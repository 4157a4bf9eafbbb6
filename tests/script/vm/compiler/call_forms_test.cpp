// Calls in loops run as flat code (ScalarCalls) and entry by entry
// (FastLoops switched off) on the headless host: every global, the boxes,
// the exceptions and the passes at which the InfiniteLoop box comes are the
// same either way, for each form a call takes (a function with arguments
// and a value, in an expression, as a statement, in a condition, nested, a
// function with branches and a loop of its own, floats and bools, a motion
// with arguments, defaults, branches and a return, calling others, a
// function calling itself or another that calls it back), in a motion's
// loop and in a function body's loop; and the forms that are meant to run
// on the flat code did (the count of calls it ran), while those it must
// leave to the trees (a name the caller's frame holds, a division after a
// store, calls nested beyond the depth the trees allow) give the trees'
// outcome.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ApplicationBase.h"
#include "platform/Clock.h"
#include "platform/HeadlessWindow.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "script/values/ScalarCode.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

const char kCalls[] =
    "int $s = 0;\r\n"
    "int $i = 0;\r\n"
    "int $n = 0;\r\n"
    "int $z = 0;\r\n"
    "float $f = 0.0;\r\n"
    "int $total = 1000;\r\n"
    "function int Add(int $a, int $b) { return $a + $b; }\r\n"
    "function int Id(int $a) { return $a; }\r\n"
    "function void Acc(int $v) { $s += $v; }\r\n"
    "function int AddIf(int $a, int $b) { if ($b - $b / 3 * 3 == 0) { return $a + $b; } else { return $a - 1; } }\r\n"
    "function int Twice(int $a) { return Add($a, $a); }\r\n"
    "function float Half(float $x) { return $x * 0.5; }\r\n"
    "function bool IsOdd(int $x) { return $x - $x / 2 * 2 == 1; }\r\n"
    "function bool Less(int $a, int $b) { return $a < $b; }\r\n"
    "function int Pick(bool $c, int $a, int $b) { if ($c) { return $a; } return $b; }\r\n"
    "function int SumTo(int $m) {\r\n"
    "  int $t = 0;\r\n"
    "  for (int $k = 0; $k < $m; $k += 1) { int $d = $k * 2; bool $big = $d > 40; if ($big) { break; } $t += $d; }\r\n"
    "  return $t;\r\n"
    "}\r\n"
    "function int Quot(int $a, int $d) { return $a / $d; }\r\n"
    "function int CountQuot(int $a, int $d) { $n += 1; return $a / $d; }\r\n"
    "function int Maybe(int $x) { if ($x < 50) { return $x; } }\r\n"
    "function int Fact(int $m) { if ($m <= 1) { return 1; } return $m * Fact($m - 1); }\r\n"
    "function int ReadS() { return $s; }\r\n"
    "function int Spin(int $x) { while ($x > 0 || $n < 2) { $n += 1; $z += 1; } return $x; }\r\n"
    "function int Outer(int $m) {\r\n"
    "  int $t = 0;\r\n"
    "  int $k = 0;\r\n"
    "  while ($k < $m) { $t = Add($t, $k); Acc($k); $k += 1; }\r\n"
    "  return $t;\r\n"
    "}\r\n"
    "function int C6(int $x) { return $x + 6; }\r\n"
    "function int C5(int $x) { return C6($x) + 5; }\r\n"
    "function int C4(int $x) { return C5($x) + 4; }\r\n"
    "function int C3(int $x) { return C4($x) + 3; }\r\n"
    "function int C2(int $x) { return C3($x) + 2; }\r\n"
    "function int C1(int $x) { return C2($x) + 1; }\r\n"
    "function int Deep5(int $d) {\r\n"
    "  if ($d > 0) { return Deep5($d - 1); }\r\n"
    "  int $t = 0;\r\n"
    "  int $k = 0;\r\n"
    "  while ($k < 3) { if ($k > 0) { $t += C2($k); } $k += 1; }\r\n"
    "  return $t;\r\n"
    "}\r\n"
    "function int Deep6(int $d) {\r\n"
    "  if ($d > 0) { return Deep6($d - 1); }\r\n"
    "  int $t = 0;\r\n"
    "  int $k = 0;\r\n"
    "  while ($k < 3) { if ($k > 0) { $t += C1($k); } $k += 1; }\r\n"
    "  return $t;\r\n"
    "}\r\n"
    "function int ReadTotal() { return $total; }\r\n"
    "struct Counter {\r\n"
    "  int $total;\r\n"
    "  int $step = 2;\r\n"
    "  function int Plus(int $a, int $b) { return $a + $b + $step - 2; }\r\n"
    "  function void Bump(int $v) { $total += $v; }\r\n"
    "  function int Total() { return $total; }\r\n"
    "  function int Nested(int $v) { return Add($v, 1); }\r\n"
    "  function int SumTotals(int $m) { int $k = 0; int $t = 0; while ($k < $m) { $t += ReadTotal(); $k += 1; } return $t; }\r\n"
    "}\r\n"
    "Counter $c;\r\n"
    "function int PlusInFunction(int $m) { int $k = 0; int $t = 0; while ($k < $m) { $t = $c.Plus($t, $k); $k += 1; } return $t; }\r\n"
    "unpass motion BumpArg(int $v = 0) { operate $s += $v; }\r\n"
    "unpass motion BumpDef(int $v = 5, int $w = 7) { operate $s += $v * 100 + $w; }\r\n"
    "unpass motion BumpIf(int $v = 0) {\r\n"
    "  if ($v - $v / 2 * 2 == 0) { operate $s += $v; } else { operate $s -= 1; return; }\r\n"
    "  operate $n += 1;\r\n"
    "}\r\n"
    "unpass motion BumpCalls(int $v = 0) { operate $s = Add($s, Twice($v)); call BumpArg(v = 1); }\r\n"
    "unpass motion Last(int $v = 0) { operate $n += $v; }\r\n"
    "unpass motion BumpBool(bool $c = false, int $v = 0) { if ($c) { operate $s += $v; } }\r\n"
    "motion CallAdd() { while ($i < 500) { operate { $s = Add($s, $i); $i += 1; } } }\r\n"
    "motion CallId() { while ($i < 500) { operate { $s += Id($i); $i += 1; } } }\r\n"
    "motion CallStatement() { while ($i < 500) { operate { Acc($i); $i += 1; } } }\r\n"
    "motion CallIfElse() { while ($i < 500) { operate { $s = AddIf($s, $i); $i += 1; } } }\r\n"
    "motion CallNested() { while ($i < 500) { operate { $s = Add(Add($s, 1), Twice($i)); $i += 1; } } }\r\n"
    "motion CallFloatsBools() {\r\n"
    "  while ($i < 500) {\r\n"
    "    operate { $f += Half(Float($i)); $z += Pick(IsOdd($i), $i, 1); $i += 1; }\r\n"
    "    if (IsOdd($i)) { operate $n += 1; }\r\n"
    "    call BumpBool(c = $i < 200, v = $i);\r\n"
    "  }\r\n"
    "}\r\n"
    "motion CallWithLoop() { while ($i < 100) { operate { $z += SumTo($i); $i += 1; } } }\r\n"
    "motion CallInCondition() { while (Less($i, 400)) { operate { $s += $i; $i += 1; } } }\r\n"
    "motion MotionArg() { while ($i < 500) { call BumpArg(v = $i); operate $i += 1; } }\r\n"
    "motion MotionDefaults() {\r\n"
    "  while ($i < 300) { call BumpDef(w = $i); call BumpDef(v = Add($i, 2), v = $i); operate $i += 1; }\r\n"
    "}\r\n"
    "motion MotionIfReturn() { while ($i < 500) { call BumpIf(v = $i); operate $i += 1; } }\r\n"
    "motion MotionCalls() { while ($i < 500) { call BumpCalls(v = $i); operate $i += 1; } }\r\n"
    "motion FunctionBody() { operate $z = Outer(600); }\r\n"
    "motion MethodPure() { while ($i < 500) { operate { $s = $c.Plus($s, $i); $i += 1; } } }\r\n"
    "motion MethodStores() { while ($i < 500) { operate { $c.Bump($i); $z = $c.Total(); $i += 1; } } }\r\n"
    "motion MethodOnLocal() { Counter $d; while ($i < 500) { operate { $d.Bump($i); $s = $d.Total(); $i += 1; } } }\r\n"
    "motion MethodInFunction() { operate $z = PlusInFunction(300); }\r\n"
    "motion MethodCalling() { while ($i < 100) { operate { $s += $c.Nested($i); $i += 1; } } }\r\n"
    "motion MethodsLoopCalling() { operate $s = $c.SumTotals(10); }\r\n"
    "motion DivideInCallee() { while ($i < 100) { operate { $s += Quot(1000, 50 - $i); $i += 1; } } }\r\n"
    "motion DivideAfterStore() { while ($i < 100) { operate { $s += CountQuot(1000, 50 - $i); $i += 1; } } }\r\n"
    "motion FallsOffItsEnd() { while ($i < 100) { operate { $s += Maybe($i); $i += 1; } } }\r\n"
    "motion Recursion() { while ($i < 100) { operate { $s += Fact(6); $i += 1; } } }\r\n"
    "motion GlobalName() { while ($i < 100) { operate { $z = Add($z, ReadS()); $s += 1; $i += 1; } } }\r\n"
    "motion CallerLocalName() {\r\n"
    "  int $s = 1000;\r\n"
    "  while ($i < 100) { operate { $z = Add($z, ReadS()); $s += 1; $i += 1; } }\r\n"
    "  operate $n = $s;\r\n"
    "}\r\n"
    "motion SpinBox() { while ($i < 3) { operate { $s += Spin($i); $i += 1; } } }\r\n"
    "motion GuardEdge() {\r\n"
    "  operate $z += 1;\r\n"
    "  operate $z += 1;\r\n"
    "  operate $z += 1;\r\n"
    "  while ($i < 400000) { call Last(v = 1); operate $i += 1; }\r\n"
    "}\r\n"
    "motion MotionBox() { while ($i < 110000) { call BumpIf(v = $i); operate $i += 1; } }\r\n"
    "motion DepthWithin() { operate $z = Deep5(250); }\r\n"
    "motion TreePure() {\r\n"
    "  while ($i < 300) { wait 0; operate { $s = Add($s, $i); $z += Twice(Id($i)); $i += 1; } if (IsOdd($i)) { operate $n += 1; } }\r\n"
    "}\r\n"
    "motion TreeDivide() { while ($i < 100) { wait 0; operate { $s += Quot(1000, 50 - $i); $i += 1; } } }\r\n"
    "motion TreeStores() { while ($i < 100) { wait 0; operate { Acc($i); $z += CountQuot(100, 7); $i += 1; } } }\r\n"
    "motion DepthBeyond() { operate $s = Deep6(0); operate $z = Deep6(250); }\r\n"
    "function int Long(int $m) { int $k = 0; while ($k < $m) { $k += 1; } return $k; }\r\n"
    "motion LongCalls() { while ($i < 3000) { operate { $s += Long(300000); $i += 1; } } }\r\n"
    "function int Fib(int $m) { if ($m < 2) { return $m; } return Fib($m - 1) + Fib($m - 2); }\r\n"
    "function int Held(int $m) { if ($m <= 1) { return 1; } return ($m + 1) * Held($m - 1) - $m; }\r\n"
    "function bool EvenR(int $x) { if ($x == 0) { return true; } if (EvenR($x - 1)) { return false; } return true; }\r\n"
    "function int SumAdd(int $m) { if ($m <= 0) { return 0; } return Add(SumAdd($m - 1), Twice($m)); }\r\n"
    "function float Halves(float $x, int $k, bool $neg) {\r\n"
    "  if ($k == 0) { if ($neg) { return 0.0 - $x; } return $x; }\r\n"
    "  return Halves($x * 0.5, $k - 1, !$neg) + $x;\r\n"
    "}\r\n"
    "function int ArgsInOrder(int $a, int $b) { if ($a <= 0) { return $b; } return ArgsInOrder($a - 1, ArgsInOrder($a - 1, $b + 1) * 2 - $a); }\r\n"
    "function int CountDown(int $m) { $n += 1; if ($m <= 0) { return 0; } return $m + CountDown($m - 1); }\r\n"
    "function int Down(int $m) { if ($m <= 0) { return 0; } return 1 + Down($m - 1); }\r\n"
    "function int DownId(int $m) { if ($m <= 0) { return Id(0); } return 1 + DownId($m - 1); }\r\n"
    "function int DownFrom(int $k) { int $t = 0; int $j = 0; while ($j < 3) { $t += Down($k + $j); $z += 1; $j += 1; } return $t; }\r\n"
    "function int DivDeep(int $m, int $d) { if ($m <= 0) { return 100 / $d; } return DivDeep($m - 1, $d - 1) + 1; }\r\n"
    "motion RecFib() { while ($i < 20) { operate { $s += Fib($i); $i += 1; } } }\r\n"
    "motion RecHeld() { while ($i < 40) { operate { $s += Held($i); $i += 1; } } }\r\n"
    "motion RecNested() {\r\n"
    "  while ($i < 100) { operate { $z += Pick(EvenR($i), 1, 0); $s += SumAdd(20); $i += 1; } if (EvenR($i)) { operate $n += 1; } }\r\n"
    "}\r\n"
    "motion RecFloatBool() { while ($i < 20) { operate { $f += Halves(Float($i), $i, false); $i += 1; } } }\r\n"
    "motion RecArgs() { while ($i < 8) { operate { $s += ArgsInOrder($i, $i * 3); $i += 1; } } }\r\n"
    "motion RecStores() { while ($i < 50) { operate { $s += CountDown($i); $i += 1; } } }\r\n"
    "motion RecStoresDeep() { while ($i < 3) { operate { $s += CountDown(250 + $i * 10); $i += 1; } } }\r\n"
    "motion RecDepth() { while ($i < 3) { operate { $s += Down(250 + $i * 10); $i += 1; } } }\r\n"
    "motion RecDepthInner() { while ($i < 3) { operate { $s += DownId(253 + $i); $i += 1; } } }\r\n"
    "motion RecDepthInBody() { operate $s = DownFrom(253); }\r\n"
    "motion RecDivide() { while ($i < 20) { operate { $s += DivDeep(10, 14 - $i); $i += 1; } } }\r\n"
    "function int FibTree(int $m) { return Fib($m); }\r\n"
    "motion RecOnTheTrees() { while ($i < 15) { wait 0; operate { $s += FibTree($i); $i += 1; } } }\r\n";

// What a run left: each global's text form, where the thread stands (its
// unit and counter, and the variable store's frames), the boxes shown,
// whether the run ended in an exception, and the calls the flat code ran
// itself.
struct Outcome {
  std::map<std::string, std::string> globals;
  std::string thread;
  std::vector<std::string> boxes;
  bool threw = false;
  int64_t fastCalls = 0;
};

class CallForms : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    ASSERT_TRUE(CompileText(kCalls).empty());
  }
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    platform::ClearBoxAnswers();
    CompilerFixture::TearDown();
  }

  Outcome Run(const std::string& motion, bool fast, platform::BoxAnswer answer) {
    FastLoops::EnableForTesting(fast);
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ResetErrorFlagsForTesting();
    ResetScriptSystemServicesForTesting();
    platform::QueueBoxAnswer(answer);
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

  // Runs the motion both ways: the same outcome; the flat code ran calls
  // itself exactly when fast says.
  Outcome Same(const std::string& motion, bool fast, platform::BoxAnswer answer = platform::BoxAnswer::Yes) {
    const Outcome slow = Run(motion, false, answer);
    const Outcome flat = Run(motion, true, answer);
    EXPECT_EQ(flat.globals, slow.globals) << motion;
    EXPECT_EQ(flat.thread, slow.thread) << motion;
    EXPECT_EQ(flat.boxes, slow.boxes) << motion;
    EXPECT_EQ(flat.threw, slow.threw) << motion;
    EXPECT_EQ(slow.fastCalls, 0) << motion << ": calls ran on the flat code while it was switched off";
    if (fast) {
      EXPECT_GT(flat.fastCalls, 0) << motion << ": the calls ran on the trees";
    } else {
      EXPECT_EQ(flat.fastCalls, 0) << motion << ": a call the trees must run ran on the flat code";
    }
    return flat;
  }
};

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

TEST_F(CallForms, EachFormGivesTheTreesValuesOnTheFlatCode) {
  struct Case {
    const char* motion;
    const char* global;
    int64_t expected;  // the global's value, from a model of the script
  };
  int64_t addIf = 0, nested = 0, bumpDef = 0, bumpIf = 0, odd = 0, withLoop = 0, pick = 0;
  for (int64_t i = 0; i < 500; ++i) {
    addIf = i % 3 == 0 ? addIf + i : addIf - 1;
    nested = Wrap(nested + 1 + 2 * i);
    bumpIf += i % 2 == 0 ? i : -1;
    if ((i + 1) % 2 == 1) ++odd;
    pick += i % 2 == 1 ? i : 1;
  }
  // BumpDef(w = i) with v's default 5, then BumpDef(v = i) with w's 7.
  for (int64_t i = 0; i < 300; ++i) bumpDef += (5 * 100 + i) + (i * 100 + 7);
  for (int64_t i = 0; i < 100; ++i) {
    for (int64_t k = 0; k < i && 2 * k <= 40; ++k) withLoop += 2 * k;
  }
  const Case cases[] = {
      {"CallAdd", "s", 499 * 500 / 2},
      {"CallId", "s", 499 * 500 / 2},
      {"CallStatement", "s", 499 * 500 / 2},
      {"CallIfElse", "s", addIf},
      {"CallNested", "s", nested},
      {"CallFloatsBools", "n", odd},
      {"CallFloatsBools", "z", pick},
      {"CallFloatsBools", "s", 199 * 200 / 2},
      {"CallWithLoop", "z", withLoop},
      {"CallInCondition", "s", 399 * 400 / 2},
      {"MotionArg", "s", 499 * 500 / 2},
      {"MotionDefaults", "s", bumpDef},
      {"MotionIfReturn", "s", bumpIf},
      {"MotionIfReturn", "n", 250},
      {"MotionCalls", "s", 499 * 500 * 2 / 2 + 500},
      {"FunctionBody", "z", 599 * 600 / 2},
      {"FunctionBody", "s", 599 * 600 / 2},
      {"MethodPure", "s", 499 * 500 / 2},
      {"MethodStores", "z", 499 * 500 / 2},
      {"MethodStores", "total", 1000},
      {"MethodOnLocal", "s", 499 * 500 / 2},
      {"MethodInFunction", "z", 299 * 300 / 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.motion);
    const Outcome o = Same(k.motion, true);
    EXPECT_EQ(o.globals.at(k.global), std::to_string(k.expected)) << k.global;
    EXPECT_TRUE(o.boxes.empty());
    EXPECT_FALSE(o.threw);
  }
}

TEST_F(CallForms, TheTreesComputeCallsOfFunctionsThatChangeNothingElseByTheirFlatCode) {
  // A loop that is no flat code (it waits): the calls of functions that
  // only compute a value run as flat code in the trees' expressions, those
  // that store are called as before, and a division by zero in one is
  // reported by the call.
  const Outcome pure = Same("TreePure", true);
  EXPECT_EQ(pure.globals.at("s"), std::to_string(299 * 300 / 2));
  EXPECT_EQ(pure.globals.at("z"), std::to_string(299 * 300));
  EXPECT_EQ(pure.globals.at("n"), "150");
  const Outcome divide = Same("TreeDivide", true);
  EXPECT_TRUE(divide.threw);
  EXPECT_EQ(divide.globals.at("i"), "50");
  const Outcome stores = Same("TreeStores", false);
  EXPECT_EQ(stores.globals.at("s"), std::to_string(99 * 100 / 2));
  EXPECT_EQ(stores.globals.at("n"), "100");
}

TEST_F(CallForms, AFailureInsideACalleeGivesTheTreesReportAfterTheSameStores) {
  // A division by zero in a callee that changed nothing outside it: the
  // trees run the entry again and report it. One that stored first, and a
  // function running off its end without a value, the same way.
  for (const char* motion : {"DivideInCallee", "FallsOffItsEnd"}) {
    SCOPED_TRACE(motion);
    const Outcome o = Same(motion, true);
    EXPECT_TRUE(o.threw);
    EXPECT_EQ(o.globals.at("i"), "50");
  }
  const Outcome o = Same("DivideAfterStore", false);
  EXPECT_TRUE(o.threw);
  EXPECT_EQ(o.globals.at("n"), "51");
}

TEST_F(CallForms, NamesAndCallsTheFlatCodeCannotTakeAreLeftToTheTrees) {
  // ReadS's $s is the global: inlined while the caller's frame has no $s,
  // left to the trees while it has one of its own.
  const Outcome global = Same("GlobalName", true);
  EXPECT_EQ(global.globals.at("z"), std::to_string(99 * 100 / 2));
  const Outcome local = Same("CallerLocalName", false);
  EXPECT_EQ(local.globals.at("z"), "0");
  EXPECT_EQ(local.globals.at("n"), "1100");
  // A struct's function that calls (what its calls see differs between
  // hosts), and calls from a struct function's own frame (whose members a
  // function it calls does not see on this host: ReadTotal's $total is
  // the global).
  const Outcome calling = Same("MethodCalling", false);
  EXPECT_EQ(calling.globals.at("s"), std::to_string(99 * 100 / 2 + 100));
  const Outcome inside = Same("MethodsLoopCalling", false);
  EXPECT_EQ(inside.globals.at("s"), "10000");
}

TEST_F(CallForms, CallsNestedBelowTheDepthLimitRunOnlyWhereTheTreesWouldNotReport) {
  // Deep5(250) reaches its loop 251 calls deep, whose calls nest five more:
  // the limit itself, where the flat code runs them. Deep6 nests six: the
  // trees report the calls too deep, and so must the flat code (it does not
  // run there; it does at Deep6(0)).
  const Outcome within = Same("DepthWithin", true);
  EXPECT_FALSE(within.threw);
  EXPECT_EQ(within.globals.at("z"), std::to_string(1 + 20 + 2 + 20));
  const Outcome beyond = Same("DepthBeyond", true);
  EXPECT_TRUE(beyond.threw);
  ASSERT_FALSE(beyond.boxes.empty());
  EXPECT_EQ(beyond.boxes[0].rfind("Sorvane - Script Error|", 0), 0u) << beyond.boxes[0];
  EXPECT_EQ(beyond.globals.at("z"), "0");
}

// Models of the recursive functions, on 32-bit ints as the script's.
int32_t FibModel(int32_t m) { return m < 2 ? m : Wrap(int64_t{FibModel(m - 1)} + FibModel(m - 2)); }
int32_t HeldModel(int32_t m) { return m <= 1 ? 1 : Wrap((int64_t{m} + 1) * HeldModel(m - 1) - m); }
double HalvesModel(double x, int k, bool neg) {
  if (k == 0) return neg ? 0.0 - x : x;
  return HalvesModel(x * 0.5, k - 1, !neg) + x;
}
int32_t ArgsModel(int32_t a, int32_t b) { return a <= 0 ? b : ArgsModel(a - 1, Wrap(int64_t{ArgsModel(a - 1, b + 1)} * 2 - a)); }

TEST_F(CallForms, FunctionsCallingThemselvesRunOnTheFlatCodeWithTheTreesValues) {
  // Each call of a function from inside its own run keeps what the run it
  // interrupts holds: the parameters, a value computed before the call
  // and used after it, the first call's value while the second runs, the
  // arguments taken in turn (one of them a call itself), a value passed on
  // to another function's parameters, floats and bools; in a condition;
  // and where a loop waits, the trees' own evaluation of the call.
  int64_t fib = 0, held = 0, args = 0;
  double halves = 0.0;
  for (int32_t i = 0; i < 20; ++i) fib += FibModel(i);
  int64_t fibTrees = 0;
  for (int32_t i = 0; i < 15; ++i) fibTrees += FibModel(i);
  for (int32_t i = 0; i < 40; ++i) held = Wrap(held + HeldModel(i));
  for (int32_t i = 0; i < 8; ++i) args = Wrap(args + ArgsModel(i, i * 3));
  for (int32_t i = 0; i < 20; ++i) halves += HalvesModel(static_cast<double>(i), i, false);
  struct Case {
    const char* motion;
    const char* global;
    std::string expected;
  };
  const Case cases[] = {
      {"RecFib", "s", std::to_string(fib)},
      {"RecHeld", "s", std::to_string(held)},
      {"RecNested", "z", "50"},
      {"RecNested", "n", "50"},
      {"RecNested", "s", std::to_string(100 * 2 * 210)},
      {"RecArgs", "s", std::to_string(args)},
      {"RecOnTheTrees", "s", std::to_string(fibTrees)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.motion);
    const Outcome o = Same(k.motion, true);
    EXPECT_EQ(o.globals.at(k.global), k.expected) << k.global;
    EXPECT_TRUE(o.boxes.empty());
    EXPECT_FALSE(o.threw);
  }
  const Outcome floats = Same("RecFloatBool", true);
  EXPECT_NEAR(std::stod(floats.globals.at("f")), halves, 1e-6 * std::abs(halves));
  EXPECT_EQ(Same("Recursion", true).globals.at("s"), std::to_string(100 * 720));
}

TEST_F(CallForms, FunctionsCallingThemselvesFailWhereTheTreesDo) {
  // A callee that stores into a global and calls itself: the stores are
  // made as the trees make them, and where the calls nest too deep the
  // report comes after the same stores (CountDown(260) counts 256 calls,
  // the 257th is refused).
  const Outcome stores = Same("RecStores", true);
  int64_t s = 0;
  for (int64_t i = 0; i < 50; ++i) s += i * (i + 1) / 2;
  EXPECT_EQ(stores.globals.at("s"), std::to_string(s));
  EXPECT_EQ(stores.globals.at("n"), std::to_string(50 * 51 / 2));
  EXPECT_FALSE(stores.threw);
  const Outcome storesDeep = Same("RecStoresDeep", true);
  EXPECT_TRUE(storesDeep.threw);
  ASSERT_FALSE(storesDeep.boxes.empty());
  EXPECT_EQ(storesDeep.boxes[0].rfind("Sorvane - Script Error|", 0), 0u) << storesDeep.boxes[0];
  EXPECT_EQ(storesDeep.globals.at("n"), std::to_string(251 + 256));
  EXPECT_EQ(storesDeep.globals.at("s"), std::to_string(250 * 251 / 2));
  // Down(250) nests 251 calls, Down(260) 261: the trees report the calls
  // too deep at the 257th, and the loop's second turn does not finish. A
  // call of another function below the deepest one counts the same way
  // (DownId(254) reaches the limit itself with Id, DownId(255) passes it),
  // and so do the calls under way when a function body's loop calls
  // (DownFrom runs one deep: Down(254) fits, Down(255) does not).
  struct Case {
    const char* motion;
    const char* global;
    const char* expected;
  };
  const Case deep[] = {
      {"RecDepth", "s", "250"},
      {"RecDepthInner", "s", "507"},
      {"RecDepthInner", "i", "2"},
      {"RecDepthInBody", "z", "2"},
      {"RecDepthInBody", "s", "0"},
  };
  for (const Case& k : deep) {
    SCOPED_TRACE(k.motion);
    const Outcome o = Same(k.motion, true);
    EXPECT_TRUE(o.threw);
    ASSERT_FALSE(o.boxes.empty());
    EXPECT_EQ(o.boxes[0].rfind("Sorvane - Script Error|", 0), 0u) << o.boxes[0];
    EXPECT_EQ(o.globals.at(k.global), k.expected) << k.global;
  }
  // A division by zero ten calls deep: the trees run the entry again and
  // report it there.
  const Outcome divide = Same("RecDivide", true);
  EXPECT_TRUE(divide.threw);
  EXPECT_EQ(divide.globals.at("i"), "4");
  EXPECT_EQ(divide.globals.at("s"), std::to_string(25 + 33 + 50 + 100 + 40));
}

TEST_F(CallForms, TheInfiniteLoopBoxComesAtTheSamePassInsideACallee) {
  // Answered No: the program ends there, and the counters and the thread
  // tell the pass: inside a function's own loop (its call's count: the
  // millionth entry of Spin(1) is a store of $z, so $n is one ahead), and
  // among a motion's entries (the thread's passes).
  for (const char* motion : {"SpinBox", "MotionBox"}) {
    SCOPED_TRACE(motion);
    const Outcome o = Same(motion, true, platform::BoxAnswer::No);
    EXPECT_TRUE(o.threw);
    ASSERT_FALSE(o.boxes.empty());
    EXPECT_EQ(o.boxes[0].rfind("Sorvane - InfiniteLoop Error|", 0), 0u) << o.boxes[0];
    EXPECT_NE(o.globals.at("n"), "0");
    if (std::string(motion) == "SpinBox") {
      EXPECT_EQ(o.globals.at("n"), "250002");
    }
  }
  // The pass a call of Last (its entry and Last's three) would end on is
  // the millionth but one: the call is left to the thread, which stands in
  // Last when the box comes.
  const Outcome edge = Same("GuardEdge", true, platform::BoxAnswer::No);
  EXPECT_EQ(edge.thread.rfind("Last:", 0), 0u) << edge.thread;
  // Answered Yes, the loop goes on from that pass and ends as it would.
  const Outcome o = Run("MotionBox", true, platform::BoxAnswer::Yes);
  int64_t s = 0;
  for (int64_t i = 0; i < 110000; ++i) s += i % 2 == 0 ? i : -1;
  EXPECT_FALSE(o.threw);
  EXPECT_EQ(o.boxes.size(), 1u);
  EXPECT_EQ(o.globals.at("i"), "110000");
  EXPECT_EQ(o.globals.at("n"), "55000");
  EXPECT_EQ(o.globals.at("s"), std::to_string(Wrap(s)));
  EXPECT_GT(o.fastCalls, 0);
}

// A close request that arrives while a loop calls a long function (each
// call about 900,000 entries of its own loop, a few milliseconds) is heard
// by the calls' clock within a second, ending the program there as a
// function body on the trees does: the loop's own watch, counting the
// loop's passes only, would read the clock first after 2,000 turns and
// the loop would run to its end. On the real clock: the flat code reads
// it, and nothing here moves a virtual one.
TEST_F(CallForms, ACloseRequestDuringLongCallsIsHeardWithinASecond) {
  struct ClosingApp : ApplicationBase {
    std::function<void()> loop;
    void RunLoop() override {
      auto* window = static_cast<platform::HeadlessWindow*>(GetMainWindow().Window());
      window->QueueWindowEvent(platform::msg::SysCommand, platform::kScClose, 0);
      loop();
    }
  } app;
  platform::UseVirtualClock(false);
  ResetErrorFlagsForTesting();
  const int64_t before = ScalarCode::CallsRun();
  int32_t turns = -1;
  bool threw = false;
  app.loop = [&] {
    HeadlessScriptHost host(*module_);
    host.Start(CommandValue("LongCalls"));
    try {
      host.Update(17);
    } catch (const CException_Internal&) {
      threw = true;
    }
    turns = host.Globals().Find("i")->Value().IntValue();
    EXPECT_FALSE(app.IsRunning());
  };
  EXPECT_EQ(app.Run(), 0);
  platform::UseVirtualClock(true);
  EXPECT_TRUE(threw);
  EXPECT_GT(ScalarCode::CallsRun() - before, 0) << "the calls ran on the trees";
  EXPECT_GE(turns, 0);
  EXPECT_LT(turns, 3000) << "the loop ran to its end";
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

}  // namespace

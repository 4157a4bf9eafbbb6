// The script machine running loops as a game's scripts run them, every loop
// form an author writes in every host that runs script code, beside the same
// loops in Lua 5.4 as a Lua programmer writes them.
//
// The forms are one table (kForms below), the hosts its columns:
//   Screen    a game screen's motion (a ScriptScreen under a scene manager,
//             started as the screen starts its script)
//   Function  a function called from the screen's motion
//             (motion <Form>ViaF() { operate <Form>F(); })
//   Method    a method of a script object's class (an ObjectDecor on the
//             screen's stage), started as its event handler
//   SubStage  a motion of a sub-stage (its own script cache and program) on
//             the screen's stage
//   Script    the headless host (HeadlessScriptHost) fetching through its
//             script cache: only the two forms the first goals were set on
// Benchmark BM_<Host><Form> runs form Form in host Host; BM_Lua<Peer> runs a
// form's Lua peer. One script (printed by --dump_script) holds every form
// as a motion, a function and a method; a form's body marks its statements
// `like this`: in a motion or a method they are one operate block, in a
// function plain statements (so a motion writes its loop as authors do,
// while (...) { operate { ... } }). A call statement stands outside the
// marks: a function cannot call a motion, so such a form has no Function
// column.
//
// Every loop runs kTurns turns, within one update and well under the
// InfiniteLoop limit of a slice (no box may come: one that does fails the
// benchmark). Each form carries its expected $s and $i, computed here from
// its definition (32-bit wrapping ints); every benchmark checks them
// before it times and after every timed run, printing "check: ... ok" or
// "check: ... FAILED" and exiting with status 1 on a mismatch. The Lua
// peers are checked against the same model. Between the check before
// timing and the timing, $s and $i are given values no run leaves, and the
// timed runs checked are counted, so a check after timing reads only what
// the timed runs left; every benchmark reports the loop turns an
// iteration runs (the counter "floor_turns"), and scripts/bench_goals.py
// reports a time faster than 0.1 ns a turn as impossible.
//
// Besides the table:
//   BM_ExpressionsOnly           the three expressions of the while loop
//                                evaluated by a C++ loop on the headless host
//   BM_FunctionLoopBeforeBox     the time of kBoxTurns turns of a function's
//   BM_FunctionLoopAfterBox      while loop before and after the InfiniteLoop
//                                box answered "continue" (see BoxLoop)
//   BM_ScreenLoopBeforeBox       the same for a while loop in the screen's
//   BM_ScreenLoopAfterBox        motion
//
// Goals: bench/vm/goals.txt. The lines the table implies (every loop form
// within 1.5x of the while loop in its host, or, where its conditions and
// statements divide, multiply, convert or copy strings, within 1.5x of its
// reference row "<name>Work" doing that arithmetic as plain statements in
// the while loop; every call within 4x of Lua's loop calling a local
// function) are printed by --print_goals; the
// program refuses to run when goals.txt lacks one of them, so a new form
// cannot go without its goals.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "app/SceneManager.h"
#include "core/Error.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "decor/ObjectDecor.h"
#include "decor/SubStage.h"
#include "gamedata/base/ScriptScreen.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptNodes.h"
#include "support/Checks.h"
#include "support/ScriptFolder.h"

namespace {

// Turns of every loop: the heaviest form (a call of a motion with an
// argument, about a dozen passes a turn) stays well under the 1,000,000
// passes of a slice.
constexpr int32_t kTurns = 50000;

// ---- The forms ---------------------------------------------------------------

enum HostBits : unsigned {
  kScreen = 1,
  kFunction = 2,
  kMethod = 4,
  kSubStage = 8,
  kHeadless = 16,
  kMotionHosts = kScreen | kMethod | kSubStage,
  kAllHosts = kScreen | kFunction | kMethod | kSubStage,
};

struct HostColumn {
  HostBits bit;
  const char* name;
};
constexpr HostColumn kHosts[] = {
    {kScreen, "Screen"}, {kFunction, "Function"}, {kMethod, "Method"}, {kSubStage, "SubStage"}, {kHeadless, "Script"}};

// What a loop leaves in the globals $s and $i.
struct Final {
  int32_t s = 0;
  int32_t i = 0;
};
using Model = Final (*)(int32_t n);

int32_t W(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The goal a form's benchmarks carry in every host that runs it.
enum class Goal {
  kLoop,  // within 1.5x of the while loop (WhileGlobals) in the same host
  // Within 1.5x of its reference, the form <name>Work of the next row:
  // the same arithmetic (the divisions, multiplications, conversions and
  // string stores the form's conditions and statements do) as plain
  // statements in the while loop: the conditions' arithmetic and the
  // statements of the ways the turns take. A division alone takes longer
  // than a whole turn of WhileGlobals, so such a form is measured by what
  // its control flow adds to the work it does. A float or a string
  // beside the ints: the same statements with an int in its place, or
  // the stores of its turns written out.
  kSameWork,
  kCall,  // within 4x of Lua's loop calling a local function (BM_LuaCallAdd)
  kNone,  // goals of its own, written by hand
};

struct LuaPeer {
  const char* name;   // BM_Lua<name>
  const char* chunk;  // with the global n set to the turns; returns s, i
};

struct Form {
  const char* name;
  unsigned hosts;
  Goal goal;
  // The unit's body; `...` are statements (an operate block in a motion or
  // a method). The host sets $s and $i to 0 before each run; a form sets
  // every other variable it reads.
  const char* body;
  // Definitions at the top level; a line starting "motion " is also a
  // method of the object's class (a method's call statement calls one).
  const char* helpers;
  Model model;
  LuaPeer lua;
};

Final SumBelow(int32_t n) {
  int32_t s = 0;
  for (int32_t i = 0; i < n; ++i) s = W(int64_t{s} + i);
  return {s, n};
}
Final SumBelowDown(int32_t n) { return {SumBelow(n).s, 0}; }

constexpr const char* kNoHelpers = "";
constexpr LuaPeer kNoLua{nullptr, nullptr};

// clang-format off
const Form kForms[] = {
  // name, hosts, goal, body, helpers, model, Lua peer
  {"WhileGlobals", kAllHosts | kHeadless, Goal::kNone,
   "while ($i < $n) { `$s += $i; $i += 1;` }", kNoHelpers, SumBelow,
   {"WhileGlobals", "s = 0 i = 0 while i < n do s = s + i i = i + 1 end return s, i"}},
  {"ForLocals", kAllHosts | kHeadless, Goal::kLoop,
   "int $t = 0; int $k; for ($k = 0; $k < $n; $k += 1) { `$t += $k;` } `$s = $t; $i = $k;`", kNoHelpers, SumBelow,
   {"ForLocals", "local s = 0 for i = 0, n - 1 do s = s + i end return s, n"}},
  {"ForDeclared", kAllHosts, Goal::kLoop,
   "int $t = 0; for (int $k = 0; $k < $n; $k++) { `$t += $k;` } `$s = $t; $i = $n;`", kNoHelpers, SumBelow, kNoLua},
  {"PostIncrement", kAllHosts, Goal::kLoop, "while ($i < $n) { `$s += $i; $i++;` }", kNoHelpers, SumBelow, kNoLua},
  {"PreIncrement", kAllHosts, Goal::kLoop, "while ($i < $n) { `$s += $i; ++$i;` }", kNoHelpers, SumBelow, kNoLua},
  {"PostDecrement", kAllHosts, Goal::kLoop, "`$i = $n;` while ($i > 0) { `$i--; $s += $i;` }", kNoHelpers,
   SumBelowDown, kNoLua},
  {"PreDecrement", kAllHosts, Goal::kLoop, "`$i = $n;` while ($i > 0) { `--$i; $s += $i;` }", kNoHelpers,
   SumBelowDown, kNoLua},
  {"PostIncrementInSum", kAllHosts, Goal::kLoop, "while ($i < $n) { `$s += $i++;` }", kNoHelpers, SumBelow, kNoLua},
  {"PreIncrementInSum", kAllHosts, Goal::kLoop, "while ($i < $n) { `$s += ++$i;` }", kNoHelpers,
   [](int32_t n) { return Final{W(int64_t{SumBelow(n).s} + n), n}; }, kNoLua},
  {"PostDecrementInSum", kAllHosts, Goal::kLoop, "`$i = $n;` while ($i > 0) { `$s += $i--;` }", kNoHelpers,
   [](int32_t n) { return Final{W(int64_t{SumBelow(n).s} + n), 0}; }, kNoLua},
  {"PreDecrementInSum", kAllHosts, Goal::kLoop, "`$i = $n;` while ($i > 0) { `$s += --$i;` }", kNoHelpers,
   SumBelowDown, kNoLua},
  {"SubtractAssign", kAllHosts, Goal::kLoop, "while ($i < $n) { `$s -= $i; $i += 1;` }", kNoHelpers,
   [](int32_t n) { return Final{W(-int64_t{SumBelow(n).s}), n}; }, kNoLua},
  {"MultiplyAssign", kAllHosts, Goal::kSameWork, "while ($i < $n) { `$s *= 3; $s += $i; $i += 1;` }", kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; ++i) s = W(int64_t{W(int64_t{s} * 3)} + i);
     return Final{s, n};
   }, kNoLua},
  {"MultiplyAssignWork", kAllHosts, Goal::kNone, "while ($i < $n) { `$s = $s * 3 + $i; $i += 1;` }", kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; ++i) s = W(int64_t{W(int64_t{s} * 3)} + i);
     return Final{s, n};
   }, kNoLua},
  {"DivideAssign", kAllHosts, Goal::kSameWork, "while ($i < $n) { `$s += $i * 3; $s /= 2; $i += 1;` }", kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; ++i) s = W(int64_t{s} + int64_t{i} * 3) / 2;
     return Final{s, n};
   }, kNoLua},
  {"DivideAssignWork", kAllHosts, Goal::kNone, "while ($i < $n) { `$s = ($s + $i * 3) / 2; $i += 1;` }", kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; ++i) s = W(int64_t{s} + int64_t{i} * 3) / 2;
     return Final{s, n};
   }, kNoLua},
  {"IfElse", kAllHosts, Goal::kSameWork,
   "while ($i < $n) { if ($i / 2 * 2 == $i) { `$s += $i;` } else { `$s -= 1;` } `$i += 1;` }", kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; ++i) s = W(int64_t{s} + (i % 2 == 0 ? i : -1));
     return Final{s, n};
   }, kNoLua},
  {"IfElseInStatements", kAllHosts, Goal::kSameWork,
   "while ($i < $n) { `if ($i / 2 * 2 == $i) $s += $i; else $s -= 1; $i += 1;` }", kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; ++i) s = W(int64_t{s} + (i % 2 == 0 ? i : -1));
     return Final{s, n};
   }, kNoLua},
  {"IfElseWork", kAllHosts, Goal::kNone, "while ($i < $n) { `$t = $i / 2 * 2; $s += $i; $i += 1;` }", kNoHelpers,
   SumBelow, kNoLua},
  {"Conditional", kAllHosts, Goal::kSameWork, "`$t = $n / 2;` while ($i < $n) { `$s += $i < $t ? $i : 1; $i += 1;` }",
   kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; ++i) s = W(int64_t{s} + (i < n / 2 ? i : 1));
     return Final{s, n};
   }, kNoLua},
  // The comparison's value and the sum.
  {"ConditionalWork", kAllHosts, Goal::kNone, "`$t = $n / 2;` while ($i < $n) { `$c = $i < $t; $s += $i; $i += 1;` }",
   kNoHelpers, SumBelow, kNoLua},
  {"FloatBeside", kAllHosts, Goal::kSameWork,
   "`$f = 0.0;` while ($i < $n) { `$f += 0.5; $s += $i; $i += 1;` } `$s += Int($f);`", kNoHelpers,
   [](int32_t n) { return Final{W(int64_t{SumBelow(n).s} + n / 2), n}; }, kNoLua},
  {"FloatBesideWork", kAllHosts, Goal::kNone,
   "`$t = 0;` while ($i < $n) { `$t += 1; $s += $i; $i += 1;` } `$s += $t / 2;`", kNoHelpers,
   [](int32_t n) { return Final{W(int64_t{SumBelow(n).s} + n / 2), n}; }, kNoLua},
  {"StringBeside", kAllHosts, Goal::kSameWork,
   "while ($i < $n) { `$str = \"odd\"; if ($i / 2 * 2 == $i) $str = \"even\"; if ($str == \"even\") $s += $i; "
   "$i += 1;` }", kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; i += 2) s = W(int64_t{s} + i);
     return Final{s, n};
   }, kNoLua},
  // Its two ways differ in their work: an even turn and an odd one, one
  // after the other (the turns are even in number).
  {"StringBesideWork", kAllHosts, Goal::kNone,
   "while ($i < $n) { `$str = \"odd\"; $t = $i / 2 * 2; $str = \"even\"; if ($str == \"even\") $s += $i; "
   "$i += 1; $str = \"odd\"; $t = $i / 2 * 2; if ($str == \"even\") $s += $i; $i += 1;` }", kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; i += 2) s = W(int64_t{s} + i);
     return Final{s, n + n % 2};
   }, kNoLua},
  {"ElseIfChain", kAllHosts, Goal::kSameWork,
   "while ($i < $n) { if ($i / 3 * 3 == $i) { `$s += $i;` } else if ($i / 3 * 3 + 1 == $i) { `$s -= 1;` } "
   "else { `$s += 2;` } `$i += 1;` }", kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; ++i) s = W(int64_t{s} + (i % 3 == 0 ? i : i % 3 == 1 ? -1 : 2));
     return Final{s, n};
   }, kNoLua},
  // Both conditions' arithmetic, as on the way to the else.
  {"ElseIfChainWork", kAllHosts, Goal::kNone,
   "while ($i < $n) { `$t = $i / 3 * 3; $t = $i / 3 * 3 + 1; $s += $i; $i += 1;` }", kNoHelpers, SumBelow, kNoLua},
  {"SwitchCases", kAllHosts, Goal::kSameWork,
   "while ($i < $n) { switch ($i - $i / 3 * 3) { case 0: { `$s += $i;` } case 1: { `$s -= 1;` } "
   "default: { `$s += 2;` } } `$i += 1;` }", kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; ++i) s = W(int64_t{s} + (i % 3 == 0 ? i : i % 3 == 1 ? -1 : 2));
     return Final{s, n};
   }, kNoLua},
  {"SwitchCasesWork", kAllHosts, Goal::kNone, "while ($i < $n) { `$t = $i - $i / 3 * 3; $s += $i; $i += 1;` }",
   kNoHelpers, SumBelow, kNoLua},
  {"DeclaredInBody", kAllHosts, Goal::kSameWork, "while ($i < $n) { int $d = $i * 2; `$s += $d - $i; $i += 1;` }",
   kNoHelpers, SumBelow, kNoLua},
  {"DeclaredInBodyWork", kAllHosts, Goal::kNone, "while ($i < $n) { `$t = $i * 2; $s += $t - $i; $i += 1;` }",
   kNoHelpers, SumBelow, kNoLua},
  {"BreakContinue", kAllHosts, Goal::kSameWork,
   "while (true) { if ($i >= $n) { break; } `$i += 1;` if ($i / 2 * 2 == $i) { continue; } `$s += $i;` }",
   kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 1; i <= n; i += 2) s = W(int64_t{s} + i);
     return Final{s, n};
   }, kNoLua},
  {"BreakContinueWork", kAllHosts, Goal::kNone, "while ($i < $n) { `$i += 1; $t = $i / 2 * 2; $s += $i;` }",
   kNoHelpers,
   [](int32_t n) { return Final{W(int64_t{SumBelow(n).s} + n), n}; }, kNoLua},
  {"DoWhile", kAllHosts, Goal::kLoop, "do { `$s += $i; $i += 1;` } while ($i < $n)", kNoHelpers, SumBelow, kNoLua},
  {"AndCondition", kAllHosts, Goal::kLoop, "while ($i < $n && $i >= 0) { `$s += $i; $i += 1;` }", kNoHelpers,
   SumBelow, kNoLua},
  {"FloatCounter", kAllHosts, Goal::kSameWork,
   "`$f = 0.0;` while ($f < Float($n)) { `$s += $i; $i += 1; $f += 1.0;` }", kNoHelpers, SumBelow, kNoLua},
  {"FloatCounterWork", kAllHosts, Goal::kNone,
   "`$f = 0.0;` while ($i < $n) { `$s += $i; $i += 1; $f += 1.0; $g = Float($n);` }", kNoHelpers, SumBelow, kNoLua},
  {"StringAppend", kAllHosts, Goal::kSameWork,
   "while ($i < $n) { `$str = \"ab\"; $str += \"c\"; if ($str == \"abc\") $s += $i; $i += 1;` }", kNoHelpers,
   SumBelow, kNoLua},
  {"StringAppendWork", kAllHosts, Goal::kNone,
   "while ($i < $n) { `$str = \"abc\"; $str = \"abc\"; if ($str == \"abc\") $s += $i; $i += 1;` }", kNoHelpers,
   SumBelow, kNoLua},
  {"CallAdd", kAllHosts, Goal::kCall, "while ($i < $n) { `$s = Add($s, $i); $i += 1;` }",
   "function int Add(int $a, int $b) { return $a + $b; }", SumBelow,
   {"CallAdd", "local function add(a, b) return a + b end local s, i = 0, 0 "
               "while i < n do s = add(s, i) i = i + 1 end return s, i"}},
  {"CallId", kAllHosts, Goal::kCall, "while ($i < $n) { `$s += Id($i); $i += 1;` }",
   "function int Id(int $v) { return $v; }", SumBelow, kNoLua},
  {"CallStatement", kAllHosts, Goal::kCall, "while ($i < $n) { `AddToS($i); $i += 1;` }",
   "function void AddToS(int $v) { $s += $v; }", SumBelow, kNoLua},
  {"CallFunctionIf", kAllHosts, Goal::kCall, "while ($i < $n) { `$s += EvenOrNone($i); $i += 1;` }",
   "function int EvenOrNone(int $v) { if ($v / 2 * 2 == $v) return $v; return 0; }",
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; i += 2) s = W(int64_t{s} + i);
     return Final{s, n};
   }, kNoLua},
  // A function calling itself once each turn (two calls a turn; Lua's own
  // recursive peer for reference).
  {"CallRecursive", kAllHosts, Goal::kCall, "while ($i < $n) { `$s += Tri(1) + $i - 1; $i += 1;` }",
   "function int Tri(int $m) { if ($m <= 0) { return 0; } return $m + Tri($m - 1); }", SumBelow,
   {"CallRecursive", "local function tri(m) if m <= 0 then return 0 end return m + tri(m - 1) end "
                     "local s, i = 0, 0 while i < n do s = s + tri(1) + i - 1 i = i + 1 end return s, i"}},
  {"CallMethod", kAllHosts, Goal::kCall, "while ($i < $n) { `$s = $acc.Plus($s, $i); $i += 1;` }",
   "struct Acc { int $unused; function int Plus(int $a, int $b) { return $a + $b; } }\nAcc $acc;", SumBelow, kNoLua},
  {"CallLoop", kMotionHosts, Goal::kCall, "while ($i < $n) { call Bump(); `$i += 1;` }",
   "motion Bump() { operate $s += $i; }", SumBelow,
   {"CallLocals", "local s, i = 0, 0 local function bump() s = s + i end while i < n do bump() i = i + 1 end "
                  "return s, i"}},
  {"CallMotionArg", kMotionHosts, Goal::kCall, "while ($i < $n) { call BumpArg(v = $i); `$i += 1;` }",
   "motion BumpArg(int $v) { operate $s += $v; }", SumBelow, kNoLua},
  {"CallMotionIf", kMotionHosts, Goal::kCall, "while ($i < $n) { call BumpIf(); `$i += 1;` }",
   "motion BumpIf() { if ($i / 2 * 2 == $i) { operate $s += $i; } }",
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t i = 0; i < n; i += 2) s = W(int64_t{s} + i);
     return Final{s, n};
   }, kNoLua},
  {"ModLoop", kScreen, Goal::kNone,
   "int $t = 0; int $k; for ($k = 0; $k < $n; $k += 1) { `$t += mod($k, 7);` } `$s = $t; $i = $k;`", kNoHelpers,
   [](int32_t n) {
     int32_t s = 0;
     for (int32_t k = 0; k < n; ++k) s = W(int64_t{s} + k % 7);
     return Final{s, n};
   },
   {"FmodLocals", "local fmod = math.fmod local s = 0 for i = 0, n - 1 do s = s + fmod(i, 7) end return s, n"}},
};

// Lua loops without a script form of their own, checked against a form's
// model.
struct LuaOnly {
  LuaPeer lua;
  Model model;
};
const LuaOnly kLuaOnly[] = {
  {{"WhileLocals", "local s, i = 0, 0 while i < n do s = s + i i = i + 1 end return s, i"}, SumBelow},
};
// clang-format on

// ---- The script --------------------------------------------------------------

// The body with its marked statements as the unit takes them.
std::string Render(const char* body, bool function) {
  std::string out;
  bool inside = false;
  for (const char* p = body; *p != '\0'; ++p) {
    if (*p != '`') {
      out += *p;
    } else if (function) {
      inside = !inside;
    } else {
      out += inside ? "}" : "operate { ";
      inside = !inside;
    }
  }
  return out;
}

std::string ScriptText() {
  std::ostringstream s;
  s << "int $s = 0;\r\nint $i = 0;\r\nint $n = " << kTurns << ";\r\nfloat $f = 0.0;\r\nstring $str = \"\";\r\n"
    << "int $t = 0;\r\nfloat $g = 0.0;\r\nbool $c = false;\r\n";
  std::string methods;
  for (const Form& f : kForms) {
    std::istringstream helpers(f.helpers);
    for (std::string line; std::getline(helpers, line);) {
      s << line << "\r\n";
      if (line.rfind("motion ", 0) == 0) methods += "  method " + line.substr(7) + "\r\n";
    }
  }
  for (const Form& f : kForms) {
    if (f.hosts & (kScreen | kSubStage | kHeadless)) {
      s << "motion " << f.name << "() { " << Render(f.body, false) << " }\r\n";
    }
    if (f.hosts & kFunction) {
      s << "function int " << f.name << "F() { " << Render(f.body, true) << " return 0; }\r\n";
      s << "motion " << f.name << "ViaF() { operate " << f.name << "F(); }\r\n";
    }
  }
  // The loop whose speed is compared before and after the InfiniteLoop box.
  s << "function int Spin(int $m) { while ($i < $m) { $s += $i; $i += 1; } return 0; }\r\n";
  s << "motion SpinFor(int $m) { operate Spin($m); }\r\n";
  s << "motion SpinMotion(int $m) { while ($i < $m) { operate { $s += $i; $i += 1; } } }\r\n";
  s << "motion Idle() { }\r\n";
  s << "motion Hold() { wait 100000000; }\r\n";
  s << "class Obj {\r\n" << methods;
  for (const Form& f : kForms) {
    if (f.hosts & kMethod) s << "  method " << f.name << "() { " << Render(f.body, false) << " }\r\n";
  }
  s << "}\r\n";
  return s.str();
}

// ---- Checks -------------------------------------------------------------------

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "check: %s FAILED: %s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// Google Benchmark runs a benchmark's function more than once: the line is
// printed at the first check of each kind.
void Ok(const std::string& what) {
  static std::set<std::string> printed;
  if (printed.insert(what).second) std::fprintf(stderr, "check: %s ok\n", what.c_str());
}

void CheckFinal(const std::string& what, int64_t s, int64_t i, const Final& want) {
  if (W(s) != want.s || i != want.i) {
    Fail(what, "s=" + std::to_string(s) + " i=" + std::to_string(i) + ", expected s=" + std::to_string(want.s) +
                   " i=" + std::to_string(want.i));
  }
  Ok(what);
}

// No box may come during a table benchmark's run (the InfiniteLoop box
// included: the loops stay under its limit).
void CheckNoBox(const std::string& what) {
  const std::vector<std::string> boxes = platform::RecordedBoxes();
  if (!boxes.empty()) Fail(what, "a box came: " + boxes.front());
}

// Every benchmark starts with no box shown, none answered in advance, and
// the InfiniteLoop box not silenced by an earlier answer.
void ResetBoxes() {
  platform::ClearRecordedBoxes();
  platform::ClearBoxAnswers();
  ResetErrorFlagsForTesting();
}

// The scratch folder holding "Script.dat" with "Main.txt"; the engine's base
// directory points at it for the whole run.
void PrepareScriptFolder() {
  std::string error;
  if (!PrepareBenchScriptFolder("vm", ScriptText(), error)) Fail("script folder", error);
}

const Path kScriptPath("Script\\Main.txt");

// ---- Hosts ----------------------------------------------------------------------

// Values no run leaves in $s and $i: put there after the check before
// timing, so that a check after timing reads what the timed runs left.
constexpr int32_t kUnrunS = 0x5EED5EED;
constexpr int32_t kUnrunI = -7;

// Times the runs of a loop in a host: start runs it to its end, global
// finds a global of the host's program once a run has loaded it. The
// globals $s and $i are reset before every run after the first; every
// run's result is checked, the first before timing, and the timed runs'
// results are counted: each of them must have left the model's values
// (after the check before timing $s and $i hold values no run leaves).
template <typename Start, typename Global>
void TimeLoopRuns(benchmark::State& state, const std::string& what, const Final& want, Start start, Global global) {
  ResetBoxes();
  Variable* s = nullptr;
  Variable* i = nullptr;
  auto run = [&] {
    if (s != nullptr) {
      s->Value().SetInt(0);
      i->Value().SetInt(0);
    }
    start();
  };
  run();
  s = global("s");
  i = global("i");
  if (s == nullptr || i == nullptr) Fail(what, "no globals $s and $i (is the script in the host's cache?)");
  run();
  CheckNoBox(what);
  CheckFinal(what, s->Value().IntValue(), i->Value().IntValue(), want);
  s->Value().SetInt(kUnrunS);
  i->Value().SetInt(kUnrunI);
  bool right = true;
  int64_t runs = 0;
  for (auto _ : state) {
    run();
    right = right && W(s->Value().IntValue()) == want.s && i->Value().IntValue() == want.i;
    ++runs;
  }
  CheckNoBox(what + " (timed runs)");
  if (!right) CheckFinal(what + " (a timed run)", s->Value().IntValue(), i->Value().IntValue(), want);
  CheckFinal(what + " (last timed run)", s->Value().IntValue(), i->Value().IntValue(), want);
  CheckAfterTiming(state, what + " (timed runs)", runs == static_cast<int64_t>(state.iterations()),
                   std::to_string(runs) + " runs checked of " + std::to_string(state.iterations()) + " iterations");
  state.SetItemsProcessed(state.iterations() * kTurns);
  SetTurnFloor(state, kTurns);
}

// A global of a program, or null.
Variable* GlobalOf(ProgramModule* module, const char* name) {
  return module != nullptr ? module->Globals().Variables().Find(name) : nullptr;
}

// A motion run by a game screen: started as the screen's script is
// (StartScript runs it at once up to its end, within one update).
void ScreenLoop(benchmark::State& state, const std::string& what, const std::string& motion, const Final& want) {
  PrepareScriptFolder();
  SceneManager manager;
  auto* screen = new ScriptScreen(Path(), CommandValue());
  manager.Start(screen);
  // The program is the screen's once the script first ran.
  TimeLoopRuns(state, what, want, [&] { screen->StartScript(kScriptPath, CommandValue(motion.c_str())); },
               [&](const char* name) { return GlobalOf(screen->GetScriptCache()->FindProgram(kScriptPath), name); });
  manager.Shutdown();
}

// A host of the decor library on the game screen's stage: a script object
// whose methods are started as its event handlers, or a sub-stage whose
// motions are begun. Each run starts the loop and runs it to its end within
// one update.
void DecorHostLoop(benchmark::State& state, const std::string& what, bool method, const std::string& unit,
                   const Final& want) {
  PrepareScriptFolder();
  SceneManager manager;
  auto* screen = new ScriptScreen(Path(), CommandValue());
  manager.Start(screen);
  // The screen's script is loaded (the object's class comes from its cache)
  // and waits, as a screen's script does while its objects run: a struct's
  // function called in a method is found in the program the screen's thread
  // runs (with its thread ended, such a call is the Internal Error 623).
  screen->StartScript(kScriptPath, CommandValue("Hold"));
  Decor* stage = screen->GetRootDecor() != nullptr ? screen->GetRootDecor()->GetDecor() : nullptr;
  if (stage == nullptr) Fail(what, "the screen has no stage");
  ObjectDecor* object = nullptr;
  SubStage* sub = nullptr;
  if (method) {
    object = new ObjectDecor(0, 0, 0, kScriptPath, CommandValue("Obj"));
    stage->AttachAt("obj", object);
    object->Setup();
  } else {
    sub = new SubStage(0, 0, 0, kScriptPath, CommandValue("Idle"));
    stage->AttachAt("sub", sub);
    sub->Setup();
  }
  auto start = [&] {
    if (object != nullptr) {
      object->OnMessage(CommandValue(unit.c_str()));
    } else {
      sub->Begin(CommandValue(unit.c_str()));
      sub->RunScript(17);
    }
  };
  TimeLoopRuns(state, what, want, start, [&](const char* name) {
    return GlobalOf(object != nullptr ? screen->GetScriptCache()->FindProgram(kScriptPath)
                                      : sub->Cache().FindProgram(kScriptPath),
                    name);
  });
  manager.Shutdown();
}

// The headless host, fetching through its script cache.
void HeadlessLoop(benchmark::State& state, const std::string& what, const std::string& motion, const Final& want) {
  PrepareScriptFolder();
  HeadlessScriptHost host(kScriptPath);
  if (host.Cache().FindProgram(kScriptPath) == nullptr) Fail(what, "the script is not in the cache");
  TimeLoopRuns(
      state, what, want,
      [&] {
        host.Start(CommandValue(motion.c_str()));
        host.Update(17);
      },
      [&](const char* name) { return host.Global(name); });
}

void FormInHost(benchmark::State& state, const Form& form, HostBits host) {
  const Final want = form.model(kTurns);
  const std::string name = form.name;
  switch (host) {
    case kScreen: ScreenLoop(state, "screen " + name, name, want); break;
    case kFunction: ScreenLoop(state, "function " + name, name + "ViaF", want); break;
    case kMethod: DecorHostLoop(state, "method " + name, true, name, want); break;
    case kSubStage: DecorHostLoop(state, "sub-stage " + name, false, name, want); break;
    case kHeadless: HeadlessLoop(state, "script " + name, name, want); break;
    default: Fail(name, "no such host");
  }
}

// ---- Lua -------------------------------------------------------------------------

// A Lua chunk answering (s, i) after the loop, run once to check, then timed.
void LuaLoop(benchmark::State& state, const std::string& what, const char* chunk, const Final& want) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushinteger(L, kTurns);
  lua_setglobal(L, "n");
  if (luaL_loadstring(L, chunk) != LUA_OK) Fail(what, lua_tostring(L, -1));
  const int fn = lua_gettop(L);
  lua_pushvalue(L, fn);
  if (lua_pcall(L, 0, 2, 0) != LUA_OK) Fail(what, lua_tostring(L, -1));
  CheckFinal(what, lua_tointeger(L, -2), lua_tointeger(L, -1), want);
  lua_pop(L, 2);
  // Each timed run's answers are checked and counted.
  bool right = true;
  int64_t runs = 0;
  for (auto _ : state) {
    lua_pushvalue(L, fn);
    lua_call(L, 0, 2);
    right = right && W(lua_tointeger(L, -2)) == want.s && lua_tointeger(L, -1) == want.i;
    lua_pop(L, 2);
    ++runs;
  }
  if (!right) Fail(what + " (timed runs)", "a timed run answered otherwise");
  CheckAfterTiming(state, what + " (timed runs)", runs == static_cast<int64_t>(state.iterations()),
                   std::to_string(runs) + " runs checked of " + std::to_string(state.iterations()) + " iterations");
  lua_close(L);
  state.SetItemsProcessed(state.iterations() * kTurns);
  SetTurnFloor(state, kTurns);
}

// ---- The expressions alone ---------------------------------------------------------

// The three expressions of the while loop evaluated by a C++ loop on the
// same host, without the script machine: what the expressions alone cost.
void BM_ExpressionsOnly(benchmark::State& state) {
  PrepareScriptFolder();
  ResetBoxes();
  HeadlessScriptHost host(kScriptPath);
  ScriptEnvironment env(&host, &host);
  Expression cond, add, inc;
  env.CompileExpressionText(cond, "$i < $n", false);
  env.CompileExpressionText(add, "$s += $i", false);
  env.CompileExpressionText(inc, "$i += 1", false);
  if (cond.Root() == nullptr || add.Root() == nullptr || inc.Root() == nullptr) {
    Fail("expressions", "did not compile");
  }
  auto run = [&] {
    host.Global("s")->Value().SetInt(0);
    host.Global("i")->Value().SetInt(0);
    for (;;) {
      EvalResult c;
      host.EvaluateResult(c, cond);
      if (c.IntOrBool() == 0) break;
      EvalResult a;
      host.EvaluateResult(a, add);
      EvalResult b;
      host.EvaluateResult(b, inc);
    }
  };
  const Final want = SumBelow(kTurns);
  run();
  CheckFinal("expressions only", host.Global("s")->Value().IntValue(), host.Global("i")->Value().IntValue(), want);
  host.Global("s")->Value().SetInt(kUnrunS);
  host.Global("i")->Value().SetInt(kUnrunI);
  for (auto _ : state) run();
  CheckFinal("expressions only (last timed run)", host.Global("s")->Value().IntValue(),
             host.Global("i")->Value().IntValue(), want);
  state.SetItemsProcessed(state.iterations() * kTurns);
  SetTurnFloor(state, kTurns);
}

// ---- Before and after the InfiniteLoop box -------------------------------------------

// A while loop over globals, in a function (Spin, called from the screen's
// motion SpinFor) or in the screen's motion (SpinMotion), before and after
// the InfiniteLoop box answered "continue". The turn at which the box comes
// is found first: a run with the box answered No ends there, $i telling the
// turn. Then each timed round runs the loop for
//   before:  kBoxTurns                    under the limit, no box
//   across:  cross                        the box comes a little before its end
//   after:   cross + kAfterRounds x kBoxTurns   the same, then that many turns more
// each with the box's silence undone and "continue" queued, and checks the
// boxes each showed (none, one, one) and the sums. BM_*LoopBeforeBox
// reports the time of before, BM_*LoopAfterBox that of after less across,
// divided by kAfterRounds: kBoxTurns turns of the same loop, after the box
// (a difference of two times, so it is taken over more turns than before's
// to keep its noise as small).
constexpr int32_t kBoxTurns = 150000;
constexpr int32_t kAfterRounds = 4;

// The engine copies every box to the error stream; the boxes these runs
// bring by design are kept from it (a run's own checks still print).
class QuietErrors {
 public:
  QuietErrors() : saved_(dup(2)) {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~QuietErrors() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  int saved_;
};

struct BoxRound {
  double beforeNs = 0;
  double afterNs = 0;
};

class BoxLoop {
 public:
  // motion: SpinFor (a function's loop) or SpinMotion (a motion's).
  explicit BoxLoop(const char* motion) : motion_(motion) {
    PrepareScriptFolder();
    manager_.Start(screen_);
    cross_ = BoxTurn() + kBoxTurns / 10;
  }
  ~BoxLoop() { manager_.Shutdown(); }

  BoxRound Round() {
    BoxRound r;
    r.beforeNs = Run(kBoxTurns, 0);
    const double across = Run(cross_, 1);
    r.afterNs = (Run(cross_ + kAfterRounds * kBoxTurns, 1) - across) / kAfterRounds;
    return r;
  }

 private:
  // The turn at which the box comes: a run answered No stops there (the
  // screen's update ends in the fatal exception).
  int32_t BoxTurn() {
    ResetBoxes();
    platform::QueueBoxAnswer(platform::BoxAnswer::No);
    int32_t turn = -1;
    // The globals are the program's once it has run.
    Start(0);
    ResetGlobals();
    try {
      QuietErrors quiet;
      Start(100 * kBoxTurns);
    } catch (const CException&) {
    }
    Variable* i = Global("i");
    if (i != nullptr) turn = i->Value().IntValue();
    ResetBoxes();
    if (turn <= 0 || turn >= 100 * kBoxTurns) {
      Fail("the InfiniteLoop box's turn", "no box came (turn " + std::to_string(turn) + ")");
    }
    static std::set<std::string> told;
    if (told.insert(motion_).second) {
      std::fprintf(stderr, "the InfiniteLoop box comes at turn %d of %s\n", turn, motion_);
    }
    return turn;
  }
  void ResetGlobals() {
    if (Variable* s = Global("s")) s->Value().SetInt(0);
    if (Variable* i = Global("i")) i->Value().SetInt(0);
  }
  void Start(int32_t turns) {
    CommandValue entry(motion_);
    entry.AddInt("m", turns);
    screen_->StartScript(kScriptPath, entry);
  }
  Variable* Global(const char* name) {
    ProgramModule* module = screen_->GetScriptCache()->FindProgram(kScriptPath);
    return module != nullptr ? module->Globals().Variables().Find(name) : nullptr;
  }
  // One run of Spin(turns), expecting boxes InfiniteLoop boxes: its time.
  double Run(int32_t turns, size_t boxes) {
    ResetBoxes();
    platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
    ResetGlobals();
    std::chrono::steady_clock::time_point t0, t1;
    {
      QuietErrors quiet;
      t0 = std::chrono::steady_clock::now();
      Start(turns);
      t1 = std::chrono::steady_clock::now();
    }
    const std::string what = std::string(motion_) + ", " + std::to_string(turns) + " turns, the box at " +
                             std::to_string(cross_ - kBoxTurns / 10);
    const std::vector<std::string> shown = platform::RecordedBoxes();
    if (shown.size() != boxes) Fail(what, std::to_string(shown.size()) + " boxes, not " + std::to_string(boxes));
    if (boxes == 1 && shown[0].rfind("Sorvane - InfiniteLoop Error|", 0) != 0) Fail(what, "box " + shown[0]);
    Variable* s = Global("s");
    Variable* i = Global("i");
    if (s == nullptr || i == nullptr) Fail(what, "no globals $s and $i");
    CheckFinal(what, s->Value().IntValue(), i->Value().IntValue(), SumBelow(turns));
    ResetBoxes();
    return std::chrono::duration<double, std::nano>(t1 - t0).count();
  }

  SceneManager manager_;
  ScriptScreen* screen_ = new ScriptScreen(Path(), CommandValue());
  const char* motion_;
  int32_t cross_ = 0;
};

void BoxBench(benchmark::State& state, const char* motion, bool after) {
  BoxLoop loop(motion);
  for (auto _ : state) {
    const BoxRound r = loop.Round();
    state.SetIterationTime((after ? r.afterNs : r.beforeNs) / 1e9);
  }
  state.SetItemsProcessed(state.iterations() * kBoxTurns);
  SetTurnFloor(state, kBoxTurns);
}

// ---- Goals the table implies ---------------------------------------------------------

// The reference of a form compared with the same work: the first row
// after it named "...Work".
const Form* WorkOf(const Form& form) {
  for (const Form* f = &form + 1; f != std::end(kForms); ++f) {
    const std::string name = f->name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, "Work") == 0) {
      // Where the form runs, its reference runs too.
      if ((form.hosts & ~f->hosts) != 0 || f->goal != Goal::kNone) break;
      return f;
    }
  }
  std::fprintf(stderr, "the form %s has no reference row (<name>Work) after it\n", form.name);
  std::exit(1);
}

std::vector<std::string> TableGoals() {
  std::vector<std::string> goals;
  for (const Form& f : kForms) {
    for (const HostColumn& h : kHosts) {
      if (!(f.hosts & h.bit) || h.bit == kHeadless) continue;
      const std::string bench = std::string("BM_") + h.name + f.name;
      if (f.goal == Goal::kLoop) {
        goals.push_back("ratio " + bench + " BM_" + h.name + "WhileGlobals <= 1.5");
      } else if (f.goal == Goal::kSameWork) {
        goals.push_back("ratio " + bench + " BM_" + h.name + WorkOf(f)->name + " <= 1.5");
      } else if (f.goal == Goal::kCall) {
        goals.push_back("ratio " + bench + " BM_LuaCallAdd <= 4.0");
      }
    }
  }
  return goals;
}

std::string Squeezed(const std::string& line) {
  std::istringstream words(line.substr(0, line.find('|')));
  std::string out, w;
  while (words >> w) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The table's goals goals.txt lacks (when it is where the build says).
void CheckGoalsFile() {
#ifdef BENCH_VM_GOALS
  std::ifstream in(BENCH_VM_GOALS);
  if (!in) return;
  std::set<std::string> have;
  for (std::string line; std::getline(in, line);) have.insert(Squeezed(line.substr(0, line.find('#'))));
  std::vector<std::string> missing;
  for (const std::string& g : TableGoals()) {
    if (have.count(g) == 0) missing.push_back(g);
  }
  if (!missing.empty()) {
    std::fprintf(stderr, "%s lacks %zu goal(s) of the forms' table (bench_vm --print_goals prints them all):\n",
                 BENCH_VM_GOALS, missing.size());
    for (const std::string& g : missing) std::fprintf(stderr, "  %s\n", g.c_str());
    std::exit(1);
  }
#endif
}

std::string GoalText(const std::string& goal) {
  std::istringstream words(goal);
  std::string kind, a, b;
  words >> kind >> a >> b;
  if (b == "BM_LuaCallAdd") return a + " within 4x of Lua's loop calling a local function add(a, b)";
  if (b.size() > 4 && b.compare(b.size() - 4, 4, "Work") == 0) return a + " within 1.5x of the same arithmetic as plain statements in the while loop";
  return a + " within 1.5x of the while loop ($i += 1) in the same host";
}

void RegisterAll() {
  for (const Form& f : kForms) {
    for (const HostColumn& h : kHosts) {
      if (!(f.hosts & h.bit)) continue;
      const Form* form = &f;
      const HostBits bit = h.bit;
      benchmark::RegisterBenchmark((std::string("BM_") + h.name + f.name).c_str(),
                                   [form, bit](benchmark::State& state) { FormInHost(state, *form, bit); })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  for (const Form& f : kForms) {
    if (f.lua.name == nullptr) continue;
    const Form* form = &f;
    benchmark::RegisterBenchmark((std::string("BM_Lua") + f.lua.name).c_str(), [form](benchmark::State& state) {
      LuaLoop(state, std::string("Lua ") + form->lua.name, form->lua.chunk, form->model(kTurns));
    })->Unit(benchmark::kMicrosecond);
  }
  for (const LuaOnly& l : kLuaOnly) {
    const LuaOnly* peer = &l;
    benchmark::RegisterBenchmark((std::string("BM_Lua") + l.lua.name).c_str(), [peer](benchmark::State& state) {
      LuaLoop(state, std::string("Lua ") + peer->lua.name, peer->lua.chunk, peer->model(kTurns));
    })->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_ExpressionsOnly", BM_ExpressionsOnly)->Unit(benchmark::kMicrosecond);
  for (const auto& [name, motion] : {std::pair{"Function", "SpinFor"}, std::pair{"Screen", "SpinMotion"}}) {
    for (const bool after : {false, true}) {
      const char* unit = motion;
      benchmark::RegisterBenchmark(("BM_" + std::string(name) + (after ? "LoopAfterBox" : "LoopBeforeBox")).c_str(),
                                   [unit, after](benchmark::State& state) { BoxBench(state, unit, after); })
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--dump_script") == 0) {
      std::fputs(ScriptText().c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[a], "--print_goals") == 0) {
      for (const std::string& g : TableGoals()) {
        std::istringstream words(g);
        std::string kind, a1, b1, op, target;
        words >> kind >> a1 >> b1 >> op >> target;
        std::printf("ratio   %-32s %-24s %s %s  | %s\n", a1.c_str(), b1.c_str(), op.c_str(), target.c_str(),
                    GoalText(g).c_str());
      }
      return 0;
    }
  }
  CheckGoalsFile();
  RegisterAll();
  // Every benchmark is timed for kMinTime unless the command line says
  // otherwise (its flag comes after this one). Each iteration is one loop
  // of kTurns turns, under a millisecond, so a run of the whole program
  // takes about half a minute, and the two sides of a ratio are timed
  // within seconds of each other. On a shared host the loops run about
  // twice as slow for stretches of tens of seconds at a time: timed for the
  // library's default half second each, a run took three and a half
  // minutes, a form and its reference often fell on either side of such a
  // stretch, and a run's ratio moved between 0.5 and 2.
  static char kMinTime[] = "--benchmark_min_time=0.05";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), kMinTime);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  argc = count;
  argv = args.data();
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

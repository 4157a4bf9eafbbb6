// Random small programs (a fixed set of seeds) run on the headless host
// twice: once with loops run as flat code where the machine can, once entry
// by entry on the plain tree walk (FastLoops switched off). Every global,
// every box shown ("caption|text", in order) and whether the run ended in
// an exception must be the same. The programs mix what authors write:
// nested while, for and do loops with break and continue, if/else, ++ and
// -- before and after their operand, switches over ints and strings,
// conditions joined with && and ||, every compound assignment (with
// divisions that may meet 0), functions with arguments, return values and
// early returns, functions calling themselves (with a smaller first
// argument, a few levels deep, or deep enough now and then for the calls'
// depth limit), motions called with arguments, floats, strings and bools
// beside ints, locals shadowing globals; loop heads and tests of the
// counter in the body with every comparison (<, <=, >, >=, ==, !=) at values
// the turns reach; conditions joined with && and || whose right side
// increments, assigns, calls or divides (the trees evaluate both sides);
// functions L0.. and a struct's function ($st.Walk) whose loops return,
// break and continue, called from loops; a variant that takes a float on
// even turns and an int on odd ones while the loop reads it; switches over
// texts that differ after their first byte. A few never end, so that the
// InfiniteLoop box comes: answered No, the counters then tell after which
// pass it came, which must be the same pass either way.
//
// A program that differs is printed with its seed; a test that fails names
// the first seed (GTEST_FILTER and RANDOM_PROGRAM_SEED run one alone;
// RANDOM_PROGRAM_FILE runs the program in that file in its place, to shrink
// one; RANDOM_PROGRAM_PASSES prints each program with the passes and calls
// the flat code ran in it).
//
// Two more sets of seeds add (Extras) containers and structs (vectors,
// lists and maps of every element kind, a struct with members of every
// kind, instances, a vector of them, local structs made anew, containers
// changed by called functions and by the trees between two runs, indices at
// and past both ends; the lists' and maps' methods in loops the flat code
// takes: sizes, both ends of lists pushed and popped, int and string keys
// tested, read, put, erased and put back, new keys, keys and values by
// position, a map of string keys filled past the size where its keys are
// indexed and changed between look-ups; vectors and a struct's member
// vector resized, to sizes past a short table's and to 0 and below, and
// cleared, by the loop, by a called function and by the trees), lists and
// sets as members of instances and of a vector's elements (reached by the
// trees), the struct's function over its own list and set called on
// either, sets of ints and strings, lists of strings, built-ins in a
// method's arguments, and calls of every kind in both branches of ?: and
// on the right of && and ||.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/PackWriter.h"
#include "platform/MessageBox.h"
#include "script/values/NameIds.h"
#include "script/values/ScalarCode.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/CallNamesProgram.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

// ---- The generator ------------------------------------------------------------

// The call programs' generator (the same programs on every library), with
// the choices these programs make.
class Dice : public callnames::Dice {
 public:
  using callnames::Dice::Dice;
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[static_cast<size_t>(Below(static_cast<int>(from.size())))];
  }
};

enum class Kind { kInt, kFloat, kString, kBool, kVariant, kStruct };

// The variables a statement may use, innermost last; a block drops what it
// declared when it closes.
struct Names {
  std::vector<std::pair<std::string, Kind>> all;
  std::vector<std::string> Of(Kind k) const {
    std::vector<std::string> out;
    for (const auto& [name, kind] : all) {
      if (kind == k) out.push_back(name);
    }
    return out;
  }
};

// Where statements are being written.
struct Place {
  bool function = false;  // a function body (or an operate block): plain statements
  bool inLoop = false;    // break and continue are allowed
  bool inDo = false;      // ... but not continue, which skips a do loop's condition
  int loops = 0;          // loops around (nesting is kept shallow)
  int depth = 0;          // blocks around
};

// Where a program's loop that never ends stands (kNo: every loop ends).
// kFunctionCalls: in a function called from a loop of Main (so that it runs
// as flat code), calling another function every turn.
enum class Endless { kNo, kMotion, kMotionCalls, kFunction, kFunctionCalls };

// What a program may hold beyond the scalars.
struct Extras {
  // Vectors, lists and maps of every element kind (int and string keys), a
  // struct S with members of every kind and functions, two instances of it
  // and a vector of them, local structs (in loops, in functions calling
  // themselves), functions that change the containers, reads at and past
  // both ends.
  bool holdings = false;
  // Calls of every kind (a function calling itself, another function, a
  // struct's function) in both branches of ?: and on the right of && and ||.
  bool branchCalls = false;
};

// Text put together left to right: the operands of << are evaluated in
// order, so the dice are thrown in the order the text is read, and a name
// is declared before the statements that use it are made.
class Text {
 public:
  Text& operator<<(const std::string& part) {
    text_ += part;
    return *this;
  }
  Text& operator<<(const char* part) {
    text_ += part;
    return *this;
  }
  Text& operator<<(int number) {
    text_ += std::to_string(number);
    return *this;
  }
  operator std::string() const { return text_; }  // NOLINT: read as a string where one is wanted

 private:
  std::string text_;
};

class ProgramMaker {
 public:
  explicit ProgramMaker(uint32_t seed, Extras extras = {})
      : dice_(seed), holdings_(extras.holdings), branchCalls_(extras.branchCalls) {}

  // A program of globals, functions F0.., motions M0.. and the motion Main.
  // endless: Main ends in a loop that never ends.
  std::string Make(Endless endless) {
    Text out;
    const char* globals[] = {"int $g0 = 3;",        "int $g1 = -7;",      "int $g2 = 0;",
                             "int $g3 = 100;",      "float $h0 = 0.5;",   "float $h1 = -2.25;",
                             "string $t0 = \"a\";", "bool $b0 = true;",   "int $pass = 0;",
                             "variant $w0 = 5;"};
    for (const char* g : globals) out << g << "\r\n";
    globals_.all = {{"$g0", Kind::kInt},   {"$g1", Kind::kInt},   {"$g2", Kind::kInt},    {"$g3", Kind::kInt},
                    {"$h0", Kind::kFloat}, {"$h1", Kind::kFloat}, {"$t0", Kind::kString}, {"$b0", Kind::kBool},
                    {"$w0", Kind::kVariant}};
    if (holdings_) {
      out << HoldingGlobals();
      globals_.all.push_back({"$s0", Kind::kStruct});
      globals_.all.push_back({"$s1", Kind::kStruct});
    }
    // Functions whose loops return, break and continue, and a struct's
    // function that does the same over its members: made so that the flat
    // code takes their calls (no division, no call), and called from loops.
    const int looped = 1 + dice_.Below(2);
    for (int f = 0; f < looped; ++f) out << LoopedFunction(f);
    out << Walker();
    if (holdings_) {
      // A second instance of the struct whose function loops.
      out << "Walker $su;\r\n";
      recursive_ = 1 + dice_.Below(2);
      for (int f = 0; f < recursive_; ++f) out << RecursiveStruct(f);
      out << Changer();
    }
    if (branchCalls_) out << BranchRecursive();
    const int functions = 1 + dice_.Below(3);
    for (int f = 0; f < functions; ++f) out << Function(f);
    const int motions = dice_.Below(3);
    for (int m = 0; m < motions; ++m) out << Motion(m);
    if (endless == Endless::kFunction) out << Spin();
    if (endless == Endless::kFunctionCalls) out << SpinCalling();
    if (endless == Endless::kMotionCalls) out << "motion Tick(int $v) { operate { $g2 += $v; $g0 = $v / 2; } }\r\n";
    out << MainMotion(endless);
    return out;
  }

 private:
  // ---- units

  std::string Function(int index) {
    BeginUnit();
    inFunction_ = true;
    names_.all.push_back({"$p", Kind::kInt});
    names_.all.push_back({"$q", Kind::kInt});
    Text out;
    const std::string self = SelfCalls(index);
    selfCalling_ = !self.empty();
    selfIndex_ = selfCalling_ ? index : -1;
    selfBranches_ = 0;
    out << "function int F" << index << "(int $p, int $q) {\r\n" << self << Locals();
    // Half the functions calling themselves do little else (what the flat
    // code takes more often).
    out << Statements(Place{true, false, false, 0, 1}, !self.empty() && dice_.Chance(50) ? 0 : 2 + dice_.Below(4));
    out << "  return " << IntExpr(2) << ";\r\n}\r\n";
    functions_ = index + 1;
    selfCalling_ = false;
    selfIndex_ = -1;
    return out;
  }

  // A function of a loop over a counter of its own whose body tests the
  // counter (every comparison, at values its turns reach) to continue,
  // break or return from inside the loop.
  std::string LoopedFunction(int index) {
    BeginUnit();
    inFunction_ = true;
    names_.all.push_back({"$p", Kind::kInt});
    names_.all.push_back({"$q", Kind::kInt});
    Text out;
    out << "function int L" << index << "(int $p, int $q) {\r\n" << LoopedBody() << "}\r\n";
    looped_ = index + 1;
    return out;
  }

  // struct Walker: members $m0 and $m1, and Walk, whose loop reads and
  // stores them and the globals (a struct's function calls nothing).
  std::string Walker() {
    BeginUnit();
    inFunction_ = true;
    names_.all.push_back({"$m0", Kind::kInt});
    names_.all.push_back({"$m1", Kind::kInt});
    names_.all.push_back({"$p", Kind::kInt});
    Text out;
    out << "struct Walker {\r\n  int $m0 = " << dice_.Below(9) << ";\r\n  int $m1 = -2;\r\n";
    out << "function int Walk(int $p) {\r\n" << LoopedBody() << "}\r\n}\r\nWalker $st;\r\n";
    return out;
  }

  // "int $t = ...; <a loop>; return ...;" without divisions or calls (the
  // flat code leaves a call that may fail and loops to the trees).
  std::string LoopedBody() {
    safe_ = true;
    Text out;
    const std::string start = IntExpr(1);
    out << "  int $t = " << start << ";\r\n";
    names_.all.push_back({"$t", Kind::kInt});
    const int turns = 1 + dice_.Below(12);
    const size_t mark = names_.all.size();
    const std::string k = NewName("$k", Kind::kInt);
    const int form = dice_.Below(4);
    const bool up = form != 1;
    const std::string step = up ? (dice_.Chance(50) ? k + "++" : k + " += 1") : (dice_.Chance(50) ? "--" + k : k + " -= 1");
    Text body;
    // In a while or do loop the step comes first (a continue cannot skip
    // it); a for's continue goes to its step.
    if (form >= 2) body << "    " << step << ";\r\n";
    for (int n = 2 + dice_.Below(3); n > 0; --n) {
      const int roll = dice_.Below(100);
      const std::string test = CounterTest(k, up, turns, form >= 2);
      // (A for's continue goes to its step: a third of its tests.)
      const int continues = form < 2 ? 33 : form == 2 ? 20 : 0;
      if (roll < continues) {
        body << "    if (" << test << ") continue;\r\n";
      } else if (roll < continues + 15) {
        body << "    if (" << test << ") break;\r\n";
      } else if (roll < 60) {
        const std::string value = IntExpr(1);
        body << "    if (" << test << ") return ($t + " << value << ");\r\n";
      } else if (roll < 75) {
        const std::string joined = JoinedWithEffect(test);
        body << "    if " << joined << " $t += 1;\r\n";
      } else {
        const std::string value = IntExpr(2);
        body << "    " << dice_.Pick(Assignable()) << " += " << value << ";\r\n";
      }
    }
    const std::string inner = body;
    if (form == 0) {
      out << "  for (int " << k << " = 0; " << Head(k, true, turns, false) << "; " << step << ") {\r\n" << inner << "  }\r\n";
    } else if (form == 1) {
      out << "  int " << k << ";\r\n  for (" << k << " = " << turns << "; " << Head(k, false, turns, false) << "; " << step
          << ") {\r\n" << inner << "  }\r\n";
    } else if (form == 2) {
      out << "  int " << k << " = 0;\r\n  while (" << Head(k, true, turns, false) << ") {\r\n" << inner << "  }\r\n";
    } else {
      out << "  int " << k << " = 0;\r\n  do {\r\n" << inner << "  } while (" << Head(k, true, turns, true) << ")\r\n";
    }
    if (form == 0) names_.all.resize(mark);  // the for's own counter
    const std::string last = IntExpr(1);
    out << "  return ($t - " << last << ");\r\n";
    safe_ = false;
    return out;
  }

  // A loop's head over counter k that runs turns turns (up: from 0 by
  // ones, else from turns down to 0), written with any comparison. after:
  // a do loop's, tested after the step (its first turn always runs).
  std::string Head(const std::string& k, bool up, int turns, bool after) {
    const std::string t = std::to_string(turns);
    const std::string less = std::to_string(turns - 1);
    if (!up) {
      switch (dice_.Below(5)) {
        case 0: return k + " > 0";
        case 1: return k + " >= 1";
        case 2: return k + " != 0";
        case 3: return "0 < " + k;
        default: return "1 <= " + k;
      }
    }
    switch (dice_.Below(5)) {
      case 0: return k + " < " + t;
      case 1: return k + " <= " + less;
      case 2: return after && turns < 1 ? k + " < " + t : k + " != " + t;
      case 3: return t + " > " + k;
      default: return less + " >= " + k;
    }
  }

  // A comparison of counter k with a value its turns reach, by any
  // comparison (its equality holds on one turn). stepped: the step came
  // first in the body (an up counter is then 1 to turns).
  std::string CounterTest(const std::string& k, bool up, int turns, bool stepped) {
    const char* compare[] = {" < ", " > ", " <= ", " >= ", " == ", " != "};
    const int low = up ? (stepped ? 1 : 0) : 1;
    const int high = up ? (stepped ? turns : turns - 1) : turns;
    const int at = low + (high > low ? dice_.Below(high - low + 1) : 0);
    return Text() << "(" << k << compare[dice_.Below(6)] << at << ")";
  }

  // "(left && right)" or "(left || right)" whose right side stores (an
  // increment, an assignment), calls or divides: the trees evaluate both
  // sides whatever the left gives.
  std::string JoinedWithEffect(const std::string& left) {
    const char* compare[] = {" < ", " > ", " <= ", " >= ", " == ", " != "};
    const std::string join = dice_.Chance(50) ? " && " : " || ";
    const std::vector<std::string> assignable = Assignable();
    Text right;
    const int roll = dice_.Below(100);
    if (roll < 35 || assignable.empty()) {
      const std::string v = assignable.empty() ? "$g0" : dice_.Pick(assignable);
      const std::string op = dice_.Chance(50) ? "++" : "--";
      right << "(" << (dice_.Chance(50) ? "(" + v + op + ")" : "(" + op + v + ")");
    } else if (roll < 65) {
      const std::string v = dice_.Pick(assignable);
      const std::string value = IntExpr(1);
      right << "((" << v << " = " << value << ")";
    } else if (roll < 85 && !safe_ && branchCalls_ && (CanCallInLoop() || CanCall())) {
      right << "(" << AnyCall();
    } else if (roll < 85 && !safe_ && CanCallInLoop()) {
      right << "(" << LoopCall();
    } else if (!safe_) {
      const std::string numerator = IntExpr(0);
      right << "((" << numerator << " / (" << dice_.Pick(names_.Of(Kind::kInt)) << " - " << IntExpr(0) << "))";
    } else {
      const std::string v = dice_.Pick(assignable);
      right << "((" << v << " += 1)";
    }
    right << compare[dice_.Below(6)] << dice_.Below(5) << ")";
    return Text() << "(" << left << join << std::string(right) << ")";
  }

  std::string Motion(int index) {
    BeginUnit();
    names_.all.push_back({"$v", Kind::kInt});
    Text out;
    out << "motion M" << index << "(int $v) {\r\n";
    // A local named like a global hides it in this motion only.
    if (dice_.Chance(30)) {
      out << "  int $g1 = " << IntExpr(1) << ";\r\n";
      names_.all.push_back({"$g1", Kind::kInt});
    }
    out << Locals() << Statements(Place{false, false, false, 0, 1}, 2 + dice_.Below(3)) << "}\r\n";
    motions_ = index + 1;
    return out;
  }

  // Now and then a function starts by calling itself with a first argument
  // one or two smaller while it is above 0 and below a bound: a few levels
  // (once, after a value held across the call, or twice), or up to 300
  // (beyond the calls' depth limit when called with one above 256).
  std::string SelfCalls(int index) {
    deep_.resize(static_cast<size_t>(index) + 1, false);
    if (!dice_.Chance(40)) return "";
    const bool deep = dice_.Chance(25);
    deep_[static_cast<size_t>(index)] = deep;
    const std::string f = "F" + std::to_string(index);
    Text out;
    out << "  int $r = 0;\r\n  if ($p > 0) {\r\n    if ($p < " << (deep ? 300 : 6) << ") {\r\n      $r = ";
    if (branchCalls_ && !deep && dice_.Chance(60)) {
      // The call in a branch of ?: (taken or not), or on the right of &&
      // or || (evaluated whatever the left gives).
      const std::string call = Text() << f << "(($p - 1), " << IntExpr(1) << ")";
      const std::string cond = BoolExpr(1);
      const std::string other = IntExpr(1);
      switch (dice_.Below(5)) {
        case 0: out << "(" << cond << " ? " << call << " : " << other << ")"; break;
        case 1: out << "(" << cond << " ? " << other << " : " << call << ")"; break;
        case 2:
          out << "(($p < 2) ? $p : (" << f << "(($p - 1), $q) + " << f << "(($p - 2), $q)))";
          break;
        case 3: out << other << ";\r\n      if ((" << cond << " && (" << call << " > 2))) { $r += 1; }\r\n      $r += 0"; break;
        default: out << other << ";\r\n      if ((" << cond << " || (" << call << " < 2))) { $r -= 1; }\r\n      $r += 0"; break;
      }
    } else if (!deep && dice_.Chance(50)) {
      out << "(" << f << "(($p - 1), " << IntExpr(1) << ") + " << f << "(($p - 2), " << IntExpr(1) << "))";
    } else {
      out << "(" << IntExpr(1) << " + " << f << "(($p - 1), " << IntExpr(1) << "))";
    }
    out << ";\r\n    }\r\n  }\r\n";
    names_.all.push_back({"$r", Kind::kInt});
    return out;
  }

  // A function whose loop never ends, for Main to call (stores the flat
  // code takes).
  std::string Spin() {
    Text out;
    out << "function int Spin(int $p) {\r\n  int $q = $p;\r\n  while (true) {\r\n    $pass += 1;\r\n";
    out << "    $q += $pass;\r\n";
    out << (dice_.Chance(50) ? "    if ($q > 1000) $q -= 2000;\r\n" : "    $g2 = $q / 3;\r\n");
    out << "  }\r\n  return $q;\r\n}\r\n";
    return out;
  }

  std::string MainMotion(Endless endless) {
    BeginUnit();
    Text out;
    out << "motion Main() {\r\n" << Locals();
    if (holdings_) out << HoldingFill();
    if (endless == Endless::kNo) {
      out << Statements(Place{false, false, false, 0, 1}, 3 + dice_.Below(4));
    } else {
      // An endless program goes straight to its loop (nothing on the way
      // may end it first), after a few entries, so that the box falls at
      // another place of a turn.
      for (int k = dice_.Below(4); k > 0; --k) out << "  operate $g3 += 1;\r\n";
      if (endless == Endless::kFunction) {
        out << "  operate $g1 = Spin($g0);\r\n";
      } else if (endless == Endless::kFunctionCalls) {
        // From a loop: the function's call is the loop's flat code.
        out << "  int $e = 0;\r\n  while ($e < 3) { operate { $g1 += Spin($g0); $e += 1; } }\r\n";
      } else if (endless == Endless::kMotionCalls) {
        out << "  while (true) { operate $pass += 1; call Tick(v = $pass); }\r\n";
      } else {
        out << "  while (true) { operate { $pass += 1; $g0 += $pass; } ";
        out << (dice_.Chance(50) ? "operate $g2++; " : "") << "}\r\n";
      }
    }
    // The locals end up in a global, so that they are compared too.
    Text fold;
    for (const auto& [name, kind] : names_.all) {
      if (kind == Kind::kInt && name.rfind("$a", 0) == 0) fold << "$g2 += " << name << "; ";
    }
    const std::string folded = fold;
    if (!folded.empty()) out << "  operate { " << folded << "}\r\n";
    out << "}\r\n";
    return out;
  }

  void BeginUnit() {
    names_ = globals_;
    next_ = 0;
    inFunction_ = false;
  }

  std::string NewName(const char* stem, Kind kind) {
    const std::string name = stem + std::to_string(next_++);
    names_.all.push_back({name, kind});
    return name;
  }

  // Locals declared at the start of a unit (each declared once its value
  // is made: it cannot read itself).
  std::string Locals() {
    Text out;
    for (int k = dice_.Below(3); k >= 0; --k) {
      const std::string value = IntExpr(1);
      out << "  int " << NewName("$a", Kind::kInt) << " = " << value << ";\r\n";
    }
    if (dice_.Chance(40)) {
      const std::string value = FloatExpr(1);
      out << "  float " << NewName("$x", Kind::kFloat) << " = " << value << ";\r\n";
    }
    return out;
  }

  // ---- statements

  std::string Statements(const Place& at, int count) {
    Text out;
    const size_t mark = names_.all.size();
    for (int k = 0; k < count; ++k) out << Statement(at);
    names_.all.resize(mark);
    return out;
  }

  static std::string Indent(const Place& at) { return std::string(static_cast<size_t>(2 * at.depth), ' '); }

  // A local declared in a block (a scope of its own).
  std::string Declaration(const Place& at) {
    const std::string value = IntExpr(2);
    return Text() << Indent(at) << "int " << NewName("$a", Kind::kInt) << " = " << value << ";\r\n";
  }

  std::string Statement(const Place& at) {
    const bool canNest = at.depth < 4 && at.loops < 3 && !hot_;
    // Now and then a switch (in a long loop too, with plain statements in
    // its cases).
    if (at.depth < 4 && dice_.Chance(6)) return SwitchStatement(at);
    // A local struct (made anew every turn of the loops around it).
    if (holdings_ && !safe_ && dice_.Chance(5)) return StructDeclaration(at);
    const int roll = dice_.Below(100);
    if (!at.function) return MotionStatement(at, roll, canNest);
    if (roll < 40 || !canNest) return Text() << Indent(at) << Simple() << ";\r\n";
    if (roll < 55) return IfStatement(at);
    if (roll < 75) return Loop(at);
    if (roll < 85 && at.inLoop) {
      return Text() << Indent(at) << "if (" << BoolExpr(1) << ") " << LoopExit(at) << "\r\n";
    }
    if (roll < 90) return Declaration(at);
    if (roll < 95 && inFunction_) {
      return Text() << Indent(at) << "if (" << BoolExpr(1) << ") return " << IntExpr(1) << ";\r\n";
    }
    return Text() << Indent(at) << Simple() << ";\r\n";
  }

  std::string MotionStatement(const Place& at, int roll, bool canNest) {
    if (holdings_ && canNest && dice_.Chance(15)) return ElementLoop(at);
    if (roll >= 96 && at.depth < 4 && dice_.Chance(50)) return SwitchStatement(at);
    if (roll < 35 || !canNest) {
      // Plain statements (a loop now and then) in an operate block.
      Place inner = at;
      inner.function = true;
      ++inner.depth;
      Text out;
      out << Indent(at) << "operate {\r\n";
      const size_t mark = names_.all.size();
      for (int k = 1 + dice_.Below(3); k > 0; --k) {
        if (dice_.Chance(80) || !canNest) {
          out << Indent(inner) << Simple() << ";\r\n";
        } else {
          out << Statement(inner);
        }
      }
      names_.all.resize(mark);
      return out << Indent(at) << "}\r\n";
    }
    if (roll < 45) return Text() << Indent(at) << "operate " << Simple() << ";\r\n";
    if (roll < 60) return IfStatement(at);
    if (roll < 78) return Loop(at);
    if (roll < 88 && motions_ > 0 && CanCall()) {
      return Text() << Indent(at) << "call M" << dice_.Below(motions_) << "(v = " << IntExpr(1) << ");\r\n";
    }
    if (roll < 93 && at.inLoop) {
      return Text() << Indent(at) << "if (" << BoolExpr(1) << ") { " << LoopExit(at) << " }\r\n";
    }
    if (roll < 96) return Declaration(at);
    return Text() << Indent(at) << "if (" << BoolExpr(1) << ") { return; }\r\n";
  }

  // A switch over an int (now and then a string) with a few constant
  // cases, some of another type (which never match), and now and then a
  // default. A switch refuses break and continue in its cases.
  // value: a text variable to switch over (else an expression is made).
  std::string SwitchStatement(const Place& at, const std::string& value = "") {
    const bool text = !value.empty() || dice_.Chance(40);
    Place inner = at;
    inner.inLoop = false;
    Text out;
    out << Indent(at) << "switch (" << (!value.empty() ? value : text ? StringExpr() : IntExpr(2)) << ") {\r\n";
    std::vector<std::string> constants =
        text ? std::vector<std::string>{"\"a\"", "\"bc\"", "\"ad\"", "\"ab\"", "\"\"", "1", "\"abd\"", "\"b\""}
             : std::vector<std::string>{"0", "1", "2", "3", "-1", "7", "100", "\"1\"", "1.0", "true"};
    for (int k = 1 + dice_.Below(4); k > 0 && !constants.empty(); --k) {
      const size_t pick = static_cast<size_t>(dice_.Below(static_cast<int>(constants.size())));
      const std::string constant = constants[pick];
      constants.erase(constants.begin() + static_cast<std::ptrdiff_t>(pick));
      out << Indent(inner) << "  case " << constant << ": " << Block(inner, dice_.Below(3)) << "\r\n";
    }
    if (dice_.Chance(60)) out << Indent(inner) << "  default: " << Block(inner, 1 + dice_.Below(2)) << "\r\n";
    return out << Indent(at) << "}\r\n";
  }

  // break or continue (a do loop's continue would skip its condition: a
  // loop that met it every turn would never end).
  std::string LoopExit(const Place& at) { return dice_.Chance(50) || at.inDo ? "break;" : "continue;"; }

  // "{", count statements one level in, "}".
  std::string Block(const Place& at, int count, const std::string& first = "") {
    Place inner = at;
    ++inner.depth;
    return Text() << "{\r\n" << first << Statements(inner, count) << Indent(at) << "}";
  }

  std::string IfStatement(const Place& at) {
    Text out;
    out << Indent(at) << "if (" << BoolExpr(2) << ") " << Block(at, 1 + dice_.Below(3));
    if (dice_.Chance(50)) out << " else " << Block(at, 1 + dice_.Below(2));
    return out << "\r\n";
  }

  // A loop over a counter of its own, a few turns (now and then a few
  // hundred, so that the flat code has a loop worth running).
  std::string Loop(const Place& at) {
    // A long loop's body is plain statements (no calls, no loops): the
    // turns of the loops around a statement (weight_) stay under 64, so
    // that a program runs in well under a million passes.
    const bool hot = weight_ == 1 && dice_.Chance(20);
    const int turns = hot ? 100 + dice_.Below(400) : dice_.Below(std::min(9, 64 / weight_ + 1));
    // Most long loops are plain: stores of ints and floats with a "+= 1"
    // step, the loops the flat code takes.
    const bool plain = hot && dice_.Chance(70);
    const int outerWeight = weight_;
    const bool outerHot = hot_;
    const bool outerPlain = plain_;
    weight_ *= std::max(turns, 1);
    hot_ = hot_ || hot;
    plain_ = plain_ || plain;
    Place inner = at;
    inner.inLoop = true;
    ++inner.loops;
    const int count = 1 + dice_.Below(3);
    const size_t mark = names_.all.size();
    const std::string k = NewName("$k", Kind::kInt);
    const int form = dice_.Below(4);
    inner.inDo = form == 3;
    const int stepForm = dice_.Below(3);
    const std::string step = plain || stepForm == 2 ? k + " += 1" : stepForm == 0 ? k + "++" : "++" + k;
    // The counter's step comes first in while and do bodies, so that a
    // continue cannot skip it.
    const std::string first = Text() << Indent(at) << (at.function ? "  " : "  operate ") << step << ";\r\n";
    // Now and then the body starts by testing the counter against a value
    // its turns reach (any comparison: its equality holds on one turn), or
    // by a condition joined with one that stores, calls or divides.
    const auto tests = [&](bool up, bool stepped) -> std::string {
      if (!dice_.Chance(60)) return "";
      std::string test = CounterTest(k, up, turns, stepped);
      if (dice_.Chance(40)) test = JoinedWithEffect(test);
      Place then = inner;
      ++then.depth;
      const std::string store = Simple();
      return Text() << Indent(then) << "if " << test << (at.function ? " " : " { operate ") << store
                    << (at.function ? ";" : "; }") << "\r\n";
    };
    // Now and then the body reads the variant and then gives it a float on
    // even turns and an int on odd ones: its kind changes from turn to turn.
    const auto flip = [&]() -> std::string {
      if (!dice_.Chance(30)) return "";
      Place then = inner;
      ++then.depth;
      const std::string v = dice_.Pick(Assignable());
      const std::string f = FloatExpr(1);
      const std::string i = IntExpr(1);
      const std::string op = at.function ? "" : "operate ";
      return Text() << Indent(then) << op << v << " += Int($w0);\r\n"
                    << Indent(then) << "if (mod(" << k << ", 2) == 0) { " << op << "$w0 = " << f << "; } else { " << op
                    << "$w0 = " << i << "; }\r\n";
    };
    // Now and then the body gives $t0 one of two texts that may share their
    // first byte (by the counter's parity) and switches over it.
    const auto textSwitch = [&]() -> std::string {
      if (!dice_.Chance(20)) return "";
      Place then = inner;
      ++then.depth;
      const std::vector<std::string> texts = {"\"a\"", "\"ab\"", "\"ad\"", "\"abd\""};
      const std::string even = dice_.Pick(texts);
      const std::string odd = dice_.Pick(texts);
      const std::string op = at.function ? "" : "operate ";
      return Text() << Indent(then) << "if (mod(" << k << ", 2) == 0) { " << op << "$t0 = " << even << "; } else { "
                    << op << "$t0 = " << odd << "; }\r\n"
                    << SwitchStatement(then, "$t0");
    };
    const auto extras = [&](bool up, bool stepped) -> std::string {
      const std::string a = tests(up, stepped);
      const std::string b = flip();
      return a + b + textSwitch();
    };
    Text out;
    switch (form) {
      case 0: {  // for declaring its counter
        const std::string head = Head(k, true, turns, false);
        out << Indent(at) << "for (int " << k << " = 0; " << head << "; " << step << ") "
            << Block(inner, count, extras(true, false));
        names_.all.resize(mark);  // the counter is the loop's own
        break;
      }
      case 1: {  // for over a counter declared before it, counting down
        const std::string down = plain ? k + " -= 1" : dice_.Chance(50) ? "--" + k : k + "--";
        out << Indent(at) << "int " << k << ";\r\n";
        const std::string head = Head(k, false, turns, false);
        out << Indent(at) << "for (" << k << " = " << turns << "; " << head << "; " << down << ") "
            << Block(inner, count, extras(false, false));
        break;
      }
      case 2: {  // while, its condition now and then joined with another
        out << Indent(at) << "int " << k << " = 0;\r\n";
        std::string condition = Head(k, true, turns, false);
        if (dice_.Chance(30)) condition = Text() << "(" << condition << ") && " << BoolExpr(1);
        out << Indent(at) << "while (" << condition << ") " << Block(inner, count, first + extras(true, true));
        break;
      }
      default: {  // do ... while
        out << Indent(at) << "int " << k << " = 0;\r\n";
        const std::string body = Block(inner, count, first + extras(true, true));
        out << Indent(at) << "do " << body << " while (" << Head(k, true, turns, true) << ")";
        break;
      }
    }
    weight_ = outerWeight;
    hot_ = outerHot;
    plain_ = outerPlain;
    return out << "\r\n";
  }

  // An assignment, an increment or a call, without its ";".
  std::string Simple() {
    // A call of a looped function or the struct's function from a loop.
    if (weight_ > 1 && CanCallInLoop() && dice_.Chance(12)) {
      const std::string v = dice_.Pick(Assignable());
      return Text() << v << " += " << LoopCall();
    }
    if (holdings_ && !safe_ && dice_.Chance(plain_ ? 15 : 30)) return HoldingStatement();
    // The variant now and then takes an int, now and then a float.
    if (!safe_ && dice_.Chance(5)) return Text() << "$w0 = " << (dice_.Chance(50) ? IntExpr(1) : FloatExpr(1));
    // Plain: int and float stores only.
    const int roll = plain_ ? (dice_.Chance(60) ? dice_.Below(40) : 55 + dice_.Below(15)) : dice_.Below(100);
    const char* assign[] = {" = ", " += ", " -= ", " *= ", " /= "};
    if (roll < 40) {
      const int op = dice_.Below(5);
      return Text() << dice_.Pick(Assignable()) << assign[op] << (op == 4 ? IntDivisor(2) : IntExpr(2));
    }
    if (roll < 55) {
      const std::string v = dice_.Pick(Assignable());
      const std::string op = dice_.Chance(50) ? "++" : "--";
      return dice_.Chance(50) ? v + op : op + v;
    }
    if (roll < 70) {
      const int op = dice_.Below(5);
      return Text() << dice_.Pick(names_.Of(Kind::kFloat)) << assign[op] << (op == 4 ? FloatDivisor(2) : FloatExpr(2));
    }
    if (roll < 78) return Text() << dice_.Pick(names_.Of(Kind::kString)) << " = " << StringExpr();
    if (roll < 84) return Text() << dice_.Pick(names_.Of(Kind::kBool)) << " = " << BoolExpr(2);
    if (roll < 92 && functions_ > 0 && CanCall()) return Call();
    return Text() << dice_.Pick(Assignable()) << " += " << IntExpr(3);
  }

  // Int variables a statement may change: not the loop counters, so that
  // every loop ends.
  std::vector<std::string> Assignable() {
    std::vector<std::string> out;
    for (const auto& [name, k] : names_.all) {
      if (k == Kind::kInt && name.rfind("$k", 0) != 0) out.push_back(name);
    }
    return out;
  }

  // Calls stand where few turns repeat them: in a function only outside
  // its loops (a chain of calls in loops would multiply their turns).
  bool CanCall() const { return !safe_ && !hot_ && weight_ <= (inFunction_ ? 1 : 8); }

  // Calls of the looped functions and the struct's function (whose loops
  // run a dozen turns at most) stand in loops too, but not in a function
  // that calls itself (its calls would multiply them).
  bool CanCallInLoop() const { return !safe_ && looped_ > 0 && !selfCalling_ && weight_ <= 512; }

  std::string Operand() {
    return dice_.Chance(30) ? std::to_string(dice_.Below(15) - 3) : dice_.Pick(names_.Of(Kind::kInt));
  }

  std::string LoopCall() {
    if (holdings_ && dice_.Chance(40)) {
      // The struct's functions on other instances, a function whose local
      // struct is made anew at every level of its calls, one that changes
      // the containers.
      switch (dice_.Below(7)) {
        case 0: return Text() << "$su.Walk(" << Operand() << ")";
        case 1: return Text() << "$s0.Add(" << Operand() << ")";
        case 2: return Text() << "$s1.Add(" << Operand() << ")";
        case 3: return Text() << "R" << dice_.Below(recursive_) << "(mod(" << Operand() << ", 4))";
        case 4: {
          // Both instances' functions in one statement.
          const std::string a = Operand();
          return Text() << "($s0.Add(" << a << ") - $s1.Add(" << Operand() << "))";
        }
        case 5: {
          const std::string a = Operand();
          return Text() << "($st.Walk(" << a << ") + $su.Walk(" << Operand() << "))";
        }
        default: return Text() << (dice_.Chance(50) ? "C0(" : "V0(") << Operand() << ")";
      }
    }
    if (dice_.Chance(30)) return Text() << "$st.Walk(" << Operand() << ")";
    const int f = dice_.Below(looped_);
    const std::string p = Operand();
    return Text() << "L" << f << "(" << p << ", " << Operand() << ")";
  }

  std::string Call() {
    const int f = dice_.Below(functions_);
    // A function calling itself up to 300 deep: now and then from near the
    // depth limit.
    if (deep_[static_cast<size_t>(f)] && dice_.Chance(40)) {
      return Text() << "F" << f << "(" << (250 + dice_.Below(12)) << ", " << IntExpr(1) << ")";
    }
    return Text() << "F" << f << "(" << IntExpr(1) << ", " << IntExpr(1) << ")";
  }

  // ---- containers and structs (Extras::holdings)

  // The containers, struct S and its instances. Also throws the dice for
  // what Main fills the lists and maps with, and whether indices at and
  // past the ends come often.
  std::string HoldingGlobals() {
    edgy_ = dice_.Chance(30);
    // Lists and maps around 16 (a short one's elements are in a table).
    listLength_ = dice_.Below(25);
    mapKeys_ = 1 + dice_.Below(22);
    mapStep_ = dice_.Chance(25) ? 2 + dice_.Below(2) : 1;
    mapFrom_ = dice_.Chance(25) ? -3 : 0;
    Text out;
    out << "vector<int> $vi = {3, -1, 7, 0, 2};\r\nvector<float> $vf = {0.5, -1.25, 2.0, 8.0};\r\n"
        << "vector<string> $vs = {\"a\", \"ab\", \"\", \"b\"};\r\nvector<bool> $vb = {true, false, true};\r\n"
        << "list<int> $li;\r\nlist<float> $lf;\r\nlist<string> $ls;\r\n"
        << "map<int, int> $mi;\r\nmap<int, float> $mf;\r\nmap<int, string> $ms;\r\nmap<string, int> $ns;\r\n"
        << "set<int> $si;\r\nset<string> $ss;\r\n";
    // Add's loop over the members (flat code in a struct's function);
    // Mix changes a member of every kind.
    out << "struct S {\r\n  int $a = 1;\r\n  float $b = 0.5;\r\n  string $c = \"s\";\r\n  bool $d;\r\n"
        << "  vector<int> $e = {1, 2};\r\n  map<int, int> $fm;\r\n"
        << "  function int Add(int $k) {\r\n    int $j = 0;\r\n    while ($j < " << (1 + dice_.Below(6)) << ") {\r\n"
        << "      $a += $k;\r\n      $b += 0.25;\r\n"
        << (dice_.Chance(50) ? "      if ($a > 50) { $a -= 100; }\r\n" : "")
        << (dice_.Chance(30) ? "      if ($j == 2) { break; }\r\n" : "")
        << "      $j += 1;\r\n    }\r\n    return $a;\r\n  }\r\n"
        << "  function int Mix(int $k) {\r\n    $a += $k;\r\n    $c = ($c + \"x\");\r\n    $d = !$d;\r\n"
        << "    $e.push_back($k);\r\n    $fm.insert(mod($k, 4), $a);\r\n"
        << "    return ($a + $e.size());\r\n  }\r\n"
        // Own's loop over the struct's own list and set (the trees reach
        // them through the instance the function runs on).
        << "  list<int> $fl;\r\n  set<int> $fs;\r\n"
        << "  function int Own(int $k) {\r\n    int $j = 0;\r\n    while ($j < " << (1 + dice_.Below(5)) << ") {\r\n"
        << "      $fl.push_back(($k + $j));\r\n      $fs.insert(mod(($k + ($j * 7)), 11));\r\n"
        << "      if ($fl.size() > 5) { $fl.pop_front(); }\r\n      $j += 1;\r\n    }\r\n"
        << "    return (($fl.size() + $fs.size()) + $fl.front());\r\n  }\r\n}\r\n"
        << "S $s0;\r\nS $s1;\r\nvector<S> $vS;\r\n";
    return out;
  }

  // Main's start: the lists of listLength_ elements, the maps of mapKeys_
  // keys (mapFrom_, mapFrom_ + mapStep_, ...), $ns's "k0" on as many more
  // (past the size where a map's string keys are indexed, for the larger
  // counts), a vector of two structs.
  std::string HoldingFill() {
    const std::string key = Text() << "(" << mapFrom_ << " + ($fill * " << mapStep_ << "))";
    Text out;
    out << "  int $fill = 0;\r\n  while ($fill < " << listLength_ << ") { operate { $li.push_back(($fill * 3)); "
        << "$lf.push_back((Float($fill) * 0.5)); $ls.push_back(($t0 + \"l\")); $si.insert(($fill * 2)); "
        << "$ss.insert(($t0 + String($fill))); $fill += 1; } }\r\n"
        << "  operate { $fill = 0; }\r\n  while ($fill < " << mapKeys_ << ") { operate { $mi.insert(" << key
        << ", ($fill * 7)); $mf.insert(" << key << ", 0.25); $ms.insert(" << key << ", \"m\"); "
        << "$ns.insert((\"k\" + String($fill)), $fill); $fill += 1; } }\r\n"
        << "  operate { $ns.insert(\"a\", 1); $ns.insert(\"ab\", 2); $ns.insert(\"b\", 3); $vS.push_back($s0); "
        << "$vS.push_back($s1); $vS[1].a = 5; $s1.a = 9; }\r\n";
    return out;
  }

  // A function calling itself (a few levels) whose local struct is made
  // anew at every level: a loop adds to its members before the call and
  // after it, or a struct local to a loop's body is made anew every turn.
  std::string RecursiveStruct(int index) {
    const std::string f = "R" + std::to_string(index);
    Text out;
    out << "function int " << f << "(int $p) {\r\n  S $l;\r\n  int $j = 0;\r\n  int $s = 0;\r\n";
    out << "  while ($j < " << (1 + dice_.Below(5)) << ") {\r\n";
    if (dice_.Chance(40)) {
      out << "    S $n;\r\n    $n.a += ($j + $p);\r\n    $s += $n.a;\r\n";
    }
    out << "    $l.a += ($j + $p);\r\n" << (dice_.Chance(50) ? "    $l.b += 0.5;\r\n" : "");
    const bool inLoop = dice_.Chance(30);
    const std::string call = Text() << "    if ($p > 0) { if ($p < 5) { $l.a += (" << f << "(($p - 1)) * "
                                    << (1 + dice_.Below(3)) << "); } }\r\n";
    if (inLoop) out << "    if ($j == 0) {\r\n  " << call << "    }\r\n";
    out << "    $j += 1;\r\n  }\r\n";
    if (!inLoop) out << call;
    out << "  $j = 0;\r\n  while ($j < " << dice_.Below(4) << ") { $l.a += 1; $l.e[0] += $j; $j += 1; }\r\n";
    if (dice_.Chance(50)) out << "  $g2 += $l.a;\r\n";
    out << "  return ($l.a + $s + $l.e[0]);\r\n}\r\n";
    return out;
  }

  // C0: a function that changes the containers (a list at its front, a
  // map's entry erased and inserted again, vectors, a struct's member),
  // called from loops that read them.
  std::string Changer() {
    BeginUnit();
    inFunction_ = true;
    names_.all.push_back({"$p", Kind::kInt});
    Text out;
    out << "function int C0(int $p) {\r\n";
    for (int n = 1 + dice_.Below(4); n > 0; --n) {
      switch (dice_.Below(7)) {
        case 0: out << "  $li.push_front($p);\r\n"; break;
        case 1: out << "  $li.pop_front();\r\n"; break;
        case 2: {
          const std::string k = Key();
          out << "  $mi.erace(" << k << ");\r\n  $mi.insert(" << Key() << ", $p);\r\n  $mi.insert(" << k << ", ($p + 1));\r\n";
          break;
        }
        case 3: out << "  $vi[" << VIdx("$vi") << "] += $p;\r\n"; break;
        case 4:
          out << "  $s0.a += $p;\r\n  $vS[0].a -= $p;\r\n";
          if (dice_.Chance(50)) out << "  $vS[" << SIdx() << "].b *= 0.5;\r\n  $vS[" << SIdx() << "].d = ($p > 1);\r\n";
          break;
        case 5: out << "  $mi.insert(" << Key() << ", $p);\r\n"; break;
        default: out << "  $li.erace(" << LIdx() << ");\r\n  $li.push_back($p);\r\n"; break;
      }
    }
    out << "  return ($li.size() + $p);\r\n}\r\n";
    // V0: a loop over the vector's struct elements (their members of each
    // scalar kind read and stored, the count read from the vector), now and
    // then one element past either end.
    const std::string from = dice_.Chance(20) ? "-1" : "0";
    const std::string to = dice_.Chance(20) ? "($n + 1)" : "$n";
    out << "function int V0(int $p) {\r\n  int $n = $vS.size();\r\n  int $t = 0;\r\n"
        << "  for (int $q = " << from << "; $q < " << to << "; $q++) {\r\n    $vS[$q].a += ($p + $q);\r\n"
        << "    $vS[$q].b -= ($vS[$q].b * 0.25);\r\n    $vS[$q].d = ($vS[$q].a > 3);\r\n"
        << "    $t += ($vS[$q].d ? $vS[$q].a : 1);\r\n  }\r\n  return $t;\r\n}\r\n";
    out << "function int E0(int $k, int $o, int $v) {\r\n  $mi.erace($k);\r\n  $mi.insert($o, $v);\r\n"
        << "  $mi.insert($k, ($v + 1));\r\n  return $mi.size();\r\n}\r\n";
    // Z0: the vectors resized and cleared by a called function (the trees).
    out << "function int Z0(int $k) {\r\n  $vi.resize((3 + mod((mod($k, 9) + 9), 9)));\r\n"
        << "  $vf.resize((4 + mod((mod($k, 5) + 5), 5)));\r\n  if (mod($k, 4) == 0) { $vb.clear(); $vb.resize(3); }\r\n"
        << "  return ($vi.size() + $vf.size());\r\n}\r\n";
    return out;
  }

  // An index of vector v: mostly in its first three places (every vector
  // has them), now and then at or past either end.
  std::string VIdx(const std::string& v) {
    if (dice_.Below(1000) < (edgy_ ? 250 : 4)) {
      // A loop's counter going below 0 or past the end turn by turn.
      std::vector<std::string> counters;
      for (const auto& [name, kind] : names_.all) {
        if (kind == Kind::kInt && name.rfind("$k", 0) == 0) counters.push_back(name);
      }
      if (!counters.empty() && dice_.Chance(60)) {
        const std::string k = dice_.Pick(counters);
        return dice_.Chance(70) ? Text() << "(" << dice_.Below(3) << " - " << k << ")"
                                : Text() << "(" << k << " + " << (1 + dice_.Below(3)) << ")";
      }
      switch (dice_.Below(8)) {
        case 0: return v + ".size()";
        case 1: return "(" + v + ".size() - 1)";
        case 2: return "-1";
        case 3: return "(0 - 2)";
        case 4: return "(-2147483647 - 1)";
        case 5: return "(" + v + ".size() + 1)";
        case 6: return "0";
        default: return "(0 - " + v + ".size())";
      }
    }
    if (dice_.Chance(50)) return std::to_string(dice_.Below(3));
    return Text() << "mod((mod(" << dice_.Pick(names_.Of(Kind::kInt)) << ", 3) + 3), 3)";
  }

  // A position in a list (past its end it gives the element type's
  // default, not an error).
  std::string LIdx() {
    if (dice_.Below(100) < (edgy_ ? 15 : 4)) {
      switch (dice_.Below(4)) {
        case 0: return "-1";
        case 1: return "$li.size()";
        case 2: return "($li.size() - 1)";
        default: return "(-2147483647 - 1)";
      }
    }
    if (dice_.Chance(50)) return std::to_string(dice_.Below(26));
    return Text() << "mod((mod(" << dice_.Pick(names_.Of(Kind::kInt)) << ", 24) + 24), 24)";
  }

  // A key of the int maps: mostly one Main put there (or one beside them).
  std::string Key() {
    if (dice_.Chance(50)) return std::to_string(mapFrom_ + mapStep_ * dice_.Below(mapKeys_ + 1));
    return Text() << "(" << mapFrom_ << " + (" << mapStep_ << " * mod((mod(" << dice_.Pick(names_.Of(Kind::kInt))
                  << ", " << mapKeys_ << ") + " << mapKeys_ << "), " << mapKeys_ << ")))";
  }
  std::string StrKey() { return dice_.Pick(std::vector<std::string>{"\"a\"", "\"ab\"", "\"b\"", "\"c\"", "$t0"}); }

  // A struct: a global instance or a local one.
  std::string StructName() { return dice_.Pick(names_.Of(Kind::kStruct)); }
  // An index of $vS: mostly one of the two elements Main puts there, now
  // and then at or past either end.
  std::string SIdx() {
    if (dice_.Below(1000) < (edgy_ ? 40 : 3)) {
      return dice_.Pick(std::vector<std::string>{"$vS.size()", "-1", "($vS.size() - 1)", "(0 - $vS.size())",
                                                 "($vS.size() + 1)"});
    }
    return std::to_string(dice_.Below(2));
  }

  // A motion's loop over a counter of its own reading and storing elements
  // and members (the flat code takes such a loop), at indices that follow
  // the counter (now and then below 0 or past the end), with now and then
  // a statement changing the containers between two runs of it.
  std::string ElementLoop(const Place& at) {
    const size_t mark = names_.all.size();
    const std::string k = NewName("$k", Kind::kInt);
    const int turns = 2 + dice_.Below(dice_.Chance(20) ? 200 : 6);
    const auto index = [&](const std::string& v) -> std::string {
      if (dice_.Below(100) < (edgy_ ? 30 : 3)) {
        if (dice_.Chance(20)) return Text() << "(" << k << " * -65536)";
        if (dice_.Chance(60)) return Text() << "(" << dice_.Below(3) << " - " << k << ")";
        return Text() << "(" << k << " + " << dice_.Below(3) << ")";
      }
      if (dice_.Chance(30)) return VIdx(v);
      return Text() << "mod(" << k << ", 3)";
    };
    const auto listIndex = [&]() -> std::string {
      if (dice_.Chance(50)) return LIdx();
      return Text() << "(" << k << (dice_.Chance(50) ? " - " : " + ") << dice_.Below(20) << ")";
    };
    Text body;
    const std::string in = Indent(at) + "  ";
    body << in << "operate " << k << " += 1;\r\n";
    // A key of $ns (one Main put there, or one it lacks).
    const auto strKey = [&]() -> std::string {
      if (dice_.Chance(20)) return Text() << "(\"k\" + String(mod(" << k << ", 29)))";
      return StrKey();
    };
    // A vector's new size: mostly past the three places the indices
    // reach, up to past a short table's 16, now and then at 0 or below
    // (a negative size counts as 0), or following the counter from -3 to
    // 20 and again.
    const auto newSize = [&]() -> std::string {
      if (dice_.Chance(20)) return Text() << "(mod(" << k << ", 24) - 3)";
      if (dice_.Below(100) < (edgy_ ? 30 : 8)) {
        return dice_.Pick(std::vector<std::string>{"0", "-1", "1", "(-2147483647 - 1)", "(0 - " + k + ")"});
      }
      if (dice_.Chance(20)) return Text() << "(" << k << " + 3)";
      return std::to_string(3 + dice_.Below(18));
    };
    for (int n = 1 + dice_.Below(4); n > 0; --n) {
      Text statement;
      switch (dice_.Below(21)) {
        case 0: statement << "$g2 += $vi[" << index("$vi") << "];"; break;
        case 1: statement << "$vi[" << index("$vi") << "] += " << k << ";"; break;
        case 2: statement << "$vf[" << index("$vf") << "] *= 0.5; $h0 += $vf[" << index("$vf") << "];"; break;
        case 3: statement << "$vb[" << index("$vb") << "] = (" << k << " > 2); $t0 = $vs[" << index("$vs") << "];"; break;
        case 4: statement << "$g3 += $li.at(" << listIndex() << ");"; break;
        case 5: statement << "$g0 += $mi.at(" << Key() << ");"; break;
        case 6: statement << StructName() << ".a += $vi[" << index("$vi") << "]; $h1 += " << StructName() << ".b;"; break;
        case 7:
          if (dice_.Chance(50)) {
            statement << "$vi[" << index("$vi") << "] = $vi[" << index("$vi") << "];";
            break;
          }
          // Members of the vector's struct elements of every kind.
          switch (dice_.Below(4)) {
            case 0: statement << "$vS[" << index("$vS") << "].a += " << k << "; $g2 += $vS[" << index("$vS") << "].a;"; break;
            case 1:
              statement << "$vS[" << index("$vS") << "].b *= 0.5; $h1 += $vS[" << index("$vS") << "].b * Float(" << k
                        << ");";
              break;
            case 2:
              statement << "$vS[" << index("$vS") << "].d = (" << k << " > 1); $b0 = $vS[" << index("$vS") << "].d;";
              break;
            default: statement << "$vS[" << index("$vS") << "].c = $t0; $g3 += $vS[" << index("$vS") << "].e[0];"; break;
          }
          break;
        case 8: {
          // Changed by the trees between two runs.
          const int what = dice_.Below(7);
          const std::string change = what == 0   ? Text() << "$li.push_front(" << k << ");"
                                     : what == 1 ? std::string("$li.pop_front();")
                                     : what == 2 ? Text() << "$vi.push_back(" << k << ");"
                                     : what == 3 ? std::string("$vS[0] = $s1;")
                                     : what == 4 ? std::string("$vS.push_back($s0);")
                                     : what == 5 ? Text() << "$g2 += Z0(" << k << ");"
                                                 : Text() << "$g1 += E0(" << Key() << ", " << Key() << ", " << k << ");";
          statement << change;
          break;
        }
        // The lists' and maps' methods: at both ends, past them (an
        // empty list's front, a position past a map's end), growing and
        // shrinking, keys erased and put back, new keys.
        case 10: statement << "$g3 += (($li.front() * 3) - $li.back()) + $li.size();"; break;
        case 11: {
          const int what = dice_.Below(8);
          statement << (what == 6   ? Text() << "$li.erace(" << listIndex() << ");"
                        : what == 7 ? std::string(dice_.Chance(20) ? "$li.clear();" : "$lf.clear();")
                        : what == 0 ? Text() << "$li.push_back(" << k << ");"
                        : what == 1 ? Text() << "$li.push_front((" << k << " * 2));"
                        : what == 2 ? std::string("$li.pop_front();")
                        : what == 3 ? std::string("$li.pop_back();")
                        : what == 4 ? Text() << "$lf.push_back((Float(" << k << ") * 0.5)); $h1 += $lf.back();"
                                    : Text() << "$h0 += ($lf.front() - $lf.at(" << listIndex() << "));");
          statement << " $g0 += $li.size();";
          break;
        }
        case 12: {
          const std::string key = dice_.Chance(30) ? Text() << "(" << k << " * 5)" : Key();
          statement << "$g1 += ($mi.IsExist(" << key << ") ? $mi.at(" << key << ") : ($mi.size() * 100));";
          break;
        }
        case 13: {
          const std::string key = dice_.Chance(40) ? Text() << "(" << k << " * 5)" : Key();
          if (dice_.Chance(4)) {
            statement << (dice_.Chance(50) ? "$mi.clear();" : "$ns.clear();") << " $g2 += $mi.size();";
          } else if (dice_.Chance(40)) {
            statement << "$mi.erace(" << key << "); $g2 += $mi.size();";
          } else {
            statement << "$mi.insert(" << key << ", (" << k << " + $g2)); $g2 += $mi.size();";
          }
          break;
        }
        case 14: {
          const std::string key = strKey();
          const int what = dice_.Below(3);
          if (what == 0) {
            statement << "$ns.insert(" << key << ", ($ns.IsExist(" << key << ") ? ($ns.at(" << key << ") + " << k
                      << ") : 1));";
          } else if (what == 1) {
            statement << "$ns.erace(" << key << ");";
          } else {
            statement << "$g3 += ($ns.IsExist(" << key << ") ? $ns.at(" << key << ") : -7);";
          }
          statement << " $g1 += $ns.size();";
          break;
        }
        case 15: {
          const std::string at = dice_.Chance(30) ? Text() << "(" << k << " - 2)" : std::to_string(dice_.Below(4));
          statement << "$g2 += $mi.key(" << at << ") + $mi.value(" << at << ") + $ns.value(" << at << ");";
          if (dice_.Chance(40)) statement << " $t0 = $ns.key(" << at << ");";
          break;
        }
        case 17: {
          // Containers as members of a global instance or of a vector's
          // element (now and then past the vector's end), and the struct's
          // function over its own containers on either.
          const std::string t = dice_.Chance(50) ? StructName() : Text() << "$vS[" << SIdx() << "]";
          // A key of a member's map (mostly one it holds: 0 to 5).
          const auto fmKey = [&]() -> std::string {
            if (dice_.Chance(70)) return Text() << "mod((" << k << " + " << dice_.Below(4) << "), 6)";
            return std::to_string(dice_.Below(7));
          };
          switch (dice_.Below(11)) {
            case 0: statement << t << ".fl.push_back(" << k << "); $g0 += " << t << ".fl.size();"; break;
            case 1: statement << t << ".fl.pop_front(); $g3 += (" << t << ".fl.front() - " << t << ".fl.back());"; break;
            case 2:
              statement << t << ".fs.insert(mod(" << k << ", 9)); $g1 += (" << t << ".fs.size() + " << t << ".fs.at("
                        << listIndex() << "));";
              break;
            case 3:
              statement << t << ".fs.erace(" << dice_.Below(4) << "); $g2 += (" << t << ".fs.IsExist(" << k
                        << ") ? 1 : " << t << ".fs.size());";
              break;
            case 4: statement << "$g2 += " << t << ".Own(" << k << ");"; break;
            // A member's list by position, its vector's elements stored
            // and counted, its map of int keys (keys it lacks, erased
            // ones), at and past either end.
            case 5:
              statement << "$g1 += (" << t << ".fl.at(" << listIndex() << ") + " << t << ".e.size()); " << t
                        << ".fl.push_front(" << k << ");";
              break;
            case 6:
              statement << t << ".e[" << index("$vi") << "] += " << k << "; $g3 += " << t << ".e[" << index("$vi")
                        << "];";
              break;
            case 7:
              statement << t << ".fm.insert(mod(" << k << ", 5), " << k << "); $g2 += (" << t << ".fm.IsExist("
                        << fmKey() << ") ? " << t << ".fm.at(" << fmKey() << ") : " << t << ".fm.size());";
              break;
            case 8:
              statement << t << ".fm.erace(mod(" << k << ", 3)); $g0 += " << t << ".fm.at(" << fmKey() << ");";
              break;
            case 9: {
              // The instance given another's values, or its containers
              // changed by its function (the trees), between two runs.
              const int what = dice_.Below(4);
              statement << (what == 0   ? std::string("$s0 = $s1;")
                            : what == 1 ? std::string("$vS[0] = $s0;")
                            : what == 2 ? Text() << "$g1 += " << t << ".Mix(" << k << ");"
                                        : Text() << t << ".fl.clear(); " << t << ".e.clear();");
              break;
            }
            default: statement << t << ".e.push_back(" << k << "); $g0 += " << t << ".e[" << index("$vi") << "];"; break;
          }
          break;
        }
        case 18: {
          // Sets of ints and strings, lists of strings.
          switch (dice_.Below(5)) {
            case 0: statement << "$si.insert((" << k << " * 3)); $g1 += ($si.size() + $si.at(" << listIndex() << "));"; break;
            case 1: statement << "$si.erace(" << listIndex() << "); $g2 += ($si.IsExist(" << k << ") ? " << k << " : -1);"; break;
            case 2: statement << "$ss.insert(($t0 + String(" << k << "))); $t0 = $ss.at(mod(" << k << ", 4)); $g0 += $ss.size();"; break;
            case 3: statement << "$ls.push_back($t0); $t0 = ($ls.front() + \"x\"); $ls.pop_front(); $g3 += $ls.size();"; break;
            default:
              statement << "$ss.erace(mod(" << k << ", 3)); $g1 += ($ss.IsExist($t0) ? 1 : (0 - $ss.size()));";
              break;
          }
          break;
        }
        case 20: {
          // Vectors resized and cleared (by the loop's flat code), then
          // read, stored and pushed onto; a member vector of a global
          // instance or of a vector's element.
          const std::string t = dice_.Chance(50) ? StructName() : Text() << "$vS[" << SIdx() << "]";
          switch (dice_.Below(7)) {
            case 0: statement << "$vi.resize(" << newSize() << "); $g1 += ($vi.size() + $vi[" << index("$vi") << "]);"; break;
            case 1: statement << "$vf.resize(" << newSize() << "); $vf[" << index("$vf") << "] += 0.5; $h0 += Float($vf.size());"; break;
            case 2: statement << "$vb.resize(" << newSize() << "); $b0 = $vb[" << index("$vb") << "];"; break;
            case 3:
              statement << (dice_.Chance(30) ? std::string("$vs.clear(); $vs.push_back($t0);")
                                             : Text() << "$vi.clear(); $vi.push_back(" << k << "); $vi.resize(" << newSize()
                                                      << "); $g3 += $vi.size();");
              break;
            case 4: statement << t << ".e.resize(" << newSize() << "); $g0 += " << t << ".e.size();"; break;
            case 5: statement << t << ".e.clear(); " << t << ".e.push_back(" << k << "); $g2 += " << t << ".e[0];"; break;
            default: statement << "$vf.clear(); $vf.resize(" << newSize() << "); $h1 += Float($vf.size());"; break;
          }
          break;
        }
        case 19:
          // Built-ins in a method's arguments and around its value.
          statement << "$g3 += $li.at(Int((Float(" << listIndex() << ") * 1.0))); $h0 += Float(($si.size() + $mi.at(Int(Float("
                    << Key() << ")))));";
          break;
        default: statement << "$g2 += $li.at(" << listIndex() << ") + $mi.at(" << Key() << ");"; break;
      }
      const std::string text = statement;
      body << in << "operate { " << text << " }\r\n";
    }
    const std::string inner = body;
    names_.all.resize(mark);
    return Text() << Indent(at) << "int " << k << " = 0;\r\n"
                  << Indent(at) << "while (" << k << " < " << turns << ") {\r\n" << inner << Indent(at) << "}\r\n";
  }

  std::string StructDeclaration(const Place& at) {
    return Text() << Indent(at) << "S " << NewName("$o", Kind::kStruct) << ";\r\n";
  }

  std::string HoldingInt(int depth) {
    switch (dice_.Below(12)) {
      case 0:
      case 1: return "$vi[" + VIdx("$vi") + "]";
      case 2: return "$li.at(" + LIdx() + ")";
      case 3: {
        const std::string k = Key();
        return "($mi.IsExist(" + k + ") ? $mi.at(" + k + ") : -1)";
      }
      case 4: return "$mi.at(" + Key() + ")";
      case 5: return StructName() + ".a";
      case 6: return "$vS[" + SIdx() + "].a";
      case 7:
        return dice_.Pick(std::vector<std::string>{"$vi.size()", "$li.size()", "$mi.size()", "$vS.size()", "$ns.size()"});
      case 8: {
        const std::string k = StrKey();
        return "($ns.IsExist(" + k + ") ? $ns.at(" + k + ") : 0)";
      }
      case 9: return StructName() + ".e[" + (dice_.Chance(90) ? std::to_string(dice_.Below(2)) : std::string("-1")) + "]";
      case 10:
        if (CanCall()) return Text() << StructName() << ".Mix(" << IntExpr(0) << ")";
        return "$li.front()";
      default: return Text() << "($vi[" << VIdx("$vi") << "] + " << IntExpr(depth - 1) << ")";
    }
  }

  std::string HoldingFloat() {
    switch (dice_.Below(5)) {
      case 0: return "$vf[" + VIdx("$vf") + "]";
      case 1: return "$lf.at(" + LIdx() + ")";
      case 2: {
        const std::string k = Key();
        return "($mf.IsExist(" + k + ") ? $mf.at(" + k + ") : 0.5)";
      }
      case 3: return StructName() + ".b";
      default: return "$vS[" + SIdx() + "].b";
    }
  }

  std::string HoldingString() {
    switch (dice_.Below(4)) {
      case 0: return "$vs[" + VIdx("$vs") + "]";
      case 1: return "$ls.at(" + LIdx() + ")";
      case 2: {
        const std::string k = Key();
        return "($ms.IsExist(" + k + ") ? $ms.at(" + k + ") : \"n\")";
      }
      default: return dice_.Chance(70) ? StructName() + ".c" : "$vS[" + SIdx() + "].c";
    }
  }

  std::string HoldingBool() {
    switch (dice_.Below(4)) {
      case 0: return "$vb[" + VIdx("$vb") + "]";
      case 1: return dice_.Chance(70) ? StructName() + ".d" : "$vS[" + SIdx() + "].d";
      case 2: return "$mi.IsExist(" + Key() + ")";
      default: return "$ns.IsExist(" + StrKey() + ")";
    }
  }

  // A statement (without its ";") storing into an element or a member, or
  // changing a container; in a long plain loop, stores only.
  std::string HoldingStatement() {
    const char* ops[] = {" = ", " += ", " -= ", " *= "};
    const int roll = plain_ ? dice_.Below(40) : dice_.Below(100);
    if (roll < 12) return Text() << "$vi[" << VIdx("$vi") << "]" << ops[dice_.Below(4)] << IntExpr(1);
    if (roll < 18) return Text() << "$vf[" << VIdx("$vf") << "]" << ops[dice_.Below(4)] << FloatExpr(1);
    if (roll < 22) return Text() << "$vb[" << VIdx("$vb") << "] = " << BoolExpr(1);
    if (roll < 26) return Text() << "$vs[" << VIdx("$vs") << "]" << (dice_.Chance(50) ? " = " : " += ") << StringExpr();
    if (roll < 33) return Text() << StructName() << ".a" << ops[dice_.Below(4)] << IntExpr(1);
    if (roll < 37) return Text() << StructName() << ".b" << ops[dice_.Below(3)] << FloatExpr(1);
    if (roll < 40) {
      if (dice_.Chance(50)) return Text() << StructName() << ".c = " << StringExpr();
      return Text() << StructName() << ".d = " << BoolExpr(1);
    }
    if (roll < 47) {
      switch (dice_.Below(6)) {
        case 0: return Text() << "$li.push_front(" << IntExpr(1) << ")";
        case 1: return Text() << "$li.push_back(" << IntExpr(1) << ")";
        case 2: return "$li.pop_front()";
        case 3: return "$li.pop_back()";
        case 4: return Text() << "$li.erace(" << LIdx() << ")";
        default:
          return dice_.Chance(50) ? Text() << "$lf.push_front(" << FloatExpr(1) << ")"
                                  : Text() << "$ls.push_front(" << StringExpr() << ")";
      }
    }
    if (roll < 55) {
      switch (dice_.Below(3)) {
        case 0: return Text() << "$mi.insert(" << Key() << ", " << IntExpr(1) << ")";
        case 1: return Text() << "$mi.erace(" << Key() << ")";
        default: {
          // The entry erased, another key inserted (taking its place in
          // memory), and the entry inserted again (E0).
          const std::string k = Key();
          const std::string other = Key();
          return Text() << dice_.Pick(Assignable()) << " += E0(" << k << ", " << other << ", " << IntExpr(1) << ")";
        }
      }
    }
    if (roll < 59) {
      switch (dice_.Below(4)) {
        case 0: return Text() << "$mf.insert(" << Key() << ", " << FloatExpr(1) << ")";
        case 1: return Text() << "$ms.insert(" << Key() << ", " << StringExpr() << ")";
        case 2: return Text() << "$ns.insert(" << StrKey() << ", " << IntExpr(1) << ")";
        default: return Text() << "$ns.erace(" << StrKey() << ")";
      }
    }
    if (roll < 63) {
      switch (dice_.Below(5)) {
        case 0: return Text() << "$vi.push_back(" << IntExpr(1) << ")";
        case 1: return Text() << "$vi.resize(" << (3 + dice_.Below(6)) << ")";
        case 2: return Text() << "$vf.push_back(" << FloatExpr(1) << ")";
        case 3: return Text() << "$vs.push_back(" << StringExpr() << ")";
        default: return Text() << "$vb.push_back(" << BoolExpr(1) << ")";
      }
    }
    if (roll < 69) {
      switch (dice_.Below(10)) {
        case 0: return Text() << "$vS[" << SIdx() << "].d = " << BoolExpr(1);
        case 1: return Text() << "$vS[" << SIdx() << "].c = " << StringExpr();
        case 2: return Text() << "$vS[" << SIdx() << "].a /= " << IntExpr(1);
        case 3:
        case 4:
        case 5: return Text() << "$vS[" << SIdx() << "].b" << ops[dice_.Below(3)] << FloatExpr(1);
        default: return Text() << "$vS[" << SIdx() << "].a" << ops[dice_.Below(4)] << IntExpr(1);
      }
    }
    if (roll < 73) {
      if (dice_.Chance(40)) return Text() << StructName() << ".e.push_back(" << IntExpr(0) << ")";
      return Text() << StructName() << ".e[" << (dice_.Chance(90) ? dice_.Below(2) : 2) << "] += " << IntExpr(1);
    }
    if (roll < 77 && CanCall()) {
      return Text() << dice_.Pick(Assignable()) << " += " << StructName() << ".Mix(" << IntExpr(0) << ")";
    }
    if (roll < 80) {
      // A struct given another's values, a vector's struct replaced.
      const std::string a = StructName();
      const std::string b = StructName();
      if (dice_.Chance(50) || weight_ > 8) return Text() << a << " = " << b;
      return Text() << "$vS.push_back(" << a << ")";
    }
    return Text() << dice_.Pick(Assignable()) << " += " << HoldingInt(1);
  }

  // ---- calls in branches (Extras::branchCalls)

  // Functions calling themselves from a branch of ?:: a tree recursion
  // (B0, its calls in the branch the condition does not take when the
  // argument is below 2), and one whose ?: never (or only now and then)
  // takes the branch that calls.
  std::string BranchRecursive() {
    const std::string cond = dice_.Pick(std::vector<std::string>{"true", "false", "($d > 2)", "($g2 > 0)"});
    return Text() << "function int B0(int $n) {\r\n  $g3 += 1;\r\n  return (($n < 2) ? $n : (B0(($n - 1)) + "
                     "B0(($n - 2))));\r\n}\r\n"
                  << "function int B1(int $d) {\r\n  $g2 += 1;\r\n  if ($d <= 0) { return 0; }\r\n  return (" << cond
                  << " ? 5 : B1(($d - 1)));\r\n}\r\n";
  }

  // A call of any kind a statement here may hold ("" if none).
  std::string AnyCall() {
    std::vector<int> kinds;
    if (functions_ > 0 && CanCall()) kinds.push_back(0);
    if (CanCallInLoop()) kinds.push_back(1);
    if (!safe_ && weight_ <= 64) kinds.push_back(2);
    if (holdings_ && !safe_ && weight_ <= 64) kinds.push_back(3);
    if (branchCalls_ && !safe_ && weight_ <= 64) kinds.push_back(4);
    if (kinds.empty()) return "";
    switch (dice_.Pick(kinds)) {
      case 0: return Call();
      case 1: return LoopCall();
      case 2: return Text() << "$st.Walk(" << Operand() << ")";
      case 3: return Text() << StructName() << ".Add(" << Operand() << ")";
      default:
        if (dice_.Chance(50)) return Text() << "B0(mod((mod(" << Operand() << ", 7) + 7), 7))";
        return Text() << "B1(mod(" << Operand() << ", 5))";
    }
  }

  // "(c ? x : y)" with a call in one branch or both: in a function calling
  // itself, now and then a call of itself, the condition keeping it a few
  // levels deep.
  std::string BranchCalls(int depth) {
    if (selfIndex_ >= 0 && selfBranches_ < 2 && dice_.Chance(40)) {
      ++selfBranches_;
      const std::string self = Text() << "F" << selfIndex_ << "(($p - 1), " << IntExpr(0) << ")";
      const std::string other = IntExpr(0);
      if (dice_.Chance(50)) return Text() << "((($p > 0) && ($p < 6)) ? " << self << " : " << other << ")";
      return Text() << "((($p <= 0) || ($p >= 6)) ? " << other << " : " << self << ")";
    }
    const std::string call = AnyCall();
    if (call.empty()) return "";
    const std::string cond = BoolExpr(depth - 1);
    std::string other = dice_.Chance(40) ? AnyCall() : "";
    if (other.empty()) other = IntExpr(depth - 1);
    if (dice_.Chance(50)) return Text() << "(" << cond << " ? " << call << " : " << other << ")";
    return Text() << "(" << cond << " ? " << other << " : " << call << ")";
  }

  // Spin for Endless::kFunctionCalls: its loop calls Tock every turn.
  std::string SpinCalling() {
    Text out;
    out << "function int Tock(int $v) {\r\n  $g0 = ($v + 2);\r\n  return ($v + 1);\r\n}\r\n";
    // (It ends after three million turns, the box's million passes long
    // past: flat code that never offered the box ends too, not hangs.)
    out << "function int Spin(int $p) {\r\n  int $q = $p;\r\n  while ($pass < 3000000) {\r\n    $pass += 1;\r\n";
    out << "    $q += Tock($pass);\r\n";
    out << (dice_.Chance(50) ? "    if ($q > 1000) $q -= 2000;\r\n" : "    $g2 = ($q - 3);\r\n");
    out << "  }\r\n  return $q;\r\n}\r\n";
    return out;
  }

  // ---- expressions (every operation in parentheses: no precedence to get wrong)

  std::string IntExpr(int depth) {
    if (holdings_ && !safe_ && dice_.Chance(10)) return HoldingInt(depth);
    if (branchCalls_ && !safe_ && depth > 0 && dice_.Chance(8)) {
      const std::string branches = BranchCalls(depth);
      if (!branches.empty()) return branches;
    }
    const int roll = dice_.Below(depth <= 0 ? 40 : 100);
    if (roll < 15) {
      const std::vector<std::string> literals = {"0", "1", "2", "3", "7", "-1", "-5", "100", "65535", "2147483647",
                                                 "-2147483647"};
      return dice_.Pick(literals);
    }
    if (roll < 36) return dice_.Pick(names_.Of(Kind::kInt));
    if (roll < 40 && !names_.Of(Kind::kVariant).empty()) return "Int($w0)";
    if (roll < 65) {
      const char* ops[] = {" + ", " - ", " * ", " / "};
      const int op = dice_.Below(safe_ ? 3 : 4);
      return Text() << "(" << IntExpr(depth - 1) << ops[op] << (op == 3 ? IntDivisor(depth - 1) : IntExpr(depth - 1))
                    << ")";
    }
    if (roll < 72 && !plain_) {
      const std::string v = dice_.Pick(Assignable());
      const std::string op = dice_.Chance(50) ? "++" : "--";
      return dice_.Chance(50) ? "(" + v + op + ")" : "(" + op + v + ")";
    }
    if (roll < 77) return Text() << "(-(" << IntExpr(depth - 1) << "))";
    if (roll < 82) return Text() << "Int(" << FloatExpr(depth - 1) << ")";
    if (roll < 87) return Text() << "mod(" << IntExpr(depth - 1) << ", " << (1 + dice_.Below(7)) << ")";
    if (roll < 92 && !plain_) {
      return Text() << "(" << BoolExpr(depth - 1) << " ? " << IntExpr(depth - 1) << " : " << IntExpr(depth - 1) << ")";
    }
    if (functions_ > 0 && CanCall()) return Call();
    return dice_.Pick(names_.Of(Kind::kInt));
  }

  std::string FloatExpr(int depth) {
    if (holdings_ && !safe_ && dice_.Chance(8)) return HoldingFloat();
    const int roll = dice_.Below(depth <= 0 ? 50 : 100);
    if (roll < 20) return dice_.Pick(std::vector<std::string>{"0.0", "0.5", "1.25", "-3.75", "1000.0", "0.1"});
    if (roll < 50) return dice_.Pick(names_.Of(Kind::kFloat));
    if (roll < 80) {
      const char* ops[] = {" + ", " - ", " * ", " / "};
      const int op = dice_.Below(safe_ ? 3 : 4);
      return Text() << "(" << FloatExpr(depth - 1) << ops[op]
                    << (op == 3 ? FloatDivisor(depth - 1) : FloatExpr(depth - 1)) << ")";
    }
    if (roll < 90 || plain_) return Text() << "Float(" << IntExpr(depth - 1) << ")";
    return Text() << "(" << BoolExpr(depth - 1) << " ? " << FloatExpr(depth - 1) << " : " << FloatExpr(depth - 1) << ")";
  }

  // What a division divides by: mostly a number that is not 0, now and
  // then one that may be 0 when the program runs (a constant 0 is refused
  // when the script is compiled, so a divisor always reads a variable).
  std::string IntDivisor(int depth) {
    if (dice_.Chance(70)) return std::to_string(1 + dice_.Below(9));
    return Text() << "(" << dice_.Pick(names_.Of(Kind::kInt)) << " - " << IntExpr(depth - 1) << ")";
  }
  std::string FloatDivisor(int depth) {
    if (dice_.Chance(70)) return dice_.Pick(std::vector<std::string>{"0.5", "1.25", "-3.75", "0.1"});
    return Text() << "(" << dice_.Pick(names_.Of(Kind::kFloat)) << " - " << FloatExpr(depth - 1) << ")";
  }

  std::string BoolExpr(int depth) {
    if (holdings_ && !safe_ && dice_.Chance(6)) return HoldingBool();
    const int roll = dice_.Below(depth <= 0 ? 60 : 100);
    const char* compare[] = {" < ", " > ", " <= ", " >= ", " == ", " != "};
    if (roll < 45) return Text() << "(" << IntExpr(depth - 1) << compare[dice_.Below(6)] << IntExpr(depth - 1) << ")";
    if (roll < 55) {
      return Text() << "(" << FloatExpr(depth - 1) << compare[dice_.Below(6)] << FloatExpr(depth - 1) << ")";
    }
    if (roll < 60) {
      return Text() << "(" << dice_.Pick(names_.Of(Kind::kString)) << (dice_.Chance(50) ? " == " : " != ")
                    << StringExpr() << ")";
    }
    if (roll < 70) return dice_.Pick(names_.Of(Kind::kBool));
    if (roll < 80) return Text() << "(!" << BoolExpr(depth - 1) << ")";
    if (dice_.Chance(40)) return JoinedWithEffect(BoolExpr(depth - 1));
    return Text() << "(" << BoolExpr(depth - 1) << (dice_.Chance(50) ? " && " : " || ") << BoolExpr(depth - 1) << ")";
  }

  // Texts that share their first byte and differ after it ("a", "ad",
  // "ab", "abd"), and others.
  std::string StringExpr() {
    if (holdings_ && !safe_ && dice_.Chance(15)) return HoldingString();
    switch (dice_.Below(7)) {
      case 0: return "\"a\"";
      case 1: return "\"bc\"";
      case 2: return dice_.Pick(names_.Of(Kind::kString));
      case 3: return Text() << "(" << dice_.Pick(names_.Of(Kind::kString)) << " + \"d\")";
      case 4: return "\"ab\"";
      case 5: return Text() << "(" << dice_.Pick(names_.Of(Kind::kString)) << " + \"b\")";
      default: return Text() << "(" << BoolExpr(0) << " ? \"a\" : \"bc\")";
    }
  }

  Dice dice_;
  Names globals_;
  Names names_;
  int next_ = 0;
  int functions_ = 0;
  // Which functions call themselves up to 300 deep.
  std::vector<bool> deep_;
  int motions_ = 0;
  bool inFunction_ = false;
  int weight_ = 1;     // the turns of the loops around what is being written
  bool hot_ = false;   // inside a long loop
  bool plain_ = false;  // inside a long loop of int and float stores
  bool safe_ = false;   // a looped function's body: no division, no call
  int looped_ = 0;      // the looped functions L0..
  const bool holdings_;     // Extras::holdings
  const bool branchCalls_;  // Extras::branchCalls
  int recursive_ = 0;       // the functions R0.. (local structs, calling themselves)
  int selfIndex_ = -1;      // the function F<selfIndex_> calling itself is being made
  int selfBranches_ = 0;    // its calls of itself in branches of ?: so far
  bool edgy_ = false;       // indices at and past the ends come often
  int listLength_ = 0;      // the lists' lengths and the maps' keys as Main fills them
  int mapKeys_ = 0;
  int mapStep_ = 1;
  int mapFrom_ = 0;
  bool selfCalling_ = false;  // a function that calls itself is being made
};

// ---- Running ------------------------------------------------------------------

struct Outcome {
  std::map<std::string, std::string> globals;
  std::vector<std::string> boxes;
  bool threw = false;
  // The exception's name and message (what the fault box shows: its cause,
  // file and line).
  std::string fault;
  int64_t flatPasses = 0;  // passes the flat code ran (threads' loops and function bodies')
  int64_t flatCalls = 0;   // calls of functions the flat code ran itself
};

class RandomPrograms : public CompilerFixture {
 protected:
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    platform::ClearBoxAnswers();
    CompilerFixture::TearDown();
  }

  Outcome Run(bool fast, platform::BoxAnswer answer) {
    FastLoops::EnableForTesting(fast);
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ResetErrorFlagsForTesting();
    ResetScriptSystemServicesForTesting();
    platform::QueueBoxAnswer(answer);
    Outcome out;
    const int64_t callsBefore = ScalarCode::CallsRun();
    std::map<std::string, int64_t> bodyBefore;
    for (const auto& [name, unit] : module_->Globals().Functions()) bodyBefore[name] = unit->LoopPassesRun();
    {
      HeadlessScriptHost host(*module_);
      host.Start(CommandValue("Main"));
      try {
        host.Update(17);
      } catch (const CException& e) {
        out.threw = true;
        out.fault = e.GetName() + "|" + e.Message();
      }
      for (const auto& [name, v] : host.Globals().Items()) out.globals[name] = v.Value().ToStringValue().Text();
      out.flatPasses = host.Loops().PassesRun();
    }
    for (const auto& [name, unit] : module_->Globals().Functions()) {
      out.flatPasses += unit->LoopPassesRun() - bodyBefore[name];
    }
    out.boxes = platform::RecordedBoxes();
    out.flatCalls = ScalarCode::CallsRun() - callsBefore;
    FastLoops::EnableForTesting(true);
    ResetErrorFlagsForTesting();
    return out;
  }

  // "Script.dat" holding "Main.txt" (stored: packing hundreds of programs
  // is cheaper without compressing them).
  void WriteProgram(const std::string& text) {
    std::vector<PackInput> inputs{{"Main.txt", std::vector<uint8_t>(text.begin(), text.end()), false}};
    std::vector<uint8_t> pack;
    std::string error;
    ASSERT_TRUE(BuildPack("Script.dat", inputs, pack, &error)) << error;
    WriteBytes("Script.dat", pack);
    ClearPackIndex();
  }

  // Compiles the program of seed and runs it both ways; false (with the
  // program and both outcomes reported) when they differ.
  bool Same(uint32_t seed, Endless endless = Endless::kNo, const std::string& program = std::string(),
            Extras extras = {}) {
    std::string text = program.empty() ? ProgramMaker(seed, extras).Make(endless) : program;
    // A program from a file in its place (to shrink one that differs).
    if (const char* file = std::getenv("RANDOM_PROGRAM_FILE")) {
      std::ifstream in(file, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    WriteProgram(text);
    const Captions compiled = Compile("Script\\Main.txt");
    if (!compiled.empty()) {
      ADD_FAILURE() << "seed " << seed << ": the program does not compile (" << compiled.front() << "):\n" << text;
      return false;
    }
    const platform::BoxAnswer answer = platform::BoxAnswer::No;
    const Outcome slow = Run(false, answer);
    const Outcome fast = Run(true, answer);
    EXPECT_EQ(slow.flatPasses, 0) << "seed " << seed << ": the flat code ran while switched off";
    if (fast.flatPasses > 0) ++flat_;
    if (std::getenv("RANDOM_PROGRAM_PASSES") != nullptr) {
      std::printf("seed %u: %lld flat passes, %lld flat calls\n%s\n", seed, static_cast<long long>(fast.flatPasses),
                  static_cast<long long>(fast.flatCalls), text.c_str());
    }
    if (fast.globals == slow.globals && fast.boxes == slow.boxes && fast.threw == slow.threw &&
        fast.fault == slow.fault) {
      if (endless != Endless::kNo) {
        EXPECT_TRUE(!slow.boxes.empty() && slow.boxes[0].rfind("Sorvane - InfiniteLoop Error|", 0) == 0)
            << "seed " << seed << ": the endless program did not reach the InfiniteLoop box\n"
            << text;
      }
      ++ran_;
      if (slow.threw) ++threw_;
      return true;
    }
    std::string report = "seed " + std::to_string(seed) + (endless != Endless::kNo ? " (endless)" : "") +
                         (extras.holdings ? " (containers and structs)" : "") +
                         (extras.branchCalls ? " (calls in branches)" : "") + ": flat code | tree walk\n";
    for (const auto& [name, value] : slow.globals) {
      const auto it = fast.globals.find(name);
      const std::string other = it == fast.globals.end() ? "<none>" : it->second;
      if (other != value) report += "  $" + name + ": " + other + " | " + value + "\n";
    }
    if (fast.threw != slow.threw || fast.fault != slow.fault) {
      report += "  threw: " + std::to_string(fast.threw) + " | " + std::to_string(slow.threw) + "\n    flat: " +
                fast.fault + "\n    tree: " + slow.fault + "\n";
    }
    if (fast.boxes != slow.boxes) {
      report += "  boxes: " + std::to_string(fast.boxes.size()) + " | " + std::to_string(slow.boxes.size()) + "\n";
      for (const std::string& b : fast.boxes) report += "    flat: " + b.substr(0, b.find('\n')) + "\n";
      for (const std::string& b : slow.boxes) report += "    tree: " + b.substr(0, b.find('\n')) + "\n";
    }
    ADD_FAILURE() << report << text;
    return false;
  }

  int ran_ = 0;
  int threw_ = 0;
  int flat_ = 0;  // programs where the flat code ran
};

// A single seed from the environment, to look at one program.
bool OnlySeed(uint32_t& seed) {
  const char* only = std::getenv("RANDOM_PROGRAM_SEED");
  if (only == nullptr) return false;
  seed = static_cast<uint32_t>(std::strtoul(only, nullptr, 10));
  return true;
}

TEST_F(RandomPrograms, GiveTheSameValuesAndBoxesOnFlatCodeAndOnTheTreeWalk) {
  uint32_t only = 0;
  const bool one = OnlySeed(only);
  int failures = 0;
  // (RANDOM_PROGRAM_SEED may name a seed past the fixed set.)
  const uint32_t last = one ? std::max(only, 200u) : 200u;
  for (uint32_t seed = 1; seed <= last && failures < 3; ++seed) {
    if (one && seed != only) continue;
    if (!Same(seed)) ++failures;
  }
  // Most programs run to their end: a generator whose programs all stop at
  // their first statement would test nothing.
  if (!one) {
    EXPECT_GT(ran_ - threw_, 100) << ran_ << " programs ran, " << threw_ << " of them stopped by an error";
    // And the flat code has loops to run in many of them.
    EXPECT_GT(flat_, 40) << "the flat code ran in " << flat_ << " programs of " << ran_;
  }
}

TEST_F(RandomPrograms, ContainersAndStructsGiveTheSameValuesAndBoxesOnFlatCodeAndOnTheTreeWalk) {
  uint32_t only = 0;
  const bool one = OnlySeed(only);
  int failures = 0;
  const uint32_t last = one ? std::max(only, 160u) : 160u;
  for (uint32_t seed = 1; seed <= last && failures < 3; ++seed) {
    if (one && seed != only) continue;
    if (!Same(seed, Endless::kNo, std::string(), Extras{true, false})) ++failures;
  }
  if (!one) {
    EXPECT_GT(ran_ - threw_, 60) << ran_ << " programs ran, " << threw_ << " of them stopped by an error";
    // Some stop at an index past an end (the same box both ways).
    EXPECT_GT(threw_, 5) << "no program met an index past an end";
    EXPECT_GT(flat_, 60) << "the flat code ran in " << flat_ << " programs of " << ran_;
  }
}

// Calls of every kind (a function calling itself, another function, a
// struct's function) in both branches of ?: and on the right of && and ||,
// with and without containers and structs: a call in the branch not taken
// must not run.
TEST_F(RandomPrograms, CallsInTheBranchesOfConditionalsGiveTheSameValuesOnFlatCodeAndOnTheTreeWalk) {
  uint32_t only = 0;
  const bool one = OnlySeed(only);
  int failures = 0;
  const uint32_t last = one ? std::max(only, 160u) : 160u;
  // (Every seed runs, so that a failure names all the seeds it meets.)
  for (uint32_t seed = 1; seed <= last && failures < 12; ++seed) {
    if (one && seed != only) continue;
    if (!Same(seed, Endless::kNo, std::string(), Extras{seed % 2 == 0, true})) ++failures;
  }
  if (!one) {
    EXPECT_GT(ran_ - threw_, 60) << ran_ << " programs ran, " << threw_ << " of them stopped by an error";
    EXPECT_GT(flat_, 60) << "the flat code ran in " << flat_ << " programs of " << ran_;
  }
}

// A program the generator once made, shrunk: in M0's loop the statement
// calling F0 after a store ($g2++) is left to the trees once its call is
// compiled (F0 may divide by zero after the store), and the called region
// stayed in the code with the statement's slots gone; when M0 was called
// again, linking the code read $a1 of the first call's frame, freed by its
// pop (under the sanitizers, a heap use after free).
TEST_F(RandomPrograms, AStatementLeftToTheTreesTakesTheCallsItCompiledWithIt) {
  const std::string program =
    "int $g0 = 3;\r\n"
    "int $g2 = 0;\r\n"
    "int $g3 = 100;\r\n"
    "float $h0 = 0.5;\r\n"
    "float $h1 = -2.25;\r\n"
    "bool $b0 = true;\r\n"
    "function int F0(int $p, int $q) {\r\n"
    "  int $a0 = (65535 - $g0);\r\n"
    "  int $a1 = ($g3 - 65535);\r\n"
    "  float $x3 = ($h0 - $h1);\r\n"
    "  if (((($a0 > $g2) || ($p < $g2)) && (-5 >= 0))) {\r\n"
    "    if ($b0) {\r\n"
    "      if (((!($g0 == $a1)) && $b0)) {\r\n"
    "        $h1 = (($h0 / ($h0 - 0.0)) - ($x3 + 0.1));\r\n"
    "      }\r\n"
    "    }\r\n"
    "  }\r\n"
    "  return ($a0 + ($q - $g3));\r\n"
    "}\r\n"
    "motion M0(int $v) {\r\n"
    "  int $a1 = ($v - $v);\r\n"
    "  float $x2 = 1.25;\r\n"
    "  int $k6;\r\n"
    "  for ($k6 = 8; $k6 > 0; --$k6) {\r\n"
    "    if ((F0(3, ($g0 + $g0)) >= (($h1 >= $x2) ? $a1 : $g3))) {\r\n"
    "      operate {\r\n"
    "        $a1 -= (-1 - F0(($g2++), $k6));\r\n"
    "      }\r\n"
    "    }\r\n"
    "  }\r\n"
    "}\r\n"
    "motion Main() {\r\n"
    "  int $a0 = $g2;\r\n"
    "  call M0(v = ($g2 + $g2));\r\n"
    "  call M0(v = (++$a0));\r\n"
    "}\r\n";
  EXPECT_TRUE(Same(0, Endless::kNo, program));
}

// A vector's element read or stored at an index below 0 or past the end,
// far and near (down to the least int): both ways the loop stops there with
// the same fault box, the elements before it read and stored as the trees
// do, nothing else touched.
TEST_F(RandomPrograms, AnIndexBelowZeroOrPastTheEndStopsTheLoopWithTheFaultBox) {
  struct Op {
    const char* statement;
    // What the three turns before the faulty one leave.
    std::map<std::string, std::string> want;
  };
  const std::vector<Op> ops = {
      {"$s += $v[$x];", {{"s", "6"}, {"v", "vector{1, 2, 3}"}}},
      {"$v[$x] = 5;", {{"s", "0"}, {"v", "vector{5, 5, 5}"}}},
      {"$v[$x] += 5;", {{"s", "0"}, {"v", "vector{6, 7, 8}"}}},
      {"$v[$x] -= 5;", {{"s", "0"}, {"v", "vector{-4, -3, -2}"}}},
      {"$v[$x] *= 2;", {{"s", "0"}, {"v", "vector{2, 4, 6}"}}},
      {"$f += $w[$x];", {{"f", "4.5"}, {"w", "vector{0.5, 1.5, 2.5}"}}},
      {"$w[$x] = 1.25;", {{"f", "0.0"}, {"w", "vector{1.25, 1.25, 1.25}"}}},
      {"$b = $vb[$x];", {{"b", "true"}, {"vb", "vector{true, false, true}"}}},
      {"$vb[$x] = false;", {{"b", "false"}, {"vb", "vector{false, false, false}"}}},
      {"$str += $cs[$x];", {{"str", "abc"}}},
  };
  // (Far below 0 an element op that took the index would read or write
  // outside the heap, which ends the Release pass too.)
  const char* indices[] = {"-1",       "-2",       "-17",         "-4096",      "-65536",
                           "-1048576", "-16777216", "(-2147483647 - 1)", "-2147483647", "3",
                           "4",        "2147483647"};
  for (const Op& op : ops) {
    for (const char* index : indices) {
      SCOPED_TRACE(std::string(op.statement) + " at " + index);
      const std::string program = std::string(
          "vector<int> $v = {1, 2, 3};\r\nvector<float> $w = {0.5, 1.5, 2.5};\r\n"
          "vector<bool> $vb = {true, false, true};\r\nvector<string> $cs = {\"a\", \"b\", \"c\"};\r\n"
          "int $s = 0;\r\nfloat $f = 0.0;\r\nbool $b = false;\r\nstring $str = \"\";\r\nint $x = 0;\r\nint $i = 0;\r\n"
          "motion Main() { while ($i < 6) { operate { $x = $i; if ($i == 3) { $x = ") +
                                  index + "; } " + op.statement + " $i++; } } }\r\n";
      if (!Same(0, Endless::kNo, program)) continue;
      const Outcome fast = Run(true, platform::BoxAnswer::No);
      for (const auto& [name, value] : op.want) {
        const auto it = fast.globals.find(name);
        EXPECT_TRUE(it != fast.globals.end() && it->second == value)
            << "$" << name << " is " << (it == fast.globals.end() ? "<none>" : it->second) << ", not " << value;
      }
      EXPECT_EQ(fast.globals.at("i"), "3");
      // The fault box's text: the cause and the line of the statement.
      EXPECT_TRUE(fast.threw) << "no fault at the bad index";
      EXPECT_NE(fast.fault.find("Main.txt"), std::string::npos) << fast.fault;
      EXPECT_GT(fast.flatPasses, 0) << "the loop ran entry by entry";
    }
  }
}

TEST_F(RandomPrograms, ReachTheInfiniteLoopBoxAfterTheSamePass) {
  uint32_t only = 0;
  const bool one = OnlySeed(only);
  // A loop in Main, one calling a motion every turn, and one in a function
  // (its body counts its own passes): each costs a million passes of the
  // tree walk, so there are three.
  // A fourth: a function called from a loop of Main (flat code) whose own
  // loop calls another function every turn: the entries before each call
  // count towards its million.
  const Endless kinds[] = {Endless::kMotion, Endless::kMotionCalls, Endless::kFunction, Endless::kFunctionCalls};
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t seed = 1001 + k;
    if (one && seed != only) continue;
    Same(seed, kinds[k]);
  }
}

// Loops reading and storing elements of vectors and members of structs
// (the flat code takes them), run both ways as the random programs are, and
// their values against hand-worked ones: a sieve, an insertion sort, and the
// ways such a loop must stop or see its variables change: an index out of
// range (below 0, past the end, after the trees shrank the vector), a
// vector grown, shrunk or replaced by a statement left to the trees, a
// struct variable given another instance, an element read in a statement
// that stores below its root, lists and maps beside them.
TEST_F(RandomPrograms, ElementsAndMembersGiveTheSameValuesAndErrorsOnFlatCodeAndOnTheTreeWalk) {
  struct Case {
    const char* name;
    std::string program;
    // Globals as the program must leave them ($name -> text), whether it
    // stops by an error, and whether the flat code must run in it.
    std::map<std::string, std::string> want;
    bool threw;
    bool flat;
  };
  const std::string point = "struct P { int $x = 1; float $y = 0.5; bool $b; int $z = 3; }\r\n";
  const std::vector<Case> cases = {
      {"a sieve over a vector of bools",
       "int $count = 0;\r\nvector<bool> $c;\r\n"
       "function int Sieve(int $n) {\r\n"
       "  $c.resize($n);\r\n"
       "  int $k;\r\n"
       "  for ($k = 2; $k * $k < $n; $k++) {\r\n"
       "    if (!$c[$k]) { int $j; for ($j = $k * $k; $j < $n; $j += $k) { $c[$j] = true; } }\r\n"
       "  }\r\n"
       "  int $m = 0;\r\n"
       "  for ($k = 2; $k < $n; $k++) { if (!$c[$k]) { $m++; } }\r\n"
       "  return $m;\r\n"
       "}\r\n"
       "motion Main() { operate { $count = Sieve(1000); } }\r\n",
       // The primes below 1000.
       {{"count", "168"}}, false, true},
      {"an insertion sort",
       "vector<int> $v = {5, -3, 9, 0, 12, 7, -8, 3, 3, 100, -100, 42};\r\n"
       "function int Sort() {\r\n"
       "  int $n = $v.size();\r\n"
       "  int $i;\r\n"
       "  for ($i = 1; $i < $n; $i++) {\r\n"
       "    int $key = $v[$i];\r\n"
       "    int $j = $i - 1;\r\n"
       "    while ($j >= 0) { if ($v[$j] <= $key) { break; } $v[$j + 1] = $v[$j]; $j--; }\r\n"
       "    $v[$j + 1] = $key;\r\n"
       "  }\r\n"
       "  return $n;\r\n"
       "}\r\n"
       "motion Main() { operate { Sort(); } }\r\n",
       {{"v", "vector{-100, -8, -3, 0, 3, 3, 5, 7, 9, 12, 42, 100}"}}, false, true},
      {"floats and compound stores into elements, elements in conditions and a switch",
       "vector<float> $w = {1.5, -2.25, 4.0};\r\nvector<int> $v = {3, 1, 2};\r\nfloat $f = 0.0;\r\nint $s = 0;\r\n"
       "int $i = 0;\r\n"
       "motion Main() {\r\n"
       "  while ($i < 3) {\r\n"
       "    operate { $f += $w[$i] * 2.0; $w[$i] -= 0.5; $w[$i] *= 2.0; $v[$i] += $i * 10; }\r\n"
       "    if ($v[$i] > 11) { operate { $s += 100; } }\r\n"
       "    switch ($v[$i]) { case 3: operate { $s += 1; } case 22: operate { $s += 2; } }\r\n"
       "    operate { $i++; }\r\n"
       "  }\r\n"
       "}\r\n",
       // f = 3 - 4.5 + 8; w = (w - 0.5) * 2; v = {3, 11, 22}: 1 + (100 + 2).
       {{"f", "6.5"}, {"w", "vector{2.0, -5.5, 7.0}"}, {"v", "vector{3, 11, 22}"}, {"s", "103"}}, false, true},
      {"an index past the end stops the loop where the trees stop it",
       "vector<int> $v = {1, 2, 3, 4, 5};\r\nint $s = 0;\r\nint $i = 0;\r\n"
       "motion Main() { while ($i < 10) { operate { $s += $v[$i]; $i++; } } }\r\n",
       {{"s", "15"}, {"i", "5"}}, true, true},
      {"a store below index 0",
       "vector<int> $v = {1, 2, 3};\r\nint $s = 0;\r\nint $i = 0;\r\n"
       "motion Main() { while ($i < 10) { operate { $s += 1; $v[2 - $i] = $i; $i++; } } }\r\n",
       {{"s", "4"}, {"i", "3"}, {"v", "vector{2, 1, 0}"}}, true, true},
      {"+= and -= of int elements, wrapping at the int's ends, until an index past the end",
       "vector<int> $v = {2147483647, 5, -2147483648, 7};\r\nint $i = 0;\r\n"
       "motion Main() { while ($i < 6) { operate { $v[$i] += 1; $v[3 - $i] -= 2; $i++; } } }\r\n",
       // Turn 0: v0 wraps to the least int, v3 = 5; 1: v1 = 6, v2 wraps to
       // 2147483646; 2: v2 = 2147483647, v1 = 4; 3: v3 = 6, v0 wraps to
       // 2147483646; 4: $v[4] is past the end.
       {{"i", "4"}, {"v", "vector{2147483646, 4, 2147483647, 6}"}}, true, true},
      {"a vector the trees shrink in the loop",
       "vector<int> $v = {1, 2, 3, 4, 5, 6};\r\nint $s = 0;\r\nint $i = 0;\r\n"
       "motion Main() { while ($i < 6) { operate { $s += $v[$i]; } if ($i == 1) { operate { $v.resize(3); } }"
       " operate { $i++; } } }\r\n",
       {{"s", "6"}, {"i", "3"}, {"v", "vector{1, 2, 3}"}}, true, true},
      {"a vector the trees grow in the loop (its elements move)",
       "vector<int> $v = {0};\r\nint $i = 0;\r\n"
       "motion Main() { while ($i < 40) { operate { $v.push_back($i); $v[$i] += 100; $i++; } } }\r\n",
       {{"i", "40"}}, false, true},
      {"a vector the trees replace in the loop",
       "vector<int> $v = {1, 2, 3, 4};\r\nvector<int> $u = {10, 20};\r\nint $s = 0;\r\nint $i = 0;\r\n"
       "motion Main() { while ($i < 4) { operate { $s += $v[$i]; $v[$i] = -1; } if ($i == 0) { operate { $v = $u; } }"
       " operate { $i++; } } }\r\n",
       // 1, then $v = {10, 20}: 20, then index 2 is past its end.
       {{"s", "21"}, {"i", "2"}, {"v", "vector{10, -1}"}}, true, true},
      {"an element read in a statement that stores below its root, and an element assignment's value",
       "vector<int> $v = {4, 5, 6, 7};\r\nint $s = 0;\r\nint $t = 0;\r\nint $i = 0;\r\n"
       "motion Main() { while ($i < 4) { operate { $s += $v[$i++]; $t = ($v[0] = $t) + 1; } } }\r\n",
       {{"s", "22"}, {"t", "4"}, {"i", "4"}, {"v", "vector{3, 5, 6, 7}"}}, false, false},
      {"a string built from the elements of a vector of strings",
       "vector<string> $cs = {\"h\", \"e\", \"l\", \"l\", \"o\", \"\"};\r\nstring $str = \"\";\r\n"
       "string $t = \"\";\r\nstring $u = \"\";\r\nint $n = 0;\r\nint $i = 0;\r\n"
       "motion Main() {\r\n"
       "  while ($i < 12) {\r\n"
       "    string $c = $cs[$i / 2];\r\n"
       "    operate { $str += $cs[$i / 2]; $t = $cs[1] + $c; $u = $cs[$i / 3]; }\r\n"
       "    if ($cs[$i / 2] == \"l\") { operate { $n++; } }\r\n"
       "    switch ($cs[$i / 2]) { case \"o\": operate { $n += 10; } }\r\n"
       "    operate { $i++; }\r\n"
       "  }\r\n"
       "  operate { $t += $cs[4]; }\r\n"
       "}\r\n",
       // The last turn's $c is "" ($cs[5]); "l" at turns 4 to 7, "o" at 8 and 9.
       {{"str", "hheelllloo"}, {"t", "eo"}, {"u", "l"}, {"n", "24"}, {"i", "12"}}, false, true},
      {"a string element past the end",
       "vector<string> $cs = {\"a\", \"b\"};\r\nstring $str = \"\";\r\nint $i = 0;\r\n"
       "motion Main() { while ($i < 5) { operate { $str += $cs[$i]; $i++; } } }\r\n",
       {{"str", "ab"}, {"i", "2"}}, true, true},
      {"members of a global struct: every operator, increments, a bool",
       point + "P $p;\r\nP $q;\r\nint $i = 0;\r\n"
       "motion Main() {\r\n"
       "  while ($i < 5) {\r\n"
       "    operate { $p.x += $i; $p.x *= 2; $p.z--; ++$p.z; $p.z++; $p.y -= 0.5; $p.b = $p.x > 20; $q.x -= $p.z; $i++; }\r\n"
       "  }\r\n"
       "}\r\n",
       // x: 1 -> 2, 6, 16, 38, 84; z: 3 + 5; y: 0.5 - 2.5; $q.x: 1 - (4 + 5 + 6 + 7 + 8).
       {{"p", "P{b=true, x=84, y=-2.0, z=8}"}, {"q", "P{b=false, x=-29, y=0.5, z=3}"}, {"i", "5"}}, false, true},
      {"a member divided by zero stops the loop where the trees stop it",
       point + "P $p;\r\nint $i = 0;\r\n"
       "motion Main() { while ($i < 5) { operate { $p.z -= 1; $p.x = 60 / $p.z; $i++; } } }\r\n",
       {{"p", "P{b=false, x=60, y=0.5, z=0}"}, {"i", "2"}}, true, true},
      {"a struct variable given another instance in the loop",
       point + "P $p;\r\nP $q;\r\nint $i = 0;\r\nint $s = 0;\r\n"
       "motion Main() {\r\n"
       "  operate { $q.x = 100; }\r\n"
       "  while ($i < 6) { operate { $p.x += 1; $s += $p.x; } if ($i == 2) { operate { $p = $q; } } operate { $i++; } }\r\n"
       "}\r\n",
       // 2 + 3 + 4, then 101 + 102 + 103.
       {{"s", "315"}, {"p", "P{b=false, x=103, y=0.5, z=3}"}, {"q", "P{b=false, x=100, y=0.5, z=3}"}}, false,
       true},
      {"a local struct and a struct function's own members",
       "struct Q { int $x = 0; int $n = 0; function int Run(int $m) { int $k = 0; "
       "while ($k < $m) { $x += $k; $n++; $k++; } return $x; } }\r\n"
       "Q $g;\r\nint $s = 0;\r\nint $t = 0;\r\nint $i = 0;\r\n"
       "motion Main() {\r\n"
       "  Q $l;\r\n"
       "  while ($i < 10) { operate { $l.x += $i; $l.n = $l.n + 2; $i++; } }\r\n"
       "  operate { $s = $l.x + $l.n; $t = $g.Run(10); }\r\n"
       "}\r\n",
       {{"s", "65"}, {"t", "45"}, {"g", "Q{n=10, x=45}"}}, false, true},
      {"elements of lists and maps read by at(), a position past a list's end (its element type's default)",
       "list<int> $l;\r\nlist<float> $lf;\r\nmap<int, int> $m;\r\nmap<int, bool> $mb;\r\nint $s = 0;\r\n"
       "float $f = 0.0;\r\nfloat $g = 0.0;\r\nint $n = 0;\r\nint $i = 0;\r\n"
       "motion Main() {\r\n"
       "  while ($i < 4) { operate { $l.push_back($i * 5); $lf.push_back($g); $g += 0.5; $m.insert(10 - $i, $i);"
       " $mb.insert($i, $i > 1); $i++; } }\r\n"
       "  operate { $i = 0; }\r\n"
       "  while ($i < 6) {\r\n"
       "    operate { $s += $l.at($i) * 100 + $l.at(3 - $i / 2); $f += $lf.at($i); }\r\n"
       "    if ($i < 4) { operate { $s += $m.at(10 - $i); } if ($mb.at($i)) { operate { $n++; } } }\r\n"
       "    operate { $i++; }\r\n"
       "  }\r\n"
       "}\r\n",
       // $l = {0, 5, 10, 15}: 100 x (0 + 5 + 10 + 15) + (15 + 15 + 10 + 10 + 5 + 5) + (0 + 1 + 2 + 3);
       // positions 4 and 5 give 0 and 0.0.
       {{"s", "3066"}, {"f", "3.0"}, {"n", "2"}, {"i", "6"}}, false, true},
      {"lists and maps read forwards and backwards, and changed by the trees in the loop",
       "list<int> $l;\r\nmap<int, int> $m;\r\nint $s = 0;\r\nint $i = 0;\r\n"
       "motion Main() {\r\n"
       "  while ($i < 5) { operate { $l.push_back($i); $m.insert($i * 2, $i); $i++; } }\r\n"
       "  operate { $i = 0; }\r\n"
       "  while ($i < 5) {\r\n"
       "    operate { $s += $l.at($i) * 10 + $l.at(4 - $i) + $m.at(8 - $i * 2) * 1000; }\r\n"
       "    if ($i == 1) { operate { $l.push_front(50); $m.insert(4, 9); } }\r\n"
       "    operate { $s += $l.at($i) * 100000; $i++; }\r\n"
       "  }\r\n"
       "}\r\n",
       // $l = {0, 1, 2, 3, 4}, $m = {0: 0, 2: 1, 4: 2, 6: 3, 8: 4}; after the turn of 1,
       // $l = {50, 0, 1, 2, 3, 4} and $m[4] = 9: 4004, 3013, 9011 + 100000, 1020 + 200000,
       // 80 + 300000.
       {{"s", "617128"}, {"i", "5"}}, false, true},
      {"a list grown at its front and a map's entry erased and inserted again between two reads",
       "list<int> $l;\r\nmap<int, int> $m;\r\nint $s = 0;\r\nint $i = 0;\r\n"
       "motion Main() {\r\n"
       "  operate { $m.insert(0, 0); $m.insert(2, 1); $m.insert(4, 2); $m.insert(6, 3); }\r\n"
       "  operate { $l.push_back(0); $l.push_back(1); $l.push_back(2); $l.push_back(3); $l.push_back(4); }\r\n"
       "  while ($i < 3) {\r\n"
       "    operate { $s += $l.at(4) + $m.at(4) * 10; }\r\n"
       "    if ($i == 1) { operate { $l.push_front(50); $m.erace(4); $m.insert(4, 7); } }\r\n"
       "    operate { $s += $l.at(4) * 100 + $m.at(4) * 1000; $i++; }\r\n"
       "  }\r\n"
       "}\r\n",
       // 24 + 2400, 24 + 7300 ($l.at(4) is 3 now, $m.at(4) 7), 73 + 7300.
       {{"s", "17121"}, {"i", "3"}}, false, true},
      {"elements of maps stored by insert(), a key the map lacks inserted by the trees",
       "map<int, int> $m;\r\nmap<int, float> $mf;\r\nint $i = 0;\r\n"
       "motion Main() {\r\n"
       "  operate { $m.insert(0, 1); $m.insert(1, 1); $mf.insert(2, 0.5); }\r\n"
       "  while ($i < 6) { operate { $m.insert($i / 2, $i * 10); $mf.insert(2, $mf.at(2) * 2.0); $i++; } }\r\n"
       "}\r\n",
       {{"m", "map{0=10, 1=30, 2=50}"}, {"mf", "map{2=32.0}"}, {"i", "6"}}, false, true},
      {"a map's key that is not there",
       "map<int, int> $m;\r\nint $s = 0;\r\nint $i = 0;\r\n"
       "motion Main() { operate { $m.insert(0, 7); $m.insert(1, 8); $m.insert(3, 9); }"
       " while ($i < 4) { operate { $s += $m.at($i); $i++; } } }\r\n",
       {{"s", "15"}, {"i", "2"}}, true, true},
      {"short lists and maps read out of order: 16 and 17 elements, negative keys, keys apart",
       "list<int> $l;\r\nlist<int> $l2;\r\nmap<int, int> $m;\r\nmap<int, int> $m2;\r\nmap<int, int> $m3;\r\n"
       "int $s = 0;\r\nint $i = 0;\r\n"
       "motion Main() {\r\n"
       "  while ($i < 16) { operate { $l.push_back($i * 3); $m.insert($i - 3, ($i - 3) * 7); $m3.insert($i, $i * $i);"
       " $l2.push_back($i * 2 + 1); $m2.insert($i, $i + 100); $i++; } }\r\n"
       "  operate { $l2.push_back(33); $m2.insert(16, 116); $i = 1; }\r\n"
       "  while ($i < 16) { operate { $m3.erace($i); $i += 2; } }\r\n"
       "  operate { $i = 0; }\r\n"
       // Positions and keys jump about: (i x 7) mod 16, (i x 5) mod 17, (i x 11) mod 16 - 3,
       // (i x 3) mod 17 and ((i x 5) mod 8) x 2.
       "  while ($i < 40) { operate { $s += $l.at($i * 7 - $i * 7 / 16 * 16) + $l2.at($i * 5 - $i * 5 / 17 * 17)"
       " + $m.at($i * 11 - $i * 11 / 16 * 16 - 3) + $m2.at($i * 3 - $i * 3 / 17 * 17)"
       " + $m3.at(($i * 5 - $i * 5 / 8 * 8) * 2); $i++; } }\r\n"
       "}\r\n",
       // Worked out by a small model of the containers.
       {{"s", "9863"}, {"i", "40"}}, false, true},
      {"lists and maps beside a vector",
       "list<int> $l;\r\nmap<int, int> $m;\r\nvector<int> $v = {0, 0, 0};\r\nint $s = 0;\r\nint $i = 0;\r\n"
       "motion Main() {\r\n"
       "  while ($i < 3) { operate { $l.push_back($i * 2); $m.insert($i, $i * 3); $v[$i] = $i; $i++; } }\r\n"
       "  operate { $i = 0; }\r\n"
       "  while ($i < 3) { operate { $s += $l.at($i) + $m.at($i) + $v[$i]; $i++; } }\r\n"
       "  operate { $s += $m.at(7); }\r\n"
       "}\r\n",
       {{"s", "18"}, {"v", "vector{0, 1, 2}"}}, true, true},
      {"a local struct in a function calling itself, a loop adding to its member at every level",
       "struct T { int $a = 0; float $f = 0.5; }\r\nint $out = 0;\r\nint $loc = 0;\r\nint $i = 0;\r\n"
       "function int Rec(int $d) {\r\n"
       "  T $l;\r\n  int $j = 0;\r\n"
       "  while ($j < 4) { $l.a += ($j + $d); $l.f += 1.0; $j++; }\r\n"
       "  if ($d > 0) { $l.a += Rec($d - 1) * 10; }\r\n"
       "  int $k = 0;\r\n  while ($k < 3) { $l.a += 1; $k++; }\r\n"
       "  return $l.a;\r\n"
       "}\r\n"
       "function int Fresh(int $n) {\r\n"
       "  int $s = 0;\r\n  int $k = 0;\r\n"
       "  while ($k < $n) { T $l; $l.a += $k; $l.a += 1; $s += $l.a; $k++; }\r\n"
       "  return $s;\r\n"
       "}\r\n"
       "motion Main() { while ($i < 2) { operate { $out += Rec(3); $i++; } } operate { $loc = Fresh(5) + Fresh(3) * 100; } }\r\n",
       // Rec(d) = (6 + 4d) + 10 Rec(d - 1) + 3: 9, 103, 1047, 10491, twice. Fresh(n): 1 + 2 + ... + n.
       {{"out", "20982"}, {"loc", "615"}, {"i", "2"}}, false, true},
      {"a struct's function called on two instances in one loop",
       "struct Q { int $x = 0; int $n = 0; function int Run(int $m) { int $k = 0; "
       "while ($k < $m) { $x += $k; $n++; $k++; } return $x; } }\r\n"
       "Q $g;\r\nQ $h;\r\nint $s = 0;\r\nint $i = 0;\r\n"
       "motion Main() { operate { $h.x = 1000; } while ($i < 3) { operate { $s += $g.Run(4) + $h.Run(2); $i++; } } }\r\n",
       // $g.x: 6, 12, 18; $h.x: 1001, 1002, 1003.
       {{"s", "3042"}, {"g", "Q{n=12, x=18}"}, {"h", "Q{n=6, x=1003}"}, {"i", "3"}}, false, true},
      {"a list of twenty changed at its front by the trees between two runs, and by a called function",
       "list<int> $l;\r\nlist<int> $l2;\r\nint $s = 0;\r\nint $t = 0;\r\nint $n = 0;\r\nint $i = 0;\r\n"
       "function int Front(int $v) { $l2.push_front($v); return 1; }\r\n"
       "motion Main() {\r\n"
       "  while ($i < 20) { operate { $l.push_back($i); $l2.push_back($i); $i++; } }\r\n"
       "  operate { $i = 0; }\r\n"
       "  while ($i < 4) {\r\n"
       "    operate { $s = $s * 100 + $l.at(18); }\r\n"
       "    if ($i == 1) { operate { $l.push_front(50); } }\r\n"
       "    if ($i == 2) { operate { $l.pop_front(); $l.pop_front(); } }\r\n"
       "    operate { $i++; }\r\n"
       "  }\r\n"
       "  operate { $i = 0; }\r\n"
       "  while ($i < 2) { operate { $t = $t * 100 + $l2.at(17); $n += Front(60); $t = $t * 100 + $l2.at(17); $i++; } }\r\n"
       "}\r\n",
       // $l.at(18): 18, 18, then 17 (50 in front), then 19 (0 and 50 gone);
       // $l2.at(17): 17, 16 (60 in front), 16, 15.
       {{"s", "18181719"}, {"t", "17161615"}, {"n", "2"}, {"i", "2"}}, false, true},
      {"a map of twenty keys whose entry read last is erased and inserted again between two runs",
       "map<int, int> $m;\r\nint $s = 0;\r\nint $i = 0;\r\n"
       "motion Main() {\r\n"
       "  while ($i < 20) { operate { $m.insert($i, $i * 10); $i++; } }\r\n"
       "  operate { $i = 0; }\r\n"
       "  while ($i < 3) {\r\n"
       // (The entry read first in a run is the one read last in the run
       // before.)
       "    operate { $s = $s * 1000 + $m.at(7); }\r\n"
       // Another key inserted between the erasure and the insertion takes
       // the erased entry's place in memory.
       "    if ($i == 0) { operate { $m.erace(7); $m.insert(25, 1); $m.insert(7, 123); } }\r\n"
       "    if ($i == 1) { operate { $m.erace(7); $m.insert(7, 456); } }\r\n"
       "    operate { $i++; }\r\n"
       "  }\r\n"
       "}\r\n",
       {{"s", "70123456"}, {"i", "3"}}, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (!Same(0, Endless::kNo, k.program)) continue;
    const Outcome fast = Run(true, platform::BoxAnswer::No);
    for (const auto& [name, value] : k.want) {
      const auto it = fast.globals.find(name);
      EXPECT_TRUE(it != fast.globals.end() && it->second == value)
          << "$" << name << " is " << (it == fast.globals.end() ? "<none>" : it->second) << ", not " << value;
    }
    EXPECT_EQ(fast.threw || !fast.boxes.empty(), k.threw);
    // Its loops, or the whole call of the function holding them (its
    // region), by the flat code.
    if (k.flat) EXPECT_GT(fast.flatPasses + fast.flatCalls, 0) << "the loops ran entry by entry";
  }
}

}  // namespace

// Running code finds its variables, members, functions and methods by their
// numbers: how many look-ups by a name's text a run makes does not grow
// with the turns its loops take, on the flat code and on the tree walk, in
// a program whose every turn declares variables in nested blocks (so that
// what names mean is asked again), calls functions and struct functions,
// and reaches globals, locals, members, struct elements and containers.
TEST_F(RandomPrograms, TextLookUpsDoNotGrowWithTheTurnsOfARun) {
  auto program = [](int turns) {
    return "int $g = 0;\r\nint $i = 0;\r\nint $n = " + std::to_string(turns) +
           ";\r\nstring $txt = \"\";\r\n"
           "vector<int> $vi = {1, 2, 3};\r\nmap<string, int> $ns;\r\nlist<int> $li;\r\n"
           "struct P {\r\n"
           "  int $x = 1;\r\n  vector<int> $e = {1, 2};\r\n"
           "  function int Bump(int $k) { int $j = 0; while ($j < 2) { $x += $k; $j += 1; } return $x; }\r\n"
           "}\r\n"
           "P $p;\r\nvector<P> $ps;\r\n"
           "function int Add(int $a, int $b) { int $c = $a + $b; { int $d = $c * 2; $c = $d - $c; } return $c; }\r\n"
           "function int Walk(int $k) {\r\n"
           "  int $t = 0;\r\n"
           "  for (int $q = 0; $q < $ps.size(); $q++) { $ps[$q].x += $k; $t += $ps[$q].x; }\r\n"
           "  return $t;\r\n"
           "}\r\n"
           "motion Main() {\r\n"
           "  operate { $ps.push_back($p); $ps.push_back($p); }\r\n"
           "  while ($i < $n) {\r\n"
           "    operate {\r\n"
           "      int $local = $i * 3;\r\n"
           "      { int $inner = $local + 1; $g += $inner; }\r\n"
           "      $g += Add($i, $local);\r\n"
           "      $g += $p.Bump(1);\r\n"
           "      $ps[1].x += 1;\r\n      $ps[0].e[1] += $i;\r\n"
           "      $g += mod(Walk(1), 7);\r\n"
           "      $ns.insert(\"k\" + String(mod($i, 5)), $i);\r\n"
           "      $g += $ns.at(\"k\" + String(mod($i, 5)));\r\n"
           "      $li.push_back($i);\r\n      if ($li.size() > 3) { $li.pop_front(); }\r\n"
           "      $vi[mod($i, 3)] += mod($g, 11);\r\n"
           "      $txt = String(mod($g, 10));\r\n"
           "      $i += 1;\r\n"
           "    }\r\n"
           "  }\r\n"
           "}\r\n";
  };
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "flat code" : "tree walk");
    int64_t lookups[2] = {};
    std::map<std::string, std::string> globals[2];
    const int turns[2] = {5, 400};
    for (int r = 0; r < 2; ++r) {
      WriteProgram(program(turns[r]));
      const Captions compiled = Compile("Script\\Main.txt");
      ASSERT_TRUE(compiled.empty()) << compiled.front();
      const int64_t before = NameLookupsByText();
      const Outcome out = Run(fast, platform::BoxAnswer::No);
      lookups[r] = NameLookupsByText() - before;
      ASSERT_FALSE(out.threw) << out.fault;
      ASSERT_TRUE(out.boxes.empty()) << out.boxes.front();
      globals[r] = out.globals;
    }
    EXPECT_EQ(globals[1]["i"], "400");
    EXPECT_EQ(lookups[1], lookups[0]) << "look-ups by text in a run of " << turns[0] << " turns and of " << turns[1];
  }
}

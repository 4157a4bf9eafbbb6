// Calls inside conditional expressions and joined conditions, as flat code
// and entry by entry (FastLoops switched off): "c ? a : b" runs only the
// way c chooses, "&&" and "||" run both sides whatever the left one is
// (they do not short-circuit). A table of cases: each kind of call (a
// function calling itself, another function, a struct's function, a
// built-in over a call) in each place (either way of "?:", the right of
// "&&" and "||" as an if's condition and as a value), under a condition
// that is true or false, constant or computed, in a function's body called
// from a loop, in a loop of that body, and in the loop itself. Every call
// counts itself in a global; the counts and the values are worked out by a
// model of the scripts written from those rules, and both ways of running
// must give them.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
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

// What a case calls in its place.
enum class Call { kSelf, kOther, kMethod, kBuiltin };
// Where: a way of "?:", or the right of "&&" or "||" (an if's condition, or
// a value stored into a bool).
enum class Place { kThen, kElse, kAndIf, kOrIf, kAndValue, kOrValue };
// Where the expression stands: in a function (called from the loop), in
// a loop of such a function, or in the loop's own statements (no self
// calls there).
enum class Site { kFunction, kFunctionLoop, kLoop };

constexpr Call kCalls[] = {Call::kSelf, Call::kOther, Call::kMethod, Call::kBuiltin};
constexpr Place kPlaces[] = {Place::kThen, Place::kElse, Place::kAndIf, Place::kOrIf, Place::kAndValue, Place::kOrValue};

const char* NameOf(Call c) {
  static const char* const names[] = {"self", "other", "method", "builtin"};
  return names[static_cast<int>(c)];
}
const char* NameOf(Place p) {
  static const char* const names[] = {"then", "else", "and-if", "or-if", "and-value", "or-value"};
  return names[static_cast<int>(p)];
}

struct Case {
  Call call;
  Place place;
  Site site;
  bool truth;     // what the condition is
  bool constant;  // written as true/false, or as a comparison
  int id;
  std::string Describe() const {
    std::ostringstream out;
    static const char* const sites[] = {"in a function", "in a function's loop", "in the loop"};
    out << NameOf(call) << " call, " << NameOf(place) << ", " << sites[static_cast<int>(site)]
        << ", condition " << (constant ? "constant " : "computed ") << (truth ? "true" : "false") << " (M" << id << ")";
    return out.str();
  }
};

constexpr int kTurns = 10;
constexpr int kDepth = 3;

std::vector<Case> Cases() {
  std::vector<Case> out;
  int id = 0;
  for (Site site : {Site::kFunction, Site::kFunctionLoop, Site::kLoop}) {
    for (Call call : kCalls) {
      if (site == Site::kLoop && call == Call::kSelf) continue;
      for (Place place : kPlaces) {
        for (bool truth : {true, false}) {
          for (bool constant : {true, false}) out.push_back(Case{call, place, site, truth, constant, id++});
        }
      }
    }
  }
  return out;
}

// The call's text (an int) where the function's parameter or the loop's
// counter is v.
std::string CallText(const Case& c, const std::string& v) {
  const std::string n = std::to_string(c.id);
  switch (c.call) {
    case Call::kSelf: return "F" + n + "(" + v + " - 1)";
    case Call::kOther: return "Other(" + v + ")";
    case Call::kMethod: return "$st.Bump(" + v + ")";
    case Call::kBuiltin: return "abs(Other(" + v + ") - 100)";
  }
  return "";
}

// The expression and what it leads to: a function returns it, the loop
// adds it to $s.
std::string Body(const Case& c, const std::string& v, const std::string& condition, const std::string& use,
                 const std::string& wrap) {
  const std::string call = CallText(c, v);
  // After "return" an else is not needed.
  const std::string otherwise = use == "return " ? "" : "else { ";
  const std::string closing = use == "return " ? "" : " }";
  switch (c.place) {
    case Place::kThen: return wrap + use + "(" + condition + " ? " + call + " + 1 : 5);";
    case Place::kElse: return wrap + use + "(" + condition + " ? 5 : " + call + " + 1);";
    case Place::kAndIf:
      return "if (" + condition + " && (" + call + " > 2)) { " + wrap + use + "3; } " + otherwise + wrap + use + "4;" +
             closing;
    case Place::kOrIf:
      return "if (" + condition + " || (" + call + " > 2)) { " + wrap + use + "3; } " + otherwise + wrap + use + "4;" +
             closing;
    case Place::kAndValue:
    case Place::kOrValue: {
      const std::string op = c.place == Place::kAndValue ? " && " : " || ";
      const std::string b = c.site == Site::kLoop ? wrap + "$b = " : "bool $b = ";
      return b + condition + op + "(" + call + " > 2); if ($b) { " + wrap + use + "3; } " + otherwise + wrap + use +
             "4;" + closing;
    }
  }
  return "";
}

std::string Condition(const Case& c, const std::string& v) {
  if (c.constant) return c.truth ? "true" : "false";
  return c.truth ? v + " > -5" : v + " < -5";
}

std::string Script(const std::vector<Case>& cases) {
  std::ostringstream out;
  out << "int $g = 0;\r\nint $h = 0;\r\nint $s = 0;\r\nint $i = 0;\r\nbool $b = false;\r\n"
      << "function int Other(int $d) { $h += 1; return $d * 2 + 1; }\r\n"
      << "struct Counter {\r\n  int $x = 0;\r\n  function int Bump(int $d) { $x += 1; return $x + $d; }\r\n}\r\n"
      << "Counter $st;\r\n";
  for (const Case& c : cases) {
    const std::string n = std::to_string(c.id);
    if (c.site != Site::kLoop) {
      out << "function int F" << n << "(int $d) {\r\n  $g += 1;\r\n  if ($d <= 0) { return 1; }\r\n  ";
      if (c.site == Site::kFunction) {
        out << Body(c, "$d", Condition(c, "$d"), "return ", "") << "\r\n}\r\n";
      } else {
        out << "int $t = 0;\r\n  int $k = 0;\r\n  while ($k < 2) {\r\n    "
            << Body(c, "$d", Condition(c, "$d"), "$t += ", "") << "\r\n    $k += 1;\r\n  }\r\n  return $t;\r\n}\r\n";
      }
      out << "motion M" << n << "() { while ($i < " << kTurns << ") { operate $s += F" << n << "(" << kDepth
          << "); operate $i++; } }\r\n";
    } else {
      out << "motion M" << n << "() { while ($i < " << kTurns << ") { "
          << Body(c, "$i", Condition(c, "$i"), "$s += ", "operate ") << " operate $i++; } }\r\n";
    }
  }
  return out.str();
}

// ---- The model: the scripts' rules in C++.
struct Model {
  const Case& c;
  int64_t g = 0, h = 0, x = 0;
  int32_t s = 0;

  int32_t Other(int32_t d) {
    ++h;
    return d * 2 + 1;
  }
  int32_t CallOf(int32_t v) {
    switch (c.call) {
      case Call::kSelf: return F(v - 1);
      case Call::kOther: return Other(v);
      case Call::kMethod: ++x; return static_cast<int32_t>(x) + v;
      case Call::kBuiltin: {
        const int32_t r = Other(v) - 100;
        return r < 0 ? -r : r;
      }
    }
    return 0;
  }
  // The expression's value: the condition first, then only the way it
  // takes for "?:", always both sides for "&&" and "||".
  int32_t Value(int32_t v) {
    const bool cond = c.truth;
    switch (c.place) {
      case Place::kThen: return cond ? CallOf(v) + 1 : 5;
      case Place::kElse: return cond ? 5 : CallOf(v) + 1;
      case Place::kAndIf:
      case Place::kAndValue: {
        const bool right = CallOf(v) > 2;
        return cond && right ? 3 : 4;
      }
      case Place::kOrIf:
      case Place::kOrValue: {
        const bool right = CallOf(v) > 2;
        return cond || right ? 3 : 4;
      }
    }
    return 0;
  }
  int32_t F(int32_t d) {
    ++g;
    if (d <= 0) return 1;
    if (c.site == Site::kFunction) return Value(d);
    int32_t t = 0;
    for (int k = 0; k < 2; ++k) t += Value(d);
    return t;
  }
  void Run() {
    for (int32_t i = 0; i < kTurns; ++i) s += c.site != Site::kLoop ? F(kDepth) : Value(i);
  }
};

struct Outcome {
  std::map<std::string, std::string> globals;
  std::vector<std::string> boxes;
  bool threw = false;
  int64_t fastCalls = 0;
};

class ConditionalCalls : public CompilerFixture {
 protected:
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    platform::ClearBoxAnswers();
    CompilerFixture::TearDown();
  }

  Outcome Run(const std::string& motion, bool fast) {
    Outcome out;
    const MotionRun run = RunMotion(motion, fast, [&](HeadlessScriptHost& host) {
      for (const auto& [name, v] : host.Globals().Items()) {
        if (v.Value().Instance() != nullptr) {
          VariableTable* t = v.Value().Instance();
          Variable* x = t->Find("x") != nullptr ? t->Find("x") : t->Find("$x");
          if (x != nullptr) out.globals[name + ".x"] = x->Value().ToStringValue().Text();
          continue;
        }
        out.globals[name] = v.Value().ToStringValue().Text();
      }
    });
    out.boxes = run.boxes;
    out.threw = run.threw;
    out.fastCalls = run.flatCalls;
    return out;
  }
};

TEST_F(ConditionalCalls, OnlyTheChosenWayOfAConditionalRunsAndBothSidesOfAJoinedConditionDo) {
  const std::vector<Case> cases = Cases();
  const std::string script = Script(cases);
  ASSERT_TRUE(CompileText(script).empty()) << script;
  int flatSelf = 0, selfCases = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Describe());
    Model m{c};
    m.Run();
    const std::string motion = "M" + std::to_string(c.id);
    for (bool fast : {false, true}) {
      SCOPED_TRACE(fast ? "flat code" : "trees");
      const Outcome o = Run(motion, fast);
      EXPECT_FALSE(o.threw);
      EXPECT_TRUE(o.boxes.empty()) << (o.boxes.empty() ? "" : o.boxes[0]);
      EXPECT_EQ(o.globals.at("i"), std::to_string(kTurns));
      EXPECT_EQ(o.globals.at("s"), std::to_string(m.s));
      EXPECT_EQ(o.globals.at("g"), std::to_string(m.g));
      EXPECT_EQ(o.globals.at("h"), std::to_string(m.h));
      EXPECT_EQ(o.globals.at("st.x"), std::to_string(m.x));
      if (!fast) EXPECT_EQ(o.fastCalls, 0);
      if (fast && c.call == Call::kSelf && c.place != Place::kThen && c.place != Place::kElse) {
        ++selfCases;
        if (o.fastCalls > 0) ++flatSelf;
      }
    }
  }
  // The functions calling themselves on the right of "&&" and "||" are
  // flat code: every such case ran its calls there. (One that calls itself
  // in a way of "?:" is left to the trees, as a call of another function
  // there is: the flat code computes both ways of a conditional.)
  EXPECT_EQ(flatSelf, selfCases);
}

// The textbook forms, called from a loop, and a function that counts its
// calls: hand-worked values.
const char kTextbook[] =
    "int $s = 0;\r\n"
    "int $i = 0;\r\n"
    "int $g = 0;\r\n"
    "function int Fib(int $n) { return ($n < 2 ? $n : Fib($n - 1) + Fib($n - 2)); }\r\n"
    "function int Fact(int $n) { return ($n <= 1 ? 1 : $n * Fact($n - 1)); }\r\n"
    "function int F(int $d) { $g++; if ($d <= 0) { return 0; } return (true ? 5 : F($d - 1)); }\r\n"
    "motion Fibs() { while ($i < 20) { operate $s += Fib(10); operate $i++; } }\r\n"
    "motion Facts() { while ($i < 20) { operate $s += Fact(10); operate $i++; } }\r\n"
    "motion FibOnce() { operate $s = Fib(15); operate $i = 20; }\r\n"
    "motion Counted() { while ($i < 10) { operate $s += F(3); operate $i++; } }\r\n"
    "function int Gcd(int $a, int $b) { return ($b == 0 ? $a : Gcd($b, $a - $a / $b * $b)); }\r\n"
    "motion Gcds() { while ($i < 20) { operate $s += Gcd(360 + $i, 84); operate $i++; } }\r\n";

TEST_F(ConditionalCalls, TextbookRecursionsWrittenWithAConditionalGiveTheirValues) {
  ASSERT_TRUE(CompileText(kTextbook).empty());
  struct Expect {
    const char* motion;
    const char* s;
    const char* g;
  };
  // Fib(10) = 55, 20 times (and Fib(15) = 610 once, outside a loop); 10! = 3628800, 20 times (72576000); F(3) is 5
  // at once, one call each turn; gcd(360 + i, 84) over i = 0..19 is
  // 12, 1, 2, 3, 28, 1, 6, 1, 4, 3, 2, 7, 12, 1, 2, 3, 4, 1, 42, 1.
  const Expect expects[] = {
      {"Fibs", "1100", "0"}, {"FibOnce", "610", "0"}, {"Facts", "72576000", "0"}, {"Counted", "50", "10"}, {"Gcds", "136", "0"}};
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.motion);
    for (bool fast : {false, true}) {
      SCOPED_TRACE(fast ? "flat code" : "trees");
      const Outcome o = Run(e.motion, fast);
      EXPECT_FALSE(o.threw);
      EXPECT_TRUE(o.boxes.empty()) << (o.boxes.empty() ? "" : o.boxes[0]);
      EXPECT_EQ(o.globals.at("s"), e.s);
      EXPECT_EQ(o.globals.at("g"), e.g);
      EXPECT_EQ(o.globals.at("i"), e.motion == std::string("Counted") ? "10" : "20");
    }
  }
}

}  // namespace

// Random sequences of list and vector statements (list<int>, list<float>,
// vector<int>, vector<float>), each run in a function's loop through every
// way a loop reaches a container: a global, a local, a global struct's
// member, a member of a vector of structs' element at a constant index and
// at a variable index that moves between two elements during the turn, at
// a constant and a variable index naming the same element in turn, and a
// struct function's own member. The statements push and pop at both
// ends, erace at positions in range and past either end, clear, resize
// (past the short tables' length, to 0 and below), store and update
// elements, and read the size, both ends, elements by position (past the
// ends: the element type's 0), the container's size pushed onto itself and
// a conditional's value converted on either way;
// one turn reaches the container several times, from several statements
// and inside one statement. The flat code and the trees must both give the
// sum of a model written here over std containers, and the flat code must
// take the loop whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "script/values/ScalarCode.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

struct Sequenced {
  const char* type;
  const char* tag;
  bool list;
  bool floats;
};
const Sequenced kSequenced[] = {{"list<int>", "li", true, false},
                                {"list<float>", "lf", true, true},
                                {"vector<int>", "vi", false, false},
                                {"vector<float>", "vf", false, true}};
constexpr int kTurns = 60;
constexpr int kOps = 13;

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

std::string Mod(const std::string& x, int n) {
  return "((" + x + ") - (" + x + ") / " + std::to_string(n) + " * " + std::to_string(n) + ")";
}

// One statement: op, the position (c i + d) mod 12 - 1 (-1 to 10), the
// value 3 i + 1 of turn i.
struct Statement {
  int op = 0;
  int c = 1, d = 0;
};

// A value of the element kind from an int expression, and an int from an
// element.
std::string In(const Sequenced& q, const std::string& x) { return q.floats ? "Float(" + x + ")" : "(" + x + ")"; }
std::string Out(const Sequenced& q, const std::string& x) { return q.floats ? "Int(" + x + ")" : x; }

// The statement's text (@ the container).
std::string Text(const Sequenced& q, const Statement& st) {
  const std::string pos = "(" + Mod("$i * " + std::to_string(st.c) + " + " + std::to_string(st.d), 12) + " - 1)";
  const std::string value = In(q, "$i * 3 + 1");
  const std::string inRange = "if (" + pos + " >= 0 && " + pos + " < @.size()) { ";
  switch (st.op) {
    case 0: return "@.push_back(" + value + ");";
    case 1: return "$s += @.size();";
    case 2: return "@.push_back(" + In(q, "@.size() * 10") + ");";
    case 3: return "if (" + Mod("$i", 3) + " == 2) { @.clear(); }";
    // The move of the variable index between two elements (a no-op for
    // the other ways).
    case 4: return "$e = 3 - $e;";
    // A conditional's ways each converting, and each reading an end.
    case 12: {
      const std::string pushed = "((" + Mod("$i", 2) + " == 0) ? " + In(q, "$i") + " : " + In(q, "$i * 2") + ")";
      const std::string read = q.list ? "((" + Mod("$i", 3) + " == 0) ? @.front() : @.back())"
                                      : "((" + Mod("$i", 3) + " == 0) ? @[0] : @[@.size() - 1])";
      return std::string(q.list ? "@.push_front(" : "@.push_back(") + pushed + ");";
    }
    default: break;
  }
  if (q.list) {
    switch (st.op) {
      case 5: return "@.push_front(" + value + ");";
      case 6: return "@.pop_front();";
      case 7: return "@.pop_back();";
      case 8: return "@.erace(" + pos + ");";
      case 9: return "$s += " + Out(q, "@.at(" + pos + ")") + " * 3;";
      case 10: return "$s += " + Out(q, "@.front()") + " - " + Out(q, "@.back()") + " * 5;";
      default: return "@.erace(" + pos + "); $s += " + Out(q, "@.at(" + pos + ")") + ";";
    }
  }
  switch (st.op) {
    case 5: return "@.resize(" + pos + " + 2);";
    case 6: return inRange + "@[" + pos + "] = " + value + "; }";
    case 7: return inRange + "@[" + pos + "] += " + value + "; }";
    case 8: return "@.resize(" + Mod("$i * " + std::to_string(st.c), 21) + " - 2);";
    case 9: return inRange + "$s += " + Out(q, "@[" + pos + "]") + " * 3; }";
    case 10: return "if (@.size() > 0) { $s += " + Out(q, "@[0]") + " - " + Out(q, "@[@.size() - 1]") + " * 5; }";
    default: return "@.clear(); @.push_back(" + value + "); $s += " + Out(q, "@[0]") + ";";
  }
}

// The model of one turn of the statement over the container the way
// reaches (c), the variable index e.
void Model(const Sequenced& q, const Statement& st, int32_t i, std::deque<int32_t>& c, int32_t& e, int32_t& s) {
  const int32_t pos = (i * st.c + st.d) % 12 - 1;
  const int32_t value = i * 3 + 1;
  const int32_t size = static_cast<int32_t>(c.size());
  const bool in = pos >= 0 && pos < size;
  const auto at = [&c](int32_t p) { return p >= 0 && p < static_cast<int32_t>(c.size()) ? c[p] : 0; };
  switch (st.op) {
    case 0: c.push_back(value); return;
    case 1: s = Wrap(int64_t{s} + size); return;
    case 2: c.push_back(size * 10); return;
    case 3:
      if (i % 3 == 2) c.clear();
      return;
    case 4: e = 3 - e; return;
    case 12: {
      const int32_t pushed = i % 2 == 0 ? i : i * 2;
      if (q.list) {
        c.push_front(pushed);
      } else {
        c.push_back(pushed);
      }
      return;
    }
    default: break;
  }
  if (q.list) {
    switch (st.op) {
      case 5: c.push_front(value); return;
      case 6:
        if (!c.empty()) c.pop_front();
        return;
      case 7:
        if (!c.empty()) c.pop_back();
        return;
      case 8:
        if (in) c.erase(c.begin() + pos);
        return;
      case 9: s = Wrap(int64_t{s} + int64_t{at(pos)} * 3); return;
      case 10: {
        const int32_t front = c.empty() ? 0 : c.front();
        const int32_t back = c.empty() ? 0 : c.back();
        s = Wrap(int64_t{s} + front - int64_t{back} * 5);
        return;
      }
      default:
        if (in) c.erase(c.begin() + pos);
        s = Wrap(int64_t{s} + at(pos));
        return;
    }
  }
  switch (st.op) {
    case 5: c.resize(static_cast<size_t>(pos + 2), 0); return;
    case 6:
      if (in) c[pos] = value;
      return;
    case 7:
      if (in) c[pos] = Wrap(int64_t{c[pos]} + value);
      return;
    case 8: {
      const int32_t n = (i * st.c) % 21 - 2;
      c.resize(static_cast<size_t>(n < 0 ? 0 : n), 0);
      return;
    }
    case 9:
      if (in) s = Wrap(int64_t{s} + int64_t{c[pos]} * 3);
      return;
    case 10:
      if (!c.empty()) s = Wrap(int64_t{s} + c.front() - int64_t{c.back()} * 5);
      return;
    default:
      c.clear();
      c.push_back(value);
      s = Wrap(int64_t{s} + value);
      return;
  }
}

struct Way {
  const char* name;
  const char* at;  // %s: the tag
  bool local;
  bool own;
  bool moves;  // at the variable index $e, which the statement 4 moves
  // Every other statement reaches the element at the variable index $f,
  // which is 2 (the one at the constant index 2 is the same container).
  bool mixed = false;
};
const Way kWays[] = {{"Global", "$g%s", false, false, false},
                     {"Local", "$c", true, false, false},
                     {"Member", "$h.c%s", false, false, false},
                     {"Element", "$hs[2].c%s", false, false, false},
                     {"Moving", "$hs[$e].c%s", false, false, true},
                     {"Mixed", "$hs[2].c%s", false, false, false, true},
                     {"Own", "$c%s", false, true, false}};

using statement_sequences::Fill;

class SequenceStatements : public CompilerFixture {
 protected:
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    platform::ClearBoxAnswers();
    CompilerFixture::TearDown();
  }

  struct Outcome {
    std::string r;
    std::vector<std::string> boxes;
    int64_t stepsLeft = 0;
  };

  Outcome Run(const std::string& motion, bool fast) {
    Outcome out;
    const int64_t before = ScalarCode::StepsLeftToTrees();
    const MotionRun run = RunMotion(motion, fast, [&](HeadlessScriptHost& host) {
      for (const auto& [name, v] : host.Globals().Items()) {
        if (name == "$r" || name == "r") out.r = v.Value().ToString();
      }
    });
    out.stepsLeft = ScalarCode::StepsLeftToTrees() - before;
    if (run.threw) out.boxes.push_back("<thrown>");
    for (const std::string& box : run.boxes) out.boxes.push_back(box);
    return out;
  }
};

using statement_sequences::Sequence;

// The containers start as 10 p + 3 for p 0 to 7 (each element of $hs its
// own: the moving way's elements 1 and 2 differ), the loop runs kTurns
// turns of the sequence, then every element is folded into the sum.
TEST_F(SequenceStatements, RandomSequencesOfListAndVectorStatementsGiveTheModelsSumThroughEveryWay) {
  statement_sequences::Dice next(777);
  std::string functions;
  std::string own;
  std::string motions;
  std::vector<Sequence> sequences;
  for (const Sequenced& q : kSequenced) {
    for (int round = 0; round < 10; ++round) {
      std::vector<Statement> statements(3 + next(4));
      for (Statement& st : statements) {
        st.op = static_cast<int>(next(kOps));
        st.c = 1 + static_cast<int>(next(5));
        st.d = static_cast<int>(next(12));
      }
      // The first rounds: one container changed and read at the same
      // position, and the index moved between two reaches of it.
      if (round == 0) statements = {{8, 1, 3}, {9, 1, 3}, {0, 1, 0}, {11, 2, 1}};
      if (round == 1) statements = {{0, 1, 0}, {4, 1, 0}, {9, 1, 5}, {6, 1, 0}, {4, 1, 0}, {10, 1, 0}};
      if (round == 2) statements = {{2, 1, 0}, {5, 3, 2}, {1, 1, 0}, {7, 1, 0}, {3, 1, 0}};
      for (const Way& w : kWays) {
        // The model: both elements the moving way reaches.
        std::deque<int32_t> start;
        for (int32_t p = 0; p < 8; ++p) start.push_back(10 * p + 3);
        std::deque<int32_t> held[3] = {start, start, start};
        int32_t e = 2;
        int32_t sum = 0;
        for (int32_t i = 0; i < kTurns; ++i) {
          for (const Statement& st : statements) Model(q, st, i, held[w.moves ? e : 2], e, sum);
        }
        for (int h : {1, 2}) {
          if (!w.moves && h == 1) continue;
          for (int32_t x : held[h]) sum = Wrap(int64_t{sum} * 3 + x);
        }
        char at[32];
        std::snprintf(at, sizeof(at), w.at, q.tag);
        std::string loop;
        for (size_t n = 0; n < statements.size(); ++n) {
          const std::string text = Text(q, statements[n]) + " ";
          loop += w.mixed && n % 2 == 1 ? Fill(text, "$hs[$f].c" + std::string(q.tag)) : text;
        }
        const std::string name = std::string("S") + w.name + "_" + q.tag + "_" + std::to_string(round);
        std::string body = "int $s = 0; int $e = 2; int $f = 2; ";
        if (w.local) body += std::string(q.type) + " $c; ";
        const std::string fill = "@.clear(); for (int $p = 0; $p < 8; $p++) { @.push_back(" + In(q, "$p * 10 + 3") +
                                 "); } ";
        body += Fill(fill, at);
        if (w.moves) body += Fill(fill, "$hs[1].c" + std::string(q.tag));
        body += "for (int $i = 0; $i < " + std::to_string(kTurns) + "; $i++) { " + Fill(loop, at) + "} ";
        const std::string fold = q.list ? "for (int $p = 0; $p < @.size(); $p++) { $s = $s * 3 + " +
                                              Out(q, "@.at($p)") + "; } "
                                        : "for (int $p = 0; $p < @.size(); $p++) { $s = $s * 3 + " + Out(q, "@[$p]") +
                                              "; } ";
        if (w.moves) {
          body += Fill(fold, "$hs[1].c" + std::string(q.tag)) + Fill(fold, "$hs[2].c" + std::string(q.tag));
        } else {
          body += Fill(fold, at);
        }
        body += "return $s;";
        const std::string function = "function int " + name + "() { " + body + " }\r\n";
        (w.own ? own : functions) += function;
        motions += "motion R" + name + "() { operate { $hs.resize(4); } operate $r = " + (w.own ? "$h." : "") + name +
                   "(); }\r\n";
        sequences.push_back(Sequence{"R" + name, Fill(loop, at), sum});
      }
    }
  }
  std::string script = "int $r = 0;\r\n";
  for (const Sequenced& q : kSequenced) script += std::string(q.type) + " $g" + q.tag + ";\r\n";
  script += "struct Holder {\r\n";
  for (const Sequenced& q : kSequenced) script += std::string("  ") + q.type + " $c" + q.tag + ";\r\n";
  script += own + "}\r\nHolder $h;\r\nvector<Holder> $hs;\r\n" + functions + motions;
  ASSERT_TRUE(CompileText(script).empty()) << script;
  for (const Sequence& q : sequences) {
    SCOPED_TRACE(q.motion + ": " + q.text);
    const Outcome slow = Run(q.motion, false);
    const Outcome fast = Run(q.motion, true);
    EXPECT_TRUE(slow.boxes.empty()) << slow.boxes.front();
    EXPECT_EQ(fast.boxes, slow.boxes);
    EXPECT_EQ(slow.r, std::to_string(q.model));
    EXPECT_EQ(fast.r, std::to_string(q.model));
    EXPECT_EQ(fast.stepsLeft, 0) << "the loop's statements went to the trees";
  }
}

// An index stored inside the statement that reaches the element twice:
// the push goes to the element the index named when the target was found,
// the size read in its argument to the one it names after the store. Both
// reaches name one member at one variable: the flat code must not take the
// second for the first.
TEST_F(SequenceStatements, AnIndexStoredInsideAStatementReachesTheElementItNamesAtEachReach) {
  const std::string script =
      "int $r = 0;\r\nstruct Holder {\r\n  vector<int> $cvi;\r\n  list<int> $cli;\r\n}\r\nvector<Holder> $hs;\r\n"
      "function int F() { int $s = 0; int $e = 2; $hs[1].cvi.push_back(5); $hs[2].cvi.clear(); "
      "for (int $i = 0; $i < 20; $i++) { $hs[$e].cvi.push_back(($e = 3 - $e) * 100 + $hs[$e].cvi.size()); "
      "$s += $hs[$e].cvi.size() * 1000 + $hs[$e].cvi[$hs[$e].cvi.size() - 1]; } "
      "for (int $p = 0; $p < $hs[1].cvi.size(); $p++) { $s = $s * 3 + $hs[1].cvi[$p]; } "
      "for (int $p = 0; $p < $hs[2].cvi.size(); $p++) { $s = $s * 3 + $hs[2].cvi[$p]; } return $s; }\r\n"
      "motion Run() { operate { $hs.resize(3); } operate $r = F(); }\r\n";
  ASSERT_TRUE(CompileText(script).empty()) << script;
  std::vector<int32_t> held[3] = {{}, {5}, {}};
  int32_t e = 2;
  int32_t sum = 0;
  for (int32_t i = 0; i < 20; ++i) {
    const int32_t target = e;
    e = 3 - e;
    held[target].push_back(e * 100 + static_cast<int32_t>(held[e].size()));
    const std::vector<int32_t>& now = held[e];
    sum = Wrap(int64_t{sum} + static_cast<int64_t>(now.size()) * 1000 + (now.empty() ? 0 : now.back()));
  }
  for (int h : {1, 2}) {
    for (int32_t x : held[h]) sum = Wrap(int64_t{sum} * 3 + x);
  }
  const Outcome slow = Run("Run", false);
  const Outcome fast = Run("Run", true);
  EXPECT_TRUE(slow.boxes.empty()) << slow.boxes.front();
  EXPECT_EQ(fast.boxes, slow.boxes);
  EXPECT_EQ(slow.r, std::to_string(sum));
  EXPECT_EQ(fast.r, std::to_string(sum));
}

// A member's list at a constant index of a vector that holds no element
// there until the trees grow it during the loop, and one the loop reaches
// past the vector's end: the first is reached once it is there, the second
// gives the trees' fault box, either way.
TEST_F(SequenceStatements, AListAtAConstantIndexIsReachedOnceTheElementIsThereAndPastTheEndGivesTheBox) {
  const std::string script =
      "int $r = 0;\r\nint $g = 0;\r\nstruct Holder {\r\n  list<int> $cli;\r\n}\r\nvector<Holder> $hs;\r\n"
      "function int Grown() { int $s = 0; $hs.resize(2); "
      "for (int $i = 0; $i < 12; $i++) { if ($i == 6) { $hs.resize(4); $hs[3].cli.push_back(100); } "
      "if ($hs.size() > 3) { $hs[3].cli.push_back($i); $s += $hs[3].cli.size() * 1000 + $hs[3].cli.back(); "
      "$hs[3].cli.pop_front(); } $s += $hs.size(); } return $s; }\r\n"
      "function int Past() { $hs.resize(2); for (int $i = 0; $i < 12; $i++) { $g += 1; $hs[3].cli.push_back($i); } "
      "return 0; }\r\n"
      "motion RunGrown() { operate $r = Grown(); }\r\nmotion RunPast() { operate $r = Past(); }\r\n";
  ASSERT_TRUE(CompileText(script).empty()) << script;
  std::deque<int32_t> l;
  int32_t sum = 0;
  size_t size = 2;
  for (int32_t i = 0; i < 12; ++i) {
    if (i == 6) {
      size = 4;
      l.push_back(100);
    }
    if (size > 3) {
      l.push_back(i);
      sum += static_cast<int32_t>(l.size()) * 1000 + l.back();
      l.pop_front();
    }
    sum += static_cast<int32_t>(size);
  }
  const Outcome slow = Run("RunGrown", false);
  const Outcome fast = Run("RunGrown", true);
  EXPECT_TRUE(slow.boxes.empty()) << slow.boxes.front();
  EXPECT_EQ(fast.boxes, slow.boxes);
  EXPECT_EQ(slow.r, std::to_string(sum));
  EXPECT_EQ(fast.r, std::to_string(sum));
  const Outcome slowPast = Run("RunPast", false);
  const Outcome fastPast = Run("RunPast", true);
  ASSERT_FALSE(slowPast.boxes.empty());
  EXPECT_EQ(fastPast.boxes, slowPast.boxes);
}

}  // namespace

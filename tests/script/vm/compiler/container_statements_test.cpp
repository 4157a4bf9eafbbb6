// Loops whose statements call the methods of vector, list, map and set
// variables (int and string keys and elements), as flat code and entry by entry
// (FastLoops switched off). The forms are made from a table of containers
// and a table of statements and readers: every statement with every reader
// of its container. Both ways of running must leave the same globals and
// containers (the two paths are each other's oracle), and the flat code
// must take each such loop whole: a method it reaches only through another
// container kind's refusal (a list's push_back asked of the vector code
// first) would otherwise fall back to the trees unnoticed, at many times
// the cost. Each form runs a second time on the same container held in a
// member of a vector's struct elements, reached at another element each
// turn ("$hs[$i - $i / 3 * 3].v"): the flat code finds the element's
// container at each access and must take those loops whole too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/ApplicationBase.h"
#include "platform/MessageBox.h"
#include "script/values/ScalarCode.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

struct Container {
  const char* declaration;
  // Fills the container before the loop (the trees may run it).
  const char* fill;
  // Statements that change it; readers of it (an int each).
  std::vector<const char*> statements;
  std::vector<const char*> readers;
};

const Container kContainers[] = {
    {"vector<int> $v;", "$v.resize(6); $v[2] = 7;",
     {"$v.push_back($i);", "$v.push_back($i * 3 - 40);", "$v.resize(6 + $i - $i / 4 * 4);"},
     {"$v.size()", "$v[$i - $i / 6 * 6]"}},
    // Resized past both ends (a negative size counts as 0), cleared.
    {"vector<float> $vf;", "$vf.resize(3); $vf[1] = 0.5;",
     {"$vf.resize($i - $i / 5 * 5 - 2);", "$vf.resize($i * 3 - $i / 2 * 5);", "$vf.clear();"},
     {"$vf.size()", "$vf.size() * 2 - 1"}},
    {"vector<bool> $vb;", "$vb.push_back(true);",
     {"$vb.resize($i - $i / 3 * 3 + 1);", "$vb.push_back($i > 20);"},
     {"$vb.size()", "($vb[0] ? 1 : 0)"}},
    {"vector<string> $vs;", "$vs.push_back(\"a\"); $vs.push_back(\"b\");",
     {"$vs.clear();"},
     {"$vs.size()"}},
    {"list<int> $l;", "for (int $k = 0; $k < 60; $k++) { $l.push_back($k * 2); }",
     {"$l.push_back($i);", "$l.push_front($i + 100);", "$l.pop_front();", "$l.pop_back();"},
     {"$l.size()", "$l.front()", "$l.back()"}},
    {"map<int, int> $mi;", "for (int $k = 0; $k < 8; $k++) { $mi.insert($k, $k * 5); }",
     {"$mi.insert($i - $i / 8 * 8, $i);", "$mi.insert($i + 50, $i * 2);", "$mi.erace($i + 50);"},
     {"$mi.size()", "$mi.at($i - $i / 8 * 8)", "($mi.IsExist($i) ? 1 : 0)", "$mi.key($i - $i / 8 * 8)",
      "$mi.value($i - $i / 8 * 8)"}},
    {"map<string, int> $ms;", "$ms.insert(\"k\", 1); $ms.insert(\"a\", 2); $ms.insert(\"z\", 3);",
     {"$ms.insert(\"k\", $ms.at(\"k\") + $i);", "$ms.erace(\"q\");"},
     {"$ms.size()", "$ms.at(\"a\")", "($ms.IsExist(\"k\") ? 1 : 0)", "$ms.value($i - $i / 3 * 3)"}},
    // A key looked up, then erased or cleared away and looked up again: the
    // entry the flat code found last for it must be forgotten with it (a
    // small map searched in its tree, and one past the size of the text
    // index).
    {"map<string, int> $mt;", "$mt.insert(\"a\", 2); $mt.insert(\"k\", 1);",
     {"{ if ($i - $i / 2 * 2 == 0) { $mt.erace(\"k\"); } else { $mt.insert(\"k\", $i); } }",
      "{ if ($i - $i / 3 * 3 == 0) { $mt.clear(); } else { $mt.insert(\"k\", $i * 2); } }"},
     {"($mt.IsExist(\"k\") ? 1 : 0)", "$mt.size()"}},
    {"map<string, int> $mx;", "$mx.insert(\"w0\", 0); $mx.insert(\"w1\", 1); $mx.insert(\"w2\", 2); $mx.insert(\"w3\", 3); $mx.insert(\"w4\", 4); $mx.insert(\"w5\", 5); $mx.insert(\"w6\", 6); $mx.insert(\"w7\", 7); $mx.insert(\"w8\", 8); $mx.insert(\"w9\", 9); $mx.insert(\"w10\", 10); $mx.insert(\"w11\", 11); $mx.insert(\"w12\", 12); $mx.insert(\"w13\", 13); $mx.insert(\"w14\", 14); $mx.insert(\"w15\", 15); $mx.insert(\"w16\", 16); $mx.insert(\"w17\", 17); $mx.insert(\"w18\", 18); $mx.insert(\"w19\", 19);",
     {"{ if ($i - $i / 2 * 2 == 0) { $mx.erace(\"w7\"); } else { $mx.insert(\"w7\", $i); } }",
      "{ if ($i - $i / 3 * 3 == 0) { $mx.clear(); } else { $mx.insert(\"w7\", $i * 2); } }"},
     {"($mx.IsExist(\"w7\") ? 1 : 0)", "$mx.size()"}},
    // An insert of a new element and of one present; an erace in range and
    // past either end (nothing).
    {"set<int> $si;", "for (int $k = 0; $k < 60; $k++) { $si.insert($k * 3); }",
     {"$si.insert($i - $i / 8 * 8);", "$si.insert($i * 7 + 1);", "$si.erace($i * 7 - 20);"},
     {"$si.size()", "$si.at($i - $i / 8 * 8)", "($si.IsExist($i) ? 1 : 0)"}},
    {"set<string> $ss;", "$ss.insert(\"k\"); $ss.insert(\"a\"); $ss.insert(\"z\"); $ss.insert(\"m\");",
     {"$ss.insert(\"q\");", "$ss.insert(\"k\");", "$ss.erace($i - $i / 20 * 20 + 3);"},
     {"$ss.size()", "($ss.at($i - $i / 3 * 3) == \"k\" ? 1 : 0)", "($ss.IsExist(\"q\") ? 1 : 0)"}},
};

constexpr int kTurns = 40;

// The container's variable name ("$v").
std::string NameOf(const Container& c) {
  std::string d = c.declaration;
  d = d.substr(d.rfind(' ') + 1);
  return d.substr(0, d.size() - 1);
}

// text with each use of the container named name ("$v." or "$v[") made a
// use of the member of that name of the element "$hs[at]".
std::string HeldBy(const std::string& text, const std::string& name, const std::string& at) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, name.size(), name) == 0 && i + name.size() < text.size() &&
        (text[i + name.size()] == '.' || text[i + name.size()] == '[')) {
      out += "$hs[" + at + "]." + name.substr(1);
      i += name.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

struct Form {
  std::string motion;
  std::string text;
};

// One motion per container, statement and reader: the container filled,
// then kTurns turns of the statement, the reader summed into $s, $i counted.
std::vector<Form> MakeForms(std::string& script) {
  std::vector<Form> forms;
  script = "int $i = 0;\r\nint $s = 0;\r\n";
  for (const Container& c : kContainers) script += std::string(c.declaration) + "\r\n";
  // The same containers as members of a vector's struct elements.
  script += "struct Held {\r\n";
  for (const Container& c : kContainers) script += std::string(c.declaration) + "\r\n";
  script += "}\r\nvector<Held> $hs;\r\n";
  int n = 0;
  for (const bool held : {false, true}) {
    for (const Container& c : kContainers) {
      const std::string name = NameOf(c);
      const std::string at = "$i - $i / 3 * 3";
      // (Each element's fill written out: a loop around a resize would be
      // the trees'.)
      const std::string fill = held ? "$hs.resize(3); " + HeldBy(c.fill, name, "0") + " " + HeldBy(c.fill, name, "1") +
                                          " " + HeldBy(c.fill, name, "2")
                                    : std::string(c.fill);
      for (const char* statement : c.statements) {
        for (const char* reader : c.readers) {
          Form f;
          f.motion = "F" + std::to_string(n++);
          const std::string s = held ? HeldBy(statement, name, at) : std::string(statement);
          const std::string r = held ? HeldBy(reader, name, at) : std::string(reader);
          f.text = s + " / " + r;
          script += "motion " + f.motion + "() { operate { " + fill + " } while ($i < " + std::to_string(kTurns) +
                    ") { operate " + s + " operate $s += " + r + "; operate $i++; } }\r\n";
          forms.push_back(f);
        }
      }
    }
  }
  return forms;
}

class ContainerStatements : public CompilerFixture {
 protected:
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    platform::ClearBoxAnswers();
    CompilerFixture::TearDown();
  }

  struct Outcome {
    std::map<std::string, std::string> globals;
    std::vector<std::string> boxes;
    int64_t stepsLeft = 0;
  };

  Outcome Run(const std::string& motion, bool fast) {
    Outcome out;
    const int64_t before = ScalarCode::StepsLeftToTrees();
    const MotionRun run = RunMotion(motion, fast, [&](HeadlessScriptHost& host) {
      for (const auto& [name, v] : host.Globals().Items()) out.globals[name] = v.Value().ToString();
    });
    out.stepsLeft = ScalarCode::StepsLeftToTrees() - before;
    if (run.threw) out.boxes.push_back("<thrown>");
    for (const std::string& box : run.boxes) out.boxes.push_back(box);
    return out;
  }

  // The motion run on the trees and as flat code: no box, the global
  // `result` the model's sum both ways, and the same globals; with allFlat,
  // every statement of the loop flat.
  void ExpectBothWays(const std::string& motion, int32_t want, const std::string& result = "s",
                      bool allFlat = false) {
    const Outcome slow = Run(motion, false);
    const Outcome fast = Run(motion, true);
    const auto r = [&](const Outcome& o) {
      return o.globals.count("$" + result) ? o.globals.at("$" + result) : o.globals.at(result);
    };
    EXPECT_TRUE(slow.boxes.empty()) << slow.boxes.front();
    EXPECT_EQ(fast.boxes, slow.boxes);
    EXPECT_EQ(r(slow), std::to_string(want));
    EXPECT_EQ(r(fast), std::to_string(want));
    EXPECT_EQ(fast.globals, slow.globals);
    if (allFlat) EXPECT_EQ(fast.stepsLeft, 0) << "the loop's statements went to the trees";
  }

  // The script of generated sequences: head, then a global ($g<tag>) and a
  // Holder member ($c<tag>) of each kind's type, Holder's own functions,
  // $h and $hs, the functions and the motions.
  template <typename Kinds>
  static std::string SequenceScript(std::string head, const Kinds& kinds, const std::string& own,
                                    const std::string& functions, const std::string& motions) {
    for (const auto& k : kinds) head += std::string(k.type) + " $g" + k.tag + ";\r\n";
    head += "struct Holder {\r\n";
    for (const auto& k : kinds) head += std::string("  ") + k.type + " $c" + k.tag + ";\r\n";
    return head + own + "}\r\nHolder $h;\r\nvector<Holder> $hs;\r\n" + functions + motions;
  }

  // Each sequence's motion run on the trees and as flat code: no box, $r
  // the model's sum both ways, the same globals, and every statement of
  // the loop flat.
  void ExpectModelSums(const std::string& script, const std::vector<statement_sequences::Sequence>& sequences) {
    ASSERT_TRUE(CompileText(script).empty()) << script;
    for (const statement_sequences::Sequence& q : sequences) {
      SCOPED_TRACE(q.motion + ": " + q.text);
      ExpectBothWays(q.motion, q.model, "r", true);
    }
  }
};

TEST_F(ContainerStatements, EveryMethodStatementWithEveryReaderRunsWholeAsFlatCodeWithTheTreesResults) {
  std::string script;
  const std::vector<Form> forms = MakeForms(script);
  ASSERT_TRUE(CompileText(script).empty()) << script;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.motion + ": " + f.text);
    const Outcome slow = Run(f.motion, false);
    const Outcome fast = Run(f.motion, true);
    EXPECT_EQ(fast.globals, slow.globals);
    EXPECT_EQ(fast.boxes, slow.boxes);
    EXPECT_TRUE(slow.boxes.empty());
    EXPECT_EQ(slow.globals.count("$i") ? slow.globals.at("$i") : slow.globals.at("i"), std::to_string(kTurns));
    EXPECT_EQ(fast.stepsLeft, 0) << "the loop's statements went to the trees";
  }
}

// A vector resized or cleared by a loop's flat code and read and stored
// again in the same run: the element ops must find its elements where they
// are after the change (a growth moves them: resize makes room for exactly
// the new size), its count as it is now, new places holding the element
// type's 0, and a size past the element limit must give the trees' box.
// Each loop runs as flat code and on the trees, with the same globals and
// boxes, the flat code taking every statement.
TEST_F(ContainerStatements, VectorsResizedAndClearedByFlatCodeAreReadAndStoredWhereTheyAreNow) {
  const std::string script =
      "int $i = 0;\r\nint $s = 0;\r\nvector<int> $w;\r\nvector<float> $f;\r\nvector<int> $big;\r\n"
      "struct Held {\r\nvector<int> $w;\r\n}\r\nvector<Held> $hs;\r\n"
      // Grows by one place a turn (back to 2 every 20 turns), stores into
      // the last two places, reads the first.
      "motion Grow() { operate { $w.resize(2); } while ($i < 60) { operate $w.resize($i - $i / 20 * 20 + 2); "
      "operate $w[$i - $i / 20 * 20] = $i * 3; operate $w[$i - $i / 20 * 20 + 1] += 5; operate $s += $w[0]; "
      "operate $i++; } }\r\n"
      // The same through a member of a vector's element.
      "motion GrowHeld() { operate { $hs.resize(2); } while ($i < 60) { "
      "operate $hs[$i - $i / 2 * 2].w.resize($i / 2 - $i / 40 * 20 + 2); "
      "operate $hs[$i - $i / 2 * 2].w[$i / 2 - $i / 40 * 20] = $i * 3; "
      "operate $s += $hs[$i - $i / 2 * 2].w[$i / 2 - $i / 40 * 20 + 1] + $hs[1].w.size(); operate $i++; } }\r\n"
      // Shrunk below what was read before, to a negative size, cleared:
      // the count is the one after the change.
      "motion Shrink() { operate { $f.resize(9); $f[8] = 2.5; } while ($i < 30) { "
      "operate $f.resize(9 - $i / 2); operate $s += $f.size(); operate $f.push_back(Float($i)); "
      "operate $s += Int($f[$f.size() - 1]); operate $i++; } }\r\n"
      "motion Clear() { operate { $w.resize(5); } while ($i < 30) { operate $s += $w.size(); operate $w.clear(); "
      "operate $s += $w.size() * 100; operate $w.resize($i - $i / 4 * 4); operate $i++; } }\r\n"
      // At the element limit, then past it: the trees' box.
      "motion Limit() { while ($i < 3) { operate $big.resize(1048575 + $i); operate $s += $big.size() - 1048570; "
      "operate $i++; } }\r\n";
  ASSERT_TRUE(CompileText(script).empty()) << script;
  for (const char* motion : {"Grow", "GrowHeld", "Shrink", "Clear", "Limit"}) {
    SCOPED_TRACE(motion);
    const Outcome slow = Run(motion, false);
    const Outcome fast = Run(motion, true);
    EXPECT_EQ(fast.globals, slow.globals);
    EXPECT_EQ(fast.boxes, slow.boxes);
    EXPECT_EQ(fast.stepsLeft, 0) << "the loop's statements went to the trees";
    if (std::string(motion) == "Limit") {
      // The third resize passes the limit; the first two are made.
      ASSERT_FALSE(slow.boxes.empty());
      EXPECT_NE(slow.boxes.back().find("Script Error"), std::string::npos) << slow.boxes.back();
      EXPECT_EQ(slow.globals.count("$s") ? slow.globals.at("$s") : slow.globals.at("s"), "11");
    } else {
      EXPECT_TRUE(slow.boxes.empty()) << slow.boxes.front();
    }
  }
}

// ---- Random sequences of map and set statements, every way to the container --

// A map or set of int or string keys; string keys are the texts
// "k100".."k123" ($keys[n]), which order as their numbers n do, so one model
// over the numbers serves both. A map of floats holds the model's ints as
// floats: each value put through Float() of an int and each read through
// Int().
struct Keyed {
  const char* type;
  const char* tag;
  bool set;
  bool strings;
  bool floats = false;
};
const Keyed kKeyed[] = {{"map<int, int>", "mi", false, false},
                        {"map<string, int>", "ms", false, true},
                        {"set<int>", "si", true, false},
                        {"set<string>", "ss", true, true},
                        {"map<int, float>", "mfi", false, false, true},
                        {"map<string, float>", "mf", false, true, true}};
constexpr int kKeys = 24;  // key numbers 0..23 (a string map past the index's 16)
constexpr int kSequenceTurns = 70;

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

struct KeyModel {
  std::map<int32_t, int32_t> map;
  std::set<int32_t> set;
};

// One statement of a sequence: the key number (a * i + b) mod kKeys, the
// position (c * i + d) mod 10, the value 3 i + 1 of turn i.
struct SeqStatement {
  int op = 0;
  int a = 1, b = 0, c = 1, d = 0;
};

std::string Mod(const std::string& x, int n) {
  return "((" + x + ") - (" + x + ") / " + std::to_string(n) + " * " + std::to_string(n) + ")";
}

// An int value x as the map stores it, and a value x read from it as an int.
std::string In(const Keyed& k, const std::string& x) { return k.floats ? "Float(" + x + ")" : x; }
std::string Out(const Keyed& k, const std::string& x) { return k.floats ? "Int(" + x + ")" : x; }

// The statement's text (@ the container).
std::string SeqText(const Keyed& k, const SeqStatement& st) {
  const std::string kn = Mod("$i * " + std::to_string(st.a) + " + " + std::to_string(st.b), kKeys);
  const std::string key = k.strings ? "$keys[" + kn + "]" : kn;
  const std::string pos = Mod("$i * " + std::to_string(st.c) + " + " + std::to_string(st.d), 10);
  switch (st.op) {
    case 0: return k.set ? "@.insert(" + key + ");" : "@.insert(" + key + ", " + In(k, "$i * 3 + 1") + ");";
    case 1: return k.set ? "@.erace(" + pos + ");" : "@.erace(" + key + ");";
    case 2: return "$s += @.size();";
    case 3:
      return k.set ? "if (@.IsExist(" + key + ")) { $s += 5; } else { $s -= 1; }"
                   : "if (@.IsExist(" + key + ")) { $s += " + Out(k, "@.at(" + key + ")") + "; } else { $s -= 1; }";
    case 6:
      // Int keys spread past both ends of the keys held (new ones before
      // the first, between, after the last), changing every position.
      if (k.strings) return k.set ? "@.insert(" + key + ");" : "@.insert(" + key + ", " + In(k, "$i * 3 + 1") + ");";
      return k.set ? "@.insert(" + kn + " * 5 - 40);" : "@.insert(" + kn + " * 5 - 40, " + In(k, "$i * 3 + 1") + ");";
    case 7: {
      // Maps only: a conditional's ways each converting the value put (the
      // conversions' cells read by the conditional's op, not by the
      // insert), then the value read back.
      const std::string odd = "(" + Mod("$i", 2) + " == 1)";
      const std::string put =
          "@.insert(" + key + ", " + odd + " ? " + In(k, "$i * 2") + " : " + In(k, "$i * 3 + 1") + ");";
      return put + " $s += " + Out(k, "@.at(" + key + ")") + ";";
    }
    case 4: {
      // The key (or element) at a position: compared with the key when
      // they are strings.
      const std::string at = k.set ? "@.at(" + pos + ")" : "@.key(" + pos + ")";
      const std::string read = k.strings ? "if (" + at + " == " + key + ") { $s += 7; } else { $s += 1; }"
                                         : "$s += " + at + " * 3;";
      const std::string value = k.set ? "" : " $s += " + Out(k, "@.value(" + pos + ")") + ";";
      return "if (" + pos + " < @.size()) { " + read + value + " }";
    }
    default: return "if (" + Mod("$i", 3) + " == 2) { @.clear(); }";
  }
}

// The model of one turn of the statement.
void SeqModel(const Keyed& k, const SeqStatement& st, int32_t i, KeyModel& m, int32_t& s) {
  const int32_t kn = (i * st.a + st.b) % kKeys;
  const int32_t pos = (i * st.c + st.d) % 10;
  const int32_t size = static_cast<int32_t>(k.set ? m.set.size() : m.map.size());
  switch (st.op) {
    case 0:
      if (k.set) {
        m.set.insert(kn);
      } else {
        m.map[kn] = i * 3 + 1;
      }
      return;
    case 1:
      if (!k.set) {
        m.map.erase(kn);
      } else if (pos < size) {
        m.set.erase(std::next(m.set.begin(), pos));
      }
      return;
    case 7:
      m.map[kn] = i % 2 == 1 ? i * 2 : i * 3 + 1;
      s = Wrap(int64_t{s} + m.map.at(kn));
      return;
    case 6: {
      const int32_t e = k.strings ? kn : kn * 5 - 40;
      if (k.set) {
        m.set.insert(e);
      } else {
        m.map[e] = i * 3 + 1;
      }
      return;
    }
    case 2: s = Wrap(int64_t{s} + size); return;
    case 3:
      if (k.set) {
        s = Wrap(int64_t{s} + (m.set.count(kn) != 0 ? 5 : -1));
      } else {
        s = Wrap(int64_t{s} + (m.map.count(kn) != 0 ? m.map.at(kn) : -1));
      }
      return;
    case 4: {
      if (pos >= size) return;
      const int32_t at = k.set ? *std::next(m.set.begin(), pos) : std::next(m.map.begin(), pos)->first;
      s = Wrap(int64_t{s} + (k.strings ? (at == kn ? 7 : 1) : int64_t{at} * 3));
      if (!k.set) s = Wrap(int64_t{s} + std::next(m.map.begin(), pos)->second);
      return;
    }
    default:
      if (i % 3 == 2) {
        m.map.clear();
        m.set.clear();
      }
  }
}

// The ways a loop reaches the container (@), as the function holding the
// loop declares or finds it.
struct Way {
  const char* name;
  const char* at;  // %s: the tag
  bool local;
  bool own;
};
const Way kWays[] = {{"Global", "$g%s", false, false},
                     {"Local", "$c", true, false},
                     {"Member", "$h.c%s", false, false},
                     {"Element", "$hs[2].c%s", false, false},
                     {"Own", "$c%s", false, true}};

using statement_sequences::Fill;

using statement_sequences::Sequence;

// Random statement sequences (a fixed generator), each run in a function's
// loop through every way to every keyed container: the container set to
// the keys 0, 3, .. 15 (values 0..5), kSequenceTurns turns of the sequence,
// then every key tested and read in order into the sum, and the size last.
// Both ways of running must give the model's sum, and the flat code must
// take the loop.
TEST_F(ContainerStatements, RandomSequencesOfMapAndSetStatementsGiveTheModelsSumThroughEveryWay) {
  statement_sequences::Dice next(12345);
  std::string functions;
  std::string own;
  std::string motions;
  std::vector<Sequence> sequences;
  // The keys' texts (written out: a loop of the trees' would count as a
  // step left to them).
  std::string keys;
  for (int p = 0; p < kKeys; ++p) keys += "$keys.push_back(\"k" + std::to_string(100 + p) + "\"); ";
  for (const Keyed& k : kKeyed) {
    for (int round = 0; round < 12; ++round) {
      std::vector<SeqStatement> statements(3 + next(4));
      // The first rounds: a key erased, then a change (a clear, an erase
      // or insert of its neighbour, a test) before it is put back and
      // read; then random statements.
      // A map or set cleared down to one entry and cleared again, then
      // filled anew; an entry erased by position, its neighbour read; a
      // new key put, erased, then erased again (or cleared away first).
      static const int kFixed[][4] = {{1, 5, 0, 3}, {1, 1, 0, 4}, {1, 0, 0, 3}, {3, 1, 2, 0},
                                      {5, 0, 2, 3}, {1, 4, 0, 4}, {0, 2, 1, 1}, {0, 5, 1, 3}};
      const int fixedRounds = static_cast<int>(std::size(kFixed));
      if (round < fixedRounds) statements.resize(4);
      for (size_t n = 0; n < statements.size(); ++n) {
        SeqStatement& st = statements[n];
        // (The conditional's form, 7, in the maps of floats alone: the
        // other containers keep their sequences.)
        st.op = static_cast<int>(next(k.floats ? 8 : 7));
        st.a = 1 + static_cast<int>(next(7));
        st.b = static_cast<int>(next(kKeys));
        st.c = 1 + static_cast<int>(next(5));
        st.d = static_cast<int>(next(10));
        // Mostly the key of the statement before (a key erased and put
        // back, tested after a change).
        if (n > 0 && next(3) != 0) {
          st.a = statements[n - 1].a;
          st.b = statements[n - 1].b;
        }
        if (round < fixedRounds) {
          // The keys 3 and (the second statement's) its neighbour 4, at every turn.
          st.op = kFixed[round][n];
          st.a = 0;
          st.b = n == 1 ? 4 : 3;
        }
      }
      // The model: set up, the turns, the fold.
      KeyModel m;
      int32_t sum = 0;
      for (int32_t p = 0; p < 6; ++p) {
        m.set.insert(p * 3);
        m.map[p * 3] = p;
      }
      for (int32_t i = 0; i < kSequenceTurns; ++i) {
        for (const SeqStatement& st : statements) SeqModel(k, st, i, m, sum);
      }
      for (int32_t p = 0; p < kKeys; ++p) {
        const bool held = k.set ? m.set.count(p) != 0 : m.map.count(p) != 0;
        if (held) sum = Wrap(int64_t{sum} * 3 + p * 7 + (k.set ? 0 : m.map.at(p)));
      }
      sum = Wrap(int64_t{sum} * 5 + static_cast<int64_t>(k.set ? m.set.size() : m.map.size()));
      std::string loop;
      for (const SeqStatement& st : statements) loop += SeqText(k, st) + " ";
      const std::string key = k.strings ? "$keys[$p]" : "$p";
      for (const Way& w : kWays) {
        char at[32];
        std::snprintf(at, sizeof(at), w.at, k.tag);
        const std::string name = std::string("S") + w.name + "_" + k.tag + "_" + std::to_string(round);
        const std::string setKey = k.strings ? "$keys[$p * 3]" : "$p * 3";
        std::string body = "int $s = 0; ";
        if (w.local) body += std::string(k.type) + " $c; ";
        body += "@.clear(); for (int $p = 0; $p < 6; $p++) { " +
                std::string(k.set ? "@.insert(" + setKey + ");"
                                  : "@.insert(" + setKey + ", " + In(k, "$p") + ");") +
                " } ";
        body += "for (int $i = 0; $i < " + std::to_string(kSequenceTurns) + "; $i++) { " + loop + "} ";
        body += "for (int $p = 0; $p < " + std::to_string(kKeys) + "; $p++) { if (@.IsExist(" + key + ")) { $s = $s * 3 + $p * 7" +
                (k.set ? std::string("") : " + " + Out(k, "@.at(" + key + ")")) + "; } } return $s * 5 + @.size();";
        const std::string function = "function int " + name + "() { " + Fill(body, at) + " }\r\n";
        (w.own ? own : functions) += function;
        motions += "motion R" + name + "() { operate { " + keys + "$hs.resize(4); } operate $r = " +
                   (w.own ? "$h." : "") + name + "(); }\r\n";
        sequences.push_back(Sequence{"R" + name, Fill(loop, at), sum});
      }
    }
  }
  ExpectModelSums(SequenceScript("int $r = 0;\r\nvector<string> $keys;\r\n", kKeyed, own, functions, motions), sequences);
}

// ---- A removal and the insert after it --------------------------------------

// A map's erase by an int key, a set's erace at a position, or a clear,
// then, straight on (nothing, numbers computed, the size read through the
// same way or through another way to the same container), an insert into
// the container: the key erased put back, its neighbours, keys before,
// between and after those held, into containers cleared from one entry
// and from several.
struct PairStatement {
  int removal = 0;  // 0 the erase (a map's by the key, a set's at the key's number mod 10), 1 the clear
  int between = 0;  // 0 nothing, 1 the size, 2 the size through the other way, 3 numbers
  int shift = 0;    // the key inserted: the key erased plus shift (mod kKeys)
  bool otherInsert = false;  // the insert through the other way
  int a = 1, b = 0;          // the key erased: (a i + b) mod kKeys
};

// The pair's text: @ the container, # the other way to it.
std::string PairText(const Keyed& k, const PairStatement& st) {
  const std::string n = "$i * " + std::to_string(st.a) + " + " + std::to_string(st.b);
  const std::string erased = k.strings ? "$keys[" + Mod(n, kKeys) + "]" : Mod(n, kKeys);
  std::string text = st.removal == 1 ? "@.clear(); "
                     : k.set         ? "@.erace(" + Mod(n, 10) + "); "
                                     : "@.erace(" + erased + "); ";
  switch (st.between) {
    case 1: text += "$s += @.size() * 7; "; break;
    case 2: text += "$s += #.size() * 11; "; break;
    case 3: text += "$s += $i * 2 + 1; "; break;
    default: break;
  }
  const std::string kn = Mod(n + " + " + std::to_string(st.shift), kKeys);
  const std::string key = k.strings ? "$keys[" + kn + "]" : kn;
  const std::string to = st.otherInsert ? "#" : "@";
  return text + (k.set ? to + ".insert(" + key + ");" : to + ".insert(" + key + ", " + In(k, "$i * 3 + 1") + ");");
}

void PairModel(const Keyed& k, const PairStatement& st, int32_t i, KeyModel& m, int32_t& s) {
  const int32_t n = i * st.a + st.b;
  if (st.removal == 1) {
    m.map.clear();
    m.set.clear();
  } else if (!k.set) {
    m.map.erase(n % kKeys);
  } else if (n % 10 < static_cast<int32_t>(m.set.size())) {
    m.set.erase(std::next(m.set.begin(), n % 10));
  }
  const int64_t size = static_cast<int64_t>(k.set ? m.set.size() : m.map.size());
  switch (st.between) {
    case 1: s = Wrap(int64_t{s} + size * 7); break;
    case 2: s = Wrap(int64_t{s} + size * 11); break;
    case 3: s = Wrap(int64_t{s} + int64_t{i} * 2 + 1); break;
    default: break;
  }
  const int32_t key = (n + st.shift) % kKeys;
  if (k.set) {
    m.set.insert(key);
  } else {
    m.map[key] = i * 3 + 1;
  }
}

// Random sequences of such pairs among the other statements (inserts in
// ascending, descending and random order, the size, IsExist, keys at
// positions, clears), through every way, and through two ways to one
// element's container ($hs[2] and $hs[$f], $f 2), over every keyed map
// and set (a string key read from $keys between the removal and the
// insert); set up, run and folded as the random sequences above. Both
// ways of running must give the model's sum, the flat code taking the
// loops.
TEST_F(ContainerStatements, RemovalsEachFollowedByAnInsertGiveTheModelsSumThroughEveryWay) {
  statement_sequences::Dice next(4242);
  struct Statement {
    bool pair = true;
    PairStatement p;
    SeqStatement q;
  };
  static const int kShifts[] = {0, 1, kKeys - 1, kKeys / 2, 5};
  static const int kOthers[] = {0, 2, 3, 4, 5, 6};
  std::string functions;
  std::string own;
  std::string motions;
  std::vector<Sequence> sequences;
  std::vector<Way> ways(std::begin(kWays), std::end(kWays));
  // (The other way: the element at a variable index.)
  ways.push_back(Way{"Mixed", "$hs[2].c%s", false, false});
  std::string keys;
  for (int p = 0; p < kKeys; ++p) keys += "$keys.push_back(\"k" + std::to_string(100 + p) + "\"); ";
  for (const Keyed& k : kKeyed) {
    for (int round = 0; round < 14; ++round) {
      std::vector<Statement> statements(2 + next(3));
      for (Statement& st : statements) {
        st.pair = next(3) != 0;
        st.p.removal = static_cast<int>(next(3)) == 0 ? 1 : 0;
        st.p.between = static_cast<int>(next(4));
        st.p.shift = kShifts[next(5)];
        st.p.otherInsert = next(3) == 0;
        st.p.a = static_cast<int>(next(kKeys));
        st.p.b = static_cast<int>(next(kKeys));
        st.q.op = kOthers[next(6)];
        st.q.a = static_cast<int>(next(kKeys));
        st.q.b = static_cast<int>(next(kKeys));
        st.q.c = 1 + static_cast<int>(next(5));
        st.q.d = static_cast<int>(next(10));
      }
      // The first rounds: a key erased and put back, the size read
      // between; a single entry cleared and another key put in it, turn
      // after turn; a key erased and its neighbour above or below put;
      // the pairs through two ways; ascending and descending inserts
      // growing the container between clears.
      if (round == 0) statements = {Statement{true, {0, 1, 0, false, 1, 3}, {}}};
      if (round == 1) statements = {Statement{true, {1, 1, 0, false, 1, 3}, {}}, Statement{true, {1, 2, 5, true, 5, 0}, {}}};
      if (round == 2) statements = {Statement{true, {0, 0, 1, false, 1, 3}, {}}, Statement{true, {0, 3, kKeys - 1, false, 7, 2}, {}}};
      if (round == 3) statements = {Statement{true, {0, 2, 0, true, 3, 1}, {}}, Statement{true, {1, 2, 0, true, 1, 0}, {}}};
      if (round == 4) {
        statements = {Statement{false, {}, {0, 1, 0, 1, 0}}, Statement{true, {1, 1, kKeys / 2, false, 1, 0}, {}},
                      Statement{false, {}, {0, kKeys - 1, 5, 1, 0}}, Statement{false, {}, {0, 1, 7, 1, 0}}};
      }
      // The first key erased and one past the last put (keys one after
      // another, found by their table), each key then read.
      if (round == 5) statements = {Statement{true, {0, 0, 8, false, 1, 0}, {}}, Statement{false, {}, {3, 1, 4, 1, 0}}};
      KeyModel m;
      int32_t sum = 0;
      for (int32_t p = 0; p < 6; ++p) {
        m.set.insert(p * 3);
        m.map[p * 3] = p;
      }
      for (int32_t i = 0; i < kSequenceTurns; ++i) {
        for (const Statement& st : statements) {
          if (st.pair) {
            PairModel(k, st.p, i, m, sum);
          } else {
            SeqModel(k, st.q, i, m, sum);
          }
        }
      }
      for (int32_t p = 0; p < kKeys; ++p) {
        const bool held = k.set ? m.set.count(p) != 0 : m.map.count(p) != 0;
        if (held) sum = Wrap(int64_t{sum} * 3 + p * 7 + (k.set ? 0 : m.map.at(p)));
      }
      sum = Wrap(int64_t{sum} * 5 + static_cast<int64_t>(k.set ? m.set.size() : m.map.size()));
      std::string loop;
      for (const Statement& st : statements) loop += (st.pair ? PairText(k, st.p) : SeqText(k, st.q)) + " ";
      for (const Way& w : ways) {
        char at[32];
        std::snprintf(at, sizeof(at), w.at, k.tag);
        const std::string other = std::string(w.name) == "Mixed" ? "$hs[$f].c" + std::string(k.tag) : std::string(at);
        const std::string setKey = k.strings ? "$keys[$p * 3]" : "$p * 3";
        const std::string key = k.strings ? "$keys[$p]" : "$p";
        std::string body = "int $s = 0; int $f = 2; ";
        if (w.local) body += std::string(k.type) + " $c; ";
        body += "@.clear(); for (int $p = 0; $p < 6; $p++) { " +
                std::string(k.set ? "@.insert(" + setKey + ");" : "@.insert(" + setKey + ", " + In(k, "$p") + ");") +
                " } ";
        body += "for (int $i = 0; $i < " + std::to_string(kSequenceTurns) + "; $i++) { " + loop + "} ";
        body += "for (int $p = 0; $p < " + std::to_string(kKeys) + "; $p++) { if (@.IsExist(" + key +
                ")) { $s = $s * 3 + $p * 7" + (k.set ? std::string("") : " + " + Out(k, "@.at(" + key + ")")) +
                "; } } return $s * 5 + @.size();";
        body = Fill(body, at);
        for (size_t h = body.find('#'); h != std::string::npos; h = body.find('#', h + other.size())) {
          body.replace(h, 1, other);
        }
        const std::string name = std::string("P") + w.name + "_" + k.tag + "_" + std::to_string(round);
        (w.own ? own : functions) += "function int " + name + "() { " + body + " }\r\n";
        motions += "motion R" + name + "() { operate { " + keys + "$hs.resize(4); } operate $r = " +
                   (w.own ? "$h." : "") + name + "(); }\r\n";
        sequences.push_back(Sequence{"R" + name, Fill(loop, at), sum});
      }
    }
  }
  ExpectModelSums(SequenceScript("int $r = 0;\r\nvector<string> $keys;\r\n", kKeyed, own, functions, motions),
                  sequences);
}

// Int() of a map's float read by at and by value, and Float() of an int
// put by insert, in maps of string and of int keys: values at and around
// both ends of the int range, NaN and both infinities read (Int truncates
// toward 0, a NaN gives 0, a value past either end that end), and the ints
// at and next to both ends put (each float exact: half of it, truncated,
// tells). The model is the language's rule for Int() over the values the
// script writes; both ways of running must give it, the flat code taking
// the loops.
TEST_F(ContainerStatements, IntOfAMapsFloatAndFloatOfAnIntPutInAMapHoldAtTheIntRangesEnds) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The script's texts of the values and the values.
  const std::vector<std::pair<std::string, double>> reads = {
      {"0.0", 0.0},
      {"0.99", 0.99},
      {"-0.99", -0.99},
      {"7.5", 7.5},
      {"-7.5", -7.5},
      {"2147483646.5", 2147483646.5},
      {"2147483647.0", 2147483647.0},
      {"2147483647.5", 2147483647.5},
      {"2147483648.0", 2147483648.0},
      {"2147483649.0", 2147483649.0},
      {"-2147483647.5", -2147483647.5},
      {"-2147483648.0", -2147483648.0},
      {"-2147483648.5", -2147483648.5},
      {"-2147483649.0", -2147483649.0},
      {"-2147483650.5", -2147483650.5},
      {"$inf", inf},
      {"-$inf", -inf},
      {"sqrt(-1.0)", nan},
      {"sqrt(-1.0) * 2.0 + 1.0", nan},
      {"4294967296.0 * 4294967296.0", 4294967296.0 * 4294967296.0},
      {"-4294967296.0 * 4294967296.0", -4294967296.0 * 4294967296.0}};
  const std::vector<std::pair<std::string, int32_t>> puts = {
      {"2147483647", INT32_MAX}, {"2147483646", INT32_MAX - 1}, {"-2147483647 - 1", INT32_MIN},
      {"-2147483647", INT32_MIN + 1}, {"-1", -1}, {"0", 0}, {"1", 1}, {"3", 3}};
  const auto model = [](double x) -> int32_t {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(x));
  };
  // (The puts' keys from k130 on.)
  std::string keys;
  for (int p = 0; p < 40; ++p) keys += "$keys.push_back(\"k" + std::to_string(100 + p) + "\"); ";
  // The reads: each value under key (or int key) j, read at the key and at
  // the position from both maps, folded into the sum. (2^512, past the
  // largest float: an infinity.)
  std::string fill =
      "float $inf = 65536.0; $inf = $inf * $inf; $inf = $inf * $inf; $inf = $inf * $inf; "
      "$inf = $inf * $inf; $inf = $inf * $inf; $gmf.clear(); $gmi.clear(); ";
  for (size_t j = 0; j < reads.size(); ++j) {
    fill += "$gmf.insert($keys[" + std::to_string(j) + "], " + reads[j].first + "); $gmi.insert(" +
            std::to_string(j) + ", " + reads[j].first + "); ";
  }
  int32_t readSum = 0;
  for (const auto& r : reads) {
    for (int way = 0; way < 4; ++way) readSum = Wrap(int64_t{readSum} * 3 + model(r.second));
  }
  std::string ints = "$ints.clear(); ";
  for (const auto& p : puts) ints += "$ints.push_back(" + p.first + "); ";
  int32_t putSum = 0;
  for (const auto& p : puts) {
    const auto half = static_cast<int32_t>(std::trunc(static_cast<double>(p.second) * 0.5));
    for (int way = 0; way < 2; ++way) putSum = Wrap(Wrap(int64_t{putSum} * 3 + p.second) * int64_t{3} + half);
  }
  const std::string script =
      "int $r = 0;\r\nvector<string> $keys;\r\nvector<int> $ints;\r\n"
      "map<string, float> $gmf;\r\nmap<int, float> $gmi;\r\n"
      "function int Reads() { int $s = 0; " + fill + "for (int $j = 0; $j < " + std::to_string(reads.size()) +
      "; $j++) { $s = $s * 3 + Int($gmf.at($keys[$j])); $s = $s * 3 + Int($gmf.value($j)); "
      "$s = $s * 3 + Int($gmi.at($j)); $s = $s * 3 + Int($gmi.value($j)); } return $s; }\r\n"
      "function int Puts() { int $s = 0; " + ints + "$gmf.clear(); $gmi.clear(); "
      "for (int $j = 0; $j < $ints.size(); $j++) { $gmf.insert($keys[$j + 30], Float($ints[$j])); "
      "$gmi.insert($j - 4, Float($ints[$j])); } "
      "for (int $j = 0; $j < $ints.size(); $j++) { "
      "$s = $s * 3 + Int($gmf.at($keys[$j + 30])); $s = $s * 3 + Int($gmf.value($j) * 0.5); "
      "$s = $s * 3 + Int($gmi.value($j)); $s = $s * 3 + Int($gmi.at($j - 4) * 0.5); } return $s; }\r\n"
      "motion RunReads() { operate { " + keys + "} operate $r = Reads(); }\r\n"
      "motion RunPuts() { operate { " + keys + "} operate $r = Puts(); }\r\n";
  ASSERT_TRUE(CompileText(script).empty()) << script;
  for (const auto& [motion, sum] : {std::pair<std::string, int32_t>{"RunReads", readSum}, {"RunPuts", putSum}}) {
    SCOPED_TRACE(motion);
    ExpectBothWays(motion, sum, "r", true);
  }
}

// A loop reaching a container through a vector's struct element, whose
// element, vector and member are replaced, resized, cleared and assigned by
// statements the trees run between the flat code's own, in the same loop:
// each flat statement after them must reach the container the element
// holds now (never one the element held before), as the trees do.
TEST_F(ContainerStatements, AnElementsContainerReplacedBetweenStatementsIsFoundWhereItIsNow) {
  const std::string script =
      "int $s = 0;\r\n"
      "struct Holder {\r\n  map<int, int> $m;\r\n  vector<int> $v;\r\n  list<int> $l;\r\n  set<string> $t;\r\n}\r\n"
      "vector<Holder> $hs;\r\nHolder $spare;\r\nmap<int, int> $other;\r\nvector<int> $ov;\r\n"
      // Each turn: flat statements on $hs[1], a change made by the trees
      // (which one by the turn), flat statements on $hs[1] again.
      "function int Body(int $n) { int $t = 0; $hs.resize(3); $spare.m.insert(5, 50); $spare.v.push_back(9); "
      "$other.insert(7, 70); $ov.push_back(4); $ov.push_back(6); "
      "for (int $i = 0; $i < $n; $i++) { "
      "$hs[1].m.insert($i - $i / 4 * 4, $i); $hs[1].v.push_back($i); $hs[1].l.push_back($i); $hs[1].t.insert(\"a\"); "
      "$t += $hs[1].m.size() * 100 + $hs[1].v.size() * 10 + $hs[1].l.size(); "
      "if ($i - $i / 6 * 6 == 0) { $hs.resize(1); $hs.resize(3); } "
      "if ($i - $i / 6 * 6 == 1) { $hs[1] = $spare; } "
      "if ($i - $i / 6 * 6 == 2) { $hs[1].m = $other; $hs[1].v = $ov; } "
      "if ($i - $i / 6 * 6 == 3) { $hs.clear(); $hs.resize(2); } "
      "if ($i - $i / 6 * 6 == 4) { $hs.push_back($spare); $hs[1].l.clear(); } "
      "if ($i - $i / 6 * 6 == 5) { $hs[1].t.clear(); } "
      "$t += $hs[1].m.size() * 1000 + $hs[1].v.size() * 7 + $hs[1].l.size() * 3 + $hs[1].t.size(); "
      "if ($hs[1].m.IsExist(5)) { $t += $hs[1].m.at(5); } "
      "if ($hs[1].v.size() > 0) { $t += $hs[1].v[0] * 11; } "
      "$hs[1].m.erace(7); $t += $hs[1].m.size(); } return $t; }\r\n"
      "motion Run() { operate $s = Body(40); }\r\n";
  ASSERT_TRUE(CompileText(script).empty()) << script;
  // The model, written from the statements.
  struct H {
    std::map<int32_t, int32_t> m;
    std::vector<int32_t> v;
    std::vector<int32_t> l;
    std::set<std::string> t;
  };
  std::vector<H> hs(3);
  H spare;
  spare.m[5] = 50;
  spare.v.push_back(9);
  const std::map<int32_t, int32_t> other{{7, 70}};
  const std::vector<int32_t> ov{4, 6};
  int64_t t = 0;
  for (int32_t i = 0; i < 40; ++i) {
    H& a = hs[1];
    a.m[i % 4] = i;
    a.v.push_back(i);
    a.l.push_back(i);
    a.t.insert("a");
    t += static_cast<int64_t>(a.m.size()) * 100 + static_cast<int64_t>(a.v.size()) * 10 + a.l.size();
    switch (i % 6) {
      case 0: hs.resize(1); hs.resize(3); break;
      case 1: hs[1] = spare; break;
      case 2: hs[1].m = other; hs[1].v = ov; break;
      case 3: hs.clear(); hs.resize(2); break;
      case 4: hs.push_back(spare); hs[1].l.clear(); break;
      default: hs[1].t.clear(); break;
    }
    H& b = hs[1];
    t += static_cast<int64_t>(b.m.size()) * 1000 + static_cast<int64_t>(b.v.size()) * 7 + b.l.size() * 3 + b.t.size();
    if (b.m.count(5) != 0) t += b.m.at(5);
    if (!b.v.empty()) t += int64_t{b.v[0]} * 11;
    b.m.erase(7);
    t += static_cast<int64_t>(b.m.size());
  }
  ExpectBothWays("Run", Wrap(t));
}

// String keys and elements read from a vector of strings straight into a
// map's or a set's op (insert, erace, IsExist, at, a key compared in place)
// while a statement the trees run in the same loop, at every third turn,
// changes an element and replaces every element's text (the vector
// exchanged with a copy of another): each op must read the element's text
// as it is now, never a text the element held before.
TEST_F(ContainerStatements, KeysReadFromAVectorTheTreesChangeAreReadAsTheyAreNow) {
  const std::string script =
      "int $s = 0;\r\nvector<string> $w;\r\nvector<string> $w2;\r\nvector<string> $w3;\r\n"
      "map<string, int> $m;\r\nset<string> $st;\r\n"
      "function int Body(int $n) { int $t = 0; $m.clear(); $st.clear(); "
      "for (int $p = 0; $p < 80; $p++) { $w.push_back(\"k\" + String($p)); $w2.push_back(\"k\" + String(79 - $p)); } "
      "for (int $i = 0; $i < $n; $i++) { "
      "if ($i - $i / 3 * 3 == 1) { $w[$i - $i / 2 * 2] = \"m\" + String($i - $i / 5 * 5); $w3 = $w; $w = $w2; $w2 = $w3; } "
      "$m.insert($w[$i - $i / 2 * 2], $i); "
      "$st.insert($w[$i + 2]); "
      "if ($m.IsExist($w[0])) { $t += $m.at($w[0]); } else { $t -= 1; } "
      "if ($st.IsExist($w[($i * 7) - ($i * 7) / ($i + 3) * ($i + 3)])) { $t += 2; } "
      "$m.erace($w[($i - $i / 3 * 3) + 1]); "
      "if ($m.size() > 0) { if ($m.key(0) == $w[$i - $i / 2 * 2]) { $t += 5; } } "
      "if ($st.at(0) == $w[2]) { $t += 3; } "
      "} return $t * 7 + $m.size() * 3 + $st.size(); }\r\n"
      "motion Run() { operate $s = Body(70); }\r\n";
  ASSERT_TRUE(CompileText(script).empty()) << script;
  // The model, written from the statements.
  std::vector<std::string> w, w2;
  for (int p = 0; p < 80; ++p) {
    w.push_back("k" + std::to_string(p));
    w2.push_back("k" + std::to_string(79 - p));
  }
  std::map<std::string, int32_t> m;
  std::set<std::string> st;
  int64_t t = 0;
  for (int32_t i = 0; i < 70; ++i) {
    if (i % 3 == 1) {
      w[static_cast<size_t>(i % 2)] = "m" + std::to_string(i % 5);
      std::swap(w, w2);
    }
    m[w[static_cast<size_t>(i % 2)]] = i;
    st.insert(w[static_cast<size_t>(i + 2)]);
    t += m.count(w[0]) != 0 ? m.at(w[0]) : -1;
    if (st.count(w[static_cast<size_t>((i * 7) % (i + 3))]) != 0) t += 2;
    m.erase(w[static_cast<size_t>(i % 3 + 1)]);
    if (!m.empty() && m.begin()->first == w[static_cast<size_t>(i % 2)]) t += 5;
    if (*st.begin() == w[2]) t += 3;
  }
  const int64_t want = t * 7 + static_cast<int64_t>(m.size()) * 3 + static_cast<int64_t>(st.size());
  ExpectBothWays("Run", Wrap(want));
}

// ---- String keys of every length, erased, cleared and put again --------------

// The texts of the keys, in their order (byte by byte, a shorter one
// before those it begins): the empty text, short ones, texts at the
// lengths where a key's hash and a string's own buffer change (7, 8; 15,
// 16, 17 bytes) and long ones, texts that part only at their last byte.
// $keys[n] is the n-th, so a loop's keys (a i + b) mod count go up for
// a = 1, down for a = count - 1 and around for the others; a new key
// falls before the first held, between two or past the last.
std::vector<std::string> KeyTexts() {
  std::vector<std::string> texts = {"",
                                    "a",
                                    "k1",
                                    "k10",
                                    "k100",
                                    "k1000",
                                    "k10000",
                                    "k100000",
                                    "k100001",
                                    "k1000010",
                                    "k10000100",
                                    "k1000010000000z",
                                    "k1000010000000za",
                                    "k1000010000000zab",
                                    "k1000010000000zb",
                                    "long key text of forty bytes and a tail0",
                                    "long key text of forty bytes and a tail1",
                                    "m",
                                    "z0123456789abcdefghij",
                                    "zz"};
  std::sort(texts.begin(), texts.end());
  return texts;
}

struct TextKeyed {
  const char* type;
  const char* tag;
  bool set;
  bool floats;
};
const TextKeyed kTextKeyed[] = {{"map<string, int>", "ms", false, false},
                                {"map<string, float>", "mf", false, true},
                                {"set<string>", "ss", true, false}};
constexpr int kTextTurns = 60;

struct TextModel {
  std::map<std::string, int32_t> map;
  std::set<std::string> set;
  std::string held;  // $held
  // $o, a second container of the same type (the entry one erases may
  // go to the other).
  std::map<std::string, int32_t> otherMap;
  std::set<std::string> otherSet;
};

// One statement: the key (a i + b) mod count, the position (c i + d) mod 8.
std::string TextStatement(const TextKeyed& k, const SeqStatement& st, int count) {
  const std::string key = "$keys[" + Mod("$i * " + std::to_string(st.a) + " + " + std::to_string(st.b), count) + "]";
  const std::string pos = Mod("$i * " + std::to_string(st.c) + " + " + std::to_string(st.d), 8);
  const std::string value = k.floats ? "Float($i * 3 + 1)" : "$i * 3 + 1";
  const std::string put = k.set ? "@.insert(" + key + ");" : "@.insert(" + key + ", " + value + ");";
  const std::string read = k.floats ? "Int(@.at(" + key + "))" : "@.at(" + key + ")";
  const std::string at = k.set ? "@.at(" + pos + ")" : "@.key(" + pos + ")";
  switch (st.op) {
    case 0: return put;
    case 1: return k.set ? "@.erace(" + pos + ");" : "@.erace(" + key + ");";
    // Cleared down to the one key put after (an entry kept for the next
    // new key, its text written over).
    case 2: return "@.clear(); " + put;
    case 3: return k.set ? "if (@.IsExist(" + key + ")) { $s += 5; } else { $s -= 1; }"
                         : "if (@.IsExist(" + key + ")) { $s += " + read + "; } else { $s -= 1; }";
    case 4: return "if (" + pos + " < @.size()) { if (" + at + " == " + key + ") { $s += 7; } else { $s += 1; } }";
    // A key's text held by a variable: the entry it came from erased and
    // its place taken by a new key must leave the variable's text alone.
    case 5: return "if (" + pos + " < @.size()) { $held = " + at + "; }";
    case 6: return "if ($held == " + key + ") { $s += 11; } else { $s += 2; }";
    case 7: return "$s += @.size();";
    // The second container: a key erased there, or put there.
    // The key at a position compared with a text as a value, and by "!="
    // (past the end the key is the empty text, the trees').
    case 11: return "$s += (" + at + " == " + key + ") ? 5 : 6;";
    case 12: return "if (" + at + " != " + key + ") { $s += 3; } else { $s += 4; }";
    // The same with the text an element at a variable.
    case 13:
      return "$q = " + Mod("$i * " + std::to_string(st.a) + " + " + std::to_string(st.b), count) + "; if (" + at +
             " == $keys[$q]) { $s += 9; } else { $s += 2; }";
    case 9: return k.set ? "$o.erace(" + pos + ");" : "$o.erace(" + key + ");";
    case 10: return k.set ? "$o.insert(" + key + ");" : "$o.insert(" + key + ", " + value + ");";
    default: return "if (" + Mod("$i", 3) + " == 2) { @.clear(); }";
  }
}

void TextStatementModel(const TextKeyed& k, const SeqStatement& st, int32_t i, const std::vector<std::string>& keys,
                        TextModel& m, int32_t& s) {
  const int count = static_cast<int>(keys.size());
  const std::string& key = keys[static_cast<size_t>((i * st.a + st.b) % count)];
  const int32_t pos = (i * st.c + st.d) % 8;
  const int32_t size = static_cast<int32_t>(k.set ? m.set.size() : m.map.size());
  const auto put = [&] {
    if (k.set) {
      m.set.insert(key);
    } else {
      m.map[key] = i * 3 + 1;
    }
  };
  const auto at = [&]() -> const std::string& {
    return k.set ? *std::next(m.set.begin(), pos) : std::next(m.map.begin(), pos)->first;
  };
  switch (st.op) {
    case 0: put(); return;
    case 1:
      if (!k.set) {
        m.map.erase(key);
      } else if (pos < size) {
        m.set.erase(std::next(m.set.begin(), pos));
      }
      return;
    case 2:
      m.map.clear();
      m.set.clear();
      put();
      return;
    case 3:
      if (k.set) {
        s = Wrap(int64_t{s} + (m.set.count(key) != 0 ? 5 : -1));
      } else {
        s = Wrap(int64_t{s} + (m.map.count(key) != 0 ? m.map.at(key) : -1));
      }
      return;
    case 4:
      if (pos < size) s = Wrap(int64_t{s} + (at() == key ? 7 : 1));
      return;
    case 5:
      if (pos < size) m.held = at();
      return;
    case 6: s = Wrap(int64_t{s} + (m.held == key ? 11 : 2)); return;
    case 7: s = Wrap(int64_t{s} + size); return;
    case 11:
    case 12:
    case 13: {
      static const std::string none;
      const bool same = (pos < size ? at() : none) == key;
      s = Wrap(int64_t{s} + (st.op == 11 ? (same ? 5 : 6) : st.op == 12 ? (same ? 4 : 3) : (same ? 9 : 2)));
      return;
    }
    case 9:
      if (!k.set) {
        m.otherMap.erase(key);
      } else if (pos < static_cast<int32_t>(m.otherSet.size())) {
        m.otherSet.erase(std::next(m.otherSet.begin(), pos));
      }
      return;
    case 10:
      if (k.set) {
        m.otherSet.insert(key);
      } else {
        m.otherMap[key] = i * 3 + 1;
      }
      return;
    default:
      if (i % 3 == 2) {
        m.map.clear();
        m.set.clear();
      }
  }
}

// Random sequences over string keys of every length (KeyTexts), each run
// in a function's loop through every way to the container: the container
// set to every third key first, kTextTurns turns, then every key tested
// and read in order into the sum, the size and the text $held last.
// Both ways of running must give the model's sum (std containers of
// std::string), and the flat code must take the loop. The first rounds
// are fixed: a key erased and put back, erased and another put (before,
// between, after the held ones), maps cleared down to one key and to
// none, texts held by a variable while their entries go.
TEST_F(ContainerStatements, StringKeysOfEveryLengthErasedClearedAndPutAgainGiveTheModelsSumThroughEveryWay) {
  const std::vector<std::string> keys = KeyTexts();
  const int count = static_cast<int>(keys.size());
  statement_sequences::Dice next(271828);
  std::string functions;
  std::string own;
  std::string motions;
  std::vector<Sequence> sequences;
  std::string fillKeys;
  for (const std::string& text : keys) fillKeys += "$keys.push_back(\"" + text + "\"); ";
  // op, a, b for up to four statements (c, d: the positions 0, 1, ...).
  static const int kFixed[][4][3] = {
      {{1, 0, 9}, {7, 0, 0}, {0, 0, 9}, {4, 0, 9}},          // erased, put back
      {{1, 0, 9}, {0, 0, 10}, {3, 0, 9}, {4, 1, 0}},         // erased, its neighbour put
      {{5, 0, 0}, {1, 1, 0}, {0, 1, 7}, {6, 1, 0}},          // held, erased, another put
      {{2, 1, 0}, {4, 1, 0}, {2, count - 1, 3}, {7, 0, 0}},  // cleared to one, up and down
      {{2, 3, 1}, {8, 0, 0}, {0, 1, 2}, {3, 1, 2}},          // cleared to none
      {{0, 1, 0}, {0, 1, 1}, {1, count - 1, 5}, {7, 0, 0}},  // ascending puts, erases down
      {{5, 0, 3}, {2, 7, 2}, {6, 1, 0}, {0, 3, 0}},          // held through a clear
      {{0, 7, 4}, {1, 0, 0}, {4, 1, 3}, {6, 0, 11}},
      // Erased from one, put in the other, tested in the first; erased
      // in the other, the first's key put back.
      {{1, 1, 0}, {10, 1, 0}, {3, 1, 0}, {0, 1, 1}},
      {{1, 1, 0}, {9, 1, 3}, {3, 1, 0}, {0, 1, 0}},
      // The keys at the positions compared with texts, some past the end.
      {{11, 1, 0}, {12, 1, 3}, {1, 1, 2}, {13, 0, 0}},
      {{13, 1, 0}, {0, 1, 9}, {13, count - 1, 3}, {2, 1, 1}},
      // Tested (the index made), then filled past the index's first size
      // in order and around, an entry erased between.
      {{3, 1, 0}, {0, 1, 1}, {0, 7, 3}, {1, 3, 0}},
  };
  const int fixedRounds = static_cast<int>(std::size(kFixed));
  for (const TextKeyed& k : kTextKeyed) {
    for (int round = 0; round < fixedRounds + 6; ++round) {
      std::vector<SeqStatement> statements(round < fixedRounds ? 4 : 3 + next(4));
      for (size_t n = 0; n < statements.size(); ++n) {
        SeqStatement& st = statements[n];
        st.c = 1 + static_cast<int>(next(5));
        st.d = static_cast<int>(next(8));
        if (round < fixedRounds) {
          st.op = kFixed[round][n][0];
          st.a = kFixed[round][n][1];
          st.b = kFixed[round][n][2];
          st.c = st.op == 5 || st.op == 4 ? 1 : st.c;
          st.d = static_cast<int>(n);
          continue;
        }
        st.op = static_cast<int>(next(14));
        st.a = static_cast<int>(next(static_cast<uint32_t>(count)));
        st.b = static_cast<int>(next(static_cast<uint32_t>(count)));
        // Mostly the key of the statement before.
        if (n > 0 && next(3) != 0) {
          st.a = statements[n - 1].a;
          st.b = statements[n - 1].b;
        }
      }
      TextModel m;
      int32_t sum = 0;
      for (int p = 0; p < count; p += 3) {
        m.set.insert(keys[static_cast<size_t>(p)]);
        m.map[keys[static_cast<size_t>(p)]] = p;
      }
      for (int p = 1; p < count; p += 2) {
        m.otherSet.insert(keys[static_cast<size_t>(p)]);
        m.otherMap[keys[static_cast<size_t>(p)]] = p;
      }
      for (int32_t i = 0; i < kTextTurns; ++i) {
        for (const SeqStatement& st : statements) TextStatementModel(k, st, i, keys, m, sum);
      }
      for (int p = 0; p < count; ++p) {
        const std::string& key = keys[static_cast<size_t>(p)];
        const bool held = k.set ? m.set.count(key) != 0 : m.map.count(key) != 0;
        if (held) sum = Wrap(int64_t{sum} * 3 + p * 7 + (k.set ? 0 : m.map.at(key)));
      }
      sum = Wrap(int64_t{sum} * 5 + static_cast<int64_t>(k.set ? m.set.size() : m.map.size()));
      for (int p = 0; p < count; ++p) {
        const std::string& key = keys[static_cast<size_t>(p)];
        const bool held = k.set ? m.otherSet.count(key) != 0 : m.otherMap.count(key) != 0;
        if (held) sum = Wrap(int64_t{sum} * 3 + p * 5 + (k.set ? 0 : m.otherMap.at(key)));
      }
      int32_t heldAt = -1;
      for (int p = 0; p < count; ++p) {
        if (keys[static_cast<size_t>(p)] == m.held) heldAt = p;
      }
      sum = Wrap(int64_t{sum} * 7 + heldAt);
      std::string loop;
      for (const SeqStatement& st : statements) loop += TextStatement(k, st, count) + " ";
      const std::string read = k.set ? std::string("") : std::string(" + ") + (k.floats ? "Int(@.at($keys[$p]))" : "@.at($keys[$p])");
      for (const Way& w : kWays) {
        char at[32];
        std::snprintf(at, sizeof(at), w.at, k.tag);
        const std::string name = std::string("T") + w.name + "_" + k.tag + "_" + std::to_string(round);
        std::string body = "int $s = 0; int $q = 0; string $held = \"\"; " + std::string(k.type) + " $o; ";
        if (w.local) body += std::string(k.type) + " $c; ";
        body += "for (int $p = 1; $p < " + std::to_string(count) + "; $p += 2) { " +
                std::string(k.set ? "$o.insert($keys[$p]);"
                                  : "$o.insert($keys[$p], " + std::string(k.floats ? "Float($p)" : "$p") + ");") +
                " } ";
        body += "@.clear(); for (int $p = 0; $p < " + std::to_string(count) + "; $p += 3) { " +
                std::string(k.set ? "@.insert($keys[$p]);"
                                  : "@.insert($keys[$p], " + std::string(k.floats ? "Float($p)" : "$p") + ");") +
                " } ";
        body += "for (int $i = 0; $i < " + std::to_string(kTextTurns) + "; $i++) { " + loop + "} ";
        body += "for (int $p = 0; $p < " + std::to_string(count) + "; $p++) { if (@.IsExist($keys[$p])) { $s = $s * 3 + $p * 7" +
                read + "; } } $s = $s * 5 + @.size(); for (int $p = 0; $p < " + std::to_string(count) +
                "; $p++) { if ($o.IsExist($keys[$p])) { $s = $s * 3 + $p * 5" + Fill(read, "$o") +
                "; } } int $h = -1; for (int $p = 0; $p < " + std::to_string(count) +
                "; $p++) { if ($keys[$p] == $held) { $h = $p; } } return $s * 7 + $h;";
        const std::string function = "function int " + name + "() { " + Fill(body, at) + " }\r\n";
        (w.own ? own : functions) += function;
        motions += "motion R" + name + "() { operate { " + fillKeys + "$hs.resize(4); } operate $r = " +
                   (w.own ? "$h." : "") + name + "(); }\r\n";
        sequences.push_back(Sequence{"R" + name, Fill(loop, at), sum});
      }
    }
  }
  ExpectModelSums(SequenceScript("int $r = 0;\r\nvector<string> $keys;\r\n", kTextKeyed, own, functions, motions), sequences);
}

}  // namespace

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

}  // namespace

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
     {"$v.push_back($i);", "$v.push_back($i * 3 - 40);"},
     {"$v.size()", "$v[$i - $i / 6 * 6]"}},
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

}  // namespace

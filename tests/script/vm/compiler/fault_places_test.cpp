// The text of a run-time fault (the box the program ends with shows it): its
// cause, the script file and the first line of the statement that failed,
// the same on the flat code and on the trees, whether the script is read
// from its text or from its token set, whatever lines the statement is
// written over. A table of statement shapes (one line, two to four lines,
// in an operate block, a condition, a store, an increment written first, a
// function's statement, return and declaration) times the faults (a
// division by zero, an index past a vector's end and below 0); the expected
// line is where the generator wrote the statement's first word. A fault
// in an included file names that file as the main script is named.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/TokenSetWriter.h"
#include "platform/MessageBox.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/SourcePlaces.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

const char kHeading[] = "スクリプトの実行中にエラーが発生しました";
const char kDivision[] = "0 で除算しました";
const char kOutOfRange[] = "配列の範囲外を参照しました";

// A fault that comes when the counter c reaches 50 (the vector holds 60
// elements): a value, a store split after its target, and (for elements)
// an increment written before its target, split inside the brackets.
struct Fault {
  const char* name;
  const char* cause;
  std::string (*value)(const std::string& c);
  std::string (*storeTarget)(const std::string& c);
  std::string (*storeRest)(const std::string& c);
  std::string (*stepFirst)(const std::string& c);  // null: none
  std::string (*stepRest)(const std::string& c);
};

const Fault kFaults[] = {
    {"a division by zero", kDivision, [](const std::string& c) { return "1000 / (50 - " + c + ")"; },
     [](const std::string&) { return std::string("$n"); }, [](const std::string& c) { return "/= 50 - " + c; },
     nullptr, nullptr},
    {"an index past the end", kOutOfRange, [](const std::string& c) { return "$v[" + c + " + 10]"; },
     [](const std::string& c) { return "$v[" + c + " + 10]"; }, [](const std::string&) { return std::string("= 7"); },
     [](const std::string& c) { return "++$v[" + c + " +"; }, [](const std::string&) { return std::string("10]"); }},
    {"an index below 0", kOutOfRange, [](const std::string& c) { return "$v[49 - " + c + "]"; },
     [](const std::string& c) { return "$v[49 - " + c + "]"; }, [](const std::string&) { return std::string("+= 2"); },
     [](const std::string&) { return std::string("--$v[49 -"); }, [](const std::string& c) { return c + "]"; }},
};

// A shape: its lines, "@" before the statement's first line; V the fault's
// value, S1 and S2 its store's two parts, P1 and P2 its increment's.
struct Shape {
  const char* name;
  bool inFunction;
  std::vector<std::string> lines;
  bool needsStep = false;
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"one line", false, {"@operate $n += V;"}},
      {"two lines", false, {"@operate $n +=", "  V;"}},
      {"four lines", false, {"@operate", "  $n", "  += V", "  ;"}},
      {"an operate block", false, {"operate {", "  $n += 1;", "@  $n +=", "    V;", "}"}},
      {"after comments", false,
       {"// a comment", "/* a comment", "   over two lines */", "@operate $n += /* inside", "  it */ 0 +", "  V;"}},
      {"a function's statement after comments", true, {"$t += 1; // a comment", "/* another", "*/", "@$t", "+= V;"}},
      {"an if's condition", false, {"@if (V", "    > 100000) {", "  operate $n += 1;", "}"}},
      {"a while's condition", false, {"@while (V", "    < 0) {", "  operate $n += 1;", "}"}},
      {"a store", false, {"@operate S1", "  S2;"}},
      {"a store in an operate block", false, {"operate {", "@  S1", "S2;", "}"}},
      {"an increment written first", false, {"operate {", "  $n += 1;", "@  P1", "  P2;", "}"}, true},
      {"a function's statement on one line", true, {"@$t += V;"}},
      {"a function's statement", true, {"@$t +=", "  V;"}},
      {"a function's return", true, {"@return", "  V;"}},
      {"a function's declaration", true, {"@int $q =", "    V;", "$t += $q;"}},
      {"a function's if", true, {"@if (V", "  > 100000) {", "  $t += 1;", "}"}},
      {"a function's store", true, {"@S1", "    S2;"}},
      {"a function's increment written first", true, {"$t += 1;", "@P1", "  P2;"}, true},
  };
  return shapes;
}

struct Case {
  std::string motion;
  std::string description;
  const char* cause;
  int line;
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The script, with one motion a case; the first line is line 1.
class ScriptWriter {
 public:
  void Line(const std::string& text) {
    out_ << text << "\r\n";
    ++line_;
  }
  // The shape's lines for fault f over counter c; answers the marked line.
  int Shape(const ::Shape& s, const Fault& f, const std::string& c, const std::string& indent) {
    int marked = 0;
    for (std::string text : s.lines) {
      if (!text.empty() && text[0] == '@') {
        text.erase(0, 1);
        marked = line_ + 1;
      }
      ReplaceAll(text, "V", f.value(c));
      ReplaceAll(text, "S1", f.storeTarget(c));
      ReplaceAll(text, "S2", f.storeRest(c));
      if (f.stepFirst != nullptr) {
        ReplaceAll(text, "P1", f.stepFirst(c));
        ReplaceAll(text, "P2", f.stepRest(c));
      }
      Line(indent + text);
    }
    return marked;
  }
  std::string Text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  int line_ = 0;
};

std::string Script(std::vector<Case>& cases) {
  ScriptWriter w;
  w.Line("int $n = 0;");
  w.Line("int $k = 0;");
  w.Line("vector<int> $v;");
  int id = 0;
  for (const Shape& s : Shapes()) {
    for (const Fault& f : kFaults) {
      if (s.needsStep && f.stepFirst == nullptr) continue;
      const std::string n = std::to_string(id++);
      Case c{"M" + n, std::string(s.name) + ", " + f.name, f.cause, 0};
      if (s.inFunction) {
        w.Line("function int F" + n + "(int $d) {");
        w.Line("  int $t = 0;");
        c.line = w.Shape(s, f, "$d", "  ");
        w.Line("  return $t;");
        w.Line("}");
        w.Line("motion M" + n + "() {");
        w.Line("  operate $v.resize(60);");
        w.Line("  while ($k < 100) {");
        w.Line("    operate $n += F" + n + "($k);");
        w.Line("    operate $k += 1;");
        w.Line("  }");
        w.Line("}");
      } else {
        w.Line("motion M" + n + "() {");
        w.Line("  operate $v.resize(60);");
        w.Line("  while ($k < 100) {");
        c.line = w.Shape(s, f, "$k", "    ");
        w.Line("    operate $k += 1;");
        w.Line("  }");
        w.Line("}");
      }
      cases.push_back(c);
    }
  }
  return w.Text();
}

std::string Expected(const std::string& cause, const std::string& file, int line) {
  return std::string(kHeading) + "\n\n原因: " + cause + "\nファイル: " + file + "\n行: " + std::to_string(line);
}

class FaultPlaces : public CompilerFixture {
 protected:
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    CompilerFixture::TearDown();
  }

  // Runs the motion: the message of the exception it ends with ("" for
  // none); flatPasses, the passes flat code ran.
  std::string Run(const std::string& motion, bool fast, int64_t& flatPasses) {
    FastLoops::EnableForTesting(fast);
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    ResetScriptSystemServicesForTesting();
    HeadlessScriptHost host(*module_);
    host.Start(CommandValue(motion));
    std::string message;
    try {
      host.Update(17);
    } catch (const CException& e) {
      message = e.Message();
    }
    flatPasses = host.Loops().PassesRun();
    for (const auto& [name, unit] : module_->Globals().Functions()) flatPasses += unit->LoopPassesRun();
    FastLoops::EnableForTesting(true);
    return message;
  }
};

TEST_F(FaultPlaces, AFaultNamesItsCauseAndItsStatementsFirstLineWhateverTheShape) {
  std::vector<Case> cases;
  const std::string script = Script(cases);
  for (const bool tokenSet : {false, true}) {
    if (tokenSet) {
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(TokenSetWriter::Build(script, bytes, error)) << error;
      WritePack("Script", {{"Main.tkn", std::string(bytes.begin(), bytes.end())}});
      ASSERT_TRUE(Compile("Script\\Main.txt").empty());
    } else {
      ASSERT_TRUE(CompileText(script).empty()) << script;
    }
    for (const Case& c : cases) {
      for (const bool fast : {false, true}) {
        SCOPED_TRACE(c.description + (fast ? " (flat code)" : " (trees)") + (tokenSet ? ", token set" : ", text"));
        int64_t flat = 0;
        EXPECT_EQ(Run(c.motion, fast, flat), Expected(c.cause, "Script\\Main.txt", c.line));
        if (fast) {
          // The loop (or the function it calls) ran as flat code up to the
          // fault, which the trees then met and told.
          EXPECT_GT(flat, 0);
        } else {
          EXPECT_EQ(flat, 0);
        }
      }
    }
  }
}

// A fault in an included file names that file as the main script is named:
// relative to the game folder.
TEST_F(FaultPlaces, AFaultInAnIncludedFileNamesItAsTheMainScriptIsNamed) {
  const std::string sub =
      "function int Share(int $d) {\r\n"    // 1
      "  int $w = 50 - $d;\r\n"             // 2
      "  return 1000\r\n"                   // 3
      "    / $w;\r\n"                       // 4
      "}\r\n";                              // 5
  const std::string main =
      "#include \"Sub.txt\"\r\n"                                    // 1
      "int $n = 0;\r\n"                                             // 2
      "int $k = 0;\r\n"                                             // 3
      "vector<int> $v;\r\n"                                         // 4
      "motion InSub() {\r\n"                                        // 5
      "  while ($k < 100) { operate $n += Share($k); operate $k += 1; }\r\n"  // 6
      "}\r\n"                                                       // 7
      "motion InMain() {\r\n"                                       // 8
      "  operate $v.resize(5);\r\n"                                 // 9
      "  while ($k < 100) { operate $n +=\r\n"                      // 10
      "    $v[$k]; operate $k += 1; }\r\n"                          // 11
      "}\r\n";
  for (const bool tokenSet : {false, true}) {
    if (tokenSet) {
      std::vector<uint8_t> mainBytes, subBytes;
      std::string error;
      ASSERT_TRUE(TokenSetWriter::Build(main, mainBytes, error)) << error;
      ASSERT_TRUE(TokenSetWriter::Build(sub, subBytes, error)) << error;
      WritePack("Script", {{"Main.tkn", std::string(mainBytes.begin(), mainBytes.end())},
                           {"Sub.tkn", std::string(subBytes.begin(), subBytes.end())}});
    } else {
      WritePack("Script", {{"Main.txt", main}, {"Sub.txt", sub}});
    }
    ASSERT_TRUE(Compile("Script\\Main.txt").empty());
    for (const bool fast : {false, true}) {
      SCOPED_TRACE(std::string(fast ? "flat code" : "trees") + (tokenSet ? ", token set" : ", text"));
      int64_t flat = 0;
      EXPECT_EQ(Run("InSub", fast, flat), Expected(kDivision, "Script\\Sub.txt", 3));
      EXPECT_EQ(Run("InMain", fast, flat), Expected(kOutOfRange, "Script\\Main.txt", 10));
    }
  }
}

}  // namespace

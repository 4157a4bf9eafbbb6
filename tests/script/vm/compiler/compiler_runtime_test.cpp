// Compiled programs on a headless host: deferred commands compile again with
// their evaluated arguments every time the thread reaches them; statement
// markers reach the host.

#include <gtest/gtest.h>

#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

// "System(text = ...)": one system order named by the text.
void SystemHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  std::string text = "Default";
  c.ParseNamedParams(call, {Param<kParamObjectName>("text", text)});
  if (!c.CheckOnly()) block.AppendInstruction(new SystemOrderNode(CommandValue(text)));
}

class CompilerRuntime : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    InstallCommandHandlers({{"System", SystemHandler}});
  }
};

TEST_F(CompilerRuntime, DeferredCommandsUseTheCurrentValues) {
  ASSERT_TRUE(CompileText("string $g = \"First\";\r\n"
                          "motion M() { System(text = $g); operate $g = \"Second\"; System(text = $g); "
                          "System(text = \"Fixed\"); System(); }")
                  .empty());
  HeadlessScriptHost host(*module_);
  host.Start(CommandValue("M"));
  host.Update(16);
  std::vector<std::string> names;
  for (const CommandValue& order : host.systemOrders) names.push_back(order.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"First", "Second", "Fixed", "Default"}));
  EXPECT_TRUE(CompilerBoxCaptions().empty());
}

// Conditions and expression statements over plain values, which hosts run
// without evaluation results: the compound operators keep each variable's
// type, an int "/=" truncates, a bool store (which takes the general path)
// and the conditions decide as written.
TEST_F(CompilerRuntime, ScalarStatementsAndConditionsKeepTheDeclaredTypes) {
  ASSERT_TRUE(CompileText("int $i = 7;\r\nfloat $f = 0.5;\r\nbool $b = false;\r\nint $hits = 0;\r\n"
                          "motion M() {\r\n"
                          "  operate $f = 3.0; operate $f += 1.0; operate $f /= 8.0;\r\n"
                          "  operate $i *= 3; operate $i -= 1; operate $i /= 3;\r\n"
                          "  operate $b = $i > 5;\r\n"
                          "  if ($b) { operate $hits += 1; }\r\n"
                          "  if ($i < 6) { operate $hits += 10; }\r\n"
                          "  while ($i > 0) { operate $i -= 4; operate $hits += 100; }\r\n"
                          "}\r\n")
                  .empty());
  HeadlessScriptHost host(*module_);
  host.Start(CommandValue("M"));
  host.Update(16);
  const Variant& f = host.Global("f")->Value();
  EXPECT_EQ(f.Kind(), TypeKind::Float);
  EXPECT_EQ(f.NumberValue(), 0.5);  // (3 + 1) / 8
  EXPECT_EQ(host.Global("i")->Value().Kind(), TypeKind::Int);
  EXPECT_EQ(host.Global("i")->Value().IntValue(), -2);  // 7*3-1 = 20, /3 = 6, then 2, -2
  EXPECT_EQ(host.Global("b")->Value().Kind(), TypeKind::Bool);
  EXPECT_TRUE(host.Global("b")->Value().BoolValue());
  EXPECT_EQ(host.Global("hits")->Value().IntValue(), 201);
  EXPECT_TRUE(CompilerBoxCaptions().empty());
}

// A function that calls itself without end: the "Script Error" box names
// the script and the motion that called it, and the program ends there.
TEST_F(CompilerRuntime, EndlessRecursionIsAScriptErrorNamingTheScript) {
  WritePack("Script", {{"Rec.txt", "function int F(int $n) { return F($n + 1); }\r\n"
                                   "motion Main() { int $x = F(0); }\r\n"}});
  HeadlessScriptHost host(Path("Script\\Rec.txt"));
  ClearCompilerBoxes();
  host.Start(CommandValue("Main"));
  EXPECT_THROW(host.Update(16), CException_Internal);
  const auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Sorvane - Script Error|スクリプト処理中に不正な処理を行いました\n", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("Rec.txt Main\n"), std::string::npos) << boxes[0];
}

// A script's syntax error goes to standard error too, with the native path
// of the script (the box itself does not name it).
TEST_F(CompilerRuntime, ASyntaxErrorNamesTheScriptOnStandardError) {
  ::testing::internal::CaptureStderr();
  const Captions captions = CompileText("motion M( { }\r\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions[0], "Sintax Error");
  EXPECT_EQ(err.rfind("Sorvane - Sintax Error\n", 0), 0u) << err;
  EXPECT_NE(err.find("\nfile: " + dir_ + "Script/Main.txt\n"), std::string::npos) << err;
}

TEST_F(CompilerRuntime, ABadValueAtRunTimeEndsWithTheInternalError) {
  ASSERT_TRUE(CompileText("string $g = \"a*\";\r\nmotion M() { System(text = $g); }").empty());
  HeadlessScriptHost host(*module_);
  bool threw = false;
  const Captions boxes = CaptionsOf(
      [&] {
        host.Start(CommandValue("M"));
        host.Update(16);
      },
      &threw);
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(Captions(boxes.begin(), boxes.begin() + 3), (Captions{"Sintax Error", "Sintax Error", "Internal Error"}));
  EXPECT_TRUE(host.systemOrders.empty());
}

// The marker positions the host saw while running motion M of text.
std::vector<std::string> MarksOf(const ProgramModule& module) {
  HeadlessScriptHost host(module);
  host.Start(CommandValue("M"));
  host.Update(16);
  std::vector<std::string> marks;
  for (const std::string& entry : host.log) {
    if (entry.rfind("Begin:", 0) == 0 || entry.rfind("End:", 0) == 0 || entry.rfind("Next:", 0) == 0) {
      marks.push_back(entry);
    }
  }
  return marks;
}

TEST_F(CompilerRuntime, MarkersReachTheHost) {
  ASSERT_TRUE(CompileText("motion M() { System(); }", true).empty());
  EXPECT_EQ(MarksOf(*module_), (std::vector<std::string>{"Begin:M:0", "End:M:0", "Next:M:1"}));

  // A nested list ends the statement before it and opens a new one after.
  ASSERT_TRUE(CompileText("motion M() { int $a; { int $b; } int $c; }", true).empty());
  EXPECT_EQ(MarksOf(*module_), (std::vector<std::string>{"Begin:M:0", "End:M:0", "Next:M:1", "Begin:M:1", "End:M:1",
                                                         "Next:M:2", "Begin:M:2", "End:M:2", "Next:M:3"}));

  // Empty statements leave no marker; their numbers are not given back.
  ASSERT_TRUE(CompileText("motion M() { { } System(); }", true).empty());
  EXPECT_EQ(MarksOf(*module_), (std::vector<std::string>{"Begin:M:2", "End:M:2", "Next:M:3"}));

  // Unpass motions never mark.
  ASSERT_TRUE(CompileText("unpass motion M() { System(); }", true).empty());
  EXPECT_TRUE(MarksOf(*module_).empty());
}

// Runs motion M of the compiled module for one frame; the text forms of the
// globals named, or "OperateException" when the run ended with one.
std::string RunAndShow(const ProgramModule& module, const std::vector<std::string>& names) {
  HeadlessScriptHost host(module);
  try {
    host.Start(CommandValue("M"));
    host.Update(16);
  } catch (CException_Operate&) {
    return "OperateException";
  }
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += " ";
    const Variable* v = host.Global(name);
    out += v != nullptr ? v->Value().ToString() : "<none>";
  }
  return out;
}

// A store takes its target before the right side runs; when the right side
// grows the vector the target is found again, and when it empties or
// replaces the vector or instance holding the target the store is refused
// (never written into released storage).
TEST_F(CompilerRuntime, StoresIntoValuesTheRightSideChanged) {
  const char* grow =
      "vector<int> $v = {1};\r\n"
      "function int Grow() { $v.push_back(2); $v.push_back(3); return 5; }\r\n";
  const char* point =
      "struct Pt { int $x = 1; int $y; }\r\n"
      "Pt $p;\r\n"
      "function int Reset() { Pt $n; $n.y = 9; $p = $n; return 4; }\r\n";
  struct Case {
    std::string script;
    std::vector<std::string> shown;
    std::string expected;
  };
  const std::vector<Case> table = {
      {std::string(grow) + "motion M() { operate $v[0] = Grow(); }", {"v"}, "vector{5, 2, 3}"},
      {std::string(grow) + "motion M() { operate $v[0] += Grow(); }", {"v"}, "vector{6, 2, 3}"},
      {std::string(grow) + "int $r;\r\nmotion M() { operate $r = $v[0] + Grow(); }", {"r", "v"},
       "6 vector{1, 2, 3}"},
      {"vector<int> $v = {1};\r\nmotion M() { operate $v[0] = ($v = {7, 8})[1]; }", {"v"}, "OperateException"},
      {"vector<int> $v = {1, 2};\r\nfunction int Cut() { $v.resize(1); return 0; }\r\n"
       "motion M() { operate $v[1] = Cut(); }",
       {"v"}, "OperateException"},
      {"vector<int> $v = {1};\r\nint $r;\r\nfunction int Empty() { $v.clear(); return 1; }\r\n"
       "motion M() { operate $r = $v[0] + Empty(); }",
       {"r"}, "OperateException"},
      {std::string(point) + "motion M() { operate $p.x = Reset(); }", {"p"}, "OperateException"},
      {std::string(point) + "motion M() { operate $p.y += Reset(); }", {"p"}, "OperateException"},
      {"struct Bag { vector<int> $items; }\r\nBag $b;\r\n"
       "function int Renew() { Bag $n; $b = $n; return 3; }\r\n"
       "motion M() { operate $b.items.push_back(Renew()); }",
       {"b"}, "OperateException"},
      // A store whose target survives the right side is made as before.
      {std::string(point) + "int $r;\r\nmotion M() { operate $r = Reset(); operate $p.x = $p.y + 1; }", {"p", "r"},
       "Pt{x=10, y=9} 4"},
  };
  for (const Case& c : table) {
    ASSERT_TRUE(CompileText(c.script).empty()) << c.script;
    EXPECT_EQ(RunAndShow(*module_, c.shown), c.expected) << c.script;
  }
}

// A struct function sees the instance's members in its own frame only, and
// calls the functions of its own struct on the same instance.
TEST_F(CompilerRuntime, StructFunctionsResolveNamesAsCompiled) {
  struct Case {
    std::string script;
    std::vector<std::string> shown;
    std::string expected;
  };
  const std::vector<Case> table = {
      {"int $x = 100;\r\nfunction int G() { return $x; }\r\n"
       "struct S { int $x = 7; function int F() { return G() + $x; } }\r\n"
       "S $s;\r\nint $r;\r\nmotion M() { operate $r = $s.F(); }",
       {"r"}, "107"},
      {"struct S { int $a = 3; int $b = 2; function int Sum() { return $a + $b; }\r\n"
       "  function int Twice() { return Sum() * 2; } }\r\n"
       "S $s;\r\nint $r;\r\nmotion M() { operate $r = $s.Twice(); }",
       {"r"}, "10"},
      // The struct's own function runs on the same instance, which it may
      // change; a global function of the same name is not the one called.
      {"function int Bump() { return 1000; }\r\n"
       "struct C { int $n = 1; function int Bump() { $n = $n + 1; return $n; }\r\n"
       "  function int Two() { Bump(); return Bump(); } }\r\n"
       "C $c;\r\nint $r;\r\nmotion M() { operate $r = $c.Two(); }",
       {"r", "c"}, "3 C{n=3}"},
  };
  for (const Case& c : table) {
    ASSERT_TRUE(CompileText(c.script).empty()) << c.script;
    EXPECT_EQ(RunAndShow(*module_, c.shown), c.expected) << c.script;
  }
}

// resize gives new places what a declaration of the element type holds.
TEST_F(CompilerRuntime, ResizeOfAStructVectorMakesDeclaredInstances) {
  ASSERT_TRUE(CompileText("struct Pt { int $x = 1; int $y; }\r\nvector<Pt> $v;\r\nvector<string> $s;\r\n"
                          "motion M() { operate $v.resize(2); operate $v[1].y = 5; operate $s.resize(1); }")
                  .empty());
  EXPECT_EQ(RunAndShow(*module_, {"v", "s"}), "vector{Pt{x=1, y=0}, Pt{x=1, y=5}} vector{\"\"}");
}

// Locals declared with and without an initialiser (plain, container and
// user types), parameters left to their defaults, and declarations in
// blocks nested 40 deep: each starts with its initialiser's value or its
// type's default, and reads back in the block that declared it.
TEST_F(CompilerRuntime, DeclarationsStartWithTheirInitialiserOrTheirTypesDefault) {
  std::string nested;
  for (int i = 0; i < 40; ++i) {
    nested += "if (true) { int $n" + std::to_string(i) + " = " + std::to_string(i) + "; operate $depth += $n" +
              std::to_string(i) + "; ";
  }
  nested += std::string(40, '}');
  ASSERT_TRUE(CompileText("struct Pt { int $x = 1; int $y; }\r\n"
                          "int $gi = 9; float $gf = 9.0; string $gs = \"g\"; bool $gb = true; int $gv[];\r\n"
                          "vector<string> $gl; Pt $gp; int $gi2; float $gf2; string $gs2; bool $gb2;\r\n"
                          "int $gp1; string $gp2; float $gp3; int $gp4[]; float $gcall; int $depth;\r\n"
                          "function float Twice(float $x) { float $y = $x * 2.0; float $z; return $y + $z; }\r\n"
                          "motion M(int $p1 = 2 + 3, string $p2 = \"z\", float $p3, int $p4[]) {\r\n"
                          "  int $i; float $f; string $s; bool $b; int $v[]; vector<string> $l; Pt $p;\r\n"
                          "  int $i2 = 4 * 5 - 3; float $f2 = 0.5 * 3.0; string $s2 = \"x\" + \"y\"; bool $b2 = 3 > 2;\r\n"
                          "  operate $gi = $i; operate $gf = $f; operate $gs = $s; operate $gb = $b; operate $gv = $v;\r\n"
                          "  operate $gl = $l; operate $gp = $p;\r\n"
                          "  operate $gi2 = $i2; operate $gf2 = $f2; operate $gs2 = $s2; operate $gb2 = $b2;\r\n"
                          "  operate $gp1 = $p1; operate $gp2 = $p2; operate $gp3 = $p3; operate $gp4 = $p4;\r\n"
                          "  operate $gcall = Twice(1.25);\r\n"
                          "  " + nested + "\r\n"
                          "}\r\n")
                  .empty());
  EXPECT_EQ(RunAndShow(*module_, {"gi", "gf", "gs", "gb", "gv", "gl", "gp"}),
            "0 0.0 \"\" false vector{} vector{} Pt{x=1, y=0}");
  EXPECT_EQ(RunAndShow(*module_, {"gi2", "gf2", "gs2", "gb2"}), "17 1.5 \"xy\" true");
  EXPECT_EQ(RunAndShow(*module_, {"gp1", "gp2", "gp3", "gp4", "gcall"}), "5 \"z\" 0.0 vector{} 2.5");
  EXPECT_EQ(RunAndShow(*module_, {"depth"}), std::to_string(39 * 40 / 2));
}

// A long operator chain in a script compiles and runs; deep nesting is
// still refused.
TEST_F(CompilerRuntime, LongOperatorChainsCompileAndRun) {
  std::string sum = "$a";
  for (int i = 1; i < 20000; ++i) sum += " + $a";
  ASSERT_TRUE(CompileText("int $a = 3;\r\nint $r;\r\nint $k = " + sum + ";\r\nmotion M() { operate $r = " + sum +
                          " - 1; }")
                  .empty());
  EXPECT_EQ(RunAndShow(*module_, {"k", "r"}), "60000 59999");
  EXPECT_EQ(CompileText("int $r = " + std::string(300, '(') + "1" + std::string(300, ')') + ";"), kSyntaxTwiceScript);
}

// Locals are told apart by their whole names: names sharing their first
// seven bytes (and names longer than 255 bytes sharing all but the last),
// names of seven bytes differing in the last, a parameter hidden by a local
// of an inner block and seen again after it.
TEST_F(CompilerRuntime, LocalsAreFoundByTheirWholeNames) {
  const std::string longA = std::string(299, 'v') + "1";
  const std::string longB = std::string(299, 'v') + "2";
  ASSERT_TRUE(CompileText("function int Pick(int $counterA, int $counterB, int $abcdefg) {\r\n"
                          "  int $counterC = $counterA * 100 + $counterB;\r\n"
                          "  int $abcdefh = 5;\r\n"
                          "  { int $counterA = 7; $counterC = $counterC + $counterA; }\r\n"
                          "  $counterC = $counterC + $counterA * 1000;\r\n"
                          "  int $" + longA + " = 20000; int $" + longB + " = 300000;\r\n"
                          "  return $counterC + $abcdefg * 10 + $abcdefh + $" + longA + " + 2 * $" + longB + ";\r\n"
                          "}\r\n")
                  .empty());
  HeadlessScriptHost host(*module_);
  const Variant got = host.CallScriptFunction("Pick", {MakeIntValue(1), MakeIntValue(2), MakeIntValue(3)});
  // 1*100 + 2 = 102; + 7 (the inner $counterA) = 109; + 1 * 1000 (the
  // parameter again) = 1109; + 3*10 + 5 + 20000 + 2*300000.
  ASSERT_EQ(got.Kind(), TypeKind::Int);
  EXPECT_EQ(got.IntValue(), 1109 + 30 + 5 + 20000 + 600000);
}

// Functions of many parameters of several types take their arguments in
// order; a name defined twice in one scope is refused, in another scope
// it is a function of its own.
TEST_F(CompilerRuntime, FunctionParametersAndNames) {
  ASSERT_TRUE(CompileText("function int Seven(int $a, int $b, int $c, int $d, int $e, int $f, int $g) {\r\n"
                          "  return $a + 2 * $b + 3 * $c + 4 * $d + 5 * $e + 6 * $f + 7 * $g;\r\n"
                          "}\r\n"
                          "function string Pick(bool $first, string $x, string $y) {\r\n"
                          "  if ($first) { return $x; } return $y;\r\n"
                          "}\r\n"
                          "function float Half(float $x) { return $x * 0.5; }\r\n"
                          "function int None() { return 4; }\r\n"
                          "class C { function int None() { return 5; } }\r\n")
                  .empty());
  HeadlessScriptHost host(*module_);
  auto ints = [](std::initializer_list<int> values) {
    std::vector<Variant> out;
    for (int v : values) out.push_back(MakeIntValue(v));
    return out;
  };
  EXPECT_EQ(host.CallScriptFunction("Seven", ints({1, 1, 1, 1, 1, 1, 1})).IntValue(), 28);
  EXPECT_EQ(host.CallScriptFunction("Seven", ints({7, 6, 5, 4, 3, 2, 1})).IntValue(), 7 + 12 + 15 + 16 + 15 + 12 + 7);
  EXPECT_EQ(host.CallScriptFunction("Pick", {MakeBoolValue(true), MakeStringValue("x"), MakeStringValue("y")})
                .Text(),
            "x");
  EXPECT_EQ(host.CallScriptFunction("Pick", {MakeBoolValue(false), MakeStringValue("x"), MakeStringValue("y")})
                .Text(),
            "y");
  EXPECT_EQ(host.CallScriptFunction("Half", {MakeNumberValue(3.0)}).NumberValue(), 1.5);
  EXPECT_EQ(host.CallScriptFunction("None", {}).IntValue(), 4);
  EXPECT_EQ(module_->Globals().Functions().size(), 4u);
  EXPECT_EQ(CompileText("function int F() { return 1; }\r\nfunction int F() { return 2; }\r\n"), kSyntaxScript);
}

// A compilation that a report left inside nested blocks of a function
// leaves nothing behind: the same program compiled before and after it
// is listed alike and runs alike.
TEST_F(CompilerRuntime, AFailedCompilationLeavesNoEntriesBehind) {
  const std::string good =
      "int $r;\r\n"
      "function int G(int $a) { int $s = 2; { int $b = 3; if ($a > 0) { int $c = $a; $s = $s + $b * $c; } } "
      "return $s; }\r\n"
      "motion M() { operate $r = G(4); }\r\n";
  ASSERT_TRUE(CompileText(good).empty());
  const std::string before = UnitDump("G");
  EXPECT_EQ(RunAndShow(*module_, {"r"}), "14");  // 2 + 3 * 4
  bool threw = false;
  const std::string bad =
      "function int G(int $a) { int $s = 2; { int $b = 3; if ($a > 0) { int $c = $a; $s = $s + ; } } return $s; }";
  WritePack("Script", {{"Main.txt", bad}});
  EXPECT_FALSE(Compile("Script\\Main.txt", false, 500, &threw).empty());
  EXPECT_TRUE(threw);
  ASSERT_TRUE(CompileText(good).empty());
  EXPECT_EQ(UnitDump("G"), before);
  EXPECT_EQ(RunAndShow(*module_, {"r"}), "14");
}

// A keyword's statement handler follows the installations: one installed
// compiles the keyword, and with it removed the compiler's own does again.
// A type whose name begins and ends like a keyword of its length is still
// a type.
void OrderQuit(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.ExpectSemicolon(scanner);
  block.AppendInstruction(new SystemOrderNode(CommandValue("Quit!")));
}

TEST_F(CompilerRuntime, KeywordHandlersFollowTheirInstallation) {
  const std::string text = "struct sxxxxh { int $v = 6; }\r\nint $r;\r\n"
                           "function int F() { sxxxxh $p; return 3; }\r\n"
                           "motion M() { operate $r = F(); System(text = \"Before\"); quit; System(text = \"After\"); }";
  auto orders = [this] {
    HeadlessScriptHost host(*module_);
    host.Start(CommandValue("M"));
    host.Update(16);
    std::string out;
    for (const CommandValue& order : host.systemOrders) out += order.Name() + " ";
    return out + host.Global("r")->Value().ToString();
  };
  ASSERT_TRUE(CompileText(text).empty());
  EXPECT_EQ(orders(), "Before 3");
  InstallStatementHandler("quit", OrderQuit);
  ASSERT_TRUE(CompileText(text).empty());
  EXPECT_EQ(orders(), "Before Quit! After 3");
  InstallStatementHandler("quit", nullptr);
  ASSERT_TRUE(CompileText(text).empty());
  EXPECT_EQ(orders(), "Before 3");
}

}  // namespace

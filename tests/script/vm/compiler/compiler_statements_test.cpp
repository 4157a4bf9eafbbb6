// The keyword statements: their layouts (jump distances, scope nodes,
// markers), their syntax errors, and what the compiled loops, switches,
// calls and waits do when a headless host runs them.

#include <gtest/gtest.h>

#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

void DrawHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  c.ParseNamedParams(call, {});
  if (!c.CheckOnly()) block.AppendInstruction(new DrawNode);
}

class CompilerStatements : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    InstallCommandHandlers({{"Draw", DrawHandler}, {"CreateImage", DrawHandler}});
  }

  // Compiles "motion M() { body }" without markers: the entries of M.
  std::string MotionDump(const std::string& body, const std::string& before = "") {
    const Captions boxes = CompileText(before + "unpass motion M() { " + body + " }");
    if (!boxes.empty()) return "boxes:" + boxes.front();
    return UnitDump("M");
  }

  // Runs motion M of text on a headless host for the given frames of 17 ms.
  std::unique_ptr<HeadlessScriptHost> Run(const std::string& text, int frames) {
    EXPECT_TRUE(CompileText(text).empty()) << text;
    auto host = std::make_unique<HeadlessScriptHost>(*module_);
    host->Start(CommandValue("M"));
    for (int i = 0; i < frames; ++i) host->Update(17);
    return host;
  }

  static int32_t IntGlobal(HeadlessScriptHost& host, const char* name) {
    Variable* v = host.Global(name);
    return v != nullptr ? v->Value().IntValue() : -9999;
  }
};

// ---- Layouts --------------------------------------------------------------------

TEST_F(CompilerStatements, Layouts) {
  struct Case {
    const char* body;
    const char* entries;  // between the frame push and pop
  };
  const Case cases[] = {
      // if: the jump skips the then-block, and the else-block when there is one.
      {"if (true) Draw();", "30009(1) 30004"},
      {"if (true) Draw(); else { }", "30009(1) 30004"},
      {"if (true) Draw(); else { Draw(); Draw(); }", "30009(2) 30004 10004(+2) 30004 30004"},
      // while: condition, body, back jump; break lands after the back jump.
      {"while (false) { break; }", "30009(3) 30022(k4,l2) 10004(+1) 10004(-4)"},
      {"while (true) { Draw(); continue; }", "30009(4) 30004 30022(k4,l2) 10004(-4) 10004(-5)"},
      // do: body, condition, back jump; continue lands on the condition.
      {"do { continue; Draw(); } while (true)", "30022(k4,l2) 10004(+1) 30004 30009(1) 10004(-5)"},
      {"do { break; } while (true)", "30022(k4,l2) 10004(+2) 30009(1) 10004(-4)"},
      // for with a declared counter: the header has its scope (level 2), the
      // body's scopes are one level above it.
      {"for (int $i = 0; $i < 3; $i++) { continue; }",
       "30022(k3,l2) 30023(i) 30009(4) 30022(k4,l3) 10004(+0) 30015 10004(-5) 30022(k4,l2)"},
      {"for (;;) { break; }", "30022(k4,l3) 10004(+1) 10004(-3)"},
      // switch: case blocks with jumps to the end, the default block last.
      {"switch (1) { default: Draw(); case 1: { } case 2: Draw(); }",
       "30011(1:0,2:1,default:3) 10004(+3) 30004 10004(+1) 30004"},
      {"switch (\"a\") { case \"a\": Draw(); }", "30011(\"a\":0,default:2) 30004 10004(+0)"},
      // label: a node of its own.
      {"label \"L\";", "10006(L)"},
      // select: offsets 0, 3, 4 and jumps +2, +1 for blocks of 2, 0 and 1.
      {"select { case \"a\": { Draw(); Draw(); } case \"b\": { } case \"c\": Draw(); }",
       "30010(0,3,4) 30004 30004 10004(+2) 10004(+1) 30004"},
      {"select { case \"one choice\": Draw(); }", "30010(0) 30004"},
      // Calls, returns, ends.
      {"call M(); far_call \"Other.txt\", Start();", "30024(M) 30025(\"Script\\Other.txt\",Start)"},
      {"return;", "30022(k2) 10005"},
      {"quit; finish;", "30030 30031"},
      // operate: an expression, or a block of function statements.
      {"operate { int $v = 1; if ($v == 1) { $v = 2; } }",
       "30022(k3,l2) 30023(v) 30009(1) 30015 30022(k4,l2)"},
      // Waits.
      {"wait 2*50;", "10000(100)"},
      {"WaitKey();", "30007(-1)"},
      {"WaitKey(limit = \"Infinite\");", "30007(-1)"},
      {"WaitKey(limit = 250 * 4);", "30007(1000)"},
      {"WaitDecor();", "30005"},
      {"Wait(time = 5); WaitSound(to = \"BGM\", action = \"Volume\");", "30008 30006"},
      {"ready(time = 100) { CreateImage(); }", "30032 30004 30033"},
      {"ready() { }", "30032 30033"},
      // pass and unpass only switch the markers.
      {"pass() { Draw(); } unpass while (false) { }", "30004 30009(1) 10004(-2)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MotionDump(c.body), std::string("30022(k1) ") + c.entries + " 30022(k2)") << c.body;
  }
}

TEST_F(CompilerStatements, LayoutsThatDependOnVariables) {
  const std::string globals = "int $x = 5;\r\nstring $s = \"*\";\r\n";
  EXPECT_EQ(MotionDump("wait $x;", globals), "30022(k1) 30026 30022(k2)");
  EXPECT_EQ(MotionDump("WaitKey(limit = $x);", globals), "30022(k1) 30007(?) 30022(k2)");
  // A command with a non-constant argument is compiled again when it runs.
  EXPECT_EQ(MotionDump("WaitDecor(to = $s);", globals), "30022(k1) 30021(WaitDecor) 30022(k2)");
  EXPECT_EQ(MotionDump("for ($x = 0; $x < 2; ) Draw();", globals),
            "30022(k1) 30015 30009(2) 30004 10004(-3) 30022(k2)");
}

TEST_F(CompilerStatements, ReturnsInFunctionsAndOperateBlocks) {
  ASSERT_TRUE(CompileText("function void V() { return; }\r\nfunction variant A() { return \"s\"; }").empty());
  EXPECT_EQ(UnitDump("V"), "30022(k1) 10005 30022(k2)");
  EXPECT_EQ(UnitDump("A"), "30022(k1) 30027 30022(k2)");
  // After a function, a return in a motion's operate block leaves the
  // motion; the function's return type does not follow it there.
  ASSERT_TRUE(CompileText("function int F() { return 1; }\r\n"
                          "unpass motion M() { operate { return; } }")
                  .empty());
  EXPECT_EQ(UnitDump("M"), "30022(k1) 30022(k2) 10005 30022(k2)");
  EXPECT_EQ(CompileText("function int F() { return 1; }\r\nmotion M() { operate { return 1; } }"), kSyntaxScript);
}

TEST_F(CompilerStatements, MarkersAroundStatements) {
  // An if closes the statement before it and opens a new one after it (its
  // block has markers of its own); a label has a statement of its own, and
  // the empty statement before it leaves no marker; wait opens and closes
  // nothing.
  ASSERT_TRUE(CompileText("motion M() { Draw(); if (true) Draw(); label \"L\"; wait 1; Draw(); }", true).empty());
  EXPECT_EQ(UnitDump("M"),
            "30022(k1) 30028(#0) 30004 30029(#0) 30044(#1) 30009(4) 30028(#1) 30004 30029(#1) 30044(#2) "
            "30028(#3) 10006(L) 30029(#3) 30044(#4) 30028(#4) 10000(1) 30004 30029(#4) 30044(#5) 30022(k2)");
  // unpass switches them off for its block, pass back on.
  ASSERT_TRUE(CompileText("motion M() { unpass() { Draw(); pass() { Draw(); } } }", true).empty());
  EXPECT_EQ(UnitDump("M"), "30022(k1) 30004 30028(#1) 30004 30029(#1) 30044(#2) 30022(k2)");
}

// ---- Syntax errors ----------------------------------------------------------

TEST_F(CompilerStatements, SyntaxErrors) {
  const char* const cases[] = {
      // Conditions are plain bool.
      "motion M() { if (1) Draw(); }",
      "motion M() { while (1) { } }",
      "motion M() { for (; 1; ) { } }",
      "motion M() { do { } until (true) }",
      "motion M() { for (int $i = 0; $i < 1; $i++ { } }",
      // break and continue.
      "motion M() { break; }",
      "motion M() { while (true) { switch (1) { case 1: break; } } }",
      "motion M() { while (true) { select { case \"a\": continue; } } }",
      "motion M() { while (true) { ready() { break; } } }",
      // switch.
      "motion M() { switch (1) { case 1: Draw(); case 2: Draw(); case 1: Draw(); } }",
      "motion M() { switch (1) { case 1: Draw(); case 2: Draw(); case 2: Draw(); } }",
      "motion M() { int $v; switch (1) { case $v: Draw(); } }",
      "motion M() { switch (1) { default: Draw(); default: Draw(); } }",
      "motion M() { switch (1) { } }",
      "motion M() { switch (1) { case 1 Draw(); } }",
      "motion M() { switch (1) { case 1: case 2: Draw(); } }",
      // select.
      "motion M() { select { case \"a\": Draw(); case \"a\": Draw(); } }",
      "motion M() { select { case \"a\": Draw(); default: Draw(); } }",
      "motion M() { select { } }",
      "motion M() { select { case a: Draw(); } }",
      "class C { method D() { select { case \"a\": Draw(); } } }",
      // label.
      "motion M() { label \"L\"; label \"L\"; }",
      "motion M() { label L; }",
      // Returns.
      "function float F() { return 1; }",
      "function int F() { return; }",
      "function void F() { return 1; }",
      "motion M() { return 1; }",
      // Calls.
      "motion M() { call Nope(); }",
      "motion M() { call M(x = 1); }",
      "motion M(int $n) { call M(n = \"s\"); }",
      "class C { method D() { call E(); } }  motion E() { }",
      "motion M() { call 5(); }",
      "motion M() { far_call \"a.txt\" M(); }",
      "motion M() { quit }",
      // operate, pass, unpass.
      "function void F() { operate $x = 1; }",
      "motion M() { operate ; }",
      "motion M() { unpass { } }",
      "motion M() { pass(x = 1) { } }",
      // Waits.
      "motion M() { wait 1.0; }",
      "motion M() { wait \"1\"; }",
      "motion M() { wait -1; }",
      "motion M() { wait 1 }",
      "motion M() { WaitKey(limit = \"Forever\"); }",
      "motion M() { WaitKey(limit = 1.5); }",
      "motion M() { WaitKey(time = 1); }",
      "string $s;\r\nmotion M() { WaitKey(limit = $s); }",
      "motion M() { Wait(decor_action = \"Mov\"); }",
      "motion M() { Wait(sound_action = \"Stop\"); }",
      "motion M() { WaitDecor(action = \"Spin\"); }",
      "motion M() { ready(time = 1.0) { } }",
      "motion M() { ready(limit = 1) { } }",
      "motion M() { ready() { wait 1; } }",
      "class C { method C() { wait 1; } }",
      "class C { method D() { WaitKey(); } }",
  };
  for (const char* text : cases) {
    const Captions boxes = CompileText(text);
    ASSERT_FALSE(boxes.empty()) << text;
    EXPECT_EQ(boxes.front(), "Sintax Error") << text;
    EXPECT_EQ(boxes.back(), "Script Error") << text;
  }
}

// A parameter name that a wait does not take is refused by the parameter
// reader: its box, the reader's own box, then the file's.
TEST_F(CompilerStatements, UnknownWaitParametersShowTheReadersBoxes) {
  const char* const cases[] = {
      "motion M() { WaitKey(time = 5); }",
      "motion M() { WaitKey(limit = 5, time = 5); }",
      "motion M() { Wait(speed = 1); }",
      "motion M() { WaitDecor(speed = 1); }",
  };
  for (const char* text : cases) EXPECT_EQ(CompileText(text), kSyntaxTwiceScript) << text;
}

TEST_F(CompilerStatements, AcceptedForms) {
  const char* const cases[] = {
      "motion M() { call Later(n = 2); }  motion Later(int $n = 0, float $f = 1.0) { }",
      "motion M() { call M(); }",
      "class C { method D() { call E(); } method E() { } }",
      "function variant V() { return 1; }",
      "function int F(int $a) { if ($a > 0) { return 1; } }",
      "motion M() { while (true) { switch (1) { case 1: { while (true) { break; } } } break; } }",
      "motion M() { select { case \"a\": { while (true) { break; } } } }",
      "motion M() { label \"L\"; }  motion N() { label \"L\"; }",
      "motion M() { select { case \"a\": { } } select { case \"a\": { } } }",
      "motion M() { select { case \"選択 1\": { } } }",
      "motion M() { unpass if (true) { } else { } unpass switch (1) { default: { } } }",
      "motion M() { unpass do { } while (false) unpass for (;;) { break; } }",
  };
  for (const char* text : cases) EXPECT_TRUE(CompileText(text).empty()) << text;
}

// ---- Running compiled statements -------------------------------------------

TEST_F(CompilerStatements, LoopsRunAsWritten) {
  // continue in a for loop pops the body's scopes only, so the counter
  // keeps counting; continue in a do loop evaluates the condition.
  auto host = Run("int $n = 0;\r\nint $d = 0;\r\n"
                  "motion M() {\r\n"
                  "  for (int $i = 0; $i < 5; $i++) { int $t = $i; if ($t == 3) { continue; } operate $n += 1; }\r\n"
                  "  do { operate $d += 1; continue; } while ($d < 4)\r\n"
                  "  while (true) { operate $n += 10; if ($n > 30) { break; } }\r\n"
                  "}",
                  1);
  EXPECT_EQ(IntGlobal(*host, "n"), 34);
  EXPECT_EQ(IntGlobal(*host, "d"), 4);
  EXPECT_TRUE(host->Thread().IsHalted());
  EXPECT_TRUE(CompilerBoxCaptions().empty());
}

TEST_F(CompilerStatements, SwitchRunsTheFirstEqualCaseOrTheDefault) {
  auto host = Run("int $r = 0;\r\nstring $k = \"b\";\r\n"
                  "motion M() {\r\n"
                  "  switch ($k) { default: { operate $r += 100; } case \"a\": { operate $r += 1; } "
                  "case \"b\": { operate $r += 2; } }\r\n"
                  "  switch (7) { default: { operate $r += 1000; } case 1: { operate $r += 5; } }\r\n"
                  "  switch (7) { case 1: { operate $r += 5; } }\r\n"
                  "}",
                  1);
  EXPECT_EQ(IntGlobal(*host, "r"), 1002);
}

TEST_F(CompilerStatements, CallsBindArgumentsAndReturn) {
  auto host = Run("int $total = 0;\r\n"
                  "motion M() { call Add(n = 3); call Add(); operate $total *= 10; }\r\n"
                  "motion Add(int $n = 1) { operate { $total = $total + $n; if ($n == 3) { return; } } "
                  "operate $total += 100; }",
                  1);
  EXPECT_EQ(IntGlobal(*host, "total"), 1040);
}

TEST_F(CompilerStatements, WaitKeyLimitIsEvaluatedWhenTheWaitBegins) {
  auto host = Run("int $limit = 50;\r\nint $after = 0;\r\n"
                  "motion M() { operate $limit = 500; WaitKey(limit = $limit); operate $after = 1; }",
                  10);
  EXPECT_EQ(IntGlobal(*host, "after"), 0);  // 170 ms: still waiting
  for (int i = 0; i < 25; ++i) host->Update(17);
  EXPECT_EQ(IntGlobal(*host, "after"), 1);
}

// The script of the developer tool's example: loops, a switch, a struct
// member, waits and a call with an argument.
const char* const kSample =
    "#version 101\r\n"
    "struct Pt { int $x = 1; int $y; }\r\n"
    "int $total = 0;\r\n"
    "Pt $pt;\r\n"
    "function int Sq(int $v) { return $v * $v; }\r\n"
    "motion M() {\r\n"
    "    for (int $i = 0; $i < 5; $i++) { if ($i == 2) { continue; } operate $total += Sq($i); }\r\n"
    "    switch ($total) { case 26: { operate $pt.x = 7; } default: { quit; } }\r\n"
    "    wait 500;\r\n"
    "    WaitKey(limit = 1000);\r\n"
    "    call Sub(n = 3);\r\n"
    "}\r\n"
    "motion Sub(int $n = 0) { operate { $total = $total + $n; } return; }\r\n";

TEST_F(CompilerStatements, TheSampleRunsToItsEnd) {
  auto host = Run(kSample, 1);
  EXPECT_EQ(IntGlobal(*host, "total"), 26);
  EXPECT_EQ(host->Global("pt")->Value().ToString(), "Pt{x=7, y=0}");
  for (int i = 1; i < 100; ++i) host->Update(17);
  EXPECT_EQ(IntGlobal(*host, "total"), 29);
  EXPECT_TRUE(host->Thread().IsHalted());
  EXPECT_TRUE(CompilerBoxCaptions().empty());
}

}  // namespace

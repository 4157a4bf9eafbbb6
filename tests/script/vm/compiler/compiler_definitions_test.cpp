// Definitions, types, blocks and scopes, statement markers, declarations,
// statement parsing and the statement and command tables.

#include <gtest/gtest.h>

#include "core/TextScanner.h"
#include "script/values/Containers.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

// Compiles short script texts and checks what came of them: the captions of the error boxes, the
// entries of a unit printed as numbers, or the definitions found in module_. UnitDump and module_
// show the latest CompileText, so every look at them has to come before the next text is compiled.
// Commands get their code from DrawHandler, installed by the fixture under three names: it accepts
// no named parameters and appends one DrawNode, the 30004 of the dumps. Other commands stay
// without a handler, which one of the tests relies on, while the compiler's own statements need no
// installing.
void DrawHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  c.ParseNamedParams(call, {});
  // The parameters are parsed in both modes, so a check-only run goes through the same arguments
  // as a building one and differs only in adding no entry.
  if (!c.CheckOnly()) block.AppendInstruction(new DrawNode);
}

class CompilerDefinitions : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    // All three names append the same node, so a dump cannot tell Blur from Draw. They differ in
    // where the command tables allow them: a constructor takes Trace but neither Draw nor Blur,
    // which lets the tests below try one body in several kinds of unit.
    InstallCommandHandlers({{"Draw", DrawHandler}, {"Blur", DrawHandler}, {"Trace", DrawHandler}});
  }
};

// For faults reported at two levels before the closing "Script Error", as in parameter lists. The
// captions are compared letter by letter, so the spelling has to stay as the compiler gives it.
const Captions kSyntaxTwice = {"Sintax Error", "Sintax Error", "Script Error"};

TEST_F(CompilerDefinitions, ScopesOfBlocks) {
  ASSERT_TRUE(CompileText("unpass motion M() { { int $b; } }").empty());
  // The inner block is l2 although the motion's own block leaves no k3 and k4 pair: the level
  // counts nesting in the text, not the pairs written.
  EXPECT_EQ(UnitDump("M"), Expected("30022(k1) 30022(k3,l2) 30023(b) 30022(k4,l2) 30022(k2)"));
  // Blocks without declarations cost nothing; shadowing an outer name is fine.
  ASSERT_TRUE(CompileText("motion M() { int $a; { { Draw(); } int $a; } }").empty());
  // The block at l2 opens before 30004, though the declaration that makes it need a scope comes
  // after Draw(). The innermost braces hold only Draw() and so leave no pair at l3. Both variables
  // are called a, and the level around each tells them apart.
  EXPECT_EQ(UnitDump("M"),
            Expected("30022(k1) 30022(k3,l1) 30023(a) 30022(k3,l2) 30004 30023(a) 30022(k4,l2) 30022(k4,l1) 30022(k2)"));
  // A single statement as a block, with its own scope.
  ASSERT_TRUE(CompileText("motion M() { if (true) int $x; }").empty());
  // The 3 on 30009 equals the number of entries the if's statement takes: the opening at l2, the
  // declaration and the closing.
  EXPECT_EQ(UnitDump("M"), Expected("30022(k1) 30009(3) 30022(k3,l2) 30023(x) 30022(k4,l2) 30022(k2)"));
}

// What a name in a unit body reads: the innermost declaration among the
// blocks that enclose it, then the unit's parameters; a block's locals end
// with the block, a unit's with the unit; a name is declared once per
// block. Names used again in later blocks (and later units) are new
// variables of their own types.
TEST_F(CompilerDefinitions, NamesOfNestedBlocksAndUnits) {
  // The pairs that reuse $b with another type work both ways: "$b = $b * 3" compiles only if the
  // later int is found, and "$b = $b - 1" must fail because the later string is found, not the int
  // of the block before it.
  const struct {
    const char* text;
    bool compiles;
  } cases[] = {
      {"function int F() { int $a = 1; { int $a = 2; $a = 3; } return $a; }", true},
      {"function int F() { int $a = 1; int $a = 2; return $a; }", false},
      {"function int F() { int $a = 1; { int $b = 2; int $c = 3; int $b = 4; } return $a; }", false},
      {"function int F() { { int $b = 1; } return $b; }", false},
      {"function int F() { { { int $b = 1; } $b = 2; } return 0; }", false},
      {"function int F(int $p) { { int $p = 2; } return $p; }", true},
      {"function int F(int $p) { string $q = \"x\"; return $p; }", true},
      {"function int F(int $p) { return $q; }", false},
      {"function int F() { int $a = 1; return $a; } function int G() { return $a; }", false},
      {"function int F(int $p) { return $p; } function int G() { return $p; }", false},
      // A later block's name of another type: the new declaration's type.
      {"function int F() { { int $b = 2; } { string $b = \"x\"; $b = \"y\"; } return 0; }", true},
      {"function int F() { { string $b = \"x\"; } { int $b = 2; $b = $b * 3; } return 0; }", true},
      {"function int F() { { int $b = 2; } { string $b = \"x\"; $b = $b - 1; } return 0; }", false},
      {"function int F(int $p) { return $p; } function int G(string $p) { $p = \"y\"; return 0; }", true},
      {"function int F() { int $i = 5; for (int $i = 0; $i < 3; $i++) { int $j = $i; } return $i; }", true},
      {"function int F() { for (int $i = 0; $i < 3; $i++) { int $j = $i; } return $j; }", false},
      {"function int F() { for (int $i = 0; $i < 3; $i++) { } return $i; }", false},
      {"function int F() { int $a = 1; { int $b = $a; { int $c = $b + $a; { int $a = $c; } } } return $a; }", true},
  };
  for (const auto& c : cases) {
    const Captions captions = CompileText(c.text);
    if (c.compiles) {
      EXPECT_TRUE(captions.empty()) << c.text;
    } else {
      // Stops the test when a text compiles against expectation, since front() on an empty list
      // would be undefined. Only the first caption is compared, so these cases do not depend on
      // which boxes follow it.
      ASSERT_FALSE(captions.empty()) << c.text;
      EXPECT_EQ(captions.front(), "Sintax Error") << c.text;
    }
  }
}

TEST_F(CompilerDefinitions, StatementMarkers) {
  ASSERT_TRUE(CompileText("motion M() { int $a; }", true).empty());
  // Each statement stands between 30028 and 30029 with its own number, and the 30044 after it
  // carries the next one. The markers lie inside the block's pair, so the last 30044 still comes
  // before the scope closes.
  EXPECT_EQ(UnitDump("M"), Expected("30022(k1) 30022(k3,l1) 30028(#0) 30023(a) 30029(#0) 30044(#1) 30022(k4,l1) 30022(k2)"));

  ASSERT_TRUE(CompileText("motion M() { int $a; { int $b; } int $c; }", true).empty());
  // One count runs through the whole unit, nested blocks included: $a is #0, $b in the inner block
  // #1, and $c after it #2. The inner block's own k3 and k4 entries get no markers around them.
  EXPECT_EQ(UnitDump("M"), Expected("30022(k1) 30022(k3,l1) 30028(#0) 30023(a) 30029(#0) 30044(#1) 30022(k3,l2) "
                                    "30028(#1) 30023(b) 30029(#1) 30044(#2) 30022(k4,l2) 30028(#2) 30023(c) "
                                    "30029(#2) 30044(#3) 30022(k4,l1) 30022(k2)"));

  // An empty statement leaves no marker, and its number is not given back.
  ASSERT_TRUE(CompileText("motion M() { { } int $c; }", true).empty());
  // $c is #2 here, where as the first statement it would be #0: the empty braces use up two
  // numbers, while the braces around $b above cost one in all. Numbers may therefore skip, and
  // code that reads them must not expect an unbroken run.
  EXPECT_EQ(UnitDump("M"), Expected("30022(k1) 30022(k3,l1) 30028(#2) 30023(c) 30029(#2) 30044(#3) 30022(k4,l1) 30022(k2)"));

  // No markers in unpass motions, functions, or without the owner asking.
  for (const char* text : {"unpass motion M() { int $a; }", "function void M() { int $a; }"}) {
    // Markers are asked for here too, so it is the kind of unit that keeps them out. The compile
    // after the loop covers the other condition, a plain motion with the request switched off.
    ASSERT_TRUE(CompileText(text, true).empty()) << text;
    EXPECT_EQ(UnitDump("M"), Expected("30022(k1) 30022(k3,l1) 30023(a) 30022(k4,l1) 30022(k2)")) << text;
  }
  ASSERT_TRUE(CompileText("motion M() { int $a; }", false).empty());
  EXPECT_EQ(UnitDump("M"), Expected("30022(k1) 30022(k3,l1) 30023(a) 30022(k4,l1) 30022(k2)"));
}

TEST_F(CompilerDefinitions, SyntaxErrors) {
  struct Case {
    const char* text;
    Captions boxes;
  };
  // A parameter's default may not read a global, whether the global is declared before or after
  // the motion, so both orders are listed. A base struct must be declared before the struct that
  // names it. Every return in a function is checked against its type, which is why "return 1;
  // return;" fails on the second one.
  const Case cases[] = {
      {"map<string> $m;", kSyntaxScript},
      {"map<string, int, int> $m;", kSyntaxScript},
      {"int<int> $x;", kSyntaxScript},
      {"vector $v;", kSyntaxScript},
      {"list<Nope> $l;", kSyntaxScript},
      {"void $x;", kSyntaxScript},
      {"int $x", kSyntaxScript},
      {"int x;", kSyntaxScript},
      {"int $x; int $x;", kSyntaxScript},
      {"motion M() { $x = 1; }", kSyntaxScript},
      {"motion M() { ; }", kSyntaxScript},
      {"motion M() { 5; }", kSyntaxScript},
      {"class C { method m() { far_call \"x.txt\"; } }", kSyntaxScript},
      {"class C { method C() { wait 1; } }", kSyntaxScript},
      {"class C { method C() { LogTitle(); } }", kSyntaxScript},
      {"class C { method C() { CreateSnapshot(); } }", kSyntaxScript},
      {"class C { method C() { Blur(); } }", kSyntaxScript},  // absent there: the parser's own error
      {"motion M() { LogTitle(); }", kSyntaxScript},
      {"motion M() { Call Sub(); }", kSyntaxScript},
      {"motion M() { call2(); }", kSyntaxScript},
      {"motion M() { int $a; int $a; }", kSyntaxScript},
      {"motion M() { void $a; }", kSyntaxScript},
      {"motion M() { int $a = \"s\"; }", kSyntaxScript},
      {"motion M() { int $a = $nothing; }", kSyntaxScript},
      {"motion M() { if (1) Draw(); }", kSyntaxScript},
      {"motion M() { }  motion M() { }", kSyntaxScript},
      {"motion M() { ", kSyntaxScript},
      {"motion M { }", kSyntaxScript},
      {"struct A : B { }  struct B { }", kSyntaxScript},
      {"struct A { }  struct A { }", kSyntaxScript},
      {"class C { }  class C { }", kSyntaxScript},
      {"class C { }  C $c;", kSyntaxScript},  // a class name is not a type
      {"class C { motion M() { } }", kSyntaxScript},
      {"class C { method 5() { } }", kSyntaxScript},
      {"class C { function void F() { } function void F() { } }", kSyntaxScript},
      {"struct B { function void F() { } }  struct D : B { function void F() { } }", kSyntaxScript},
      {"struct B { int $x; }  struct D : B { int $x; }", kSyntaxScript},
      {"function int F(void $x) { return 1; }", kSyntaxTwice},
      {"function int F(int $x = 1) { return 1; }", kSyntaxTwice},
      {"function int F(int x) { return 1; }", kSyntaxTwice},
      {"motion M(int $a = \"x\") { }", kSyntaxTwice},
      {"motion M(void $a) { }", kSyntaxTwice},
      {"motion M(int $a = $g) { }  int $g = 1;", kSyntaxTwice},
      {"int $g = 1;  motion M(int $a = $g) { }", kSyntaxTwice},
      {"motion M(int $a; ) { }", kSyntaxTwice},
      {"function int F() { }", kSyntaxScript},
      {"function int F() { return; }", kSyntaxScript},
      {"function int F() { return 1; return; }", kSyntaxScript},
      {"function void F() { return 1; }", kSyntaxScript},
      {"function Nope F() { }", kSyntaxScript},
      {"function void F() { Move(x = 1); }", kSyntaxTwice},  // no command in a function: an expression
      {"function void F() { select }", kSyntaxScript},       // refused keyword there
  };
  // The whole list of boxes is compared, so an extra or missing report fails the case as well.
  // EXPECT lets the remaining texts run after a failure.
  for (const Case& c : cases) EXPECT_EQ(CompileText(c.text), c.boxes) << c.text;
}

TEST_F(CompilerDefinitions, AcceptedDefinitions) {
  // Several of these mark the edge of a rule tested above. A function with a result needs a return
  // somewhere, not on each path, so "if (true) return 1;" is enough. Motions and functions have
  // separate names, so both may be called F, and a class may have its own F beside the global one.
  // A struct naming itself as its base is accepted.
  const char* texts[] = {
      "map<string, int> $m;  list<list<int>> $l;  int $v[][];",
      "function void F() { int $x = 0; $x = 1; $x++; }",
      "function int F() { if (true) return 1; }",
      "function void F() { }  motion F() { }",
      "function void F() { }  class C { function void F() { } }",
      "struct S : S { int $x; }",
      "struct B { int $x = 3; function int G() { return $x; } }  struct D : B { int $y; }",
      "motion M(int $a = 5, string $s[], variant $v = \"x\", float $f = 1.5) { Draw(); }",
      "class C { int $m = 2; method C() { Trace(); } method Go(int $n = 1) { Blur(); } }",
      "int $g = 1;  motion M() { int $x = $g + 1; }",
      "struct P { int $x = 4; }  P $p;  motion M(P $q) { P $r; }",
      "function int Twice(int $n) { return $n * 2; }  int $t = 3;  motion M() { int $x = Twice(5); }",
  };
  for (const char* text : texts) EXPECT_TRUE(CompileText(text).empty()) << text;

  ASSERT_TRUE(CompileText("struct B { int $x = 3; function int G() { return $x; } }  struct D : B { int $y; }  D $d;").empty());
  const ScriptStruct* derived = module_->FindStruct("D");
  ASSERT_NE(derived, nullptr);
  // D holds x and G itself after compiling, so looking them up needs no walk to B.
  EXPECT_TRUE(derived->Variables().Contains("x"));
  EXPECT_NE(derived->FindFunction("G"), nullptr);
  const Variable* d = module_->Globals().Variables().Find("d");
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->Value().Instance(), nullptr);
  // The base's starting value reaches an instance of the derived struct: $x = 3 is written only in
  // B, and $d starts with it.
  EXPECT_EQ(d->Value().Instance()->Find("x")->Value(), MakeIntValue(3));

  ASSERT_TRUE(CompileText("motion M(int $a = 2 + 3, variant $v = \"x\") { }").empty());
  const auto& parameters = module_->Globals().FindMotion("M")->Parameters();
  ASSERT_EQ(parameters.size(), 2u);
  // The default is an expression, worked out by the time the parameter makes its variable: 2 + 3
  // gives 5.
  EXPECT_EQ(parameters[0].MakeVariable().Value(), MakeIntValue(5));
  EXPECT_TRUE(parameters[1].Type().IsPlain(TypeKind::Variant));
  EXPECT_EQ(parameters[1].MakeVariable().Value(), MakeStringValue("x"));
  // Without "=", a parameter starts with its type's default.
  ASSERT_TRUE(CompileText("motion M(int $a, float $f, string $s, int $l[]) { }").empty());
  // Bound anew after the compile, because the earlier list belongs to the previous program's M.
  const auto& defaults = module_->Globals().FindMotion("M")->Parameters();
  ASSERT_EQ(defaults.size(), 4u);
  EXPECT_EQ(defaults[0].MakeVariable().Value(), MakeIntValue(0));
  EXPECT_EQ(defaults[1].MakeVariable().Value(), MakeNumberValue(0.0));
  EXPECT_EQ(defaults[2].MakeVariable().Value(), MakeStringValue(""));
  EXPECT_EQ(defaults[3].MakeVariable().Value().Kind(), TypeKind::Vector);
  EXPECT_EQ(defaults[3].MakeVariable().Value().Vector()->Items().size(), 0u);

  // The constructor is the method named like its class.
  ASSERT_TRUE(CompileText("class C { method C() { Trace(); } method D() { Draw(); } }").empty());
  // A class keeps its methods among its motions, so the constructor is found with FindMotion under
  // the class's name.
  EXPECT_NE(module_->FindClass("C")->FindMotion("C"), nullptr);
  // Draw is refused in a constructor and accepted in a method.
  EXPECT_EQ(CompileText("class C { method C() { Draw(); } }"), kSyntaxScript);
}

TEST_F(CompilerDefinitions, ListingShowsClassesAndStructs) {
  // Q declares only $y, so its G and $x in the listing can come only from P. Go's parameter $n is
  // not listed, as only the class's own variables are. The listing is compared as one string, so a
  // change in order or format fails here too.
  ASSERT_TRUE(CompileText("#version 3\r\n"
                          "class Box { int $m = 2; method Box() { Trace(); } method Go(int $n = 1) { Blur(); } "
                          "function int Get() { return $m; } }\r\n"
                          "struct P { int $x = 4; function int G() { return $x; } }\r\n"
                          "struct Q : P { string $y; }\r\n"
                          "motion M() { Draw(); }")
                  .empty());
  EXPECT_EQ(module_->Version(), 3);
  EXPECT_EQ(module_->Classes().size(), 1u);
  EXPECT_EQ(module_->Structs().size(), 2u);
  // Globals first, then classes, then structs, each scope's motions and
  // methods, functions and variables in name order; a derived struct lists
  // what it took from its base.
  EXPECT_EQ(DumpProgramModule(*module_),
            "global.M: 30022(k1) 30004 30022(k2)\n"
            "Box.Box: 30022(k1) 30004 30022(k2)\n"
            "Box.Go: 30022(k1) 30004 30022(k2)\n"
            "Box.Get(): 30022(k1) 30027 30022(k2)\n"
            "Box $m: int = 2\n"
            "struct P.G(): 30022(k1) 30027 30022(k2)\n"
            "struct P $x: int = 4\n"
            "struct Q.G(): 30022(k1) 30027 30022(k2)\n"
            "struct Q $x: int = 4\n"
            "struct Q $y: string = \"\"\n");

  // Without a directive the module keeps its own default.
  ASSERT_TRUE(CompileText("motion M() { }").empty());
  // Besides the default, this shows that a compile starts afresh: version 3 and the Box, P and Q
  // of the text before are gone.
  EXPECT_EQ(module_->Version(), ProgramModule::kDefaultVersion);
  EXPECT_TRUE(module_->Classes().empty());
  EXPECT_TRUE(module_->Structs().empty());
}

TEST_F(CompilerDefinitions, TablesByMode) {
  // These sizes pin the tables: adding or removing a name means changing the count here. They
  // include names the mode refuses, so motions and functions both have 20 statements although a
  // function refuses "operate".
  EXPECT_EQ(CompilerTableNames(kMotionStatements).size(), 20u);
  EXPECT_EQ(CompilerTableNames(kFunctionStatements).size(), 20u);
  EXPECT_EQ(CompilerTableNames(kMotionCommands).size(), 98u);
  EXPECT_EQ(CompilerTableNames(kMethodCommands).size(), 98u);
  EXPECT_EQ(CompilerTableNames(kConstructorCommands).size(), 99u);
  int handled = 0;
  for (const std::string& name : CompilerTableNames(kConstructorCommands)) {
    // Counts the names a constructor really accepts: 38 of the 99 listed, so the other 61 are
    // known there but not usable.
    handled += LookUpCompilerTable(kConstructorCommands, name) == kNameHandled ? 1 : 0;
  }
  EXPECT_EQ(handled, 38);
  struct Case {
    int table;
    const char* name;
    TableAnswer answer;
  };
  // A refused name is in the table but not allowed in that mode; an absent one is not in it at
  // all, and the parser may then read the text as something else. Letter case matters: "call" is a
  // known statement and "Call" is absent.
  const Case cases[] = {
      {kMethodStatements, "far_call", kNameRefused},    {kConstructorStatements, "call", kNameRefused},
      {kConstructorStatements, "wait", kNameRefused},  {kMethodStatements, "WaitKey", kNameRefused},
      {kMotionStatements, "WaitKey", kNameHandled},    {kFunctionStatements, "operate", kNameRefused},
      {kFunctionStatements, "return", kNameHandled},   {kMotionStatements, "Call", kNameAbsent},
      {kMotionStatements, "else", kNameAbsent},        {kConstructorCommands, "Blur", kNameAbsent},
      {kConstructorCommands, "Wait", kNameAbsent},     {kMethodCommands, "Blur", kNameHandled},
      {kMotionCommands, "LogTitle", kNameAbsent},      {kConstructorCommands, "LogTitle", kNameRefused},
      {kConstructorCommands, "CreateSnapshot", kNameRefused}, {kConstructorCommands, "CreateImage", kNameHandled},
      {kConstructorCommands, "SoundLoad", kNameHandled}, {kConstructorCommands, "SoundPlay", kNameRefused},
  };
  for (const Case& c : cases) EXPECT_EQ(LookUpCompilerTable(c.table, c.name), c.answer) << c.name;
}

TEST_F(CompilerDefinitions, AcceptedNamesWithoutHandlersAreInternalErrors) {
  // Commands of the command library that nobody installed are never passed
  // over; the compiler's own statements and waits always have handlers.
  const Captions kInternal = {"Internal Error", "Script Error"};
  // The tables accept CreateImage and Move, but SetUp installs neither, so the missing handler is
  // reported as the compiler's own error and not as bad syntax. Installing either one in SetUp
  // would break these two checks.
  EXPECT_EQ(CompileText("motion M() { CreateImage(); }"), kInternal);
  EXPECT_EQ(CompileText("class C { method D() { Move(); } }"), kInternal);
  EXPECT_TRUE(CompileText("class C { method D() { wait 1; WaitDecor(); } }").empty());
  for (const std::string& name : CompilerTableNames(kMotionStatements)) {
    // The lookup takes a name and no mode, so a statement has its handler whatever the tables of
    // the different modes say about it.
    EXPECT_NE(FindStatementHandler(name), nullptr) << name;
  }
}

TEST_F(CompilerDefinitions, BoundsOnNestingAndUnitSize) {
  std::string deep = "motion M() { ";
  for (int i = 0; i < 1000; ++i) deep += "{ ";
  // No brace is closed, so the boxes are those of a single open brace in SyntaxErrors. What the
  // depth adds is that the parser has to come back with one report, not one for each level, and
  // without running out of stack.
  EXPECT_EQ(CompileText(deep), kSyntaxScript);
  std::string deepType = "list<";
  for (int i = 0; i < 1000; ++i) deepType += "list<";
  EXPECT_EQ(CompileText(deepType), kSyntaxScript);
  std::string suffixes = "int $x";
  for (int i = 0; i < 1000; ++i) suffixes += "[]";
  // This text is well formed, and "int $v[][]" is accepted above, so here the error can come only
  // from the limit on depth.
  EXPECT_EQ(CompileText(suffixes + ";"), kSyntaxScript);

  // A function body of n expression statements holds n + 2 entries.
  auto body = [](int n) {
    std::string text = "function void F() { int $x = 0; ";
    // Each "$x;" takes three characters and the text around them 34, so this is enough room to
    // build the long text without growing it again. The cast keeps the multiplication out of int.
    text.reserve(static_cast<size_t>(n) * 4 + 64);
    for (int i = 0; i < n; ++i) text += "$x;";
    return text + " }";
  };
  // The declaration of $x adds three entries to the n + 2: the block's opening, the declaration
  // and the block's closing. That makes n + 5, so kMaxUnitEntries - 5 statements fill the unit
  // exactly, and one statement more has to be refused.
  ASSERT_TRUE(CompileText(body(kMaxUnitEntries - 5)).empty());
  EXPECT_EQ(module_->Globals().FindFunction("F")->EntryCount(), kMaxUnitEntries);
  EXPECT_EQ(CompileText(body(kMaxUnitEntries - 4)), kSyntaxScript);
}

}  // namespace

// Argument lists, base-instruction defaults, the parameter reader by type
// code, deferred commands and the run-time compilation of a command.

#include <gtest/gtest.h>

#include "core/EasingCurves.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

// What the test handler of "Move" read last.
struct MoveParams {
  std::string to;
  bool flag = false;
  int32_t x = 0;
  float y = 0;
  // A percent argument is stored as the written number, not as a fraction: 50% arrives here as
  // 50.0.
  float p = 0;
  uint32_t c = 0;
  std::string s;
  Variant any = MakeIntValue(0);
  std::string name;
  std::string channel;
  std::string patterns;
  Path file;
  // Tests compare this by address with the curve functions, so an argument that was not given
  // shows as &EaseLinear.
  EasingFunction ease = EaseLinear;
  int32_t blend = 1;
  uint8_t sampling = 0;
  bool checkOnly = false;
  // Counts the handler runs since the record was last reset, so a test can tell whether the
  // handler got as far as storing its result.
  int calls = 0;
};
// Global because the handlers are free functions with no access to the fixture. It outlives a
// single test, so SetUp and Move() both reset it.
MoveParams g_move;

// Reads into a fresh MoveParams, so an argument that is not given keeps the struct's initial value
// instead of one left by an earlier call.
void MoveHandler(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  MoveParams p;
  // The whole record is replaced below, so the count has to be carried over from the old one
  // first.
  p.calls = g_move.calls + 1;
  compiler.ParseNamedParams(call, {
                                      Param<kParamTargetPaths>("to", p.to),
                                      Param<kParamBool>("flag", p.flag),
                                      Param<kParamInt>("x", p.x),
                                      Param<kParamFloat>("y", p.y),
                                      Param<kParamPercent>("p", p.p),
                                      Param<kParamColor>("c", p.c),
                                      Param<kParamString>("s", p.s),
                                      Param<kParamAny>("any", p.any),
                                      RefusedParam("none"),
                                      Param<kParamObjectName>("name", p.name),
                                      Param<kParamSoundChannel>("channel", p.channel),
                                      Param<kParamSoundPatterns>("patterns", p.patterns),
                                      Param<kParamFilePath>("file", p.file),
                                      Param<kParamEasing>("ease", p.ease),
                                      Param<kParamBlend>("blend", p.blend),
                                      Param<kParamSampling>("sampling", p.sampling),
                                  });
  p.checkOnly = compiler.CheckOnly();
  // Stored before the check-only return, because the deferral test inspects the values converted
  // during a check-only call.
  g_move = p;
  // A check-only call must add nothing to the block. The deferred command's own entry stands there
  // instead.
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(p.to, new DrawNode);
}

// "WaitKey"-like: keeps its "time" argument as an expression.
Expression g_time;
// Leaves its result in g_time, which SetUp does not reset, so a test has to compile a Draw before
// it looks there.
void KeepTimeHandler(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  compiler.ParseNamedExpressions(call, {{"time", &g_time}});
  if (!compiler.CheckOnly()) block.AppendInstruction(new DrawNode);
}

class CompilerParams : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    InstallCommandHandlers({{"Move", MoveHandler}, {"Draw", KeepTimeHandler}});
    g_move = MoveParams();
  }
  // Compiles one Move call inside a motion M, starting from a cleared record. Afterwards g_move
  // shows only this call, and UnitDump("M") shows the entry it produced.
  Captions Move(const std::string& args, int ownerMode = 500) {
    g_move = MoveParams();
    return CompileText("motion M() { Move(" + args + "); }", false, ownerMode);
  }
};

// What a refused argument gives: the error itself, a second report for the argument list, then the
// report of the script file.
const Captions kHandlerSyntax = {"Sintax Error", "Sintax Error", "Script Error"};

TEST_F(CompilerParams, ConvertsEachCodeAndKeepsDefaults) {
  ASSERT_TRUE(Move("to = \"Back, Fore/*\", flag = true, x = -3, y = 2.5, p = 50%, s = \"text\"").empty());
  EXPECT_EQ(g_move.to, "Back, Fore/*");
  EXPECT_TRUE(g_move.flag);
  EXPECT_EQ(g_move.x, -3);
  EXPECT_FLOAT_EQ(g_move.y, 2.5f);
  EXPECT_FLOAT_EQ(g_move.p, 50.0f);
  EXPECT_EQ(g_move.s, "text");
  EXPECT_EQ(g_move.ease, &EaseLinear);  // not given: the default stays
  EXPECT_FALSE(g_move.checkOnly);
  EXPECT_EQ(UnitDump("M"), "30022(k1) \"Back, Fore/*\"->30004 30022(k2)");

  ASSERT_TRUE(Move("ease = \"DecSin\", sampling = \"BieLinear\", name = \"Layer/背景.png\", any = 7").empty());
  EXPECT_EQ(g_move.ease, &EaseDecSin);
  // "BieLinear" is the spelling the table knows; the refusal cases below include "Bilinear".
  EXPECT_EQ(g_move.sampling, 1);
  EXPECT_EQ(g_move.name, "Layer/背景.png");
  EXPECT_EQ(g_move.any, MakeIntValue(7));

  ASSERT_TRUE(Move("x = 1, x = 2 + 3 * 4").empty());
  EXPECT_EQ(g_move.x, 14);  // given twice: the later value, folded at compile time

  ASSERT_TRUE(Move("file = \"Image/a.png\"").empty());
  // Relative file arguments are joined to the folder of the script being compiled. The expected
  // text is built with the same path helpers, so the test fixes the folder and not the separator
  // style.
  EXPECT_EQ(g_move.file.Text(), CombinePath(Path("Script\\Main.txt").GetDirectory() + "\\", "Image/a.png"));
}

TEST_F(CompilerParams, TypeCodesRefuseOtherTypes) {
  struct Case {
    const char* args;
    bool accepted;
  };
  // One argument per row, so a refusal can come only from that argument. Note the difference
  // between "to", which takes wildcards, and "name", which refuses them. In the \xB1 row the
  // escape ends at the backslash; a hex digit placed straight after it would become part of the
  // escape.
  const Case cases[] = {
      {"y = 10", false},                 // code 4 wants a float
      {"y = 10.0", true},
      {"p = 10", false},                 // code 5 wants a percent
      {"x = 1.0", false},
      {"flag = 1", false},
      {"s = 5", false},
      {"ease = \"linear\"", false},      // names are exact
      {"ease = \"Linear\"", true},
      {"channel = \"BGM01\"", false},
      {"channel = \"SE*\"", false},
      {"channel = \"BGM0\"", true},
      {"patterns = \"SE*\"", true},
      {"patterns = \"SE007\"", true},
      {"patterns = \"SE 7\"", false},
      {"name = \"a\xB1\"", false},       // a half-width katakana byte
      {"name = \"a*\"", false},
      {"to = \"a*\"", true},
      {"sampling = \"Bilinear\"", false},
      {"sampling = \"Nearest\"", true},
      {"none = 1", false},               // code 10 is always refused
      {"unknown = 1", false},            // a name the handler does not list
  };
  for (const Case& c : cases) {
    const Captions boxes = Move(c.args);
    if (c.accepted) {
      EXPECT_TRUE(boxes.empty()) << c.args;
    } else {
      EXPECT_EQ(boxes, kHandlerSyntax) << c.args;
    }
  }
}

TEST_F(CompilerParams, BlendNamesFollowTheOwnerMode) {
  struct Case {
    const char* name;
    int ownerMode;
    int32_t id;
  };
  // The ids change between owner modes 499 and 500: Difference is 22 at 499 and 21 at 500, and
  // Dodge and Burn likewise drop by one.
  const Case cases[] = {{"Dodge", 100, 13}, {"Dodge", 500, 12}, {"Burn", 100, 16},      {"Burn", 500, 15},
                        {"Difference", 499, 22}, {"Difference", 500, 21}, {"Normal", 100, 1}, {"Luminosity", 100, 28}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Move(std::string("blend = \"") + c.name + "\"", c.ownerMode).empty()) << c.name;
    EXPECT_EQ(g_move.blend, c.id) << c.name << " at " << c.ownerMode;
  }
  // An unknown name is the table's internal error, then the reader's report.
  EXPECT_EQ(Move("blend = \"dodge\""), (Captions{"Internal Error", "Sintax Error", "Script Error"}));
}

TEST_F(CompilerParams, ArgumentListErrors) {
  const char* bad[] = {
      "motion M() { Move(; }",          "motion M() { Move(x 1); }",    "motion M() { Move(x = ); }",
      "motion M() { Move(x = 1; }",     "motion M() { Move(x = 1) }",   "motion M() { Move(1 = 1); }",
      "motion M() { Move(x = 1,); }",
  };
  for (const char* text : bad) {
    const Captions boxes = CompileText(text);
    // Asserted rather than expected, since front() and back() must not be called on an empty list.
    ASSERT_GE(boxes.size(), 2u) << text;
    EXPECT_EQ(boxes.front(), "Sintax Error") << text;
    EXPECT_EQ(boxes.back(), "Script Error") << text;
  }
  // "(" then ";": the list's own error and its second report.
  EXPECT_EQ(CompileText("motion M() { Move(; }"), kHandlerSyntax);
  EXPECT_TRUE(CompileText("motion M() { Move(); }").empty());
  // This test calls CompileText directly, so nothing has reset the record since SetUp. A count of
  // 1 therefore also shows that none of the malformed lists above got as far as storing a result.
  EXPECT_EQ(g_move.calls, 1);
}

TEST_F(CompilerParams, NonConstantArgumentsDeferTheCommand) {
  // One argument that reads a variable is enough to defer the whole command, although x = 1 + 1
  // could be computed at once.
  ASSERT_TRUE(CompileText("motion M() { string $t = \"Back\"; Move(to = $t, x = 1 + 1); }").empty());
  EXPECT_TRUE(g_move.checkOnly);
  EXPECT_EQ(g_move.x, 2);  // constant arguments are still converted
  EXPECT_EQ(UnitDump("M"), Expected("30022(k1) 30022(k3,l1) 30023(t) 30021(Move) 30022(k4,l1) 30022(k2)"));
  const ScriptFunction* unit = module_->Globals().FindMotion("M");
  // Index 3 follows from the dump above: k1, k3 and the variable t take entries 0 to 2. A change
  // in the block's leading entries moves it.
  const auto* deferred = dynamic_cast<const DeferredCommandNode*>(unit->EntryAt(3)->GetInstruction());
  ASSERT_NE(deferred, nullptr);
  // Both arguments are kept, the constant x included, because the command is compiled again from
  // this list at run time.
  EXPECT_EQ(deferred->Args().ParamCount(), 2);
  EXPECT_FALSE(deferred->Args().ParamAt(0)->Expression()->IsConstant());
  EXPECT_EQ(deferred->Context().scriptPath.Text(), "Script\\Main.txt");

  // The type of a non-constant argument is still checked when compiling.
  EXPECT_EQ(CompileText("motion M() { int $t = 1; Move(to = $t); }"), kHandlerSyntax);
  // Its text is not: a wildcard in a name is only found at run time.
  EXPECT_TRUE(CompileText("motion M() { string $t = \"a*\"; Move(name = $t); }").empty());
}

TEST_F(CompilerParams, NamedExpressionsAreKeptUnevaluated) {
  ASSERT_TRUE(CompileText("motion M() { int $n = 5; Draw(time = $n * 2); }").empty());
  ASSERT_NE(g_time.Root(), nullptr);
  EXPECT_FALSE(g_time.IsConstant());
  // The type is known at compile time even though the value of $n * 2 is not.
  EXPECT_TRUE(g_time.type.IsPlain(TypeKind::Int));
  EXPECT_EQ(CompileText("motion M() { Draw(times = 1); }"), kHandlerSyntax);
}

TEST_F(CompilerParams, BaseInstructionDefaultsMerge) {
  WritePack("Script", {{"Main.txt",
                        "#base_instruction Move(x = 1, y = 2.0)\r\n"
                        "#base_instruction Move(y = 3.0, p = 7%)\r\n"
                        "motion A() { Move(); }\r\n"
                        "motion B() { Move(y = 9.0); }\r\n"
                        "motion C() { Move(to = \"X\"); }\r\n"}});
  // The merged defaults of the two directives.
  static std::vector<std::string> s_names;
  // Wraps MoveHandler to record the order of the merged arguments. The list is static, so the
  // lambda can use it without a capture.
  InstallCommandHandler("Move", [](ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
    std::string names;
    for (int i = 0; i < call.ParamCount(); ++i) names += call.ParamAt(i)->Name() + " ";
    s_names.push_back(names);
    MoveHandler(compiler, call, block);
  });
  // A static list keeps its contents if the test is repeated in one process.
  s_names.clear();
  ASSERT_TRUE(Compile("Script\\Main.txt").empty());
  // Given arguments first, then the defaults not given, in stored order.
  EXPECT_EQ(s_names, (std::vector<std::string>{"x y p ", "y x p ", "to x y p "}));
  // g_move holds the last call compiled, the one in motion C, which gives neither y nor p itself.
  EXPECT_FLOAT_EQ(g_move.y, 3.0f);  // C: the second directive's y
  EXPECT_FLOAT_EQ(g_move.p, 7.0f);
  // A failed ASSERT above returns before this line; SetUp then reinstalls the plain handler for
  // the next test of this fixture.
  InstallCommandHandler("Move", MoveHandler);
}

TEST_F(CompilerParams, RunCommandCompilesValuesThroughTheMotionTable) {
  ScriptFunction block;
  CommandValue call("Move");
  call.AddString("to", "Back");
  call.AddInt("x", 4);
  // Drops boxes left from before, so the check below sees only those of this run.
  ClearCompilerBoxes();
  {
    ScriptCompiler compiler(nullptr, nullptr, 500);
    compiler.RunCommand(call, CommandContext{Path("Script\\Main.txt"), "S\\", "S\\"}, block);
  }
  EXPECT_TRUE(CompilerBoxCaptions().empty());
  // The block is filled directly and not compiled from a motion, so the k1 and k2 entries seen in
  // the other dumps are absent.
  EXPECT_EQ(DescribeUnit(block), "\"Back\"->30004");
  EXPECT_EQ(g_move.x, 4);

  // A name the table does not hold: nothing, quietly.
  ScriptFunction none;
  {
    ScriptCompiler compiler(nullptr, nullptr, 500);
    compiler.RunCommand(CommandValue("NoSuchCommand"), CommandContext{}, none);
  }
  EXPECT_EQ(none.EntryCount(), 0);

  // A bad value at run time ends with the internal error.
  CommandValue bad("Move");
  bad.AddString("name", "a*");
  bool threw = false;
  const Captions boxes = CaptionsOf(
      [&] {
        ScriptCompiler compiler(nullptr, nullptr, 500);
        compiler.RunCommand(bad, CommandContext{}, none);
      },
      &threw);
  EXPECT_TRUE(threw);
  // The same two syntax reports as at compile time, but the last box is the internal error instead
  // of the script file's report, and the call throws.
  EXPECT_EQ(boxes, (Captions{"Sintax Error", "Sintax Error", "Internal Error"}));
}

}  // namespace

// Evaluation of compiled expressions, the environment's compile operations
// and the results people check with "sorvane-dev eval".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "ExprTestSupport.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "platform/TextCodec.h"
#include "script/values/ExprNodes.h"
#include "script/values/ExpressionParser.h"

namespace {

struct Case {
  const char* text;
  const char* expected;
};

// The language's results as the developer tool prints them.
const Case kToolCases[] = {
    {"2147483647 + 1", "-2147483648"},
    {"-7 / 2", "-3"},
    {"50% * 50%", "25.0%"},
    {"1 + 1.0", "COMPILE-FAIL"},
    {"Int(-2.9)", "-2"},
    {"Percent(0.25)", "25.0%"},
    {"RGB(0,256,0)", "RGBA(1,0,0,255)"},
    {"HSB(0,255,255)", "RGBA(255,0,0,255)"},
    {"round(-2.5)", "-2"},
    {"mod(-7,3)", "-1"},
    {"String(@Fade(time=500, alpha=50%))", "\"@Fade(alpha=50.0%, time=500)\""},
    {"1 - 2 - 3", "-4"},
    {"\"a\" + \"b\"", "\"ab\""},
    {"2 * 3 / 4", "1"},
    {"1 + 2 * 3", "7"},
    {"(1 + 2) * 3", "9"},
    {"-2147483647 - 1", "-2147483648"},
    {"1 < 2 && 2 < 3", "true"},
    {"!true || false", "false"},
    {"1.5 * 2.0", "3.0"},
    {"true ? 1 : 2", "1"},
    {"{1, 2}[0]", "1"},
    {"{1, 2}[1] + 1", "3"},
    {"red == #ff0000", "true"},
    {"@A() == @A()", "true"},
    {"\"a\" == \"a\"", "true"},
    {"1 == 1.0", "COMPILE-FAIL"},
    {"\"a\" < \"b\"", "COMPILE-FAIL"},
    {"1 / 0", "COMPILE-FAIL"},
    {"1.0 / 0.0", "COMPILE-FAIL"},
    {"4294967296", "0"},
    {"2147483648", "-2147483648"},
    {"-2147483648", "-2147483648"},
    {"-2147483648 - 1", "2147483647"},
    {"3000000000.5 + 0.5", "3000000001.00000000"},
    {"2147483647", "2147483647"},
    {"Operate(\"1 + 2\")", "3"},
    {"Float(1) + 1.5", "2.5"},
};

TEST(ExprEval, ToolCases) {
  for (const Case& c : kToolCases) {
    EXPECT_EQ(EvalText(c.text), c.expected) << c.text;
  }
}

TEST(ExprEval, ToolBinaryPrintsTheSameResults) {
  const char* build = std::getenv("SORVANE_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  const std::string tool = std::string(build) + "/src/tools/dev/sorvane-dev";
  std::ifstream probe(tool);
  if (!probe) GTEST_SKIP() << "sorvane-dev not built: " << tool;
  const std::string out = std::string(std::getenv("SORVANE_TEST_TMP")) + "/expr_eval_tool.txt";
  struct ToolCase {
    const char* text;
    const char* expected;
    int status;
  } cases[] = {
      {"2147483647 + 1", "-2147483648", 0},
      {"50% * 50%", "25.0%", 0},
      {"String(@Fade(time=500, alpha=50%))", "\"@Fade(alpha=50.0%, time=500)\"", 0},
      {"1 + 1.0", "COMPILE-FAIL: (1+1.0)", 1},
      {"HSB(0,255,255)", "RGBA(255,0,0,255)", 0},
      {"{1}[3]", "OperateException", 1},
      {"\"\xe3\x81\x82\" + \"b\"", "\"\xe3\x81\x82" "b\"", 0},
  };
  for (const ToolCase& c : cases) {
    // Single-quote the expression for the shell (none of the cases holds one).
    const std::string cmd = "'" + tool + "' eval '" + c.text + "' > '" + out + "' 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string printed = ss.str();
    while (!printed.empty() && printed.back() == '\n') printed.pop_back();
    EXPECT_EQ(printed, c.expected) << c.text;
    EXPECT_EQ(WEXITSTATUS(rc), c.status) << c.text;
  }
}

TEST(ExprEval, IncrementsGiveOldOrNewValue) {
  TestContext ctx;
  ctx.Declare("i", MakeIntValue(0));
  ScriptEnvironment env(&ctx, nullptr);
  EXPECT_EQ(EvalText(env, "$i++"), "0");
  EXPECT_EQ(ctx.Value("i").IntValue(), 1);
  EXPECT_EQ(EvalText(env, "++$i"), "2");
  EXPECT_EQ(EvalText(env, "$i--"), "2");
  EXPECT_EQ(EvalText(env, "--$i"), "0");
  EXPECT_EQ(EvalText(env, "-$i++"), "0");
  EXPECT_EQ(ctx.Value("i").IntValue(), 1);
}

TEST(ExprEval, LogicalOperatorsEvaluateBothSides) {
  TestContext ctx;
  ctx.Declare("b", MakeBoolValue(false));
  ScriptEnvironment env(&ctx, nullptr);
  EXPECT_EQ(EvalText(env, "false && ($b = true)"), "false");
  EXPECT_TRUE(ctx.Value("b").BoolValue());
  ctx.Declare("b", MakeBoolValue(false));
  EXPECT_EQ(EvalText(env, "true || ($b = true)"), "true");
  EXPECT_TRUE(ctx.Value("b").BoolValue());
}

TEST(ExprEval, ConditionalRunsOnlyTheChosenBranch) {
  TestContext ctx;
  ctx.Declare("c", MakeBoolValue(true));
  ctx.Declare("a", MakeIntValue(7));
  ctx.Declare("b", MakeIntValue(0));
  ScriptEnvironment env(&ctx, nullptr);
  EXPECT_EQ(EvalText(env, "$c ? $a : ($b = 1)"), "7");
  EXPECT_EQ(ctx.Value("b").IntValue(), 0);
  // The then-branch is a variable: the conditional may be assigned to.
  EXPECT_EQ(EvalText(env, "($c ? $a : $b) = 3"), "3");
  EXPECT_EQ(ctx.Value("a").IntValue(), 3);
}

TEST(ExprEval, VectorElementsAndBounds) {
  TestContext ctx;
  Variant v(TypeSpec::Container(TypeKind::Vector, TypeSpec(TypeKind::Int)));
  v.Vector()->PushBack(MakeIntValue(1));
  v.Vector()->PushBack(MakeIntValue(2));
  ctx.Declare("v", v);
  ScriptEnvironment env(&ctx, nullptr);
  EXPECT_EQ(EvalText(env, "$v[0] = 5"), "5");
  EXPECT_EQ(ctx.Value("v").Vector()->At(0)->IntValue(), 5);
  EXPECT_EQ(EvalText(env, "$v[-1]"), "OperateException");
  EXPECT_EQ(EvalText(env, "$v[2]"), "OperateException");
  EXPECT_EQ(EvalText(env, "$v[1]"), "2");
  EXPECT_EQ(EvalText(env, "$v.size()"), "2");
}

TEST(ExprEval, DivisionByZeroAtRunTime) {
  TestContext ctx;
  ctx.Declare("x", MakeNumberValue(1.0));
  ctx.Declare("y", MakeNumberValue(0.0));
  ctx.Declare("n", MakeIntValue(4));
  ctx.Declare("z", MakeIntValue(0));
  ScriptEnvironment env(&ctx, nullptr);
  EXPECT_EQ(EvalText(env, "$x / $y"), "OperateException");
  EXPECT_EQ(EvalText(env, "$n / $z"), "OperateException");
  EXPECT_EQ(EvalText(env, "$n /= 0"), "VariantException");
  EXPECT_EQ(EvalText(env, "$n / 0"), "COMPILE-FAIL");
  EXPECT_EQ(EvalText(env, "50% / 0%"), "COMPILE-FAIL");
}

TEST(ExprEval, AssignmentsGiveValues) {
  TestContext ctx;
  ctx.Declare("a", MakeIntValue(0));
  ctx.Declare("b", MakeIntValue(0));
  ctx.Declare("s", MakeStringValue("x"));
  ctx.DeclareTyped("any", TypeSpec(TypeKind::Variant), MakeIntValue(0));
  ScriptEnvironment env(&ctx, nullptr);
  EXPECT_EQ(EvalText(env, "($a = 3) + 1"), "4");
  EXPECT_EQ(ctx.Value("a").IntValue(), 3);
  EXPECT_EQ(EvalText(env, "$a = $b = 9"), "9");
  EXPECT_EQ(ctx.Value("a").IntValue(), 9);
  EXPECT_EQ(ctx.Value("b").IntValue(), 9);
  EXPECT_EQ(EvalText(env, "$a += 1"), "10");
  EXPECT_EQ(EvalText(env, "$a -= 2"), "8");
  EXPECT_EQ(EvalText(env, "$a *= 2"), "16");
  EXPECT_EQ(EvalText(env, "$a /= 3"), "5");
  EXPECT_EQ(EvalText(env, "$s += \"y\""), "\"xy\"");
  EXPECT_EQ(EvalText(env, "$any = \"text\""), "\"text\"");
  EXPECT_EQ(ctx.Value("any").Kind(), TypeKind::String);
}

TEST(ExprEval, MethodCallsReachContainersCommandsAndClasses) {
  TestContext ctx;
  TestResolver resolver;
  Variant list(TypeSpec::Container(TypeKind::List, TypeSpec(TypeKind::Int)));
  ctx.Declare("l", list);
  CommandValue cmd("Fade");
  cmd.AddInt("time", 5);
  ctx.Declare("c", MakeCommandValue(cmd));
  VariableTable members;
  members.Set("n", Variable(TypeSpec(TypeKind::Int), MakeIntValue(41)));
  Variant instance;
  instance.SetInstance("P", members);
  ctx.DeclareTyped("p", TypeSpec::UserType("P"), instance);
  TestStruct& def = ctx.structs["P"];
  def.members = members;
  def.functions["Bump"] = {TypeSpec(TypeKind::Int), {}};
  ScriptEnvironment env(&ctx, &resolver);
  EXPECT_EQ(EvalText(env, "$c.Name()"), "\"Fade\"");
  EXPECT_EQ(EvalText(env, "$p.Bump()"), "42");
  EXPECT_EQ(resolver.lastClass, "P");
  EXPECT_EQ(EvalText(env, "$p.n"), "42");
  EXPECT_EQ(EvalText(env, "$p.n = 7"), "7");
  EXPECT_EQ(ctx.Value("p").Instance()->Find("n")->Value().IntValue(), 7);
  // Without a function resolver a class method has nowhere to run.
  ScriptEnvironment bare(&ctx, nullptr);
  EXPECT_EQ(EvalText(bare, "$p.Bump()"), "OperateException");
}

TEST(ExprEval, CompileExpressionOverATokenSource) {
  static OperatorTable table;
  table.RegisterDefaults();
  const std::string text = "1 + 2 3";
  FreeFormScanner scanner(text, true);
  scanner.SetOperatorTable(table);
  ScriptEnvironment env(nullptr, nullptr);
  Expression e;
  env.CompileExpression(e, scanner, false);
  ASSERT_NE(e.Root(), nullptr);
  EXPECT_EQ(e.Root()->ToString(), "(1+2)");
  EXPECT_EQ(env.LastError(), "式を完全に解析できませんでした");
  std::string next;
  EXPECT_EQ(scanner.ReadToken(next), kTokenInteger);
  EXPECT_EQ(next, "3");
  Variant v;
  env.Evaluate(v, e);
  EXPECT_EQ(v.IntValue(), 3);

  // The text form must hold exactly one expression.
  Expression t;
  env.CompileExpressionText(t, text, false);
  EXPECT_EQ(t.Root(), nullptr);
  EXPECT_EQ(env.LastError(), "式を完全に解析できませんでした\n1 + 2 3");
  env.CompileExpressionText(t, "1 + 2", false);
  EXPECT_NE(t.Root(), nullptr);
  EXPECT_EQ(env.LastError(), "");
}

TEST(ExprEval, EnvironmentWithoutResolvers) {
  ScriptEnvironment env(nullptr, nullptr);
  EXPECT_TRUE(Compiles(env, "sin(1.0)"));
  EXPECT_FALSE(Compiles(env, "$x"));
  EXPECT_EQ(env.LastError(), "$x\n");
  EXPECT_FALSE(Compiles(env, "foo()"));
  EXPECT_EQ(env.LastError(), "foo()\n");
  EXPECT_FALSE(Compiles(env, "abs(1.0)"));
  EXPECT_FALSE(Compiles(env, "abs(1, 2)"));
  EXPECT_FALSE(Compiles(env, "pi(1)"));
  bool flag = true;
  EXPECT_FALSE(env.HasSideEffect("nosuch", flag));
  EXPECT_TRUE(flag);  // untouched
  flag = false;
  EXPECT_TRUE(env.HasSideEffect("srand", flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(env.HasSideEffect("sin", flag));
  EXPECT_FALSE(flag);
  CallRecord call{"nosuch", {}};
  Variant out;
  EXPECT_THROW(env.CallFunction(out, call), CException_Operate);
  EXPECT_THROW(env.CallMethod(out, nullptr, std::string("P"), call), CException_Operate);
}

TEST(ExprEval, HostFunctionsHideBuiltins) {
  TestResolver resolver;
  ScriptEnvironment env(nullptr, &resolver);
  EXPECT_EQ(EvalText(env, "abs(-5)"), "995");
  EXPECT_EQ(EvalText(env, "hostf(1) + abs(1)"), "2002");
  EXPECT_EQ(EvalText(env, "sqrt(4.0)"), "2.0");
  bool flag = true;
  EXPECT_TRUE(env.HasSideEffect("abs", flag));
  EXPECT_FALSE(flag);
  Expression e = CompileIn(env, "hostvoid()");
  ASSERT_NE(e.Root(), nullptr);
  EXPECT_TRUE(e.Root()->HasSideEffect(env));
  EXPECT_EQ(e.type.Kind(), TypeKind::Void);
}

TEST(ExprEval, AbsentArgumentValuesStopCalls) {
  // A host function whose value is absent makes the enclosing call, list and
  // command literal absent too, without calling anything further.
  class AbsentResolver : public TestResolver {
   public:
    Variant& CallFunction(Variant& result, const CallRecord& call) override {
      ++calls;
      if (call.name == "hostf") {
        Variant none;
        result.Swap(none);
        return result;
      }
      return TestResolver::CallFunction(result, call);
    }
  } resolver;
  ScriptEnvironment env(nullptr, &resolver);
  EXPECT_EQ(EvalText(env, "abs(hostf(1))"), "(no value)");
  EXPECT_EQ(resolver.calls, 1);
  EXPECT_EQ(EvalText(env, "{1, hostf(1)}"), "(no value)");
  EXPECT_EQ(EvalText(env, "@Cmd(a = hostf(1))"), "(no value)");
}

TEST(ExprEval, ExpressionHandlesShareTheTree) {
  ScriptEnvironment env(nullptr, nullptr);
  Expression empty;
  {
    Expression copy(empty);
    EXPECT_EQ(empty.ShareCount(), 2);
  }
  EXPECT_EQ(empty.ShareCount(), 1);
  Expression* first = new Expression(CompileIn(env, "1 + 2"));
  Expression second(*first);
  EXPECT_EQ(second.ShareCount(), 2);
  second = second;
  EXPECT_EQ(second.ShareCount(), 2);
  second = *first;
  EXPECT_EQ(second.ShareCount(), 2);
  delete first;
  EXPECT_EQ(second.ShareCount(), 1);
  {
    // Assigning a temporary takes its tree; the old one is released with it.
    Expression third(CompileIn(env, "7"));
    Expression keep(third);
    third = CompileIn(env, "5 * 5");
    EXPECT_EQ(keep.ShareCount(), 1);
    EXPECT_EQ(third.ShareCount(), 1);
    Variant r;
    env.Evaluate(r, third);
    EXPECT_EQ(r.IntValue(), 25);
    env.Evaluate(r, keep);
    EXPECT_EQ(r.IntValue(), 7);
  }
  Variant v;
  env.Evaluate(v, second);
  EXPECT_EQ(v.IntValue(), 3);
  EXPECT_TRUE(second.IsConstant());
  EXPECT_FALSE(empty.IsConstant());
}

TEST(ExprEval, MovingAHandleTakesTheTreeAndLeavesTheEmptyExpression) {
  ScriptEnvironment env(nullptr, nullptr);
  Expression source = CompileIn(env, "2 * 21");
  const ExprNode* root = source.Root();
  Expression moved(std::move(source));
  EXPECT_EQ(moved.Root(), root);
  EXPECT_TRUE(moved.type.IsPlain(TypeKind::Int));
  EXPECT_EQ(moved.ShareCount(), 1);
  EXPECT_EQ(source.Root(), nullptr);
  EXPECT_EQ(source.type.Kind(), TypeKind::None);
  EXPECT_EQ(source.ShareCount(), 1);
  // Both handles stay usable: the moved one shares, the source takes a tree.
  {
    Expression copy(moved);
    EXPECT_EQ(moved.ShareCount(), 2);
  }
  EXPECT_EQ(moved.ShareCount(), 1);
  source = moved;
  EXPECT_EQ(source.ShareCount(), 2);
  Variant v;
  env.Evaluate(v, source);
  EXPECT_EQ(v.IntValue(), 42);
}

// Compiles text through a token source, as the script compiler does.
Expression CompileFromTokens(ScriptEnvironment& env, const std::string& text) {
  static OperatorTable table;
  table.RegisterDefaults();
  FreeFormScanner scanner(text, true);
  scanner.SetOperatorTable(table);
  Expression e;
  env.CompileExpression(e, scanner, false);
  return e;
}

TEST(ExprNodeMemory, TreesInSharedMemoryOutliveTheirEnvironmentAndOneAnother) {
  // Under the leak and address checkers: every tree is released exactly once,
  // and the memory only with the last tree made in it.
  TestContext ctx;
  ctx.Declare("a", MakeIntValue(4));
  std::vector<Expression> kept;
  Expression copied;
  {
    ScriptEnvironment env(&ctx, nullptr, ScriptEnvironment::kNodesShared);
    // Enough trees for the environment to move on to new memory several times.
    for (int i = 0; i < 2000; ++i) {
      Expression e = CompileFromTokens(env, "$a > 1 ? ($a + " + std::to_string(i) + ") * 2 - Int(2.5) : 0");
      ASSERT_NE(e.Root(), nullptr) << i;
      if (i % 500 == 7) kept.push_back(e);
      if (i == 1999) copied = e;
    }
    // Trees that fail leave nothing behind either.
    EXPECT_EQ(CompileFromTokens(env, "$a + 1.5").Root(), nullptr);
    EXPECT_EQ(CompileFromTokens(env, "$a + ").Root(), nullptr);
  }
  platform::ClearRecordedBoxes();
  ScriptEnvironment eval(&ctx, nullptr);
  ASSERT_EQ(kept.size(), 4u);
  for (size_t k = 0; k < kept.size(); ++k) {
    Variant v;
    eval.Evaluate(v, kept[k]);
    EXPECT_EQ(v.IntValue(), (4 + static_cast<int>(k * 500 + 7)) * 2 - 2) << k;
  }
  kept.erase(kept.begin() + 1);
  Expression moved(std::move(copied));
  EXPECT_EQ(moved.ShareCount(), 1);
  Variant last;
  eval.Evaluate(last, moved);
  EXPECT_EQ(last.IntValue(), (4 + 1999) * 2 - 2);
}

TEST(ExprNodeMemory, TreesOfOneCompilationReadTheirOwnContextAndConstantsOfTheirOwnKind) {
  // The trees of one compilation, evaluated by turns in two contexts that
  // both have "$a": each evaluation reads and stores the variable of the
  // context it runs in; an int 2 and a float 2.0 stay apart, as do equal
  // texts and numbers.
  TestContext first;
  TestContext second;
  first.Declare("a", MakeIntValue(5));
  second.Declare("a", MakeIntValue(-3));
  first.Declare("f", MakeNumberValue(3.0));
  second.Declare("f", MakeNumberValue(-1.0));
  std::vector<Expression> trees;
  {
    ScriptEnvironment compile(&first, nullptr, ScriptEnvironment::kNodesShared);
    for (const char* text : {"$a + 2", "$a * 2", "$a = $a - 2", "$f * 2.0 + 2.5", "1 / 2", "1.0 / 2.0",
                             "\"2\" + \"2\"", "$a == 2"}) {
      trees.push_back(CompileFromTokens(compile, text));
      ASSERT_NE(trees.back().Root(), nullptr) << text;
    }
  }
  ScriptEnvironment inFirst(&first, nullptr);
  ScriptEnvironment inSecond(&second, nullptr);
  int a1 = 5;
  int a2 = -3;
  for (int round = 0; round < 3; ++round) {
    for (ScriptEnvironment* env : {&inFirst, &inSecond}) {
      int& a = env == &inFirst ? a1 : a2;
      const double f = env == &inFirst ? 3.0 : -1.0;
      Variant v;
      env->Evaluate(v, trees[0]);
      EXPECT_EQ(v.IntValue(), a + 2) << round;
      env->Evaluate(v, trees[1]);
      EXPECT_EQ(v.IntValue(), a * 2) << round;
      env->Evaluate(v, trees[2]);
      a -= 2;
      EXPECT_EQ(v.IntValue(), a) << round;
      env->Evaluate(v, trees[3]);
      ASSERT_EQ(v.Kind(), TypeKind::Float);
      EXPECT_DOUBLE_EQ(v.NumberValue(), f * 2.0 + 2.5) << round;
      env->Evaluate(v, trees[4]);
      ASSERT_EQ(v.Kind(), TypeKind::Int);
      EXPECT_EQ(v.IntValue(), 0);
      env->Evaluate(v, trees[5]);
      ASSERT_EQ(v.Kind(), TypeKind::Float);
      EXPECT_DOUBLE_EQ(v.NumberValue(), 0.5);
      env->Evaluate(v, trees[6]);
      ASSERT_EQ(v.Kind(), TypeKind::String);
      EXPECT_EQ(v.Text(), "22");
      env->Evaluate(v, trees[7]);
      EXPECT_EQ(v.BoolValue(), a == 2) << round;
    }
  }
  EXPECT_EQ(first.Value("a").IntValue(), 5 - 6);
  EXPECT_EQ(second.Value("a").IntValue(), -3 - 6);
}

// Variables whose names begin alike (short ones, eight bytes, and longer
// ones differing only past the eighth byte or only in length), and numbers
// of equal digits but another kind or value, compiled into the node memories
// of two compilations: every tree reads its own variable and constant, also
// after both compilations are gone. Each value below is the sum of the
// variables the text names plus its constants.
TEST(ExprNodeMemory, SharedLeavesOfLikeNamesAndNumbersStayApart) {
  TestContext ctx;
  const std::pair<const char*, int> vars[] = {
      {"a", 1},           {"ab", 2},           {"abc", 4},          {"abcdefg", 8},        {"abcdefgh", 16},
      {"abcdefgha", 32},  {"abcdefghb", 64},   {"abcdefghab", 128}, {"abcdefghabcdefgh", 256},
      {"abcdefghabcdefgi", 512}, {"b", 1024},  {"A", 2048},         {"_", 4096}};
  for (const auto& [name, value] : vars) ctx.Declare(name, MakeIntValue(value));
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"$a", 1},
      {"$ab + $a", 3},
      {"$abc + $ab", 6},
      {"$abcdefg", 8},
      {"$abcdefgh + $abcdefg", 24},
      {"$abcdefgha + $abcdefgh", 48},
      {"$abcdefghb - $abcdefgha", 32},
      {"$abcdefghab + $abcdefghb", 192},
      {"$abcdefghabcdefgh + $abcdefghabcdefgi", 768},
      {"$b + $A + $_", 7168},
      {"$a + 1000000000 + 2147483647 - 1000000000", -2147483647 - 1},
      {"$abc * 2 + 3", 11},
      {"$abc * 2 + 3 + 2147483647 + 2147483647", 11 - 2},
  };
  std::vector<Expression> trees;
  std::vector<Expression> floats;
  for (int unit = 0; unit < 2; ++unit) {
    ScriptEnvironment compile(&ctx, nullptr, ScriptEnvironment::kNodesShared);
    for (const Case& c : cases) {
      trees.push_back(CompileFromTokens(compile, c.text));
      ASSERT_NE(trees.back().Root(), nullptr) << c.text;
    }
    // 2 and 2.0, 0.5 and 0.50, 1.0 and 1.5: a float tree stays a float.
    for (const char* text : {"2.0 * 2.0", "0.5 + 0.50", "1.0 + 1.5", "2.0 + 2.0"}) {
      floats.push_back(CompileFromTokens(compile, text));
      ASSERT_NE(floats.back().Root(), nullptr) << text;
    }
  }
  ScriptEnvironment eval(&ctx, nullptr);
  for (size_t i = 0; i < trees.size(); ++i) {
    const Case& c = cases[i % std::size(cases)];
    Variant v;
    eval.Evaluate(v, trees[i]);
    ASSERT_EQ(v.Kind(), TypeKind::Int) << c.text;
    EXPECT_EQ(v.IntValue(), c.expected) << c.text << " in compilation " << i / std::size(cases);
  }
  const double floatValues[] = {4.0, 1.0, 2.5, 4.0};
  for (size_t i = 0; i < floats.size(); ++i) {
    Variant v;
    eval.Evaluate(v, floats[i]);
    ASSERT_EQ(v.Kind(), TypeKind::Float) << i;
    EXPECT_DOUBLE_EQ(v.NumberValue(), floatValues[i % 4]) << i;
  }
  // Hundreds of different numbers (and each again) in one compilation: each
  // tree keeps its own.
  std::vector<Expression> many;
  {
    ScriptEnvironment compile(&ctx, nullptr, ScriptEnvironment::kNodesShared);
    for (int round = 0; round < 2; ++round) {
      for (int n = 0; n < 300; ++n) {
        const std::string ints = std::to_string(n * 7) + " + " + std::to_string(n) + " == " + std::to_string(n * 8);
        const std::string floats = std::to_string(n) + ".5 * 2.0 == " + std::to_string(2 * n + 1) + ".0";
        for (const std::string& text : {ints, floats}) {
          many.push_back(CompileFromTokens(compile, text));
          ASSERT_NE(many.back().Root(), nullptr) << text;
        }
      }
    }
  }
  for (size_t i = 0; i < many.size(); ++i) {
    Variant v;
    eval.Evaluate(v, many[i]);
    ASSERT_EQ(v.Kind(), TypeKind::Bool) << i;
    EXPECT_TRUE(v.BoolValue()) << i;
  }
}

TEST(ExprNodeMemory, NodesMadeOneByOneAndInMemoryMixInOneTree) {
  ExprNodeMemory* memory = ExprNodeMemory::Create();
  {
    // A parser's tree in memory, given a child made with new.
    static OperatorTable table;
    table.RegisterDefaults();
    const std::string text = "f(1, $a)";
    FreeFormScanner scanner(text, true);
    scanner.SetOperatorTable(table);
    ExpressionParser parser(false);
    std::unique_ptr<ExprNode, ExprNodeDeleter> root(parser.Parse(scanner, *memory));
    ASSERT_NE(root, nullptr);
    static_cast<CallExpr*>(root.get())->AddArgument(new ConstantExpr(MakeStringValue("heap")));
    EXPECT_EQ(root->ToString(), "f(1,$a,\"heap\")");
    // And a tree made with new holding a node made in memory.
    std::unique_ptr<ExprNode, ExprNodeDeleter> outer(new UnaryExpr(2, memory->Make<ConstantExpr>(MakeIntValue(3))));
    EXPECT_EQ(outer->ToString(), "(-3)");
  }
  memory->DropShare();
}

// An operator node keeps its two children as distances from itself while
// both lie within reach (2^30 units of 8 bytes for the first, 2^31 for the
// second), else through pointers of their own: the form follows from where
// the nodes lie, and either gives the children back.
TEST(ChildPairTest, ChildrenComeBackInEitherFormAsTheDistanceDecides) {
  constexpr int64_t kFirstReach = int64_t{1} << 30;
  constexpr int64_t kSecondReach = int64_t{1} << 31;
  auto within = [](const void* from, const void* to, int64_t reach) {
    const auto d = static_cast<int64_t>(reinterpret_cast<intptr_t>(to) - reinterpret_cast<intptr_t>(from));
    return d % 8 == 0 && d / 8 != 0 && d / 8 >= -reach && d / 8 < reach;
  };
  // On the stack, children on the heap; and in a heap block beside them.
  for (int place = 0; place < 2; ++place) {
    ExprNode* first = new ConstantExpr(MakeIntValue(1));
    ExprNode* second = new ConstantExpr(MakeIntValue(2));
    alignas(8) unsigned char stackRoom[sizeof(ChildPair)];
    void* room = place == 0 ? static_cast<void*>(stackRoom) : ::operator new(sizeof(ChildPair));
    auto* pair = new (room) ChildPair(first, second);
    const bool near = within(pair, first, kFirstReach) && within(pair, second, kSecondReach);
    EXPECT_EQ(pair->IsFar(), !near) << place;
    EXPECT_EQ(pair->First(), first);
    EXPECT_EQ(pair->Second(), second);
    // The first child given up is the caller's; the second goes with the pair.
    std::unique_ptr<ExprNode, ExprNodeDeleter> taken(pair->TakeFirst());
    EXPECT_EQ(taken.get(), first);
    EXPECT_EQ(pair->First(), nullptr);
    EXPECT_EQ(pair->Second(), second);
    pair->~ChildPair();
    if (place == 1) ::operator delete(room);
  }
  // No children at all, and the far form asked for.
  for (const bool far : {false, true}) {
    ChildPair::SetFarForTesting(far);
    ChildPair empty(nullptr, nullptr);
    ChildPair::SetFarForTesting(false);
    EXPECT_EQ(empty.IsFar(), far);
    EXPECT_EQ(empty.First(), nullptr);
    EXPECT_EQ(empty.Second(), nullptr);
  }
}

// The same trees (wide chains, deep nests, assignments, mixed kinds) give
// the values of the language's rules whether their operator nodes hold their
// children near or far, made in shared node memory or one by one.
TEST(ChildPairTest, TreesGiveTheSameValuesInEitherForm) {
  struct TreeCase {
    std::string text;
    std::string expected;
  };
  std::vector<TreeCase> cases = {
      {"$a * 2 + $b - 7", "6"},                 // 4*2+5-7
      {"($a - 3 * $a) * ($b + 1)", "-48"},      // (4-12)*6
      {"$c * 0.5 + 1.25", "2.0"},               // 1.5*0.5+1.25
      {"$a < $b && $c >= 2.0", "false"},        // true && false
      {"$a < $b || $c >= 2.0", "true"},
      {"$x = $x + $a * 2 - $b", "13"},          // 10+8-5
      {"$x -= 3", "10"},
      {"$a == 4 ? $b * $b : 0", "25"},
      {"\"a\" + \"b\" + \"c\"", "\"abc\""},
      {"-($a + $b) * 2", "-18"},
  };
  // 1 + 2 + ... + 300, a chain walked by loops.
  std::string chain = "1";
  for (int i = 2; i <= 300; ++i) chain += " + " + std::to_string(i);
  cases.push_back({chain, std::to_string(300 * 301 / 2)});
  // ((((1 * 2) + 1) * 2) + 1) ...: 60 levels, nested to the right as well.
  std::string deep = "1";
  int64_t value = 1;
  for (int i = 0; i < 30; ++i) {
    deep = "(" + deep + " * 2) + (1 - 0)";
    deep = "(" + deep + ")";
    value = value * 2 + 1;
  }
  cases.push_back({deep, std::to_string(value)});
  for (const bool far : {false, true}) {
    for (const bool shared : {false, true}) {
      TestContext ctx;
      ctx.Declare("a", MakeIntValue(4));
      ctx.Declare("b", MakeIntValue(5));
      ctx.Declare("c", MakeNumberValue(1.5));
      ctx.Declare("x", MakeIntValue(10));
      ScriptEnvironment env(&ctx, nullptr,
                            shared ? ScriptEnvironment::kNodesShared : ScriptEnvironment::kNodesOneByOne);
      ChildPair::SetFarForTesting(far);
      std::vector<Expression> trees;
      for (const TreeCase& c : cases) trees.push_back(CompileFromTokens(env, c.text));
      ChildPair::SetFarForTesting(false);
      for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_NE(trees[i].Root(), nullptr) << cases[i].text;
        Variant v;
        env.Evaluate(v, trees[i]);
        EXPECT_EQ(v.ToString(), cases[i].expected) << "far " << far << " shared " << shared << ": " << cases[i].text;
      }
      EXPECT_EQ(trees[0].Root()->ToString(), "((($a*2)+$b)-7)");
      EXPECT_EQ(trees[5].Root()->ToString(), "($x=(($x+($a*2))-$b))");
    }
  }
}

// Leaves shared in node memory are found by name or value: names and
// constants of every length that differ in one byte only (first, middle,
// last, either side of a word) each keep their own leaf.
TEST(ChildPairTest, SharedLeavesTellApartKeysThatDifferInOneByte) {
  TestContext ctx;
  std::map<std::string, int32_t> names;
  const std::string letters = "abcdefghijklmnopqrstu";
  for (size_t length = 1; length <= 20; ++length) {
    const std::string base = letters.substr(0, length);
    for (size_t at : {size_t{0}, length / 2, length - 1}) {
      std::string name = base;
      name[at] = 'z';
      names.emplace(name, static_cast<int32_t>(names.size()));
    }
    names.emplace(base, static_cast<int32_t>(names.size()));
  }
  struct LeafCase {
    std::string text;
    std::string expected;
  };
  std::vector<LeafCase> cases;
  for (const auto& [name, value] : names) {
    ctx.Declare(name, MakeIntValue(value));
    cases.push_back({"$" + name, std::to_string(value)});
  }
  ASSERT_GT(names.size(), 60u);
  for (const char* constant : {"1", "257", "65537", "16777217", "1.5", "2.5", "0.0", "-0.0", "\"abcd\"",
                               "\"abce\"", "\"abcdefgh\"", "\"abcdefgi\"", "\"bbcdefgh\"", "\"\"", "true",
                               "false"}) {
    cases.push_back({constant, ""});
  }
  ScriptEnvironment env(&ctx, nullptr, ScriptEnvironment::kNodesShared);
  ScriptEnvironment alone(&ctx, nullptr, ScriptEnvironment::kNodesOneByOne);
  std::vector<Expression> trees;
  for (int round = 0; round < 2; ++round) {
    for (const LeafCase& c : cases) trees.push_back(CompileFromTokens(env, c.text));
  }
  for (size_t i = 0; i < trees.size(); ++i) {
    const LeafCase& c = cases[i % cases.size()];
    ASSERT_NE(trees[i].Root(), nullptr) << c.text;
    Variant v;
    env.Evaluate(v, trees[i]);
    if (!c.expected.empty()) {
      EXPECT_EQ(v.ToString(), c.expected) << c.text;
    } else {
      Expression single = CompileFromTokens(alone, c.text);
      Variant want;
      alone.Evaluate(want, single);
      EXPECT_EQ(v.ToString(), want.ToString()) << c.text;
    }
  }
}

TEST(ExprEval, ReferenceResultsReadThroughStorage) {
  TestContext ctx;
  ctx.Declare("a", MakeIntValue(1));
  ScriptEnvironment env(&ctx, nullptr);
  Expression e = CompileIn(env, "$a");
  EvalResult r;
  e.Root()->Evaluate(r, env);
  ASSERT_TRUE(r.IsReference());
  EXPECT_EQ(r.ref, &ctx.Find("a")->Value());
  ctx.Declare("a", MakeIntValue(2));
  EvalResult r2;
  e.Root()->Evaluate(r2, env);
  EXPECT_EQ(r2.Value().IntValue(), 2);
  Expression c = CompileIn(env, "$a + 1");
  EvalResult r3;
  c.Root()->Evaluate(r3, env);
  EXPECT_FALSE(r3.IsReference());
  EXPECT_EQ(r3.Type().Kind(), TypeKind::None);
  EXPECT_EQ(r3.Value().IntValue(), 3);
}

TEST(ExprEval, RememberedVariablesFollowTheContext) {
  TestContext ctx;
  ctx.Declare("a", MakeIntValue(1));
  ctx.Declare("f", MakeNumberValue(0.5));
  ScriptEnvironment env(&ctx, nullptr);
  Expression e = CompileIn(env, "$a * 2 + 1");
  Expression g = CompileIn(env, "$f");
  Variant v;
  EXPECT_EQ(env.Evaluate(v, e).IntValue(), 3);
  EXPECT_EQ(env.Evaluate(v, g).NumberValue(), 0.5);
  // Removing and declaring the variable again moves it: the expression
  // finds the new one (a stale pointer would be a use after free).
  ctx.Erase("a");
  ctx.Erase("f");
  ctx.Declare("a", MakeIntValue(10));
  ctx.Declare("f", MakeNumberValue(2.0));
  EXPECT_EQ(env.Evaluate(v, e).IntValue(), 21);
  EXPECT_EQ(env.Evaluate(v, g).NumberValue(), 2.0);
  // The same tree in another context reads that context's variable.
  TestContext other;
  other.Declare("a", MakeIntValue(100));
  ScriptEnvironment otherEnv(&other, nullptr);
  EXPECT_EQ(otherEnv.Evaluate(v, e).IntValue(), 201);
  EXPECT_EQ(env.Evaluate(v, e).IntValue(), 21);
  // Without the variable the evaluation fails cleanly.
  ctx.Erase("a");
  EXPECT_THROW(env.Evaluate(v, e), CException_Operate);
  // A context that gives no generation is asked every time.
  class Uncached : public TestContext {
   public:
    Variable* FindVariable(const NameRef& name) override {
      ++lookups;
      return TestContext::FindVariable(name);
    }
    uint64_t VariableGeneration() override { return 0; }
    int lookups = 0;
  } uncached;
  uncached.Declare("a", MakeIntValue(1));
  ScriptEnvironment uncachedEnv(&uncached, nullptr);
  uncachedEnv.Evaluate(v, e);
  uncachedEnv.Evaluate(v, e);
  EXPECT_EQ(uncached.lookups, 2);
}

TEST(ExprEval, FastAndGeneralPathsAgree) {
  // Mixed trees where part of an operator's operands are not plain numbers.
  TestContext ctx;
  ctx.Declare("i", MakeIntValue(7));
  ctx.Declare("f", MakeNumberValue(1.5));
  ctx.Declare("p", MakePercentValue(50.0));
  ctx.Declare("b", MakeBoolValue(true));
  ScriptEnvironment env(&ctx, nullptr);
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"$i * 2 - abs(-3)", "11"},
      {"$i / 2 + mod($i, 4)", "6"},
      {"-$i + -(-2)", "-5"},
      {"$f * 2.0 == 3.0", "true"},
      {"$f + Float($i)", "8.5"},
      {"$p * $p + 10%", "35.0%"},
      {"-$p", "-50.0%"},
      {"!$b || $i > 6", "true"},
      {"$b == !false && $b != false", "true"},
      {"$i / ($i - 7)", "OperateException"},
      {"$f / ($f - 1.5)", "OperateException"},
      {"(-2147483647 - 1) / -1", "-2147483648"},
      {"$i < 8 ? $f : -$f", "1.5"},
      {"{$i, $i + 1}[1]", "8"},
  };
  for (const auto& c : cases) EXPECT_EQ(EvalText(env, c.text), c.expected) << c.text;
}

TEST(ExprEval, OperateSeesTheCallersVariables) {
  TestContext ctx;
  ctx.Declare("x", MakeIntValue(0));
  ctx.Declare("s", MakeStringValue("Operate($s)"));
  ScriptEnvironment env(&ctx, nullptr);
  EXPECT_EQ(EvalText(env, "Operate(\"$x = 4\")"), "4");
  EXPECT_EQ(ctx.Value("x").IntValue(), 4);
  EXPECT_EQ(EvalText(env, "Operate(\"srand(1)\")"), "?");  // void
  // A text that does not compile: the parser's box, then an internal error.
  EXPECT_EQ(EvalText(env, "Operate(\"1 +\")"), "InternalException");
  std::vector<std::string> boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("Sintax Error"), std::string::npos);
  EXPECT_NE(boxes[1].find("Internal Error"), std::string::npos);
  EXPECT_EQ(EvalText(env, "Operate(\"1 + 1.0\")"), "InternalException");
  // Endless self-evaluation ends in a report, not in a stack overflow.
  EXPECT_EQ(EvalText(env, "Operate($s)"), "InternalException");
}

}  // namespace

// Stores into int and float places go through an in-place path; these cases
// hold it to the value operators' results, wrap-around and refusals.
TEST(ExprEval, CompoundAssignmentsInPlace) {
  TestContext ctx;
  ctx.Declare("a", MakeIntValue(0));
  ctx.Declare("z", MakeIntValue(0));
  ctx.Declare("f", MakeNumberValue(0.0));
  ctx.Declare("p", MakePercentValue(50.0));
  ctx.Declare("s", MakeStringValue("x"));
  // Declared int, but holding a float: the compound operators refuse it,
  // "=" replaces it.
  ctx.DeclareTyped("w", TypeSpec(TypeKind::Int), MakeNumberValue(1.5));
  ScriptEnvironment env(&ctx, nullptr);
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"$a = 2147483647", "2147483647"},
      {"$a += 1", "-2147483648"},
      {"$a -= 1", "2147483647"},
      {"$a *= 2", "-2"},
      {"$a = -2147483647 - 1", "-2147483648"},
      {"$a /= -1", "-2147483648"},
      {"$a -= 1", "2147483647"},
      {"$a = 7", "7"},
      {"$a /= -2", "-3"},
      {"$a /= 0", "VariantException"},
      {"$a /= $z", "VariantException"},
      {"$a", "-3"},
      {"$a += $a", "-6"},
      {"($a += 1) * 10", "-50"},
      {"$a += $z + 2", "-3"},
      {"$a = 1.0", "COMPILE-FAIL"},
      {"$a += true", "COMPILE-FAIL"},
      {"$f = 1", "COMPILE-FAIL"},
      {"$f += 1", "COMPILE-FAIL"},
      {"$f = 1.5", "1.5"},
      {"$f += 0.25", "1.75"},
      {"$f -= 2.25", "-0.5"},
      {"$f *= -4.0", "2.0"},
      {"$f /= 0.5", "4.0"},
      {"$f /= 0.0", "VariantException"},
      {"$f /= $f - 4.0", "VariantException"},
      {"$f++", "4.0"},
      {"--$f", "4.0"},
      {"$f", "4.0"},
      {"$p += 10%", "60.0%"},
      {"$p *= 50%", "30.0%"},
      {"$p /= 0%", "VariantException"},
      {"$p++", "30.0%"},
      {"$p", "31.0%"},
      {"$s += \"y\"", "\"xy\""},
      {"$w += 1", "VariantException"},
      {"$w++", "VariantException"},
      {"$w = 4", "4"},
      {"$w += 1", "5"},
      {"$w++", "5"},
      {"$w", "6"},
  };
  for (const auto& c : cases) EXPECT_EQ(EvalText(env, c.text), c.expected) << c.text;
  EXPECT_EQ(ctx.Value("w").Kind(), TypeKind::Int);
}

TEST(ExprEval, CompoundAssignmentsThroughMembersAndElements) {
  TestContext ctx;
  VariableTable members;
  members.Set("n", Variable(TypeSpec(TypeKind::Int), MakeIntValue(2147483647)));
  members.Set("x", Variable(TypeSpec(TypeKind::Float), MakeNumberValue(1.0)));
  Variant instance;
  instance.SetInstance("P", members);
  ctx.DeclareTyped("o", TypeSpec::UserType("P"), instance);
  ctx.structs["P"].members = members;
  Variant v(TypeSpec::Container(TypeKind::Vector, TypeSpec(TypeKind::Int)));
  v.Vector()->PushBack(MakeIntValue(10));
  v.Vector()->PushBack(MakeIntValue(-2147483647 - 1));
  ctx.Declare("v", v);
  ctx.Declare("i", MakeIntValue(1));
  ScriptEnvironment env(&ctx, nullptr);
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"$o.n += 1", "-2147483648"},
      {"$o.n++", "-2147483648"},
      {"$o.n /= 0", "VariantException"},
      {"$o.n", "-2147483647"},
      {"$o.x *= 2.5", "2.5"},
      {"$o.x = 1", "COMPILE-FAIL"},
      {"$v[0] -= 3", "7"},
      {"$v[0] *= $v[0]", "49"},
      {"$v[$i] /= -1", "-2147483648"},
      {"$v[$i] -= 1", "2147483647"},
      {"$v[0] /= 0", "VariantException"},
      {"--$v[0]", "48"},
      {"$v[2] += 1", "OperateException"},
  };
  for (const auto& c : cases) EXPECT_EQ(EvalText(env, c.text), c.expected) << c.text;
  const VariableTable* o = ctx.Value("o").Instance();
  EXPECT_EQ(o->Find("n")->Value().IntValue(), -2147483647);
  EXPECT_EQ(o->Find("x")->Value().NumberValue(), 2.5);
  EXPECT_EQ(ctx.Value("v").Vector()->At(0)->IntValue(), 48);
  EXPECT_EQ(ctx.Value("v").Vector()->At(1)->IntValue(), 2147483647);
}

// Trees that skip the type check (as a hand-built tree may) still get the
// run-time refusals: an int into a float or variant place, a bool into an
// int place; the place keeps its value.
TEST(ExprEval, UncheckedStoresKeepTheRunTimeTypeRules) {
  TestContext ctx;
  ctx.Declare("f", MakeNumberValue(1.5));
  ctx.Declare("n", MakeIntValue(3));
  ctx.DeclareTyped("any", TypeSpec(TypeKind::Variant), MakeIntValue(4));
  ScriptEnvironment env(&ctx, nullptr);
  struct Case {
    int code;
    const char* target;
    Variant right;
  };
  const Case refused[] = {
      {1, "f", MakeIntValue(1)}, {2, "f", MakeIntValue(1)}, {5, "f", MakeIntValue(0)},
      {2, "n", MakeNumberValue(1.0)}, {1, "n", MakeBoolValue(true)}, {2, "any", MakeIntValue(1)},
      {4, "any", MakeIntValue(2)},
  };
  for (const Case& c : refused) {
    AssignmentExpr node(c.code, new VariableExpr(c.target), new ConstantExpr(c.right));
    EvalResult r;
    EXPECT_THROW(node.Evaluate(r, env), CException_Variant) << c.code << " " << c.target;
  }
  EXPECT_EQ(ctx.Value("f").NumberValue(), 1.5);
  EXPECT_EQ(ctx.Value("n").IntValue(), 3);
  EXPECT_EQ(ctx.Value("any").IntValue(), 4);
  // "=" into a variant place takes the value as it is.
  AssignmentExpr store(1, new VariableExpr("any"), new ConstantExpr(MakeNumberValue(2.5)));
  EvalResult r;
  store.Evaluate(r, env);
  EXPECT_EQ(r.Value().Kind(), TypeKind::Float);
  EXPECT_EQ(ctx.Value("any").NumberValue(), 2.5);
  // A missing variable is the operate fault, whatever the right side.
  AssignmentExpr missing(2, new VariableExpr("nope"), new ConstantExpr(MakeIntValue(1)));
  EXPECT_THROW(missing.Evaluate(r, env), CException_Operate);
}

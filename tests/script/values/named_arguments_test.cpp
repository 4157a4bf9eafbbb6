// Named call arguments (CallArgs) and command literals in expressions.
#include <gtest/gtest.h>

#include "ExprTestSupport.h"
#include "ValuesTestSupport.h"
#include "script/values/ExprNodes.h"
#include "script/values/NamedArguments.h"

namespace {

// A host that evaluates in an environment over its own variables.
class TestHost : public ScriptExpressionHost {
 public:
  // The environment is built anew for each call over the host's own context, so a variable
  // declared again between two calls is seen by the second.
  Variant& EvaluateExpression(Variant& result, const Expression& e) override {
    ScriptEnvironment env(&context, &resolver);
    return env.Evaluate(result, e);
  }
  TestContext context;
  TestResolver resolver;
};

// The environment ends with this call while the returned expression lives on. The check does not
// stop the test: a text that fails to compile is reported and still returned, with a null root.
Expression Compile(TestHost& host, const std::string& text) {
  ScriptEnvironment env(&host.context, &host.resolver);
  Expression e = CompileIn(env, text);
  EXPECT_NE(e.Root(), nullptr) << text;
  return e;
}

// The arguments are added as b, then a, and must come out that way; a command literal in an
// expression sorts them instead.
TEST(NamedArguments, EvaluateIntoKeepsSourceOrder) {
  TestHost host;
  host.context.Declare("x", MakeIntValue(4));
  CallArgs args("Move");
  args.AddArg("b", Compile(host, "$x + 1"));
  args.AddArg("a", Compile(host, "\"s\""));
  EXPECT_EQ(args.ParamCount(), 2);
  EXPECT_TRUE(args.ParamAt(0)->IsExpression());
  EXPECT_EQ(args.ParamAt(0)->Name(), "b");
  EXPECT_EQ(args.ParamAt(0)->Type().Kind(), TypeKind::Int);
  // Compiling gives the argument its type but no value: the parameter holds the expression, and
  // results go only to the command passed to EvaluateInto.
  EXPECT_EQ(args.ParamAt(0)->Value().Kind(), TypeKind::None);
  ASSERT_NE(args.ParamAt(0)->Expression(), nullptr);
  CommandValue out("Old");
  out.AddInt("gone", 1);
  args.EvaluateInto(out, host);
  EXPECT_EQ(out.ToString(), "@Move(b=5, a=\"s\")");
  // Evaluating again follows the variables and leaves the list unchanged.
  host.context.Declare("x", MakeIntValue(10));
  args.EvaluateInto(out, host);
  EXPECT_EQ(out.ToString(), "@Move(b=11, a=\"s\")");
  CallArgs none("Empty");
  // With no arguments to write, the call must still replace the name and drop the two left by the
  // run before.
  none.EvaluateInto(out, host);
  EXPECT_EQ(out.ToString(), "@Empty()");
}

TEST(NamedArguments, CommandLiteralSortsItsArguments) {
  EXPECT_EQ(EvalText("@Cmd(b = 1, a = 2)"), "@Cmd(a=2, b=1)");
  EXPECT_EQ(EvalText("@Cmd()"), "@Cmd()");
  EXPECT_EQ(EvalText("@Outer(inner = @Inner(x = 1 + 1))"), "@Outer(inner=@Inner(x=2))");
  // No context or resolver is needed, since the literal reads no variables and calls no functions.
  ScriptEnvironment env(nullptr, nullptr);
  Expression e = CompileIn(env, "@Cmd()");
  ASSERT_NE(e.Root(), nullptr);
  EXPECT_TRUE(e.IsConstant());
  EXPECT_FALSE(e.Root()->HasSideEffect(env));
  EXPECT_TRUE(e.type.IsPlain(TypeKind::Command));
  // An argument that does not compile makes the whole literal fail.
  EXPECT_FALSE(Compiles(env, "@Cmd(a = unknownfn())"));
}

// Each stored value becomes a constant expression of the same kind, so evaluating the list must
// give back a command equal to the one it was made from.
TEST(NamedArguments, CallArgsFromACommandValue) {
  CommandValue value("Fade");
  value.AddInt("time", 500);
  value.AddValue("alpha", MakePercentValue(50.0));
  value.AddString("to", "a/b");
  CallArgs args(value);
  EXPECT_EQ(args.Name(), "Fade");
  ASSERT_EQ(args.ParamCount(), 3);
  const char* names[] = {"time", "alpha", "to"};
  const int kinds[] = {TypeKind::Int, TypeKind::Percent, TypeKind::String};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(args.ParamAt(i)->Name(), names[i]);
    EXPECT_EQ(args.ParamAt(i)->Type().Kind(), kinds[i]);
    EXPECT_EQ(args.ParamAt(i)->Expression()->Root()->Kind(), kExprConstant);
  }
  TestHost host;
  CommandValue out;
  args.EvaluateInto(out, host);
  EXPECT_TRUE(out == value);
}

TEST(NamedArguments, CopiesShareTheExpressions) {
  TestHost host;
  CallArgs* first = new CallArgs("Cmd");
  first->AddArg("a", Compile(host, "1 + 2"));
  CallArgs copy(*first);
  EXPECT_EQ(copy.ParamAt(0)->Expression()->Root(), first->ParamAt(0)->Expression()->Root());
  // The copy must keep the shared trees alive by itself; if only the first list owned them, the
  // evaluation below would read freed nodes.
  delete first;
  CommandValue out;
  copy.EvaluateInto(out, host);
  EXPECT_EQ(out.ToString(), "@Cmd(a=3)");
  CallArgs assigned;
  assigned = copy;
  // Clearing one list must drop only its own share: the assigned list still evaluates to 3.
  copy.ClearArgs();
  EXPECT_EQ(copy.ParamCount(), 0);
  assigned.EvaluateInto(out, host);
  EXPECT_EQ(out.ToString(), "@Cmd(a=3)");
}

TEST(NamedArguments, AbsentArgumentIsAnInternalError) {
  class AbsentHost : public ScriptExpressionHost {
   public:
    Variant& EvaluateExpression(Variant& result, const Expression&) override {
      Variant none;
      // Swapping with a fresh Variant leaves the result without a value, whatever it held before.
      result.Swap(none);
      return result;
    }
  } host;
  // A separate host compiles the argument, so the expression itself is good and only its
  // evaluation yields nothing.
  TestHost compiler;
  CallArgs args("Cmd");
  args.AddArg("a", Compile(compiler, "1"));
  CommandValue out;
  platform::ClearRecordedBoxes();
  EXPECT_THROW(args.EvaluateInto(out, host), CException_Internal);
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_EQ(platform::RecordedBoxes()[0], InternalErrorRecord(kSourceNamedArguments, 501));
}

}  // namespace

// Type checking of expression trees: operator rules, lvalue marks, result
// types, and the refusals that keep the language free of conversions.
#include <gtest/gtest.h>

#include "ExprTestSupport.h"
#include "script/values/ExprNodes.h"

namespace {

// Fixture whose variables cover the plain kinds, the containers and one user type, so a table row
// can name an operand of nearly any type by a short name. gtest builds a new fixture object for
// each TEST_F, so ctx and resolver are constructed anew for every test.
class ExprTypeCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.Declare("i", MakeIntValue(1));
    ctx.Declare("f", MakeNumberValue(1.0));
    ctx.Declare("p", MakePercentValue(10.0));
    ctx.Declare("s", MakeStringValue("s"));
    ctx.Declare("b", MakeBoolValue(true));
    ctx.Declare("c", MakeColorValue(0xFF000000u));
    ctx.Declare("cmd", MakeCommandValue(CommandValue("Fade")));
    // Declared as variant while holding the int 0. The rows using it show that checking goes by
    // the declared type: "$any + $any" is refused even though both values are ints.
    ctx.DeclareTyped("any", TypeSpec(TypeKind::Variant), MakeIntValue(0));
    ctx.Declare("vi", Variant(TypeSpec::Container(TypeKind::Vector, TypeSpec(TypeKind::Int))));
    ctx.Declare("vv", Variant(TypeSpec::Container(TypeKind::Vector, TypeSpec(TypeKind::Variant))));
    ctx.Declare("li", Variant(TypeSpec::Container(TypeKind::List, TypeSpec(TypeKind::Int))));
    ctx.Declare("m", Variant(TypeSpec::MapOf(TypeSpec(TypeKind::String), TypeSpec(TypeKind::Int))));
    // obj and obj2 share the user type P with one int member, n. The same members are registered
    // under ctx.structs["P"], along with a method Get that takes an int and gives an int, so
    // "$obj.Get(1)" checks as int and "$obj.Get(1.0)" is refused.
    VariableTable members;
    members.Set("n", Variable(TypeSpec(TypeKind::Int), MakeIntValue(0)));
    Variant instance;
    instance.SetInstance("P", members);
    ctx.DeclareTyped("obj", TypeSpec::UserType("P"), instance);
    ctx.DeclareTyped("obj2", TypeSpec::UserType("P"), instance);
    ctx.structs["P"].members = members;
    ctx.structs["P"].functions["Get"] = {TypeSpec(TypeKind::Int), {TypeSpec(TypeKind::Int)}};
  }

  // The result type's text, or "FAIL".
  std::string TypeOf(const std::string& text) {
    ScriptEnvironment env(&ctx, &resolver);
    Expression e = CompileIn(env, text);
    // A refused expression comes back with a null root, so this must be tested before the type is
    // used.
    if (e.Root() == nullptr) return "FAIL";
    // The "&" is added here to make the lvalue mark visible in the tables: "$i" gives "int&",
    // while "$i = 2" gives plain "int".
    return e.type.ToString() + (e.type.HasLvalueMark() ? "&" : "");
  }

  TestContext ctx;
  TestResolver resolver;
};

// Operands of different kinds are not converted: "1 + 1.5" is refused, and "Float(1) + 1.5" is the
// explicit way to a float. Strings can be added and compared for equality but have no order, and
// colors can only be compared for equality.
TEST_F(ExprTypeCheck, OperatorRules) {
  const struct {
    const char* text;
    const char* type;
  } cases[] = {
      {"1 + 1.5", "FAIL"},
      {"Float(1) + 1.5", "float"},
      {"$i + $i", "int"},
      {"$p * $p", "percent"},
      {"$s + \"x\"", "string"},
      {"$s - \"x\"", "FAIL"},
      {"$s < \"x\"", "FAIL"},
      {"$s == \"x\"", "bool"},
      {"$c == $c", "bool"},
      {"$c != $c", "bool"},
      {"$c + $c", "FAIL"},
      {"$c < $c", "FAIL"},
      {"$cmd == $cmd", "bool"},
      {"$cmd < $cmd", "FAIL"},
      {"$b == true", "bool"},
      {"$b && $b", "bool"},
      {"$b < $b", "FAIL"},
      {"$b + $b", "FAIL"},
      {"!$b", "bool"},
      {"!$i", "FAIL"},
      {"-$b", "FAIL"},
      {"$i && $i", "FAIL"},
      {"$any + $any", "FAIL"},
      {"$any == $any", "FAIL"},
      {"$vi == $vi", "FAIL"},
      {"-$f", "float"},
      {"+$p", "percent"},
      {"$i < $f", "FAIL"},
      {"$i >= $i", "bool"},
  };
  for (const auto& c : cases) EXPECT_EQ(TypeOf(c.text), c.type) << c.text;
}

// A target needs the lvalue mark. A conditional keeps it when both branches carry it, so "($b ? $i
// : $i) = 4" passes, whereas a sum or a negation loses it. Assignment between vectors may widen
// the element type to variant, as in "$vv = $vi", but not narrow it back.
TEST_F(ExprTypeCheck, AssignmentAndLvalues) {
  const struct {
    const char* text;
    const char* type;
  } cases[] = {
      {"$i", "int&"},
      {"$i = 2", "int"},
      {"$i = 2.0", "FAIL"},
      {"$i += 1.0", "FAIL"},
      {"$s += \"a\"", "string"},
      {"$s -= \"a\"", "FAIL"},
      {"$any = 1", "variant"},
      {"$any = \"s\"", "variant"},
      {"$any = srand(1)", "FAIL"},
      {"$vv = $vi", "vector<variant>"},
      {"$vi = $vv", "FAIL"},
      {"$vi = {1, 2}", "vector<int>"},
      {"$li = $vi", "FAIL"},
      {"($i + 1) = 2", "FAIL"},
      {"-$i = 3", "FAIL"},
      {"5++", "FAIL"},
      {"$i++", "int"},
      {"++$f", "float"},
      {"$s++", "FAIL"},
      {"$b ? $i : $i", "int&"},
      {"($b ? $i : $i) = 4", "int"},
      {"$b ? 1 : 2.0", "FAIL"},
      {"$i ? 1 : 2", "FAIL"},
      {"$obj = $obj2", "P"},
      {"$x", "FAIL"},
  };
  for (const auto& c : cases) EXPECT_EQ(TypeOf(c.text), c.type) << c.text;
}

// A list literal takes its element type from its items: two ints give vector<int>, while mixed
// items or none give vector<variant>. Indexing the literal yields an unmarked int, but indexing
// the variable $vi yields an assignable one.
TEST_F(ExprTypeCheck, ListsIndexesMembersAndMethods) {
  const struct {
    const char* text;
    const char* type;
  } cases[] = {
      {"{1, 2}", "vector<int>"},
      {"{1, \"a\"}", "vector<variant>"},
      {"{}", "vector<variant>"},
      {"{1, 2}[0]", "int"},
      {"$vi[0]", "int&"},
      {"$vi[0] = 3", "int"},
      {"$vi[1.0]", "FAIL"},
      {"$li[0]", "FAIL"},
      {"$m[0]", "FAIL"},
      {"{1, 2}.size()", "FAIL"},
      {"$vi.size()", "int"},
      {"$vi.nosuch()", "FAIL"},
      {"$li.nosuch(1)", "FAIL"},
      {"$m.nosuch()", "FAIL"},
      {"$cmd.Name()", "string"},
      {"$cmd.NoSuch()", "FAIL"},
      {"$any.size()", "FAIL"},
      {"$any.n", "FAIL"},
      {"$obj.n", "int&"},
      {"$obj.n = 1", "int"},
      {"$obj.missing", "FAIL"},
      {"$obj.Get(1)", "int"},
      {"$obj.Get(1.0)", "FAIL"},
      {"$obj.Other()", "FAIL"},
      {"$i.n", "FAIL"},
      {"$i.size()", "FAIL"},
      {"srand(1).x()", "FAIL"},
      {"@Cmd()", "command"},
      {"@Cmd(a = nosuch())", "FAIL"},
      {"@Cmd(a = $i, b = 1.5)", "command"},
      {"hostf(1)", "int"},
      {"hostf(1.0)", "FAIL"},
  };
  for (const auto& c : cases) EXPECT_EQ(TypeOf(c.text), c.type) << c.text;
}

TEST_F(ExprTypeCheck, FailedCheckLeavesTheTextFormInLastError) {
  ScriptEnvironment env(&ctx, nullptr);
  Expression e = CompileIn(env, "1 + $i * 1.5");
  EXPECT_EQ(e.Root(), nullptr);
  // The fault lies in the inner product of int and float, yet the text holds the whole tree, fully
  // parenthesized and ended by a newline.
  EXPECT_EQ(env.LastError(), "(1+($i*1.5))\n");
}

// An effect anywhere inside counts for the whole expression, including a list item, a command
// argument, an index or the untaken branch of a conditional. Method calls count too, even
// "$vi.size()".
TEST_F(ExprTypeCheck, SideEffects) {
  ScriptEnvironment env(&ctx, &resolver);
  const struct {
    const char* text;
    bool effect;
  } cases[] = {
      {"1 + $i", false},       {"sin(1.0)", false},   {"srand(1)", true},
      {"IsInt(srand(1))", true}, {"hostvoid()", true},  {"$i = 1", true},
      {"$i++", true},          {"$vi.size()", true},  {"{1, $i = 2}", true},
      {"$b ? 1 : hostf(1)", false}, {"$b ? 1 : ($i = 2)", true}, {"@C(a = $i++)", true},
      {"-$i", false},          {"$vi[$i = 0]", true}, {"Operate(\"1\")", true},
  };
  for (const auto& c : cases) {
    Expression e = CompileIn(env, c.text);
    // ASSERT rather than EXPECT, because the next line dereferences the root.
    ASSERT_NE(e.Root(), nullptr) << c.text;
    EXPECT_EQ(e.Root()->HasSideEffect(env), c.effect) << c.text;
  }
}

// Calls the rule functions directly, where a refusal is an exception rather than the null root
// seen through TypeOf.
TEST(ExprRules, RuleFunctionsThrowVariantExceptions) {
  const TypeSpec i(TypeKind::Int), f(TypeKind::Float), b(TypeKind::Bool), v(TypeKind::Variant);
  EXPECT_THROW(AdditionResultType(i, f), CException_Variant);
  EXPECT_THROW(LogicalResultType(i, i), CException_Variant);
  EXPECT_THROW(AssignmentResultType(TypeSpec(TypeKind::Void), i), CException_Variant);
  EXPECT_THROW(AssignmentResultType(TypeSpec(), i), CException_Variant);
  EXPECT_THROW(AssignmentResultType(v, TypeSpec(TypeKind::Void)), CException_Variant);
  EXPECT_EQ(AssignmentResultType(v, b).Kind(), TypeKind::Variant);
  TypeSpec marked = i;
  marked.SetLvalueMark(true);
  // Results are values: the left operand's mark must not carry over, or a sum could be assigned
  // to.
  EXPECT_FALSE(ArithmeticResultType(marked, i).HasLvalueMark());
  // Map value types widen to variant just as vector elements do, and the reverse throws.
  EXPECT_EQ(AssignmentResultType(TypeSpec::MapOf(i, v), TypeSpec::MapOf(i, f)).Kind(), TypeKind::Map);
  EXPECT_THROW(AssignmentResultType(TypeSpec::MapOf(i, f), TypeSpec::MapOf(i, v)), CException_Variant);
}

}  // namespace

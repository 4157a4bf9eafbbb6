/*
 * Exercises the operators and conversions of script values, building operands with one-letter
 * makers and comparing the text, payload or type of what comes back. Binary operators share one
 * signature, so the arithmetic and refusal tests run tables of cases through a function pointer.
 * Increments and compound assignments take the variable itself plus its type, so those tests also
 * read the variable afterwards. Operand types or divisors an operator does not accept must surface
 * as CException_Variant.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "ValuesTestSupport.h"
#include "script/values/CommandValue.h"
#include "script/values/Containers.h"
#include "script/values/Operators.h"

namespace {

Variant I(int32_t i) { return MakeIntValue(i); }
Variant F(double d) { return MakeNumberValue(d); }
// Takes percent units, not a fraction: P(50) prints as 50.0% and converts to the float 0.5.
Variant P(double d) { return MakePercentValue(d); }
Variant S(const char* s) { return MakeStringValue(s); }
Variant B(bool b) { return MakeBoolValue(b); }
Variant C(uint32_t c) { return MakeColorValue(c); }

using BinaryOp = Variant (*)(const Variant&, const Variant&);

// Int results keep the low 32 bits: 65536 * 65536 is 2^32, which leaves 0. Int division drops the
// fraction towards zero, so -7 / 2 is -3 and not -4. Percents combine as fractions: 50% * 50% is
// 0.5 * 0.5, or 25%, and 50% / 200% is 0.5 / 2, also 25%.
TEST(Operators, Arithmetic) {
  struct Case {
    BinaryOp op;
    Variant a, b;
    const char* text;
  } cases[] = {
      {OpAdd, I(2147483647), I(1), "-2147483648"},
      {OpSubtract, I(INT_MIN), I(1), "2147483647"},
      {OpMultiply, I(65536), I(65536), "0"},
      {OpDivide, I(-7), I(2), "-3"},
      {OpDivide, I(7), I(2), "3"},
      {OpDivide, I(INT_MIN), I(-1), "-2147483648"},  // wraps, no trap
      {OpAdd, S("ab"), S("cd"), "\"abcd\""},
      {OpMultiply, P(50), P(50), "25.0%"},
      {OpDivide, P(50), P(200), "25.0%"},
      {OpAdd, P(50), P(50), "100.0%"},
      {OpSubtract, F(0.5), F(0.25), "0.25"},
      {OpDivide, F(1), F(3), "0.33333333"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.op(c.a, c.b).ToString(), c.text) << c.a.ToString() << " " << c.b.ToString();
  EXPECT_EQ(OpAdd(I(1), I(2)).Type(), T(TypeKind::Int));
  EXPECT_EQ(OpMultiply(P(1), P(1)).Type(), T(TypeKind::Percent));
}

// Operands of different types are refused rather than promoted, even int with float. Operands of
// one type are refused where the operator does not cover that type, such as subtracting strings or
// adding bools. A zero divisor throws for int, float and percent, and -0.0 counts as zero.
TEST(Operators, RefusalsThrowVariantException) {
  struct Case {
    BinaryOp op;
    Variant a, b;
  } cases[] = {
      {OpSubtract, S("ab"), S("cd")},
      {OpLess, S("ab"), S("cd")},
      {OpMultiply, S("ab"), S("cd")},
      {OpAdd, I(1), F(1.0)},
      {OpEqual, B(true), I(1)},
      {OpAdd, P(50), F(0.5)},
      {OpAdd, C(1), C(2)},
      {OpLess, C(1), C(2)},
      {OpAdd, B(true), B(true)},
      {OpAnd, I(1), I(1)},
      {OpDivide, I(1), I(0)},
      {OpDivide, F(1), F(-0.0)},
      {OpDivide, P(1), P(0.0)},
      {OpEqual, Variant(ListOf(T(TypeKind::Int))), Variant(ListOf(T(TypeKind::Int)))},
      {OpEqual, Variant(T(TypeKind::Variant)), Variant(T(TypeKind::Variant))},
      {OpAdd, MakeCommandValue(CommandValue("A")), MakeCommandValue(CommandValue("A"))},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(c.op(c.a, c.b), CException_Variant) << c.a.ToString() << " " << c.b.ToString();
  }
  EXPECT_THROW(OpNot(I(1)), CException_Variant);
  EXPECT_THROW(OpNegate(S("a")), CException_Variant);
  EXPECT_THROW(OpPlus(B(true)), CException_Variant);
}

TEST(Operators, ComparisonsAndNearEquality) {
  // Equality has a tolerance but ordering has none, so this pair is both equal and less. Code must
  // not assume that the two exclude each other.
  EXPECT_TRUE(OpEqual(F(1.0), F(1.000000001)).BoolValue());
  EXPECT_TRUE(OpLess(F(1.0), F(1.000000001)).BoolValue());  // ordering is exact
  EXPECT_FALSE(OpEqual(F(1.0), F(1.0000001)).BoolValue());  // differ by exactly 2^-23
  // Single-precision values near 1e9 lie 64 apart, so both operands round to the same single and
  // compare equal.
  EXPECT_TRUE(OpEqual(F(1.0e9), F(1.0e9 + 1.0)).BoolValue());
  EXPECT_TRUE(OpEqual(P(50.0), P(50.0000001)).BoolValue());
  // NaN differs even from itself, and the ordering operators tried here answer false for it.
  // Greater-or-equal therefore cannot be computed as the negation of less.
  const Variant nan = F(std::nan(""));
  EXPECT_FALSE(OpEqual(nan, nan).BoolValue());
  EXPECT_TRUE(OpNotEqual(nan, nan).BoolValue());
  EXPECT_FALSE(OpLess(nan, F(1)).BoolValue());
  EXPECT_FALSE(OpGreaterEqual(nan, F(1)).BoolValue());
  EXPECT_FALSE(OpLessEqual(F(1), nan).BoolValue());
  EXPECT_TRUE(OpEqual(C(0x80FF0000u), C(0x80FF0000u)).BoolValue());
  // The two colours differ only in their top byte, which must count in the comparison.
  EXPECT_FALSE(OpEqual(C(0x80FF0000u), C(0x81FF0000u)).BoolValue());
  EXPECT_TRUE(OpEqual(S("ab"), S("ab")).BoolValue());
  // The explicit length 3 keeps the trailing zero byte in the string. Equality must compare
  // lengths too, since a comparison stopping at the first zero would call these equal.
  EXPECT_TRUE(OpNotEqual(S("ab"), MakeStringValue(std::string("ab\0", 3))).BoolValue());
  EXPECT_TRUE(OpGreater(I(2), I(-3)).BoolValue());
  EXPECT_TRUE(OpGreaterEqual(I(2), I(2)).BoolValue());
  EXPECT_TRUE(OpLessEqual(P(1), P(2)).BoolValue());
  CommandValue a("A");
  a.AddInt("x", 1);
  CommandValue b = a;
  EXPECT_TRUE(OpEqual(MakeCommandValue(a), MakeCommandValue(b)).BoolValue());
  b.AddInt("y", 1);
  EXPECT_TRUE(OpNotEqual(MakeCommandValue(a), MakeCommandValue(b)).BoolValue());
  EXPECT_TRUE(OpEqual(B(true), B(true)).BoolValue());
  EXPECT_EQ(OpEqual(I(1), I(1)).Type(), T(TypeKind::Bool));
}

TEST(Operators, LogicalAndUnary) {
  EXPECT_FALSE(OpNot(B(true)).BoolValue());
  EXPECT_TRUE(OpAnd(B(true), B(true)).BoolValue());
  EXPECT_FALSE(OpAnd(B(false), B(true)).BoolValue());
  EXPECT_TRUE(OpOr(B(false), B(true)).BoolValue());
  // The positive counterpart of INT_MIN does not fit in an int, so negation wraps back to INT_MIN.
  EXPECT_EQ(OpNegate(I(INT_MIN)).IntValue(), INT_MIN);
  EXPECT_EQ(OpNegate(I(5)).IntValue(), -5);
  EXPECT_EQ(OpNegate(P(5)).ToString(), "-5.0%");
  EXPECT_EQ(OpPlus(F(2.5)).ToString(), "2.5");
  EXPECT_EQ(OpPlus(I(3)).Type(), T(TypeKind::Int));
}

// Post forms return the value from before the change and pre forms the value after it. The steps
// share x, so their order matters: it goes 5, 6, 7, 6, 5.
TEST(Operators, IncrementsChangeTheVariable) {
  const TypeSpec intType(TypeKind::Int);
  Variant x = I(5);
  EXPECT_EQ(OpPostIncrement(intType, x).IntValue(), 5);
  EXPECT_EQ(x.IntValue(), 6);
  EXPECT_EQ(OpPreIncrement(intType, x).IntValue(), 7);
  EXPECT_EQ(x.IntValue(), 7);
  EXPECT_EQ(OpPreDecrement(intType, x).IntValue(), 6);
  EXPECT_EQ(OpPostDecrement(intType, x).IntValue(), 6);
  EXPECT_EQ(x.IntValue(), 5);
  Variant big = I(INT_MAX);
  EXPECT_EQ(OpPreIncrement(intType, big).IntValue(), INT_MIN);
  Variant pct = P(50);
  OpPostIncrement(T(TypeKind::Percent), pct);
  // One step on a percent is one percentage point, not 1.0 as a fraction, which would give 150%.
  EXPECT_EQ(pct.ToString(), "51.0%");
  Variant f = F(0.5);
  EXPECT_EQ(OpPreDecrement(T(TypeKind::Float), f).ToString(), "-0.5");
  Variant s = S("a");
  EXPECT_THROW(OpPreIncrement(T(TypeKind::String), s), CException_Variant);
  Variant b = B(true);
  EXPECT_THROW(OpPostIncrement(T(TypeKind::Bool), b), CException_Variant);
  // A refused increment must leave the variable as it was.
  EXPECT_EQ(b.BoolByte(), 1);
}

// Each operator both stores the result in the variable and returns it. Later lines build on the
// stored value: x goes from 7 to 21 and then -1, while p goes from 50% to 25% and back to 50%.
TEST(Operators, CompoundAssignments) {
  Variant s = S("a");
  Variant r = OpAddAssign(T(TypeKind::String), s, S("b"));
  EXPECT_EQ(r.Text(), "ab");
  EXPECT_EQ(s.Text(), "ab");
  Variant x = I(7);
  EXPECT_THROW(OpDivideAssign(T(TypeKind::Int), x, I(0)), CException_Variant);
  // The division throws before anything is stored, so x still holds 7.
  EXPECT_EQ(x.IntValue(), 7);
  EXPECT_THROW(OpAddAssign(T(TypeKind::Int), x, F(1)), CException_Variant);
  EXPECT_EQ(x.IntValue(), 7);
  EXPECT_EQ(OpMultiplyAssign(T(TypeKind::Int), x, I(3)).IntValue(), 21);
  EXPECT_EQ(OpSubtractAssign(T(TypeKind::Int), x, I(22)).IntValue(), -1);
  Variant min = I(INT_MIN);
  EXPECT_EQ(OpDivideAssign(T(TypeKind::Int), min, I(-1)).IntValue(), INT_MIN);
  Variant p = P(50);
  EXPECT_EQ(OpMultiplyAssign(T(TypeKind::Percent), p, P(50)).ToString(), "25.0%");
  EXPECT_EQ(OpDivideAssign(T(TypeKind::Percent), p, P(50)).ToString(), "50.0%");
  EXPECT_THROW(OpDivideAssign(T(TypeKind::Percent), p, P(0)), CException_Variant);
  Variant f = F(1);
  EXPECT_EQ(OpAddAssign(T(TypeKind::Float), f, F(0.25)).ToString(), "1.25");
  EXPECT_THROW(OpSubtractAssign(T(TypeKind::String), s, S("b")), CException_Variant);
  Variant c = C(1);
  EXPECT_THROW(OpAddAssign(T(TypeKind::Color), c, C(1)), CException_Variant);
}

TEST(Operators, WrappingHelpers) {
  // Plain C++ division of INT_MIN by -1 is undefined because the quotient does not fit, so the
  // helper has to give the wrapped result itself.
  EXPECT_EQ(WrappingDivide(INT_MIN, -1), INT_MIN);
  EXPECT_EQ(WrappingRemainder(INT_MIN, -1), 0);
  // The remainder takes the sign of the dividend, matching division towards zero: -7 is -3 * 2 -
  // 1.
  EXPECT_EQ(WrappingRemainder(-7, 2), -1);
  EXPECT_EQ(WrappingMultiply(INT_MIN, -1), INT_MIN);
  EXPECT_TRUE(NearlyEqualAsSingle(1.0, 1.000000001));
  EXPECT_FALSE(NearlyEqualAsSingle(1.0, 1.0000001));
}

TEST(Conversions, Table) {
  struct Case {
    Variant value;
    const char* text;
  } cases[] = {
      {F(2.9).ToInt(), "2"},
      {F(-2.9).ToInt(), "-2"},
      {P(150).ToInt(), "1"},
      {B(true).ToInt(), "1"},
      {P(50).ToFloat(), "0.5"},
      {I(3).ToFloat(), "3.0"},
      {B(false).ToFloat(), "0.0"},
      {F(0.25).ToPercent(), "25.0%"},
      {I(3).ToPercent(), "300.0%"},
      {B(true).ToPercent(), "100.0%"},
      {I(0).ToBool(), "false"},
      {I(-5).ToBool(), "true"},
      {F(0.0).ToBool(), "false"},
      {F(-0.0).ToBool(), "false"},
      {F(std::nan("")).ToBool(), "true"},
      {P(0.5).ToBool(), "true"},
      {B(true).ToBool(), "true"},
      {I(7).ToInt(), "7"},
      // No trap for values outside the int range or NaN.
      {F(1e20).ToInt(), "2147483647"},
      {F(-1e20).ToInt(), "-2147483648"},
      {F(std::nan("")).ToInt(), "0"},
  };
  // The conversions already ran while the table was being built, so this loop only compares their
  // text.
  for (const Case& c : cases) EXPECT_EQ(c.value.ToString(), c.text);
  EXPECT_EQ(F(2.9).ToInt().Type(), T(TypeKind::Int));
  // Strings are never parsed here: even "12" and "true" are refused.
  EXPECT_THROW(S("12").ToInt(), CException_Variant);
  EXPECT_THROW(S("true").ToBool(), CException_Variant);
  EXPECT_THROW(C(1).ToFloat(), CException_Variant);
  EXPECT_THROW(I(255).ToColor(), CException_Variant);
  EXPECT_THROW(S("@A()").ToCommand(), CException_Variant);
  EXPECT_THROW(Variant(ListOf(T(TypeKind::Int))).ToInt(), CException_Variant);
  EXPECT_THROW(MakeCommandValue(CommandValue("A")).ToBool(), CException_Variant);
}

TEST(Conversions, CopiesAreIndependent) {
  Variant colour = C(0x11223344u);
  Variant copy = colour.ToColor();
  copy.SetColor(0);
  EXPECT_EQ(colour.ColorValue(), 0x11223344u);
  CommandValue a("A");
  a.AddInt("x", 1);
  Variant command = MakeCommandValue(a);
  Variant commandCopy = command.ToCommand();
  // The change goes through the pointer to the copy's command; if both values shared one command,
  // y would show up in the original too.
  commandCopy.Command()->AddInt("y", 2);
  EXPECT_EQ(command.ToString(), "@A(x=1)");
  EXPECT_EQ(commandCopy.ToString(), "@A(x=1, y=2)");
}

}  // namespace

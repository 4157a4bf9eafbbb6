/*
 * Computes the script operators on Variant values. A binary operator first has both types
 * compared, then switches on the left operand's kind, computes on the payloads and wraps the
 * result in a new Variant. The stepping and compound forms switch on the declared type instead,
 * check that the stored value still has that kind, and change it in place. Both groups share the
 * wrapping integer helpers, the zero test for divisors and the string length check. Kinds without
 * a case end in a throw, and operands are checked before a result is stored.
 */
#include "script/values/Operators.h"

#include <cmath>

#include "script/values/ScriptType.h"
#include "script/values/ValueLimits.h"

// The header's extern declarations give these const arrays external linkage; without that include
// each would be local to this file and users elsewhere would not link.
const char kCauseDivisionByZero[] = "0 で除算しました";
const char kCauseIndexOutOfRange[] = "配列の範囲外を参照しました";
const char kCauseUnconvertible[] = "変換できない種類の値を変換しようとしました";

namespace {
// Report site of this file (source file kSourceVariant): ours, a string
// past the limit of ValueLimits.h.
constexpr int kLineStringTooLong = 501;
}  // namespace

// Signed overflow is undefined in C++, so the sum is taken on unsigned values, modulo 2^32, and
// converted back: 2147483647 + 1 gives -2147483648.
int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrappingSubtract(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t WrappingMultiply(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// The smallest int has no positive counterpart and comes back unchanged: 0 - 2^31 modulo 2^32 is
// 2^31 again.
int32_t WrappingNegate(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// Precondition: b is not 0. OpDivide and OpDivideAssign test for that before they call. The
// quotient drops its fraction, so -7 / 2 gives -3.
int32_t WrappingDivide(int32_t a, int32_t b) {
  if (b == -1) return WrappingNegate(a);  // INT_MIN / -1 would trap
  return a / b;
}
int32_t WrappingRemainder(int32_t a, int32_t b) {
  // The smallest int % -1 is undefined just as the division is, and the remainder by -1 is 0 for
  // every a. Otherwise the result takes the sign of a: -7 % 2 gives -1.
  if (b == -1) return 0;
  return a % b;
}

// The threshold is absolute, not relative. 1.0 and 1.0 + 2^-23 differ by exactly the threshold and
// are unequal, so from magnitude 1 upward only values that round to the same float match. 16777216
// and 16777217 do: both become the float 16777216.
bool NearlyEqualAsSingle(double a, double b) {
  const float fa = static_cast<float>(a);
  const float fb = static_cast<float>(b);
  if (std::isnan(fa) || std::isnan(fb)) return false;
  // The difference of two floats is exact in double precision wherever it
  // can come near the threshold.
  return std::fabs(static_cast<double>(fa) - static_cast<double>(fb)) < 1.1920928955078125e-07;
}

int32_t TruncateToInt(double d) {
  // A NaN fails both range tests below and would reach the cast, where converting it is undefined.
  if (std::isnan(d)) return 0;
  // The range tests also catch the infinities. They must precede the cast, which is defined only
  // when the truncated value fits: 2147483646.9 passes through and gives 2147483646.
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

namespace {

// Compares the whole types, not just the kinds. After it the operators may switch on a's kind
// alone and read b through the same accessor.
void RequireSameType(const Variant& a, const Variant& b) {
  if (a.Type() != b.Type()) throw CException_Variant();
}

// Negative zero compares equal to 0.0 and so counts as a zero divisor too; a NaN does not.
bool IsZeroNumber(double d) { return d == 0.0; }

}  // namespace

Variant OpAdd(const Variant& a, const Variant& b) {
  RequireSameType(a, b);
  switch (a.Kind()) {
    case TypeKind::Int: return MakeIntValue(WrappingAdd(a.IntValue(), b.IntValue()));
    case TypeKind::Float: return MakeNumberValue(a.NumberValue() + b.NumberValue());
    case TypeKind::Percent: return MakePercentValue(a.NumberValue() + b.NumberValue());
    case TypeKind::String:
      // The joined length is checked before the concatenation, so the check needs only the two
      // sizes and no oversized text is built first.
      CheckStringBytes(a.Text().size() + b.Text().size(), kSourceVariant, kLineStringTooLong);
      return MakeStringValue(a.Text() + b.Text());
    default: throw CException_Variant();
  }
}

Variant OpSubtract(const Variant& a, const Variant& b) {
  RequireSameType(a, b);
  switch (a.Kind()) {
    case TypeKind::Int: return MakeIntValue(WrappingSubtract(a.IntValue(), b.IntValue()));
    case TypeKind::Float: return MakeNumberValue(a.NumberValue() - b.NumberValue());
    case TypeKind::Percent: return MakePercentValue(a.NumberValue() - b.NumberValue());
    default: throw CException_Variant();
  }
}

Variant OpMultiply(const Variant& a, const Variant& b) {
  RequireSameType(a, b);
  switch (a.Kind()) {
    case TypeKind::Int: return MakeIntValue(WrappingMultiply(a.IntValue(), b.IntValue()));
    case TypeKind::Float: return MakeNumberValue(a.NumberValue() * b.NumberValue());
    // Percents are held in points, so the product is scaled back by 0.01: 50% * 20% is 50 * 20 *
    // 0.01 = 10, that is 10%.
    case TypeKind::Percent: return MakePercentValue(a.NumberValue() * b.NumberValue() * 0.01);
    default: throw CException_Variant();
  }
}

Variant OpDivide(const Variant& a, const Variant& b) {
  RequireSameType(a, b);
  switch (a.Kind()) {
    case TypeKind::Int:
      // The test must come before WrappingDivide, which does not handle a zero divisor.
      if (b.IntValue() == 0) throw CException_Variant(kCauseDivisionByZero);
      return MakeIntValue(WrappingDivide(a.IntValue(), b.IntValue()));
    case TypeKind::Float:
      if (IsZeroNumber(b.NumberValue())) throw CException_Variant(kCauseDivisionByZero);
      return MakeNumberValue(a.NumberValue() / b.NumberValue());
    case TypeKind::Percent:
      if (IsZeroNumber(b.NumberValue())) throw CException_Variant(kCauseDivisionByZero);
      // The quotient of two percents is a plain ratio, and times 100 it is in points again: 10% /
      // 20% is 10 / 20 * 100 = 50%.
      return MakePercentValue(a.NumberValue() / b.NumberValue() * 100.0);
    default: throw CException_Variant();
  }
}

namespace {
// Serves both == and !=. Operands of different types throw here instead of comparing unequal, and
// so do kinds without a case.
bool EqualForOperator(const Variant& a, const Variant& b) {
  RequireSameType(a, b);
  switch (a.Kind()) {
    case TypeKind::Bool: return a.BoolByte() == b.BoolByte();
    case TypeKind::Int: return a.IntValue() == b.IntValue();
    case TypeKind::Float:
    case TypeKind::Percent: return NearlyEqualAsSingle(a.NumberValue(), b.NumberValue());
    case TypeKind::Color: return a.ColorValue() == b.ColorValue();
    case TypeKind::String: return a.Text() == b.Text();
    case TypeKind::Command: return VariantEquals(a, b);
    default: throw CException_Variant();
  }
}

// -1, 0, 1 for ordered numbers; 2 when a NaN makes them unordered.
enum class Order { Less, Equal, Greater, Unordered };
// Compares exactly, unlike EqualForOperator. For 1.0 and 1.00000001 the order is Less, while ==
// also holds because both round to the same float.
Order OrderNumbers(const Variant& a, const Variant& b) {
  RequireSameType(a, b);
  switch (a.Kind()) {
    case TypeKind::Int: {
      const int32_t x = a.IntValue(), y = b.IntValue();
      return x < y ? Order::Less : (x > y ? Order::Greater : Order::Equal);
    }
    case TypeKind::Float:
    case TypeKind::Percent: {
      const double x = a.NumberValue(), y = b.NumberValue();
      if (x < y) return Order::Less;
      if (x > y) return Order::Greater;
      if (x == y) return Order::Equal;
      // Reached only when at least one side is a NaN, since all three comparisons above are then
      // false.
      return Order::Unordered;
    }
    default: throw CException_Variant();
  }
}
}  // namespace

Variant OpEqual(const Variant& a, const Variant& b) { return MakeBoolValue(EqualForOperator(a, b)); }
// The plain negation of ==, so a NaN is unequal to everything, itself included.
Variant OpNotEqual(const Variant& a, const Variant& b) { return MakeBoolValue(!EqualForOperator(a, b)); }
Variant OpGreater(const Variant& a, const Variant& b) { return MakeBoolValue(OrderNumbers(a, b) == Order::Greater); }
Variant OpLess(const Variant& a, const Variant& b) { return MakeBoolValue(OrderNumbers(a, b) == Order::Less); }
// Names the two accepted orders instead of testing for "not Less", which would make a comparison
// with a NaN true.
Variant OpGreaterEqual(const Variant& a, const Variant& b) {
  const Order o = OrderNumbers(a, b);
  return MakeBoolValue(o == Order::Greater || o == Order::Equal);
}
Variant OpLessEqual(const Variant& a, const Variant& b) {
  const Order o = OrderNumbers(a, b);
  return MakeBoolValue(o == Order::Less || o == Order::Equal);
}

Variant OpAnd(const Variant& a, const Variant& b) {
  RequireSameType(a, b);
  // Equal types are not enough: two ints pass the check above and are refused here, as numbers
  // have no truth value for this operator.
  if (a.Kind() != TypeKind::Bool) throw CException_Variant();
  return MakeBoolValue(a.BoolByte() != 0 && b.BoolByte() != 0);
}

Variant OpOr(const Variant& a, const Variant& b) {
  RequireSameType(a, b);
  if (a.Kind() != TypeKind::Bool) throw CException_Variant();
  return MakeBoolValue(a.BoolByte() != 0 || b.BoolByte() != 0);
}

Variant OpNot(const Variant& a) {
  if (a.Kind() != TypeKind::Bool) throw CException_Variant();
  return MakeBoolValue(a.BoolByte() == 0);
}

Variant OpPlus(const Variant& a) {
  switch (a.Kind()) {
    case TypeKind::Int: return MakeIntValue(a.IntValue());
    case TypeKind::Float: return MakeNumberValue(a.NumberValue());
    case TypeKind::Percent: return MakePercentValue(a.NumberValue());
    default: throw CException_Variant();
  }
}

Variant OpNegate(const Variant& a) {
  switch (a.Kind()) {
    // Wraps like the other integer operators, so negating the smallest int gives the smallest int.
    case TypeKind::Int: return MakeIntValue(WrappingNegate(a.IntValue()));
    case TypeKind::Float: return MakeNumberValue(-a.NumberValue());
    case TypeKind::Percent: return MakePercentValue(-a.NumberValue());
    default: throw CException_Variant();
  }
}

namespace {

// The stored value must hold a number of the declared kind; a place whose
// value went astray is refused rather than read as the wrong payload.
void RequireStoredKind(const TypeSpec& declared, const Variant& value) {
  if (value.Kind() != declared.Kind()) throw CException_Variant();
}

// Adds step (+1 or -1) to the stored number; returns the old or new number.
Variant StepNumber(const TypeSpec& declared, Variant& value, int step, bool returnOld) {
  // The declared kind picks the case, so a kind that cannot be stepped is refused before the
  // stored value is looked at.
  switch (declared.Kind()) {
    case TypeKind::Int: {
      RequireStoredKind(declared, value);
      const int32_t old = value.IntValue();
      // A step of -1 goes through the same addition: as unsigned it is 2^32 - 1, so the smallest
      // int steps down to 2147483647.
      const int32_t now = WrappingAdd(old, step);
      value.SetInt(now);
      return MakeIntValue(returnOld ? old : now);
    }
    case TypeKind::Float: {
      RequireStoredKind(declared, value);
      const double old = value.NumberValue();
      const double now = old + step;
      value.SetNumber(now);
      return MakeNumberValue(returnOld ? old : now);
    }
    case TypeKind::Percent: {
      // One percent point, not one hundred.
      RequireStoredKind(declared, value);
      const double old = value.NumberValue();
      const double now = old + step;
      value.SetPercent(now);
      return MakePercentValue(returnOld ? old : now);
    }
    default: throw CException_Variant();
  }
}

}  // namespace

// With 5 stored, ++x and x++ both leave 6 in place; the last argument decides whether 6 or the old
// 5 is returned.
Variant OpPreIncrement(const TypeSpec& declared, Variant& value) { return StepNumber(declared, value, 1, false); }
Variant OpPreDecrement(const TypeSpec& declared, Variant& value) { return StepNumber(declared, value, -1, false); }
Variant OpPostIncrement(const TypeSpec& declared, Variant& value) { return StepNumber(declared, value, 1, true); }
Variant OpPostDecrement(const TypeSpec& declared, Variant& value) { return StepNumber(declared, value, -1, true); }

Variant OpAddAssign(const TypeSpec& declared, Variant& value, const Variant& right) {
  AddAssignInPlace(declared, value, right);
  // Returning value copies it, for a string the whole text; a caller that drops the result can use
  // AddAssignInPlace directly.
  return value;
}

void AddAssignInPlace(const TypeSpec& declared, Variant& value, const Variant& right) {
  // The right side is held against the declared type; the stored value is checked separately in
  // each case. Both checks come before the write, so a refusal leaves the variable as it was.
  if (declared != right.Type()) throw CException_Variant();
  switch (declared.Kind()) {
    case TypeKind::Int:
      RequireStoredKind(declared, value);
      value.SetInt(WrappingAdd(value.IntValue(), right.IntValue()));
      break;
    case TypeKind::Float:
      RequireStoredKind(declared, value);
      value.SetNumber(value.NumberValue() + right.NumberValue());
      break;
    case TypeKind::Percent:
      RequireStoredKind(declared, value);
      value.SetPercent(value.NumberValue() + right.NumberValue());
      break;
    case TypeKind::String:
      RequireStoredKind(declared, value);
      // Must stay ahead of the append, which changes the stored text itself rather than a copy.
      CheckStringBytes(value.Text().size() + right.Text().size(), kSourceVariant, kLineStringTooLong);
      // Appending a string to itself is allowed by std::string, so right may be the very value
      // being changed.
      value.MutableText() += right.Text();
      break;
    default: throw CException_Variant();
  }
}

Variant OpSubtractAssign(const TypeSpec& declared, Variant& value, const Variant& right) {
  if (declared != right.Type()) throw CException_Variant();
  switch (declared.Kind()) {
    case TypeKind::Int:
      RequireStoredKind(declared, value);
      value.SetInt(WrappingSubtract(value.IntValue(), right.IntValue()));
      break;
    case TypeKind::Float:
      RequireStoredKind(declared, value);
      value.SetNumber(value.NumberValue() - right.NumberValue());
      break;
    case TypeKind::Percent:
      RequireStoredKind(declared, value);
      value.SetPercent(value.NumberValue() - right.NumberValue());
      break;
    // Strings land here too: += has a string case, -= has none.
    default: throw CException_Variant();
  }
  return value;
}

Variant OpMultiplyAssign(const TypeSpec& declared, Variant& value, const Variant& right) {
  if (declared != right.Type()) throw CException_Variant();
  switch (declared.Kind()) {
    case TypeKind::Int:
      RequireStoredKind(declared, value);
      value.SetInt(WrappingMultiply(value.IntValue(), right.IntValue()));
      break;
    case TypeKind::Float:
      RequireStoredKind(declared, value);
      value.SetNumber(value.NumberValue() * right.NumberValue());
      break;
    case TypeKind::Percent:
      RequireStoredKind(declared, value);
      // The same formula as in OpMultiply, so x *= r and x = x * r agree: 50 stored and 20 on the
      // right leave 10.
      value.SetPercent(value.NumberValue() * right.NumberValue() * 0.01);
      break;
    default: throw CException_Variant();
  }
  return value;
}

Variant OpDivideAssign(const TypeSpec& declared, Variant& value, const Variant& right) {
  if (declared != right.Type()) throw CException_Variant();
  switch (declared.Kind()) {
    case TypeKind::Int:
      RequireStoredKind(declared, value);
      // Thrown before SetInt, so the variable keeps its old value after a division by zero. As the
      // stored kind is checked first, a mismatch there is reported with the empty message even
      // when the divisor is 0.
      if (right.IntValue() == 0) throw CException_Variant(kCauseDivisionByZero);
      value.SetInt(WrappingDivide(value.IntValue(), right.IntValue()));
      break;
    case TypeKind::Float:
      RequireStoredKind(declared, value);
      if (IsZeroNumber(right.NumberValue())) throw CException_Variant(kCauseDivisionByZero);
      value.SetNumber(value.NumberValue() / right.NumberValue());
      break;
    case TypeKind::Percent:
      RequireStoredKind(declared, value);
      if (IsZeroNumber(right.NumberValue())) throw CException_Variant(kCauseDivisionByZero);
      // Scaled as in OpDivide: 10 stored and 20 on the right leave 50.
      value.SetPercent(value.NumberValue() / right.NumberValue() * 100.0);
      break;
    default: throw CException_Variant();
  }
  return value;
}

#pragma once
// The operators of the object script language over script values. The
// language is strictly typed: both operands of a binary operator must have
// equal types and each operator takes a short list of kinds; anything else
// throws CException_Variant (a division by zero tells its cause, the rest an
// empty message). Integer arithmetic wraps.

#include <cstdint>

#include "script/values/Variant.h"

// The causes a value operation's exception tells (the script machine adds
// where the script was when it failed).
extern const char kCauseDivisionByZero[];
// An element of a vector read or stored at an index below 0 or past its
// end.
extern const char kCauseIndexOutOfRange[];
extern const char kCauseUnconvertible[];

// a + b, a - b, a * b, a / b.
Variant OpAdd(const Variant& a, const Variant& b);
Variant OpSubtract(const Variant& a, const Variant& b);
Variant OpMultiply(const Variant& a, const Variant& b);
Variant OpDivide(const Variant& a, const Variant& b);
// a == b, a != b (floats and percents: near-equality in single precision).
Variant OpEqual(const Variant& a, const Variant& b);
Variant OpNotEqual(const Variant& a, const Variant& b);
// a > b, a < b, a >= b, a <= b (numbers only; false with a NaN).
Variant OpGreater(const Variant& a, const Variant& b);
Variant OpLess(const Variant& a, const Variant& b);
Variant OpGreaterEqual(const Variant& a, const Variant& b);
Variant OpLessEqual(const Variant& a, const Variant& b);
// a && b, a || b (both operands already evaluated).
Variant OpAnd(const Variant& a, const Variant& b);
Variant OpOr(const Variant& a, const Variant& b);
// !a, +a, -a.
Variant OpNot(const Variant& a);
Variant OpPlus(const Variant& a);
Variant OpNegate(const Variant& a);

// ++x, --x, x++, x--: declared is the declared type of the operand (its
// evaluation result's type), value the stored value, changed in place. The
// result is a new value of the declared kind.
Variant OpPreIncrement(const TypeSpec& declared, Variant& value);
Variant OpPreDecrement(const TypeSpec& declared, Variant& value);
Variant OpPostIncrement(const TypeSpec& declared, Variant& value);
Variant OpPostDecrement(const TypeSpec& declared, Variant& value);
// x += r, x -= r, x *= r, x /= r: the stored value changes in place; the
// result is a copy of it afterwards.
Variant OpAddAssign(const TypeSpec& declared, Variant& value, const Variant& right);
// OpAddAssign without the copy (a string grows at its end: appending is
// amortised constant in the stored length).
void AddAssignInPlace(const TypeSpec& declared, Variant& value, const Variant& right);
Variant OpSubtractAssign(const TypeSpec& declared, Variant& value, const Variant& right);
Variant OpMultiplyAssign(const TypeSpec& declared, Variant& value, const Variant& right);
Variant OpDivideAssign(const TypeSpec& declared, Variant& value, const Variant& right);

// Two's-complement helpers shared with the built-ins.
int32_t WrappingAdd(int32_t a, int32_t b);
int32_t WrappingSubtract(int32_t a, int32_t b);
int32_t WrappingMultiply(int32_t a, int32_t b);
int32_t WrappingNegate(int32_t a);
// Truncating division and remainder; the divisor is not 0. The smallest int
// divided by -1 gives the smallest int, its remainder 0 (no trap).
int32_t WrappingDivide(int32_t a, int32_t b);
int32_t WrappingRemainder(int32_t a, int32_t b);
// Both rounded to single precision, then |a - b| < 2^-23; false with a NaN.
bool NearlyEqualAsSingle(double a, double b);
// Truncation toward zero into 32 bits: a NaN gives 0, values beyond the
// range give the nearest end.
int32_t TruncateToInt(double d);

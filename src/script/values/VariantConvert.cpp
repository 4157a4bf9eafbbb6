// The kind conversions of the built-ins Bool, Int, Float, Percent, Color and
// Command. Strings are never parsed.
#include <cmath>

#include "script/values/CommandValue.h"
#include "script/values/Operators.h"
#include "script/values/Variant.h"

// A value already of the wanted kind comes back as a copy of itself; the other convertible kinds
// go through a maker, which builds a new plain value. The conversions below work the same way.
Variant Variant::ToBool() const {
  switch (Kind()) {
    case TypeKind::Bool: return *this;
    case TypeKind::Int: return MakeBoolValue(payload_.i != 0);
    // An IEEE test: 0.0 and -0.0 are false, a NaN is true.
    case TypeKind::Float:
    case TypeKind::Percent: return MakeBoolValue(payload_.d != 0.0);
    default: throw CException_Variant(kCauseUnconvertible);
  }
}

Variant Variant::ToInt() const {
  switch (Kind()) {
    case TypeKind::Bool: return MakeIntValue(payload_.b != 0 ? 1 : 0);
    case TypeKind::Int: return *this;
    case TypeKind::Float: return MakeIntValue(TruncateToInt(payload_.d));
    // A percent payload holds a hundred times the number it stands for, so it is scaled before the
    // cut: 250 percent reaches TruncateToInt as 2.5, not 250.
    case TypeKind::Percent: return MakeIntValue(TruncateToInt(payload_.d * 0.01));
    default: throw CException_Variant(kCauseUnconvertible);
  }
}

Variant Variant::ToFloat() const {
  switch (Kind()) {
    case TypeKind::Bool: return MakeNumberValue(payload_.b != 0 ? 1.0 : 0.0);
    // Exact for every int, since a double holds all 32-bit integers.
    case TypeKind::Int: return MakeNumberValue(static_cast<double>(payload_.i));
    case TypeKind::Float: return *this;
    case TypeKind::Percent: return MakeNumberValue(payload_.d * 0.01);
    default: throw CException_Variant(kCauseUnconvertible);
  }
}

Variant Variant::ToPercent() const {
  switch (Kind()) {
    case TypeKind::Bool: return MakePercentValue(payload_.b != 0 ? 100.0 : 0.0);
    // Widened before the multiplication, because the product can leave the int range: 30000000
    // becomes 3000000000 percent.
    case TypeKind::Int: return MakePercentValue(static_cast<double>(payload_.i) * 100.0);
    case TypeKind::Float: return MakePercentValue(payload_.d * 100.0);
    case TypeKind::Percent: return *this;
    default: throw CException_Variant(kCauseUnconvertible);
  }
}

// No number converts to a color, so any other kind throws.
Variant Variant::ToColor() const {
  if (Kind() != TypeKind::Color) throw CException_Variant(kCauseUnconvertible);
  return *this;
}

Variant Variant::ToCommand() const {
  if (Kind() != TypeKind::Command) throw CException_Variant(kCauseUnconvertible);
  return *this;
}

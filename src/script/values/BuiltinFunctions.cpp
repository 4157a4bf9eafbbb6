/*
 * Supplies the functions that script expressions can call. Plain number functions sit in one
 * constant table, which can be queried by name for direct calls and is also wrapped into the
 * function map, so both routes run the same code. The other functions are added to the map
 * directly. An entry in the map pairs a check of the argument types with a call on Variants, and
 * the call trusts that check for the number and kinds of its arguments. The random generator, its
 * seeded flag, the clock source and the nesting count of Operate are shared by the whole process.
 */
#include "script/values/BuiltinFunctions.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <memory>

#include "core/Error.h"
#include "core/NowMs.h"
#include "core/String.h"
#include "platform/Clock.h"
#include "script/values/Expression.h"
#include "script/values/Operators.h"
#include "script/values/ScriptEnvironment.h"
#include "script/values/ValueLimits.h"

namespace {

enum : int {
  kLineOperateCompile = 401,
  kLineOperateEmpty = 402,
  kLineOperateNesting = 403,
  kLineReplaceTooLong = 501,  // ours: a result past the limit of ValueLimits.h
};

// The length of ReplaceAll's result, found without building it.
size_t ReplacedLength(const std::string& text, const std::string& from, const std::string& to) {
  const size_t n = from.size();
  // A replacement that is no longer than the searched text cannot make the result grow, so the
  // original size serves as an upper bound without counting.
  if (n == 0 || n > text.size() || to.size() <= n) return text.size();
  size_t found = 0;
  for (size_t i = 0; i + n <= text.size();) {
    if (text[i] == from[0] && text.compare(i, n, from) == 0) {
      ++found;
      i += n;
    } else {
      // A two-byte Shift-JIS character is stepped over whole, so its second byte, which may equal
      // an ASCII character such as a backslash, is not taken for the start of a match. A lead byte
      // at the very end counts as one.
      i += IsSjisLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
  }
  // Replacing "-" by "--" in "a-b-c" finds 2 matches, giving 5 + 2 * (2 - 1) = 7.
  return text.size() + found * (to.size() - n);
}

MersenneTwister g_random;
bool g_randomSeeded = false;
LocalTimeSource g_timeSource = nullptr;
int g_operateNesting = 0;

// The fields are passed on without adjustment, so they have to follow std::tm already: the offsets
// given to AddTime are added on that assumption.
bool SystemLocalTime(std::tm& out) {
  platform::LocalTimeFields f;
  if (!platform::LocalTimeNow(f)) return false;
  out = std::tm{};
  out.tm_sec = f.sec;
  out.tm_min = f.min;
  out.tm_hour = f.hour;
  out.tm_mday = f.mday;
  out.tm_mon = f.mon;
  out.tm_year = f.year;
  out.tm_wday = f.wday;
  out.tm_yday = f.yday;
  out.tm_isdst = f.isdst;
  return true;
}

int TimeField(int std::tm::*field, int offset) {
  std::tm t{};
  const bool ok = g_timeSource != nullptr ? g_timeSource(t) : SystemLocalTime(t);
  // A failed clock gives a bare 0 without the offset, so the month reads 0, a value no real month
  // has. Otherwise a tm_mon of 4 with offset 1 gives 5 for May.
  if (!ok) return 0;
  return t.*field + offset;
}

uint32_t PackRgb(uint32_t high, int r, int g, int b) {
  // ((high shifted left 8, OR r) shifted left 8, OR g) shifted left 8, OR b,
  // in 32-bit arithmetic: an out-of-range component spills into the next.
  uint32_t w = high;
  // With high 0xFFFFFFFF and the components 1, 2, 3 the word goes 0xFFFFFF01, 0xFFFF0102,
  // 0xFF010203: only the lowest byte of high survives, as alpha. A green of 256 would set the
  // lowest bit of red.
  w = (w << 8) | static_cast<uint32_t>(r);
  w = (w << 8) | static_cast<uint32_t>(g);
  w = (w << 8) | static_cast<uint32_t>(b);
  return w;
}

using Args = std::vector<Variant>;
using Types = std::vector<TypeSpec>;

// Wraps one function for the map. The first lambda checks the argument types and names the result
// type; the second does the work and may index its arguments without checks, because a wrong count
// or kind has been refused by the first.
void Add(FunctionMap& map, const char* name, std::initializer_list<int> kinds, int32_t resultKind, bool sideEffect,
         LambdaFunction::CallFn call) {
  // Copied into a vector because the array behind an initializer_list ends with the call, while
  // the lambda lives on in the map.
  std::vector<int> k(kinds);
  map.Add(name, std::make_unique<LambdaFunction>(
                    [k, resultKind](const Types& types, const TypeSpec*) {
                      size_t i = 0;
                      for (int kind : k) {
                        if (i >= types.size()) throw CException_Operate();
                        // A parameter of kind Variant takes an argument of any type; the others
                        // must match their kind.
                        if (kind != TypeKind::Variant && !types[i].IsPlain(kind)) throw CException_Operate();
                        ++i;
                      }
                      if (types.size() > i) throw CException_Operate();
                      return TypeSpec(resultKind);
                    },
                    sideEffect, std::move(call)));
}

void AddFloat1(FunctionMap& map, const char* name, double (*f)(double)) {
  Add(map, name, {TypeKind::Float}, TypeKind::Float, false,
      [f](void*, const Args& a) { return MakeNumberValue(f(a[0].NumberValue())); });
}

void AddFloat2(FunctionMap& map, const char* name, double (*f)(double, double)) {
  Add(map, name, {TypeKind::Float, TypeKind::Float}, TypeKind::Float, false,
      [f](void*, const Args& a) { return MakeNumberValue(f(a[0].NumberValue(), a[1].NumberValue())); });
}

void AddKindTest(FunctionMap& map, const char* name, int32_t kind) {
  Add(map, name, {TypeKind::Variant}, TypeKind::Bool, false,
      [kind](void*, const Args& a) { return MakeBoolValue(a[0].Kind() == kind); });
}

void AddTime(FunctionMap& map, const char* name, int std::tm::*field, int offset) {
  // The lambda keeps only the field and offset, so the clock is read at each call and not at
  // registration.
  Add(map, name, {}, TypeKind::Int, false,
      [field, offset](void*, const Args&) { return MakeIntValue(TimeField(field, offset)); });
}

// Compiles the text as an expression and evaluates it in the calling environment. The owner
// pointer is cast unchecked, so the map's caller has to pass a ScriptEnvironment.
Variant Operate(void* owner, const std::string& text) {
  ScriptEnvironment& env = *static_cast<ScriptEnvironment*>(owner);
  // Tested before the count goes up, so exactly kMaxOperateNesting calls can be open at once and
  // the next one stops. This bounds the recursion of texts that call Operate themselves.
  if (g_operateNesting >= kMaxOperateNesting) ReportInternalError(kSourceBuiltinFunctions, kLineOperateNesting);
  // The destructor lowers the count on a normal return and when an exception unwinds, so a failed
  // expression does not use up a level for good.
  struct Guard {
    Guard() { ++g_operateNesting; }
    ~Guard() { --g_operateNesting; }
  } guard;
  Expression e;
  env.CompileExpressionText(e, text, false);
  if (e.Root() == nullptr) ReportInternalError(kSourceBuiltinFunctions, kLineOperateCompile);
  Variant value;
  env.Evaluate(value, e);
  if (value.Kind() == TypeKind::None) ReportInternalError(kSourceBuiltinFunctions, kLineOperateEmpty);
  return value;
}

}  // namespace

MersenneTwister& ScriptRandomGenerator() { return g_random; }
bool IsScriptRandomSeeded() { return g_randomSeeded; }

// Passing null returns to the system clock, since TimeField tests the pointer at each reading.
void SetLocalTimeSourceForTesting(LocalTimeSource source) { g_timeSource = source; }

// All components run from 0 to 255, hue included. Hue 128 with full saturation and brightness
// gives h6 = 768, so sector 3 and f = 0; then p = 0, q = 65025 >> 8 = 254, and the colour is (0,
// 254, 255).
void HsbToRgb(int hue, int saturation, int brightness, int& red, int& green, int& blue) {
  const int32_t v = brightness, s = saturation;
  // Grey has no hue, so even a hue outside the range gives the grey here and not the black of the
  // default case.
  if (s == 0) {
    red = green = blue = v;
    return;
  }
  // Wrapping 32-bit products with arithmetic shifts, as the classic code.
  auto mul = [](int32_t a, int32_t b) { return WrappingMultiply(a, b); };
  const int32_t h6 = mul(hue, 6);
  const int32_t sector = h6 >> 8;
  const int32_t f = h6 & 255;
  const int32_t p = mul(255 - s, v) >> 8;
  // Within a sector q falls from the brightness towards p as f grows, and t rises the other way.
  // Neighbouring sectors alternate between them, so the colours join at the borders.
  const int32_t q = mul(255 - (mul(f, s) >> 8), v) >> 8;
  const int32_t t = mul(255 - (mul(255 - f, s) >> 8), v) >> 8;
  switch (sector) {
    case 0: red = v, green = t, blue = p; break;
    case 1: red = q, green = v, blue = p; break;
    case 2: red = p, green = v, blue = t; break;
    case 3: red = p, green = q, blue = v; break;
    case 4: red = t, green = p, blue = v; break;
    case 5: red = v, green = p, blue = q; break;
    // A hue outside 0 to 255 names no sector: its colour is black.
    default: red = green = blue = 0; break;
  }
}

// Reverses HsbToRgb up to integer rounding. For (0, 254, 255) the saturation is 255, rc = 255 and
// gc = 1, so h = 1 - 255 + 1024 = 770, and 770 / 6 gives hue 128 again.
void RgbToHsb(int r, int g, int b, int& hue, int& saturation, int& brightness) {
  const int max = std::max(r, std::max(g, b));
  const int min = std::min(r, std::min(g, b));
  const int delta = max - min;
  brightness = max;
  saturation = max != 0 ? delta * 255 / max : 0;
  // Equal components give saturation 0, so this return also keeps the divisions by delta below
  // from dividing by zero.
  if (saturation == 0) {
    hue = 0;
    return;
  }
  const int rc = (max - r) * 255 / delta;
  const int gc = (max - g) * 255 / delta;
  const int bc = (max - b) * 255 / delta;
  int h;
  if (r == max) h = bc - gc;
  else if (g == max) h = rc - bc + 512;
  else h = gc - rc + 1024;
  h /= 6;
  // Only the red branch can go below 0. For (255, 0, 128), h = 127 - 255 = -128, which becomes -21
  // after the division and wraps to 235.
  if (h < 0) h += 256;
  hue = h;
}

namespace {

int32_t BuiltinRandom(int32_t bound) {
  // Widened to 64 bits because the bound itself can be drawn: n + 1 would overflow a 32-bit int at
  // the largest bound. With bound 5, a draw of 17 gives 17 % 6 = 5.
  const int64_t n = bound;
  const int32_t r = g_random.Next();
  // A range below 0 has no draws: 0, with the generator still advanced.
  if (n < 0) return 0;
  return static_cast<int32_t>(r % (n + 1));
}

// The smallest 32-bit int has no positive counterpart; the wrapping negation hands it back
// unchanged instead of overflowing.
int32_t BuiltinAbs(int32_t x) { return x < 0 ? WrappingNegate(x) : x; }

// A zero divisor has no remainder: 0 rather than a trap.
int32_t BuiltinMod(int32_t x, int32_t y) { return y == 0 ? 0 : WrappingRemainder(x, y); }

// Zero counts as positive and gives 1, as it does in "fsign" below.
int32_t BuiltinSign(int32_t x) { return x < 0 ? -1 : 1; }

// Built once, on the first call, and constant afterwards. FindScalarBuiltin hands out pointers
// into it, which stay good because no entry is ever moved or removed.
const std::map<std::string, ScalarBuiltin>& ScalarBuiltins() {
  static const std::map<std::string, ScalarBuiltin> table = [] {
    std::map<std::string, ScalarBuiltin> t;
    auto intToInt = [&](const char* name, int32_t (*f)(int32_t), bool random) {
      ScalarBuiltin b{ScalarBuiltin::kIntToInt};
      b.intToInt = f;
      b.drawsRandom = random;
      t.emplace(name, b);
    };
    auto floatToFloat = [&](const char* name, double (*f)(double)) {
      ScalarBuiltin b{ScalarBuiltin::kFloatToFloat};
      b.floatToFloat = f;
      t.emplace(name, b);
    };
    auto floatFloatToFloat = [&](const char* name, double (*f)(double, double)) {
      ScalarBuiltin b{ScalarBuiltin::kFloatFloatToFloat};
      b.floatFloatToFloat = f;
      t.emplace(name, b);
    };
    // These entries record only the target kind and no function. The callable versions are added
    // separately in RegisterBuiltinFunctions.
    auto convert = [&](const char* name, int32_t kind) {
      ScalarBuiltin b{ScalarBuiltin::kConvert};
      b.convertTo = kind;
      t.emplace(name, b);
    };
    intToInt("random", &BuiltinRandom, true);
    intToInt("abs", &BuiltinAbs, false);
    intToInt("sign", &BuiltinSign, false);
    ScalarBuiltin mod{ScalarBuiltin::kIntIntToInt};
    mod.intIntToInt = &BuiltinMod;
    t.emplace("mod", mod);
    floatToFloat("fabs", [](double x) { return std::fabs(x); });
    floatToFloat("sin", [](double x) { return std::sin(x); });
    floatToFloat("cos", [](double x) { return std::cos(x); });
    floatToFloat("tan", [](double x) { return std::tan(x); });
    floatToFloat("asin", [](double x) { return std::asin(x); });
    floatToFloat("acos", [](double x) { return std::acos(x); });
    floatToFloat("atan", [](double x) { return std::atan(x); });
    floatToFloat("log", [](double x) { return std::log(x); });
    floatToFloat("log10", [](double x) { return std::log10(x); });
    floatToFloat("sqrt", [](double x) { return std::sqrt(x); });
    floatToFloat("ceil", [](double x) { return std::ceil(x); });
    floatToFloat("floor", [](double x) { return std::floor(x); });
    floatToFloat("fsign", [](double x) { return x < 0 ? -1.0 : 1.0; });
    // The factor is pi / 180, so 180 gives pi; "degree" multiplies by the inverse, 180 / pi.
    floatToFloat("radian", [](double x) { return x * 0.017453292519943295; });
    floatToFloat("degree", [](double x) { return x * 57.29577951308232; });
    floatFloatToFloat("fmod", [](double x, double y) { return std::fmod(x, y); });
    floatFloatToFloat("atan2", [](double y, double x) { return std::atan2(y, x); });
    floatFloatToFloat("hypot", [](double x, double y) { return std::hypot(x, y); });
    floatFloatToFloat("pow", [](double x, double y) { return std::pow(x, y); });
    ScalarBuiltin round{ScalarBuiltin::kFloatToInt};
    round.floatToInt = &RoundToInt;
    t.emplace("round", round);
    ScalarBuiltin pi{ScalarBuiltin::kConstantFloat};
    pi.constant = 3.141592653589793;
    t.emplace("pi", pi);
    convert("Bool", TypeKind::Bool);
    convert("Int", TypeKind::Int);
    convert("Float", TypeKind::Float);
    return t;
  }();
  return table;
}

}  // namespace

// Null means only that the name is not in the scalar table. "Replace" or "Percent", for example,
// are found through the registry alone.
const ScalarBuiltin* FindScalarBuiltin(const std::string& name) {
  const auto& table = ScalarBuiltins();
  auto it = table.find(name);
  return it != table.end() ? &it->second : nullptr;
}

FunctionMap& BuiltinFunctionRegistry() {
  static FunctionMap registry(&RegisterBuiltinFunctions);
  return registry;
}

void RegisterBuiltinFunctions(FunctionMap& m) {
  const int32_t I = TypeKind::Int, F = TypeKind::Float, C = TypeKind::Color, S = TypeKind::String,
                V = TypeKind::Variant;

  // Once the flag is set, filling another map does not disturb a running random sequence. Seeding
  // through ScriptRandomGenerator() leaves the flag alone, so a first registration after it would
  // seed again.
  if (!g_randomSeeded) {
    g_random.SeedWithTickCount();
    g_randomSeeded = true;
  }
  for (const auto& [name, b] : ScalarBuiltins()) {
    switch (b.form) {
      case ScalarBuiltin::kIntToInt: {
        // The function pointer is copied to a local so that the lambda holds it by value and does
        // not refer back to the table entry.
        auto f = b.intToInt;
        Add(m, name.c_str(), {I}, I, false, [f](void*, const Args& a) { return MakeIntValue(f(a[0].IntValue())); });
        break;
      }
      case ScalarBuiltin::kIntIntToInt: {
        auto f = b.intIntToInt;
        Add(m, name.c_str(), {I, I}, I, false,
            [f](void*, const Args& a) { return MakeIntValue(f(a[0].IntValue(), a[1].IntValue())); });
        break;
      }
      case ScalarBuiltin::kFloatToFloat: AddFloat1(m, name.c_str(), b.floatToFloat); break;
      case ScalarBuiltin::kFloatFloatToFloat: AddFloat2(m, name.c_str(), b.floatFloatToFloat); break;
      case ScalarBuiltin::kFloatToInt: {
        auto f = b.floatToInt;
        Add(m, name.c_str(), {F}, I, false, [f](void*, const Args& a) { return MakeIntValue(f(a[0].NumberValue())); });
        break;
      }
      case ScalarBuiltin::kConstantFloat: {
        const double c = b.constant;
        Add(m, name.c_str(), {}, F, false, [c](void*, const Args&) { return MakeNumberValue(c); });
        break;
      }
      case ScalarBuiltin::kConvert:
        // Registered below with the other kind conversions.
        break;
    }
  }
  Add(m, "srand", {I}, TypeKind::Void, true, [](void*, const Args& a) {
    // The cast accepts negative seeds: -1 becomes 0xFFFFFFFF. The same seed restarts the same
    // sequence for "random".
    g_random.Seed(static_cast<uint32_t>(a[0].IntValue()));
    g_randomSeeded = true;
    return MakeVoidValue();
  });
  Add(m, "randomize", {}, TypeKind::Void, true, [](void*, const Args&) {
    g_random.SeedWithTickCount();
    g_randomSeeded = true;
    return MakeVoidValue();
  });
  AddKindTest(m, "IsBool", TypeKind::Bool);
  AddKindTest(m, "IsInt", TypeKind::Int);
  AddKindTest(m, "IsFloat", TypeKind::Float);
  AddKindTest(m, "IsPercent", TypeKind::Percent);
  AddKindTest(m, "IsString", TypeKind::String);
  AddKindTest(m, "IsColor", TypeKind::Color);
  AddKindTest(m, "IsCommand", TypeKind::Command);
  Add(m, "Bool", {V}, TypeKind::Bool, false, [](void*, const Args& a) { return a[0].ToBool(); });
  Add(m, "Int", {V}, I, false, [](void*, const Args& a) { return a[0].ToInt(); });
  Add(m, "Float", {V}, F, false, [](void*, const Args& a) { return a[0].ToFloat(); });
  Add(m, "Percent", {V}, TypeKind::Percent, false, [](void*, const Args& a) { return a[0].ToPercent(); });
  Add(m, "String", {V}, S, false, [](void*, const Args& a) { return a[0].ToStringValue(); });
  Add(m, "Text", {V}, S, false,
      [](void*, const Args& a) { return MakeStringValue(EscapeMarkupText(a[0].ToStringValue().Text())); });
  Add(m, "Color", {V}, C, false, [](void*, const Args& a) { return a[0].ToColor(); });
  Add(m, "Command", {V}, TypeKind::Command, false, [](void*, const Args& a) { return a[0].ToCommand(); });
  Add(m, "RGB", {I, I, I}, C, false, [](void*, const Args& a) {
    return MakeColorValue(PackRgb(0xFFFFFFFFu, a[0].IntValue(), a[1].IntValue(), a[2].IntValue()));
  });
  // Scripts give alpha last, while PackRgb wants it first as the high part. Only its low 8 bits
  // remain, so an alpha of 256 ends up as 0.
  Add(m, "RGBA", {I, I, I, I}, C, false, [](void*, const Args& a) {
    return MakeColorValue(
        PackRgb(static_cast<uint32_t>(a[3].IntValue()), a[0].IntValue(), a[1].IntValue(), a[2].IntValue()));
  });
  // A colour word holds alpha, red, green and blue from the top byte down: 0x80FF4020 reads as
  // alpha 128, red 255, green 64 and blue 32.
  Add(m, "ColorRed", {C}, I, false,
      [](void*, const Args& a) { return MakeIntValue(static_cast<int32_t>((a[0].ColorValue() >> 16) & 0xFF)); });
  Add(m, "ColorGreen", {C}, I, false,
      [](void*, const Args& a) { return MakeIntValue(static_cast<int32_t>((a[0].ColorValue() >> 8) & 0xFF)); });
  Add(m, "ColorBlue", {C}, I, false,
      [](void*, const Args& a) { return MakeIntValue(static_cast<int32_t>(a[0].ColorValue() & 0xFF)); });
  Add(m, "ColorAlpha", {C}, I, false,
      [](void*, const Args& a) { return MakeIntValue(static_cast<int32_t>(a[0].ColorValue() >> 24)); });
  Add(m, "HSB", {I, I, I}, C, false, [](void*, const Args& a) {
    int r, g, b;
    HsbToRgb(a[0].IntValue(), a[1].IntValue(), a[2].IntValue(), r, g, b);
    return MakeColorValue(PackRgb(0xFFFFFFFFu, r, g, b));
  });
  Add(m, "HSBA", {I, I, I, I}, C, false, [](void*, const Args& a) {
    int r, g, b;
    HsbToRgb(a[0].IntValue(), a[1].IntValue(), a[2].IntValue(), r, g, b);
    return MakeColorValue(PackRgb(static_cast<uint32_t>(a[3].IntValue()), r, g, b));
  });
  // Shared by the three functions below, which each capture a copy because this local ends with
  // the registration. Alpha is masked out and has no influence on the result.
  auto hsbPart = [](const Variant& c, int which) {
    const uint32_t w = c.ColorValue();
    int h, s, v;
    RgbToHsb(static_cast<int>((w >> 16) & 0xFF), static_cast<int>((w >> 8) & 0xFF), static_cast<int>(w & 0xFF), h,
             s, v);
    return MakeIntValue(which == 0 ? h : (which == 1 ? s : v));
  };
  Add(m, "ColorHue", {C}, I, false, [hsbPart](void*, const Args& a) { return hsbPart(a[0], 0); });
  Add(m, "ColorSaturation", {C}, I, false, [hsbPart](void*, const Args& a) { return hsbPart(a[0], 1); });
  Add(m, "ColorBrightness", {C}, I, false, [hsbPart](void*, const Args& a) { return hsbPart(a[0], 2); });
  // After the cast to a signed 32-bit int, a count past 2147483647 comes out negative, so the
  // value suits differences better than absolute times.
  Add(m, "GetCPUTime", {}, I, false, [](void*, const Args&) { return MakeIntValue(static_cast<int32_t>(NowMs())); });
  // std::tm counts years from 1900 and months from 0, hence the two offsets. Week days start at 0
  // for Sunday and year days at 0 for the first of January, and both are passed on that way.
  AddTime(m, "GetTime_Year", &std::tm::tm_year, 1900);
  AddTime(m, "GetTime_Month", &std::tm::tm_mon, 1);
  AddTime(m, "GetTime_Day", &std::tm::tm_mday, 0);
  AddTime(m, "GetTime_Hour", &std::tm::tm_hour, 0);
  AddTime(m, "GetTime_Minute", &std::tm::tm_min, 0);
  AddTime(m, "GetTime_Second", &std::tm::tm_sec, 0);
  AddTime(m, "GetTime_WeekDay", &std::tm::tm_wday, 0);
  AddTime(m, "GetTime_YearDay", &std::tm::tm_yday, 0);
  // Marked as having side effects because the text can call anything, "srand" included.
  Add(m, "Operate", {S}, V, true, [](void* owner, const Args& a) { return Operate(owner, a[0].Text()); });
  Add(m, "Replace", {S, S, S}, S, false, [](void*, const Args& a) {
    // The size is checked before the result is built, so a replacement that would grow past the
    // limit is stopped without first taking the memory for it.
    CheckStringBytes(ReplacedLength(a[0].Text(), a[1].Text(), a[2].Text()), kSourceBuiltinFunctions,
                     kLineReplaceTooLong);
    return MakeStringValue(ReplaceAll(a[0].Text(), a[1].Text(), a[2].Text()));
  });
}

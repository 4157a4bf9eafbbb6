#pragma once
// The built-in function library of script expressions: arithmetic,
// trigonometry, the seeded script random generator, colours in RGB and HSB,
// kind conversions and tests, local time, text replacement and escaping,
// and "Operate". The registry itself is BuiltinFunctionRegistry
// (ScriptEnvironment.h).

#include <cstdint>
#include <ctime>
#include <string>

#include "core/MersenneTwister.h"
#include "core/String.h"

// The one generator of "random", "srand" and "randomize".
MersenneTwister& ScriptRandomGenerator();
bool IsScriptRandomSeeded();

// The built-ins that are pure functions of bool, int and float values (and
// "random", which draws from the script generator), as plain functions: the
// registry's entries call them, and flat code (ScalarCode) calls them
// without building values.
struct ScalarBuiltin {
  enum Form : int {
    kIntToInt,           // abs, sign, random
    kIntIntToInt,        // mod
    kFloatToFloat,       // fabs, sin, ..., floor, fsign, radian, degree
    kFloatFloatToFloat,  // fmod, atan2, hypot, pow
    kFloatToInt,         // round
    kConstantFloat,      // pi
    kConvert,            // Bool, Int, Float of a bool, int or float
  };
  Form form;
  int32_t (*intToInt)(int32_t) = nullptr;
  int32_t (*intIntToInt)(int32_t, int32_t) = nullptr;
  double (*floatToFloat)(double) = nullptr;
  double (*floatFloatToFloat)(double, double) = nullptr;
  int32_t (*floatToInt)(double) = nullptr;
  double constant = 0.0;
  // kConvert: the kind converted to.
  int32_t convertTo = 0;
  // A call draws from the script generator (its order must be kept).
  bool drawsRandom = false;
};
// The built-in of that name when it is one of them, else null.
const ScalarBuiltin* FindScalarBuiltin(const std::string& name);

// The colour conversions of "HSB"/"HSBA" and "ColorHue"/"ColorSaturation"/
// "ColorBrightness", in the classic integer arithmetic (0 to 255 each).
void HsbToRgb(int hue, int saturation, int brightness, int& red, int& green, int& blue);
void RgbToHsb(int red, int green, int blue, int& hue, int& saturation, int& brightness);

// "Text" returns EscapeMarkupText (core/String.h) of its argument.

// Tests only: the local time the GetTime_ functions read (null restores the
// system clock). The function fills the calendar fields and returns true.
using LocalTimeSource = bool (*)(std::tm& out);
void SetLocalTimeSourceForTesting(LocalTimeSource source);

// "Operate" compiles and runs texts that may call "Operate" again; deeper
// nesting than this is an "Internal Error" report rather than a stack
// overflow.
constexpr int kMaxOperateNesting = 32;

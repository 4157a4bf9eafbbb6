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

#pragma once
// Number texts of script values, formatted by our own code (no locale, no C
// library formatting): fixed-point with exact decimal rounding as printf's
// "%.*f" does it (the exact binary value, ties to even).

#include <cstdint>
#include <string>

// "%d".
std::string FormatInt(int32_t value);
// "%.*f" with 0 or more decimals; every NaN prints "nan" (whatever its sign
// bit), the infinities "inf" and "-inf".
std::string FormatFixed(double value, int decimals);
// The number of decimals of a float or percent text: 1 to 8 (see the .cpp).
int ScriptNumberDecimals(double value);
// FormatFixed(value, ScriptNumberDecimals(value)).
std::string FormatScriptNumber(double value);

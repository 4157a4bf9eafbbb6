#pragma once
// The 26 functions every screen's UI script can call: the engine's four
// volumes and its screen mode, the mouse and the keyboard, the positions,
// sizes and opacity of the screen's decors, and a trace call. They live in
// one process-wide registry, filled on the first activation of any screen;
// the function bodies receive the calling ScriptScreen as their owner.

#include <cstdint>
#include <string>

#include "script/values/NativeFunction.h"

// The registry (filled by FillScreenFunctionRegistry; empty before).
FunctionMap& ScreenFunctionRegistry();
// Creates the 26 function objects on the first call; later calls do nothing.
void FillScreenFunctionRegistry();

// The virtual-key code of a key name of IsKeyDown (exact, case-sensitive),
// or -1 for a name that is not in the key table.
int32_t LookupScreenKeyName(const std::string& name);
// The name of a ScreenMode setting ("Window", "Full16", "Full24", "Full32",
// "Expand"), "" for any other value.
const char* ScreenModeName(int32_t mode);

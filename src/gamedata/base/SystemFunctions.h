#pragma once
// The game's built-in script functions: the player's settings, the real
// date and time, play time and counters, seen pictures and sounds, ranges
// and random numbers. Game screens look names up here before their own
// screen functions.

#include "gamedata/settings/GameConfig.h"
#include "script/values/NativeFunction.h"

class SystemTables;

// Filled with the 49 functions on first use.
FunctionMap& SystemFunctionRegistry();

// The voice table's character names (byte-wise order).
VoiceNames VoiceNamesOf(const SystemTables& tables);

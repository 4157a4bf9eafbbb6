#pragma once
// The keys with which the game's sub-screens press their leave buttons:
// Backspace, Esc, Page Up, Page Down, End, Home, Insert, Delete, the
// Applications key and F1 to F12 (the config screen adds Enter and Space).

#include <cstdint>

bool IsScreenLeaveKey(uint32_t virtualKey);

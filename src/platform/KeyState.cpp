/*
 * Keeps one down flag per virtual key in a table of 256 that the setters, the query and the
 * message handler share without a lock; keys outside the table read as up.
 */
#include "platform/KeyState.h"

#include <array>
#include <cstddef>

namespace platform {

namespace {
std::array<bool, 256>& Table() {
  static std::array<bool, 256> table{};
  return table;
}
}  // namespace

bool IsVirtualKeyDown(int32_t key) { return key >= 0 && key < 256 && Table()[static_cast<size_t>(key)]; }

void SetVirtualKeyDown(int32_t key, bool down) {
  if (key >= 0 && key < 256) Table()[static_cast<size_t>(key)] = down;
}

void ClearKeyStates() { Table().fill(false); }

void NoteKeyStateMessage(uint32_t message, WParam wParam) {
  switch (message) {
    case msg::KeyDown:
    // The mask keeps the low byte, so the key lies within the table.
    case msg::SysKeyDown: SetVirtualKeyDown(static_cast<int32_t>(wParam & 0xFF), true); break;
    case msg::KeyUp:
    case msg::SysKeyUp: SetVirtualKeyDown(static_cast<int32_t>(wParam & 0xFF), false); break;
    case msg::Activate: {
      const uint32_t state = LowWord(wParam);
      const bool minimised = HighWord(wParam) != 0;
      // An active state with the minimised flag set still clears the table; a plain activation
      // keeps it.
      if (minimised || (state != kActive && state != kClickActive)) ClearKeyStates();
      break;
    }
    case msg::ActivateApp:
      if (wParam == 0) ClearKeyStates();
      break;
    default: break;
  }
}

}  // namespace platform

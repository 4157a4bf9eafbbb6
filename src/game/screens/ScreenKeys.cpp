/*
 * Tests whether a virtual key is one that leaves a sub-screen.
 */
#include "game/screens/ScreenKeys.h"

#include "platform/WindowMessages.h"

bool IsScreenLeaveKey(uint32_t key) {
  namespace vk = platform::vk;
  constexpr uint32_t kAppsKey = 0x5D;
  switch (key) {
    case vk::Back:
    case vk::Escape:
    case vk::Prior:
    case vk::Next:
    case vk::End:
    case vk::Home:
    case vk::Insert:
    case vk::Delete:
    case kAppsKey:
      return true;
    default:
      // Relies on the twelve function keys having consecutive codes.
      return key >= vk::F1 && key < vk::F1 + 12;
  }
}

/*
 * Turns one window message into an answer for the save and load screen: a button to press, a page
 * to show or nothing. The state picks the rules, one set while a slot is chosen and one for the
 * cautions; in other states the answer is empty and not taken. Nothing is pressed or shown here,
 * the caller carries the answer out. The count of wheel turns past the ends is all that lasts
 * between calls, so ResetWheel has to follow each page change.
 */
#include "game/saveload/SaveLoadInput.h"

#include <cstdio>

#include "decor/InputServices.h"
#include "game/saveload/SaveSlotStates.h"
#include "game/screens/ScreenKeys.h"
#include "platform/WindowMessages.h"

namespace {

// Four turns past the first or the last page press the leave button.
constexpr int32_t kWheelTurnsToLeave = 4;

SaveLoadInputAction Press(const std::string& button) {
  SaveLoadInputAction a;
  a.kind = SaveLoadInputAction::kPressButton;
  a.button = button;
  a.taken = true;
  return a;
}

// Pages count from 0, their buttons from 1: page 0 gives "Page/1", page 11 "Page/12".
std::string PageButton(int32_t page) {
  char name[16];
  std::snprintf(name, sizeof name, "Page/%d", static_cast<int>(page) + 1);
  return name;
}

}  // namespace

SaveLoadInputAction SaveLoadInput::OnMessage(int32_t state, uint32_t message, WParam wParam, int32_t page,
                                             bool outsideCaution) {
  namespace msg = platform::msg;
  namespace vk = platform::vk;
  const uint32_t key = static_cast<uint32_t>(wParam);
  // The range test leans on the order of the enum: 101 to 106 are the choosing states, 107 to 109
  // the cautions.
  if (state >= kSaveLoadChoose && state <= kSaveLoadChooseCopyTo) {
    const std::string leave = state == kSaveLoadChoose ? "Exit" : "Cancel";
    if (message == msg::RButtonDown) return Press(leave);
    if (message == msg::KeyFirstPress) {
      if (IsScreenLeaveKey(key)) return Press(leave);
      int32_t digit = -1;
      // Key 0 is left out on both rows, so digit stays -1 for it. Key 3 gives digit 3 and so page
      // 2.
      if (key >= vk::Key0 + 1 && key <= vk::Key0 + 9) digit = static_cast<int32_t>(key - vk::Key0);
      if (key >= vk::Numpad0 + 1 && key <= vk::Numpad0 + 9) digit = static_cast<int32_t>(key - vk::Numpad0);
      if (digit > 0) {
        SaveLoadInputAction a;
        a.kind = SaveLoadInputAction::kShowPage;
        a.page = digit - 1;  // pages 0 to 8: no key reaches 9 to 11
        a.taken = true;
        return a;
      }
      return {};
    }
    if (message == msg::MouseWheel) {
      const int32_t notches = GetWheelNotches(wParam);
      if (notches == 0) return {};
      const bool back = notches > 0;  // turned away from the player
      if ((back && page == 0) || (!back && page == kSavePageCount - 1)) {
        // The first three turns past an end only count and are not taken; the fourth presses the
        // leave button.
        if (++wheelPastEnd_ < kWheelTurnsToLeave) return {};
        // "Cancel" leads back to choosing a slot without a page change, so the count is cleared
        // here; otherwise the next turn past the end would press "Exit" at once.
        if (state != kSaveLoadChoose) wheelPastEnd_ = 0;
        return Press(leave);
      }
      int32_t to = page + (back ? -1 : 1);
      // The ends were answered above, so the clamp matters only for a page that came in outside 0
      // to 11.
      to = to < 0 ? 0 : (to > kSavePageCount - 1 ? kSavePageCount - 1 : to);
      if (to == page) return {};
      SaveLoadInputAction a = Press(PageButton(to));
      // Choosing a delete, move or copy slot leaves a page turn to the
      // other listeners too.
      a.taken = state == kSaveLoadChoose;
      return a;
    }
    return {};
  }
  if (state >= kSaveLoadDeleteCaution && state <= kSaveLoadSaveCaution) {
    const char* no = "Caution/Back/No";
    if (message == msg::RButtonDown) return Press(no);
    // Only a turn towards the player answers "No"; a turn away does nothing here.
    if (message == msg::MouseWheel && GetWheelNotches(wParam) < 0) return Press(no);
    if (message == msg::KeyFirstPress && IsScreenLeaveKey(key)) return Press(no);
    if (message == msg::LButtonDown && outsideCaution) return Press(no);
  }
  return {};
}

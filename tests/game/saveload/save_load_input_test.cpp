// The save and load screen's keys, right button and wheel.
#include <gtest/gtest.h>

#include <string>

#include "game/saveload/SaveLoadInput.h"
#include "game/saveload/SaveSlotStates.h"
#include "platform/WindowMessages.h"

namespace {

namespace msg = platform::msg;

// The signed turn goes into the high word. The cast through 16 bits keeps the sign bits of a
// negative turn out of anything above that word, and the widening comes before the shift:
// Wheel(-120) is 0xFF88 shifted to 0xFF880000.
WParam Wheel(int32_t delta) { return static_cast<WParam>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16; }

// Folds kind, payload and taken flag into one text, so a table row checks all three at once. The
// button or the page is read only for the kind that uses it, and an unlisted kind gives an empty
// text that matches no row.
std::string Describe(const SaveLoadInputAction& a) {
  std::string s;
  switch (a.kind) {
    case SaveLoadInputAction::kNone: s = "-"; break;
    case SaveLoadInputAction::kPressButton: s = "press " + a.button; break;
    case SaveLoadInputAction::kShowPage: s = "page " + std::to_string(a.page); break;
  }
  return s + (a.taken ? " (taken)" : "");
}

// Each row is one message in one state, with the page shown and whether the pointer is outside.
// The states are written as plain numbers, so a renumbering of the state constants shows up here.
TEST(SaveLoadInputTest, MessagesByState) {
  const struct {
    int32_t state;
    uint32_t message;
    WParam wParam;
    int32_t page;
    bool outside;
    const char* action;
  } cases[] = {
      {101, msg::RButtonDown, 0, 3, false, "press Exit (taken)"},
      {104, msg::RButtonDown, 0, 3, false, "press Cancel (taken)"},
      {101, msg::KeyFirstPress, 0x1B, 3, false, "press Exit (taken)"},    // Esc
      {102, msg::KeyFirstPress, 0x08, 3, false, "press Cancel (taken)"},  // Backspace
      {101, msg::KeyFirstPress, 0x5D, 3, false, "press Exit (taken)"},    // Applications
      {101, msg::KeyFirstPress, 0x7B, 3, false, "press Exit (taken)"},    // F12
      {101, msg::KeyFirstPress, 0x0D, 3, false, "-"},                     // Enter leaves nothing
      {101, msg::KeyRepeat, 0x1B, 3, false, "-"},
      {101, msg::KeyFirstPress, '9', 3, false, "page 8 (taken)"},
      {101, msg::KeyFirstPress, '1', 3, false, "page 0 (taken)"},
      {106, msg::KeyFirstPress, 0x60 + 5, 3, false, "page 4 (taken)"},  // keypad 5
      {101, msg::KeyFirstPress, '0', 3, false, "-"},
      {101, msg::MouseWheel, Wheel(120), 3, false, "press Page/3 (taken)"},    // away: back a page
      {101, msg::MouseWheel, Wheel(-240), 3, false, "press Page/5 (taken)"},   // toward: forward
      {103, msg::MouseWheel, Wheel(120), 3, false, "press Page/3"},            // left to others too
      {101, msg::MouseWheel, Wheel(119), 3, false, "-"},                       // less than a notch
      {107, msg::RButtonDown, 0, 3, false, "press Caution/Back/No (taken)"},
      {108, msg::KeyFirstPress, 0x2E, 3, false, "press Caution/Back/No (taken)"},  // Delete
      {109, msg::MouseWheel, Wheel(-120), 3, false, "press Caution/Back/No (taken)"},
      {109, msg::MouseWheel, Wheel(120), 3, false, "-"},
      {109, msg::LButtonDown, 0, 3, true, "press Caution/Back/No (taken)"},
      {109, msg::LButtonDown, 0, 3, false, "-"},
      {107, msg::KeyFirstPress, '2', 3, false, "-"},
      {110, msg::RButtonDown, 0, 3, false, "-"},
      {1, msg::KeyFirstPress, 0x1B, 3, false, "-"},
      {100, msg::MouseWheel, Wheel(120), 3, false, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.message) + " " + std::to_string(c.wParam));
    // A new object for each row, because turns past an end are counted across messages and would
    // otherwise leak into the next row.
    SaveLoadInput input;
    EXPECT_EQ(Describe(input.OnMessage(c.state, c.message, c.wParam, c.page, c.outside)), c.action);
  }
}

// Page 0 has no page before it, so a turn away from the user can only be counted: three turns give
// nothing and the fourth presses Exit.
TEST(SaveLoadInputTest, FourTurnsPastAnEndPressTheLeaveButton) {
  SaveLoadInput input;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Describe(input.OnMessage(101, msg::MouseWheel, Wheel(120), 0, false)), "-");
  EXPECT_EQ(Describe(input.OnMessage(101, msg::MouseWheel, Wheel(120), 0, false)), "press Exit (taken)");

  // A page change in between starts the count again.
  SaveLoadInput last;
  for (int i = 0; i < 3; ++i) last.OnMessage(105, msg::MouseWheel, Wheel(-120), 11, false);
  // Three turns are already counted here. Without the reset the next one would be the fourth and
  // would press Cancel at once.
  last.ResetWheel();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Describe(last.OnMessage(105, msg::MouseWheel, Wheel(-120), 11, false)), "-");
  EXPECT_EQ(Describe(last.OnMessage(105, msg::MouseWheel, Wheel(-120), 11, false)), "press Cancel (taken)");
  EXPECT_EQ(last.WheelPastEnd(), 0);  // choosing a file slot counts anew after the press
}

}  // namespace

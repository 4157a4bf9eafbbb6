/*
 * Turns window messages into reactions for the adventure screen, by rules that keep no state of
 * their own. AdventureInputInState settles the cases that depend on the cursor, the focus or the
 * arrow keys, then looks up the action code in the key map and hands it to AdventureActionInState,
 * which picks the rule for the state. Beside these stand lookups in two constant tables, for
 * confirmations and state entries, and the arithmetic of the auto factor. A reaction is only
 * returned; the caller has to carry it out.
 */
#include "scenario/AdventureActions.h"

#include <cmath>

#include "core/Error.h"
#include "decor/InputServices.h"
#include "gamedata/settings/KeyMap.h"
#include "platform/WindowMessages.h"

const char kAutoButton[] = "Menu/Control/Auto";
const char kSkipButton[] = "Menu/Control/Skip";
const char kSystemButton[] = "Menu/Control/System";
const char kCautionNoButton[] = "Menu/Caution/Back/No";

namespace {

namespace msg = platform::msg;
namespace vk = platform::vk;

// The adventure screen's source-file id.
constexpr int kSourceAdventureScreen = 80115;

constexpr float kSingleEpsilon = 1.1920928955078125e-07f;  // 2^-23

// Indexed by action code less kBacklog, so the order must follow the codes: 9 is "BackLog", 18 is
// "Return".
const char* const kMenuCommands[] = {"BackLog", "Hide", "Save", "Load", "Config",
                                     "GoTitle", "EndGame", "Restart", "Before", "Return"};

AdventureReaction Nothing() { return AdventureReaction{}; }

// A menu command wins over the fallback, which is returned for codes outside the menu range.
AdventureReaction MenuOr(uint32_t code, AdventureReaction otherwise) {
  if (const char* event = MenuCommandEvent(code)) return AdventureReaction::Event(event);
  return otherwise;
}

// The auto actions and the System button, the same in play and in a
// choice; nothing for other codes.
AdventureReaction AutoOrSystemAction(uint32_t code) {
  switch (code) {
    case KeyMap::kAuto:
      return AdventureReaction::Press(kAutoButton);
    case KeyMap::kAuto32:
      return AdventureReaction::Event("AutoMAX");
    case KeyMap::kAutoSlow:
      return AdventureReaction::Event("RAuto");
    case KeyMap::kMenu:
      return AdventureReaction::Press(kSystemButton);
    default:
      return Nothing();
  }
}

// Decide, cancel and skip have rules of their own here; the auto and System actions come next, and
// the menu commands last. A skip that is not allowed becomes "Cancel" instead of being ignored, so
// the input still counts as used.
AdventureReaction ActionInPlay(uint32_t code, const AdventureInputContext& c) {
  switch (code) {
    case KeyMap::kDecide:
      return AdventureReaction::Event(c.autoRunning ? "OK" : "ShortSkip");
    case KeyMap::kCancel:
      return AdventureReaction::Event("Cancel");
    case KeyMap::kSkip:
      return c.skipAllowed ? AdventureReaction::Press(kSkipButton) : AdventureReaction::Event("Cancel");
    default: {
      AdventureReaction r = AutoOrSystemAction(code);
      return r.kind != AdventureReaction::kNothing ? r : MenuOr(code, Nothing());
    }
  }
}

// The auto actions leave the skip by "Cancel" and the rest by "Manual", so even the cancel action
// gives "Manual" here. Only kNoBinding lets the skip run on.
AdventureReaction ActionInSkip(uint32_t code) {
  if (code == KeyMap::kNoBinding) return Nothing();
  if (code == KeyMap::kAuto || code == KeyMap::kAuto32 || code == KeyMap::kAutoSlow)
    return AdventureReaction::Event("Cancel");
  // Every other mapped input, "none" included, stops the skip.
  return AdventureReaction::Event("Manual");
}

AdventureReaction ActionInChoice(uint32_t code) {
  if (code == KeyMap::kCancel || code == KeyMap::kSkip) return AdventureReaction::Event("Cancel");
  AdventureReaction r = AutoOrSystemAction(code);
  // The decide input goes on to the choice.
  return r.kind != AdventureReaction::kNothing ? r : MenuOr(code, Nothing());
}

// The virtual-key codes of Left, Up, Right and Down are consecutive, so a range test covers all
// four.
bool IsArrowKey(uint32_t key) { return key >= vk::Left && key <= vk::Down; }

bool IsFocusKey(uint32_t key) { return key == vk::Return || key == vk::Space || key == vk::Shift; }

// The key-map slot of a button-down or wheel message; -1 for none (a wheel
// turn below one notch, another message).
int32_t MouseSlot(uint32_t message, WParam wParam) {
  switch (message) {
    case msg::LButtonDown:
      return KeyMap::kLeftClick;
    case msg::MButtonDown:
      return KeyMap::kMiddleClick;
    case msg::RButtonDown:
      return KeyMap::kRightClick;
    case msg::MouseWheel: {
      const int32_t notches = GetWheelNotches(wParam);
      if (notches > 0) return KeyMap::kWheelAway;
      if (notches < 0) return KeyMap::kWheelToward;
      return -1;
    }
    default:
      return -1;
  }
}

}  // namespace

const char* MenuCommandEvent(uint32_t code) {
  // Both ends are checked before the subtraction, which is unsigned and would wrap for a smaller
  // code.
  if (code < KeyMap::kBacklog || code > KeyMap::kPreviousChoice) return nullptr;
  return kMenuCommands[code - KeyMap::kBacklog];
}

AdventureReaction AdventureActionInState(int32_t state, uint32_t code, const AdventureInputContext& c) {
  switch (state) {
    case kAdvStatePlay:
      return ActionInPlay(code, c);
    case kAdvStateSkip:
      return ActionInSkip(code);
    case kAdvStateChoice:
      return ActionInChoice(code);
    case kAdvStateHidden:
      return code == KeyMap::kNoBinding ? Nothing() : AdventureReaction::Event("Cancel");
    case kAdvStateSystemMenu:
      // Unlike the hidden message, the system menu lets a menu command through as its own event;
      // other bound codes close it with "Cancel".
      if (code == KeyMap::kNoBinding) return Nothing();
      return MenuOr(code, AdventureReaction::Event("Cancel"));
    default:
      // Relies on the confirmation states being numbered without gaps, 107 to 111. An action there
      // presses the "No" button, so no key-map action can confirm.
      if (state >= kAdvStateConfirmGoTitle && state <= kAdvStateConfirmReturn) {
        return code == KeyMap::kNoBinding ? Nothing() : AdventureReaction::Press(kCautionNoButton);
      }
      return Nothing();
  }
}

AdventureReaction AdventureInputInState(int32_t state, uint32_t message, WParam wParam,
                                        const AdventureInputContext& c) {
  const bool confirming = state >= kAdvStateConfirmGoTitle && state <= kAdvStateConfirmReturn;
  const bool handled = state == kAdvStatePlay || state == kAdvStateSkip || state == kAdvStateChoice ||
                       state == kAdvStateHidden || state == kAdvStateSystemMenu || confirming;
  // The null test has to come before the key map is bound to a reference below. States such as the
  // short skip and the disabled one end here as well.
  if (!handled || c.keys == nullptr) return Nothing();
  const KeyMap& keys = *c.keys;

  if (message == msg::KeyFirstPress) {
    const uint32_t key = static_cast<uint32_t>(wParam);
    // In a choice, the system menu or a confirmation, no branch below returns, and the arrow goes
    // on through the key map like other keys.
    if (IsArrowKey(key)) {
      // Arrows advance in play and cancel in the skip and the hidden
      // message, whatever the key map says.
      if (state == kAdvStatePlay) return ActionInPlay(KeyMap::kDecide, c);
      if (state == kAdvStateSkip) return AdventureReaction::Event("Cancel");
      if (state == kAdvStateHidden) return AdventureReaction::Event("Cancel");
    }
    // Return, Space and Shift are left unused while a control has the focus, so that the next
    // handler can have them. Without a focused control they are looked up in the key map.
    if ((state == kAdvStateSystemMenu || confirming) && IsFocusKey(key) && c.controlFocused) return Nothing();
    return AdventureActionInState(state, keys.GetAction(key), c);
  }

  const int32_t slot = MouseSlot(message, wParam);
  if (slot < 0) return Nothing();
  if (slot == KeyMap::kLeftClick) {
    // The click is left unused so that the Auto button under the cursor can take it; otherwise one
    // click would also advance the message or cancel the choice.
    if ((state == kAdvStatePlay || state == kAdvStateChoice) && c.onAutoButton) return Nothing();
    // Away from that button, a left click in a choice is "Cancel" whatever the slot is bound to.
    // The other buttons and the wheel still follow their bindings.
    if (state == kAdvStateChoice) return AdventureReaction::Event("Cancel");
    // A left click on the dialog belongs to its own buttons; one beside it goes on to the key map,
    // and a bound action then answers "No".
    if (confirming && c.onDialog) return Nothing();
  }
  return AdventureActionInState(state, keys.Codes()[static_cast<size_t>(slot)], c);
}

// The wheel arrives here as -1 or 1 instead of a window message, hence the signed parameter and
// the casts in the cases.
bool IsAdventureDecideClick(const KeyMap& keys, int32_t message) {
  int32_t slot = -1;
  switch (message) {
    case static_cast<int32_t>(msg::LButtonDown):
      slot = KeyMap::kLeftClick;
      break;
    case static_cast<int32_t>(msg::MButtonDown):
      slot = KeyMap::kMiddleClick;
      break;
    case static_cast<int32_t>(msg::RButtonDown):
      slot = KeyMap::kRightClick;
      break;
    case -1:
      slot = KeyMap::kWheelAway;
      break;
    case 1:
      slot = KeyMap::kWheelToward;
      break;
    default:
      return false;
  }
  return keys.Codes()[static_cast<size_t>(slot)] == KeyMap::kDecide;
}

bool IsAdventureDecideKey(const KeyMap& keys, int32_t key) {
  return keys.GetAction(static_cast<uint32_t>(key)) == KeyMap::kDecide;
}

// Snaps to a power of two: 3 doubles to 6 and gives 4, and 32 doubles to 64 but stays at 32. For
// 0.5 the doubled value 1 is below the smallest step, so 0.5 comes back.
float AutoFactorUp(float factor) {
  const float doubled = factor * 2.0f;
  for (float step : {32.0f, 16.0f, 8.0f, 4.0f, 2.0f})
    if (step <= doubled) return step;
  return factor;
}

// The test is strict so that a factor already on a step moves down: 4 gives 2, 3 gives 2, and 2
// gives 1.
float AutoFactorDown(float factor) {
  for (float step : {32.0f, 16.0f, 8.0f, 4.0f, 2.0f})
    if (step < factor) return step;
  return 1.0f;
}

bool ShouldWaitVoice(int32_t voiceWait, float factor) {
  switch (voiceWait) {
    case 1:
      return false;
    case 2:
      // The strict test against 2^-23 passes 1 itself and the next smaller float, 1 - 2^-24; the
      // next larger float, 1 + 2^-23, already fails.
      return std::fabs(factor - 1.0f) < kSingleEpsilon;
    case 3:
      return true;
    default:
      ReportInternalError(kSourceAdventureScreen, 663);
  }
}

namespace {

// The two "GoTitle" rows must stay first, the plain one at index 0 and the gallery one at 1,
// because both lookups pick between them by index. They share their states and differ only in the
// actions.
const AdventureConfirmation kConfirmations[] = {
    {"GoTitle", kAdvStateConfirmGoTitle, kAdvStateGoTitle, "DialogBegin_GoTitle", "GoTitle", "DialogCancel_GoTitle"},
    {"GoTitle", kAdvStateConfirmGoTitle, kAdvStateGoTitle, "DialogBegin_GoGallery", "GoGallery",
     "DialogCancel_GoGallery"},
    {"EndGame", kAdvStateConfirmEndGame, kAdvStateEndGame, "DialogBegin_EndGame", "EndGame", "DialogCancel_EndGame"},
    {"Restart", kAdvStateConfirmRestart, kAdvStateRestart, "DialogBegin_Restart", "Restart", "DialogCancel_Restart"},
    {"Before", kAdvStateConfirmBefore, kAdvStateBefore, "DialogBegin_Before", "Before", "DialogCancel_Before"},
    {"Return", kAdvStateConfirmReturn, kAdvStateReturn, "DialogBegin_Return", "Return", "DialogCancel_Return"},
};

// The kZero rows are also what HoldsPlay tests, so changing a row's speed kind changes whether
// that state holds the scene.
const AdventureStateEntry kStateEntries[] = {
    {kAdvStatePlay, true, AdventureStateEntry::kRelativeAuto, 1.0f},
    {kAdvStateSkip, false, AdventureStateEntry::kRelative, kSkipSpeed},
    {kAdvStateChoice, true, AdventureStateEntry::kAbsolute, 1.0f},
    {kAdvStateDisabled, false, AdventureStateEntry::kAbsolute, 1.0f},
    {kAdvStateHidden, false, AdventureStateEntry::kZero, 0.0f},
    {kAdvStateSystemMenu, false, AdventureStateEntry::kZero, 0.0f},
    {kAdvStateShortSkip, true, AdventureStateEntry::kAbsolute, kSkipSpeed},
    {kAdvStateConfirmGoTitle, false, AdventureStateEntry::kZero, 0.0f},
    {kAdvStateConfirmEndGame, false, AdventureStateEntry::kZero, 0.0f},
    {kAdvStateConfirmRestart, false, AdventureStateEntry::kZero, 0.0f},
    {kAdvStateConfirmBefore, false, AdventureStateEntry::kZero, 0.0f},
    {kAdvStateConfirmReturn, false, AdventureStateEntry::kZero, 0.0f},
};

}  // namespace

const AdventureConfirmation* FindAdventureConfirmation(const std::string& command, bool memory) {
  // Chosen before the loop, which would stop at the first "GoTitle" row and never reach the
  // gallery one.
  if (command == "GoTitle") return &kConfirmations[memory ? 1 : 0];
  for (const AdventureConfirmation& row : kConfirmations)
    if (command == row.command) return &row;
  return nullptr;
}

// The memory flag must be the one used when the question was asked; otherwise state 107 would
// yield the other row, and "GoTitle" and "GoGallery" would be exchanged.
const AdventureConfirmation* FindConfirmationOfState(int32_t state, bool memory) {
  if (state == kAdvStateConfirmGoTitle) return &kConfirmations[memory ? 1 : 0];
  for (const AdventureConfirmation& row : kConfirmations)
    if (row.askState == state) return &row;
  return nullptr;
}

const AdventureStateEntry* FindAdventureStateEntry(int32_t state) {
  for (const AdventureStateEntry& row : kStateEntries)
    if (row.state == state) return &row;
  return nullptr;
}

bool HoldsPlay(int32_t state) {
  const AdventureStateEntry* entry = FindAdventureStateEntry(state);
  // A state without a row, such as 112, does not hold play.
  return entry != nullptr && entry->speed == AdventureStateEntry::kZero;
}

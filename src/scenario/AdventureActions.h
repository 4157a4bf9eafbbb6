#pragma once
// The adventure screen's rules that need nothing but their inputs: how a
// mouse button, wheel turn or key becomes an action of the key map in each
// state, and how an action becomes an event of the state machine or the
// press of a Menu layer button; which input counts as "decide" for the
// layers' controls; the steps of the auto factor; the voice-wait rule; the
// confirmations of the menu commands; what entering each state does to the
// controls, the layers and the speed. The screen carries them out.

#include <cstdint>
#include <string>

#include "core/MessageListener.h"

class KeyMap;

// States of the adventure screen's machine.
enum : int32_t {
  kAdvStateTransition = 1,
  kAdvStatePlay = 100,
  kAdvStateSkip = 101,
  kAdvStateChoice = 102,
  kAdvStateDisabled = 103,
  kAdvStateHidden = 104,
  kAdvStateSystemMenu = 105,
  kAdvStateShortSkip = 106,
  kAdvStateConfirmGoTitle = 107,
  kAdvStateConfirmEndGame = 108,
  kAdvStateConfirmRestart = 109,
  kAdvStateConfirmBefore = 110,
  kAdvStateConfirmReturn = 111,
  kAdvStateGoTitle = 112,
  kAdvStateEndGame = 113,
  kAdvStateRestart = 114,
  kAdvStateBefore = 115,
  kAdvStateReturn = 116,
  kAdvStateSceneEnd = 117,
};

// The Menu layer's controls the screen presses or switches.
extern const char kAutoButton[];
extern const char kSkipButton[];
extern const char kSystemButton[];
extern const char kCautionNoButton[];

// What an input or an action does.
struct AdventureReaction {
  enum Kind : uint8_t {
    kNothing,  // not used: the next handler may have it (answer 0)
    kEvent,    // the screen sends itself the event `name`
    kPress,    // the screen presses the Menu layer button at `name`
  };
  Kind kind = kNothing;
  std::string name;

  static AdventureReaction Event(const char* n) { return AdventureReaction{kEvent, n}; }
  static AdventureReaction Press(const char* n) { return AdventureReaction{kPress, n}; }
  // The window-message answer: 1 when the input was used.
  int32_t Answer() const { return kind == kNothing ? 0 : 1; }
  bool operator==(const AdventureReaction& o) const { return kind == o.kind && name == o.name; }
};

// What the per-state rules read besides the input.
struct AdventureInputContext {
  const KeyMap* keys = nullptr;
  bool autoRunning = false;   // auto mode 2
  bool skipAllowed = false;   // GameConfig IsFullSkip, or the page is read
  bool onAutoButton = false;  // the cursor is on "Menu/Control/Auto"
  bool onDialog = false;      // the cursor is on "Menu/Caution"
  bool controlFocused = false;  // a control of the screen has the keyboard focus
};

// The event of a menu command action (9 to 18: "BackLog" ... "Return");
// null for other codes.
const char* MenuCommandEvent(uint32_t code);

// An action code in a state (the screen's DoAction variants). States
// without rules give nothing.
AdventureReaction AdventureActionInState(int32_t state, uint32_t code, const AdventureInputContext& c);

// A button-down, wheel or key-pressed window message in a state; the
// messages the screen does not handle there give nothing.
AdventureReaction AdventureInputInState(int32_t state, uint32_t message, WParam wParam,
                                        const AdventureInputContext& c);

// The decide queries the layers' controls ask: a button message (or -1 for
// the wheel turned away, 1 toward) whose slot is bound to action 2, a key
// whose action is 2.
bool IsAdventureDecideClick(const KeyMap& keys, int32_t message);
bool IsAdventureDecideKey(const KeyMap& keys, int32_t key);

// The auto factor one step up (the doubled factor down to the largest of
// 32, 16, 8, 4, 2 not above it; a doubled factor below 2 leaves the factor
// as it was) and one step down (the largest of them below it, else 1).
float AutoFactorUp(float factor);
float AutoFactorDown(float factor);
// Whether auto play waits for the voice at that factor (GameConfig
// VoiceWait 1 never, 2 only at factor 1, 3 always; another value is the
// fatal "Internal Error" 80115/663).
bool ShouldWaitVoice(int32_t voiceWait, float factor);

// A menu command that can ask first.
struct AdventureConfirmation {
  const char* command;     // the event
  int32_t askState;        // 107 to 111
  int32_t actState;        // 112 to 116
  const char* askAction;   // "DialogBegin_..."
  const char* actAction;   // the block run when it acts
  const char* noAction;    // "DialogCancel_..."
};
// The row of a command ("GoTitle" with memory is its gallery row); null for
// other events.
const AdventureConfirmation* FindAdventureConfirmation(const std::string& command, bool memory);
// The row of a confirmation state (107 to 111) as it was entered.
const AdventureConfirmation* FindConfirmationOfState(int32_t state, bool memory);

// What entering a state does (the states 100 to 111 the machine plays in).
struct AdventureStateEntry {
  enum Speed : uint8_t { kRelativeAuto, kRelative, kAbsolute, kZero };
  int32_t state;
  bool controlsEnabled;
  Speed speed;
  float speedValue;
};
const AdventureStateEntry* FindAdventureStateEntry(int32_t state);
// The states the player holds the scene in (the hidden message, the system
// menu, the confirmations): the layer's time stands still, and the state
// the screen goes back to waits on the stack.
bool HoldsPlay(int32_t state);

// The speed factor of the skip and the tempo of the short skip.
constexpr float kSkipSpeed = 256.0f;

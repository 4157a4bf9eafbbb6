// The adventure screen's input and action rules, per state, against the
// default key map and maps of our own; the decide queries; the auto factor
// steps; the voice-wait rule; the confirmations and the state entries.
#include <gtest/gtest.h>

#include <vector>

#include "core/Error.h"
#include "gamedata/settings/KeyMap.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "scenario/AdventureActions.h"

namespace {

namespace msg = platform::msg;
namespace vk = platform::vk;

using R = AdventureReaction;

R Ev(const char* n) { return R::Event(n); }
R Pr(const char* n) { return R::Press(n); }
// A default reaction has the kind kNothing, which is how the rules say that an input is not
// theirs.
R None() { return R{}; }

// Packs a wheel delta into the high word as the window message carries it. Going through uint16_t
// keeps a negative delta from spreading its sign upwards: -240 becomes 0xFF10 and the result
// 0xFF100000.
WParam Wheel(int16_t delta) { return static_cast<WParam>(static_cast<uint16_t>(delta)) << 16; }

// Turns a reaction into text, so that whole columns of reactions can be compared at once and a
// failure prints something readable.
std::string Show(const R& r) {
  if (r.kind == R::kNothing) return "-";
  return (r.kind == R::kEvent ? "event " : "press ") + r.name;
}

class AdventureActionsTest : public ::testing::Test {
 protected:
  // The context points at the fixture's key map and does not copy it. A test may therefore change
  // keys_ after making the context, and the next call sees the new binding.
  AdventureInputContext Context(bool autoRunning = false, bool skipAllowed = true) {
    AdventureInputContext c;
    c.keys = &keys_;
    c.autoRunning = autoRunning;
    c.skipAllowed = skipAllowed;
    return c;
  }
  // Each test gets its own fixture and so starts from the default bindings, whatever an earlier
  // test changed.
  KeyMap keys_;
};

// Walks the action codes in play, with 0, 1 and the first code past the end, 19, as those that do
// nothing. Codes 4, 7 and 8 press a button of the screen; the others send an event.
TEST_F(AdventureActionsTest, EveryActionInPlay) {
  const AdventureInputContext manual = Context(false, true);
  struct Row {
    uint32_t code;
    R expected;
  } rows[] = {
      {0, None()},
      {1, None()},
      {2, Ev("ShortSkip")},
      {3, Ev("Cancel")},
      {4, Pr("Menu/Control/Auto")},
      {5, Ev("AutoMAX")},
      {6, Ev("RAuto")},
      {7, Pr("Menu/Control/Skip")},
      {8, Pr("Menu/Control/System")},
      {9, Ev("BackLog")},
      {10, Ev("Hide")},
      {11, Ev("Save")},
      {12, Ev("Load")},
      {13, Ev("Config")},
      {14, Ev("GoTitle")},
      {15, Ev("EndGame")},
      {16, Ev("Restart")},
      {17, Ev("Before")},
      {18, Ev("Return")},
      {19, None()},
  };
  for (const Row& row : rows) {
    const R got = AdventureActionInState(kAdvStatePlay, row.code, manual);
    EXPECT_EQ(Show(got), Show(row.expected)) << row.code;
    // Answer() is 1 exactly when there is something to do, here for codes 2 to 18.
    EXPECT_EQ(got.Answer(), row.code >= 2 && row.code <= 18 ? 1 : 0) << row.code;
  }
  // Decide in auto ends it; skip on an unread page with IsFullSkip off
  // cancels instead of pressing the button.
  EXPECT_EQ(AdventureActionInState(kAdvStatePlay, 2, Context(true)), Ev("OK"));
  // Code 7 presses the Skip button in the table above; with skipAllowed false it becomes a cancel.
  EXPECT_EQ(AdventureActionInState(kAdvStatePlay, 7, Context(false, false)), Ev("Cancel"));
}

TEST_F(AdventureActionsTest, TheVariantsOfTheOtherStates) {
  const AdventureInputContext c = Context();
  // Skip: every mapped input stops it, "none" included; auto codes cancel.
  std::vector<std::string> skip, choice, hide, system, dialog;
  // Codes are pushed in order from 0, so the position in each list below is the action code.
  for (uint32_t code = 0; code <= 18; ++code) {
    skip.push_back(Show(AdventureActionInState(kAdvStateSkip, code, c)));
    choice.push_back(Show(AdventureActionInState(kAdvStateChoice, code, c)));
    hide.push_back(Show(AdventureActionInState(kAdvStateHidden, code, c)));
    system.push_back(Show(AdventureActionInState(kAdvStateSystemMenu, code, c)));
    dialog.push_back(Show(AdventureActionInState(kAdvStateConfirmRestart, code, c)));
  }
  const std::string M = "event Manual", C = "event Cancel", No = "press Menu/Caution/Back/No";
  // Code 0 does nothing, 1 to 3 and 7 to 18 go back to manual, and the three auto codes 4 to 6
  // cancel.
  EXPECT_EQ(skip, (std::vector<std::string>{"-", M, M, M, C, C, C, M, M, M, M, M, M, M, M, M, M, M, M}));
  // Differs from play in two places: code 2, decide, does nothing because a choice has to be
  // picked, and code 7, skip, cancels.
  EXPECT_EQ(choice, (std::vector<std::string>{"-", "-", "-", C, "press Menu/Control/Auto", "event AutoMAX",
                                              "event RAuto", C, "press Menu/Control/System", "event BackLog",
                                              "event Hide", "event Save", "event Load", "event Config",
                                              "event GoTitle", "event EndGame", "event Restart", "event Before",
                                              "event Return"}));
  // With the message hidden, each action from 1 to 18 only cancels that state; none of them is
  // carried out as well.
  EXPECT_EQ(hide, (std::vector<std::string>{"-", C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C}));
  // Codes 1 to 8 just close the menu, among them 8, which opens it in play. From 9 on the commands
  // act as they do in play.
  EXPECT_EQ(system, (std::vector<std::string>{"-", C, C, C, C, C, C, C, C, "event BackLog", "event Hide",
                                              "event Save", "event Load", "event Config", "event GoTitle",
                                              "event EndGame", "event Restart", "event Before", "event Return"}));
  // While a confirmation is open, each action from 1 to 18 presses "No", so a stray shortcut can
  // never confirm.
  EXPECT_EQ(dialog, (std::vector<std::string>{"-", No, No, No, No, No, No, No, No, No, No, No, No, No, No, No, No,
                                              No, No}));
  // The short skip, disabled controls and the leaving states act on
  // nothing.
  for (int32_t state : {kAdvStateTransition, kAdvStateDisabled, kAdvStateShortSkip, kAdvStateGoTitle,
                        kAdvStateSceneEnd})
    EXPECT_EQ(AdventureActionInState(state, 3, c).kind, R::kNothing) << state;
}

TEST_F(AdventureActionsTest, TheDefaultKeyMapThroughTheInputOfPlay) {
  const AdventureInputContext c = Context();
  // Sends a first key press through the whole path: the key map turns the key into an action code
  // and the state's rule turns the code into a reaction.
  auto key = [&](uint32_t k) { return Show(AdventureInputInState(kAdvStatePlay, msg::KeyFirstPress, k, c)); };
  EXPECT_EQ(key(vk::Prior), "event BackLog");
  // F1 + 1 is F2, as the codes of the function keys follow one another.
  EXPECT_EQ(key(vk::F1 + 1), "event Save");
  EXPECT_EQ(key(vk::Escape), "press Menu/Control/System");
  EXPECT_EQ(key(vk::Numpad0 + 5), "event Cancel");
  // In play all four arrows give the same reaction as the left click below.
  for (uint32_t arrow : {vk::Left, vk::Up, vk::Right, vk::Down}) EXPECT_EQ(key(arrow), "event ShortSkip");
  EXPECT_EQ(Show(AdventureInputInState(kAdvStatePlay, msg::RButtonDown, 0, c)), "press Menu/Control/System");
  EXPECT_EQ(Show(AdventureInputInState(kAdvStatePlay, msg::LButtonDown, 0, c)), "event ShortSkip");
}

TEST_F(AdventureActionsTest, TheWheelNeedsAWholeNotchAndPicksItsSlotByDirection) {
  AdventureInputContext c = Context();
  keys_.Codes()[KeyMap::kWheelAway] = KeyMap::kBacklog;
  keys_.Codes()[KeyMap::kWheelToward] = KeyMap::kSave;
  // A notch is 120, so 119 in either direction falls short and does nothing. Nothing is carried
  // over either: the full notch below gives its one reaction after two short turns.
  EXPECT_EQ(AdventureInputInState(kAdvStatePlay, msg::MouseWheel, Wheel(119), c).kind, R::kNothing);
  EXPECT_EQ(AdventureInputInState(kAdvStatePlay, msg::MouseWheel, Wheel(-119), c).kind, R::kNothing);
  EXPECT_EQ(AdventureInputInState(kAdvStatePlay, msg::MouseWheel, Wheel(120), c), Ev("BackLog"));
  // A negative delta picks the slot for turning toward the user. -240 is two notches but still
  // yields a single event.
  EXPECT_EQ(AdventureInputInState(kAdvStatePlay, msg::MouseWheel, Wheel(-240), c), Ev("Save"));
}

// Covers inputs whose meaning depends on more than the key map: what the pointer is over, whether
// a control has the focus, and which state is active. The flags stay set in the shared context, so
// each is cleared before the next group.
TEST_F(AdventureActionsTest, TheButtonsAndKeysPerState) {
  AdventureInputContext c = Context();
  // On the Auto button the left click is the button's own, in play and in
  // a choice; beside it a choice's left click cancels.
  c.onAutoButton = true;
  EXPECT_EQ(AdventureInputInState(kAdvStatePlay, msg::LButtonDown, 0, c).kind, R::kNothing);
  EXPECT_EQ(AdventureInputInState(kAdvStateChoice, msg::LButtonDown, 0, c).kind, R::kNothing);
  c.onAutoButton = false;
  // The same click is a short skip in play; in a choice it cancels and picks nothing.
  EXPECT_EQ(AdventureInputInState(kAdvStateChoice, msg::LButtonDown, 0, c), Ev("Cancel"));

  // Arrows cancel the skip and the hidden message whatever they map to.
  for (int32_t state : {kAdvStateSkip, kAdvStateHidden})
    EXPECT_EQ(AdventureInputInState(state, msg::KeyFirstPress, vk::Up, c), Ev("Cancel")) << state;
  // A key bound to "none" (Page Down by default) still stops a skip; an
  // unmapped key does nothing.
  ASSERT_EQ(keys_.GetAction(vk::Next), KeyMap::kNone);
  // Being bound to "none" is not the same as being unbound: Page Down has a slot holding kNone and
  // ends the skip, while Z in the next check has no action at all.
  EXPECT_EQ(AdventureInputInState(kAdvStateSkip, msg::KeyFirstPress, vk::Next, c), Ev("Manual"));
  EXPECT_EQ(AdventureInputInState(kAdvStateSkip, msg::KeyFirstPress, vk::KeyA + 25, c).kind, R::kNothing);

  // In the system menu and a confirmation, Enter, Space and Shift belong
  // to a focused control.
  c.controlFocused = true;
  // Both states are tried with all three keys, since a focused button handles them itself and a
  // second reaction here would act twice on one press.
  for (int32_t state : {kAdvStateSystemMenu, kAdvStateConfirmGoTitle})
    for (uint32_t k : {vk::Return, vk::Space, vk::Shift})
      EXPECT_EQ(AdventureInputInState(state, msg::KeyFirstPress, k, c).kind, R::kNothing) << state << " " << k;
  // Focus is taken away again so that the clicks below are judged by the pointer's place alone.
  c.controlFocused = false;
  // A click on the dialog is the dialog's; beside it, it means "No".
  c.onDialog = true;
  EXPECT_EQ(AdventureInputInState(kAdvStateConfirmEndGame, msg::LButtonDown, 0, c).kind, R::kNothing);
  c.onDialog = false;
  // The same button press that each mapped action gives in a confirmation, so clicking beside the
  // dialog equals refusing.
  EXPECT_EQ(AdventureInputInState(kAdvStateConfirmEndGame, msg::LButtonDown, 0, c), Pr("Menu/Caution/Back/No"));
  // A decide click beside the system menu's buttons closes it.
  EXPECT_EQ(AdventureInputInState(kAdvStateSystemMenu, msg::LButtonDown, 0, c), Ev("Cancel"));
  // The short skip and disabled controls leave input to the layers.
  for (int32_t state : {kAdvStateShortSkip, kAdvStateDisabled, kAdvStateTransition})
    EXPECT_EQ(AdventureInputInState(state, msg::LButtonDown, 0, c).kind, R::kNothing) << state;
}

// Whether an input counts as decide is read from the key map and not fixed to the left button:
// once that is bound to cancel, it stops being one.
TEST_F(AdventureActionsTest, DecideFollowsTheKeyMap) {
  EXPECT_TRUE(IsAdventureDecideClick(keys_, static_cast<int32_t>(msg::LButtonDown)));
  EXPECT_FALSE(IsAdventureDecideClick(keys_, static_cast<int32_t>(msg::RButtonDown)));
  EXPECT_TRUE(IsAdventureDecideKey(keys_, static_cast<int32_t>(vk::Return)));
  keys_.Codes()[KeyMap::kLeftClick] = KeyMap::kCancel;
  keys_.Codes()[KeyMap::kWheelToward] = KeyMap::kDecide;
  EXPECT_FALSE(IsAdventureDecideClick(keys_, static_cast<int32_t>(msg::LButtonDown)));
  // Besides window messages the query takes small numbers for the wheel: 1 is answered from the
  // toward slot, just bound to decide, while -1 is not a decide.
  EXPECT_TRUE(IsAdventureDecideClick(keys_, 1));
  EXPECT_FALSE(IsAdventureDecideClick(keys_, -1));
  EXPECT_FALSE(IsAdventureDecideClick(keys_, static_cast<int32_t>(msg::MouseMove)));
}

TEST(AdventureAutoFactor, UpDoublesToThirtyTwoAndDownWalksBackToOne) {
  std::vector<float> up{1.0f};
  // Each step starts from the previous result, so six steps from 1 reach 32 at the fifth and show
  // at the sixth that it goes no higher.
  for (int i = 0; i < 6; ++i) up.push_back(AutoFactorUp(up.back()));
  EXPECT_EQ(up, (std::vector<float>{1, 2, 4, 8, 16, 32, 32}));
  std::vector<float> down{32.0f};
  for (int i = 0; i < 5; ++i) down.push_back(AutoFactorDown(down.back()));
  EXPECT_EQ(down, (std::vector<float>{32, 16, 8, 4, 2, 1}));
  // A factor below 1 is left as it is; doubling would have made it 1.
  EXPECT_EQ(AutoFactorUp(0.5f), 0.5f);
  // Between the steps the factor moves to the next one and is not doubled or halved: 3 goes up to
  // 4, not 6, and down to 2, not 1.5.
  EXPECT_EQ(AutoFactorUp(3.0f), 4.0f);
  EXPECT_EQ(AutoFactorDown(3.0f), 2.0f);
  EXPECT_EQ(AutoFactorDown(1.5f), 1.0f);
}

TEST(AdventureVoiceWait, TheThreeSettingsAndAnyOtherIsFatal) {
  // The second argument is the auto factor. Setting 1 does not wait even at normal speed, 2 waits
  // at 1 but no longer at 2, and 3 still waits at 32.
  EXPECT_FALSE(ShouldWaitVoice(1, 1.0f));
  EXPECT_TRUE(ShouldWaitVoice(2, 1.0f));
  EXPECT_FALSE(ShouldWaitVoice(2, 2.0f));
  EXPECT_TRUE(ShouldWaitVoice(3, 32.0f));
  platform::ClearRecordedBoxes();
  // Boxes and error flags are cleared first so that the single box counted below is the one this
  // call raises.
  ResetErrorFlagsForTesting();
  EXPECT_THROW(ShouldWaitVoice(4, 1.0f), CException);
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_NE(platform::RecordedBoxes()[0].find("80115-663"), std::string::npos) << platform::RecordedBoxes()[0];
}

TEST(AdventureConfirmations, TheTableOfCommandsAndStates) {
  // The flag selects between two entries for the same command: false asks about the title, true
  // about the gallery.
  const AdventureConfirmation* title = FindAdventureConfirmation("GoTitle", false);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->askAction, "DialogBegin_GoTitle");
  EXPECT_EQ(title->askState, 107);
  // The state that acts differs from the one that asks: 107 leads to 112 here, and 111 to 116 for
  // "Return" below.
  EXPECT_EQ(title->actState, 112);
  const AdventureConfirmation* gallery = FindAdventureConfirmation("GoTitle", true);
  EXPECT_STREQ(gallery->askAction, "DialogBegin_GoGallery");
  EXPECT_STREQ(gallery->actAction, "GoGallery");
  // Looking the entry up by its state gives the same object as looking it up by command, so the
  // pointers can be compared.
  EXPECT_EQ(FindConfirmationOfState(107, true), gallery);
  const AdventureConfirmation* back = FindAdventureConfirmation("Return", false);
  EXPECT_EQ(back->askState, 111);
  EXPECT_EQ(back->actState, 116);
  EXPECT_STREQ(back->noAction, "DialogCancel_Return");
  // Commands without a confirmation give null, so callers have to check the result before using
  // it.
  EXPECT_EQ(FindAdventureConfirmation("Save", false), nullptr);
}

TEST(AdventureStateEntries, SpeedsAndControlsOfEachState) {
  // The same value of 256 is used in two ways: state 101 takes it relative to a speed, state 106
  // as the speed itself. The kind must therefore be read before the value.
  EXPECT_EQ(FindAdventureStateEntry(101)->speed, AdventureStateEntry::kRelative);
  EXPECT_EQ(FindAdventureStateEntry(101)->speedValue, 256.0f);
  EXPECT_FALSE(FindAdventureStateEntry(101)->controlsEnabled);
  EXPECT_EQ(FindAdventureStateEntry(106)->speed, AdventureStateEntry::kAbsolute);
  EXPECT_EQ(FindAdventureStateEntry(106)->speedValue, 256.0f);
  EXPECT_TRUE(FindAdventureStateEntry(106)->controlsEnabled);
  EXPECT_EQ(FindAdventureStateEntry(110)->speed, AdventureStateEntry::kZero);
  // 112, the acting state of "GoTitle", has no entry, so a lookup by state can return null.
  EXPECT_EQ(FindAdventureStateEntry(112), nullptr);
}

}  // namespace

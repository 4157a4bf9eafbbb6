/*
 * Plays a script as a sub-screen and returns to the caller when it is over. The finished state is
 * reached in two ways: Update sees the script thread halt, or Skip cuts the script short; both end
 * in OnEnterState, the one place that returns.
 */
#include "game/screens/SkippableScreen.h"

#include "decor/InputServices.h"
#include "game/screens/ScreenScript.h"
#include "platform/WindowMessages.h"

SkippableScreen::SkippableScreen(const Path& script, const CommandValue& entry) : GameScreen(script, entry) {}

void SkippableScreen::Activate(SceneManager& manager) {
  GameScreen::Activate(manager);
  ResetState(kStateEntered);
  SetState(kStateRunning);
}

void SkippableScreen::Update(uint32_t ms) {
  if (ctrlAccelerates_ && GetState() == kStateRunning && IsVirtualKeyDown(static_cast<int32_t>(platform::vk::Control))) {
    ms <<= 5;
  }
  GameScreen::Update(ms);
  // Only the running scene ends by itself: the start's own first slice
  // (state 0 or 100) waits for the first update after the activation.
  if (GetState() != kStateRunning) return;
  if (Thread().IsHalted()) SetState(kStateFinished);
}

void SkippableScreen::OnEnterState(int32_t state) {
  if (state == kStateFinished) ReturnFromSubScreen(std::string());
}

int32_t SkippableScreen::DefaultWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  if (const int32_t r = GameScreen::DefaultWindowMessage(window, message, wParam, lParam)) return r;
  // Outside the running state input is left alone, so a second click cannot start another skip
  // once the state has changed.
  if (!skipAllowed_ || GetState() != kStateRunning) return 0;
  namespace msg = platform::msg;
  switch (message) {
    case msg::LButtonDown:
    case msg::RButtonDown:
    case msg::MButtonDown:
      Skip();
      return 1;
    case msg::MouseWheel:
      if (GetWheelNotches(wParam) != 0) Skip();  // less than a notch is taken all the same
      return 1;
    case msg::KeyFirstPress:
      // Where Ctrl accelerates, pressing it must not also skip; where it does not, it skips like
      // other keys.
      if (!(ctrlAccelerates_ && wParam == platform::vk::Control)) Skip();
      return 1;
    default:
      return 0;
  }
}

void SkippableScreen::Skip() {
  // The stop comes first so that the interrupted script does not run on beside the "Skip" block.
  StopScreenScript(*this);
  ChangeStateByName(kStateFinished, "Skip");
}

#pragma once
// SkippableScreen: a scene of general script (an episode's "QZR" scene or
// its gallery replay) run as a sub-screen over the calling screen, which it
// returns to when its script ends. When the scene allows it, a click, a
// wheel turn or a key skips the rest through the script's "Skip" block;
// when it allows acceleration, holding Ctrl runs it 32 times faster.

#include <cstdint>

#include "gamedata/base/GameScreen.h"

class SkippableScreen : public GameScreen {
 public:
  enum : int32_t { kStateEntered = 100, kStateRunning = 101, kStateFinished = 102 };

  SkippableScreen(const Path& script, const CommandValue& entry);
  SkippableScreen(const SkippableScreen& other) = default;
  ScriptScreen* Clone() const override { return new SkippableScreen(*this); }

  void SetSkipAllowed(bool allowed) { skipAllowed_ = allowed; }
  void SetCtrlAccelerates(bool accelerates) { ctrlAccelerates_ = accelerates; }
  bool SkipAllowed() const { return skipAllowed_; }
  bool CtrlAccelerates() const { return ctrlAccelerates_; }

  void Activate(SceneManager& manager) override;
  void Update(uint32_t ms) override;
  void OnEnterState(int32_t state) override;
  int32_t DefaultWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  // Stops the script where it stands and leaves through the "Skip" block.
  void Skip();

 private:
  bool skipAllowed_ = false;
  bool ctrlAccelerates_ = false;
};

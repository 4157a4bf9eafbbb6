#pragma once
// ConfigScreen: the in-game settings, pushed over the title or the
// adventure screen with a picture of it as its background. Its UI script
// "SVGeneral/Script/Config.txt" shows and changes every setting through the
// game's GetConfig_ and SetConfig_ functions; the screen keeps the two menu
// levels (the main settings and the voice detail menu) and turns the right
// button, the wheel and the leave keys into presses of the level's exit
// button.

#include <cstdint>
#include <memory>

#include "gamedata/base/GameScreen.h"
#include "graphics/PixelBuffer.h"

class ConfigScreen : public GameScreen {
 public:
  enum : int32_t { kStateEntered = 100, kStateMain = 101, kStateFinished = 102, kStateVoiceMenu = 103 };

  // The screen owns the picture (may be null: an opaque white background).
  explicit ConfigScreen(PixelBuffer* background);
  ConfigScreen(const ConfigScreen& other);
  ScriptScreen* Clone() const override { return new ConfigScreen(*this); }

  void Activate(SceneManager& manager) override;
  void Update(uint32_t ms) override;
  void OnEvent(const CommandValue& order) override;
  void OnEnterState(int32_t state) override;
  int32_t DefaultWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

 private:
  std::unique_ptr<PixelBuffer> background_;
};

#pragma once
// TitleScreen: the first screen of the game and the one it comes back to.
// Its UI script "SVGeneral/Script/Title.txt" plays the opening in three
// stages (logo, demo, the long title) and then shows the menu; the screen
// sequences the script's blocks and turns the menu's orders into a new
// game, the load screen, the gallery, the settings or the end.
//
// The opening can be skipped by a click, the wheel or a key once the menu
// has been reached (in this run or an earlier one: the share data keeps
// the flag), unless the script sent "NoSkip".

#include <cstdint>
#include <functional>

#include "gamedata/base/GameScreen.h"

class TitleScreen : public GameScreen {
 public:
  enum : int32_t {
    kStateLogo = 101,
    kStateDemo = 102,
    kStateTitleLong = 103,
    kStateMenu = 104,
    kStateNewGame = 105,
    kStateLoad = 106,
    kStateGallery = 107,
    kStateConfig = 108,
    kStateExit = 109,
  };

  TitleScreen();
  TitleScreen(const TitleScreen& other) = default;
  ScriptScreen* Clone() const override { return new TitleScreen(*this); }

  bool SkipAllowed() const { return skipAllowed_; }

  void Activate(SceneManager& manager) override;
  void Update(uint32_t ms) override;
  int32_t PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  void OnEvent(const CommandValue& order) override;
  void OnEnterState(int32_t state) override;
  void OnReturnFromSubScreen(Scene* from, const std::string& result) override;

 private:
  bool skipAllowed_ = false;
};

// The gallery screen the title's "Gallery" order pushes (the gallery's
// area registers it at start-up). Without one the menu comes back at once.
using GalleryScreenFactory = std::function<ScriptScreen*()>;
void RegisterGalleryScreen(GalleryScreenFactory factory);

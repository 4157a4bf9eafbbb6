/*
 * Connects the episode runner and the adventure menu to the screens they open. Maker turns a
 * request into a configured adventure screen or starts the next scenario on a running one, and
 * MenuScreens picks a screen by kind, with one class serving both save and load.
 */
#include "game/adventure/AdventureLink.h"

#include "game/backlog/BackLogScreen.h"
#include "game/episode/AdventureScreens.h"
#include "game/saveload/SaveLoadScreen.h"
#include "game/screens/ConfigScreen.h"
#include "scenario/AdventureScreen.h"
#include "scenario/SubScreenFactory.h"

namespace {

class Maker : public AdventureScreenMaker {
 public:
  ScriptScreen* Create(const AdventureSceneRequest& request) override {
    auto* screen = new AdventureScreen(request.playMode, request.script, request.entry, nullptr);
    screen->IsMemory = request.isMemory;
    screen->IsSaveLock = request.isSaveLock;
    screen->IsLoadLock = request.isLoadLock;
    screen->AnimatedEntry = request.animatedEntry;
    screen->CtrlAccelerate = request.ctrlAccelerate;
    screen->SetStartPosition(request.start.position, request.start.messageValue, request.start.label);
    return screen;
  }
  void PlayNext(Scene* adventure, int32_t playMode, const Path& script, const CommandValue& entry) override {
    auto* screen = dynamic_cast<AdventureScreen*>(adventure);
    // A scene of another type is left as it is and nothing starts.
    if (screen == nullptr) return;
    screen->StartScenario(playMode, script, entry);
    // Runs a first step of 1 at once instead of waiting for the next regular update.
    screen->Update(1);
  }
  void ClearCarriedAuto() override { AdventureScreen::SetCarriedAuto(false, 1.0f); }
};

class MenuScreens : public SubScreenFactory {
 public:
  ScriptScreen* Create(Kind kind, PixelBuffer* background) override {
    switch (kind) {
      case kSave:
        return new SaveLoadScreen(background, true);
      case kLoad:
        return new SaveLoadScreen(background, false);
      case kConfig:
        return new ConfigScreen(background);
      case kBackLog:
        return new BackLogScreen(background);
    }
    return nullptr;
  }
};

}  // namespace

void InstallAdventureScreens() {
  // Static, since its address is handed to SetSubScreenFactory and has to outlive this call.
  static MenuScreens screens;
  RegisterAdventureScreenMaker(new Maker);
  SetSubScreenFactory(&screens);
}

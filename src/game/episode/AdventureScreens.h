#pragma once
// The one point where the episode runner reaches the adventure screen,
// which plays the scenario scenes ("ADV_QZR" in play mode 1, "ADV_MSG" in
// play mode 2, and the gallery's replays of them). The adventure screen's
// area registers its maker here at start-up (the game program and
// sorvane-dev); without one an adventure scene is an "Internal Error".
//
// The maker builds the screen; the episode screen pushes it, recognises it
// when it returns (class id 14) and, when the next scene is an adventure
// scene too, hands it that scene instead of letting it go.

#include <cstdint>

#include "core/Path.h"
#include "game/episode/EpisodeRunner.h"
#include "script/values/CommandValue.h"

class Scene;
class ScriptScreen;

// Everything an adventure screen is built with for one scene.
struct AdventureSceneRequest {
  int32_t playMode = 1;  // 1: ADV_QZR, 2: ADV_MSG
  Path script;
  CommandValue entry{"Main"};
  bool isMemory = false;  // a gallery replay
  bool isSaveLock = false;
  bool isLoadLock = false;
  bool animatedEntry = false;  // "auto_fade": the Enter and Exit action blocks
  bool ctrlAccelerate = false;
  SceneStartPosition start;  // AdventureScreen::SetStartPosition
};

class AdventureScreenMaker {
 public:
  virtual ~AdventureScreenMaker() = default;
  // A new adventure screen for the scene, not yet started (the caller pushes
  // it); no background picture.
  virtual ScriptScreen* Create(const AdventureSceneRequest& request) = 0;
  // The returning adventure screen plays the next scene at once
  // (AdventureScreen::StartScenario with the mode, script and entry, then
  // its update with 1 ms), keeping its flags.
  virtual void PlayNext(Scene* adventure, int32_t playMode, const Path& script, const CommandValue& entry) = 0;
  // The automatic mode carried from one adventure screen to the next stops
  // (AdventureScreen::SetCarriedAuto(false, 1.0)).
  virtual void ClearCarriedAuto() = 0;
};

// The registered maker (taken over), or null to remove it.
void RegisterAdventureScreenMaker(AdventureScreenMaker* maker);
AdventureScreenMaker* GetAdventureScreenMaker();

// The class id adventure screens answer.
constexpr int32_t kAdventureScreenClassId = 14;

// The gallery's scene replay: the choice of a scene, the caution dialog
// (state 104) and the replay over an episode screen (state 105).
#include <cstdio>

#include "core/Error.h"
#include "decor/InputServices.h"
#include "gamedata/base/ShareData.h"
#include "game/episode/EpisodeScreen.h"
#include "gamedata/base/SystemTables.h"
#include "game/gallery/GalleryScreen.h"
#include "game/screens/ScreenKeys.h"
#include "gamedata/settings/GameConfig.h"
#include "platform/WindowMessages.h"

namespace {

// Hands a scene's index to an action block as its "number" argument.
CommandValue WithNumber(const char* name, int32_t number) {
  CommandValue c(name);
  c.AddInt("number", number);
  return c;
}

const char kCautionNo[] = "Caution/Back/No";
// The name the replayed scene gets in its episode of one.
const char kReplaySceneName[] = "Scene01";

}  // namespace

void GalleryScreen::SelectScene(int32_t index) {
  if (!IsUnlocked(kModeScene, index)) return;
  // Kept because the answer to the caution dialog comes later, through OnCautionEvent, without the
  // index.
  selectedScene_ = index;
  char panel[32];
  std::snprintf(panel, sizeof panel, "List/Panel%d", static_cast<int>(index));
  Stage().SendToMatching(panel, CommandValue("ButtonPressLock"));
  if (GetGameConfig().Settings().IsCautionPlayScene) {
    PushStateByName(kStateCaution, "DialogPlayScene_Begin");
  } else {
    RunActionByName("SelectPanel");
    // Without the dialog the replay state is pushed; after "Yes" it replaces the caution state.
    // Either way it sits directly on the state the scene was chosen in.
    PushState(kStateReplay, WithNumber("DialogPlayScene_OK", selectedScene_));
  }
}

void GalleryScreen::OnCautionEvent(const CommandValue& order) {
  if (order.Name() == "Yes") {
    ChangeState(kStateReplay, WithNumber("DialogPlayScene_OK", selectedScene_));
  } else if (order.Name() == "No") {
    PopState(WithNumber("DialogPlayScene_Cancel", selectedScene_));
  }
}

int32_t GalleryScreen::OnCautionMessage(uint32_t message, WParam wParam) {
  namespace msg = platform::msg;
  if (message == msg::MouseWheel || message == msg::RButtonDown ||
      (message == msg::KeyFirstPress && IsScreenLeaveKey(static_cast<uint32_t>(wParam)))) {
    return PushExitButton();
  }
  if (message == msg::LButtonDown) {
    // A click outside the dialog answers "No".
    int32_t x = 0, y = 0;
    GetCursorPosition(&x, &y);
    std::string path;
    Stage().HitTestPath(x, y, path);
    // The slash in the prefix keeps a decor such as "Caution2" from counting as part of the
    // dialog. A click inside returns 0 and is left to the dialog's own buttons; one outside is
    // used up with 1.
    if (path == "Caution" || path.rfind("Caution/", 0) == 0) return 0;
    Stage().SendToMatching(kCautionNo, CommandValue("ButtonDown"));
    return 1;
  }
  return 0;
}

void GalleryScreen::StartScene(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(scenes_.size())) return;
  // Noted as viewed before the marks are refreshed, so the refresh already takes this scene into
  // account.
  GetShareData().ViewedScenes.insert(index);
  RefreshNewMarks();
  const GallerySceneItem& item = *scenes_[static_cast<size_t>(index)];
  // The default branch of the switch stands for message scenes, so a kind outside the range has to
  // be caught before it.
  if (item.kind < static_cast<int32_t>(kGallerySceneQzr) || item.kind > static_cast<int32_t>(kGallerySceneAdvMsg)) {
    ReportInternalError(kSourceGallery, kLineGalleryReplayKind);
  }
  NewGame();
  auto* episode = new EpisodeScreen();
  switch (item.kind) {
    case kGallerySceneQzr:
      // A general script scene: skippable, and faster with Ctrl.
      episode->AddScriptReplay(kReplaySceneName, item.sceneFile, true, true);
      break;
    case kGallerySceneAdvQzr:
      episode->AddAdventureReplay(kReplaySceneName, item.sceneFile, true, false);
      break;
    default:
      episode->AddMessageReplay(kReplaySceneName, item.sceneFile, true);
      break;
  }
  episode->SetMemory(true);
  CallSubScreen(episode);
}

void GalleryScreen::ReturnFromReplay() {
  // NewGame runs on both sides of a replay, here and in StartScene.
  NewGame();
  // Loads the track again and plays it from its start; with -1 that is the music from before the
  // gallery, found through playingPath_.
  PlayMusic(currentMusic_);
}

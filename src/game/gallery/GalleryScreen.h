#pragma once
// GalleryScreen: the extras screen the title pushes. Three modes, each a
// paged grid of panels: graphics (groups of pictures opened in the picture
// viewer), music (tracks played in the screen: the music player) and scenes
// (replayed through an episode screen). Which items are unlocked follows
// from the gallery tables and the share data; an item opened once loses its
// New mark. The mode and the page of each mode are kept in the share data
// (ShareData::GalleryState: mode, graphics page, music page, scene page)
// and repaired at every activation.
//
// The UI script "SVGeneral/Script/Gallery.txt" (entry block "Main") draws
// everything; the screen creates the panels ("List/Panel%d", with a "New"
// child of the panel class), drives the page ("Page/%d") and mode
// ("Mode/Graphics", "Mode/Music", "Mode/Scene") buttons, "Rate", the music
// decors ("Music/Play", "Music/Pause", "Music/Bar/Slider", "Music/Time") and
// the caution dialog ("Caution", "Caution/Back/No"), and answers the
// script's orders: "Exit", "Mode" (kind), "Page" (number), "Panel" (number),
// "MusicRepeat", "MusicPlay", "MusicBefore", "MusicNext", "MusicUpdate",
// and "Yes" / "No" of the dialog.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "gamedata/base/GameScreen.h"

class SoundChannel;
class SoundChannelGroup;

// Source id of the gallery's reports ("Internal Error").
enum : int { kSourceGallery = 80130 };
enum GalleryLine : int {
  kLineGalleryBadMode = 600,            // ShowMode of a mode outside 0 to 2
  kLineGalleryReplayKind = 972,         // a scene item of an unknown kind
  kLineGalleryGraphicsCondition = 1435, // a graphics condition that is no bool
  kLineGalleryDefinition = 1475,        // a definition missing or neither image nor frame
  kLineGalleryMusicCondition = 1504,
  kLineGallerySceneCondition = 1556,
};

struct GalleryGraphicsItem {
  bool unlocked = false;
  Path thumbnail;
  std::vector<Path> images;  // every entry's picture, seen or not
};

struct GalleryMusicItem {
  bool unlocked = false;
  Path picture;
  Path file;
};

struct GallerySceneItem {
  bool unlocked = false;
  int32_t kind = 0;
  Path thumbnail;
  Path sceneFile;
};

// The completion shown by "Rate": 100 when every item is unlocked (also
// for an empty list); else unlocked x 100 / count rounded down, but 1 for
// anything above 0 up to 1.
int32_t GalleryPercent(int32_t unlocked, int32_t count);
// ceil(items / perPage); 0 for no items.
int32_t GalleryPageCount(int32_t items, int32_t perPage);

class GalleryScreen : public GameScreen {
 public:
  enum Mode : int32_t { kModeGraphics = 0, kModeMusic = 1, kModeScene = 2 };
  enum : int32_t {
    kStateEntered = 100,
    kStateGraphics = 101,
    kStateMusic = 102,
    kStateScene = 103,
    kStateCaution = 104,
    kStateReplay = 105,
    kStateLeaving = 106,
  };
  static constexpr int32_t kGraphicsPerPage = 24;
  static constexpr int32_t kMusicPerPage = 12;
  static constexpr int32_t kScenesPerPage = 24;
  // Wheel turns past the first or the last mode that press "Exit".
  static constexpr int32_t kWheelTurnsToLeave = 4;
  // The music player.
  static constexpr float kMusicVolume = 0.7f;
  static constexpr uint32_t kExitFadeMs = 200;
  static constexpr int32_t kMusicSliderLength = 220;
  // The track that goes on playing after the gallery is left.
  static constexpr int32_t kTrackPlayingOn = 14;

  GalleryScreen();
  ~GalleryScreen() override;
  ScriptScreen* Clone() const override { return new GalleryScreen(*this); }

  // ---- The screen. ----
  void Activate(SceneManager& manager) override;
  void Shutdown() override;
  void BeginFrame() override;
  void Update(uint32_t ms) override;
  void OnEvent(const CommandValue& order) override;
  void OnReturnFromSubScreen(Scene* from, const std::string& result) override;
  int32_t PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  void OnEnterState(int32_t state) override;
  // "IsMusicAll" and "IsMusicPlay" (no arguments, bool), then the base's.
  bool HasFunction(NameRef name) override;
  TypeSpec& CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) override;
  bool HasSideEffect(const std::string& name, bool& out) override;
  Variant& CallFunction(Variant& result, const CallRecord& call) override;
  const ScriptFunction* FindScriptFunction(NameRef name, ScriptEnvironment*& host) override;

  void ShowMode(int32_t mode);
  void ShowPage(int32_t page);
  void OpenGraphics(int32_t index);
  void PressModeButton(int32_t mode);
  // "ButtonPush" to "Exit" (modes) or "Caution/Back/No" (the dialog); 1
  // when pressed.
  int32_t PushExitButton();

  // ---- The music player. ----
  void StartMusic();
  void PlayMusic(int32_t index);
  void ToggleMusicPlay();
  void SeekMusic();
  void ToggleMusicAll();
  void PlayPreviousMusic();
  void PlayNextMusic();
  void StopMusicOnExit();
  void UpdateMusicTime();

  // ---- The scene replay. ----
  void SelectScene(int32_t index);
  void StartScene(int32_t index);

  // ---- The gallery state (kept in the share data). ----
  static int32_t CurrentMode();
  // 1-based page of a mode.
  static int32_t CurrentPage(int32_t mode);
  static void SetCurrentPage(int32_t mode, int32_t page);
  // Page count of a mode, as the last activation computed it.
  static int32_t PageCount(int32_t mode);
  static int32_t ItemsPerPage(int32_t mode);
  // States 101 to 103: a mode is shown and answers input.
  static bool IsModeState(int32_t state);

  const std::vector<std::unique_ptr<GalleryGraphicsItem>>& GraphicsItems() const { return graphics_; }
  const std::vector<std::unique_ptr<GalleryMusicItem>>& MusicItems() const { return music_; }
  const std::vector<std::unique_ptr<GallerySceneItem>>& SceneItems() const { return scenes_; }
  int32_t UnlockedGraphics() const { return unlockedGraphics_; }
  int32_t UnlockedMusic() const { return unlockedMusic_; }
  int32_t UnlockedScenes() const { return unlockedScenes_; }
  int32_t CurrentMusic() const { return currentMusic_; }
  int32_t SelectedScene() const { return selectedScene_; }
  int32_t LastOpenedGraphics() const { return lastOpened_; }
  bool IsPlayAll() const { return playAll_; }
  int32_t WheelCount() const { return wheelCount_; }
  const Path& PlayingPath() const { return playingPath_; }

 private:
  GalleryScreen(const GalleryScreen& other);
  void ClearLists();
  void BuildLists();
  bool EvaluateCondition(const class Expression& condition, int line);
  int32_t ItemCount(int32_t mode) const;
  bool IsUnlocked(int32_t mode, int32_t index) const;
  void CreatePanel(int32_t x, int32_t y, int32_t index);
  void RefreshNewMarks();
  int32_t OnWheel(WParam wParam);
  int32_t OnCautionMessage(uint32_t message, WParam wParam);
  void OnModeEvent(const CommandValue& order);
  void OnCautionEvent(const CommandValue& order);
  void ReturnFromReplay();

  // Music helpers.
  SoundChannelGroup* MusicGroup();
  SoundChannel* MusicChannel();
  void SetupMusicSlider();
  void UpdateMusicButtons();
  void MarkMusicPanel(int32_t index);
  bool IsMusicSounding();
  void FollowMusicPage();

  std::vector<std::unique_ptr<GalleryGraphicsItem>> graphics_;
  std::vector<std::unique_ptr<GalleryMusicItem>> music_;
  std::vector<std::unique_ptr<GallerySceneItem>> scenes_;
  int32_t unlockedGraphics_ = 0;
  int32_t unlockedMusic_ = 0;
  int32_t unlockedScenes_ = 0;
  Path playingPath_;
  int32_t lastOpened_ = -1;
  int32_t selectedScene_ = -1;
  int32_t currentMusic_ = -1;
  // The track whose panel is rung, -1 for none.
  int32_t ringedMusic_ = -1;
  bool playAll_ = false;
  int32_t wheelCount_ = 0;
};

// The title's "Gallery" order opens a new gallery screen (the program and
// sorvane-dev register it at start-up).
void RegisterGalleryWithTitle();

#pragma once
// The adventure screen's play-mode controllers: everything that differs
// between a scene written in the object script language (play mode 1,
// ScenePlayMode) and a scenario file (play mode 2, ScenarioPlayMode). Both
// build the same two layers on the screen's stage from
// "SVGeneral/Script/Adventure.txt": the "Menu" layer (a sub-stage running
// its block "Main") and the "Game" layer that plays the scene (an
// AdventureTextObject in mode 1, a ScenarioMessageObject in mode 2). The
// screen asks its controller for the wait icon, the auto-mode wait, the
// replay to a saved position, the end of typing and the picture taken for
// saving. A controller owns nothing: the layers belong to the stage.

#include <cstdint>

#include "core/Path.h"
#include "scenario/LiveDecorRef.h"
#include "script/values/CommandValue.h"

class AdventureHost;
class Decor;
class PixelBuffer;
class SoundManager;
class SubStage;

// The layers' script.
extern const char kAdventureScript[];

// Set while any controller replays a scene to a saved position (the
// process-wide seeking flag).
bool IsAdventureSeeking();

class AdventurePlayMode {
 public:
  // A replay ends when the position has not moved for this many frames of
  // 17 ms (ten minutes of scene time), so that a scene that never reaches
  // the saved position nor halts cannot hold the game.
  static constexpr int32_t kSeekStallFrames = 35295;

  explicit AdventurePlayMode(AdventureHost* screen) : screen_(screen) {}
  AdventurePlayMode(const AdventurePlayMode&) = delete;
  AdventurePlayMode& operator=(const AdventurePlayMode&) = delete;
  virtual ~AdventurePlayMode() = default;

  // The "Menu" layer, then the "Game" layer, then the Menu layer's fade
  // values.
  virtual void Start(const Path& script, const CommandValue& entry);
  // A text of the game layer finished typing (the argument is not read).
  virtual void ResumeFromWait(int32_t unused) = 0;
  // A text of the game layer started typing: its decor, where the wait
  // icon goes (in the decor's space) and its character count.
  virtual void SetMessage(Decor* text, const int32_t point[2], int32_t length) = 0;
  virtual Decor* OnDecorRemoved(Decor* decor) = 0;
  virtual void CreateGameLayer(const Path& script, const CommandValue& entry) = 0;
  // Runs the game layer in frames of 17 ms until its position reaches
  // target (or its script halts), sounds muted, answering choices from the
  // live scene state.
  void SeekTo(int32_t target, bool updateScreen);
  virtual void ShowWaitIcon(bool show) = 0;
  // A new 800 x 600 picture of the stage without the Menu layer (owned by
  // the caller); null without both layers.
  PixelBuffer* RenderSnapshot();
  virtual float GetBaseTempo() const;
  virtual int32_t GetMessageLength() = 0;
  virtual int32_t GetAutoWaitBase() const = 0;
  virtual int32_t GetAutoWaitPerCharacter() const = 0;
  // The short skip: every typing text of the game layer shows all of it,
  // a decor or time wait of the layer is skipped, the screen's own wait for
  // input ends.
  virtual void FinishTyping();

  // The auto-mode wait: (length x per character + base) x AutoWait ms,
  // truncated; 0 when AutoWait is not above 0.
  int32_t ComputeAutoWait();

  AdventureHost* Screen() const { return screen_; }

 protected:
  // The game layer's position the replay compares with its target.
  virtual int32_t GameLayerPosition(SubStage& layer) = 0;
  // What the replay does to the sounds it leaves behind.
  virtual void ClearSeekSounds(SoundManager& sounds) = 0;
  // The game layer's children hidden for the snapshot (mode 2).
  virtual bool HidesGameParts() const { return false; }
  // Mode 2 types out "Message/Text" first and updates the screen after.
  virtual bool IsScenarioMode() const { return false; }

  AdventureHost* screen_;
};

class ScenePlayMode : public AdventurePlayMode {
 public:
  explicit ScenePlayMode(AdventureHost* screen) : AdventurePlayMode(screen) {}

  void Start(const Path& script, const CommandValue& entry) override;
  void ResumeFromWait(int32_t unused) override;
  void SetMessage(Decor* text, const int32_t point[2], int32_t length) override;
  Decor* OnDecorRemoved(Decor* decor) override;
  void CreateGameLayer(const Path& script, const CommandValue& entry) override;
  void ShowWaitIcon(bool show) override;
  int32_t GetMessageLength() override;
  int32_t GetAutoWaitBase() const override { return 200; }
  int32_t GetAutoWaitPerCharacter() const override { return 50; }

  // The text decor of the current message while it still stands on the
  // stage.
  Decor* GetText();
  int32_t PointX() const { return pointX_; }
  int32_t PointY() const { return pointY_; }
  int32_t Length() const { return length_; }

 protected:
  int32_t GameLayerPosition(SubStage& layer) override;
  void ClearSeekSounds(SoundManager& sounds) override;

 private:
  void ClearFields();
  // After a short skip ended: a constant wait that directly follows in the
  // game layer's script is passed over.
  void SkipFollowingWait(SubStage& layer);

  LiveDecorRef text_;
  int32_t pointX_ = 0;
  int32_t pointY_ = 0;
  int32_t length_ = 0;
};

class ScenarioPlayMode : public AdventurePlayMode {
 public:
  explicit ScenarioPlayMode(AdventureHost* screen) : AdventurePlayMode(screen) {}

  void ResumeFromWait(int32_t unused) override { (void)unused; }
  void SetMessage(Decor* text, const int32_t point[2], int32_t length) override {
    (void)text, (void)point, (void)length;
  }
  Decor* OnDecorRemoved(Decor* decor) override { return decor; }
  void CreateGameLayer(const Path& script, const CommandValue& entry) override;
  void ShowWaitIcon(bool show) override;
  int32_t GetMessageLength() override;
  int32_t GetAutoWaitBase() const override { return 260; }
  int32_t GetAutoWaitPerCharacter() const override { return 65; }

 protected:
  int32_t GameLayerPosition(SubStage& layer) override;
  void ClearSeekSounds(SoundManager& sounds) override;
  bool HidesGameParts() const override { return true; }
  bool IsScenarioMode() const override { return true; }
};

// The controller of a play mode (1 or 2); null for any other.
AdventurePlayMode* CreateAdventurePlayMode(int32_t playMode, AdventureHost* screen);

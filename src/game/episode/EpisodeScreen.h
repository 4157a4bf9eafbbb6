#pragma once
// EpisodeScreen: the invisible screen that plays an episode. It walks the
// element list of the episode file (or, for a gallery replay, the one
// element it was given), opens a sub-screen for every scene (a skippable
// screen for general scripts, an adventure screen for scenarios) and goes
// on when that screen returns. It shows nothing and takes no orders.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Path.h"
#include "gamedata/base/GameScreen.h"
#include "game/episode/EpisodeRunner.h"

class EpisodeScreen : public GameScreen, private EpisodeRunnerHost {
 public:
  // Over "SVScript/SC/Main.txt" at the start of a game.
  static const char kMainEpisode[];

  explicit EpisodeScreen(const Path& episodeFile);
  // Without a file: the gallery appends its replay element.
  EpisodeScreen();
  // The same file, flags, counter, folders and a copy of every element.
  EpisodeScreen(const EpisodeScreen& other);
  ~EpisodeScreen() override;
  ScriptScreen* Clone() const override { return new EpisodeScreen(*this); }

  void SetMemory(bool replay) { isMemory_ = replay; }
  bool IsMemory() const { return isMemory_; }
  EpisodeRunner& Runner() { return runner_; }
  // The gallery's replay: one element appended to the list (kinds 2, 3
  // and 4).
  void AddScriptReplay(const std::string& name, const Path& script, bool skipAllowed, bool ctrlAccelerates);
  void AddAdventureReplay(const std::string& name, const Path& script, bool autoFade, bool ctrlAccelerates);
  void AddMessageReplay(const std::string& name, const Path& script, bool autoFade);

  // The game screen's start, the file read (when there is one), then the
  // saved scene resumed and the walk begun.
  void Start(SceneManager& manager) override;
  void Shutdown() override;
  void Update(uint32_t ms) override;
  void BeginFrame() override {}
  void PrepareDraw(const Transform2D&) override {}
  void Render(PixelBuffer&, const Transform2D&, const RectI&) override {}
  void Present(DisplayDevice&) override {}
  void InvalidateAll() override {}
  void OnEvent(const CommandValue&) override {}
  bool CanReturn(Scene* from, const std::string& result) override;
  void OnReturnFromSubScreen(Scene* from, const std::string& result) override;

 private:
  // ---- EpisodeRunnerHost ----
  bool IsCurrentScreen() override;
  void EndEpisode(bool endOfList) override;
  void GoToTitle() override;
  void OpenScene(SceneKind kind, const SceneArgs& args, const SceneStartPosition& start) override;
  void OpenReplay(const ReplayElement& element, const SceneStartPosition& start) override;
  void InitializePlayData() override;
  void ClearSounds() override;
  void ClearCarriedAuto() override;

  void OpenAdventure(int32_t playMode, const Path& script, const CommandValue& entry, bool animatedEntry,
                     bool ctrlAccelerate, const SceneStartPosition& start);
  void OpenSkippable(const Path& script, const CommandValue& entry, bool skip, bool accel);

  // The episode's expressions see the game screen's variables (the live
  // play variables, then the share variables) before the screen's own.
  class Variables : public ScriptContext {
   public:
    explicit Variables(EpisodeScreen& screen) : screen_(screen) {}
    Variable* FindVariable(const NameRef& name) override;
    Variable* FindOuterVariable(const NameRef& name) override { return screen_.FindOuterVariable(name); }
    StructDefinition* FindStruct(NameRef name) override { return screen_.FindStruct(name); }
    int OwnerMode() override { return screen_.OwnerMode(); }
    // Every name found lives in a variable table or the screen's store
    // (see ScriptScreen::VariableGeneration).
    uint64_t VariableGeneration() override { return layout_.Current(); }

   private:
    EpisodeScreen& screen_;
    LayoutGeneration layout_;
  };

  Path file_;
  bool isMemory_ = false;
  bool isSaveLock_ = false;
  bool isLoadLock_ = false;
  Variables variables_{*this};
  ScriptEnvironment env_{&variables_, this};
  EpisodeRunner runner_;
};

// Registers the episode screen as the game screens' episode runner (a game
// continued after a load from the only screen).
void RegisterEpisodeRunner();

#pragma once
// GameScreen: the base of every screen of the game proper (title,
// adventure, backlog, CG viewer, config, gallery, save and load, episode
// runner, skippable scenes). The first game screen of the process loads the
// player's data and the game's tables; the last one to go saves the data.
// Its script's function calls find the game's system functions before the
// screen functions, its variables include the play and share variables,
// and the pictures and sounds it uses are marked as seen in the share data.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/base/StateScreen.h"

class GameConfig;
class PixelBuffer;
class SystemTables;

// Source id of the game screen's and the game data's reports.
enum : int { kSourceGameScreen = 80112 };

// GameScreen.cpp ("Internal Error").
enum GameScreenLine : int {
  kLineVoiceListsDiffer = 421,  // PlayVoices with more names than files or fewer
  kLineVoicePlayMode = 447,     // a VoicePlay setting outside 1 to 3
  kLineNoEpisodeFactory = 503,  // StartGame with no episode runner registered
};

// What PlayVoices asks of the adventure screen that plays a message.
class VoicePlayContext {
 public:
  virtual ~VoicePlayContext() = default;
  // Skipping, or replaying a loaded page.
  virtual bool IsSkipping() = 0;
  virtual bool IsAutoMode() = 0;
  // The auto play's speed factor (1.0 outside fast auto play).
  virtual double AutoFactor() = 0;
};

// Builds the episode runner on a file ("SVScript/SC/Main.txt" for a game
// continued after a load). The game's episode runner registers it; null
// unregisters.
using EpisodeScreenFactory = std::function<ScriptScreen*(const Path& episodeFile)>;
void RegisterEpisodeScreenFactory(EpisodeScreenFactory factory);

class GameScreen : public StateScreen {
 public:
  static constexpr int32_t kThumbnailWidth = 100;
  static constexpr int32_t kThumbnailHeight = 75;

  // The first game screen of the process loads the game data (and so may
  // end the program through a fatal report or the share-data question).
  GameScreen(const Path& script, const CommandValue& entry);
  GameScreen(const GameScreen& other);
  // The last game screen to go saves the game data.
  ~GameScreen() override;

  int32_t GetClassId() const override { return 11; }
  ScriptScreen* Clone() const override { return new GameScreen(*this); }
  // "AttachShareDecor": the screen below hands over the decors it detached
  // for this one. Other orders are ignored.
  void OnEvent(const CommandValue& order) override;
  bool HasScreenFunction(NameRef name) override;
  TypeSpec& CheckScreenFunction(TypeSpec& result, const std::string& name,
                                const std::vector<TypeSpec>& argTypes) override;
  bool GetScreenFunctionFlag(const std::string& name, bool& out) override;
  Variant& CallScreenFunction(Variant& result, const CallRecord& call) override;
  // The play variables, then the share variables, then the engine's.
  Variable* FindOuterVariable(const NameRef& name) override;
  void OnImageUsed(const Path& path) override;
  void OnSoundUsed(const Path& path) override;
  // The stage's picture, reduced to 100 x 75, becomes the live play data's
  // thumbnail.
  virtual void CaptureThumbnail();

  // Continues the game after a load: a pushed screen returns "Load" to the
  // one below; the only screen is replaced by the episode runner on
  // "SVScript/SC/Main.txt". The scene manager's answer.
  int32_t StartGame();
  // A new game in the live play data.
  static void NewGame();
  // Plays the voices of one message (names[i] speaks files[i]) in the
  // VOICE group; the length in ms of the longest voice started, 0 when none
  // started. adventure is null outside the adventure screen.
  int32_t PlayVoices(VoicePlayContext* adventure, const std::vector<std::string>& names,
                     const std::vector<Path>& files);
  // A character's voice volume: its voice group's volume times the volume of
  // its voice name. 1.0 for a character or voice the tables lack (a name in
  // a save made with other tables).
  static float EffectiveVoiceVolume(const SystemTables& tables, const GameConfig& config, const std::string& name);
  // The stage's picture into target, made width x height, halved three
  // times with bilinear filtering.
  static void CaptureThumbnailInto(Decor& stage, PixelBuffer& target, int32_t width, int32_t height);

  // The load of the first game screen, and the save of the last one (also
  // after every saved game).
  static void LoadAllGameData(GameScreen& screen);
  static void SaveAllGameData();
  static bool IsGameDataLoaded();
  static int32_t GameScreenCount();
  // Tests: the process starts again without game data.
  static void ResetForTesting();
};

#pragma once
// The walk of an episode: a program counter over the element list, the
// resume of a saved scene, the scene starts recorded in the live play, and
// what each element does. The episode screen owns one runner and supplies
// what only a screen can do (EpisodeRunnerHost): opening the scene
// screens, ending the episode, starting a new play.

#include <cstdint>
#include <string>

#include "core/Path.h"
#include "game/episode/EpisodeElements.h"
#include "game/episode/SceneArgs.h"

class GameConfig;
class PlayData;
class ScriptEnvironment;
class SystemTables;

// Code lines of the runner's reports (source file 80134).
namespace episode_run_line {
enum : int32_t {
  kNoValue = 272,           // "Internal Error": a condition or operation gave no value
  kConditionNotBool = 346,  // "Internal Error": a condition's value is not bool
  kInfiniteLoop = 420,      // "InfiniteLoop Error": 1,000,000 elements in one step
  kSceneNotFound = 1218,    // "Data Error": the saved scene is not in the episode
};
}  // namespace episode_run_line

// Where an adventure screen starts its scenario: the live scene state's
// position, message value and label when the scene's screen is built.
struct SceneStartPosition {
  int32_t position = 0;
  int32_t messageValue = -1;
  std::string label;
};

class EpisodeRunnerHost {
 public:
  virtual ~EpisodeRunnerHost() = default;
  // Whether the episode screen is the scene manager's current screen (a
  // scene's screen pushed over it ends the walk until it returns).
  virtual bool IsCurrentScreen() = 0;
  // The list ran out (endOfList) or an "end" element ran.
  virtual void EndEpisode(bool endOfList) = 0;
  // The saved scene is gone from the episode (after its "Data Error" box):
  // to the title.
  virtual void GoToTitle() = 0;
  // Pushes the screen of a scene: a skippable screen (QZR) or an adventure
  // screen in play mode 1 (ADV_QZR) or 2 (ADV_MSG), with its arguments.
  virtual void OpenScene(SceneKind kind, const SceneArgs& args, const SceneStartPosition& start) = 0;
  // Pushes the screen of a gallery replay element (kinds 2 to 4).
  virtual void OpenReplay(const ReplayElement& element, const SceneStartPosition& start) = 0;
  // "InitializePlayData": the live play data starts anew.
  virtual void InitializePlayData() = 0;
  // Before a saved scene resumes: every sound channel goes.
  virtual void ClearSounds() = 0;
  // Without IsSaveAuto the automatic mode is not carried into the resumed
  // scene.
  virtual void ClearCarriedAuto() = 0;
};

// The adventure scene that the returning adventure screen plays next.
struct NextAdventureScene {
  int32_t playMode = 1;  // 1 ADV_QZR, 2 ADV_MSG
  Path script;
  CommandValue call{"Main"};
};

class EpisodeRunner {
 public:
  // Expressions compile and run in env; the walk changes live.
  EpisodeRunner(EpisodeRunnerHost& host, ScriptEnvironment& env, PlayData& live, const GameConfig& config);
  // A copy of another runner's list, counter, flag and folders, for
  // another screen and host.
  EpisodeRunner(const EpisodeRunner& other, EpisodeRunnerHost& host, ScriptEnvironment& env);
  EpisodeRunner(const EpisodeRunner&) = delete;
  EpisodeRunner& operator=(const EpisodeRunner&) = delete;

  // Reads the episode file (the whole list replaced; a failure ends the
  // program with its box).
  void Load(const Path& file, const SystemTables* tables);
  // The replay's own element (the gallery builds an episode of one).
  void Append(std::unique_ptr<EpisodeElement> element) { elements_.push_back(std::move(element)); }
  void Clear() { elements_.clear(); }

  // Continues the live play's scene: from the first element without a
  // saved scene, else from the scene of that name with the resume flag set.
  // False when the saved scene is not in the episode (the player was told
  // and sent to the title).
  bool Resume();
  // Runs elements until one opens a screen or the episode ends.
  void Step();
  // An adventure screen finished its scenario: the elements up to the next
  // scene run; when that scene is an adventure scene it is taken (counter
  // past it, its start recorded) into next and the answer is true: the
  // same adventure screen plays it. False otherwise (Step goes on once the
  // screen has returned); so also before an "end" or replay element, which
  // need the screen gone.
  bool TakeNextAdventureScene(NextAdventureScene& next);

  void NoteSceneStart(const std::string& name, int32_t scene);

  const EpisodeElementList& Elements() const { return elements_; }
  uint32_t ProgramCounter() const { return pc_; }
  bool IsResuming() const { return resume_; }
  const std::string& BasePath() const { return basePath_; }
  const Path& File() const { return file_; }

 private:
  void RunElement(const EpisodeElement& element);
  void RunScene(const SceneElement& scene);
  // The condition's or operation's value (fatal "Internal Error" without
  // one).
  Variant Evaluate(const Expression& e);
  SceneStartPosition StartPosition() const;
  // Counts one element of a walk. Every 1,000,000 in one walk the
  // "InfiniteLoop Error" question is asked (No ends the program) and the
  // answer is true: the walk pauses until the next update, so the program
  // stays responsive while a scene-less loop runs on.
  bool CountPass(int32_t& passes);

  EpisodeRunnerHost& host_;
  ScriptEnvironment& env_;
  PlayData& live_;
  const GameConfig& config_;
  Path file_;
  EpisodeElementList elements_;
  uint32_t pc_ = 0;
  bool resume_ = false;
  std::string baseFolder_;
  std::string basePath_;
};

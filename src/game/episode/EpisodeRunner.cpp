#include "game/episode/EpisodeRunner.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/NowMs.h"
#include "gamedata/base/PlayData.h"
#include "game/episode/EpisodeParser.h"
#include "gamedata/settings/GameConfig.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/ScriptRunner.h"

namespace L = episode_run_line;

EpisodeRunner::EpisodeRunner(EpisodeRunnerHost& host, ScriptEnvironment& env, PlayData& live, const GameConfig& config)
    : host_(host), env_(env), live_(live), config_(config) {}

EpisodeRunner::EpisodeRunner(const EpisodeRunner& other, EpisodeRunnerHost& host, ScriptEnvironment& env)
    : host_(host),
      env_(env),
      live_(other.live_),
      config_(other.config_),
      file_(other.file_),
      elements_(CloneEpisodeElements(other.elements_)),
      pc_(other.pc_),
      resume_(other.resume_),
      baseFolder_(other.baseFolder_),
      basePath_(other.basePath_) {}

void EpisodeRunner::Load(const Path& file, const SystemTables* tables) {
  file_ = file;
  EpisodeFile episode;
  LoadEpisodeFile(file, env_, tables, episode);
  elements_ = std::move(episode.elements);
  baseFolder_ = episode.baseFolder;
  basePath_ = episode.basePath;
}

bool EpisodeRunner::Resume() {
  if (!config_.IsSaveAuto()) host_.ClearCarriedAuto();
  const std::string name = live_.State.GetSceneName();
  if (name.empty()) {
    live_.State.Reset();
    resume_ = false;
    pc_ = 0;
    return true;
  }
  host_.ClearSounds();
  const int32_t index = FindEpisodeScene(elements_, name);
  if (index < 0) {
    // What a saved game names is the player's data, not the game's: it
    // never ends the program.
    ShowDataError(kSourceEpisode, L::kSceneNotFound, 0, file_);
    resume_ = false;
    pc_ = static_cast<uint32_t>(elements_.size());
    host_.GoToTitle();
    return false;
  }
  resume_ = true;
  pc_ = static_cast<uint32_t>(index);
  return true;
}

bool EpisodeRunner::CountPass(int32_t& passes) {
  // A while without a scene whose condition stays true: the player may stop
  // the program, as in the script screens. A walk whose elements are slow
  // gives the main loop its turn (the close request, the picture) once it
  // has run kLoopLookMs (the clock read every few hundred passes, from the
  // first such reading of the walk on), and goes on at the next update.
  constexpr int32_t kClockPasses = kLoopClockWork / kLoopTreePassWork;
  static uint32_t firstReading = 0;
  if (++passes % kClockPasses == 0) {
    if (passes == kClockPasses) {
      firstReading = NowMs();
    } else if (NowMs() - firstReading >= kLoopLookMs) {
      return true;
    }
  }
  if (passes < kInfiniteLoopPasses) return false;
  ShowInfiniteLoopError(kSourceEpisode, L::kInfiniteLoop, 0);
  return true;
}

void EpisodeRunner::Step() {
  int32_t passes = 0;
  while (host_.IsCurrentScreen()) {
    if (pc_ >= elements_.size()) {
      host_.EndEpisode(true);
      return;
    }
    const EpisodeElement& element = *elements_[pc_++];
    RunElement(element);
    if (CountPass(passes)) return;  // on at the next update
  }
}

bool EpisodeRunner::TakeNextAdventureScene(NextAdventureScene& next) {
  int32_t passes = 0;
  while (pc_ < elements_.size()) {
    const EpisodeElement& element = *elements_[pc_];
    const int32_t kind = element.Kind();
    if (kind == kEpisodeScene) break;
    if (kind == kEpisodeEnd || kind == kEpisodeReplaySkippable || kind == kEpisodeReplayAdventure ||
        kind == kEpisodeReplayMessage) {
      return false;
    }
    ++pc_;
    RunElement(element);
    if (CountPass(passes)) return false;  // the screen returns; the walk goes on after it
  }
  if (pc_ >= elements_.size()) return false;
  const auto& scene = static_cast<const SceneElement&>(*elements_[pc_]);
  const SceneKind kind = SceneKindOf(scene.SceneKind());
  if (kind != SceneKind::kAdvQzr && kind != SceneKind::kAdvMsg) return false;
  ++pc_;
  SceneArgs args;
  BindSceneArgs(scene.Args(), env_, basePath_, args);
  NoteSceneStart(scene.Name(), args.scene);
  next.playMode = kind == SceneKind::kAdvQzr ? 1 : 2;
  next.script = args.script;
  next.call = kind == SceneKind::kAdvQzr ? args.call : CommandValue("Main");
  return true;
}

void EpisodeRunner::NoteSceneStart(const std::string& name, int32_t scene) {
  if (resume_) {
    resume_ = false;  // the loaded scene state stays: the scene goes on where it was saved
    return;
  }
  if (name.empty()) return;
  live_.BeginScene();
  live_.State.SetSceneId(static_cast<uint32_t>(scene));
  live_.State.SetScript(name);
}

SceneStartPosition EpisodeRunner::StartPosition() const {
  return SceneStartPosition{live_.State.GetPosition(), live_.State.GetMessageValue(), live_.State.GetLabel()};
}

Variant EpisodeRunner::Evaluate(const Expression& e) {
  Variant value;
  try {
    env_.Evaluate(value, e);
  } catch (const CException_Internal&) {
    throw;
  } catch (const CException&) {
    ReportInternalError(kSourceEpisode, L::kNoValue);
  }
  if (value.Kind() == TypeKind::None) ReportInternalError(kSourceEpisode, L::kNoValue);
  return value;
}

void EpisodeRunner::RunScene(const SceneElement& scene) {
  SceneArgs args;
  const SceneKind kind = SceneKindOf(scene.SceneKind());
  BindSceneArgs(scene.Args(), env_, basePath_, args);  // an unknown kind is fatal here
  switch (kind) {
    case SceneKind::kQzr:
      host_.OpenScene(kind, args, StartPosition());
      break;
    case SceneKind::kAdvQzr:
    case SceneKind::kAdvMsg:
      NoteSceneStart(scene.Name(), args.scene);
      host_.OpenScene(kind, args, StartPosition());
      break;
    case SceneKind::kSystem:
      if (args.order.Name() == "InitializePlayData") host_.InitializePlayData();
      break;
    case SceneKind::kUnknown:
      break;
  }
}

void EpisodeRunner::RunElement(const EpisodeElement& element) {
  switch (element.Kind()) {
    case kEpisodeScene:
      RunScene(static_cast<const SceneElement&>(element));
      break;
    case kEpisodeReplaySkippable:
    case kEpisodeReplayAdventure:
    case kEpisodeReplayMessage: {
      const auto& replay = static_cast<const ReplayElement&>(element);
      // The adventure screen takes its start before the start is recorded.
      const SceneStartPosition start = StartPosition();
      if (element.Kind() != kEpisodeReplaySkippable) NoteSceneStart(replay.Name(), 0);
      host_.OpenReplay(replay, start);
      break;
    }
    case kEpisodeCondition: {
      const auto& condition = static_cast<const ConditionElement&>(element);
      const Variant value = Evaluate(condition.Condition());
      if (value.Kind() != TypeKind::Bool) ReportInternalError(kSourceEpisode, L::kConditionNotBool);
      if (!value.BoolValue()) pc_ += static_cast<uint32_t>(condition.SkipCount());
      break;
    }
    case kEpisodeJump: {
      const int64_t to = static_cast<int64_t>(pc_) + static_cast<const JumpElement&>(element).Offset();
      pc_ = to < 0 ? static_cast<uint32_t>(elements_.size()) : static_cast<uint32_t>(to);
      break;
    }
    case kEpisodeEnd:
      host_.EndEpisode(false);
      break;
    case kEpisodeOperate:
      Evaluate(static_cast<const OperateElement&>(element).Operation());
      break;
    case kEpisodeTitle: {
      const std::string& name = static_cast<const EpisodeTitleElement&>(element).EpisodeName();
      live_.State.SetEpisodeName(name);
      live_.Log.AddSceneHeading(name);
      break;
    }
    default:
      break;  // 5 and 10: made by nothing, passed over
  }
}

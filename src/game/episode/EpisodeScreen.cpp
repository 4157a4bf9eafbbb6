/*
 * Ties the walk of the element list to the stack of screens. Start, Update and a returning
 * sub-screen all advance the same walk through Step, and the runner calls back through the host
 * methods when an element needs a screen or the episode ends. A pushed screen makes
 * IsCurrentScreen false, which pauses the walk until that screen returns. CanReturn can keep a
 * finished adventure screen in place for the next scene, and isMemory_ decides whether an ending
 * leads to the title or back to the gallery.
 */
#include "game/episode/EpisodeScreen.h"

#include "app/SceneManager.h"
#include "core/Error.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemTables.h"
#include "game/episode/AdventureScreens.h"
#include "game/episode/EpisodeParser.h"
#include "game/screens/SkippableScreen.h"
#include "game/screens/TitleScreen.h"
#include "gamedata/settings/GameConfig.h"

namespace {
// An adventure scene without a registered adventure screen.
constexpr int32_t kLineNoAdventureScreen = 460;

std::unique_ptr<AdventureScreenMaker>& Maker() {
  static std::unique_ptr<AdventureScreenMaker> maker;
  return maker;
}
}  // namespace

// Takes ownership of maker: the one registered before is deleted, and a null pointer leaves none
// registered.
void RegisterAdventureScreenMaker(AdventureScreenMaker* maker) { Maker().reset(maker); }
AdventureScreenMaker* GetAdventureScreenMaker() { return Maker().get(); }

const char EpisodeScreen::kMainEpisode[] = "SVScript\\SC\\Main.txt";

// The runner keeps references to this screen and to env_, so env_ is declared before runner_ in
// the class and outlives it.
EpisodeScreen::EpisodeScreen(const Path& episodeFile)
    : GameScreen(Path(), CommandValue("Main")),
      file_(episodeFile),
      runner_(*this, env_, GetPlayData(), GetGameConfig()) {}

EpisodeScreen::EpisodeScreen() : EpisodeScreen(Path()) {}

// variables_ and env_ are not taken from other: their default initializers bind them to the new
// screen. The runner's copy gets this screen and this env_, so the clone evaluates and opens
// scenes through itself.
EpisodeScreen::EpisodeScreen(const EpisodeScreen& other)
    : GameScreen(other),
      file_(other.file_),
      isMemory_(other.isMemory_),
      isSaveLock_(other.isSaveLock_),
      isLoadLock_(other.isLoadLock_),
      runner_(other.runner_, *this, env_) {}

EpisodeScreen::~EpisodeScreen() = default;

// A variable of the screen's own is hidden by an outer one of the same name.
Variable* EpisodeScreen::Variables::FindVariable(const NameRef& name) {
  if (Variable* v = screen_.FindOuterVariable(name)) return v;
  return screen_.FindVariable(name);
}

void EpisodeScreen::Start(SceneManager& manager) {
  GameScreen::Start(manager);
  // Without a file the list is left alone, so replay elements appended before Start survive.
  if (!file_.Text().empty()) runner_.Load(file_, &SystemTables::Instance());
  // When Resume fails it has already called GoToTitle, so the walk must not go on.
  if (runner_.Resume()) runner_.Step();
}

void EpisodeScreen::Shutdown() {
  GameScreen::Shutdown();
  runner_.Clear();
}

// Picks up a walk that CountPass paused in a long loop without scenes.
void EpisodeScreen::Update(uint32_t) { runner_.Step(); }

bool EpisodeScreen::IsCurrentScreen() { return Owner() != nullptr && Owner()->GetCurrentScene() == this; }

bool EpisodeScreen::CanReturn(Scene* from, const std::string& result) {
  if (result == "GoTitle" || result == "Load" || result == "Exit") return true;
  auto* screen = dynamic_cast<ScriptScreen*>(from);
  if (screen == nullptr || screen->GetClassId() != kAdventureScreenClassId) return true;
  AdventureScreenMaker* maker = GetAdventureScreenMaker();
  if (maker == nullptr) return true;
  NextAdventureScene next;
  // The elements before the next scene run here, even when the answer is false. With adventure,
  // condition, adventure, the counter is 1 when the first scene finishes; a true condition moves
  // it to 2, and taking the second scene to 3. Were the last a skippable scene, the counter would
  // stay at 2 and Step would open it after the return.
  if (!runner_.TakeNextAdventureScene(next)) return true;
  // The same adventure screen plays the next scene; its flags stay.
  maker->PlayNext(from, next.playMode, next.script, next.call);
  return false;
}

void EpisodeScreen::OnReturnFromSubScreen(Scene*, const std::string& result) {
  if (result == "GoTitle") {
    // As the only screen left there is nothing below to return to, so the title replaces this one.
    if (Owner() != nullptr && Owner()->GetSceneCount() == 1) {
      ChangeScreen(new TitleScreen());
    } else {
      ReturnFromSubScreen("GoTitle");  // to the gallery, for a replay
    }
    return;
  }
  if (result == "Load") {
    // The live play data was just replaced by a saved game.
    if (!runner_.Resume()) return;
  }
  runner_.Step();
}

void EpisodeScreen::EndEpisode(bool endOfList) {
  if (isMemory_) {
    // A gallery list of one element ends here: opening it moved the counter to 1, so the next Step
    // finds the list run out and returns "EndMemory". An "end" element gives the empty result
    // instead.
    ReturnFromSubScreen(endOfList ? "EndMemory" : "");
  } else {
    ChangeScreen(new TitleScreen());
  }
}

void EpisodeScreen::GoToTitle() {
  if (isMemory_) {
    ReturnFromSubScreen("GoTitle");
  } else {
    ChangeScreen(new TitleScreen());
  }
}

void EpisodeScreen::OpenSkippable(const Path& script, const CommandValue& entry, bool skip, bool accel) {
  auto* screen = new SkippableScreen(script, entry);
  screen->SetSkipAllowed(skip);
  screen->SetCtrlAccelerates(accel);
  CallSubScreen(screen);
}

void EpisodeScreen::OpenAdventure(int32_t playMode, const Path& script, const CommandValue& entry, bool animatedEntry,
                                  bool ctrlAccelerate, const SceneStartPosition& start) {
  AdventureScreenMaker* maker = GetAdventureScreenMaker();
  // Unlike CanReturn, which merely lets the screen go without a maker, opening a scene cannot do
  // without one.
  if (maker == nullptr) ReportInternalError(kSourceEpisode, kLineNoAdventureScreen);
  AdventureSceneRequest request;
  request.playMode = playMode;
  request.script = script;
  request.entry = entry;
  request.isMemory = isMemory_;
  request.isSaveLock = isSaveLock_;
  request.isLoadLock = isLoadLock_;
  request.animatedEntry = animatedEntry;
  request.ctrlAccelerate = ctrlAccelerate;
  request.start = start;
  ScriptScreen* screen = maker->Create(request);
  if (screen == nullptr) ReportInternalError(kSourceEpisode, kLineNoAdventureScreen);
  CallSubScreen(screen);
}

void EpisodeScreen::OpenScene(SceneKind kind, const SceneArgs& args, const SceneStartPosition& start) {
  switch (kind) {
    case SceneKind::kQzr:
      OpenSkippable(args.script, args.call, args.skip, args.accel);
      break;
    case SceneKind::kAdvQzr:
      OpenAdventure(1, args.script, args.call, args.autoFade, false, start);
      break;
    case SceneKind::kAdvMsg:
      // The scene's call argument is not used for this kind; TakeNextAdventureScene also enters at
      // "Main".
      OpenAdventure(2, args.script, CommandValue("Main"), args.autoFade, false, start);
      break;
    default:
      break;
  }
}

// FlagA and FlagB change meaning with the kind: skip and acceleration for a skippable screen,
// animated entry and acceleration for an adventure screen. The Add methods below store them in
// that order.
void EpisodeScreen::OpenReplay(const ReplayElement& element, const SceneStartPosition& start) {
  switch (element.Kind()) {
    case kEpisodeReplaySkippable:
      OpenSkippable(element.Script(), CommandValue("Main"), element.FlagA(), element.FlagB());
      break;
    case kEpisodeReplayAdventure:
      OpenAdventure(1, element.Script(), CommandValue("Main"), element.FlagA(), element.FlagB(), start);
      break;
    case kEpisodeReplayMessage:
      OpenAdventure(2, element.Script(), CommandValue("Main"), element.FlagA(), false, start);
      break;
    default:
      break;
  }
}

// Must come before Start: with an empty list the first Step ends the episode at once.
void EpisodeScreen::AddScriptReplay(const std::string& name, const Path& script, bool skipAllowed,
                                    bool ctrlAccelerates) {
  runner_.Append(std::make_unique<ReplayElement>(kEpisodeReplaySkippable, name, script, skipAllowed, ctrlAccelerates));
}

void EpisodeScreen::AddAdventureReplay(const std::string& name, const Path& script, bool autoFade,
                                       bool ctrlAccelerates) {
  runner_.Append(std::make_unique<ReplayElement>(kEpisodeReplayAdventure, name, script, autoFade, ctrlAccelerates));
}

void EpisodeScreen::AddMessageReplay(const std::string& name, const Path& script, bool autoFade) {
  runner_.Append(std::make_unique<ReplayElement>(kEpisodeReplayMessage, name, script, autoFade, false));
}

void EpisodeScreen::InitializePlayData() { GameScreen::NewGame(); }

void EpisodeScreen::ClearSounds() {
  if (Owner() != nullptr) Owner()->Sound().ClearAll();
}

void EpisodeScreen::ClearCarriedAuto() {
  if (AdventureScreenMaker* maker = GetAdventureScreenMaker()) maker->ClearCarriedAuto();
}

void RegisterEpisodeRunner() {
  RegisterEpisodeScreenFactory([](const Path& file) -> ScriptScreen* { return new EpisodeScreen(file); });
}

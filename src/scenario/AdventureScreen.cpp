/*
 * Runs the adventure screen as a state machine on top of GameScreen. Events from input, buttons
 * and the scene's script go through OnEvent, which changes the state; OnEnterState then sets the
 * control buttons, the layers' visibility and the Game layer's tempo to match. The Game layer
 * plays the scene and the Menu layer runs the named action blocks, while the controller supplies
 * what depends on the play mode. Statement and key-wait calls from the scene drive the read marks,
 * skip and auto mode. Update ends the scene with "AdvEnd" once the Game layer's script has halted.
 */
#include "scenario/AdventureScreen.h"

#include <cmath>
#include <cstdio>

#include "app/SceneManager.h"
#include "commands/PropertyOperations.h"
#include "commands/SubStageOperations.h"
#include "core/EasingCurves.h"
#include "core/Error.h"
#include "decor/ImageBase.h"
#include "decor/InputServices.h"
#include "decor/SubStage.h"
#include "gamedata/base/MessageLog.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/KeyMap.h"
#include "graphics/PixelBuffer.h"
#include "platform/WindowMessages.h"
#include "scenario/AdventurePlayMode.h"
#include "scenario/ScenarioMessageObject.h"
#include "script/vm/Instructions.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/WaitNodes.h"
#include "sound/SoundChannel.h"
#include "sound/SoundManager.h"

namespace {

namespace msg = platform::msg;
namespace vk = platform::vk;

// Both values are process-wide, so auto mode and its speed outlive one screen: the next Activate
// picks them up. The running screen also reads its own speed from g_autoFactor.
float g_autoFactor = 1.0f;
bool g_carriedAuto = false;

// SetLayerTempo treats a tempo below this as standing still.
constexpr float kSingleEpsilon = 1.1920928955078125e-07f;  // 2^-23
// At this factor the Auto button stays pressed and a further "Auto" event no longer raises the
// speed.
constexpr float kTopAutoFactor = 32.0f;
// A frame of 17 ms counts as 544 ms while Ctrl is held in the disabled state.
constexpr int32_t kCtrlAcceleration = 32;

// "%g" drops trailing zeros, so 1.0f becomes "1" and 1.5f stays "1.5"; the text is used for trace
// lines.
std::string FloatText(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

CommandValue SpeedAction(const char* name, float speed) {
  CommandValue action(name);
  action.AddFloat("speed", speed);
  return action;
}

// Compares the name with the event of each code from kBacklog to kPreviousChoice, both included,
// so the menu commands' codes must stay consecutive in KeyMap.
bool IsMenuCommandName(const std::string& name) {
  for (uint32_t code = KeyMap::kBacklog; code <= KeyMap::kPreviousChoice; ++code)
    if (name == MenuCommandEvent(code)) return true;
  return false;
}

}  // namespace

// ---- Construction ----

AdventureScreen::AdventureScreen(int32_t playMode, const Path& script, const CommandValue& entry,
                                 PixelBuffer* picture)
    : GameScreen(script, entry), playMode_(playMode), hasCarriedPicture_(picture != nullptr),
      carriedPicture_(picture) {}

// The picture is still held here if Activate never handed it to a decor. The controller is reset
// once more after the try block, because an exception from GameScreen::Shutdown skips the reset
// inside Shutdown.
AdventureScreen::~AdventureScreen() {
  delete carriedPicture_;
  carriedPicture_ = nullptr;
  try {
    Shutdown();
  } catch (const CException&) {
    // A box was shown; a destructor goes on regardless.
  }
  controller_.reset();
}

// The controller goes last, so that a text removed during the base's shutdown still finds it
// through OnTextRemoved.
void AdventureScreen::Shutdown() {
  delete carriedPicture_;
  carriedPicture_ = nullptr;
  GameScreen::Shutdown();
  controller_.reset();
}

float AdventureScreen::GetAutoFactor() { return g_autoFactor; }
bool AdventureScreen::IsAutoCarried() { return g_carriedAuto; }

void AdventureScreen::SetCarriedAuto(bool on, float factor) {
  g_carriedAuto = on;
  g_autoFactor = factor;
}

void AdventureScreen::Trace(const std::string& line) {
  if (trace_ != nullptr) trace_->OnAdventureTrace(line);
}

// The new controller is built before reset deletes the old one. A play mode other than 1 or 2
// gives null and is reported with the caller's line value.
void AdventureScreen::MakeController(int line) {
  controller_.reset(CreateAdventurePlayMode(playMode_, this));
  if (!controller_) ReportInternalError(kSourceAdventure, line);
}

// Must be called before Activate, which uses the position once and then clears it. With the
// load-from-head setting the version and page become 0, so no replay takes place; the label is
// stored either way.
void AdventureScreen::SetStartPosition(int32_t version, int32_t page, const std::string& label) {
  if (GetGameConfig().IsLoadHead()) {
    startVersion_ = 0;
    startPage_ = 0;
  } else {
    startVersion_ = version;
    startPage_ = page;
  }
  startLabel_ = label;
}

// ---- Activation and the scenes ----

void AdventureScreen::Activate(SceneManager& manager) {
  // The controller has to exist before the script is started further down, since StartScript does
  // nothing without one.
  controller_.reset();
  MakeController(209);
  GetSoundSyncState().active = false;
  ResetState(kStateStarted);
  isEnding_ = false;
  autoMode_ = 1;
  isWaitBegun_ = false;
  speedFactor_ = 1.0f;
  isAbsoluteSpeed_ = false;
  idleTime_ = 0;
  isControlHidden_ = false;
  isRead_ = false;
  isSkipFromAutoSkip_ = false;
  isAutoSkipHeld_ = false;
  isShortSkipEnabled_ = true;
  isHideMenu_ = true;
  isSkipAtSceneEnd_ = false;
  pendingMarks_.clear();
  passedWait_ = false;
  result_.clear();
  // Kept aside because the factor is reset to 1 for the start of the screen; SetAutoMode below
  // puts it back when auto mode was carried over.
  const float carriedFactor = g_autoFactor;
  g_autoFactor = 1.0f;

  GameScreen::Activate(manager);
  // Without a script path the screen starts the block "Main" itself.
  if (ScriptPath().Empty()) StartScript(Path(), CommandValue("Main"));

  SubStage* game = GetGameLayer();
  if (carriedPicture_ != nullptr && game != nullptr) {
    game->DeleteMatching("Back");
    auto* back = new ImageBase(0, 0, 0, Path(), 1, false);
    game->AttachAt("Back", back);
    // A picture decor without a file is set up by the picture it is given.
    back->SetBitmap(carriedPicture_);
    back->SetVisible(true, false);
    // Cleared so that Shutdown and the destructor do not delete a picture the decor now uses.
    // hasCarriedPicture_ stays set and still decides between the animated and the instant entry
    // and exit.
    carriedPicture_ = nullptr;
  }

  // A game resumed at a version other than 0 takes the animated entry, even with a carried picture
  // or with AnimatedEntry off.
  const bool instant = startVersion_ == 0 && (hasCarriedPicture_ || !AnimatedEntry);
  ChangeStateByName(kAdvStatePlay, instant ? "EnterInstant" : "Enter");
  // If the state is not Play yet, this records only the mode and factor; the tempo is then set
  // when the state is entered.
  if (g_carriedAuto) SetAutoMode(2, carriedFactor, SpeedAction("SilentAuto", carriedFactor));

  game = GetGameLayer();
  if (game == nullptr) ReportInternalError(kSourceAdventure, 283);
  int32_t version = 0;
  if (!ScriptPath().Empty()) {
    ProgramModule* program = game->Cache().FindProgram(game->GetScriptPath());
    version = program != nullptr ? program->Version() : 0;
    GetPlayData().State.SetPosition(version);
  }
  if (startPage_ > 0) {
    // The saved page counts only for the same version of the scene. With 3 saved and 4 loaded,
    // SeekTo is left out and the scene plays from its head. The start values are cleared in both
    // cases, so they apply once.
    if (version == startVersion_) {
      Trace("replay to page " + std::to_string(startPage_));
      controller_->SeekTo(startPage_, false);
    }
    startLabel_.clear();
    startPage_ = 0;
    startVersion_ = 0;
    // The replay may have passed read pages and started an auto skip. Ending it keeps the game on
    // the page that was sought.
    if (isSkipFromAutoSkip_) SendEvent("Cancel");
  }
  // Holds back the auto skip of MarkBegin until the next key wait or choice, so a read page does
  // not run away as soon as the screen opens. It is set before Update(0), in which a page may
  // begin. After a replay startPage_ is 0, so the test passes then too.
  if (startPage_ >= 0 && !isWaitBegun_ && GetState() != kAdvStateChoice) isAutoSkipHeld_ = true;
  if (SubStage* layer = GetGameLayer()) layer->Update(0);
}

void AdventureScreen::StartScript(const Path& script, const CommandValue& entry) {
  if (controller_) controller_->Start(script, entry);
}

void AdventureScreen::StartScenario(int32_t playMode, const Path& script, const CommandValue& entry) {
  pendingMarks_.clear();  // the next scene's statements are its own
  passedWait_ = false;
  SubStage* game = GetGameLayer();
  // Within one play mode the existing Game layer just changes its script. A change of mode, such
  // as 1 to 2, needs another controller and another kind of Game layer.
  if (playMode == playMode_) {
    if (game == nullptr) ReportInternalError(kSourceAdventure, 488);
    game->ChangeScript(script, entry, false);
  } else {
    playMode_ = playMode;
    MakeController(472);
    DeleteDecors("Game");
    // The old layer is purged before the new one is created, so that two layers named "Game" do
    // not stand on the stage together.
    Stage().PurgeRemoved();
    controller_->CreateGameLayer(script, entry);
    // The new layer knows nothing of the current speed. A relative factor is multiplied by the new
    // controller's base tempo, while an absolute tempo is passed on unchanged.
    SetLayerTempo(isAbsoluteSpeed_ ? speedFactor_ : controller_->GetBaseTempo() * speedFactor_);
  }
  game = GetGameLayer();
  if (game != nullptr) {
    ProgramModule* program = game->Cache().FindProgram(game->GetScriptPath());
    GetPlayData().State.SetPosition(program != nullptr ? program->Version() : 0);
  }
  // The screen ended its last scene (state 117 after the animated exit, or
  // a shut-out with the layer stopped): left there, it would never see the
  // new scene end and the game would stand still. The new scene plays as a
  // screen entered without animation does.
  //
  // A skip that ran when the scene ended goes on into the new scene, as it
  // does across a scene that ends without the animated exit: the new scene's
  // first unread page, a choice or any input ends it ("EndSkip" puts the
  // Skip button back). Left in play, its button would stay lit and send
  // only the order that ends a skip, so no skip could start again.
  const int32_t state = GetState();
  if (state == kAdvStateSceneEnd || isEnding_) {
    const bool skipping = state == kAdvStateSkip || (state == kAdvStateSceneEnd && isSkipAtSceneEnd_);
    isEnding_ = false;
    ForceChangeStateByName(kAdvStatePlay, "EnterInstant");
    // The kind of skip is kept, because cancelling an auto skip also holds back the next one,
    // which cancelling a plain skip does not.
    if (skipping) SendEvent(isSkipFromAutoSkip_ ? "AutoSkip" : "Skip");
  }
  isSkipAtSceneEnd_ = false;
  result_.clear();  // each scene reports its own end
}

// Runs the frame first and looks for the scene's end afterwards, so a script that halts in this
// frame is noticed in the same call. A missing Game layer counts as a finished scene.
void AdventureScreen::Update(uint32_t ms) {
  if (CtrlAccelerate && GetState() == kAdvStateDisabled && IsVirtualKeyDown(static_cast<int32_t>(vk::Control)))
    ms *= kCtrlAcceleration;
  GameScreen::Update(ms);
  TickControlHiding(ms);
  const int32_t state = GetState();
  if (state == kAdvStateSceneEnd || state == kStateChanging) return;
  SubStage* game = GetGameLayer();
  if (game != nullptr && !game->IsHalted()) return;
  MarkPendingRead();  // the scene's script has run to its end
  // ShutOut has already returned the result for this scene.
  if (isEnding_) return;
  // The scene ran out behind the hidden message, the system menu or a
  // confirmation (their states stop the layer's time, not the commands
  // that take none): it ends once the player has given the screen back,
  // so that what was put over the scene goes away first. Left from here,
  // the picture of the hidden message stayed over every later scene and
  // the menu stayed open with nothing to close it.
  if (HoldsPlay(state)) return;
  if (!hasCarriedPicture_ && AnimatedEntry) {
    // The state is about to change to the scene end, so the fact that a skip was running is kept
    // for StartScenario. The result itself is returned when that state is entered.
    isSkipAtSceneEnd_ = state == kAdvStateSkip;
    ChangeStateByName(kAdvStateSceneEnd, "Exit");
  } else {
    ReturnWith("AdvEnd");
  }
}

void AdventureScreen::ReturnWith(const std::string& result) {
  // Without the animated exit Update can come here again in later frames, so only the first result
  // of a scene is traced. StartScenario empties result_ for the next scene.
  if (result_.empty()) Trace("result " + result);
  result_ = result;
  ReturnFromSubScreen(result);
}

void AdventureScreen::OnReturnFromSubScreen(Scene* from, const std::string& result) {
  (void)from;
  if (result == "Load") {
    ContinueGame();
    return;
  }
  // The settings or the read state may differ after a sub-screen, so the Skip button is worked out
  // again.
  SetSkipButton(SkipAllowed() && GetState() == kAdvStatePlay);
}

void AdventureScreen::ContinueGame() {
  if (result_.empty()) Trace("result Load");
  result_ = "Load";
  StartGame();
}

void AdventureScreen::ShutOut() {
  SubStage* game = GetGameLayer();
  // In memory mode only the script is stopped, and Update then ends the scene in the usual way,
  // with its exit animation if there is one. Otherwise the result is returned at once, and
  // isEnding_ keeps Update from ending the scene a second time.
  if (IsMemory) {
    if (game != nullptr) game->StopScript();
    return;
  }
  isEnding_ = true;
  if (game != nullptr) game->StopScript();
  SetSpeedZero();
  ReturnWith("AdvEnd");
}

// ---- Speeds ----

void AdventureScreen::SetLayerTempo(float tempo) {
  SubStage* game = GetGameLayer();
  if (game == nullptr) return;
  game->SetTempo(tempo);
  // A tempo of zero stops time but not commands that take none, so the layer is also made to give
  // up its turn.
  if (std::fabs(tempo) < kSingleEpsilon) game->Yield();
}

// Stored as a relative factor of 0, so the layer of a new play mode stays still as well until some
// state or event sets another speed.
void AdventureScreen::SetSpeedZero() {
  isAbsoluteSpeed_ = false;
  speedFactor_ = 0.0f;
  SetLayerTempo(0.0f);
}

// The factor scales the controller's base tempo, so a base of 1.5 with factor 2 gives tempo 3.
// Without a controller the factor is used as the tempo itself.
void AdventureScreen::SetSpeedRelative(float factor) {
  speedFactor_ = factor;
  isAbsoluteSpeed_ = false;
  SetLayerTempo(controller_ ? controller_->GetBaseTempo() * factor : factor);
}

// Bypasses the base tempo, so the speed is the same in both play modes.
void AdventureScreen::SetSpeedAbsolute(float tempo) {
  isAbsoluteSpeed_ = true;
  speedFactor_ = tempo;
  SetLayerTempo(tempo);
}

// ---- The layers ----

void AdventureScreen::ResumeWaitingLayers() {
  if (SubStage* menu = GetMenuLayer()) menu->ReleaseKeyWait();
  if (SubStage* game = GetGameLayer()) game->ReleaseKeyWait();
}

// Ends the voice wait and the auto-mode timer besides the key waits. A skip or short skip would
// otherwise sit through whichever wait is under way.
void AdventureScreen::StopLayerWaits() {
  ResumeWaitingLayers();
  SubStage* game = GetGameLayer();
  if (game == nullptr) return;
  game->ReleaseVoiceWait();
  game->StopTimer();
}

// The button is shown pressed only for auto mode at the top factor; auto mode at a lower speed
// leaves it released.
void AdventureScreen::PressAutoButton() {
  const bool pressed = autoMode_ == 2 && g_autoFactor >= kTopAutoFactor;
  Stage().SendToMatching(kAutoButton, CommandValue(pressed ? "ButtonPressLock" : "ButtonPressRelease"));
}

// isRead_ belongs to the statement begun last and is also true in memory mode, where skipping is
// therefore allowed throughout.
bool AdventureScreen::SkipAllowed() const { return GetGameConfig().IsFullSkip() || isRead_; }

void AdventureScreen::SetSkipButton(bool on) {
  Stage().SendToMatching(kSkipButton, CommandValue(on ? "Enable" : "Disable"));
}

void AdventureScreen::UpdateControlButtons(bool enabled) {
  ColorDecor& stage = Stage();
  if (enabled) {
    stage.SendToMatching(kAutoButton, CommandValue("Enable"));
    PressAutoButton();
    const int32_t state = GetState();
    SetSkipButton(SkipAllowed() && (state == kAdvStatePlay || state == kAdvStateShortSkip));
    stage.SendToMatching(kSystemButton, CommandValue("Enable"));
    return;
  }
  // The button may already be disabled, so it is enabled before the release order is sent and
  // disabled last.
  stage.SendToMatching(kAutoButton, CommandValue("Enable"));
  stage.SendToMatching(kAutoButton, CommandValue("ButtonPressRelease"));
  stage.SendToMatching(kAutoButton, CommandValue("Disable"));
  stage.SendToMatching(kSkipButton, CommandValue("Disable"));
  stage.SendToMatching(kSystemButton, CommandValue("Disable"));
}

// The first flag fades the Game layer's children, the second the layer itself and the third the
// Menu layer, each over 300 ms. A missing layer is passed over.
void AdventureScreen::ShowLayers(bool content, bool game, bool menu) {
  if (SubStage* layer = GetGameLayer()) {
    SubStageChildValueOperation text(300, content ? 1.0 : 0.0, EaseLinear);
    layer->ApplyOperation(text);
    SubStageValueOperation screen(300, game ? 1.0 : 0.0, EaseLinear);
    layer->ApplyOperation(screen);
  }
  if (SubStage* layer = GetMenuLayer()) {
    SubStageValueOperation screen(300, menu ? 1.0 : 0.0, EaseLinear);
    layer->ApplyOperation(screen);
  }
}

void AdventureScreen::LockControlButtons(bool lock) {
  const CommandValue order(lock ? "#Lock" : "#Unlock");
  for (const char* button : {kAutoButton, kSkipButton, kSystemButton}) Stage().SendToMatching(button, order);
}

void AdventureScreen::ShowControl() {
  if (isControlHidden_) {
    isControlHidden_ = false;
    if (SubStage* menu = GetMenuLayer()) {
      std::unique_ptr<OpacityOperation> fade(OpacityOperation::InitWithAlpha(300, 1.0, false, EaseLinear));
      menu->ApplyToMatching("Control", *fade);
    }
    Trace("controls shown");
  }
  // Restarts the count even when the controls are visible, so activity puts off the next hiding.
  idleTime_ = 0;
}

void AdventureScreen::TickControlHiding(uint32_t ms) {
  if (!GetGameConfig().IsHideControl() || isControlHidden_) {
    idleTime_ = 0;
    return;
  }
  const int32_t state = GetState();
  // Idle time counts only in play, skip and choice. Passing through another state starts it from 0
  // again, so a long stay in the system menu does not hide the controls on return.
  if (state != kAdvStatePlay && state != kAdvStateSkip && state != kAdvStateChoice) {
    idleTime_ = 0;
    return;
  }
  idleTime_ += ms;
  if (idleTime_ <= kControlIdleMs) return;
  isControlHidden_ = true;
  if (SubStage* menu = GetMenuLayer()) {
    std::unique_ptr<OpacityOperation> fade(OpacityOperation::InitWithAlpha(500, 0.0, false, EaseLinear));
    menu->ApplyToMatching("Control", *fade);
  }
  Trace("controls hidden after " + std::to_string(idleTime_) + " ms");
}

void AdventureScreen::CaptureThumbnail() {
  SubStage* game = GetGameLayer();
  PixelBuffer& target = GetPlayData().Thumbnail;
  if (game == nullptr) {
    // Without a scene the thumbnail is still created at its normal size, so the picture of an
    // earlier scene is not kept.
    target.Create(kThumbnailWidth, kThumbnailHeight);
    return;
  }
  CaptureThumbnailInto(*game, target, kThumbnailWidth, kThumbnailHeight);
}

// ---- Action blocks ----

bool AdventureScreen::RunAction(const CommandValue& action) {
  SubStage* menu = GetMenuLayer();
  if (menu == nullptr) return false;
  ProgramModule* program = menu->Cache().Load(menu->GetScriptPath());
  // An action without a block of that name in the Menu layer's script is left out and false is
  // returned, so FarCall is not made for a block that does not exist.
  if (program == nullptr || !program->Globals().HasMotion(action.Name())) return false;
  Trace("action " + action.Name());
  menu->FarCall(menu->GetScriptPath(), action);
  // Lets the block begin within this call instead of waiting for the next frame.
  menu->Update(0);
  return true;
}

bool AdventureScreen::IsActionDone() {
  SubStage* menu = GetMenuLayer();
  // Without a Menu layer an action counts as done, so nothing waits for a block that cannot run.
  return menu == nullptr || menu->Thread().IsHalted();
}

// ---- Auto mode ----

void AdventureScreen::SetAutoMode(int32_t mode, float factor, const CommandValue& action) {
  // The button's action runs in any state, but the tempo and the current wait are touched only in
  // Play. In other states the mode and factor are just recorded, and OnEnterState uses them when
  // the screen goes back to play.
  if (!action.Name().empty()) RunAction(action);
  g_autoFactor = factor;
  g_carriedAuto = mode == 2;
  autoMode_ = mode;
  Trace("auto " + std::to_string(mode) + " " + FloatText(factor));
  PressAutoButton();
  if (GetState() != kAdvStatePlay) return;
  SetSpeedRelative(factor);
  AdjustWaitForAutoMode();
}

void AdventureScreen::AdjustWaitForAutoMode() {
  SubStage* game = GetGameLayer();
  if (game == nullptr) return;
  BlockingNode* node = game->GetCurrentNode();
  // Leaving auto mode: a time wait no longer depends on the voice, and a running auto timer is
  // replaced by a wait for the key, so the page stays until the player moves on.
  if (autoMode_ != 2) {
    if (node != nullptr && node->ClassId() == kWaitTimeNodeId) {
      static_cast<WaitTimeNode*>(node)->ClearSoundCondition();
    } else if (game->IsTimerRunning()) {
      game->StopTimer();
      WaitKeyNode wait(-1);
      game->ExecuteHere(&wait);
    }
    return;
  }
  SoundManager* sounds = GetSoundManager();
  const bool voicePlays = sounds != nullptr && sounds->IsBusy("VOICE*", 2);
  const bool waitVoice = ShouldWaitVoice(GetGameConfig().VoiceWait(), g_autoFactor) && voicePlays;
  // Entering auto mode on a page that waits for the key: that wait is released. If the voice still
  // has to be heard, a wait for it takes its place and is followed by a key wait, at which
  // OnKeyWaitBegin sets the auto timer.
  if (game->IsWaitingForKey()) {
    game->ReleaseKeyWait();
    if (waitVoice) {
      WaitTimeNode wait;
      wait.SetSoundCondition("VOICE*", 2);
      wait.SetThenWaitKey(true);
      game->ExecuteHere(&wait);
    }
    return;
  }
  node = game->GetCurrentNode();
  if (node == nullptr || node->ClassId() != kWaitTimeNodeId) return;
  auto* wait = static_cast<WaitTimeNode*>(node);
  // The answer depends on the factor as well as on the setting, so a change of speed can add the
  // voice condition to a wait under way or take it away.
  if (waitVoice) {
    wait->SetSoundCondition("VOICE*", 2);
  } else {
    wait->ClearSoundCondition();
  }
}

void AdventureScreen::EndAuto() { SetAutoMode(1, 1.0f, CommandValue("EndAuto")); }

// ---- Short skip ----

bool AdventureScreen::EndShortSkip() {
  // Does nothing outside the short skip, so the "BreakShortSkip" event may arrive in any state.
  if (GetState() != kAdvStateShortSkip) return false;
  isAbsoluteSpeed_ = false;
  speedFactor_ = 1.0f;
  SetLayerTempo(controller_ ? controller_->GetBaseTempo() : 1.0f);
  SetState(kAdvStatePlay);
  if (SubStage* game = GetGameLayer()) game->Yield();
  return true;
}

// ---- Events ----

void AdventureScreen::OnEvent(const CommandValue& event) {
  Trace("event " + event.Name() + " in " + std::to_string(GetState()));
  // True ends the dispatch here. False also follows events that were acted on, such as
  // "BreakShortSkip", which then go on to the state's handler and to the base. The state is read
  // only after this call because such an event may have changed it.
  if (OnGlobalEvent(event)) return;
  const int32_t state = GetState();
  switch (state) {
    case kStateChanging:
      OnEventTransition(event);
      break;
    case kAdvStatePlay:
      OnEventWaiting(event);
      break;
    case kAdvStateSkip:
      OnEventSkip(event);
      break;
    case kAdvStateChoice:
      OnEventChoice(event);
      break;
    case kAdvStateDisabled:
      OnEventDisabled(event);
      break;
    case kAdvStateHidden:
      OnEventHidden(event);
      break;
    case kAdvStateSystemMenu:
      OnEventSystemMenu(event);
      break;
    case kAdvStateShortSkip:
      OnEventShortSkip(event);
      break;
    default:
      // The confirmation states must stay consecutive, from kAdvStateConfirmGoTitle to
      // kAdvStateConfirmReturn, for this range test to find them.
      if (state >= kAdvStateConfirmGoTitle && state <= kAdvStateConfirmReturn) OnEventConfirm(event);
      break;
  }
  GameScreen::OnEvent(event);
}

bool AdventureScreen::OnGlobalEvent(const CommandValue& event) {
  const std::string& name = event.Name();
  if (name == "ShowControl") {
    ShowControl();
    return true;
  }
  // Taken without any effect, so that they reach neither the state's handler nor the base.
  if (name == "SoundGlobalize" || name == "AllowWaitKey" || name == "DenyWaitKey") return true;
  if (name == "BreakShortSkip") {
    EndShortSkip();
    return false;
  }
  if (name == "DisableShortSkip" || name == "EnableShortSkip") {
    isShortSkipEnabled_ = name == "EnableShortSkip";
    return false;
  }
  if (name == "Shutout") {
    ShutOut();
    return true;
  }
  if (name == "Stop") {
    SetSpeedZero();
    // Only the tempo changes; the screen stays in its state, and the next state entry that sets a
    // speed starts the layer again.
    return true;
  }
  return false;
}

// Tells the "EndSkip" block whether auto mode goes on after the skip and at what speed. The sound
// parameter is added only when withSound is true; otherwise the value of sound is not used.
CommandValue AdventureScreen::EndSkipAction(bool withSound, bool sound) const {
  CommandValue action("EndSkip");
  action.AddBool("auto", autoMode_ == 2);
  action.AddFloat("speed", g_autoFactor);
  if (withSound) action.AddBool("sound", sound);
  return action;
}

void AdventureScreen::EndSkip(const CommandValue& action) {
  ChangeState(kAdvStatePlay, action);
  EndWait();
}

void AdventureScreen::OnEventTransition(const CommandValue& event) {
  // While one state changes into another, this is the only event the screen's own handler acts on.
  // Which animation has to be undone depends on the state being entered: a skip just started gets
  // its "EndSkip", a hidden message its "HideEnd".
  if (event.Name() != "DisableControl") return;
  // An event without the "hide" parameter hides the Menu layer.
  bool hide = true;
  event.BindParams({Bind<kBindBool>("hide", hide)});
  // Stored before the state changes, because OnEnterState reads it to decide whether the Menu
  // layer fades out.
  isHideMenu_ = hide;
  switch (GetPendingTarget()) {
    case kAdvStatePlay:
      ForceState(kAdvStateDisabled);
      break;
    case kAdvStateSkip:
      ForceChangeState(kAdvStateDisabled, EndSkipAction(false, false));
      break;
    case kAdvStateHidden:
      ForceChangeStateByName(kAdvStateDisabled, "HideEnd");
      break;
    default:
      SetState(kAdvStateDisabled);
      break;
  }
}

// Returns true for the three auto events even when nothing changes, such as "Auto" at the top
// speed or "RAuto" with auto mode off, so the caller looks no further.
bool AdventureScreen::OnAutoEvent(const CommandValue& event) {
  const std::string& name = event.Name();
  if (name == "Auto") {
    if (autoMode_ != 2) {
      SetAutoMode(2, 1.0f, SpeedAction("ToAuto", 1.0f));
    } else if (g_autoFactor < kTopAutoFactor) {
      const float next = AutoFactorUp(g_autoFactor);
      SetAutoMode(2, next, SpeedAction("ToAuto", next));
    }
    return true;
  }
  if (name == "AutoMAX") {
    // Works as a switch: from manual play or a lower speed it goes straight to factor 32, and a
    // second "AutoMAX" there ends auto mode and puts the factor back to 1.
    if (autoMode_ != 2 || g_autoFactor < kTopAutoFactor) {
      SetAutoMode(2, kTopAutoFactor, SpeedAction("ToAuto", kTopAutoFactor));
    } else {
      EndAuto();
    }
    return true;
  }
  if (name == "RAuto") {
    if (autoMode_ != 2) return true;
    // Stepping down from factor 1 ends auto mode. The comparison has a tolerance because the
    // factor comes from float arithmetic.
    if (NearlyEqual(g_autoFactor, 1.0f)) {
      EndAuto();
    } else {
      const float next = AutoFactorDown(g_autoFactor);
      SetAutoMode(2, next, SpeedAction("ReverseAuto", next));
    }
    return true;
  }
  return false;
}

void AdventureScreen::OpenSystemMenu() {
  CommandValue action("SystemBegin");
  action.AddBool("IsMemory", IsMemory);
  action.AddBool("IsSaveLock", IsSaveLock);
  action.AddBool("IsLoadLock", IsLoadLock);
  // Pushed rather than changed, so that closing the menu returns to the state it was opened from,
  // be it play, skip or choice.
  PushState(kAdvStateSystemMenu, action);
}

void AdventureScreen::OnEventWaiting(const CommandValue& event) {
  const std::string& name = event.Name();
  if (OnAutoEvent(event)) return;
  if (name == "OK") {
    // In auto mode the first "OK" only ends auto mode; the page stays until the next one.
    if (autoMode_ == 2) {
      EndAuto();
    } else {
      ResumeWaitingLayers();
    }
  } else if (name == "Cancel") {
    if (autoMode_ == 2) EndAuto();
  } else if (name == "Skip" || name == "AutoSkip") {
    isSkipFromAutoSkip_ = name == "AutoSkip";
    // The waits end before the skip starts, since a voice wait or an auto timer left running would
    // hold it up on this page.
    StopLayerWaits();
    ChangeStateByName(kAdvStateSkip, "ToSkip");
  } else if (name == "ShortSkip") {
    if (!isShortSkipEnabled_) return;
    UpdateControlButtons(true);
    ShowLayers(true, true, true);
    StopLayerWaits();
    if (controller_) controller_->FinishTyping();
    SubStage* game = GetGameLayer();
    // With this setting the short skip runs on until the next key wait; without it only the
    // present text is completed and the state stays Play. A halted script is excluded because no
    // further key wait would come to end the state.
    if (GetGameConfig().IsShortSkipAll() && game != nullptr && !game->IsHalted()) SetState(kAdvStateShortSkip);
  } else if (name == "DisableControl") {
    bool hide = true;
    event.BindParams({Bind<kBindBool>("hide", hide)});
    isHideMenu_ = hide;
    SetState(kAdvStateDisabled);
  } else if (name == "System") {
    OpenSystemMenu();
  } else {
    OnMenuCommand(event);
  }
}

void AdventureScreen::OnEventSkip(const CommandValue& event) {
  const std::string& name = event.Name();
  if (name == "UnSkip") {
    // MarkBegin sends this on an unread page. The skip ends without the sound, and auto mode, if
    // on, carries on.
    EndSkip(EndSkipAction(true, false));
  } else if (name == "Cancel" || name == "Manual") {
    if (isSkipFromAutoSkip_) {
      isSkipFromAutoSkip_ = false;
      // Otherwise the next read page would send "AutoSkip" again and undo the player's cancel. The
      // hold lasts until a key wait or choice begins.
      isAutoSkipHeld_ = true;
    }
    ShowControl();
    if (name == "Cancel") {
      EndSkip(EndSkipAction(true, autoMode_ == 2));
    } else {
      CommandValue action("EndSkip");
      // Auto mode is ended right after this, so the block is told false here; EndSkipAction would
      // still report it as on.
      action.AddBool("auto", false);
      action.AddFloat("speed", g_autoFactor);
      action.AddBool("sound", false);
      EndSkip(action);
      if (autoMode_ == 2) EndAuto();
    }
  } else if (name == "DisableControl") {
    bool hide = true;
    event.BindParams({Bind<kBindBool>("hide", hide)});
    isHideMenu_ = hide;
    ShowControl();
    ChangeState(kAdvStateDisabled, EndSkipAction(false, false));
  } else if (name == "System") {
    OpenSystemMenu();
  } else {
    OnMenuCommand(event);
  }
}

void AdventureScreen::OnEventChoice(const CommandValue& event) {
  // There is no branch for "OK", "Skip" or "ShortSkip", so none of them carries the story past an
  // open choice.
  if (OnAutoEvent(event)) return;
  const std::string& name = event.Name();
  if (name == "Cancel") {
    if (autoMode_ == 2) EndAuto();
  } else if (name == "System") {
    OpenSystemMenu();
  } else {
    OnMenuCommand(event);
  }
}

void AdventureScreen::OnEventDisabled(const CommandValue& event) {
  if (event.Name() != "EnableControl") return;
  // Entering Play decides by SkipAllowed whether the Skip button is enabled, which is why only the
  // other two buttons are enabled below. The fade brings back the Menu layer if "DisableControl"
  // had hidden it.
  SetState(kAdvStatePlay);
  Stage().SendToMatching(kAutoButton, CommandValue("Enable"));
  Stage().SendToMatching(kSystemButton, CommandValue("Enable"));
  SubStageValueOperation show(500, 1.0, EaseLinear);
  Stage().ApplyToMatching("*", show);
}

void AdventureScreen::OnEventHidden(const CommandValue& event) {
  if (event.Name() == "Cancel") PopStateByName("HideEnd");
}

void AdventureScreen::OnEventSystemMenu(const CommandValue& event) {
  if (event.Name() == "EndMenu" || event.Name() == "Cancel") {
    PopStateByName("SystemEnd");
    return;
  }
  // Commands such as "Save" or "GoTitle" work from within the menu; a confirmation they open is
  // pushed on top, so "No" leads back to the menu.
  OnMenuCommand(event);
}

void AdventureScreen::OnEventShortSkip(const CommandValue& event) {
  // Other input has no effect here. The short skip ends at the next key wait, at a choice or by
  // "BreakShortSkip".
  if (event.Name() != "DisableControl") return;
  bool hide = true;
  event.BindParams({Bind<kBindBool>("hide", hide)});
  isHideMenu_ = hide;
  SetState(kAdvStateDisabled);
}

void AdventureScreen::OnEventConfirm(const CommandValue& event) {
  const AdventureConfirmation* row = FindConfirmationOfState(GetState(), IsMemory);
  if (row == nullptr) return;
  if (event.Name() == "Yes") {
    ChangeStateByName(row->actState, row->actAction);
  } else if (event.Name() == "No") {
    PopStateByName(row->noAction);
  }
}

// ---- Menu commands ----

void AdventureScreen::OnMenuCommand(const CommandValue& event) {
  const std::string& name = event.Name();
  // The state handlers pass on whatever they do not know, so other names are dropped here.
  if (!IsMenuCommandName(name)) return;
  if (name == "BackLog") {
    OpenSubScreen(SubScreenFactory::kBackLog);
  } else if (name == "Save") {
    // The locks are tested here as well as being passed to the menu block, because these commands
    // also arrive from outside the menu.
    if (!IsMemory && !IsSaveLock) OpenSubScreen(SubScreenFactory::kSave);
  } else if (name == "Load") {
    if (!IsMemory && !IsLoadLock) OpenSubScreen(SubScreenFactory::kLoad);
  } else if (name == "Config") {
    OpenSubScreen(SubScreenFactory::kConfig);
  } else if (name == "Hide") {
    // Taken before the new image is attached, so that it shows the scene. The image from an
    // earlier hiding is deleted, leaving one "HideImage" on the stage.
    PixelBuffer* picture = controller_ ? controller_->RenderSnapshot() : nullptr;
    auto* image = new ImageBase(0, 0, 1000, Path(), 1, false);
    Stage().DeleteMatching("HideImage");
    Stage().AttachAt("HideImage", image);
    image->SetBitmap(picture);
    PushStateByName(kAdvStateHidden, "HideBegin");
  } else if (name == "GoTitle" || name == "EndGame" || name == "Restart") {
    UpdateControlButtons(false);
    SetSpeedZero();
    Confirm(name);
  } else if (name == "Before") {
    // Tested before the buttons are disabled and the speed set to zero. A return after those steps
    // would leave the scene standing with no confirmation open to resume it.
    if (!GetPlayData().CanGoToPreviousScene()) return;
    UpdateControlButtons(false);
    SetSpeedZero();
    Confirm(name);
  } else if (name == "Return") {
    if (!GetPlayData().HasPreviousChoice()) return;
    UpdateControlButtons(false);
    SetSpeedZero();
    Confirm(name);
  }
}

bool AdventureScreen::CautionSetting(const AdventureConfirmation& row) const {
  const GameConfig& config = GetGameConfig();
  const std::string command = row.command;
  if (command == "GoTitle") return IsMemory ? config.IsCautionGoGallery() : config.IsCautionGoTitle();
  if (command == "EndGame") return config.IsCautionEndGame();
  if (command == "Restart") return config.IsCautionRestart();
  if (command == "Before") return config.IsCautionBefore();
  // "Return" is the one command left at this point; a new row in the confirmation table needs its
  // own test above.
  return config.IsCautionReturn();
}

void AdventureScreen::Confirm(const std::string& command) {
  const AdventureConfirmation* row = FindAdventureConfirmation(command, IsMemory);
  if (row == nullptr) return;
  // With the caution turned off the question is left out and the acting state is entered directly.
  // "Restart" then goes straight to kAdvStateRestart.
  if (CautionSetting(*row)) {
    PushStateByName(row->askState, row->askAction);
  } else {
    PushStateByName(row->actState, row->actAction);
  }
}

void AdventureScreen::OpenSubScreen(SubScreenFactory::Kind kind) {
  SubScreenFactory* factory = GetSubScreenFactory();
  Trace(std::string("sub-screen ") + SubScreenName(kind));
  if (factory == nullptr) return;
  // The stage is drawn without the Menu layer (made transparent for the
  // drawing), so that nothing is taken off the stage before the new screen
  // exists; the layer leaves with the screen change itself.
  SubStage* menu = GetMenuLayer();
  double opacity = 1.0;
  if (menu != nullptr) {
    menu->GetOpacity(&opacity);
    menu->SetOpacity(0.0);
  }
  PixelBuffer* picture = CaptureImage();
  // Put back before anything else can return, so that the Menu layer is visible again if no screen
  // is created.
  if (menu != nullptr) menu->SetOpacity(opacity);
  // The thumbnail shows the scene as it stands now, so it is taken before the save screen replaces
  // this one.
  if (kind == SubScreenFactory::kSave) CaptureThumbnail();
  ScriptScreen* next = factory->Create(kind, picture);
  if (next == nullptr) {
    // No screen was created to take the picture, so it is still owned here.
    delete picture;
    return;
  }
  RegisterSharedDecor("Menu", "Menu/Menu/Items", true);
  CallSubScreen(next);
}

// ---- States ----

void AdventureScreen::OnEnterState(int32_t state) {
  Trace("state " + std::to_string(state));
  // A state without an entry keeps the buttons, the layers and the speed as they were. The switch
  // below then adds what belongs to a single state.
  if (const AdventureStateEntry* entry = FindAdventureStateEntry(state)) {
    UpdateControlButtons(entry->controlsEnabled);
    // The Menu layer fades out only in the disabled state, and only if the event that led there
    // asked for it.
    ShowLayers(true, true, state == kAdvStateDisabled ? !isHideMenu_ : true);
    switch (entry->speed) {
      case AdventureStateEntry::kRelativeAuto:
        SetSpeedRelative(g_autoFactor);
        break;
      case AdventureStateEntry::kRelative:
        SetSpeedRelative(entry->speedValue);
        break;
      case AdventureStateEntry::kAbsolute:
        SetSpeedAbsolute(entry->speedValue);
        break;
      case AdventureStateEntry::kZero:
        SetSpeedZero();
        break;
    }
  }
  SubStage* game = GetGameLayer();
  switch (state) {
    case kAdvStatePlay:
      PressAutoButton();
      SetSkipButton(SkipAllowed());
      if (game == nullptr) break;
      // The page may still be in a wait from before the menu, a skip or a confirmation. In auto
      // mode a key wait is released; in manual play a leftover auto timer becomes a key wait, so
      // the page does not turn by itself.
      if (autoMode_ == 2) {
        game->ReleaseKeyWait();
      } else if (game->IsTimerRunning()) {
        game->StopTimer();
        WaitKeyNode wait(-1);
        game->ExecuteHere(&wait);
      }
      break;
    case kAdvStateChoice:
      SetSkipButton(false);
      break;
    case kAdvStateDisabled:
      Yield();
      if (game != nullptr) {
        game->Yield();
        game->ReleaseKeyWait();
      }
      break;
    case kAdvStateShortSkip:
      // OnLeaveState unlocks the buttons again, so the two must stay a pair.
      LockControlButtons(true);
      break;
    case kAdvStateGoTitle:
      SetSpeedZero();
      ReturnWith("GoTitle");
      break;
    case kAdvStateEndGame:
      SetSpeedZero();
      Trace("close request");
      if (SceneManager* manager = Owner()) manager->PostCloseMainWindow();
      break;
    case kAdvStateRestart:
      GetPlayData().BackToSceneTop();
      // SetPage keeps the current page in the same value, so 0 makes the scene start at its head
      // instead of replaying to the old page.
      GetPlayData().State.SetMessageValue(0);
      ContinueGame();
      break;
    case kAdvStateBefore:
      GetPlayData().BackToPreviousScene();
      GetPlayData().State.SetMessageValue(0);
      ContinueGame();
      break;
    case kAdvStateReturn:
      GetPlayData().BackToPreviousChoice();
      ContinueGame();
      break;
    case kAdvStateSceneEnd:
      SetSpeedZero();
      ReturnWith("AdvEnd");
      break;
    default:
      break;
  }
}

void AdventureScreen::OnLeaveState(int32_t state) {
  if (state == kAdvStateShortSkip) LockControlButtons(false);
}

// ---- Host operations ----

bool AdventureScreen::CanReady() {
  const int32_t state = GetState();
  return state != kAdvStateSkip && state != kAdvStateShortSkip;
}

ReadMarkKey AdventureScreen::KeyOf(const ScriptPosition& position) const {
  ReadMarkKey key;
  key.Script = position.script.RelativeString();
  // The scene's version is part of the key, so marks made for one version do not count for
  // another. For a scenario page the label stands in this place and the block is "Main": label 2,
  // page 5 gives Label 2, Block "Main", Page 5.
  key.Label = position.version;
  key.Block = position.unit;
  key.Page = position.statement;
  return key;
}

void AdventureScreen::MarkBegin(const ScriptPosition& position) {
  // The script goes on after a key wait or a choice: what ended before it
  // has been read.
  if (passedWait_) {
    MarkPendingRead();
    passedWait_ = false;
  }
  GameScreen::MarkBegin(position);
  // Looked up after the pending marks are written, so that a statement repeated right after its
  // key wait already counts as read. In memory mode everything counts as read.
  isRead_ = GetReadMarks().IsMarked(KeyOf(position)) || IsMemory;
  const int32_t state = GetState();
  SetSkipButton(SkipAllowed() && (state == kAdvStatePlay || state == kAdvStateShortSkip));
  if (isRead_) {
    if (!IsMemory && GetGameConfig().IsAutoSkip()) {
      // A replay passes many read pages and must not start a skip at each of them; a hold set by a
      // cancel or by the opening of the screen has the same effect.
      if (!isAutoSkipHeld_ && !isReplaying_) SendEvent("AutoSkip");
    } else {
      isAutoSkipHeld_ = false;
    }
  } else if (!GetGameConfig().IsFullSkip()) {
    // Ends a running skip at the first unread page. With the full-skip setting unread pages are
    // skipped too, so nothing is sent.
    SendEvent("UnSkip");
  }
}

void AdventureScreen::MarkEnd(const ScriptPosition& position) {
  GameScreen::MarkEnd(position);
  // A scenario's page ends after the player has gone on from it. A scene
  // written as a script ends its statements at each wait, also at the wait
  // for its text's typing, before the player has read the text: they are
  // read once the script goes on past the key wait (or choice) that
  // follows (the next statement begins), or the scene runs to its end;
  // never when the scene is left or the game ends meanwhile. Marked at
  // once, a line counted as read the moment it showed, and a skip ran on
  // over it.
  if (playMode_ == 1) {
    pendingMarks_.push_back(KeyOf(position));
    return;
  }
  GetReadMarks().Mark(KeyOf(position));
}

void AdventureScreen::MarkPendingRead() {
  for (const ReadMarkKey& key : pendingMarks_) GetReadMarks().Mark(key);
  pendingMarks_.clear();
}

void AdventureScreen::OnPageBegin(const Path& file, uint32_t label, uint32_t page) {
  Trace("page begin " + std::to_string(page));
  MarkBegin(ScriptPosition{file, static_cast<int32_t>(label), "Main", static_cast<int32_t>(page)});
}

void AdventureScreen::OnPageEnd(const Path& file, uint32_t label, uint32_t page) {
  Trace("page end " + std::to_string(page));
  MarkEnd(ScriptPosition{file, static_cast<int32_t>(label), "Main", static_cast<int32_t>(page)});
}

void AdventureScreen::SetPage(int32_t page) {
  GetPlayData().State.SetMessageValue(page);
  if (isReplaying_) {
    // Stops the layer at each new page, so that SeekTo can compare the position with its target
    // before the script runs further.
    if (SubStage* game = GetGameLayer()) game->Yield();
  }
}

void AdventureScreen::LogMessage(const std::string& id, const std::string& markup, const std::string& voice,
                                 bool bracket, int32_t extra) {
  // A message without an id is not logged. A nonzero extra adds the text to the entry of that id,
  // and the voice is then not passed on; otherwise a new entry is made with the voice as a
  // relative path.
  if (id.empty()) return;
  MessageLog& log = GetPlayData().Log;
  const uint32_t number = bracket ? 1 : 0;
  if (extra != 0) {
    log.AppendToMessage(id, "Default", markup, number);
  } else {
    log.AddMessage(id, "Default", markup, number, voice.empty() ? std::string() : Path(voice).RelativeString());
  }
}

void AdventureScreen::PlayVoice(const std::string& id, const std::string& voice) {
  PlayVoices(this, std::vector<std::string>{id}, std::vector<Path>{Path(voice)});
}

void AdventureScreen::OnTextBegin(Decor* text) {
  (void)text;
  if (controller_) controller_->ResumeFromWait(0);
}

void AdventureScreen::OnTextEnd(Decor* text, int32_t x, int32_t y, int32_t characters) {
  const int32_t point[2] = {x, y};
  if (controller_) controller_->SetMessage(text, point, characters);
}

void AdventureScreen::OnTextRemoved(Decor* text) {
  if (controller_) controller_->OnDecorRemoved(text);
}

void AdventureScreen::OnKeyWaitBegin() {
  // The player now has a page to stop at, so the next read page may start an auto skip again.
  isAutoSkipHeld_ = false;
  SubStage* game = GetGameLayer();
  const int32_t state = GetState();
  // The page waits for the player: base tempo, wait icon shown. Activate also tests isWaitBegun_
  // to see whether a wait was reached while the scene was opened.
  auto manualWait = [&]() {
    SetSpeedRelative(1.0f);
    if (controller_) controller_->ShowWaitIcon(true);
    isWaitBegun_ = true;
  };
  switch (state) {
    case kStateChanging:
      // The menu, the hidden message or a confirmation fading in or out
      // over the page: the page waits for the player as under them (let
      // through, it went by unread behind the fade).
      if (HoldsPlay(GetPendingTarget()) || HoldsPlay(GetPreviousState())) {
        manualWait();
        return;
      }
      ResumeWaitingLayers();
      return;
    case kAdvStatePlay:
      if (autoMode_ != 2) {
        manualWait();
        return;
      }
      ResumeWaitingLayers();
      if (GetGameConfig().AutoWait() > 0.0f && controller_ && game != nullptr) {
        // The whole wait of the message's length, also after a voice that
        // was waited for and outlasted the typing: the wait for the key
        // begins only once the voice has ended, so taking the voice's share
        // off here (one whole length at AutoWait 1, the default) would move
        // on the moment the voice stops, before the line can be read.
        const int32_t t = controller_->ComputeAutoWait();
        if (t > 0) {
          Trace("auto wait " + std::to_string(t) + " ms");
          SubStageTimerOperation timer(static_cast<uint32_t>(t));
          game->ExecuteHere(&timer);
        }
      }
      return;
    case kAdvStateSkip:
      ResumeWaitingLayers();
      // Ends the layer's turn at each page instead of letting the script run through several pages
      // in one go.
      if (game != nullptr) game->Yield();
      return;
    case kAdvStateDisabled:
      // The key wait stands although the controls are disabled, but no wait icon is shown for it.
      SetSpeedAbsolute(1.0f);
      isWaitBegun_ = true;
      return;
    case kAdvStateShortSkip:
      if (controller_) controller_->ShowWaitIcon(true);
      SetSpeedRelative(1.0f);
      isWaitBegun_ = true;
      // The short skip ends at the key wait. Entering Play unlocks the buttons, sets the speed by
      // the auto factor and, in auto mode, releases the key wait.
      SetState(kAdvStatePlay);
      if (game != nullptr) game->Yield();
      return;
    default:
      manualWait();
      return;
  }
}

void AdventureScreen::OnKeyWaitEnd() {
  if (controller_) controller_->ShowWaitIcon(false);
  isWaitBegun_ = false;
  // MarkBegin reads this at the next statement and then marks the pending ones as read.
  passedWait_ = true;
}

bool AdventureScreen::IsDecideMessageA(int32_t message) { return IsAdventureDecideClick(GetKeyMap(), message); }

bool AdventureScreen::IsDecideKeyA(int32_t key) { return IsAdventureDecideKey(GetKeyMap(), key); }

void AdventureScreen::OnSelectBegin() {
  isAutoSkipHeld_ = false;
  const int32_t state = GetState();
  if (state == kStateChanging) {
    const int32_t pending = GetPendingTarget();
    // A choice that opens during a transition takes its place. On the way to a skip, the "EndSkip"
    // block has to put the buttons back first; with other targets, such as the system menu, the
    // transition goes on undisturbed.
    if (pending == kAdvStatePlay) {
      ForceState(kAdvStateChoice);
    } else if (pending == kAdvStateSkip) {
      ShowControl();
      ForceChangeState(kAdvStateChoice, EndSkipAction(false, false));
    }
    return;
  }
  if (state == kAdvStateSkip) {
    ChangeState(kAdvStateChoice, EndSkipAction(false, false));
    return;
  }
  SetState(kAdvStateChoice);
}

void AdventureScreen::OnSelectDecided(const std::string& choice) {
  passedWait_ = true;
  // During a replay the choice is already in the saved state, and adding it again would record it
  // twice.
  if (!isReplaying_) GetPlayData().State.AddItem(choice);
  SetState(kAdvStatePlay);
}

void AdventureScreen::OnSelectEnd() { SetState(kAdvStatePlay); }

// ---- Input ----

AdventureInputContext AdventureScreen::InputContext(bool hits) {
  AdventureInputContext c;
  c.keys = &GetKeyMap();
  c.autoRunning = autoMode_ == 2;
  c.skipAllowed = SkipAllowed();
  c.controlFocused = FocusKeys().GetFocused() != nullptr;
  // The hit test is made only on request, which DefaultWindowMessage does for the left button;
  // otherwise the two flags keep their defaults.
  if (hits) {
    // Found afresh for each test, without the screen's cached path.
    int32_t x = 0, y = 0;
    GetCursorPosition(&x, &y);
    std::string path;
    Stage().HitTestPath(x, y, path);
    auto under = [&](const std::string& base) {
      // Matches the decor itself or one below it: "Menu/Caution/Yes" counts for "Menu/Caution",
      // while "Menu/CautionBox" does not because a '/' must follow.
      return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                              path[base.size()] == '/');
    };
    c.onAutoButton = under(kAutoButton);
    c.onDialog = under("Menu/Caution");
  }
  return c;
}

int32_t AdventureScreen::OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  // While the Game layer stands still (the system menu, the hidden message,
  // the confirmations) it takes no keys: its key wait at the end of a page
  // would otherwise swallow the decide key meant for the focused menu item
  // or for the screen, and the story would move on behind the menu.
  const bool key = message == msg::KeyFirstPress || message == msg::KeyRepeat || message == msg::KeyRelease;
  const AdventureStateEntry* entry = key ? FindAdventureStateEntry(GetState()) : nullptr;
  SubStage* game = entry != nullptr && entry->speed == AdventureStateEntry::kZero ? GetGameLayer() : nullptr;
  // A layer that is already locked is left alone, since Hold would unlock it on return and undo a
  // lock set elsewhere.
  if (game == nullptr || game->IsControlLocked()) return GameScreen::OnMessage(window, message, wParam, lParam);
  // The destructor removes the lock on each way out, including an exception from a handler.
  struct Hold {
    AdventureScreen& screen;
    explicit Hold(AdventureScreen& s, SubStage& layer) : screen(s) { layer.SetControlLocked(true); }
    // The handlers may have changed the layers: the Game layer is looked
    // up again.
    ~Hold() {
      if (SubStage* layer = screen.GetGameLayer()) layer->SetControlLocked(false);
    }
  } hold(*this, *game);
  return GameScreen::OnMessage(window, message, wParam, lParam);
}

int32_t AdventureScreen::PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam,
                                              LParam lParam) {
  // The two ranges are the Windows mouse messages over the window's frame and over its client
  // area. Moving the mouse is therefore enough to bring hidden controls back.
  const bool activity = message == msg::Activate || message == msg::ActivateApp || message == msg::NcActivate ||
                        (message >= 0xA0 && message <= 0xA9) || (message >= 0x200 && message <= 0x20A);
  if (activity) ShowControl();
  // The full-skip setting may just have changed, so the Skip button is worked out again.
  if (message == msg::ConfigChanged) SetSkipButton(SkipAllowed() && GetState() == kAdvStatePlay);
  return GameScreen::PreviewWindowMessage(window, message, wParam, lParam);
}

int32_t AdventureScreen::DefaultWindowMessage(WindowHandle window, uint32_t message, WParam wParam,
                                              LParam lParam) {
  const bool input = message == msg::LButtonDown || message == msg::MButtonDown || message == msg::RButtonDown ||
                     message == msg::MouseWheel || message == msg::KeyFirstPress;
  if (!input) return GameScreen::DefaultWindowMessage(window, message, wParam, lParam);
  const AdventureInputContext context = InputContext(message == msg::LButtonDown);
  // The state, the message and the context together decide the reaction. Input without one goes on
  // to the base; an event or a button press ends the message here with the reaction's own answer.
  const AdventureReaction reaction = AdventureInputInState(GetState(), message, wParam, context);
  switch (reaction.kind) {
    case AdventureReaction::kEvent:
      SendEvent(reaction.name);
      break;
    case AdventureReaction::kPress:
      Trace("press " + reaction.name);
      PushButton(reaction.name);
      break;
    case AdventureReaction::kNothing:
      return GameScreen::DefaultWindowMessage(window, message, wParam, lParam);
  }
  return reaction.Answer();
}

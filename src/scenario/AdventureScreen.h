#pragma once
// AdventureScreen (class id 14): the screen on which the story plays. A
// play-mode controller builds its two layers ("Menu" on
// "SVGeneral/Script/Adventure.txt", "Game" playing the scene); the screen
// adds the state machine of the play modes (play, skip, auto, short skip,
// hidden message, system menu, confirmations, leaving), the speed of the
// Game layer, the scenario position (read marks, the resume position, the
// page in the scene state), the host operations of the layers (log, waits,
// choices, decide queries) and the menu commands with their confirmations.
// Action blocks of the state changes run in the Menu layer's script.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/base/GameScreen.h"
#include "gamedata/base/ReadMarks.h"
#include "scenario/AdventureActions.h"
#include "scenario/AdventureHost.h"
#include "scenario/SubScreenFactory.h"

class AdventurePlayMode;
class PixelBuffer;


// Source-file id of the screen's reports.
enum : int { kSourceAdventure = 80115 };

// Told what the screen does, one line at a time (sorvane-dev play --trace).
class AdventureTraceSink {
 public:
  virtual ~AdventureTraceSink() = default;
  virtual void OnAdventureTrace(const std::string& line) = 0;
};

class AdventureScreen : public GameScreen, public AdventureHost, public VoicePlayContext {
 public:
  static constexpr int32_t kClassId = 14;
  // Milliseconds without mouse activity after which the controls fade.
  static constexpr uint32_t kControlIdleMs = 3000;

  // picture: a picture handed over for the "Back" of the Game layer (taken
  // over), or null.
  AdventureScreen(int32_t playMode, const Path& script, const CommandValue& entry, PixelBuffer* picture);
  ~AdventureScreen() override;

  // ---- The process-wide auto values. ----
  static float GetAutoFactor();
  static bool IsAutoCarried();
  static void SetCarriedAuto(bool on, float factor);

  // ---- Set by the episode runner before the screen is called. ----
  bool IsMemory = false;
  bool IsSaveLock = false;
  bool IsLoadLock = false;
  bool AnimatedEntry = true;
  bool CtrlAccelerate = false;
  // The resume position (IsLoadHead on: always the head).
  void SetStartPosition(int32_t version, int32_t page, const std::string& label);
  // The next scene on the same screen; a screen that had ended its scene
  // (state 117, or shut out) goes back to play, "EnterInstant".
  void StartScenario(int32_t playMode, const Path& script, const CommandValue& entry);

  // ---- Scene and screen. ----
  void Shutdown() override;
  void Update(uint32_t ms) override;
  void OnEvent(const CommandValue& event) override;
  void OnReturnFromSubScreen(Scene* from, const std::string& result) override;
  int32_t GetClassId() const override { return kClassId; }
  void Activate(SceneManager& manager) override;
  // The controller builds the layers for the scene.
  void StartScript(const Path& script, const CommandValue& entry) override;
  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  int32_t PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  int32_t DefaultWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  // Action blocks run in the Menu layer.
  bool RunAction(const CommandValue& action) override;
  bool IsActionDone() override;
  void OnEnterState(int32_t state) override;
  void OnLeaveState(int32_t state) override;

  // The Game layer's picture (not the whole stage), 100 x 75, into the live
  // play data.
  void CaptureThumbnail() override;

  // ---- Host operations of the layers. ----
  bool CanReady() override;
  void MarkBegin(const ScriptPosition& position) override;
  void MarkEnd(const ScriptPosition& position) override;
  void LogMessage(const std::string& id, const std::string& markup, const std::string& voice, bool bracket,
                  int32_t extra) override;
  void PlayVoice(const std::string& id, const std::string& voice) override;
  void OnTextBegin(Decor* text) override;
  void OnTextEnd(Decor* text, int32_t x, int32_t y, int32_t characters) override;
  void OnTextRemoved(Decor* text) override;
  void OnKeyWaitBegin() override;
  void OnKeyWaitEnd() override;
  bool IsDecideMessageA(int32_t message) override;
  bool IsDecideKeyA(int32_t key) override;
  bool IsDecideMessageB(int32_t message) override { return IsDecideMessageA(message); }
  bool IsDecideKeyB(int32_t key) override { return IsDecideKeyA(key); }
  bool IsDecideMessage(int32_t message) override { return IsDecideMessageA(message); }
  bool IsDecideKey(int32_t key) override { return IsDecideKeyA(key); }
  void OnSelectBegin() override;
  void OnSelectDecided(const std::string& choice) override;
  void OnSelectEnd() override;

  // ---- AdventureHost. ----
  int32_t GetAdventureState() const override { return GetState(); }
  bool IsSkipping() const override { return GetState() == kAdvStateSkip || isReplaying_; }
  // ---- VoicePlayContext. ----
  bool IsSkipping() override { return static_cast<const AdventureScreen*>(this)->IsSkipping(); }
  bool IsAutoMode() override { return autoMode_ == 2; }
  double AutoFactor() override { return GetAutoFactor(); }
  bool IsReplaying() const override { return isReplaying_; }
  void SetReplaying(bool on) override { isReplaying_ = on; }
  bool IsWaitBegun() const override { return isWaitBegun_; }
  const std::string& GetStartLabel() const override { return startLabel_; }
  void OnPageBegin(const Path& file, uint32_t label, uint32_t page) override;
  void OnPageEnd(const Path& file, uint32_t label, uint32_t page) override;
  void SetPage(int32_t page) override;
  bool EndShortSkip() override;
  Decor* GetStage() override { return &Stage(); }
  void AttachDecor(const std::string& path, Decor* decor) override { ScriptScreen::AttachDecor(path, decor); }
  void UpdateScreen(int32_t ms) override { Update(static_cast<uint32_t>(ms < 0 ? 0 : ms)); }
  void EndScreenWait() override { EndWait(); }
  SoundManager* GetAdventureSounds() override { return GetSoundManager(); }

  // ---- The screen's own operations. ----
  bool IsAutoMode() const { return autoMode_ == 2; }
  void SendEvent(const std::string& name) { OnEvent(CommandValue(name)); }
  void SetAutoMode(int32_t mode, float factor, const CommandValue& action);
  void SetSpeedZero();
  void SetSpeedRelative(float factor);
  void SetSpeedAbsolute(float tempo);
  void ResumeWaitingLayers();
  void StopLayerWaits();
  void UpdateControlButtons(bool enabled);
  void ShowLayers(bool content, bool game, bool menu);
  void LockControlButtons(bool lock);
  void ShowControl();
  void TickControlHiding(uint32_t ms);
  // The result the scene ends with (sorvane-dev play); empty before.
  const std::string& Result() const { return result_; }

  int32_t PlayMode() const { return playMode_; }
  AdventurePlayMode* Controller() const { return controller_.get(); }
  int32_t AutoModeValue() const { return autoMode_; }
  float SpeedFactor() const { return speedFactor_; }
  bool IsAbsoluteSpeed() const { return isAbsoluteSpeed_; }
  bool IsRead() const { return isRead_; }
  bool IsSkipFromAutoSkip() const { return isSkipFromAutoSkip_; }
  bool IsAutoSkipHeld() const { return isAutoSkipHeld_; }
  bool IsShortSkipEnabled() const { return isShortSkipEnabled_; }
  bool IsHideMenu() const { return isHideMenu_; }
  bool IsEnding() const { return isEnding_; }
  uint32_t IdleTime() const { return idleTime_; }
  bool IsControlHidden() const { return isControlHidden_; }
  int32_t StartVersion() const { return startVersion_; }
  int32_t StartPage() const { return startPage_; }
  void SetTraceSink(AdventureTraceSink* sink) { trace_ = sink; }

 private:
  void Trace(const std::string& line);
  void MakeController(int line);
  void SetLayerTempo(float tempo);
  // The Auto button's pressed look and the Skip button's state.
  void PressAutoButton();
  void SetSkipButton(bool on);
  bool SkipAllowed() const;
  ReadMarkKey KeyOf(const ScriptPosition& position) const;
  // Marks read the statements of a scene written as a script that ended
  // since the last key wait (MarkEnd).
  void MarkPendingRead();
  void AdjustWaitForAutoMode();
  void ShutOut();
  // Continues the game after a load or a scene jump (the game screen's
  // StartGame: the runner below takes "Load").
  void ContinueGame();
  void ReturnWith(const std::string& result);
  AdventureInputContext InputContext(bool hits);

  // Events per state.
  bool OnGlobalEvent(const CommandValue& event);
  void OnEventTransition(const CommandValue& event);
  void OnEventWaiting(const CommandValue& event);
  void OnEventSkip(const CommandValue& event);
  void OnEventChoice(const CommandValue& event);
  void OnEventDisabled(const CommandValue& event);
  void OnEventHidden(const CommandValue& event);
  void OnEventSystemMenu(const CommandValue& event);
  void OnEventShortSkip(const CommandValue& event);
  void OnEventConfirm(const CommandValue& event);
  // The auto events shared by play and the choice.
  bool OnAutoEvent(const CommandValue& event);
  void EndAuto();
  void OpenSystemMenu();
  CommandValue EndSkipAction(bool withSound, bool sound) const;
  void EndSkip(const CommandValue& action);
  // The menu commands (Part of the states 100, 101, 102 and 105).
  void OnMenuCommand(const CommandValue& event);
  void OpenSubScreen(SubScreenFactory::Kind kind);
  void Confirm(const std::string& command);
  bool CautionSetting(const AdventureConfirmation& row) const;

  int32_t playMode_;
  bool hasCarriedPicture_;
  PixelBuffer* carriedPicture_;
  std::unique_ptr<AdventurePlayMode> controller_;
  int32_t autoMode_ = 1;
  float speedFactor_ = 1.0f;
  bool isWaitBegun_ = false;
  bool isAbsoluteSpeed_ = false;
  bool isRead_ = false;
  bool isSkipFromAutoSkip_ = false;
  bool isAutoSkipHeld_ = false;
  bool isShortSkipEnabled_ = true;
  bool isHideMenu_ = true;
  bool isEnding_ = false;
  // The scene ended (state 117) while a skip ran.
  bool isSkipAtSceneEnd_ = false;
  uint32_t idleTime_ = 0;
  bool isControlHidden_ = false;
  int32_t startVersion_ = 0;
  int32_t startPage_ = 0;
  std::string startLabel_;
  bool isReplaying_ = false;
  // Play mode 1: statements ended but not yet gone past (MarkEnd).
  std::vector<ReadMarkKey> pendingMarks_;
  // A key wait or a choice of the Game layer has ended since the last
  // statement began.
  bool passedWait_ = false;
  std::string result_;
  AdventureTraceSink* trace_ = nullptr;
};

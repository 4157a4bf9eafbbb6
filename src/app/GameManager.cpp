/*
 * Carries one game run from start-up to saving and answers the main window's messages meanwhile.
 * Run calls the virtual steps in a fixed order, and MainLoop alternates frames with message
 * pumping, so handlers run between frames or inside a modal box. Handlers and loop share a few
 * flags: started_ permits drawing, windowActive_ drives the automatic pause, and sessionEnded_
 * tells Run that cleaning up and saving are done. Screen mode changes come back as configuration
 * notifications, which switch the display or restore the old setting.
 */
#include "app/GameManager.h"

#include <string>

#include "app/GameApplication.h"
#include "app/GameHooks.h"
#include "app/GameTiming.h"
#include "app/MainMenu.h"
#include "app/settings/SettingsDialog.h"
#include "app/ShareFile.h"
#include "app/SystemCheck.h"
#include "app/settings/SystemConfig.h"
#include "app/TextViewDialog.h"
#include "app/VariableDefinitions.h"
#include "core/ApplicationBase.h"
#include "core/CRand.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/FramePacer.h"
#include "core/MainWindow.h"
#include "core/NowMs.h"
#include "core/OsServices.h"
#include "core/Path.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Rect.h"
#include "graphics/Transform2D.h"
#include "graphics/display/DisplayDevice.h"
#include "platform/MessageBox.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"
#include "script/vm/ScriptCache.h"
#include "sound/SoundChannel.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSettings.h"

#ifndef SORVANE_BUILD_VERSION
#define SORVANE_BUILD_VERSION "0.0.0"
#endif

using platform::BoxAnswer;
using platform::BoxButtons;
using platform::BoxIcon;
namespace msg = platform::msg;

namespace {

// Messages and values that no back-end translates into others.
constexpr uint32_t kMsgPower = 0x0048;
constexpr uint32_t kMsgPowerBroadcast = 0x0218;
constexpr uint32_t kPowerSuspendRequest = 0;  // PWR_SUSPENDREQUEST
constexpr uint32_t kPbtQuerySuspend = 0;      // PBT_APMQUERYSUSPEND
constexpr int32_t kPowerFail = -1;
constexpr int32_t kPowerOk = 1;
constexpr int32_t kBroadcastQueryDeny = 0x424D5144;
constexpr uint32_t kScScreenSave = 0xF140;
constexpr uint32_t kScMonitorPower = 0xF170;
constexpr uint32_t kImnOpenStatusWindow = 0x0002;
// Sizing edges.
constexpr uint32_t kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 3, kEdgeTopLeft = 4, kEdgeTopRight = 5,
                   kEdgeBottom = 6, kEdgeBottomLeft = 7, kEdgeBottomRight = 8;

const char kSharePath[] = "UserData\\Share.dat";
const char kDataDefPath[] = "System\\Data.def";

enum : int { kLineFirstScene = 474, kLineShareSave = 515, kLineConfigSave = 841 };

void PaintBlack(MainWindow& window) {
  if (platform::Window* w = window.Window()) {
    int cw = 0, ch = 0;
    w->ClientSize(cw, ch);
    w->FillBlack(platform::WindowRect{0, 0, cw, ch});
  }
}

}  // namespace

std::string VersionText() { return std::string("Sorvane\n\nVersion ") + SORVANE_BUILD_VERSION; }

// The list ends with a null pointer, which is what stops the loop in OpenVolumeControl.
const char* const* VolumeControlPrograms() {
  static const char* const kPrograms[] = {"/usr/bin/pavucontrol", "/usr/bin/pavucontrol-qt", "/usr/bin/kmix",
                                          "/usr/bin/xfce4-mixer", "/usr/bin/mate-volume-control", nullptr};
  return kPrograms;
}

// ---------------------------------------------------------------------------
// Construction and the run

GameManagerBase::GameManagerBase(MainWindow& window)
    : window_(window), display_(std::make_unique<DisplayDevice>(800, 600, &window)) {
  // From here on messages can arrive, well before Run. Until MainLoop sets started_, the paint and
  // activation handlers only fill the window with black.
  AddWindowMessageListener(this, 0);
  currentDisplay = display_.get();
  AcquireSoundDevice();
}

GameManagerBase::~GameManagerBase() {
  // The silent buffer goes before the sound device it was created on. The display then returns to
  // windowed mode at the stored client size while the listener is still registered and
  // currentDisplay still set.
  silent_.Release();
  ReleaseSoundDevice();
  int32_t w = 800, h = 600;
  window_.GetStoredClientSize(w, h);
  display_->SetMode(1, w, h, 0);
  currentDisplay = nullptr;
  RemoveWindowMessageListener(this);
  platform::InhibitIdle(false, false);
}

void GameManagerBase::Run() {
  // Which full-screen modes the screen takes, known before the window's
  // menu can first open (the player may open it while Init still loads).
  fullModeAvailable.bpp16 = IsDisplayModeAvailable(800, 600, 16);
  fullModeAvailable.bpp24 = IsDisplayModeAvailable(800, 600, 24);
  fullModeAvailable.bpp32 = IsDisplayModeAvailable(800, 600, 32);
  Init();
  SetupDisplay();
  CreateFirstScene();
  MainLoop();
  // The end of the session has already cleaned up and saved.
  if (sessionEnded_) return;
  Cleanup();
  SaveData();
}

// The diagnosis report is written before the display check below, so a machine that fails the
// check still gets its Info.txt.
void GameManagerBase::Init() {
  if (GetSystemConfig().IsDiagnosis()) {
    SystemCheckWindow check(window_, display_.get());
    check.Run();
    DiagnosisReport(check, Path("UserData\\Info.txt"));
  } else {
    SoundStartupProbe();
  }
  if (GetDisplayObject() == nullptr) {
    if (platform::Window* w = window_.Window()) w->SetVisible(false);
    platform::ShowBox("Sorvane",
                      "DirectDrawがインストールされていないか正常ではありません。\nプログラムの起動を中止します。\n",
                      BoxButtons::Ok, BoxIcon::Error);
    // The exception leaves Run at once: neither Cleanup nor SaveData runs, and only the destructor
    // tidies up.
    throw CException_Internal("");
  }
}

void GameManagerBase::LoadData() {
  // The tables are emptied before any file is looked for, so a file absent from the pack does not
  // leave earlier definitions behind.
  for (DefinitionFile f : {DefinitionFile::kBalloonPadding, DefinitionFile::kFont})
    if (const DefinitionLoader* l = game_hooks::Loader(f))
      if (l->clear) l->clear();
  for (DefinitionFile f : {DefinitionFile::kBalloonPadding, DefinitionFile::kFont, DefinitionFile::kTextStyle}) {
    const DefinitionLoader* l = game_hooks::Loader(f);
    Path path(DefinitionFilePath(f));
    // Three conditions must hold: a registered loader, a load function in it (it may have only a
    // clear function), and a pack entry.
    if (l && l->load && PackEntryToLoad(path)) l->load(path);
  }
}

void GameManagerBase::SetupDisplay() {
  SystemConfig& config = GetSystemConfig();
  // The silent buffer needs a working sound device as well as the setting; if it can't be created,
  // start-up simply goes on without it.
  if (SoundAvailable && config.IsNoiseCut()) {
    if (SoundDevice* device = SoundDeviceHolder::Instance().GetDevice())
      if (silent_.Create(device->GetDirectSound())) silent_.Play();
  }
  // With none of the three full-screen depths on offer the maximise box is taken away. The
  // expanded mode, 5, stays reachable through the menu.
  if (!fullModeAvailable.bpp16 && !fullModeAvailable.bpp24 && !fullModeAvailable.bpp32) {
    if (platform::Window* w = window_.Window()) w->SetStyle(w->Style() & ~platform::kStyleMaximizeBox);
  }
  game_hooks::RunMemoryProbe();
  BeginTimerResolution();
  // The shake and the wipes draw from the program's "rand()".
  CRand::Runtime().Seed(NowMs());
  DisableImeForWindow(window_.Handle());
  window_.SetSizeLocked(config.IsLockWindowSize());
  const int32_t mode = config.GetScreenMode();
  const bool available[] = {fullModeAvailable.bpp16, fullModeAvailable.bpp24, fullModeAvailable.bpp32};
  // The range test comes first because it guards the index: modes 2, 3 and 4 read entries 0, 1 and
  // 2. The depth follows the same step, so mode 3 gives 16 + 8 * 1 = 24 bits.
  if (mode >= 2 && mode <= 4 && available[mode - 2]) {
    display_->SetMode(2, 800, 600, 16 + 8 * (mode - 2));
  } else if (mode == 5) {
    display_->SetMode(3, 0, 0, 0);
  } else {
    // Every other value ends up windowed, including a stored full-screen mode that this screen
    // doesn't offer.
    display_->SetMode(1, 800, 600, 0);
  }
  // ChangeScreenMode falls back to these two values when a later switch fails.
  shownMode_ = mode;
  shownFullMode_ = config.GetFullMode();
  GetFramePacer().SetFps(static_cast<uint32_t>(config.GetBaseFPS()));
  // Either of the two display settings is enough to keep the screen awake; sleep is controlled on
  // its own.
  platform::InhibitIdle(config.IsCancelScreenSave() || config.IsCancelMonitorOff(), config.IsCancelSleep());
}

void GameManagerBase::MainLoop() {
  // Setting started_ opens the gate for presenting in OnPaint and for screen mode changes. It
  // comes only after the first screen has been started, so there is something to draw.
  started_ = windowActive_ = appActive_ = true;
  lastFrameMs_ = NowMs();
  // Messages left over from start-up are handled before the first frame, and a stop asked for by
  // then ends the run without drawing one.
  if (!PumpMessages()) return;
  const RectI clip(0, 0, 800, 600);
  for (;;) {
    scenes_.BeginFrame();
    // Called on paused passes too, before the pause test, so both branches work from the same
    // frame time.
    const uint32_t ms = FrameTime(NowMs(), lastFrameMs_, &scenes_.Sound());
    if (!windowActive_ && GetSystemConfig().IsAutoPause()) {
      // Paused: only a sound-synchronised run goes on, and nothing is drawn.
      if (GetSoundSyncState().active) scenes_.Update(ms);
    } else {
      scenes_.Update(ms);
      Transform2D identity;
      scenes_.PrepareDraw(identity);
      // Without a back buffer the drawing is skipped for this frame, but the update has already
      // happened and the game time moves on.
      if (PixelBuffer* back = display_->GetBackBuffer()) scenes_.Draw(*back, identity, clip);
      scenes_.Present(*display_);
    }
    GetFramePacer().Wait();
    // An outside request to terminate stops the application directly, without the question
    // ConfirmExit may ask. The pump that follows can then end the loop.
    if (platform::TerminationRequested()) StopApplication();
    if (!PumpMessages()) break;
  }
}

// The order matters: the screens go first, so that the images, fonts and scripts they used are no
// longer needed when the caches and tables are emptied. Both Run and OnEndSession come here, and
// sessionEnded_ keeps Run from repeating it.
void GameManagerBase::Cleanup() {
  scenes_.Shutdown();
  GetSoundSyncState().active = false;
  GetImageCache().PurgeUnused();
  game_hooks::RunCleanupSteps();
  silent_.Release();
  // The screens' script caches are gone: the compiled programs go now,
  // while the error box still works.
  try {
    ProgramRegistry::Instance().Shutdown();
  } catch (const CException_Internal&) {
    // Reported.
  }
}

void GameManagerBase::RedrawAll() {
  scenes_.Refresh();
  // This fills the back buffer only; a caller that wants the picture on the screen must present
  // it, as OnActivate does.
  if (PixelBuffer* back = display_->GetBackBuffer()) scenes_.Draw(*back, Transform2D(), RectI(0, 0, 800, 600));
}

void GameManagerBase::StopApplication() {
  if (ApplicationBase* app = GetApplication()) app->StopRunning();
}

// ---------------------------------------------------------------------------
// Window messages

int32_t GameManagerBase::OnWindowMessage(WindowHandle, uint32_t message, WParam wParam, LParam lParam) {
  SystemConfig& config = GetSystemConfig();
  switch (message) {
    case msg::Size:
      // Sizes are ignored while the window is locked, exclusive or minimised, or while OnSizing is
      // working. Otherwise minimising, for one, would replace the stored client size with a
      // useless one.
      if (!config.IsLockWindowSize() && !display_->IsExclusive() && !inSizing_ && wParam != platform::kSizeMinimized) {
        resetTiming = true;
        // The stored client size follows the player's resizing.
        if (WindowMode == 1) window_.UpdateClientSize();
      }
      return 0;
    case msg::Activate: OnActivate(wParam); return 0;
    case msg::Paint: return OnPaint(lParam);
    case msg::QueryEndSession:
      // A No answers -1 and leaves the game running. A Yes, or the question being switched off,
      // stops the application here; saving waits for the EndSession message.
      if (config.IsValidExitDialog() &&
          platform::ShowBox("終了確認", "Sorvane を終了してもよろしいですか？", BoxButtons::YesNo, BoxIcon::Warning, 1) !=
              BoxAnswer::Yes)
        return -1;
      StopApplication();
      return 1;
    case msg::EraseBackground: return OnEraseBackground();
    case msg::EndSession:
      // Only when the session really ends, and only once.
      if (wParam != 0 && !sessionEnded_) OnEndSession();
      return 0;
    case msg::ActivateApp: appActive_ = wParam != 0; return 0;
    case kMsgPower:
      if (wParam == kPowerSuspendRequest) return config.IsCancelSleep() ? kPowerFail : kPowerOk;
      return 0;
    case msg::KeyDown: return 0;
    case msg::SysKeyUp:
      if (wParam == platform::vk::Return) {
        // Alt+Enter works as a toggle: either full-screen mode goes back to the window, and the
        // window goes to the mode BestScreenMode picks.
        if (WindowMode == 2 || WindowMode == 3)
          config.SetScreenMode(1);
        else
          BestScreenMode();
        return 1;
      }
      return 0;
    case msg::Command: return OnMenuCommand(platform::LowWord(wParam));
    case msg::SysCommand:
      // Windows uses the low four bits of a system command for itself, so they are masked off
      // before comparing: 0xF142 still counts as 0xF140, the screen saver.
      switch (static_cast<uint32_t>(wParam) & 0xFFF0u) {
        case platform::kScMaximize: BestScreenMode(); return 1;
        case platform::kScClose: return ConfirmExit();
        case kScScreenSave: return config.IsCancelScreenSave() ? 1 : 0;
        case kScMonitorPower: return config.IsCancelMonitorOff() ? 1 : 0;
        default: return 0;
      }
    case msg::InitMenu: OnInitMenu(); return 0;
    case msg::Sizing:
      // The rectangle belongs to the sender. OnSizing corrects it in place, and that is how the
      // new size gets back to the window.
      OnSizing(static_cast<uint32_t>(wParam), reinterpret_cast<platform::WindowRect*>(lParam));
      return 0;
    case kMsgPowerBroadcast:
      if (wParam == kPbtQuerySuspend) return config.IsCancelSleep() ? kBroadcastQueryDeny : 0;
      return 0;
    case msg::ImeNotify: return wParam == kImnOpenStatusWindow ? 1 : 0;
    case msg::ConfigChanged:
      return OnConfigNotification(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
    default: return 0;
  }
}

// Everything is saved inside this message, because the system may end the process once it has been
// answered. The flag is set first, so a second EndSession does nothing and Run, if it still gets
// to return from MainLoop, skips its own Cleanup and SaveData.
void GameManagerBase::OnEndSession() {
  sessionEnded_ = true;
  scenes_.Shutdown();
  StopApplication();
  Cleanup();
  SaveData();
  if (ApplicationBase* app = GetApplication()) {
    // Writes the settings file; the application keeps its own flag so that its normal shutdown
    // does not do this again.
    app->Shutdown();
    if (platform::Window* w = app->GetMainWindow().Window()) w->SetVisible(false);
  }
}

void GameManagerBase::OnActivate(WParam wParam) {
  const uint32_t state = platform::LowWord(wParam);
  // The low word holds the activation state and the high word is nonzero for a minimised window. A
  // minimised window that is activated therefore still counts as inactive.
  const bool active =
      (state == platform::kActive || state == platform::kClickActive) && platform::HighWord(wParam) == 0;
  if (started_ && !IsFatalErrorShown()) {
    if (active) {
      RedrawAll();
      // RedrawAll has only drawn into the back buffer, so in windowed mode the picture is
      // presented here.
      if (WindowMode != 2 && WindowMode != 3) display_->Present(nullptr);
      resetTiming = true;
    }
  } else {
    PaintBlack(window_);
  }
  windowActive_ = active;
  // With automatic pause on, the pacer starts afresh instead of carrying its timing over from
  // before the pause.
  if (active && GetSystemConfig().IsAutoPause()) GetFramePacer().Reset();
}

int32_t GameManagerBase::OnPaint(LParam lParam) {
  if (started_ && !IsFatalErrorShown()) {
    // A nonzero lParam points to the rectangle to repaint, and only that part is presented; zero
    // means the whole picture.
    if (lParam != 0) {
      const auto* r = reinterpret_cast<const platform::WindowRect*>(lParam);
      RectI clip(r->left, r->top, r->right, r->bottom);
      display_->Present(&clip);
    } else {
      display_->Present(nullptr);
    }
    return 1;
  }
  PaintBlack(window_);
  return 1;
}

int32_t GameManagerBase::OnEraseBackground() {
  // Answers 0 when there is no picture to put up: before the main loop, during a pending mode
  // switch or behind the fatal error box.
  if (display_->IsSwitchPending() || !started_ || IsFatalErrorShown()) return 0;
  const bool full = WindowMode == 2 || WindowMode == 3;
  // While the application is in the background the picture is put back here. In full screen the
  // window itself must also be active, so a windowed game in the background is presented and an
  // inactive full-screen one is not.
  if (!window_.IsMinimized() && !appActive_ && (!full || windowActive_)) display_->Present(nullptr);
  return 1;
}

void GameManagerBase::OnSizing(uint32_t edge, platform::WindowRect* rect) {
  if (!rect) return;
  // While this is set, OnWindowMessage ignores Size messages, so the stored client size can't
  // change during the calculation.
  inSizing_ = true;
  // A locked window snaps back to its stored client size plus frame and menu, with the left and
  // top edges held in place.
  if (GetSystemConfig().IsLockWindowSize()) {
    int32_t w, h;
    window_.GetStoredClientSize(w, h);
    platform::WindowRect outer;
    window_.WindowRectForClientRect(platform::WindowRect{0, 0, w, h}, outer);
    rect->right = rect->left + outer.Width();
    // Holding Shift turns the 4:3 rule off and leaves the dragged rectangle as it is.
    rect->bottom = rect->top + outer.Height();
  } else if (!platform::IsShiftDown()) {
    platform::WindowRect client;
    window_.MeasureFrameSizes(*rect, client);
    // The ratio applies to the client area, but the rectangle is the whole window, so each
    // corrected client size is converted back to an outer one.
    auto outerFor = [&](int32_t cw, int32_t ch) {
      platform::WindowRect outer;
      window_.WindowRectForClientRect(platform::WindowRect{0, 0, cw, ch}, outer);
      return outer;
    };
    switch (edge) {
      case kEdgeLeft:
      case kEdgeRight:
      case kEdgeBottomLeft:
      case kEdgeBottomRight: {
        // The width leads and the bottom edge follows: a client width of 1000 gives a height of
        // 750. The bottom corners belong here because their top edge stays put.
        const int32_t ch = static_cast<int32_t>(client.Width() * 0.75);
        rect->bottom = rect->top + outerFor(client.Width(), ch).Height();
        break;
      }
      case kEdgeTop:
      case kEdgeBottom: {
        // The height leads here. Multiplying before dividing keeps the precision, as 4 / 3 alone
        // would be 1 in integers: a height of 700 gives 2800 / 3 = 933.
        const int32_t cw = client.Height() * 4 / 3;
        rect->right = rect->left + outerFor(cw, client.Height()).Width();
        break;
      }
      case kEdgeTopLeft:
      case kEdgeTopRight: {
        const int32_t ch = static_cast<int32_t>(client.Width() * 0.75);
        // At the top corners the bottom edge is the fixed one, so the height is taken off it and
        // the top edge moves.
        rect->top = rect->bottom - outerFor(client.Width(), ch).Height();
        break;
      }
      default: break;
    }
  }
  inSizing_ = false;
}

int32_t GameManagerBase::OnConfigNotification(int32_t code, int32_t value) {
  switch (code) {
    case kConfigScreenMode:
      // Before the main loop starts nothing is switched here; SetupDisplay reads the stored mode
      // when it runs.
      if (started_) ChangeScreenMode(value);
      return 0;
    case kConfigBaseFPS: GetFramePacer().SetFps(static_cast<uint32_t>(value)); return 1;
    case kConfigIsNoiseCut:
      if (SoundAvailable && value != 0)
        silent_.Play();
      else
        silent_.Stop();
      return 1;
    case kConfigIsLockWindowSize: window_.SetSizeLocked(value != 0); return 0;
    case kConfigIsCancelScreenSave:
    case kConfigIsCancelSleep:
    case kConfigIsCancelMonitorOff: {
      // The setting is stored before the announcement.
      const SystemConfig& c = GetSystemConfig();
      platform::InhibitIdle(c.IsCancelScreenSave() || c.IsCancelMonitorOff(), c.IsCancelSleep());
      return 0;
    }
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Menu

void GameManagerBase::OnInitMenu() {
  resetTiming = true;
  platform::Window* w = window_.Window();
  if (!w) return;
  const int32_t mode = GetSystemConfig().GetScreenMode();
  // The two flags are enabled and checked. The check mark follows the stored mode, so at most one
  // of the five screen entries has it.
  w->SetMenuItemState(kMenuWindow, true, mode == 1);
  w->SetMenuItemState(kMenuFullScreen16, fullModeAvailable.bpp16, mode == 2);
  w->SetMenuItemState(kMenuFullScreen24, fullModeAvailable.bpp24, mode == 3);
  w->SetMenuItemState(kMenuFullScreen32, fullModeAvailable.bpp32, mode == 4);
  w->SetMenuItemState(kMenuFullScreenExpanded, true, mode == 5);
  int32_t cw = 800, ch = 600;
  window_.GetClientSize(cw, ch);
  // Offered only when the client area differs from 800 by 600, as there is nothing to restore
  // otherwise.
  w->SetMenuItemState(kMenuRestoreWindowSize, cw != 800 || ch != 600, false);
  w->SetMenuItemState(kMenuReadMe, LooseFileExists(Path(GetProgramDirectory() + "ReadMe.txt")), false);
  // The entry becomes available once a diagnosis run has written its report.
  w->SetMenuItemState(kMenuDiagnosis, LooseFileExists(Path(GetProgramDirectory() + "UserData\\Info.txt")), false);
  for (uint32_t id : {kMenuExit, kMenuSettings, kMenuVolumeControl, kMenuWebSite, kMenuVersion})
    w->SetMenuItemState(id, true, false);
}

// The screen entries only change the setting; the switch itself is made by ChangeScreenMode when
// the change is announced. The exit entry answers 1 whatever the player replies.
int32_t GameManagerBase::OnMenuCommand(uint32_t id) {
  SystemConfig& config = GetSystemConfig();
  switch (id) {
    case kMenuExit: ConfirmExit(); return 1;
    case kMenuWindow: config.SetScreenMode(1); return 0;
    case kMenuFullScreen16: config.SetScreenMode(2); return 0;
    case kMenuFullScreen24: config.SetScreenMode(3); return 0;
    case kMenuFullScreen32: config.SetScreenMode(4); return 0;
    case kMenuFullScreenExpanded: config.SetScreenMode(5); return 0;
    case kMenuRestoreWindowSize: RestoreWindowSize(); return 1;
    case kMenuVersion: ShowVersion(); return 1;
    case kMenuReadMe: ShowReadMe(); return 1;
    case kMenuDiagnosis: ShowDiagnosis(); return 1;
    case kMenuVolumeControl: OpenVolumeControl(); return 1;
    case kMenuWebSite: OpenWebSite(); return 1;
    case kMenuSettings:
    case kMenuSettingsAlias: OpenSettings(); return 1;
    default: return 0;
  }
}

bool GameManagerBase::ChangeScreenMode(int32_t mode) {
  if (platform::Window* w = window_.Window()) {
    w->Post(msg::ScreenModeChanging, 0, mode);
  }
  if (mode >= 1 && mode <= 5) {
    int32_t r;
    if (mode == 1) {
      r = display_->SetMode(1, 800, 600, 0);
    } else if (mode == 5) {
      r = display_->SetMode(3, 0, 0, 0);
    } else {
      const int32_t bpp = 16 + 8 * (mode - 2);
      // A mode the display does not offer cannot be switched to.
      r = IsDisplayModeAvailable(800, 600, bpp) ? display_->SetMode(2, 800, 600, bpp) : 2;
    }
    if (r != 0) {
      // The setting goes back to the mode still shown (else the failing
      // switch would be retried at every start), and the player is told.
      GetSystemConfig().RestoreScreenMode(shownMode_, shownFullMode_);
      platform::ShowBox("エラー", "スクリーンモードを切り替えられませんでした", BoxButtons::Ok, BoxIcon::Warning);
      return false;
    }
  }
  // Recorded only after success, so these always name a mode to which a later failure can return.
  shownMode_ = GetSystemConfig().GetScreenMode();
  shownFullMode_ = GetSystemConfig().GetFullMode();
  RedrawAll();
  if (platform::Window* w = window_.Window()) w->Post(msg::ScreenModeChanged, 0, mode);
  return true;
}

void GameManagerBase::BestScreenMode() {
  SystemConfig& config = GetSystemConfig();
  // A full-screen mode already remembered in the settings wins over the choice by colour depth.
  if (config.GetFullMode() != 0) {
    config.SetScreenMode(config.GetFullMode());
    return;
  }
  const int32_t d = GetScreenColorDepth();
  const FullModeAvailability& a = fullModeAvailable;
  int32_t mode;
  // First the deepest mode that does not exceed the screen's own depth, then the deepest on offer
  // at all, and last the expanded mode. A 32-bit screen without a 32-bit mode gets 24 bits if
  // offered; a 16-bit screen that offers only 32 bits gets mode 4.
  if (d >= 32 && a.bpp32)
    mode = 4;
  else if (d >= 24 && a.bpp24)
    mode = 3;
  else if (d >= 16 && a.bpp16)
    mode = 2;
  else if (a.bpp32)
    mode = 4;
  else if (a.bpp24)
    mode = 3;
  else if (a.bpp16)
    mode = 2;
  else
    mode = 5;
  config.SetScreenMode(mode);
}

int32_t GameManagerBase::ConfirmExit() {
  if (GetSystemConfig().IsValidExitDialog() &&
      platform::ShowBox("終了確認", "Sorvane を終了してもよろしいですか？", BoxButtons::YesNo, BoxIcon::Warning, 1) !=
          BoxAnswer::Yes)
    return 1;
  // This only asks the application to stop; the main loop leaves at its next message pump, and
  // cleaning up and saving follow from Run.
  StopApplication();
  return 0;
}

void GameManagerBase::RestoreWindowSize() { window_.SetClientSize(800, 600); }

void GameManagerBase::ShowVersion() {
  platform::ShowBox("バージョン情報", VersionText(), BoxButtons::Ok, BoxIcon::Information);
}

void GameManagerBase::ShowReadMe() {
  TextViewDialog::Run("ReadMe", Path(GetProgramDirectory() + "ReadMe.txt"));
}

void GameManagerBase::ShowDiagnosis() {
  TextViewDialog::Run("診断情報", Path(GetProgramDirectory() + "UserData\\Info.txt"));
}

void GameManagerBase::OpenVolumeControl() {
  // Back to the window first, so that the other program isn't opened behind a full-screen picture.
  if (GetSystemConfig().GetScreenMode() != 1) GetSystemConfig().SetScreenModeNotify(1);
  // The first program that starts ends the search; the box appears only when every one has failed.
  for (const char* const* p = VolumeControlPrograms(); *p; ++p)
    if (platform::StartProcess({*p}, false)) return;
  platform::ShowBox("エラー", "ボリュームコントロールの起動に失敗しました", BoxButtons::Ok, BoxIcon::Warning);
}

void GameManagerBase::OpenWebSite() {
  if (GetSystemConfig().GetScreenMode() != 1) GetSystemConfig().SetScreenModeNotify(1);
  if (platform::OpenUrl(kWebSiteAddress)) return;
  platform::ShowBox("エラー",
                    std::string("Webサイト ") + kWebSiteAddress +
                        " を開けません\nコンピュータにWebブラウザが正しくインストールされているか確認してください",
                    BoxButtons::Ok, BoxIcon::Warning);
}

// ---------------------------------------------------------------------------
// GameManager

int32_t GameManager::OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  // Both settings commands are taken here before the base class sees them. Its menu handler would
  // end in the same virtual OpenSettings.
  if (message == msg::Command) {
    const uint32_t id = platform::LowWord(wParam);
    if (id == kMenuSettings || id == kMenuSettingsAlias) {
      OpenSettings();
      return 1;
    }
  }
  return GameManagerBase::OnWindowMessage(window, message, wParam, lParam);
}

void GameManager::LoadData() {
  GameManagerBase::LoadData();
  VariableDefinitions& defs = GetVariableDefinitions();
  // Cleared even when the pack holds no Data.def, so no old definitions survive.
  defs.Clear();
  Path dataDef(kDataDefPath);
  if (PackEntryToLoad(dataDef)) defs.Load(dataDef);
  ShareFile& share = GetShareFile();
  share.Reset();
  Path path(kSharePath);
  // A missing file is normal and leaves the freshly reset data. Only a file that exists but can't
  // be read brings up the question.
  if (LooseFileExists(path) && share.Read(path) != 0) {
    if (platform::ShowBox("Sorvane",
                          "シェアデータファイルを開けません\nファイルが壊れているか、バージョンが異なります\n"
                          "シェアデータを初期化して処理を続行しますか？\n処理を続けた場合イベントフラグ等の重要な情報が失われます",
                          BoxButtons::YesNo, BoxIcon::Error) != BoxAnswer::Yes)
      throw CException_Internal("");
    // Drops whatever the failed read may have left behind.
    share.Reset();
  }
}

void GameManager::CreateFirstScene() {
  // The old screens go before LoadData empties and refills the tables they may use.
  scenes_.Shutdown();
  LoadData();
  Scene* first = game_hooks::HasFirstScene() ? game_hooks::CreateFirstScene() : new EmptyStage();
  // Null can only come from a registered factory that failed, since without one an EmptyStage is
  // created.
  if (!first) ReportFatalError(kSourceGameManager, kLineFirstScene, 0, "Internal Error", "内部で不正な処理を行いました");
  scenes_.Start(first);
}

void GameManager::SaveData() {
  Path path(kSharePath);
  const int32_t r = GetShareFile().Write(path);
  // A failed write is reported and the run still ends normally.
  if (r != 0) ShowSaveError(kSourceGameManager, kLineShareSave, static_cast<uint32_t>(r), path);
}

void GameManager::OpenSettings() {
  SystemConfig& config = GetSystemConfig();
  int32_t x, y, w, h;
  // The window's present place and size go into the settings before the copy is made, so the sheet
  // starts from what the player sees.
  window_.GetWindowPosition(x, y);
  window_.GetStoredClientSize(w, h);
  config.SetPosX(x);
  config.SetPosY(y);
  config.SetWidth(w);
  config.SetHeight(h);
  // The sheet edits this copy, so any answer other than 1 discards the player's edits.
  SystemConfigBlock block;
  config.CopyToDialog(block);
  const SettingsSheetRun* sheet = game_hooks::SettingsSheet();
  int32_t result;
  if (sheet) {
    result = sheet->run(block);
  } else {
    // No game sheet registered: the engine's own settings alone.
    EngineSettingsDialog dialog;
    result = dialog.Run(config);
    block = dialog.System();
  }
  if (result != 1) return;
  // The edited block goes in first, because the width and height fitted below are read back from
  // the settings.
  config.CopyFromDialog(block);
  // Fitted as the stored size is at start; the size written is the window's.
  int32_t width = config.GetWidth(), height = config.GetHeight();
  FitClientSizeToScreen(window_, width, height);
  config.SetWidth(width);
  config.SetHeight(height);
  window_.SetClientSize(width, height);
  // A failed write shows the writer's own save-error box: one box per failure.
  config.Write(Path(GetProgramDirectory() + "UserData\\Config.ini"));
  // The sheet's own files come last, after the engine settings have been applied and written.
  if (sheet && sheet->applyAndWrite) sheet->applyAndWrite();
}

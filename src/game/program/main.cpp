// The game program. It reads no command-line options.
//
// At this stage it guards against a second start, prepares "UserData",
// reads "UserData/Config.ini", opens the 800 x 600 window with its menu and
// runs a paced loop that draws into the display device's back buffer and
// presents it; at the end it writes the settings with the window's place.

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "app/MainMenu.h"
#include "app/SystemConfig.h"
#include "core/ApplicationBase.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/FramePacer.h"
#include "core/InstanceMutex.h"
#include "core/OsServices.h"
#include "core/Path.h"
#include "graphics/display/DisplayDevice.h"
#include "platform/MessageBox.h"
#include "platform/SystemServices.h"
#include "platform/WindowMessages.h"
#include "platform/Platform.h"
#include "platform/qt/QtPlatform.h"
#include "platform/sdl/SdlAudio.h"
#include "script/vm/ScriptCache.h"

namespace {

using platform::BoxAnswer;
using platform::BoxButtons;
using platform::BoxIcon;
namespace msg = platform::msg;

std::string ConfigPath() { return GetProgramDirectory() + "UserData\\Config.ini"; }

// The picture of this stage: a calm gradient with a band that moves once
// a second across it, so a running loop is visible.
void DrawFrame(PixelBuffer& picture, uint32_t frame) {
  const int32_t w = picture.Width(), h = picture.Height();
  const int32_t band = static_cast<int32_t>((frame * 8) % static_cast<uint32_t>(w + 120)) - 120;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = picture.Row(y);
    uint32_t g = 0x20 + static_cast<uint32_t>(y) * 0x40 / static_cast<uint32_t>(h);
    uint32_t base = 0xFF000000u | (0x10u << 16) | (g << 8) | (g * 2 > 0xFF ? 0xFFu : g * 2);
    for (int32_t x = 0; x < w; ++x) row[x] = base;
    for (int32_t x = std::max(band, 0); x < std::min(band + 120, w); ++x) row[x] = 0xFFE0E8F0u;
  }
}

class GameApplication : public ApplicationBase {
 public:
  int32_t Configure(WindowSettings& s) override {
    s.title = "Sorvane";
    s.className = kMainWindowClass;
    s.width = 800;
    s.height = 600;
    s.style = 0xCB0000;
    s.largeIconId = 186;
    s.smallIconId = 192;
    s.menuId = kMainMenuId;
    return 0;
  }

  int32_t Initialize() override {
    SetBaseDirectory(GetProgramDirectory());
    if (CreateDirectoryIfMissing(Path(GetProgramDirectory() + "UserData")) != 0) {
      platform::ShowBox("Sorvane",
                        "UserDataフォルダを作成できません\nCDドライブなどの読取専用ドライブからプログラムを実行していないか\n"
                        "ディスクが読取専用でないか、ディスクの空き容量が充分であるか確認してください\n"
                        "UserDataフォルダが無い場合、今後ファイルの保存に失敗する可能性があります\n",
                        BoxButtons::Ok, BoxIcon::Error);
      SuppressSaveErrors();
    }
    SystemConfig& config = GetSystemConfig();
    config.Reset();
    Path path(ConfigPath());
    if (!LooseFileExists(path)) return 0;
    if (config.Read(path) != 0) {
      BoxAnswer a = platform::ShowBox(
          "Sorvane",
          "設定データファイルを開けません\n設定データを初期化して処理を続行しますか？\n処理を続けた場合、ゲームの設定情報が失われます",
          BoxButtons::YesNo, BoxIcon::Error);
      if (a != BoxAnswer::Yes) throw CException_Internal("");
      config.Reset();
    }
    MainWindow& win = GetMainWindow();
    win.SetClientSize(config.GetWidth(), config.GetHeight());
    int32_t x = config.GetPosX(), y = config.GetPosY();
    if (x != kConfigPositionNotSet && y != kConfigPositionNotSet) {
      int32_t sw, sh, ww, wh;
      GetScreenSize(sw, sh);
      win.GetWindowSize(ww, wh);
      if (x + ww >= sw) x = sw - ww;
      if (y + wh >= sh) y = sh - wh;
      if (x < 0) x = 0;
      if (y < 0) y = 0;
      win.SetWindowPosition(x, y);
    }
    return 0;
  }

  void RunLoop() override {
    try {
      Loop();
    } catch (const CException_Internal&) {
      // Its box was already shown.
    } catch (const CException& e) {
      platform::ShowBox("Sorvane - 予期せぬシステムエラー", e.Message(), BoxButtons::Ok, BoxIcon::Error);
    } catch (const std::bad_alloc&) {
      MarkFatalErrorShown();
      platform::ShowBox("Sorvane - メモリエラー", "メモリの確保に失敗しました", BoxButtons::Ok, BoxIcon::Error);
    }
  }

  int32_t Shutdown() override {
    // Every script cache has been cleared with its screen: the compiled
    // programs go now, while the error box still works.
    try {
      ProgramRegistry::Instance().Shutdown();
    } catch (const CException&) {
      // Reported; the settings are still written.
    }
    SaveSettingsAtExit(GetSystemConfig(), GetMainWindow(), Path(ConfigPath()));
    return 0;
  }

 private:
  // The game's window messages at this stage: painting, the menu commands
  // and the screen-mode setting.
  class Listener : public MessageListener {
   public:
    explicit Listener(GameApplication* app) : app_(app) {}
    int32_t OnMessage(WindowHandle, uint32_t message, WParam wParam, LParam lParam) override {
      return app_->OnWindowMessage(message, wParam, lParam);
    }

   private:
    GameApplication* app_;
  };

  int32_t OnWindowMessage(uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
      case msg::Paint:
        if (display_ && started_) {
          if (lParam != 0) {
            const auto* r = reinterpret_cast<const platform::WindowRect*>(lParam);
            RectI clip(r->left, r->top, r->right, r->bottom);
            display_->Present(&clip);
          } else {
            display_->Present(nullptr);
          }
          return 1;
        }
        return 0;
      case msg::Command:
        return OnMenuCommand(platform::LowWord(wParam));
      case msg::SysCommand:
        if ((wParam & 0xFFF0u) == platform::kScMaximize) {
          GetSystemConfig().SetScreenMode(5);
          return 1;
        }
        return 0;
      case msg::SysKeyUp:
        if (wParam == platform::vk::Return) {  // Alt+Enter
          GetSystemConfig().SetScreenMode(WindowMode == 1 ? 5 : 1);
          return 1;
        }
        return 0;
      case msg::ConfigChanged:
        if (static_cast<int32_t>(wParam) == kConfigScreenMode) ChangeScreenMode(static_cast<int32_t>(lParam));
        if (static_cast<int32_t>(wParam) == kConfigIsLockWindowSize)
          GetMainWindow().SetSizeLocked(lParam != 0);
        return 0;
      case msg::Size:
        if (WindowMode == 1 && !GetSystemConfig().IsLockWindowSize()) GetMainWindow().UpdateClientSize();
        return 0;
      default: return 0;
    }
  }

  int32_t OnMenuCommand(uint32_t id) {
    SystemConfig& config = GetSystemConfig();
    switch (id) {
      case kMenuExit: StopRunning(); return 1;
      case kMenuWindow: config.SetScreenMode(1); return 0;
      case kMenuFullScreen16: config.SetScreenMode(2); return 0;
      case kMenuFullScreen24: config.SetScreenMode(3); return 0;
      case kMenuFullScreen32: config.SetScreenMode(4); return 0;
      case kMenuFullScreenExpanded: config.SetScreenMode(5); return 0;
      case kMenuRestoreWindowSize: GetMainWindow().SetClientSize(800, 600); return 1;
      default: return 0;
    }
  }

  void ChangeScreenMode(int32_t mode) {
    if (!display_) return;
    switch (mode) {
      case 1: display_->SetMode(1, 800, 600, 0); break;
      case 2: display_->SetMode(2, 800, 600, 16); break;
      case 3: display_->SetMode(2, 800, 600, 24); break;
      case 4: display_->SetMode(2, 800, 600, 32); break;
      case 5: display_->SetMode(3, 0, 0, 0); break;
      default: return;
    }
    if (display_->GetBackBuffer()) DrawFrame(*display_->GetBackBuffer(), frame_);
    display_->Present(nullptr);
  }

  void UpdateMenu() {
    platform::Window* w = GetMainWindow().Window();
    if (!w) return;
    int32_t mode = GetSystemConfig().GetScreenMode();
    bool full16 = IsDisplayModeAvailable(800, 600, 16), full24 = IsDisplayModeAvailable(800, 600, 24),
         full32 = IsDisplayModeAvailable(800, 600, 32);
    w->SetMenuItemState(kMenuWindow, true, mode == 1);
    w->SetMenuItemState(kMenuFullScreen16, full16, mode == 2);
    w->SetMenuItemState(kMenuFullScreen24, full24, mode == 3);
    w->SetMenuItemState(kMenuFullScreen32, full32, mode == 4);
    w->SetMenuItemState(kMenuFullScreenExpanded, true, mode == 5);
    int32_t cw, ch;
    GetMainWindow().GetClientSize(cw, ch);
    w->SetMenuItemState(kMenuRestoreWindowSize, cw != 800 || ch != 600, false);
    for (uint32_t id : {kMenuSettings, kMenuVolumeControl, kMenuReadMe, kMenuDiagnosis, kMenuWebSite, kMenuVersion})
      w->SetMenuItemState(id, false, false);  // their screens come with the game layers
  }

  void Loop() {
    Listener listener(this);
    AddWindowMessageListener(&listener, 0);
    struct Unlisten {
      Listener* l;
      ~Unlisten() { RemoveWindowMessageListener(l); }
    } unlisten{&listener};

    GetMainWindow().SetSizeLocked(GetSystemConfig().IsLockWindowSize());
    DisplayDevice display(800, 600, &GetMainWindow());
    display_ = &display;
    struct Forget {
      DisplayDevice** d;
      ~Forget() { *d = nullptr; }
    } forget{&display_};
    int32_t mode = GetSystemConfig().GetScreenMode();
    display.SetMode(1, 800, 600, 0);
    if (mode != 1) ChangeScreenMode(mode);
    UpdateMenu();
    FramePacer& pacer = GetFramePacer();
    pacer.SetFps(static_cast<uint32_t>(GetSystemConfig().GetBaseFPS()));
    pacer.Reset();
    started_ = true;
    while (PumpMessages()) {
      if (platform::TerminationRequested()) {
        StopRunning();
        break;
      }
      if (frame_ % 30 == 0) UpdateMenu();
      GetMainWindow().UpdateMenuBar();
      if (PixelBuffer* back = display.GetBackBuffer()) DrawFrame(*back, frame_);
      if (GetMainWindow().IsActive() || !GetSystemConfig().IsAutoPause()) display.Present(nullptr);
      ++frame_;
      pacer.Wait();
    }
    started_ = false;
  }

  DisplayDevice* display_ = nullptr;
  bool started_ = false;
  uint32_t frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  platform::qt::Install(argc, argv);
  // Real sound through SDL; headless runs keep the virtual output.
  if (!platform::IsHeadless()) platform::InstallSdlAudio();
  platform::InstallTerminationHandler();
  StoreStartupArguments(argc, argv);
  RegisterApplicationResources();
  InstallDisplayScaling();
  {
    SingleInstanceGuard guard;
    CheckSingleInstance(guard, false);
    if (!guard.IsFirstInstance()) {
      platform::qt::Uninstall();
      return 0;
    }
    try {
      GameApplication app;
      app.Run();
    } catch (const CException_Internal&) {
      // Its box was already shown.
    } catch (const CException& e) {
      platform::ShowBox("Sorvane - 例外エラー", e.Message(), BoxButtons::Ok, BoxIcon::Error);
    } catch (const std::bad_alloc&) {
      MarkFatalErrorShown();
      platform::ShowBox("Sorvane - メモリエラー", "メモリの確保に失敗しました", BoxButtons::Ok, BoxIcon::Error);
    }
  }
  platform::qt::Uninstall();
  return 0;
}

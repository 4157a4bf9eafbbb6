#pragma once
// The game manager: one run of the game. It owns the display device, the
// silent sound buffer and the scene manager, performs the fixed start-up
// sequence, runs the paced main loop with its frame-time rules, handles the
// main window's messages and menu, and tears everything down.
//
// GameManagerBase is the engine's skeleton; GameManager adds the variable
// definitions and the share file, the first screen, the share file at the
// end and the settings command.

#include <cstdint>
#include <memory>
#include <string>

#include "app/SceneManager.h"
#include "app/WebSite.h"
#include "core/MessageListener.h"
#include "sound/SilentBuffer.h"

class DisplayDevice;
class MainWindow;
class PixelBuffer;

// Source-file ids of the game manager's reports.
enum : int { kSourceGameManager = 3 };

class GameManagerBase : public MessageListener {
 public:
  explicit GameManagerBase(MainWindow& window);
  ~GameManagerBase() override;
  GameManagerBase(const GameManagerBase&) = delete;
  GameManagerBase& operator=(const GameManagerBase&) = delete;

  // Init, SetupDisplay, CreateFirstScene, MainLoop, Cleanup, SaveData.
  void Run();

  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override {
    return OnWindowMessage(window, message, wParam, lParam);
  }
  virtual int32_t OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

  // The current screen marks everything dirty; the whole picture is drawn
  // into the back buffer (no present).
  void RedrawAll();
  void BestScreenMode();
  // False when the display refused the mode (the old one is then restored
  // and an "エラー" box says so).
  bool ChangeScreenMode(int32_t mode);
  // 1: the player said No (nothing happens); 0: the running flag was cleared.
  int32_t ConfirmExit();
  void RestoreWindowSize();
  void ShowVersion();
  void ShowReadMe();
  void ShowDiagnosis();
  void OpenVolumeControl();
  void OpenWebSite();

  SceneManager& Scenes() { return scenes_; }
  DisplayDevice& Display() { return *display_; }
  SilentBuffer& Silent() { return silent_; }
  bool IsStarted() const { return started_; }
  bool IsWindowActive() const { return windowActive_; }

 protected:
  virtual void Init();
  virtual void LoadData();
  virtual void SetupDisplay();
  virtual void CreateFirstScene() {}
  virtual void MainLoop();
  virtual void Cleanup();
  virtual void SaveData() {}
  virtual void OpenSettings() {}

  int32_t OnMenuCommand(uint32_t id);
  void OnInitMenu();
  void OnActivate(WParam wParam);
  int32_t OnPaint(LParam lParam);
  int32_t OnEraseBackground();
  void OnSizing(uint32_t edge, platform::WindowRect* rect);
  int32_t OnConfigNotification(int32_t code, int32_t value);
  void OnEndSession();
  void StopApplication();

  MainWindow& window_;
  bool started_ = false;
  bool windowActive_ = false;
  bool appActive_ = false;
  bool inSizing_ = false;
  bool sessionEnded_ = false;
  std::unique_ptr<DisplayDevice> display_;
  SilentBuffer silent_;
  uint32_t lastFrameMs_ = 0;
  SceneManager scenes_;
  // The screen mode the display shows (restored when a switch fails).
  int32_t shownMode_ = 1;
  int32_t shownFullMode_ = 0;
};

class GameManager : public GameManagerBase {
 public:
  explicit GameManager(MainWindow& window) : GameManagerBase(window) {}
  int32_t OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  void OpenSettings() override;

 protected:
  void LoadData() override;
  void CreateFirstScene() override;
  void SaveData() override;
};

// The version box's text: the program name and the build's version.
std::string VersionText();
// The volume-control programs tried in order (absolute paths).
const char* const* VolumeControlPrograms();

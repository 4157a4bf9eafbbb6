#pragma once
// The program's one top-level window: window modes, geometry, the mapping
// of mouse positions into the 800 x 600 picture, the full-screen menu bar
// and the copy of the finished picture into the client area.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MessageListener.h"
#include "platform/Window.h"

// The window's description, filled by ApplicationBase::Configure.
struct WindowSettings {
  std::string title;      // CP932
  std::string className;
  int32_t width = 640;    // client area
  int32_t height = 480;
  uint32_t style = platform::kStyleVisible | platform::kStyleCaption | platform::kStyleSysMenu |
                   platform::kStyleMinimizeBox;
  uint16_t largeIconId = 0;
  uint16_t smallIconId = 0;
  uint16_t menuId = 0;
  bool arrowCursor = true;
};

// Menu tables by resource id (the game registers its menus at start-up).
void RegisterMenuResource(uint16_t id, std::vector<platform::MenuEntry> entries);
const std::vector<platform::MenuEntry>* FindMenuResource(uint16_t id);

// 1 windowed, 2 full screen at a display mode, 3 expanded full screen.
extern int32_t WindowMode;

using WindowRect = platform::WindowRect;

// Destination of a scaled copy.
struct ScaleTarget {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // in pixels
};
// A plain bilinear filter: stretches the whole picture over the real-valued
// rectangle (x, y, w, h) of the target, touching only pixels inside clip.
void PlainBilinearStretch(const platform::PixelView& picture, ScaleTarget& target, double x, double y,
                          double w, double h, const WindowRect& clip);

// The scale buffer: where the picture is stretched when the client area
// (or the screen) is not 800 x 600. The graphics library installs its own,
// which stretches with the engine's bilinear kernel.
class ScaleSurface {
 public:
  virtual ~ScaleSurface() = default;
  // Creates the buffer at that size, opaque black; false when it cannot.
  virtual bool Create(int32_t width, int32_t height) = 0;
  virtual platform::PixelView View() const = 0;
  virtual void Fill(uint32_t argb) = 0;
  // Stretches the whole picture over (x, y, w, h), cut to clip.
  virtual void Stretch(const platform::PixelView& picture, double x, double y, double w, double h,
                       const WindowRect& clip) = 0;
};
using ScaleSurfaceFactory = std::function<std::unique_ptr<ScaleSurface>()>;
void SetScaleSurfaceFactory(ScaleSurfaceFactory factory);
// The surface of this library: a plain pixel block and PlainBilinearStretch.
std::unique_ptr<ScaleSurface> CreatePlainScaleSurface();

// The primary screen's size.
void GetScreenSize(int32_t& width, int32_t& height);
// The part of the screen the desktop leaves to windows (its panels left
// out): the rectangle a window, its frame included, is kept in.
platform::WindowRect GetWorkArea();

// State of the system-menu entries (restore, move, size, minimise, maximise).
struct SystemMenuState {
  bool restore = false, move = true, size = true, minimize = true, maximize = true;
};

class MainWindow : public MessageListener {
 public:
  MainWindow();
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

  // Creation and lifetime.
  int32_t Create(const WindowSettings& settings);
  void Show(bool show);
  void Register();
  WindowHandle Handle() const { return window_.get(); }
  platform::Window* Window() const { return window_.get(); }
  MessageListenerList& Listeners() { return listeners_; }
  const WindowSettings& Settings() const { return settings_; }
  // The window procedure: maps mouse positions, dispatches to the listeners
  // and falls back to the default handling.
  platform::MsgResult WindowProc(uint32_t message, WParam wParam, LParam lParam);

  // Window modes.
  void SetWindowMode(int32_t mode, int32_t width, int32_t height);
  void UpdateSystemMenu();
  const SystemMenuState& SystemMenu() const { return systemMenu_; }
  void SetExclusiveMode(bool exclusive) { exclusiveSwitch_ = exclusive; }
  bool IsExclusiveMode() const { return exclusiveSwitch_; }
  void SetSizeLocked(bool locked);
  // Whether the player locked the window size (the settings answer it).
  static void SetSizeLockQuery(std::function<bool()> query);

  // Full-screen menu bar.
  void ShowMenuBar();
  void HideMenuBar();
  void UpdateMenuBar();
  bool IsMenuBarShown() const { return menuBarShown_; }
  int32_t MenuHeight() const { return menuHeight_; }

  // Input.
  void ShowCursor(bool show);
  bool IsCursorShown() const { return cursorShown_; }
  void CaptureMouse();
  void ReleaseMouse();
  int32_t CaptureCount() const { return captureCount_; }
  bool IsKeyboardMode() const { return keyboardMode_; }
  bool IsActive() const { return active_; }
  bool IsMinimized() const { return minimized_; }

  // Geometry.
  void GetLiveClientSize(int32_t& width, int32_t& height) const;
  void GetStoredClientSize(int32_t& width, int32_t& height) const;
  void GetClientSize(int32_t& width, int32_t& height) const;
  int32_t SetClientSize(int32_t width, int32_t height);
  int32_t UpdateClientSize();
  void GetWindowPosition(int32_t& x, int32_t& y) const;
  int32_t SetWindowPosition(int32_t x, int32_t y);
  void SaveWindowPosition();
  void GetWindowSize(int32_t& width, int32_t& height) const;
  void ComputeWindowRect(WindowRect& out, const WindowSettings& settings) const;
  void WindowRectForClientRect(const WindowRect& client, WindowRect& out) const;
  int32_t MeasureMenuHeight(int32_t width, int32_t height, uint32_t style) const;
  void MeasureFrameSizes(const WindowRect& window, WindowRect& client) const;
  int32_t ResizeScaleBuffer(int32_t width, int32_t height);
  bool HasScaleBuffer() const { return scaleW_ > 0 && scaleH_ > 0; }
  void GetScaleBufferSize(int32_t& width, int32_t& height) const;
  void GetPresentArea(int32_t& width, int32_t& height, int32_t& x, int32_t& y) const;
  void GetScreenSizeOfMode(int32_t& width, int32_t& height) const;
  // The scale and the client-area offset the picture is presented with:
  // picture point = (client point - offset) / scale.
  void ClientToPicture(double& sx, double& sy, int32_t& ox, int32_t& oy) const;
  // The cursor's place on the picture (through its client-area point and
  // ClientToPicture, in every mode). False without a window or a picture.
  bool CursorToPicture(int32_t& x, int32_t& y) const;
  bool IsWindowedAndNormal() const;

  // Presentation of the 800 x 600 picture.
  void Present(const platform::PixelView& picture, const WindowRect* clip);
  void PresentRect(int32_t x, int32_t y, int32_t width, int32_t height,
                   const platform::PixelView& source, int32_t sourceX, int32_t sourceY);

 private:
  int32_t TrackInputDevice(uint32_t message, LParam lParam);
  void OnActivateApp(bool active);
  void PlaceFullScreen();
  void FillBars(const WindowRect& clip);
  void FillScaleBuffer(uint32_t argb);
  platform::PixelView ScaleView() const;

  WindowSettings settings_;
  bool cursorShown_ = true;
  std::unique_ptr<platform::Window> window_;
  MessageListenerList listeners_;
  bool registered_ = false;
  bool active_ = true;
  bool minimized_ = false;
  int32_t screenW_ = 800, screenH_ = 600;
  int32_t areaW_ = 0, areaH_ = 0, areaX_ = 0, areaY_ = 0;
  int32_t savedX_ = 0, savedY_ = 0;
  std::unique_ptr<ScaleSurface> scale_;
  int32_t scaleW_ = 0, scaleH_ = 0;
  bool hasMenu_ = false;
  bool menuBarShown_ = false;
  bool inMenuLoop_ = false;
  int32_t menuHeight_ = 0;
  bool menuDetached_ = false;
  int32_t lastMouseX_ = -1, lastMouseY_ = -1;
  bool keyboardMode_ = false;
  bool swallowNextClick_ = false;
  int32_t captureCount_ = 0;
  bool exclusiveSwitch_ = false;
  SystemMenuState systemMenu_;
};

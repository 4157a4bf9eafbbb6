#pragma once
// The program's top-level window as the engine sees it. The engine keeps
// the geometry, the modes and the message order; a back-end (Qt, or the
// headless one used by tests and SORVANE_PLATFORM=headless) supplies the
// window itself. Toolkit events reach the engine as classic window messages
// through the window procedure; "posted" messages wait in the window's queue
// until the message pump runs.
//
// Positions are in screen pixels, sizes in pixels. The outer rectangle is
// the whole window including its frame and caption; the client area is the
// part below the menu bar where the picture is shown.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowMessages.h"

namespace platform {

// Window style bits (the classic values, so stored styles keep meaning).
constexpr uint32_t kStylePopup = 0x80000000u;
constexpr uint32_t kStyleVisible = 0x10000000u;
constexpr uint32_t kStyleCaption = 0x00C00000u;
constexpr uint32_t kStyleSysMenu = 0x00080000u;
constexpr uint32_t kStyleThickFrame = 0x00040000u;
constexpr uint32_t kStyleMinimizeBox = 0x00020000u;
constexpr uint32_t kStyleMaximizeBox = 0x00010000u;

struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
};

// Frame thickness around the client area (caption included in top).
struct FrameExtents {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// One entry of a menu table. Level 0 entries are the menu bar's popups; an
// entry followed by deeper entries is a popup holding them.
struct MenuEntry {
  int level = 0;
  uint32_t id = 0;       // command id; 0 for popups and separators
  std::string text;      // CP932, "&" marks the mnemonic
  bool grey = false;
  bool separator = false;
};

struct WindowCreateInfo {
  std::string title;      // CP932
  std::string className;  // ASCII; other instances find the window by it
  int clientWidth = 800;
  int clientHeight = 600;
  uint32_t style = kStyleCaption | kStyleSysMenu | kStyleMinimizeBox;
  std::vector<MenuEntry> menu;  // empty: no menu bar
  bool arrowCursor = true;
};

// A picture to copy into the client area: 32-bit ARGB pixels, rows of
// `stride` pixels. The window copies synchronously; the memory may change
// after the call returns.
struct PixelView {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // in pixels
};

using WindowProc = std::function<MsgResult(uint32_t message, WParam wParam, LParam lParam)>;

class Window {
 public:
  virtual ~Window();

  // Creates the (hidden) window. False when the toolkit refuses.
  virtual bool Create(const WindowCreateInfo& info) = 0;
  virtual bool IsCreated() const = 0;
  // The window procedure: every translated event goes through it. A zero
  // result lets DefaultProc act.
  void SetProc(WindowProc proc) { proc_ = std::move(proc); }
  // Sends a message through the window procedure at once (and the default
  // handling when it answers 0).
  MsgResult Send(uint32_t message, WParam wParam = 0, LParam lParam = 0);
  // Queues a message for the next pump.
  void Post(uint32_t message, WParam wParam = 0, LParam lParam = 0);
  // Handles toolkit events, then delivers every posted message. Messages
  // posted while delivering wait for the next pump.
  void Pump();
  bool HasPosted() const { return !posted_.empty(); }
  // What a message does when no listener handles it.
  virtual MsgResult DefaultProc(uint32_t message, WParam wParam, LParam lParam);

  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetTitle(const std::string& title) = 0;  // CP932
  // Captioned (with the given box and frame bits) or popup (borderless).
  virtual void SetStyle(uint32_t style) = 0;
  virtual uint32_t Style() const = 0;
  virtual void SetTopmost(bool topmost) = 0;
  virtual bool IsTopmost() const = 0;
  // Outer rectangle (frame included).
  virtual bool SetOuterRect(int x, int y, int width, int height) = 0;
  virtual WindowRect OuterRect() const = 0;
  // Client area size and top-left in screen coordinates.
  virtual void ClientSize(int& width, int& height) const = 0;
  virtual void ClientOrigin(int& x, int& y) const = 0;
  virtual bool IsMinimized() const = 0;
  virtual bool IsMaximized() const = 0;
  virtual void Minimize() = 0;
  virtual void RestoreNormal() = 0;
  virtual void Focus() = 0;
  // Shows the window normally and brings it to the front.
  virtual void Raise() = 0;

  // Frame thickness for a style (popup: none).
  virtual FrameExtents FrameFor(uint32_t style) const = 0;
  // Height of the menu bar when the window is `width` pixels wide (0
  // without a menu); a narrow bar wraps into several lines.
  virtual int MenuBarHeight(int width) const = 0;
  virtual bool HasMenu() const = 0;
  // Takes the menu bar away or gives it back (full screen while inactive).
  virtual void SetMenuAttached(bool attached) = 0;
  virtual bool IsMenuAttached() const = 0;
  virtual void SetMenuItemState(uint32_t id, bool enabled, bool checked) = 0;

  // Copies `width` x `height` pixels from (srcX, srcY) of the picture to
  // (dstX, dstY) of the client area.
  virtual void Present(const PixelView& picture, int srcX, int srcY, int width, int height,
                       int dstX, int dstY) = 0;
  virtual void FillBlack(const WindowRect& clientRect) = 0;

  // Cursor.
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void SetMouseCapture(bool captured) = 0;
  virtual bool HasMouseCapture() const = 0;
  virtual void CursorPos(int& x, int& y) const = 0;  // screen coordinates
  virtual void SetCursorPos(int x, int y) = 0;
  // Input method (composition) on or off for the window.
  virtual void SetInputMethodEnabled(bool enabled) = 0;
  virtual bool IsInputMethodEnabled() const = 0;

  // The toolkit's events of this window, translated through Send, except
  // the player's input (keys, mouse, menu commands): that is posted and
  // reaches the engine at the next Pump. For loops that keep the engine
  // from its main loop and must still hear the close box or the end of the
  // session. Messages posted earlier are not delivered.
  virtual void ProcessWindowEvents() {}
  // Whether a message is the player's input (held back as above).
  static bool IsInputMessage(uint32_t message);

 protected:
  // While on, Send posts the input messages instead of sending them.
  void HoldInput(bool on) { holdingInput_ = on; }

  // Toolkit events of this window, translated through Send.
  virtual void ProcessToolkitEvents() = 0;

 private:
  struct Posted {
    uint32_t message;
    WParam wParam;
    LParam lParam;
  };
  WindowProc proc_;
  std::deque<Posted> posted_;
  bool holdingInput_ = false;
  // While Pump handles the toolkit's events, and whether input was held
  // back meanwhile.
  bool inToolkit_ = false;
  bool heldInToolkit_ = false;
};

// Creates a window of the installed back-end (headless when the platform is
// headless or no back-end is installed).
std::unique_ptr<Window> CreateWindow();
using WindowFactory = std::function<std::unique_ptr<Window>()>;
void SetWindowFactory(WindowFactory factory);

// The primary screen, and its work area: the part the desktop leaves to
// windows (without its panels and docks), in screen pixels; an empty work
// area is the whole screen.
struct ScreenInfo {
  int width = 1024;
  int height = 768;
  int depth = 32;
  WindowRect work;
};
// The work area of a screen (the whole screen when it names none).
WindowRect WorkAreaOf(const ScreenInfo& screen);
ScreenInfo GetScreenInfo();
using ScreenProvider = std::function<ScreenInfo()>;
void SetScreenProvider(ScreenProvider provider);  // installed by the toolkit back-end
// The headless screen (tests set other desktops).
void SetHeadlessScreen(const ScreenInfo& screen);

// Whether a Shift key is held now (the toolkit back-end answers; headless,
// what a test set).
bool IsShiftDown();
void SetShiftStateProvider(std::function<bool()> provider);
void SetHeadlessShiftDown(bool down);

}  // namespace platform

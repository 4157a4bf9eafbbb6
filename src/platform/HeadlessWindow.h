#pragma once
// The headless window: no toolkit, the client area is a pixel buffer of its
// own, the frame and menu bar have fixed classic sizes, the screen is the
// headless screen. Tests drive it by sending messages through Send and read
// back what was presented.

#include <vector>

#include "platform/Window.h"

namespace platform {

class HeadlessWindow : public Window {
 public:
  // Classic frame sizes of the headless back-end.
  static constexpr int kBorder = 3;        // fixed frame
  static constexpr int kSizingBorder = 4;  // sizing frame
  static constexpr int kCaption = 19;
  static constexpr int kMenuLine = 19;

  bool Create(const WindowCreateInfo& info) override;
  bool IsCreated() const override { return created_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  bool IsVisible() const override { return visible_; }
  void SetTitle(const std::string& title) override { title_ = title; }
  const std::string& Title() const { return title_; }
  void SetStyle(uint32_t style) override;
  uint32_t Style() const override { return style_; }
  void SetTopmost(bool topmost) override { topmost_ = topmost; }
  bool IsTopmost() const override { return topmost_; }
  bool SetOuterRect(int x, int y, int width, int height) override;
  WindowRect OuterRect() const override { return outer_; }
  void ClientSize(int& width, int& height) const override;
  void ClientOrigin(int& x, int& y) const override;
  bool IsMinimized() const override { return minimized_; }
  bool IsMaximized() const override { return false; }
  void Minimize() override;
  void RestoreNormal() override;
  void Focus() override { focused_ = true; }
  bool IsFocused() const { return focused_; }
  void Raise() override;
  int RaiseCount() const { return raises_; }

  FrameExtents FrameFor(uint32_t style) const override;
  int MenuBarHeight(int width) const override;
  bool HasMenu() const override { return !menu_.empty(); }
  void SetMenuAttached(bool attached) override { menuAttached_ = attached; }
  bool IsMenuAttached() const override { return menuAttached_ && !menu_.empty(); }
  void SetMenuItemState(uint32_t id, bool enabled, bool checked) override;
  // State of a menu item: false when the table has no such id.
  bool MenuItemState(uint32_t id, bool& enabled, bool& checked) const;

  void Present(const PixelView& picture, int srcX, int srcY, int width, int height, int dstX,
               int dstY) override;
  void FillBlack(const WindowRect& clientRect) override;
  // The client area's pixels as last presented (client width x height).
  const std::vector<uint32_t>& ClientPixels() const { return client_; }
  uint32_t ClientPixel(int x, int y) const;
  int PresentCount() const { return presents_; }

  void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }
  bool IsCursorVisible() const { return cursorVisible_; }
  void SetMouseCapture(bool captured) override;
  bool HasMouseCapture() const override { return captured_; }
  int CaptureCalls() const { return captureCalls_; }
  void CursorPos(int& x, int& y) const override;
  void SetCursorPos(int x, int y) override;
  void SetInputMethodEnabled(bool enabled) override { imeEnabled_ = enabled; }
  bool IsInputMethodEnabled() const override { return imeEnabled_; }

  // Tests: an event of the window (not input) as the toolkit would deliver
  // it, sent at the next Pump, or by ProcessWindowEvents once that has been
  // called `laterCalls` times more (an event that arrives while a loop runs).
  void QueueWindowEvent(uint32_t message, WParam wParam, LParam lParam, int laterCalls = 0);
  void ProcessWindowEvents() override;

 protected:
  void ProcessToolkitEvents() override;

 private:
  void ResizeClient();
  void SendWindowEvents(bool now);
  struct WindowEvent {
    uint32_t message;
    WParam wParam;
    LParam lParam;
    int laterCalls;
  };
  std::vector<WindowEvent> windowEvents_;
  bool created_ = false;
  bool visible_ = false;
  bool topmost_ = false;
  bool minimized_ = false;
  bool focused_ = false;
  bool menuAttached_ = true;
  bool cursorVisible_ = true;
  bool captured_ = false;
  bool imeEnabled_ = true;
  int raises_ = 0;
  int presents_ = 0;
  int captureCalls_ = 0;
  std::string title_;
  uint32_t style_ = 0;
  WindowRect outer_;
  std::vector<MenuEntry> menu_;
  struct ItemState {
    uint32_t id;
    bool enabled;
    bool checked;
  };
  std::vector<ItemState> items_;
  std::vector<uint32_t> client_;
  int clientW_ = 0, clientH_ = 0;
};

}  // namespace platform

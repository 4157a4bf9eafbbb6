#pragma once
// The small input services the scene manager, the screens and the controls
// share:
// - KeyMessageFilter turns the window's raw key messages into the private
//   messages key pressed (0x800A), key repeated (0x800B) and key released
//   (0x800C), sent (not posted) to the window the raw message was for, so
//   every listener sees them in the same order before the filter returns;
//   a key held while the window loses the activation is released.
// - CursorAutoHide hides the cursor after 3000 ms without mouse messages
//   while it is over the window (when the setting IsHideCursor is on) and
//   shows it again at the next mouse message.
// - GetCursorPosition gives the cursor in the 800 x 600 picture;
//   GetWheelNotches the notches of a wheel message; IsVirtualKeyDown whether
//   a key is held now.

#include <cstdint>
#include <functional>

#include "core/MessageListener.h"

class KeyMessageFilter : public MessageListener {
 public:
  // How a private message reaches the window's listeners; the default
  // sends it through the window procedure of the window the raw message
  // was for (nothing happens without a window).
  using Sender = std::function<int32_t(WindowHandle window, uint32_t message, WParam wParam, LParam lParam)>;

  KeyMessageFilter() = default;
  ~KeyMessageFilter() override = default;
  KeyMessageFilter(const KeyMessageFilter&) = delete;
  KeyMessageFilter& operator=(const KeyMessageFilter&) = delete;

  // Adds the filter with priority 0; removes it.
  void Install(MessageListenerList* list);
  void Uninstall(MessageListenerList* list);
  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  void SetSender(Sender sender) { sender_ = std::move(sender); }

  bool IsKeyHeld() const { return keyHeld_ != 0; }
  uint32_t HeldKey() const { return heldKey_; }

 private:
  int32_t Send(WindowHandle window, uint32_t message, uint32_t key);
  // A raw key-down: the first press of a key, or a repeat (of any key) while
  // one is held.
  int32_t KeyDown(WindowHandle window, uint32_t key);

  uint8_t keyHeld_ = 0;
  uint32_t heldKey_ = 0;
  Sender sender_;
};

class CursorAutoHide : public MessageListener {
 public:
  static constexpr uint32_t kHideAfterMs = 3000;

  CursorAutoHide() = default;
  ~CursorAutoHide() override;
  CursorAutoHide(const CursorAutoHide&) = delete;
  CursorAutoHide& operator=(const CursorAutoHide&) = delete;

  // Idle time 0, shown, then added with priority 0. While attached it is
  // the auto-hide that IsCursorAutoHidden asks.
  void Attach(MessageListenerList* list);
  // Removes it (the cursor is shown again when it was hidden).
  void Detach(MessageListenerList* list);
  // Counts ms of idle time while the cursor is over the window.
  void Tick(uint32_t ms);
  // Shows the cursor when hidden; the idle time starts again.
  void Reset();
  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

  bool IsHidden() const { return hidden_ != 0; }
  uint32_t IdleTime() const { return idle_; }

 private:
  uint32_t idle_ = 0;
  uint8_t hidden_ = 0;
};

// Whether the attached cursor auto-hide has hidden the cursor (the hover
// tests of the controls do not change while it has).
bool IsCursorAutoHidden();

// How a client point maps into the picture: (client - shift) / scale per
// axis, truncated toward zero; (0, 0) when either scale is 0. Not clamped.
void ClientToPicturePoint(int32_t clientX, int32_t clientY, double scaleX, double scaleY, int32_t shiftX,
                          int32_t shiftY, int32_t* x, int32_t* y);
// The cursor in the coordinates of the 800 x 600 picture: from the main
// window when the application runs (client coordinates unless a full-screen
// mode, where screen and client coincide), otherwise the script services'
// cursor (tests and headless runs set it).
void GetCursorPosition(int32_t* x, int32_t* y);
// The high word of wParam as a signed 16-bit delta, divided by 120,
// truncated toward zero.
int32_t GetWheelNotches(WParam wParam);
// Whether the key is held now (through the script services).
bool IsVirtualKeyDown(int32_t key);

/*
 * Turns raw key messages into press, repeat and release messages, hides an idle cursor, and
 * answers cursor, wheel and key queries. Both listeners join a MessageListenerList with priority
 * 0. KeyMessageFilter keeps one held key, so a hold has one first press and one release.
 * CursorAutoHide gathers idle time in Tick and loses it again in OnMessage, while the showing and
 * hiding goes through the script services. The file-level g_attached pointer lets
 * IsCursorAutoHidden answer without knowing the instance.
 */
#include "decor/InputServices.h"

#include "core/ApplicationBase.h"
#include "core/MainWindow.h"
#include "script/vm/ScriptServices.h"

namespace msg = platform::msg;

namespace {

constexpr uint32_t kVkF10 = 0x79;

// WM_ACTIVATE that deactivates or minimises, or WM_ACTIVATEAPP losing the
// application's activation.
bool IsDeactivation(uint32_t message, WParam wParam) {
  // The low word carries the activation state and the high word the minimised flag, so a window
  // made active while minimised still counts as deactivated.
  if (message == msg::Activate) {
    const uint32_t state = platform::LowWord(wParam);
    const bool minimised = platform::HighWord(wParam) != 0;
    return minimised || (state != platform::kActive && state != platform::kClickActive);
  }
  return message == msg::ActivateApp && wParam == 0;
}

// Not owned. The last Attach wins, and an instance clears the pointer just when it is its own, so
// an older one going away leaves a newer one in place.
CursorAutoHide* g_attached = nullptr;

}  // namespace

// ---- KeyMessageFilter ----

void KeyMessageFilter::Install(MessageListenerList* list) {
  if (list != nullptr) list->Add(this, 0);
}

void KeyMessageFilter::Uninstall(MessageListenerList* list) {
  if (list != nullptr) list->Remove(this);
}

int32_t KeyMessageFilter::Send(WindowHandle window, uint32_t message, uint32_t key) {
  // The custom sender comes before the window test, so it also works with a null window.
  if (sender_) return sender_(window, message, key, 0);
  if (window == nullptr) return 0;
  return static_cast<int32_t>(ToWindow(window)->Send(message, key, 0));
}

int32_t KeyMessageFilter::KeyDown(WindowHandle window, uint32_t key) {
  // With A held, pressing B sends a repeat for B while heldKey_ stays A. Whichever key goes up
  // first ends the hold, and the release names that key.
  if (!keyHeld_) {
    heldKey_ = key;
    keyHeld_ = 1;
    return Send(window, msg::KeyFirstPress, key);
  }
  // Any key going down while one is held repeats; the held key stays the
  // first one.
  return Send(window, msg::KeyRepeat, key);
}

int32_t KeyMessageFilter::OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  (void)lParam;
  const uint32_t key = static_cast<uint32_t>(wParam);
  switch (message) {
    case msg::KeyDown:
      KeyDown(window, key);
      return 1;
    case msg::KeyUp:
      // A key-up without a hold, such as one after a deactivation already released the key, sends
      // nothing.
      if (keyHeld_) {
        // Cleared before the send: a listener may look at the state.
        keyHeld_ = 0;
        Send(window, msg::KeyRelease, key);
      }
      return 1;
    case msg::SysKeyDown:
      // F10 arrives as a system key; other system keys (Alt combinations)
      // go on to the window's own handling.
      if (key != kVkF10) return 0;
      // Unlike a plain key-down, F10 is reported as handled only if a listener of the private
      // message took it.
      return KeyDown(window, key) != 0 ? 1 : 0;
    case msg::SysKeyUp:
      if (keyHeld_) {
        keyHeld_ = 0;
        Send(window, msg::KeyRelease, key);
      }
      return 0;
    case msg::Activate:
    case msg::ActivateApp:
      // These messages carry no key, so the release uses heldKey_. When both arrive for one
      // switch, the second finds keyHeld_ cleared and sends nothing.
      if (IsDeactivation(message, wParam) && keyHeld_) {
        keyHeld_ = 0;
        Send(window, msg::KeyRelease, heldKey_);
      }
      return 0;
    default: return 0;
  }
}

// ---- CursorAutoHide ----

CursorAutoHide::~CursorAutoHide() {
  // Call Detach first: the destructor neither leaves the listener list nor shows a hidden cursor.
  if (g_attached == this) g_attached = nullptr;
}

void CursorAutoHide::Attach(MessageListenerList* list) {
  idle_ = 0;
  hidden_ = 0;
  g_attached = this;
  if (list != nullptr) list->Add(this, 0);
}

void CursorAutoHide::Detach(MessageListenerList* list) {
  Reset();
  if (list != nullptr) list->Remove(this);
  if (g_attached == this) g_attached = nullptr;
}

void CursorAutoHide::Tick(uint32_t ms) {
  ScriptSystemServices& services = GetScriptSystemServices();
  if (!services.IsHideCursor() || hidden_) {
    idle_ = 0;
    return;
  }
  int32_t x = 0, y = 0, left = 0, top = 0, right = 0, bottom = 0;
  if (!services.GetCursorScreenPosition(x, y) || !services.GetWindowOuterRect(left, top, right, bottom)) return;
  // Outside the window the idle time neither grows nor starts again.
  if (x < left || x >= right || y < top || y >= bottom) return;
  idle_ += ms;
  // With ticks of 16 ms the cursor goes at the 188th, when idle_ reaches 3008.
  if (idle_ >= kHideAfterMs) {
    services.ShowCursor(false);
    hidden_ = 1;
  }
}

void CursorAutoHide::Reset() {
  if (hidden_) {
    GetScriptSystemServices().ShowCursor(true);
    hidden_ = 0;
  }
  idle_ = 0;
}

int32_t CursorAutoHide::OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  (void)window, (void)lParam;
  // Done even when hidden_ is 0, so a cursor hidden by other code comes back too.
  if (IsDeactivation(message, wParam)) GetScriptSystemServices().ShowCursor(true);
  const bool activation = message == msg::Activate || message == msg::ActivateApp || message == 0x86;
  const bool nonClientMouse = message >= 0xA0 && message <= 0xA9;
  const bool clientMouse = message >= msg::MouseMove && message <= msg::MouseWheel;
  // Keyboard messages do not count as activity.
  if (activation || nonClientMouse || clientMouse) Reset();
  return 0;
}

bool IsCursorAutoHidden() { return g_attached != nullptr && g_attached->IsHidden(); }

// ---- Cursor position, wheel, keys ----

void ClientToPicturePoint(int32_t clientX, int32_t clientY, double scaleX, double scaleY, int32_t shiftX,
                          int32_t shiftY, int32_t* x, int32_t* y) {
  // With shift 100 and scale 1.5, client 400 gives 200. Client 99 gives -0.67, which truncates to
  // 0, so a point just outside can land on the edge column.
  if (scaleX == 0.0 || scaleY == 0.0) {
    *x = 0;
    *y = 0;
    return;
  }
  *x = static_cast<int32_t>((clientX - shiftX) / scaleX);
  *y = static_cast<int32_t>((clientY - shiftY) / scaleY);
}

void GetCursorPosition(int32_t* x, int32_t* y) {
  ApplicationBase* app = GetApplication();
  platform::Window* window = app != nullptr ? app->GetMainWindow().Window() : nullptr;
  if (window == nullptr) {
    GetScriptSystemServices().GetCursorPosition(*x, *y);
    return;
  }
  // The one mapping the picture is presented with, in every mode.
  if (!app->GetMainWindow().CursorToPicture(*x, *y)) *x = *y = 0;
}

int32_t GetWheelNotches(WParam wParam) {
  // The signed cast keeps the direction: 0xFF88 is -120 and gives -1, where unsigned it would give
  // 545. A delta of 60 gives 0 and is not carried over.
  const int16_t delta = static_cast<int16_t>(platform::HighWord(wParam));
  return static_cast<int32_t>(delta) / platform::kWheelDelta;
}

bool IsVirtualKeyDown(int32_t key) { return GetScriptSystemServices().IsVirtualKeyDown(key); }

#include "decor/Button.h"

#include "core/NowMs.h"
#include "decor/DecorPath.h"
#include "script/vm/ScriptServices.h"

namespace msg = platform::msg;

Button::Button(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand,
               bool tabStop, uint32_t tabOrder, int32_t repeatDelay, int32_t repeatInterval)
    : Control(x, y, depth, script, classCommand, tabStop, tabOrder),
      repeatDelay_(repeatDelay),
      repeatInterval_(repeatInterval) {}

Button::Button(const Button& other)
    : Control(other), repeatDelay_(other.repeatDelay_), repeatInterval_(other.repeatInterval_) {}

Button::~Button() {
  if (pressed_) DropPress();
}

void Button::Send(const char* event) {
  const CommandValue message(event);
  ReportControlEvent(*this, message);
  OnMessage(message);
}

void Button::OnCreate() { Send("OnButton_Create"); }
void Button::OnDestroy() { Send("OnButton_Destroy"); }
void Button::OnEnable() { Send("OnButton_Enable"); }
void Button::OnFocus() { Send("OnButton_Focus"); }
void Button::OnUnFocus() { Send("OnButton_UnFocus"); }
void Button::OnDown() { Send("OnButton_Down"); }
void Button::OnUp() { Send("OnButton_Up"); }
void Button::OnPress() { Send("OnButton_Press"); }
void Button::OnPressLock() { Send("OnButton_PressLock"); }
void Button::OnPressRelease() { Send("OnButton_PressRelease"); }

void Button::DropPress() {
  if (!pressed_) return;
  // The flag first: every path that ends a press releases the capture once.
  pressed_ = 0;
  ReleaseMouse();
}

bool Button::IsFocusedControl() {
  FocusKeyHandler* keys = KeyHandler();
  return keys != nullptr && keys->GetFocused() == static_cast<FocusTarget*>(this);
}

// ---- Life cycle ----

void Button::Setup() {
  enabled_ = 1;
  pressed_ = hovered_ = pressLocked_ = hoverRetest_ = hoverTesting_ = 0;
  Control::Setup();
  OnCreate();
}

void Button::Teardown() {
  OnDestroy();
  DropPress();
  Control::Teardown();
}

void Button::Dispose() {
  if (!IsCreated()) return;
  OnDisposeNotify();
  DropPress();
  Control::Dispose();
}

void Button::Suspend() {
  DropPress();
  Control::Suspend();
}

void Button::Resume() {
  hoverRetest_ = 1;
  Control::Resume();
}

void Button::PropagateTransform(const Transform2D& t) {
  Control::PropagateTransform(t);
  // Something moved under the cursor.
  if (ChildNeedsRedraw()) hoverRetest_ = 1;
}

void Button::Activate() {
  hoverRetest_ = 1;
  Control::Activate();
}

void Button::OnUpdate(int32_t ms) {
  if (hoverRetest_) {
    hoverRetest_ = 0;
    if (!GetScriptSystemServices().IsKeyboardMode()) HoverTest();
  }
  Control::OnUpdate(ms);
  if (pressed_ && repeatDelay_ > 0) AutoRepeat();
}

void Button::AutoRepeat() {
  const uint32_t t = NowMs() - pressTime_;
  if (repeatInterval_ > 0) {
    const int64_t n = (static_cast<int64_t>(t) - repeatDelay_) / repeatInterval_;
    if (n > 0 && n > repeatsSent_) {
      const int64_t missing = n - repeatsSent_;
      repeatsSent_ = static_cast<int32_t>(n);
      // A slow frame catches up; a repeat may end the press.
      for (int64_t i = 0; i < missing && pressed_; ++i) OnPress();
    }
  } else if (static_cast<int64_t>(t) > repeatDelay_ && repeatsSent_ == 0) {
    repeatsSent_ = 1;
    OnPress();
  }
}

// ---- Control words ----

void Button::OnMessage(const CommandValue& message) {
  const std::string& name = message.Name();
  if (name == "#Lock") {
    Lock();
  } else if (name == "#Unlock") {
    Unlock();
  }
  if (IsLocked()) return;
  if (name == "Enable") return Enable();
  if (name == "Disable") return Disable();
  if (name == "ButtonPush") {
    Press();
    Release();
    return;
  }
  if (name == "ButtonDown") return Press();
  if (name == "ButtonUp") return Release();
  if (name == "ButtonFocus") return Focus();
  if (name == "ButtonUnFocus") return UnFocus();
  if (name == "ButtonPressLock") return PressLock();
  if (name == "ButtonPressRelease") return PressRelease();
  if (name == "HoverTest") return HoverTest();
  // A disabled button runs no labels.
  if (enabled_ && HasLabel(name)) StartHandler(message);
}

// ---- Actions ----

void Button::Press() {
  if (!IsUsable() || pressed_) return;
  pressed_ = 1;
  pressTime_ = NowMs();
  repeatsSent_ = 0;
  CaptureMouse();
  OnDown();
}

void Button::Release() {
  if (!pressed_) return;
  DropPress();
  if (IsUsable()) {
    hoverRetest_ = 1;
    OnUp();
  }
}

void Button::Focus() {
  if (!IsUsable() || hovered_) return;
  if (FocusKeyHandler* keys = KeyHandler()) keys->SetFocus(this);
  hovered_ = 1;
  OnFocus();
}

void Button::UnFocus() {
  if (!IsUsable() || !hovered_) return;
  if (FocusKeyHandler* keys = KeyHandler()) keys->ClearFocusIf(this);
  hovered_ = 0;
  OnUnFocus();
}

void Button::PressLock() {
  if (!IsUsable()) return;
  pressLocked_ = 1;
  hovered_ = 0;
  // No "OnButton_Up" for a press the lock ends.
  DropPress();
  OnPressLock();
}

void Button::PressRelease() {
  if (!enabled_ || IsLocked() || !pressLocked_) return;
  pressLocked_ = 0;
  hoverRetest_ = 1;
  OnPressRelease();
  if (IsFocusedControl()) Focus();
}

void Button::Enable() {
  if (IsLocked() || enabled_) return;
  enabled_ = 1;
  hoverRetest_ = 1;
  OnEnable();
  if (IsFocusedControl()) Focus();
}

void Button::Disable() {
  if (IsLocked() || !enabled_) return;
  hovered_ = 0;
  DropPress();
  enabled_ = 0;
  // Started directly: OnMessage runs no label of a disabled button.
  if (HasLabel("OnButton_Disable")) StartHandler(CommandValue("OnButton_Disable"));
  OnDisableNotify();
}

void Button::HoverTest() {
  if (!IsControlActive() || !IsVisibleForInput() || !IsUsable() || hoverTesting_ || !CanTestHover()) return;
  hoverTesting_ = 1;
  const bool over = PathMatches(GetFullPath(), PathAtCursor());
  if (over) {
    Focus();
  } else {
    UnFocus();
  }
  hoverTesting_ = 0;
}

bool Button::PressTest(uint32_t message, double x, double y) {
  ScriptHost* owner = Owner();
  if (owner == nullptr || !owner->IsDecideMessage(static_cast<int32_t>(message))) return false;
  if (!IsControlActive() || pressed_ || !IsUsable() || !IsVisibleForInput()) return false;
  if (!PathMatches(GetFullPath(), PathAt(x, y))) return false;
  Press();
  return true;
}

// ---- Window messages ----

int32_t Button::OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case msg::Activate:
    case msg::ActivateApp:
      Release();
      hoverRetest_ = 1;
      return Control::OnWindowMessage(window, message, wParam, lParam);
    case msg::MouseMove:
      HoverTest();
      return 0;
    case msg::LButtonDown:
    case msg::RButtonDown:
    case msg::MButtonDown:
      return PressTest(message, platform::PointX(lParam), platform::PointY(lParam)) ? 1 : 0;
    case msg::LButtonUp:
    case msg::RButtonUp:
    case msg::MButtonUp:
      Release();
      return 0;
    default: return Control::OnWindowMessage(window, message, wParam, lParam);
  }
}

// ---- Keyboard ----

bool Button::CanFocus() { return Control::CanFocus() && enabled_ && !pressLocked_; }

void Button::OnFocusGained() {
  if (hovered_) return;
  hovered_ = 1;
  OnFocus();
}

void Button::OnFocusLost() {
  if (!hovered_) return;
  hovered_ = 0;
  OnUnFocus();
}

bool Button::OnKeyDown(FocusKeyHandler* handler, int32_t key) {
  ScriptHost* owner = Owner();
  if (CanFocus() && !pressed_ && owner != nullptr && owner->IsDecideKey(key)) {
    Press();
    return true;
  }
  return MoveByNeighbour(handler, key);
}

bool Button::OnKeyUp(int32_t key) {
  ScriptHost* owner = Owner();
  if (pressed_ && owner != nullptr && owner->IsDecideKey(key)) Release();
  return false;
}

/*
 * Turns mouse messages, decide keys, hover tests and control words into a few guarded state
 * changes: press, release, focus, press lock and enabling. The usual path sets the flags and then
 * calls a virtual On... method, whose default here reports an event and passes it back through
 * OnMessage, which starts the script label of that name. pressed_ and the mouse capture go
 * together: Press takes the capture and DropPress gives it back. Changes that may have moved the
 * button or the cursor only set hoverRetest_, and the next OnUpdate runs the test.
 */
#pragma once
// The member definitions of ButtonOf<Base> (Button.h), included by the
// files that instantiate it for a base.

#include "core/NowMs.h"
#include "decor/Button.h"
#include "decor/DecorPath.h"
#include "script/vm/ScriptServices.h"

template <class Base>
ButtonOf<Base>::~ButtonOf() {
  // A button destroyed while held would otherwise leave the capture taken.
  if (pressed_) DropPress();
}

template <class Base>
void ButtonOf<Base>::Send(const char* event) {
  // The observer is told before OnMessage, so it also sees the events of a locked button, for
  // which OnMessage then starts no label.
  const CommandValue message(event);
  ReportControlEvent(*this, message);
  this->OnMessage(message);
}

template <class Base>
void ButtonOf<Base>::OnCreate() { Send("OnButton_Create"); }
template <class Base>
void ButtonOf<Base>::OnDestroy() { Send("OnButton_Destroy"); }
template <class Base>
void ButtonOf<Base>::OnEnable() { Send("OnButton_Enable"); }
template <class Base>
void ButtonOf<Base>::OnFocus() { Send("OnButton_Focus"); }
template <class Base>
void ButtonOf<Base>::OnUnFocus() { Send("OnButton_UnFocus"); }
template <class Base>
void ButtonOf<Base>::OnDown() { Send("OnButton_Down"); }
template <class Base>
void ButtonOf<Base>::OnUp() { Send("OnButton_Up"); }
template <class Base>
void ButtonOf<Base>::OnPress() { Send("OnButton_Press"); }
template <class Base>
void ButtonOf<Base>::OnPressLock() { Send("OnButton_PressLock"); }
template <class Base>
void ButtonOf<Base>::OnPressRelease() { Send("OnButton_PressRelease"); }

template <class Base>
void ButtonOf<Base>::DropPress() {
  if (!pressed_) return;
  // The flag first: every path that ends a press releases the capture once.
  pressed_ = 0;
  this->ReleaseMouse();
}

template <class Base>
bool ButtonOf<Base>::IsFocusedControl() {
  FocusKeyHandler* keys = this->KeyHandler();
  return keys != nullptr && keys->GetFocused() == static_cast<FocusTarget*>(this);
}

// ---- Life cycle ----

template <class Base>
void ButtonOf<Base>::Setup() {
  enabled_ = 1;
  pressed_ = hovered_ = pressLocked_ = hoverRetest_ = hoverTesting_ = 0;
  Base::Setup();
  OnCreate();
}

template <class Base>
void ButtonOf<Base>::Teardown() {
  // The event goes out first, while the button is still set up; a press dropped after it sends no
  // up event.
  OnDestroy();
  DropPress();
  Base::Teardown();
}

template <class Base>
void ButtonOf<Base>::Dispose() {
  if (!this->IsCreated()) return;
  OnDisposeNotify();
  DropPress();
  Base::Dispose();
}

template <class Base>
void ButtonOf<Base>::Suspend() {
  DropPress();
  Base::Suspend();
}

template <class Base>
void ButtonOf<Base>::Resume() {
  hoverRetest_ = 1;
  Base::Resume();
}

template <class Base>
void ButtonOf<Base>::PropagateTransform(const Transform2D& t) {
  Base::PropagateTransform(t);
  // Something moved under the cursor.
  if (this->ChildNeedsRedraw()) hoverRetest_ = 1;
}

template <class Base>
void ButtonOf<Base>::Activate() {
  hoverRetest_ = 1;
  Base::Activate();
}

template <class Base>
void ButtonOf<Base>::OnUpdate(int32_t ms) {
  if (hoverRetest_) {
    // Cleared before the test: a handler the test starts may ask for another one, which then waits
    // for the next update.
    hoverRetest_ = 0;
    // In keyboard mode the request is dropped, so a resting cursor does not take the focus from
    // the keys.
    if (!GetScriptSystemServices().IsKeyboardMode()) HoverTest();
  }
  Base::OnUpdate(ms);
  if (pressed_ && repeatDelay_ > 0) AutoRepeat();
}

template <class Base>
void ButtonOf<Base>::AutoRepeat() {
  const uint32_t t = NowMs() - pressTime_;
  if (repeatInterval_ > 0) {
    // The first repeat comes one interval after the delay, not at its end. With a delay of 500 and
    // an interval of 100, t = 599 gives n = 0 and t = 600 gives n = 1; a slow frame at t = 830
    // gives n = 3, so with one repeat sent two are missing.
    const int64_t n = (static_cast<int64_t>(t) - repeatDelay_) / repeatInterval_;
    if (n > 0 && n > repeatsSent_) {
      const int64_t missing = n - repeatsSent_;
      // Stored before the loop, because a handler may release and press again, and Press starts
      // the count anew at 0.
      repeatsSent_ = static_cast<int32_t>(n);
      // A slow frame catches up; a repeat may end the press.
      for (int64_t i = 0; i < missing && pressed_; ++i) OnPress();
    }
  } else if (static_cast<int64_t>(t) > repeatDelay_ && repeatsSent_ == 0) {
    // Without an interval the press repeats just once, at the first update later than the delay.
    repeatsSent_ = 1;
    OnPress();
  }
}

// ---- Control words ----

template <class Base>
void ButtonOf<Base>::OnMessage(const CommandValue& message) {
  const std::string& name = message.Name();
  // The lock words come before the lock test; after it, "#Unlock" could never reach a locked
  // button.
  if (name == "#Lock") {
    this->Lock();
  } else if (name == "#Unlock") {
    this->Unlock();
  }
  if (this->IsLocked()) return;
  if (name == "Enable") return Enable();
  if (name == "Disable") return Disable();
  if (name == "ButtonPush") {
    // On a usable button that is already held, Press does nothing and Release ends the earlier
    // press.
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
  if (enabled_ && this->HasLabel(name)) this->StartHandler(message);
}

// ---- Actions ----

template <class Base>
void ButtonOf<Base>::Press() {
  if (!IsUsable() || pressed_) return;
  // The press is complete, with flag, time and capture, before OnDown, since its handler may
  // already release the button.
  pressed_ = 1;
  pressTime_ = NowMs();
  repeatsSent_ = 0;
  this->CaptureMouse();
  OnDown();
}

template <class Base>
void ButtonOf<Base>::Release() {
  if (!pressed_) return;
  // The press ends even when the button is no longer usable; just the up event depends on that.
  DropPress();
  if (IsUsable()) {
    // CanTestHover refuses while the mouse is captured, so the hover state may be out of date
    // after a press.
    hoverRetest_ = 1;
    OnUp();
  }
}

template <class Base>
void ButtonOf<Base>::Focus() {
  if (!IsUsable() || hovered_) return;
  if (FocusKeyHandler* keys = this->KeyHandler()) keys->SetFocus(this);
  hovered_ = 1;
  OnFocus();
}

template <class Base>
void ButtonOf<Base>::UnFocus() {
  if (!IsUsable() || !hovered_) return;
  if (FocusKeyHandler* keys = this->KeyHandler()) keys->ClearFocusIf(this);
  hovered_ = 0;
  OnUnFocus();
}

template <class Base>
void ButtonOf<Base>::PressLock() {
  if (!IsUsable()) return;
  pressLocked_ = 1;
  // Cleared without an unfocus event or a word to the key handler. PressRelease can then find the
  // button still focused, and Focus, which ignores a hovered button, sends the focus event again.
  hovered_ = 0;
  // No "OnButton_Up" for a press the lock ends.
  DropPress();
  OnPressLock();
}

template <class Base>
void ButtonOf<Base>::PressRelease() {
  if (!enabled_ || this->IsLocked() || !pressLocked_) return;
  pressLocked_ = 0;
  hoverRetest_ = 1;
  OnPressRelease();
  if (IsFocusedControl()) Focus();
}

template <class Base>
void ButtonOf<Base>::Enable() {
  if (this->IsLocked() || enabled_) return;
  // Set before OnEnable, as OnMessage starts labels for an enabled button only.
  enabled_ = 1;
  hoverRetest_ = 1;
  OnEnable();
  if (IsFocusedControl()) Focus();
}

template <class Base>
void ButtonOf<Base>::Disable() {
  if (this->IsLocked() || !enabled_) return;
  // As in PressLock, the key handler keeps its focus, so that Enable can restore the focused look.
  hovered_ = 0;
  DropPress();
  enabled_ = 0;
  // Started directly: OnMessage runs no label of a disabled button.
  if (this->HasLabel("OnButton_Disable")) this->StartHandler(CommandValue("OnButton_Disable"));
  OnDisableNotify();
}

template <class Base>
void ButtonOf<Base>::HoverTest() {
  if (!this->IsControlActive() || !this->IsVisibleForInput() || !IsUsable() || hoverTesting_ ||
      !this->CanTestHover())
    return;
  // Focus and UnFocus start handlers that may send "HoverTest" again; the flag stops that inner
  // test.
  hoverTesting_ = 1;
  const bool over = PathMatches(this->GetFullPath(), this->PathAtCursor());
  if (over) {
    Focus();
  } else {
    UnFocus();
  }
  hoverTesting_ = 0;
}

template <class Base>
bool ButtonOf<Base>::PressTest(uint32_t message, double x, double y) {
  ScriptHost* owner = this->Owner();
  if (owner == nullptr || !owner->IsDecideMessage(static_cast<int32_t>(message))) return false;
  if (!this->IsControlActive() || pressed_ || !IsUsable() || !this->IsVisibleForInput()) return false;
  // The hit test comes last, after the cheap checks, because it searches the decors from the root.
  if (!PathMatches(this->GetFullPath(), this->PathAt(x, y))) return false;
  Press();
  return true;
}

// ---- Window messages ----

template <class Base>
int32_t ButtonOf<Base>::OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case platform::msg::Activate:
    case platform::msg::ActivateApp:
      // Once the activation changes, the button-up message may go to another window, so the press
      // ends here.
      Release();
      hoverRetest_ = 1;
      return Base::OnWindowMessage(window, message, wParam, lParam);
    case platform::msg::MouseMove:
      HoverTest();
      return 0;
    case platform::msg::LButtonDown:
    case platform::msg::RButtonDown:
    case platform::msg::MButtonDown:
      return PressTest(message, platform::PointX(lParam), platform::PointY(lParam)) ? 1 : 0;
    case platform::msg::LButtonUp:
    case platform::msg::RButtonUp:
    case platform::msg::MButtonUp:
      // Neither the place nor the mouse button is compared: letting go of any of the three ends
      // the press, even away from the button.
      Release();
      return 0;
    default: return Base::OnWindowMessage(window, message, wParam, lParam);
  }
}

// ---- Keyboard ----

template <class Base>
bool ButtonOf<Base>::CanFocus() { return Base::CanFocus() && enabled_ && !pressLocked_; }

template <class Base>
void ButtonOf<Base>::OnFocusGained() {
  // The key handler reports its own move here, so only the flag and the event follow, with no
  // SetFocus.
  if (hovered_) return;
  hovered_ = 1;
  OnFocus();
}

template <class Base>
void ButtonOf<Base>::OnFocusLost() {
  if (!hovered_) return;
  hovered_ = 0;
  OnUnFocus();
}

template <class Base>
bool ButtonOf<Base>::OnKeyDown(FocusKeyHandler* handler, int32_t key) {
  ScriptHost* owner = this->Owner();
  // A held key sends repeated key-down messages; the pressed_ test keeps them from starting the
  // press again.
  if (CanFocus() && !pressed_ && owner != nullptr && owner->IsDecideKey(key)) {
    Press();
    return true;
  }
  return this->MoveByNeighbour(handler, key);
}

template <class Base>
bool ButtonOf<Base>::OnKeyUp(int32_t key) {
  ScriptHost* owner = this->Owner();
  if (pressed_ && owner != nullptr && owner->IsDecideKey(key)) Release();
  return false;
}

#pragma once
// ButtonOf<Base>: the push button over a control of either tree. Its look
// is whatever its script class draws as children (3D content children for
// a 3D button); it turns hovering (the screen's decor path under the
// cursor, the button's own path or one below it), clicks, held presses with
// auto-repeat and the keyboard focus into the events "OnButton_Down",
// "OnButton_Up", "OnButton_Press", "OnButton_Focus" and the rest, and obeys
// the control words "Enable", "Disable", "ButtonPush", "ButtonPressLock" and
// the rest. While pressed it holds the main window's counted mouse capture,
// released exactly once on every path that ends the press. Its member
// definitions are in ButtonImpl.h, instantiated once per base.
//
// Button (type id 3011): the one over Control, the push button of the
// script screens.

#include <cstdint>
#include <utility>

#include "decor/Control.h"

template <class Base>
class ButtonOf : public Base {
 public:
  // baseArgs construct the control.
  template <class... BaseArgs>
  ButtonOf(int32_t repeatDelay, int32_t repeatInterval, BaseArgs&&... baseArgs)
      : Base(std::forward<BaseArgs>(baseArgs)...), repeatDelay_(repeatDelay), repeatInterval_(repeatInterval) {}
  // Copies the control part and the repeat times; the state is set by
  // Setup.
  ButtonOf(const ButtonOf& other)
      : Base(other), repeatDelay_(other.repeatDelay_), repeatInterval_(other.repeatInterval_) {}
  ~ButtonOf() override;

  // ---- The event operations, each sending its event. ----
  virtual void OnCreate();
  virtual void OnDestroy();
  virtual void OnDisposeNotify() {}
  virtual void OnDisableNotify() {}
  virtual void OnEnable();
  virtual void OnFocus();
  virtual void OnUnFocus();
  virtual void OnDown();
  virtual void OnUp();
  virtual void OnPress();
  virtual void OnPressLock();
  virtual void OnPressRelease();

  // ---- Decor. ----
  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  void PropagateTransform(const Transform2D& t) override;
  void OnMessage(const CommandValue& message) override;
  void Suspend() override;
  void Resume() override;
  void OnUpdate(int32_t ms) override;
  void OnUnlocked() override { hoverRetest_ = 1; }
  int32_t OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

  // ---- FocusTarget and ControlGroupMember. ----
  bool CanFocus() override;
  void OnFocusGained() override;
  void OnFocusLost() override;
  bool OnKeyDown(FocusKeyHandler* handler, int32_t key) override;
  bool OnKeyUp(int32_t key) override;
  void Activate() override;

  // ---- Actions (each checks its own conditions). ----
  void Press();
  void Release();
  void Focus();
  void UnFocus();
  void PressLock();
  void PressRelease();
  void Enable();
  void Disable();
  void HoverTest();
  // The press test of a button-down message at a point of the picture;
  // true when it pressed the button.
  bool PressTest(uint32_t message, double x, double y);

  bool IsEnabled() const { return enabled_ != 0; }
  bool IsPressed() const { return pressed_ != 0; }
  bool IsHovered() const { return hovered_ != 0; }
  bool IsPressLocked() const { return pressLocked_ != 0; }
  int32_t RepeatsSent() const { return repeatsSent_; }
  int32_t RepeatDelay() const { return repeatDelay_; }
  int32_t RepeatInterval() const { return repeatInterval_; }
  // The control's arguments, then the repeat delay and interval.
  void DescribeConstruction(DecorConstruction& out) const override {
    Base::DescribeConstruction(out);
    out.arguments.Int("press_begin", repeatDelay_).Int("press_cycle", repeatInterval_);
  }
  // Enabled, not locked, not press locked.
  bool IsUsable() const { return enabled_ && !this->IsLocked() && !pressLocked_; }

 protected:
  // Ends a press without any event (the capture released once).
  void DropPress();
  // Sends an event to the button's own OnMessage.
  void Send(const char* event);
  bool IsFocusedControl();

 private:
  void AutoRepeat();

  uint8_t enabled_ = 1;
  uint8_t pressed_ = 0;
  uint8_t hovered_ = 0;
  uint8_t pressLocked_ = 0;
  uint8_t hoverRetest_ = 0;
  uint8_t hoverTesting_ = 0;
  int32_t repeatDelay_ = 0;
  int32_t repeatInterval_ = 0;
  uint32_t pressTime_ = 0;
  int32_t repeatsSent_ = 0;
};

class Button : public ButtonOf<Control> {
 public:
  Button(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand, bool tabStop,
         uint32_t tabOrder, int32_t repeatDelay, int32_t repeatInterval)
      : ButtonOf<Control>(repeatDelay, repeatInterval, x, y, depth, script, classCommand, tabStop, tabOrder) {}
  Button(const Button& other) = default;
  Decor* Clone() const override { return new Button(*this); }
  int32_t GetTypeId() const override { return 3011; }
};

extern template class ButtonOf<Control>;

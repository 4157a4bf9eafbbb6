#pragma once
// Slider (type id 3015): the integer value control. Its script class draws
// two children the slider finds by name, "Bar" (the track) and "Head" (the
// knob); the slider places the head along one axis for its value, lets the
// user drag the head, click the bar, turn the wheel and use the keyboard,
// and reports changes ("OnSlider_Changed", "OnSlider_ChangedByControl",
// with the slider's name and the value) to the decors its notify pattern
// selects.

#include <cstdint>
#include <string>

#include "decor/Control.h"

class Slider : public Control {
 public:
  Slider(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand, bool tabStop,
         uint32_t tabOrder, const std::string& notify, int32_t min, int32_t max, int32_t init, int32_t pitch,
         int32_t page, int32_t snap, int32_t length, bool vertical, bool reverse);
  Slider(const Slider& other);
  ~Slider() override;

  // Stores the settings, takes init and places the head; no event.
  void Configure(int32_t min, int32_t max, int32_t init, int32_t pitch, int32_t page, int32_t snap, int32_t length);
  // "OnSlider_Changed" when the value changed.
  void SetValue(int32_t value);
  int32_t GetValue() const { return value_; }
  // One pitch per notch; positive notches (away from the user) lower the
  // value, reverse swaps the direction.
  void Wheel(int32_t notches);
  // Snaps v to the pitch, clamps it, stores it and places the head; true
  // when the value changed and the head moved.
  bool ApplyValue(int32_t v, bool forced);
  void LineDec();
  void LineInc();
  void PageDec();
  void PageInc();
  void Disable();
  void HoverTest();
  // The value under the cursor; with the head held corrected by the grab
  // point, with snap for a bar click (JumpToCursor).
  void DragHead();
  void JumpToCursor();

  // ---- Event operations. ----
  virtual void OnCreate() { Send("OnSlider_Create"); }
  virtual void OnTeardownHook() {}
  virtual void OnDisableHook() {}
  virtual void OnEnable() { Send("OnSlider_Enable"); }

  // ---- Decor. ----
  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  Decor* Clone() const override { return new Slider(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void OnMessage(const CommandValue& message) override;
  void Suspend() override;
  void Resume() override;
  int32_t GetTypeId() const override { return 3015; }
  void OnUpdate(int32_t ms) override;
  int32_t OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

  // ---- FocusTarget and ControlGroupMember. ----
  bool CanFocus() override { return Control::CanFocus() && enabled_; }
  void OnFocusGained() override;
  void OnFocusLost() override;
  bool OnKeyDown(FocusKeyHandler* handler, int32_t key) override;
  void Activate() override;

  bool IsEnabled() const { return enabled_ != 0; }
  bool IsHeadHeld() const { return headHeld_ != 0; }
  bool IsBarHeld() const { return barHeld_ != 0; }
  bool IsHeadHovered() const { return headHovered_ != 0; }
  bool IsBarHovered() const { return barHovered_ != 0; }

 private:
  void Send(const char* event);
  // "OnSlider_Changed" or "OnSlider_ChangedByControl" with name and value to
  // the notify targets.
  void Notify(const char* event);
  void PlaceHead(int32_t v);
  bool HasMovableHead();
  // Releases the held part (the capture once), without events.
  void DropHold();
  void ReleaseHead();
  void ReleaseBar();
  void PressHead(double x, double y);
  void PressBar();
  bool PressTest(uint32_t message, double x, double y);
  // The cursor in the slider's local space along its axis (both
  // coordinates).
  void CursorInLocalSpace(double* x, double* y);
  void ValueFromCursor(bool grab, bool snap);
  bool IsInputReady();

  std::string notify_;
  int32_t min_, max_, init_, pitch_, page_, length_, snap_;
  uint8_t vertical_, reverse_;
  int32_t value_;
  uint8_t enabled_ = 1;
  uint8_t headHeld_ = 0;
  uint8_t barHeld_ = 0;
  uint8_t headHovered_ = 0;
  uint8_t barHovered_ = 0;
  double grabX_ = 0.0;
  double grabY_ = 0.0;
  uint8_t hoverRetest_ = 0;
  uint8_t hoverTesting_ = 0;
};

#pragma once
// The keyboard focus of a screen. Every control that can take the focus
// registers its FocusTarget here; the handler keeps them in tab order,
// remembers which one has the focus and turns the private key messages
// into focus moves: Tab and Shift+Tab cycle through the tab order, the
// arrow keys follow a control's neighbour specs or look for the nearest
// control in that direction, and every key first goes to the focused
// control. The mouse shares the same focus: a hovered control makes itself
// the focused one (SetFocus), so the keyboard goes on from there.

#include <cstdint>
#include <string>
#include <vector>

#include "core/MessageListener.h"
#include "script/vm/ScriptHost.h"

class Decor;
class FocusKeyHandler;

// What the handler holds of a control.
class FocusTarget {
 public:
  virtual ~FocusTarget() = default;
  virtual uint32_t GetTabOrder() = 0;
  // The control's full decor path.
  virtual std::string GetPath() = 0;
  virtual bool CanFocus() = 0;
  // Screen position of the control's local origin.
  virtual void GetPosition(double* x, double* y) = 0;
  virtual void OnFocusGained() = 0;
  virtual void OnFocusLost() = 0;
  // A key went down (or repeats) while the control has the focus; true:
  // consumed.
  virtual bool OnKeyDown(FocusKeyHandler* handler, int32_t key) = 0;
  virtual bool OnKeyUp(int32_t key) = 0;
};

class FocusKeyHandler : public MessageListener, public FocusMover {
 public:
  // The window's active flag is taken from the script services.
  FocusKeyHandler();
  ~FocusKeyHandler() override = default;
  FocusKeyHandler(const FocusKeyHandler&) = delete;
  FocusKeyHandler& operator=(const FocusKeyHandler&) = delete;

  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  bool OnKeyDown(int32_t key);
  bool OnKeyUp(int32_t key);

  // Before the first entry of a greater tab order (equal orders keep their
  // order of registration).
  void AddControl(FocusTarget* target);
  // Clears the focus without notice when the control has it, then removes
  // every entry of it.
  void RemoveControl(FocusTarget* target);
  // The control takes the focus without being told (it shows its hover
  // itself); the one losing it is told. A control that cannot take the
  // focus, or is not registered, leaves the screen without focus.
  void SetFocus(FocusTarget* target);
  // Drops the focus without notice when the control has it.
  void ClearFocusIf(FocusTarget* target);
  bool FocusNext();
  bool FocusPrevious();
  bool MoveInDirection(int32_t angle);
  FocusTarget* FindInDirection(int32_t angle);
  // Follows a neighbour route: comma-separated alternatives, each a path
  // below base, "*" (nearest control in the direction), "." (keep) or
  // empty (drop the focus). True when one alternative applied.
  bool MoveFocus(Decor* base, const std::string& route, int32_t angle);
  // The command Focus: the route from no base decor.
  void MoveFocus(const std::string& path) override;

  // Focus null, list emptied, then registered (priority 0) or removed.
  void Attach(MessageListenerList* list);
  void Detach(MessageListenerList* list);
  // Remembers the focused control's path and drops the focus without
  // notice; RestoreFocus gives it back to the control with that path.
  void SaveFocus();
  void RestoreFocus();

  FocusTarget* GetFocused() const { return focused_; }
  const std::vector<FocusTarget*>& Controls() const { return controls_; }
  bool IsWindowActive() const { return windowActive_ != 0; }
  const std::string& SavedPath() const { return savedPath_; }

  // The direction score of Part of the search: the angle difference
  // squared plus half the distance squared, truncated to 32 bits; false
  // when the control lies 90 degrees or more off the direction.
  static bool DirectionScore(int32_t angle, double dx, double dy, uint32_t* score, double* distance);

 private:
  // Moves the focus to target with both notifications.
  void ChangeFocus(FocusTarget* target);
  void DropFocus();
  bool IsPaused() const;
  ptrdiff_t IndexOf(FocusTarget* target) const;

  uint8_t windowActive_ = 1;
  FocusTarget* focused_ = nullptr;
  std::vector<FocusTarget*> controls_;
  std::string savedPath_;
};

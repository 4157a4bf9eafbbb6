#pragma once
// ControlOf<Base>: a configuration-aware script object (2D or 3D) that can
// take the keyboard focus. It has a tab stop and order (the 3D controls'
// keyboard flag and priority), a list of control groups and four neighbour
// specs for the arrow keys. It joins its screen's FocusKeyHandler and
// FocusManager when it is set up or its scripts are loaded and leaves them
// when it is torn down, disposed, unloaded or destroyed. The hover and
// press helpers here are shared by the controls and the hit area. Its
// member definitions are in ControlImpl.h, instantiated once per base.
//
// Control (type id 3010): the one over ObjectDecor, the base of the 2D
// controls (Button, ButtonEx, Edit, Slider).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "decor/FocusKeyHandler.h"
#include "decor/FocusManager.h"
#include "decor/ObjectDecor.h"

template <class Base>
class ControlOf : public Base, public FocusTarget, public ControlGroupMember {
 public:
  // baseArgs construct the configuration-aware object.
  template <class... BaseArgs>
  ControlOf(bool tabStop, uint32_t tabOrder, BaseArgs&&... baseArgs)
      : Base(std::forward<BaseArgs>(baseArgs)...), tabStop_(tabStop ? 1 : 0), tabOrder_(tabOrder) {}
  ControlOf(const ControlOf& other);
  ~ControlOf() override;

  // Replaces the groups; a set-up control leaves the focus manager with its
  // old groups and joins it again with the new ones (its place in the tab
  // order stays).
  void SetGroups(const std::string& groups);
  const std::string& GetGroupsField() const { return groups_; }
  void SetNeighbours(const std::string& left, const std::string& right, const std::string& up,
                     const std::string& down);
  void SetNeighbourScope(int32_t kind) { neighbourScope_ = kind; }
  void SetTabStop(bool on) { tabStop_ = on ? 1 : 0; }
  void SetTabOrder(uint32_t order) { tabOrder_ = order; }
  bool HasTabStop() const { return tabStop_ != 0; }
  uint32_t TabOrder() const { return tabOrder_; }
  // Not inactive: one of its groups is current, or it has none.
  bool IsControlActive() const { return inactive_ == 0; }

  // ---- Decor. ----
  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  void LoadScripts() override;
  void UnloadScripts() override;
  bool IsControl() const override { return true; }
  // The object's arguments, then the tab stop and order; the neighbour
  // specs (2D controls) and the control groups as settings.
  void DescribeConstruction(DecorConstruction& out) const override;

  // ---- FocusTarget. ----
  uint32_t GetTabOrder() override { return tabOrder_; }
  std::string GetPath() override { return this->GetFullPath(); }
  bool CanFocus() override;
  void GetPosition(double* x, double* y) override { this->GetGlobalPosition(x, y); }
  void OnFocusGained() override {}
  void OnFocusLost() override {}
  bool OnKeyDown(FocusKeyHandler* handler, int32_t key) override { return (void)handler, (void)key, false; }
  bool OnKeyUp(int32_t key) override { return (void)key, false; }

  // ---- ControlGroupMember. ----
  std::string GetGroups() override { return groups_; }
  void Deactivate() override { inactive_ = 1; }
  void Activate() override { inactive_ = 0; }

  // The screen's focus handler and group manager of the host the control
  // lives in (null without them).
  FocusKeyHandler* KeyHandler();
  FocusManager* GroupManager();

  // An arrow key with a neighbour route moves the focus from the decor of
  // the neighbour scope; false when the key is no arrow or its route is
  // empty.
  bool MoveByNeighbour(FocusKeyHandler* handler, int32_t key);

  // The conditions every hover test shares: an input owner, no mouse
  // capture anywhere, the window active (or auto-pause off), the cursor not
  // auto-hidden.
  bool CanTestHover();
  // The full decor path of the topmost decor under the cursor, from the
  // input host's root decor (empty when none).
  std::string PathAtCursor();
  // The same at a point of the picture.
  std::string PathAt(double x, double y);
  // The counted mouse capture of the main window.
  static void CaptureMouse();
  static void ReleaseMouse();

 protected:
  void Register();
  void Unregister();

 private:
  std::string groups_;
  uint8_t tabStop_ = 1;
  uint32_t tabOrder_ = 0;
  std::string keyLeft_, keyRight_, keyUp_, keyDown_;
  int32_t neighbourScope_ = 2;
  uint8_t inactive_ = 0;
  // Where the control is registered (null when it is not).
  FocusKeyHandler* registeredKeys_ = nullptr;
  FocusManager* registeredGroups_ = nullptr;
  std::string registeredWith_;
};

class Control : public ControlOf<ObjectDecor> {
 public:
  Control(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand, bool tabStop,
          uint32_t tabOrder)
      : ControlOf<ObjectDecor>(tabStop, tabOrder, x, y, depth, script, classCommand) {}
  Control(const Control& other) = default;
  Decor* Clone() const override { return new Control(*this); }
  int32_t GetTypeId() const override { return 3010; }
};

extern template class ControlOf<ObjectDecor>;

// Every event a control or a hit area sends ("OnButton_Down", the slider's
// change notices ...), for tools that print what the controls do (null: no
// observer).
using ControlEventObserver = std::function<void(Decor& control, const CommandValue& event)>;
void SetControlEventObserver(ControlEventObserver observer);
void ReportControlEvent(Decor& control, const CommandValue& event);

// Whether a window message is a mouse-button press (left, right, middle),
// and a release.
bool IsButtonDownMessage(uint32_t message);
bool IsButtonUpMessage(uint32_t message);
// Maps a point of the picture back through t into t's source space.
void InverseMapPoint(const Transform2D& t, double& x, double& y);

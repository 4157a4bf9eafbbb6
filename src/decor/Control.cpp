#include "decor/Control.h"

#include "decor/DecorPath.h"
#include "decor/InputServices.h"
#include "script/vm/ScriptServices.h"

namespace msg = platform::msg;

Control::Control(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand,
                 bool tabStop, uint32_t tabOrder)
    : ObjectDecor(x, y, depth, script, classCommand), tabStop_(tabStop ? 1 : 0), tabOrder_(tabOrder) {}

Control::Control(const Control& other)
    : ObjectDecor(other),
      FocusTarget(other),
      ControlGroupMember(other),
      groups_(other.groups_),
      tabStop_(other.tabStop_),
      tabOrder_(other.tabOrder_),
      keyLeft_(other.keyLeft_),
      keyRight_(other.keyRight_),
      keyUp_(other.keyUp_),
      keyDown_(other.keyDown_),
      neighbourScope_(other.neighbourScope_),
      inactive_(other.inactive_) {}

Control::~Control() { Unregister(); }

FocusKeyHandler* Control::KeyHandler() {
  ScriptHost* owner = Owner();
  return owner != nullptr ? dynamic_cast<FocusKeyHandler*>(owner->GetFocusKeyHandler()) : nullptr;
}

FocusManager* Control::GroupManager() {
  ScriptHost* owner = Owner();
  return owner != nullptr ? dynamic_cast<FocusManager*>(owner->GetFocusManager()) : nullptr;
}

void Control::Register() {
  if (Owner() == nullptr) return;
  Unregister();
  if (FocusKeyHandler* keys = KeyHandler()) {
    keys->AddControl(this);
    registeredKeys_ = keys;
  }
  if (FocusManager* groups = GroupManager()) {
    if (groups_.empty()) {
      groups->AddControl(this);
    } else {
      groups->AddToGroup(groups_, this);
    }
    registeredGroups_ = groups;
    registeredWith_ = groups_;
  }
}

void Control::Unregister() {
  if (registeredKeys_ != nullptr) {
    registeredKeys_->RemoveControl(this);
    registeredKeys_ = nullptr;
  }
  if (registeredGroups_ != nullptr) {
    if (registeredWith_.empty()) {
      registeredGroups_->RemoveControl(this);
    } else {
      registeredGroups_->RemoveFromGroup(registeredWith_, this);
    }
    registeredGroups_ = nullptr;
    registeredWith_.clear();
  }
}

void Control::SetGroups(const std::string& groups) {
  if (IsCreated() && registeredGroups_ != nullptr) {
    FocusManager* manager = registeredGroups_;
    if (registeredWith_.empty()) {
      manager->RemoveControl(this);
    } else {
      manager->RemoveFromGroup(registeredWith_, this);
    }
    groups_ = groups;
    if (groups_.empty()) {
      manager->AddControl(this);
      Activate();
    } else {
      manager->AddToGroup(groups_, this);
    }
    registeredWith_ = groups_;
    return;
  }
  groups_ = groups;
}

void Control::SetNeighbours(const std::string& left, const std::string& right, const std::string& up,
                            const std::string& down) {
  keyLeft_ = left;
  keyRight_ = right;
  keyUp_ = up;
  keyDown_ = down;
}

void Control::Setup() {
  ObjectDecor::Setup();
  Register();
}

void Control::Teardown() {
  Unregister();
  ObjectDecor::Teardown();
}

void Control::Dispose() {
  if (!IsCreated()) return;
  Unregister();
  ObjectDecor::Dispose();
}

void Control::LoadScripts() {
  ObjectDecor::LoadScripts();
  Register();
}

void Control::UnloadScripts() {
  Unregister();
  ObjectDecor::UnloadScripts();
}

bool Control::CanFocus() { return tabStop_ && IsEffectivelyVisible() && !IsLocked() && !inactive_; }

bool Control::MoveByNeighbour(FocusKeyHandler* handler, int32_t key) {
  const std::string* route = nullptr;
  int32_t angle = 0;
  switch (key) {
    case 0x25: route = &keyLeft_, angle = 180; break;
    case 0x26: route = &keyUp_, angle = 90; break;
    case 0x27: route = &keyRight_, angle = 0; break;
    case 0x28: route = &keyDown_, angle = 270; break;
    default: return false;
  }
  if (route->empty() || handler == nullptr) return false;
  // A copy: the move may tear this control down.
  const std::string copy = *route;
  handler->MoveFocus(GetRelatedObject(this, neighbourScope_), copy, angle);
  return true;
}

bool Control::HasLabel(const std::string& name) { return GetClass() != nullptr && GetClass()->HasMotion(name); }

bool Control::CanTestHover() {
  if (GetInputOwner() == nullptr) return false;
  ScriptSystemServices& services = GetScriptSystemServices();
  if (services.IsMouseCaptured()) return false;
  if (!services.IsWindowActive() && services.IsAutoPause()) return false;
  return !IsCursorAutoHidden();
}

std::string Control::PathAt(double x, double y) {
  std::string path;
  ScriptHost* owner = Owner();
  if (owner == nullptr) return path;
  ScriptHost* input = owner->GetInputHost();
  if (input == nullptr || input->GetWindowState().pointerOff) return path;
  DecorObject* root = input->GetRootDecor();
  if (root == nullptr || !root->HitTestPath(x, y, path)) return std::string();
  // The path found is relative to the root decor; the controls compare
  // full paths.
  const std::string rootPath = root->GetFullPath();
  if (!rootPath.empty()) path = rootPath + "/" + path;
  return path;
}

std::string Control::PathAtCursor() {
  int32_t x = 0, y = 0;
  GetCursorPosition(&x, &y);
  return PathAt(x, y);
}

void Control::CaptureMouse() { GetScriptSystemServices().CaptureMouse(); }
void Control::ReleaseMouse() { GetScriptSystemServices().ReleaseMouse(); }

namespace {
ControlEventObserver& Observer() {
  static ControlEventObserver observer;
  return observer;
}
}  // namespace

void SetControlEventObserver(ControlEventObserver observer) { Observer() = std::move(observer); }

void ReportControlEvent(Decor& control, const CommandValue& event) {
  if (Observer()) Observer()(control, event);
}

bool IsButtonDownMessage(uint32_t message) {
  return message == msg::LButtonDown || message == msg::RButtonDown || message == msg::MButtonDown;
}

bool IsButtonUpMessage(uint32_t message) {
  return message == msg::LButtonUp || message == msg::RButtonUp || message == msg::MButtonUp;
}

void InverseMapPoint(const Transform2D& t, double& x, double& y) {
  if (t.translate_only) {
    x -= t.TranslateX();
    y -= t.TranslateY();
    return;
  }
  Matrix3 inv;
  inv.Invert(t.matrix);
  const double ox = x * inv.m00 + y * inv.m10 + inv.m20;
  const double oy = x * inv.m01 + y * inv.m11 + inv.m21;
  x = ox;
  y = oy;
}

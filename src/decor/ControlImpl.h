/*
 * Ties a control to its screen's key handler and group manager, and finds which decor lies under a
 * point. Register looks both up through the owner and remembers where it joined; Unregister works
 * from those remembered pointers alone and may be called repeatedly. Set-up and script loading
 * join after the base has done its part, while teardown, disposal and unloading leave before it.
 * The path helpers go through the input host's root decor and return full paths, which controls
 * compare with their own.
 */
#pragma once
// The member definitions of ControlOf<Base> (Control.h), included by the
// files that instantiate it for a base.

#include "decor/Control.h"
#include "decor/DecorConstruction.h"
#include "decor/DecorPath.h"
#include "decor/InputServices.h"
#include "script/vm/ScriptServices.h"

// The registration members are left out on purpose and stay null: the handlers do not know the
// copy until its own Setup or LoadScripts registers it.
template <class Base>
ControlOf<Base>::ControlOf(const ControlOf& other)
    : Base(other),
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

template <class Base>
ControlOf<Base>::~ControlOf() { Unregister(); }

template <class Base>
FocusKeyHandler* ControlOf<Base>::KeyHandler() {
  ScriptHost* owner = this->Owner();
  // The cast gives null for a host without a handler as well as for a handler of another type.
  return owner != nullptr ? dynamic_cast<FocusKeyHandler*>(owner->GetFocusKeyHandler()) : nullptr;
}

template <class Base>
FocusManager* ControlOf<Base>::GroupManager() {
  ScriptHost* owner = this->Owner();
  return owner != nullptr ? dynamic_cast<FocusManager*>(owner->GetFocusManager()) : nullptr;
}

template <class Base>
void ControlOf<Base>::Register() {
  if (this->Owner() == nullptr) return;
  // Setup and LoadScripts both come here, so leaving first keeps the control from being entered
  // twice.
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
    // Kept apart from groups_, which SetGroups can change on a control that is not created;
    // Unregister must name the groups that were really joined.
    registeredWith_ = groups_;
  }
}

template <class Base>
void ControlOf<Base>::Unregister() {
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

template <class Base>
void ControlOf<Base>::SetGroups(const std::string& groups) {
  if (this->IsCreated() && registeredGroups_ != nullptr) {
    // Only the group manager is left and joined again here. A full Unregister would also leave the
    // key handler and lose the place there.
    FocusManager* manager = registeredGroups_;
    if (registeredWith_.empty()) {
      manager->RemoveControl(this);
    } else {
      manager->RemoveFromGroup(registeredWith_, this);
    }
    groups_ = groups;
    if (groups_.empty()) {
      manager->AddControl(this);
      // A control without groups has no group whose turn could activate it, so an earlier
      // Deactivate is undone here.
      Activate();
    } else {
      manager->AddToGroup(groups_, this);
    }
    registeredWith_ = groups_;
    return;
  }
  groups_ = groups;
}

template <class Base>
void ControlOf<Base>::SetNeighbours(const std::string& left, const std::string& right, const std::string& up,
                            const std::string& down) {
  keyLeft_ = left;
  keyRight_ = right;
  keyUp_ = up;
  keyDown_ = down;
}

template <class Base>
void ControlOf<Base>::Setup() {
  Base::Setup();
  Register();
}

template <class Base>
void ControlOf<Base>::Teardown() {
  Unregister();
  Base::Teardown();
}

template <class Base>
void ControlOf<Base>::Dispose() {
  // A second call finds the control no longer created and does nothing.
  if (!this->IsCreated()) return;
  Unregister();
  Base::Dispose();
}

template <class Base>
void ControlOf<Base>::LoadScripts() {
  Base::LoadScripts();
  Register();
}

template <class Base>
void ControlOf<Base>::UnloadScripts() {
  Unregister();
  Base::UnloadScripts();
}

template <class Base>
bool ControlOf<Base>::CanFocus() { return tabStop_ && this->IsEffectivelyVisible() && !this->IsLocked() && !inactive_; }

template <class Base>
bool ControlOf<Base>::MoveByNeighbour(FocusKeyHandler* handler, int32_t key) {
  const std::string* route = nullptr;
  int32_t angle = 0;
  // The angles are in degrees, counter-clockwise from the right: right 0, up 90, left 180, down
  // 270.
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
  handler->MoveFocus(this->GetRelatedObject(this, neighbourScope_), copy, angle);
  // The key counts as used whether or not the move found a target; no member is read after the
  // move.
  return true;
}

template <class Base>
bool ControlOf<Base>::CanTestHover() {
  if (this->GetInputOwner() == nullptr) return false;
  ScriptSystemServices& services = GetScriptSystemServices();
  // A pressed button holds the capture, so no control changes its hover state until the press
  // ends.
  if (services.IsMouseCaptured()) return false;
  if (!services.IsWindowActive() && services.IsAutoPause()) return false;
  return !IsCursorAutoHidden();
}

template <class Base>
std::string ControlOf<Base>::PathAt(double x, double y) {
  std::string path;
  ScriptHost* owner = this->Owner();
  if (owner == nullptr) return path;
  ScriptHost* input = owner->GetInputHost();
  if (input == nullptr || input->GetWindowState().pointerOff) return path;
  DecorObject* root = input->GetRootDecor();
  // Returns a new empty string, because a failed search may have left part of a path behind.
  if (root == nullptr || !root->HitTestPath(x, y, path)) return std::string();
  // The path found is relative to the root decor; the controls compare
  // full paths.
  const std::string rootPath = root->GetFullPath();
  // With a root at "Main" and a hit at "Menu/Ok" the result is "Main/Menu/Ok"; an empty root path
  // adds no leading slash.
  if (!rootPath.empty()) path = rootPath + "/" + path;
  return path;
}

template <class Base>
std::string ControlOf<Base>::PathAtCursor() {
  int32_t x = 0, y = 0;
  GetCursorPosition(&x, &y);
  return PathAt(x, y);
}

template <class Base>
void ControlOf<Base>::DescribeConstruction(DecorConstruction& out) const {
  Base::DescribeConstruction(out);
  out.arguments.Flag("tab_stop", tabStop_ != 0).Int("tab_order", tabOrder_);
  if (!this->Is3D()) {
    out.settings.Text("key_left", keyLeft_).Text("key_right", keyRight_).Text("key_up", keyUp_)
        .Text("key_down", keyDown_);
  }
  out.settings.Text("group", groups_);
}

template <class Base>
void ControlOf<Base>::CaptureMouse() {
  // Captures are counted, so each call needs one ReleaseMouse; ButtonOf pairs them through
  // pressed_.
  GetScriptSystemServices().CaptureMouse();
}

template <class Base>
void ControlOf<Base>::ReleaseMouse() {
  GetScriptSystemServices().ReleaseMouse();
}

#pragma once
// The scripted 3D decors: the 2D script object, control and button over a
// 3D node instead of a Node, built from the same templates (ScriptObject,
// ConfigAwareObject, ControlOf, ButtonOf), so they behave as their 2D
// counterparts operation for operation.
//
// Object3D (type id 2007): a Node3D running a script class of its own; its
// reports carry the source id 20135; its scripts reach the 3D decor query
// functions (DecorFunctions3D); "Silent" and "UnSilent" set and clear its
// silent flag. ConfigAwareObject3D (2007) also turns the settings-changed
// window message into "OnConfig_Changed". Control3D (2012) takes the
// keyboard focus: keyboard-focusable is its tab stop, its priority its
// place in the key-handler list, its focus position the projected origin of
// its scene node. Button3D (2013) is the push button, made by
// Create3DButton.

#include <cstdint>
#include <string>

#include "core/Path.h"
#include "decor/Button.h"
#include "decor/Control.h"
#include "decor/ObjectDecor.h"
#include "decor/ScriptObject.h"
#include "render3d/Node3D.h"
#include "script/values/CommandValue.h"

const ScriptObjectKind& Object3DKind();

class Object3D : public ScriptObject<Node3D> {
 public:
  Object3D(const Path& script, const CommandValue& classCommand)
      : ScriptObject<Node3D>(Object3DKind(), script, classCommand) {}
  Object3D(const Object3D& other) = default;

  Decor* Clone() const override { return new Object3D(*this); }
  int32_t GetTypeId() const override { return kTypeObject3D; }
  using Node3D::GetPosition;
};

class ConfigAwareObject3D : public ConfigAwareObject<Object3D> {
 public:
  using ConfigAwareObject<Object3D>::ConfigAwareObject;
  ConfigAwareObject3D(const ConfigAwareObject3D& other) = default;
  Decor* Clone() const override { return new ConfigAwareObject3D(*this); }
};

class Control3D : public ControlOf<ConfigAwareObject3D> {
 public:
  Control3D(const Path& script, const CommandValue& classCommand, bool keyboardFocusable, int32_t priority)
      : ControlOf<ConfigAwareObject3D>(keyboardFocusable, static_cast<uint32_t>(priority), script, classCommand) {}
  Control3D(const Control3D& other) = default;

  Decor* Clone() const override { return new Control3D(*this); }
  int32_t GetTypeId() const override { return kTypeControl3D; }
  // The control groups (comma-separated names), as those of the 2D
  // controls.
  void SetControlGroup(const std::string& groups) { SetGroups(groups); }
  // The x and y of the scene node's projected origin; (0, 0) without a
  // scene node.
  void GetPosition(double* x, double* y) override;
  using Node3D::GetPosition;
};

class Button3D : public ButtonOf<Control3D> {
 public:
  Button3D(const Path& script, const CommandValue& classCommand, bool keyboardFocusable, int32_t priority,
           int32_t repeatDelay, int32_t repeatInterval)
      : ButtonOf<Control3D>(repeatDelay, repeatInterval, script, classCommand, keyboardFocusable, priority) {}
  Button3D(const Button3D& other) = default;

  Decor* Clone() const override { return new Button3D(*this); }
  int32_t GetTypeId() const override { return kTypeButton3D; }
  // As the 2D button's, and a focused button takes the keyboard focus back.
  void Resume() override;
  using Node3D::GetPosition;
  using Control3D::GetPosition;
};

extern template class ControlOf<ConfigAwareObject3D>;
extern template class ButtonOf<Control3D>;

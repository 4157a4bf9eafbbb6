/*
 * Ties a script decor's life to a place in its owner's listener list, so that a settings change
 * reaches the script as an event. Setup and Resume register the member listener; the ways out
 * remove it before the base class does its part.
 */
#include "decor/ObjectDecor.h"

ObjectDecor::ObjectDecor(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand)
    : ObjectBase(x, y, depth, script, classCommand) {}

// The copy takes the priority but not the registration; it registers itself when it is set up.
ObjectDecor::ObjectDecor(const ObjectDecor& other) : ObjectBase(other), priority_(other.priority_) {}

// The list holds the address of a member, which must be gone from it before the object is.
ObjectDecor::~ObjectDecor() { Unregister(); }

void ObjectDecor::Register() {
  ScriptHost* owner = Owner();
  // A changed owner passes this test, and the listener then moves from the old list to the new
  // one.
  if (owner == nullptr || registeredWith_ == owner) return;
  Unregister();
  owner->AddMessageListener(&listener_, priority_);
  registeredWith_ = owner;
}

void ObjectDecor::Unregister() {
  if (registeredWith_ == nullptr) return;
  registeredWith_->RemoveMessageListener(&listener_);
  registeredWith_ = nullptr;
}

void ObjectDecor::Setup() {
  ObjectBase::Setup();
  Register();
}

void ObjectDecor::Resume() {
  Decor::Resume();
  Register();
}

void ObjectDecor::Teardown() {
  Unregister();
  ObjectBase::Teardown();
}

void ObjectDecor::Suspend() {
  Unregister();
  ObjectBase::Suspend();
}

void ObjectDecor::Dispose() {
  if (!IsCreated()) return;
  Unregister();
  ObjectBase::Dispose();
}

int32_t ObjectDecor::ConfigListener::OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  return decor_.OnWindowMessage(window, message, wParam, lParam);
}

int32_t ObjectDecor::OnWindowMessage(WindowHandle, uint32_t message, WParam, LParam) {
  // The change code and value stay behind; the message goes on to the
  // listeners after this one.
  if (message == platform::msg::ConfigChanged) OnMessage(CommandValue("OnConfig_Changed"));
  return 0;
}

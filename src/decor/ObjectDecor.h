#pragma once
// ConfigAwareObject<Base>: a scriptable object (2D or 3D) that also hears
// the settings-changed window message through its owner's listener list and
// turns it into the script event "OnConfig_Changed". The listener is
// registered while the decor is set up and not suspended.
//
// ObjectDecor: the one over ObjectBase, the decor the script command
// CreateObject makes.

#include <cstdint>

#include "core/MessageListener.h"
#include "decor/ObjectBase.h"
#include "platform/WindowMessages.h"

template <class Base>
class ConfigAwareObject : public Base {
 public:
  using Base::Base;
  ConfigAwareObject(const ConfigAwareObject& other) : Base(other), priority_(other.priority_) {}
  ~ConfigAwareObject() override { Unregister(); }

  void Setup() override {
    Base::Setup();
    Register();
  }
  void Teardown() override {
    Unregister();
    Base::Teardown();
  }
  void Dispose() override {
    if (!this->IsCreated()) return;
    Unregister();
    Base::Dispose();
  }
  void Suspend() override {
    Unregister();
    Base::Suspend();
  }
  void Resume() override {
    Decor::Resume();
    Register();
  }

  // What the object's window-message listener does: the settings-changed
  // message becomes "OnConfig_Changed"; the answer is 0, so the message
  // goes on to the listeners after this one (its change code and value stay
  // behind). The controls put their own handling in front.
  virtual int32_t OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    (void)window, (void)wParam, (void)lParam;
    if (message == platform::msg::ConfigChanged) this->OnMessage(CommandValue("OnConfig_Changed"));
    return 0;
  }

  int32_t GetListenerPriority() const { return priority_; }
  MessageListener& Listener() { return listener_; }

 private:
  class ConfigListener : public MessageListener {
   public:
    explicit ConfigListener(ConfigAwareObject& decor) : decor_(decor) {}
    int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override {
      return decor_.OnWindowMessage(window, message, wParam, lParam);
    }

   private:
    ConfigAwareObject& decor_;
  };

  void Register() {
    ScriptHost* owner = this->Owner();
    if (owner == nullptr || registeredWith_ == owner) return;
    Unregister();
    owner->AddMessageListener(&listener_, priority_);
    registeredWith_ = owner;
  }
  void Unregister() {
    if (registeredWith_ == nullptr) return;
    registeredWith_->RemoveMessageListener(&listener_);
    registeredWith_ = nullptr;
  }

  ConfigListener listener_{*this};
  int32_t priority_ = 0;
  // The host the listener is registered with (null while it is not), so
  // that a resume without a suspend never registers it twice.
  ScriptHost* registeredWith_ = nullptr;
};

class ObjectDecor : public ConfigAwareObject<ObjectBase> {
 public:
  using ConfigAwareObject<ObjectBase>::ConfigAwareObject;
  ObjectDecor(const ObjectDecor& other) = default;
  Decor* Clone() const override { return new ObjectDecor(*this); }
};

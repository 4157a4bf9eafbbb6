#pragma once
// ObjectDecor: the decor the script command CreateObject makes. An
// ObjectBase that also hears the settings-changed window message through
// its owner's listener list and turns it into the script event
// "OnConfig_Changed". The listener is registered while the decor is set up
// and not suspended.

#include <cstdint>

#include "core/MessageListener.h"
#include "decor/ObjectBase.h"

class ObjectDecor : public ObjectBase {
 public:
  ObjectDecor(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand);
  ObjectDecor(const ObjectDecor& other);
  ~ObjectDecor() override;

  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  Decor* Clone() const override { return new ObjectDecor(*this); }
  void Suspend() override;
  void Resume() override;

  // What the object's window-message listener does: the settings-changed
  // message becomes "OnConfig_Changed"; the answer is 0. The controls put
  // their own handling in front.
  virtual int32_t OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

  int32_t GetListenerPriority() const { return priority_; }
  MessageListener& Listener() { return listener_; }

 private:
  class ConfigListener : public MessageListener {
   public:
    explicit ConfigListener(ObjectDecor& decor) : decor_(decor) {}
    int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

   private:
    ObjectDecor& decor_;
  };
  void Register();
  void Unregister();

  ConfigListener listener_{*this};
  int32_t priority_ = 0;
  // The host the listener is registered with (null while it is not), so
  // that a resume without a suspend never registers it twice.
  ScriptHost* registeredWith_ = nullptr;
};

#pragma once
// Window-message receivers and their priority-ordered list.

#include <cstdint>
#include <list>

#include "core/AppRegistry.h"
#include "platform/Window.h"
#include "platform/WindowMessages.h"

// The handle every listener receives is the program's window (a
// platform::Window behind the opaque WindowHandle of the registry).
inline platform::Window* ToWindow(WindowHandle handle) { return static_cast<platform::Window*>(handle); }
using WParam = platform::WParam;
using LParam = platform::LParam;

class MessageListener {
 public:
  // Non-zero: the message was consumed, and the result is the window's answer.
  virtual int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam,
                            LParam lParam) = 0;
  virtual ~MessageListener() = default;
};

// Listeners in descending priority; equal priorities keep their order of
// arrival. Removal while a dispatch runs (also from inside a listener) only
// marks the entry; it is freed when the outermost dispatch ends.
class MessageListenerList : public MessageListener {
 public:
  MessageListenerList() = default;
  ~MessageListenerList() override = default;
  MessageListenerList(const MessageListenerList&) = delete;
  MessageListenerList& operator=(const MessageListenerList&) = delete;

  void Add(MessageListener* listener, int32_t priority);
  void Remove(MessageListener* listener);
  void Clear();
  int32_t Dispatch(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override {
    return Dispatch(window, message, wParam, lParam);
  }
  void Purge();

  // Live entries (dead ones waiting for the purge are not counted).
  size_t Count() const;
  // All entries, dead ones included (for tests of the deferred purge).
  size_t EntryCount() const { return entries_.size(); }
  int32_t Depth() const { return depth_; }

 private:
  struct Entry {
    bool alive;
    MessageListener* listener;
    int32_t priority;
  };
  std::list<Entry> entries_;
  int32_t depth_ = 0;
  bool purgePending_ = false;
};

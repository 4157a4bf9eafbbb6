#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/MessageListener.h"

namespace {
// A listener that logs its calls and runs an optional action.
struct Probe : MessageListener {
  std::string name;
  std::vector<std::string>* log;
  int32_t answer = 0;
  std::function<void()> action;
  Probe(std::string n, std::vector<std::string>* l, int32_t a = 0) : name(std::move(n)), log(l), answer(a) {}
  int32_t OnMessage(WindowHandle, uint32_t message, WParam, LParam) override {
    log->push_back(name + ":" + std::to_string(message));
    if (action) action();
    return answer;
  }
};
}  // namespace

TEST(MessageListenerList, PriorityThenArrivalOrder) {
  std::vector<std::string> log;
  Probe a("a", &log), b("b", &log), c("c", &log), d("d", &log);
  MessageListenerList list;
  list.Add(&a, 0);
  list.Add(&b, 0);
  list.Add(&c, 5);   // higher priority, later: first
  list.Add(&d, -1);  // lower: last
  EXPECT_EQ(list.Dispatch(nullptr, 7, 0, 0), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"c:7", "a:7", "b:7", "d:7"}));
}

TEST(MessageListenerList, FirstNonZeroEndsTheWalk) {
  std::vector<std::string> log;
  Probe a("a", &log), b("b", &log, 42), c("c", &log);
  MessageListenerList list;
  list.Add(&a, 0);
  list.Add(&b, 0);
  list.Add(&c, 0);
  EXPECT_EQ(list.Dispatch(nullptr, 1, 0, 0), 42);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1"}));
  MessageListenerList empty;
  EXPECT_EQ(empty.Dispatch(nullptr, 1, 0, 0), 0);
}

TEST(MessageListenerList, RemovalDuringDispatchIsDeferred) {
  std::vector<std::string> log;
  MessageListenerList list;
  Probe a("a", &log), b("b", &log), c("c", &log);
  // a removes itself and c while it runs: c is not called by the running
  // dispatch, and both entries stay until the outermost dispatch ends.
  a.action = [&] {
    list.Remove(&a);
    list.Remove(&c);
    EXPECT_EQ(list.EntryCount(), 3u);
    EXPECT_EQ(list.Count(), 1u);
  };
  list.Add(&a, 0);
  list.Add(&b, 0);
  list.Add(&c, 0);
  list.Dispatch(nullptr, 1, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1"}));
  EXPECT_EQ(list.EntryCount(), 1u);
  log.clear();
  list.Dispatch(nullptr, 2, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"b:2"}));
}

TEST(MessageListenerList, NestedDispatchPurgesAtOutermostEnd) {
  std::vector<std::string> log;
  MessageListenerList list;
  Probe a("a", &log), b("b", &log);
  bool nested = false;
  a.action = [&] {
    if (nested) return;
    nested = true;
    list.Remove(&b);
    list.Dispatch(nullptr, 9, 0, 0);  // a listener sending synchronously
    EXPECT_EQ(list.EntryCount(), 2u);  // still there: outer dispatch runs
  };
  list.Add(&a, 0);
  list.Add(&b, 0);
  list.Dispatch(nullptr, 1, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "a:9"}));
  EXPECT_EQ(list.EntryCount(), 1u);
  EXPECT_EQ(list.Depth(), 0);
}

TEST(MessageListenerList, AddDuringDispatchBehindCurrentIsSeen) {
  std::vector<std::string> log;
  MessageListenerList list;
  Probe a("a", &log), late("late", &log), early("early", &log);
  a.action = [&] {
    if (log.size() == 1) {
      list.Add(&late, 0);   // lands behind a: called by this dispatch
      list.Add(&early, 9);  // lands in front: not called now
    }
  };
  list.Add(&a, 0);
  list.Dispatch(nullptr, 1, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "late:1"}));
}

TEST(MessageListenerList, RemoveUnknownAndDuplicatesAndClear) {
  std::vector<std::string> log;
  MessageListenerList list;
  Probe a("a", &log), x("x", &log);
  list.Add(&a, 0);
  list.Add(&a, 0);  // twice: two entries
  list.Remove(&x);  // not on the list: nothing changes
  EXPECT_EQ(list.Count(), 2u);
  list.Dispatch(nullptr, 1, 0, 0);
  EXPECT_EQ(log.size(), 2u);
  list.Remove(&a);  // every entry of it goes
  EXPECT_EQ(list.EntryCount(), 0u);
  list.Add(&a, 0);
  a.action = [&] { list.Clear(); };
  list.Dispatch(nullptr, 2, 0, 0);
  EXPECT_EQ(list.EntryCount(), 0u);
}

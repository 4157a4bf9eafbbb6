/*
 * Runs ApplicationBase::Run from start to finish against a headless window. TestApp overrides the
 * stages that Run calls and logs each one in steps, while its loop callback lets a test act in the
 * middle of the run, when the application is registered and the window exists. Recorder is a
 * listener that notes the messages reaching it, which shows whether a message was consumed earlier
 * or passed on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ApplicationBase.h"
#include "platform/HeadlessWindow.h"

using namespace platform;

namespace {
struct Recorder : MessageListener {
  std::vector<uint32_t> seen;
  int32_t OnMessage(WindowHandle, uint32_t m, WParam, LParam) override {
    seen.push_back(m);
    return 0;
  }
};

class TestApp : public ApplicationBase {
 public:
  std::vector<std::string> steps;
  int32_t initResult = 0;
  std::function<void()> loop;
  int32_t Configure(WindowSettings& s) override {
    // Logged before the base call, so the entry holds the settings as Run handed them in, 640x480
    // in the first test.
    steps.push_back("configure:" + std::to_string(s.width) + "x" + std::to_string(s.height));
    ApplicationBase::Configure(s);
    s.title = "Test";
    s.className = "KX_TEST";
    return 0;
  }
  int32_t Initialize() override {
    steps.push_back(GetApplication() == nullptr && GetMainWindowHandle() == nullptr ? "init:unregistered"
                                                                                    : "init:registered");
    // The window already exists at this stage but must stay hidden until initialization has
    // succeeded.
    EXPECT_FALSE(ToWindow(GetMainWindow().Handle())->IsVisible());
    return initResult;
  }
  void RunLoop() override {
    steps.push_back(GetApplication() == this ? "loop:registered" : "loop:?");
    if (loop) loop();
  }
  int32_t Shutdown() override {
    steps.push_back("shutdown");
    return 0;
  }
};
}  // namespace

TEST(ApplicationBase, RunsTheFixedSequence) {
  TestApp app;
  Recorder after;
  app.loop = [&] {
    HeadlessWindow* w = static_cast<HeadlessWindow*>(app.GetMainWindow().Window());
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(w->Title(), "Test");
    AddWindowMessageListener(&after, 0);
    // WM_CLOSE: the base QueryClose lets the run end; the window stays.
    EXPECT_EQ(w->Send(msg::Close), 1);
    EXPECT_FALSE(app.IsRunning());
    EXPECT_TRUE(w->IsVisible());
    // Nothing is queued, because a close, unlike a destroy, posts no quit message.
    EXPECT_FALSE(PumpMessages());
    RemoveWindowMessageListener(&after);
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.steps, (std::vector<std::string>{"configure:640x480", "init:unregistered",
                                                 "loop:registered", "shutdown"}));
  // The application (listening before the later listener) consumed WM_CLOSE.
  EXPECT_TRUE(after.seen.empty());
  EXPECT_EQ(GetApplication(), nullptr);
  EXPECT_EQ(GetMainWindowHandle(), nullptr);
}

TEST(ApplicationBase, DestroyPostsQuitDeliveredByThePump) {
  TestApp app;
  Recorder rec;
  app.loop = [&] {
    AddWindowMessageListener(&rec, 0);
    Window* w = app.GetMainWindow().Window();
    w->Send(msg::Destroy);
    // Only Destroy arrives during Send; the quit message waits in the queue for the pump.
    EXPECT_TRUE(rec.seen.size() == 1 && rec.seen[0] == msg::Destroy);
    EXPECT_TRUE(PumpMessages());  // the quit message is dispatched like any other
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[1], msg::Quit);
    RemoveWindowMessageListener(&rec);
  };
  EXPECT_EQ(app.Run(), 0);
}

TEST(ApplicationBase, FailedInitializeStopsBeforeShowing) {
  TestApp app;
  app.initResult = 5;
  // Run reports its own code 3, not the 5 that Initialize returned.
  EXPECT_EQ(app.Run(), 3);
  EXPECT_FALSE(app.GetMainWindow().Window()->IsVisible());
  EXPECT_EQ(GetApplication(), nullptr);
  // Configure and Initialize only: after the failure neither the loop nor Shutdown is called.
  EXPECT_EQ(app.steps.size(), 2u);
}

TEST(ApplicationBase, ExceptionFromTheLoopForgetsTheApplication) {
  TestApp app;
  app.loop = [] { throw 7; };
  EXPECT_THROW(app.Run(), int);
  EXPECT_EQ(GetApplication(), nullptr);
}

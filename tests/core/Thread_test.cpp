// Thread: start, stop, run here, and the bounded stop of a thread that does
// not end.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Thread.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"

namespace {

// Counts until asked to stop.
class Counter : public Thread {
 public:
  // Stopping here, in the derived destructor, ends the work while passes and sawKeepGoing still
  // exist. By the time a base destructor runs, the members Run uses are gone.
  ~Counter() override { Stop(); }
  std::atomic<int> passes{0};
  std::atomic<bool> sawKeepGoing{false};

 protected:
  void Run() override {
    while (ShouldContinue()) {
      sawKeepGoing = true;
      ++passes;
      platform::WallSleepMs(1);
    }
  }
};

// Ignores ShouldContinue until released.
class Stubborn : public Thread {
 public:
  ~Stubborn() override {
    // The flag has to be raised before Stop, because Run looks at nothing else. In the other order
    // Stop would wait for a loop that cannot end.
    release = true;
    Stop();
  }
  std::atomic<bool> release{false};

 protected:
  void Run() override {
    while (!release) platform::WallSleepMs(1);
  }
};

// Finishes by itself.
class OneShot : public Thread {
 public:
  ~OneShot() override { Stop(); }
  std::atomic<int> runs{0};
  // Plain bools, unlike runs: the tests read them only after IsRunning has turned false or RunHere
  // has returned.
  bool runningInside = false;
  bool continueInside = false;

 protected:
  void Run() override {
    runningInside = IsRunning();
    continueInside = ShouldContinue();
    ++runs;
  }
};

TEST(Thread, StopOfAThreadNeverStartedReturnsAtOnce) {
  Counter c;
  EXPECT_FALSE(c.IsRunning());
  // Each helper's destructor calls Stop whether or not Start was called, so having no thread must
  // count as success.
  EXPECT_EQ(c.Stop(), Thread::kOk);
  EXPECT_FALSE(c.ShouldContinue());
}

TEST(Thread, StartRunsUntilStopped) {
  Counter c;
  EXPECT_EQ(c.Start(Thread::kPriorityBelowNormal), Thread::kOk);
  EXPECT_TRUE(c.IsRunning());
  EXPECT_NE(c.ThreadId(), 0u);
  EXPECT_NE(c.ThreadId(), platform::CurrentThreadId());
  while (c.passes < 3) platform::WallSleepMs(1);
  EXPECT_EQ(c.Stop(), Thread::kOk);
  EXPECT_FALSE(c.IsRunning());
  EXPECT_FALSE(c.ShouldContinue());
  // Read after Stop has returned. A loop that was still alive would add a pass about every
  // millisecond, so the 5 ms sleep would show it.
  int after = c.passes;
  platform::WallSleepMs(5);
  EXPECT_EQ(c.passes, after);  // it really ended

  // Start again after a stop; a second Start stops the first thread.
  EXPECT_EQ(c.Start(), Thread::kOk);
  while (c.passes == after) platform::WallSleepMs(1);
  EXPECT_EQ(c.Start(), Thread::kOk);
  EXPECT_TRUE(c.IsRunning());
  // ShouldContinue turns false at once, though the thread may still be in its last sleep; the Stop
  // that follows does the waiting.
  c.RequestStop();  // does not wait
  EXPECT_FALSE(c.ShouldContinue());
  EXPECT_EQ(c.Stop(), Thread::kOk);
}

TEST(Thread, WorkThatEndsByItselfClearsTheFlags) {
  OneShot o;
  o.Start();
  while (o.IsRunning()) platform::WallSleepMs(1);
  EXPECT_EQ(o.runs, 1);
  EXPECT_TRUE(o.runningInside);
  EXPECT_TRUE(o.continueInside);
  EXPECT_FALSE(o.ShouldContinue());
  EXPECT_EQ(o.Stop(), Thread::kOk);
  o.Start();
  // OneShot never looks at ShouldContinue inside a loop, so even an immediate Stop must let the
  // started work finish. That is why runs is 2 afterwards.
  EXPECT_EQ(o.Stop(), Thread::kOk);
  EXPECT_EQ(o.runs, 2);
}

TEST(Thread, RunHereUsesTheCallingThread) {
  OneShot o;
  // Run has finished when RunHere returns, so no wait loop is needed. The flags must be true
  // during the work and false again after it, as with a real thread.
  EXPECT_EQ(o.RunHere(), Thread::kOk);
  EXPECT_EQ(o.runs, 1);
  EXPECT_TRUE(o.runningInside);
  EXPECT_TRUE(o.continueInside);
  EXPECT_FALSE(o.IsRunning());
  EXPECT_FALSE(o.ShouldContinue());
}

TEST(Thread, StopIsBoundedAndReportsAThreadThatDoesNotEnd) {
  Stubborn s;
  // Stubborn ignores the request, so each Stop below uses up its 50 ms; a short limit keeps the
  // test quick.
  s.SetStopTimeoutMs(50);
  s.Start();
  EXPECT_EQ(s.Stop(), Thread::kStopTimedOut);
  EXPECT_TRUE(s.IsRunning());  // still there, and Stop may be tried again
  EXPECT_EQ(s.Stop(), Thread::kStopTimedOut);

  // Starting again while the old thread will not end is a fatal error, not
  // a second thread on the same object.
  platform::ClearRecordedBoxes();
  EXPECT_THROW(s.Start(), CException_Internal);
  std::vector<std::string> boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix of
  // the box text.
  EXPECT_EQ(boxes[0].rfind("Sorvane - System Error|", 0), 0u);
  EXPECT_NE(boxes[0].find("Code: KX05-1.0-10210-"), std::string::npos);
  ResetErrorFlagsForTesting();

  s.release = true;
  // Run polls release every millisecond, so the thread ends well inside the same 50 ms limit.
  EXPECT_EQ(s.Stop(), Thread::kOk);
  EXPECT_FALSE(s.IsRunning());
}

TEST(Thread, StopFromTheWorkItselfDoesNotWaitForItself) {
  class SelfStopper : public Thread {
   public:
    ~SelfStopper() override { Stop(); }
    // The wait loop below runs while this is negative, so -1 means that the inner Stop has not
    // returned yet.
    std::atomic<int> result{-1};

   protected:
    void Run() override { result = Stop(); }
  } t;
  // A Stop that waited for its own thread would hang for these ten seconds and then fail to return
  // kOk.
  t.SetStopTimeoutMs(10000);
  t.Start();
  while (t.result < 0) platform::WallSleepMs(1);
  EXPECT_EQ(t.result, Thread::kOk);
  EXPECT_EQ(t.Stop(), Thread::kOk);
}

TEST(Thread, InvalidPriorityIsFatal) {
  platform::ClearRecordedBoxes();
  {
    Counter c;
    EXPECT_THROW(c.Start(7), CException_Internal);
    std::vector<std::string> boxes = platform::RecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("スレッドの優先レベルの設定に失敗しました"), std::string::npos);
    EXPECT_NE(boxes[0].find("Code: KX05-1.0-10210-58 [00000016]"), std::string::npos);  // EINVAL
  }  // the thread made before the failure is stopped by the destructor
  ResetErrorFlagsForTesting();
}

TEST(ThreadDeathTest, DestroyingAThreadThatWillNotStopEndsTheProgram) {
  // This style runs the test program afresh for the child instead of only forking it, which
  // matters in a process that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        class Forever : public Thread {
         protected:
          // Forever has no destructor that calls Stop, unlike the helpers above, so the deletion
          // reaches the base destructor with the thread still running.
          void Run() override {
            for (;;) platform::WallSleepMs(5);
          }
        };
        auto* f = new Forever;
        f->SetStopTimeoutMs(20);
        f->Start();
        delete f;
      },
      "");
}

TEST(PlatformThread, PrioritiesAndBoundedJoin) {
  // Static, so that the lambda can use it without a capture; only a captureless lambda converts to
  // a plain function pointer. The reset below covers a repeated run in one process.
  static std::atomic<bool> go{false};
  go = false;
  uint32_t err = 0;
  platform::NativeThread* t = platform::StartThread(
      [](void*) {
        while (!go) platform::WallSleepMs(1);
      },
      nullptr, err);
  ASSERT_NE(t, nullptr);
  for (int p : {platform::kThreadPriorityIdle, platform::kThreadPriorityLowest,
                platform::kThreadPriorityBelowNormal, platform::kThreadPriorityNormal,
                platform::kThreadPriorityAboveNormal, platform::kThreadPriorityHighest,
                platform::kThreadPriorityTimeCritical}) {
    EXPECT_TRUE(platform::SetThreadPriority(t, p, err)) << p << " " << err;
  }
  EXPECT_FALSE(platform::SetThreadPriority(t, 3, err));
  EXPECT_FALSE(platform::HasThreadEnded(t));
  // The thread still waits for go, so the short join must give up and leave t fit for the second
  // join below.
  EXPECT_FALSE(platform::JoinThread(t, 10));
  go = true;
  EXPECT_TRUE(platform::JoinThread(t, 5000));
}

}  // namespace

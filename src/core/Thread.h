#pragma once
// Work on a thread of its own. A subclass implements Run(), which polls
// ShouldContinue() and returns when it is false.
//
// The two flags are atomics shared by the owner and the worker. Stopping is
// bounded: Stop() waits up to StopTimeoutMs() of wall time and answers
// kStopTimedOut when the work does not return, instead of waiting forever.
// A subclass whose Run() uses its own members must call Stop() in its own
// destructor, before those members go away.

#include <atomic>
#include <cstdint>

namespace platform {
struct NativeThread;
}

class Thread {
 public:
  // Results of Start and Stop.
  enum : int { kOk = 0, kStopTimedOut = 1 };
  // The classic priority levels (platform::ThreadPriority).
  enum : int {
    kPriorityIdle = -15,
    kPriorityLowest = -2,
    kPriorityBelowNormal = -1,
    kPriorityNormal = 0,
    kPriorityAboveNormal = 1,
    kPriorityHighest = 2,
    kPriorityTimeCritical = 15,
  };
  static constexpr uint32_t kDefaultStopTimeoutMs = 5000;

  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Stops the thread. When it does not stop in time the program cannot free
  // it safely: the fatal "System Error" box is shown and the program ends.
  virtual ~Thread();

  // Stops a running thread first, then runs Run() on a new thread. A thread
  // that cannot be created or given its priority ends the program through
  // the fatal "System Error" box; so does a previous thread that does not
  // stop. Returns kOk.
  virtual int Start(int priority = kPriorityNormal);
  // Clears keep-going and waits for the work to return: kOk, or
  // kStopTimedOut after StopTimeoutMs() (the thread is left running and a
  // later Stop may wait again). Called from the worker itself it only asks
  // the work to end.
  virtual int Stop();
  // Runs the work on the calling thread.
  virtual int RunHere();
  virtual bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  virtual bool ShouldContinue() const { return keepGoing_.load(std::memory_order_acquire); }
  virtual void RequestStop() { keepGoing_.store(false, std::memory_order_release); }

  uint32_t ThreadId() const { return threadId_; }
  uint32_t StopTimeoutMs() const { return stopTimeoutMs_; }
  void SetStopTimeoutMs(uint32_t ms) { stopTimeoutMs_ = ms; }

 protected:
  virtual void Run() = 0;

 private:
  static void Entry(void* self);

  std::atomic<bool> running_{false};
  std::atomic<bool> keepGoing_{false};
  uint32_t threadId_ = 0;
  platform::NativeThread* handle_ = nullptr;
  uint32_t stopTimeoutMs_ = kDefaultStopTimeoutMs;
};

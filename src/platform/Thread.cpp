/*
 * Runs a plain function on a std::thread and keeps a heap record that the starter and the new
 * thread share under one mutex and condition variable. StartThread returns only after the thread
 * has stored its kernel id, so ThreadId and SetThreadPriority read it without the lock. The thread
 * flags its own end, which lets JoinThread give up after a timeout, as std::thread::join cannot. A
 * successful JoinThread frees the record, so it must be the last call on that pointer.
 */
#include "platform/Thread.h"

#include <errno.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

struct NativeThread {
  void (*entry)(void*) = nullptr;
  void* arg = nullptr;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool ended = false;
  uint32_t tid = 0;
};

namespace {
uint32_t SystemThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void ThreadMain(NativeThread* t) {
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    t->tid = SystemThreadId();
    t->started = true;
  }
  t->changed.notify_all();
  t->entry(t->arg);
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    t->ended = true;
  }
  t->changed.notify_all();
}

// Nice values run opposite to the levels: AboveNormal (1) becomes -5, Lowest (-2) becomes 10.
int NiceForPriority(int priority, bool& valid) {
  valid = true;
  switch (priority) {
    case kThreadPriorityIdle: return 19;
    case kThreadPriorityLowest: return 10;
    case kThreadPriorityBelowNormal: return 5;
    case kThreadPriorityNormal: return 0;
    case kThreadPriorityAboveNormal: return -5;
    case kThreadPriorityHighest: return -10;
    case kThreadPriorityTimeCritical: return -20;
    default: valid = false; return 0;
  }
}
}  // namespace

NativeThread* StartThread(void (*entry)(void*), void* arg, uint32_t& errorCode) {
  errorCode = 0;
  auto* t = new NativeThread;
  t->entry = entry;
  t->arg = arg;
  try {
    t->thread = std::thread(ThreadMain, t);
  } catch (const std::system_error& e) {
    errorCode = static_cast<uint32_t>(e.code().value());
    // No thread was created, so t->thread is not joinable and its destructor does not terminate
    // the program.
    delete t;
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(t->mutex);
  // The flag is tested before sleeping, so a notify sent before this wait is not missed.
  t->changed.wait(lock, [t] { return t->started; });
  return t;
}

bool SetThreadPriority(NativeThread* thread, int priority, uint32_t& errorCode) {
  errorCode = 0;
  bool valid = false;
  int nice = NiceForPriority(priority, valid);
  if (!thread || !valid) {
    errorCode = EINVAL;
    return false;
  }
  // Linux keeps a nice value per thread, so a kernel thread id here changes that thread alone.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread->tid), nice) == 0) return true;
  int err = errno;
  if (err == EPERM || err == EACCES) return true;  // raising needs privileges: stay normal
  // The thread may already have ended and its id gone: nothing to adjust.
  if (err == ESRCH) return true;
  errorCode = static_cast<uint32_t>(err);
  return false;
}

uint32_t ThreadId(const NativeThread* thread) { return thread ? thread->tid : 0; }

uint32_t CurrentThreadId() { return SystemThreadId(); }

bool HasThreadEnded(const NativeThread* thread) {
  if (!thread) return true;
  auto* t = const_cast<NativeThread*>(thread);
  std::lock_guard<std::mutex> lock(t->mutex);
  return t->ended;
}

bool JoinThread(NativeThread* thread, uint32_t timeoutMs) {
  if (!thread) return true;
  {
    std::unique_lock<std::mutex> lock(thread->mutex);
    if (!thread->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [thread] { return thread->ended; })) {
      return false;
    }
  }
  // ThreadMain is past its last use of the object once it has returned.
  if (thread->thread.joinable()) thread->thread.join();
  delete thread;
  return true;
}

void WallSleepMs(uint32_t ms) {
  timespec ts{};
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // A signal can cut the sleep short; nanosleep then writes the time left into ts, and the loop
  // sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace platform

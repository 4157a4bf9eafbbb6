#include "core/Thread.h"

#include <exception>

#include "core/Error.h"
#include "platform/Thread.h"

namespace {
constexpr int kSourceThread = 10210;
// The Thread whose work runs on this thread, if any.
thread_local const Thread* t_current = nullptr;
}  // namespace

void Thread::Entry(void* self) {
  auto* t = static_cast<Thread*>(self);
  t_current = t;
  t->Run();
  t->keepGoing_.store(false, std::memory_order_release);
  t->running_.store(false, std::memory_order_release);
}

Thread::~Thread() {
  if (Stop() == kOk) return;
  // The work is still using this object: freeing it would let the thread
  // write into released memory, so the program ends here instead.
  try {
    ReportFatalError(kSourceThread, 90, 0, "System Error", "スレッドの終了待ちがタイムアウトしました");
  } catch (const CException&) {
  }
  std::terminate();
}

int Thread::Start(int priority) {
  if (Stop() != kOk) {
    ReportFatalError(kSourceThread, 45, 0, "System Error", "スレッドの終了待ちがタイムアウトしました");
  }
  running_.store(true, std::memory_order_release);
  keepGoing_.store(true, std::memory_order_release);
  uint32_t error = 0;
  handle_ = platform::StartThread(&Thread::Entry, this, error);
  if (!handle_) {
    running_.store(false);
    keepGoing_.store(false);
    ReportFatalError(kSourceThread, 51, error, "System Error", "スレッドの作成に失敗しました");
  }
  threadId_ = platform::ThreadId(handle_);
  if (!platform::SetThreadPriority(handle_, priority, error)) {
    // The thread was made: ask it to end before the box ends the program.
    RequestStop();
    ReportFatalError(kSourceThread, 58, error, "System Error",
                     "スレッドの優先レベルの設定に失敗しました");
  }
  return kOk;
}

int Thread::Stop() {
  keepGoing_.store(false, std::memory_order_release);
  // Asked by the work itself: it ends when Run returns.
  if (t_current == this) return kOk;
  // Never started (or already joined): nothing to wait for.
  if (!handle_) return kOk;
  if (!platform::JoinThread(handle_, stopTimeoutMs_)) return kStopTimedOut;
  handle_ = nullptr;
  threadId_ = 0;
  running_.store(false, std::memory_order_release);
  return kOk;
}

int Thread::RunHere() {
  running_.store(true, std::memory_order_release);
  keepGoing_.store(true, std::memory_order_release);
  Run();
  keepGoing_.store(false, std::memory_order_release);
  running_.store(false, std::memory_order_release);
  return kOk;
}

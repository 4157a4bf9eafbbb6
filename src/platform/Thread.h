#pragma once
// Native threads for the engine's Thread class: start, priority, and a join
// bounded in wall-clock time (never the virtual clock, which a test may hold
// still), so an owner can tell that a thread did not stop.

#include <cstdint>

namespace platform {

struct NativeThread;

// The classic priority levels.
enum ThreadPriority : int {
  kThreadPriorityIdle = -15,
  kThreadPriorityLowest = -2,
  kThreadPriorityBelowNormal = -1,
  kThreadPriorityNormal = 0,
  kThreadPriorityAboveNormal = 1,
  kThreadPriorityHighest = 2,
  kThreadPriorityTimeCritical = 15,
};

// Runs entry(arg) on a new thread. Null when it cannot be created; errorCode
// then holds the system's error number.
NativeThread* StartThread(void (*entry)(void*), void* arg, uint32_t& errorCode);

// Sets one of the levels above. false (errorCode EINVAL) for any other
// value. Levels above normal need privileges on most systems; when the
// system refuses them the thread keeps its normal priority, which is not a
// failure.
bool SetThreadPriority(NativeThread* thread, int priority, uint32_t& errorCode);

// The system's id of the thread.
uint32_t ThreadId(const NativeThread* thread);
uint32_t CurrentThreadId();

// true once entry() has returned on that thread.
bool HasThreadEnded(const NativeThread* thread);

// Waits up to timeoutMs of wall time for the thread to end. When it ended,
// the thread is joined and freed (the pointer is no longer valid) and the
// answer is true; otherwise nothing changes and the answer is false.
bool JoinThread(NativeThread* thread, uint32_t timeoutMs);

// Wall-clock sleep, for waits that must not move the virtual clock.
void WallSleepMs(uint32_t ms);

}  // namespace platform

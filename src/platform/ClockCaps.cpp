/*
 * Reports the clock's period limits, a coarse tick count and a pause for spin loops, and keeps
 * running counts of period requests and pauses.
 */
#include "platform/ClockCaps.h"

#include <sched.h>
#include <time.h>

#include <atomic>

#include "platform/Clock.h"

namespace platform {
namespace {
std::atomic<uint32_t> g_periodRequests{0};
std::atomic<uint64_t> g_spinPasses{0};
}

bool ProbeTimerCaps(TimerCaps& caps) {
  timespec res{};
  if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return false;
  uint64_t ns = static_cast<uint64_t>(res.tv_sec) * 1000000000u + static_cast<uint64_t>(res.tv_nsec);
  // Rounds up to whole milliseconds: a resolution of 1 ns gives 1, and 4000001 ns gives 5.
  uint64_t ms = (ns + 999999u) / 1000000u;
  caps.minPeriod = ms == 0 ? 1u : static_cast<uint32_t>(ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : ms);
  caps.maxPeriod = 1000000;
  return true;
}

// Only counts the request; the period asked for is ignored.
void BeginTimerPeriod(uint32_t) { g_periodRequests.fetch_add(1); }
uint32_t TimerPeriodRequests() { return g_periodRequests.load(); }
void ResetTimerPeriodRequestsForTesting() { g_periodRequests.store(0); }

uint32_t TickCountMs() {
  if (IsVirtualClock()) return NowMs();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

uint64_t SpinPauseCount() { return g_spinPasses.load(std::memory_order_relaxed); }

void SpinPause() {
  g_spinPasses.fetch_add(1, std::memory_order_relaxed);
  if (IsVirtualClock()) {
    // Virtual time must move here, or a loop spinning until a given time would never end.
    AdvanceVirtualClock(1);
    return;
  }
  sched_yield();
}

}  // namespace platform

#pragma once
// Resolution of the millisecond clock, the coarse tick count, and the pieces
// a busy-wait needs. On the virtual clock (headless) every reading follows
// the virtual time, and a spin pass moves it on by one millisecond so that
// code spinning on the clock always finishes.

#include <cstdint>

namespace platform {

struct TimerCaps {
  uint32_t minPeriod = 1;  // ms
  uint32_t maxPeriod = 1000000;
};

// The resolution of the fine clock behind NowMs. false when the system
// cannot tell.
bool ProbeTimerCaps(TimerCaps& caps);

// Asks for the fine clock's finest resolution for the rest of the process.
// POSIX clocks need nothing; the requests are counted for tests.
void BeginTimerPeriod(uint32_t period);
uint32_t TimerPeriodRequests();
void ResetTimerPeriodRequestsForTesting();

// The coarse system tick count in milliseconds (the virtual time when the
// clock is virtual).
uint32_t TickCountMs();

// One pass of a busy wait on the clock: yields the processor; on the virtual
// clock, advances it by 1 ms.
void SpinPause();
// Passes of SpinPause so far (tests count the busy waits of a loop).
uint64_t SpinPauseCount();

}  // namespace platform

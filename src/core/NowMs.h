#pragma once
// The program's millisecond clock. Elapsed times are unsigned differences of
// two readings (the clock wraps after about 49.7 days).
//
// At start-up the fine clock's resolution is probed: when its minimum period
// is below 10 ms (or the probe fails, which counts as 1 ms) NowMs reads the
// fine clock, otherwise the coarse tick count.

#include <cstdint>

uint32_t NowMs();

// Called once by the display set-up: on the first call probes again and,
// when the fine clock is in use, asks for its minimum period for the rest of
// the process; later calls only count. Returns the minimum period.
uint32_t BeginTimerResolution();

// Whether NowMs reads the fine clock (true) or the tick count (false).
bool IsFineClockInUse();
uint32_t TimerMinimumPeriod();
uint32_t TimerResolutionRequests();

// Tests only: replaces the resolution probe (null restores the system's) and
// probes afresh, as at start-up; the request count starts again at 0.
using TimerProbeFunction = bool (*)(uint32_t& minPeriod, uint32_t& maxPeriod);
void ResetClockForTesting(TimerProbeFunction probe);

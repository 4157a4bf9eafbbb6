#pragma once
// Millisecond clock and sleep. In headless mode the clock is virtual: it
// only moves when a test advances it or when the program sleeps, so frame
// sequences are exact and independent of wall time.

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start (wraps after ~49 days, like the
// classic multimedia timer).
uint32_t NowMs();
// Sleeps; on the virtual clock this advances virtual time at once.
void SleepMs(uint32_t ms);

bool IsVirtualClock();
// Forces the virtual clock on or off (default: on when headless).
void UseVirtualClock(bool on);
void SetVirtualClock(uint32_t ms);
void AdvanceVirtualClock(uint32_t ms);

}  // namespace platform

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
// Sleeps until `earlyUs` microseconds before the instant at which NowMs()
// first reads `dueMs` (an absolute sleep on the clock behind NowMs, so time
// spent before the call is not slept again). Returns at once when that
// instant has passed; a due time more than 2^31 ms ahead counts as passed.
// On the virtual clock it moves virtual time on to dueMs.
void SleepUntilMs(uint32_t dueMs, uint32_t earlyUs);

bool IsVirtualClock();
// Forces the virtual clock on or off (default: on when headless).
void UseVirtualClock(bool on);
void SetVirtualClock(uint32_t ms);
void AdvanceVirtualClock(uint32_t ms);

}  // namespace platform

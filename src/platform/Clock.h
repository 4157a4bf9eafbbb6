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

// A local time as the nine fields of the C library's broken-down time, in
// its order: seconds, minutes, hours, day of month, month 0-11, years since
// 1900, day of week, day of year, daylight-saving flag.
struct LocalTimeFields {
  int32_t sec = 0, min = 0, hour = 0, mday = 0, mon = 0, year = 0, wday = 0, yday = 0, isdst = 0;
};
// The local time of a time value (seconds since 1970-01-01 UTC); false
// when the system cannot convert it. On the virtual clock the zone is UTC,
// so results do not depend on the machine.
bool LocalTimeOf(int64_t seconds, LocalTimeFields& out);
// The local time now. On the virtual clock: the virtual wall time (set by
// SetVirtualWallTime, 2026-01-01 00:00:00 by default) plus the virtual
// clock's whole seconds.
bool LocalTimeNow(LocalTimeFields& out);
void SetVirtualWallTime(int64_t seconds);

// The processor's time-stamp counter on the virtual clock (what
// ReadTimeStampCounter answers there): it counts 1,000,000 ticks per
// virtual millisecond from a start value, and each reading moves it on by
// kVirtualTimeStampStep ticks more, as a real counter never reads the same
// twice. So two runs that read it at the same virtual times, in the same
// order, read the same values, and successive readings still differ.
constexpr uint64_t kVirtualTimeStampTicksPerMs = 1000000;
constexpr uint64_t kVirtualTimeStampStep = 1237;
uint64_t ReadVirtualTimeStamp();
// Sets the start value (0 by default) and forgets the readings so far.
void SetVirtualTimeStamp(uint64_t start);

}  // namespace platform

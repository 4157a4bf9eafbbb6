/*
 * Answers time and sleep requests from CLOCK_MONOTONIC or from an atomic counter that replaces it.
 * The source is chosen anew at each call, by the forced mode or else the headless flag. On the
 * virtual clock a sleep only adds to the counter, and the local time and the time stamp are
 * computed from that same counter, so they move together.
 */
#include "platform/Clock.h"

#include <errno.h>
#include <time.h>

#include <atomic>
#include <ctime>

#include "platform/Platform.h"

namespace platform {
namespace {
std::atomic<uint32_t> g_virtualNow{0};
std::atomic<int> g_virtualMode{-1};  // -1: follow headless flag

uint64_t RealNowMs64() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t RealNowMs() { return static_cast<uint32_t>(RealNowMs64()); }
}  // namespace

bool IsVirtualClock() {
  int m = g_virtualMode.load();
  return m < 0 ? IsHeadless() : m != 0;
}

void UseVirtualClock(bool on) { g_virtualMode.store(on ? 1 : 0); }

uint32_t NowMs() { return IsVirtualClock() ? g_virtualNow.load() : RealNowMs(); }

void SleepMs(uint32_t ms) {
  if (IsVirtualClock()) {
    g_virtualNow.fetch_add(ms);
    return;
  }
  timespec ts{};
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // An interrupted nanosleep stores the time left in ts, so the next pass sleeps only the
  // remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void SleepUntilMs(uint32_t dueMs, uint32_t earlyUs) {
  if (IsVirtualClock()) {
    uint32_t now = g_virtualNow.load();
    // Signed so that a due time beyond the wrap counts as ahead: now 0xFFFFFFF0 and dueMs 0x10
    // give 32.
    int32_t ahead = static_cast<int32_t>(dueMs - now);
    if (ahead > 0) g_virtualNow.fetch_add(static_cast<uint32_t>(ahead));
    return;
  }
  // The millisecond clock reads dueMs from the start of that millisecond
  // of CLOCK_MONOTONIC; the wrapped 32-bit value is placed next to now.
  uint64_t now = RealNowMs64();
  int32_t ahead = static_cast<int32_t>(dueMs - static_cast<uint32_t>(now));
  if (ahead <= 0) return;
  // With now 5000, dueMs 5016 and earlyUs 500, the target is 5016000000 - 500000 = 5015500000 ns,
  // or 5 s and 15500000 ns.
  uint64_t dueNs = (now + static_cast<uint64_t>(ahead)) * 1000000u;
  uint64_t early = static_cast<uint64_t>(earlyUs) * 1000u;
  dueNs = dueNs > early ? dueNs - early : 0;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(dueNs / 1000000000u);
  ts.tv_nsec = static_cast<long>(dueNs % 1000000000u);
  // The deadline is absolute, so an interrupted sleep restarts with the same ts and does not
  // drift.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void SetVirtualClock(uint32_t ms) { g_virtualNow.store(ms); }
void AdvanceVirtualClock(uint32_t ms) { g_virtualNow.fetch_add(ms); }


namespace {
std::atomic<int64_t> g_virtualWall{1767225600};  // 2026-01-01 00:00:00 UTC
}

bool LocalTimeOf(int64_t seconds, LocalTimeFields& out) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  const bool ok = IsVirtualClock() ? gmtime_r(&t, &tm) != nullptr : localtime_r(&t, &tm) != nullptr;
  if (!ok) return false;
  // Filled by position, so this list must keep the field order of LocalTimeFields.
  out = {tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon, tm.tm_year, tm.tm_wday, tm.tm_yday, tm.tm_isdst};
  return true;
}

bool LocalTimeNow(LocalTimeFields& out) {
  if (IsVirtualClock()) return LocalTimeOf(g_virtualWall.load() + g_virtualNow.load() / 1000, out);
  return LocalTimeOf(static_cast<int64_t>(std::time(nullptr)), out);
}

void SetVirtualWallTime(int64_t seconds) { g_virtualWall.store(seconds); }

namespace {
std::atomic<uint64_t> g_stampStart{0};
std::atomic<uint64_t> g_stampReadings{0};
}  // namespace

uint64_t ReadVirtualTimeStamp() {
  // The atomic increment gives concurrent readers different counts. From start 0 at virtual time 2
  // ms, the first reading is 2001237 and the second 2002474.
  const uint64_t readings = g_stampReadings.fetch_add(1) + 1;
  return g_stampStart.load() + uint64_t{g_virtualNow.load()} * kVirtualTimeStampTicksPerMs +
         readings * kVirtualTimeStampStep;
}

void SetVirtualTimeStamp(uint64_t start) {
  g_stampStart.store(start);
  g_stampReadings.store(0);
}

}  // namespace platform

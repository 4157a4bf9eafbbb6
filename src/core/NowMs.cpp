/*
 * Chooses between a fine and a coarse millisecond clock by a probed resolution and keeps the
 * choice in one process-wide ClockState. Constructing that state runs the first probe;
 * BeginTimerResolution and ResetClockForTesting repeat it, and NowMs follows the latest result.
 */
#include "core/NowMs.h"

#include "platform/Clock.h"
#include "platform/ClockCaps.h"

namespace {
bool SystemProbe(uint32_t& minPeriod, uint32_t& maxPeriod) {
  platform::TimerCaps caps;
  if (!platform::ProbeTimerCaps(caps)) return false;
  minPeriod = caps.minPeriod;
  maxPeriod = caps.maxPeriod;
  return true;
}

struct ClockState {
  TimerProbeFunction probe = SystemProbe;
  uint32_t minPeriod = 1;
  uint32_t maxPeriod = 0;
  bool useFineClock = true;
  uint32_t requests = 0;

  ClockState() { Probe(); }

  void Probe() {
    uint32_t lo = 0, hi = 0;
    if (!probe(lo, hi)) {
      // A failed probe: the fine clock at 1 ms.
      minPeriod = 1;
      useFineClock = true;
      return;
    }
    maxPeriod = hi;
    // A period of 9 selects the fine clock with minPeriod 9; a period of 10 selects the tick
    // count, with minPeriod set to 1.
    if (lo < 10) {
      minPeriod = lo;
      useFineClock = true;
    } else {
      minPeriod = 1;
      useFineClock = false;
    }
  }
};

// Built on first use, so a static initialiser elsewhere that reads the clock earlier still finds
// it probed.
ClockState& State() {
  static ClockState state;
  return state;
}

// Probed during static construction, before the program entry.
[[maybe_unused]] const bool g_probedAtStartup = (State(), true);
}  // namespace

uint32_t NowMs() {
  return State().useFineClock ? platform::NowMs() : platform::TickCountMs();
}

uint32_t BeginTimerResolution() {
  ClockState& s = State();
  if (s.requests++ == 0) {
    s.Probe();
    if (s.useFineClock) platform::BeginTimerPeriod(s.minPeriod);
  }
  return s.minPeriod;
}

bool IsFineClockInUse() { return State().useFineClock; }
uint32_t TimerMinimumPeriod() { return State().minPeriod; }
uint32_t TimerResolutionRequests() { return State().requests; }

void ResetClockForTesting(TimerProbeFunction probe) {
  ClockState& s = State();
  s.probe = probe ? probe : SystemProbe;
  // Makes the next BeginTimerResolution count as the first again, so it probes with the new
  // function.
  s.requests = 0;
  s.Probe();
}

#include "script/vm/LoopWatch.h"

#include "core/ApplicationBase.h"
#include "core/Error.h"
#include "core/NowMs.h"
#include "script/vm/Instructions.h"

namespace loop_watch_detail {
int32_t g_work = kLoopClockWork / 8;
}  // namespace loop_watch_detail

using loop_watch_detail::g_work;

namespace {

// The clock shared by the watches of the main thread (scripts run there
// only): how many are alive (nested: a function's body inside a slice
// loop), when the outermost began or the box was last offered, when the
// close request was last looked at, when the clock was last read and the
// work given then.
int g_watches = 0;
uint32_t g_since = 0;
uint32_t g_looked = 0;
uint32_t g_read = 0;
int32_t g_given = kLoopClockWork / 8;
// The close request was heard by a watch since the outermost began: every
// watch stops at its next reading (a loop of a script object's method
// that stopped for it leaves the screen's loop around it running until
// then).
bool g_endHeard = false;

// The box by time at a reading of the clock now: true when it was offered
// (now is then read again).
bool OfferByTime(uint32_t& now, int sourceId, int line) {
  if (now - g_since < kInfiniteLoopMs) return false;
  // No ends the program here (the exception); Yes, or a box answered
  // before, goes on. The player's time with the box is not the loop's.
  ShowInfiniteLoopError(sourceId, line, 0);
  now = NowMs();
  g_since = now;
  return true;
}

bool CloseRequested(uint32_t now) {
  if (!g_endHeard) {
    if (now - g_looked < kLoopLookMs) return false;
    g_looked = now;
    g_endHeard = ProgramEndRequested();
    if (!g_endHeard) return false;
  }
  // Heard: whichever watch counts the next pass reads the clock at once
  // and stops too (one that reads it leaves the others none to read).
  g_work = 0;
  return true;
}

// The work given at the last reading took until now: the next reading
// comes after the work that takes about kLoopReadMs at that speed.
void Pace(uint32_t now) {
  const uint32_t took = now - g_read;
  if (took > kLoopReadMs) {
    const int64_t scaled = static_cast<int64_t>(g_given) * kLoopReadMs / took;
    g_given = scaled < 1 ? 1 : static_cast<int32_t>(scaled);
  } else if (took < kLoopReadMs / 2 && g_given < kLoopClockWork) {
    g_given = g_given < kLoopClockWork / 2 ? g_given * 2 : kLoopClockWork;
  }
  g_read = now;
  g_work = g_given;
}

}  // namespace

LoopWatch::LoopWatch(int sourceId, int line) : sourceId_(sourceId), line_(line) {
  if (g_watches++ == 0) {
    g_read = g_since = g_looked = NowMs();
    g_work = g_given;
    g_endHeard = false;
  }
}

LoopWatch::~LoopWatch() { --g_watches; }

int32_t LoopWatch::ReadingWork() { return g_given; }

bool LoopWatch::Look() {
  uint32_t now = NowMs();
  Pace(now);
  if (passes_ >= kInfiniteLoopPasses) {
    passes_ = 0;
    ShowInfiniteLoopError(sourceId_, line_, 0);
    now = NowMs();
    g_since = now;
  } else if (OfferByTime(now, sourceId_, line_)) {
    passes_ = 0;
  }
  g_read = now;
  return CloseRequested(now);
}

bool LoopWatch::LookFromFlatCall(bool& read, uint32_t& since, int32_t& work, bool mayOffer, bool* due) {
  uint32_t now = NowMs();
  bool offered = false;
  if (g_watches > 0) {
    // The calls' passes are flat code's: the same pace as a watch's.
    Pace(now);
    work = g_work;
    if (!mayOffer && now - g_since >= kInfiniteLoopMs) {
      if (due != nullptr) *due = true;
      return false;
    }
    offered = OfferByTime(now, kSourceProgramModule, 410);
    g_read = now;
  } else if (!read) {
    // A call outside every watch: its own clock from its first reading.
    read = true;
    since = g_looked = now;
  } else if (now - since >= kInfiniteLoopMs) {
    if (!mayOffer) {
      if (due != nullptr) *due = true;
      return false;
    }
    ShowInfiniteLoopError(kSourceProgramModule, 410, 0);
    now = NowMs();
    since = now;
    offered = true;
  }
  // A call that never returns cannot be left half-way: the request ends
  // the program here, as a function body's watch does.
  if (CloseRequested(now)) throw CException_Internal();
  return offered;
}

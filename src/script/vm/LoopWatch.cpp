#include "script/vm/LoopWatch.h"

#include "core/ApplicationBase.h"
#include "core/Error.h"
#include "core/NowMs.h"

bool LoopWatch::Look() {
  uint32_t now = NowMs();
  if (!clockRead_) {
    clockRead_ = true;
    since_ = looked_ = now;
  }
  work_ = kLoopClockWork;
  if (passes_ >= kInfiniteLoopPasses || now - since_ >= kInfiniteLoopMs) {
    passes_ = 0;
    // No ends the program here (the exception); Yes, or a box answered
    // before, goes on. The player's time with the box is not the loop's.
    ShowInfiniteLoopError(sourceId_, line_, 0);
    now = NowMs();
    since_ = now;
  }
  if (now - looked_ < kLoopLookMs) return false;
  looked_ = now;
  return ProgramEndRequested();
}

#pragma once
// The watch over a loop that keeps the program from its main loop (the
// passes of a slice loop within one update, a function body, the
// collection of a ready block), where the close request is not heard and
// nothing is drawn:
// - by passes, as always: the InfiniteLoop box after every
//   kInfiniteLoopPasses passes, after the same pass however they ran (one
//   by one, or many at once as flat code);
// - by elapsed time as well, for loops whose passes are slow (a pass that
//   copies a long string takes tens of microseconds): the clock is read
//   after every kLoopClockWork of work (the first time after an eighth of
//   it, so that short runs never read it and long ones soon do), a pass the
//   trees run weighing kLoopTreePassWork and one of flat code 1 (fast loops
//   read it seldom); the close request is looked at once kLoopLookMs have
//   passed since the first reading or the last look, and the box is
//   offered once the loop has run kInfiniteLoopMs since the first reading
//   or since the box was last offered.
// The close request is looked at by time alone, before the box and after
// it was answered Yes alike, so that a loop the player lets run on goes on
// as it went before (a look lets the toolkit deliver its events).

#include <cstdint>

// Passes in one go after which the InfiniteLoop box is offered.
constexpr int32_t kInfiniteLoopPasses = 1000000;
// Time without a return to the main loop after which the box is offered
// too: as long as a desktop lets a window ignore its input before it shows
// it as hung.
constexpr uint32_t kInfiniteLoopMs = 5000;
// How often a running loop looks at the close request (it is heard within
// about this time, plus the time of one clock interval).
constexpr uint32_t kLoopLookMs = 500;
// Work between two readings of the clock: 65536 passes of flat code or 256
// passes the trees run (a reading costs about what 20 flat passes do; a
// pass of the trees takes from ten to thousands of times one of flat
// code). A loop of 1 ms passes reads it every quarter of a second.
constexpr int32_t kLoopClockWork = 65536;
constexpr int32_t kLoopTreePassWork = 256;

class LoopWatch {
 public:
  // The box names sourceId and line.
  LoopWatch(int sourceId, int line) : sourceId_(sourceId), line_(line) {}
  LoopWatch(const LoopWatch&) = delete;
  LoopWatch& operator=(const LoopWatch&) = delete;

  // One pass run by the trees: true when the loop is to stop where it is,
  // the program having been asked to end (the box's No throws instead).
  bool Pass() {
    ++passes_;
    work_ -= kLoopTreePassWork;
    return (passes_ >= kInfiniteLoopPasses || work_ <= 0) && Look();
  }
  // Passes run as flat code (at most FlatBudget()): the same.
  bool Flat(int32_t passes) {
    passes_ += passes;
    work_ -= passes;
    return (passes_ >= kInfiniteLoopPasses || work_ <= 0) && Look();
  }
  // How many passes flat code may run now: up to the box (counted after
  // the pass that reaches it) or the next reading of the clock; at least 1.
  int32_t FlatBudget() const {
    const int32_t box = kInfiniteLoopPasses - passes_;
    return box < work_ ? box : work_;
  }
  // The same where the box comes before the pass that would reach it (a
  // function body's entries); may be 0.
  int32_t FlatBudgetBefore() const { return FlatBudget() - 1; }
  // Passes since the box was last offered (tests).
  int32_t PassesSinceBox() const { return passes_; }

 private:
  // The box by passes, or a reading of the clock: the box by time, the
  // close request.
  bool Look();

  int sourceId_;
  int line_;
  int32_t passes_ = 0;
  int32_t work_ = kLoopClockWork / 8;
  // The clock when the loop began (its first reading) or the box was last
  // offered, and when the close request was last looked at.
  bool clockRead_ = false;
  uint32_t since_ = 0;
  uint32_t looked_ = 0;
};

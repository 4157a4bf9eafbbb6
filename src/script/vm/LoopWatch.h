#pragma once
// The watch over a loop that keeps the program from its main loop (the
// passes of a slice loop within one update, a function body, the
// collection of a ready block), where the close request is not heard and
// nothing is drawn:
// - by passes, as always: the InfiniteLoop box after every
//   kInfiniteLoopPasses passes, after the same pass however they ran (one
//   by one, or many at once as flat code);
// - by elapsed time as well: once kInfiniteLoopMs have passed since the
//   outermost watch of this thread began (the update's slice loop, or a
//   call made outside any loop) or since the box was last offered, the box
//   is offered at the next reading of the clock by any watch, whatever its
//   passes do: a loop of few passes that call long functions is watched by
//   the watches of those functions' bodies and by its own alike;
// - the close request is looked at once kLoopLookMs have passed since the
//   outermost watch began or since the last look (a look lets the toolkit
//   deliver its events), before the box and after it was answered Yes
//   alike, so that a loop the player lets run on goes on as it went; once
//   one watch has heard it, every watch of the thread stops at its next
//   reading (the loops around a nested one too).
// The clock is read after an amount of work shared by all the watches of
// the thread (nested ones included) that follows the scripts' speed: a
// pass the trees run weighs kLoopTreePassWork and one of flat code 1; the
// work between two readings is doubled, or cut at once in proportion, so
// that readings come about every kLoopReadMs (from every pass of the trees
// to kLoopClockWork).

#include <cstdint>

// Passes in one go after which the InfiniteLoop box is offered.
constexpr int32_t kInfiniteLoopPasses = 1000000;
// Time without a return to the main loop after which the box is offered
// too: as long as a desktop lets a window ignore its input before it shows
// it as hung.
constexpr uint32_t kInfiniteLoopMs = 5000;
// How often a running loop looks at the close request (it is heard within
// about this time, plus the time between two readings of the clock).
constexpr uint32_t kLoopLookMs = 500;
// The aimed time between two readings of the clock.
constexpr uint32_t kLoopReadMs = 50;
// The most work between two readings of the clock: 16384 passes of flat
// code or 32 passes the trees run (a reading costs about what 20 flat
// passes do, a pass of the trees from ten to thousands of times one of
// flat code; flat passes that copy long strings take tens of microseconds,
// so that even a loop that slows down at once reads it within a third of
// a second).
constexpr int32_t kLoopClockWork = 16384;
constexpr int32_t kLoopTreePassWork = 512;

namespace loop_watch_detail {
// The work left until the next reading of the clock.
extern int32_t g_work;
}  // namespace loop_watch_detail

class LoopWatch {
 public:
  // The box names sourceId and line.
  LoopWatch(int sourceId, int line);
  ~LoopWatch();
  LoopWatch(const LoopWatch&) = delete;
  LoopWatch& operator=(const LoopWatch&) = delete;

  // One pass run by the trees: true when the loop is to stop where it is,
  // the program having been asked to end (the box's No throws instead).
  bool Pass() {
    ++passes_;
    loop_watch_detail::g_work -= kLoopTreePassWork;
    return (passes_ >= kInfiniteLoopPasses || loop_watch_detail::g_work <= 0) && Look();
  }
  // Passes run as flat code (at most FlatBudget()): the same.
  bool Flat(int32_t passes) {
    passes_ += passes;
    loop_watch_detail::g_work -= passes;
    return (passes_ >= kInfiniteLoopPasses || loop_watch_detail::g_work <= 0) && Look();
  }
  // How many passes flat code may run now: up to the box (counted after
  // the pass that reaches it) or the next reading of the clock; at least 1.
  int32_t FlatBudget() const {
    const int32_t box = kInfiniteLoopPasses - passes_;
    const int32_t work = loop_watch_detail::g_work > 0 ? loop_watch_detail::g_work : 1;
    return box < work ? box : work;
  }
  // The same where the box comes before the pass that would reach it (a
  // function body's entries); may be 0.
  int32_t FlatBudgetBefore() const { return FlatBudget() - 1; }
  // Passes since the box was last offered (tests).
  int32_t PassesSinceBox() const { return passes_; }
  // Work between two readings of the clock now (tests).
  static int32_t ReadingWork();

  // A reading of the clock by a function that flat code runs itself (its
  // calls' work is counted by the flat code): the box by time and the
  // close request as a watch's reading makes them, the program's end
  // thrown when it was asked for. True when the box was offered. read and
  // since are the call's own clock, used only when no watch runs; work is
  // set to the calls' work until the next reading when a watch runs (its
  // pace), and left as it is otherwise. With mayOffer false (a call whose
  // work is undone when it stops half-way, for the trees to run it again),
  // a box that is due is not offered: due is set and nothing else is done.
  static bool LookFromFlatCall(bool& read, uint32_t& since, int32_t& work, bool mayOffer = true,
                               bool* due = nullptr);

 private:
  // The box by passes, or a reading of the clock: the box by time, the
  // close request.
  bool Look();

  int sourceId_;
  int line_;
  int32_t passes_ = 0;
};

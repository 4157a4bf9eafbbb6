#pragma once
// The slice loop every script host runs once per update: the thread sleeps
// off its wait counter in slices while the host's decors and its current
// wait advance by each slice, and entries are fetched and applied whenever
// the counter is 0, until the frame's time is used up or the thread waits,
// halts or yields. Hosts differ only in how they fetch (through a script
// cache or in a class of their own) and what advancing their decors means,
// which they give as a ScriptRunSteps.
//
// The loop is written once, as a template, so that a host whose class is
// final runs it without a virtual call per pass; RunScriptSlices is the
// same loop over the interfaces.

#include <cstdint>

#include "core/Error.h"
#include "script/vm/Instructions.h"
#include "script/vm/LoopWatch.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptHost.h"
#include "script/vm/ScriptThread.h"

class ScriptRunSteps {
 public:
  virtual ~ScriptRunSteps() = default;
  // The next entry of the thread, or null (ScriptThread::FetchNext or
  // FetchNextIn).
  virtual ProgramEntry* FetchNext(ScriptThread& thread) = 0;
  // Advances the host's decors and timed operations (ms > 0).
  virtual void AdvanceDecors(int32_t ms) = 0;
  // Advances the host's current wait, if any (every pass, 0 ms included).
  virtual void AdvanceWait(int32_t ms) = 0;
};

// The InfiniteLoop box (unless an earlier answer silenced it; No ends the
// program), then the close request (ProgramEndRequested): true when the
// program has been asked to end and the loop is to stop where it is. The
// loops of the script machine are watched by a LoopWatch (passes in one
// update, kInfiniteLoopPasses, and elapsed time).
bool OfferInfiniteLoopBox(int sourceId, int line);

// In a handler of an exception the entry threw: LocateScriptFault for the
// entry, found in the unit of the thread's current frame.
void LocateEntryFault(const ScriptThread& thread, const ProgramEntry* entry);

// Host: CanStep() and ExecuteEntry(const ProgramEntry&); Steps: as
// ScriptRunSteps. A Steps that also offers RunLoop(thread, budget) (see
// FastLoops.h) is asked, after a pass whose jump went back in its unit (or
// that ran an entry such a loop left to the trees, see
// ScriptThread::TakeLoopResume), to run the loop there for at most budget
// passes (answering the passes run); it answers 0 unless nothing but
// fetching the next entry would happen between those passes. The passes
// are watched by a LoopWatch (the InfiniteLoop box, which names the
// caller's source id and line, and the close request). A Steps that also offers IsReadyPending() and StepReady(ms) (the
// hosts with a ready queue) is asked first, at every pass, whether a
// collected ready block waits: the block then takes the time instead of
// the thread (StepReady answers the milliseconds it used), the decors
// advance by that time, and the pass ends once the frame's time is spent.
template <class Host, class Steps>
void RunScriptSlicesOf(Host& host, ScriptThread& thread, int32_t elapsedMs, Steps& steps,
                       int sourceId = kSourceScriptRunner, int line = 101) {
  int32_t left = elapsedMs < 0 ? 0 : elapsedMs;
  LoopWatch watch(sourceId, line);
  while (host.CanStep()) {
    if constexpr (requires(int32_t ms) {
                    steps.IsReadyPending();
                    steps.StepReady(ms);
                  }) {
      if (steps.IsReadyPending()) {
        int32_t used = steps.StepReady(left);
        used = used < 0 ? 0 : (used > left ? left : used);
        left -= used;
        if (used != 0) steps.AdvanceDecors(used);
        steps.AdvanceWait(used);
        // A block still waiting has used the whole slice; one applied with
        // nothing left ends the pass too.
        if (left == 0) break;
        if (watch.Pass()) break;
        continue;
      }
    }
    const int32_t wait = thread.Wait();
    const int32_t slice = wait < left ? (wait < 0 ? 0 : wait) : left;
    if (slice != 0) {
      thread.ConsumeWait(slice);
      left -= slice;
      steps.AdvanceDecors(slice);
    }
    steps.AdvanceWait(slice);
    if (!host.CanStep()) break;
    ProgramEntry* entry = steps.FetchNext(thread);
    // Whether the entry jumped back in its unit (a Steps that offers
    // RunLoop then runs the loop there).
    bool jumpedBack = false;
    if (entry != nullptr) {
      try {
        if constexpr (requires(int32_t budget) { steps.RunLoop(thread, budget); }) {
          if (entry->Category() == kCategoryControl) {
            const ScriptFrame* frame = thread.Current();
            const uint16_t after = frame != nullptr ? frame->pc : 0;
            host.ExecuteEntry(*entry);
            jumpedBack = frame != nullptr && thread.Current() == frame && frame->pc < after;
          } else {
            host.ExecuteEntry(*entry);
            // An entry the loop left to the trees: the loop goes on after it.
            jumpedBack = thread.TakeLoopResume();
          }
        } else {
          host.ExecuteEntry(*entry);
        }
      } catch (...) {
        LocateEntryFault(thread, entry);
        throw;
      }
    } else if (thread.IsHalted() || left == 0) {
      break;
    }
    if (watch.Pass()) break;
    if constexpr (requires(int32_t budget) { steps.RunLoop(thread, budget); }) {
      // The loop's entries as passes of their own: the InfiniteLoop box is
      // offered after the same pass as without it.
      if (jumpedBack && host.CanStep()) {
        if (watch.Flat(steps.RunLoop(thread, watch.FlatBudget()))) break;
      }
    }
  }
  // A Steps that offers DropsRest() (true when the pass ended by Yield)
  // keeps the time that was not handed out from its decors.
  if constexpr (requires { steps.DropsRest(); }) {
    if (steps.DropsRest()) return;
  }
  if (left != 0) steps.AdvanceDecors(left);
  steps.AdvanceWait(left);
}

// Runs the host's thread for elapsed milliseconds.
void RunScriptSlices(ScriptHost& host, ScriptThread& thread, int32_t elapsedMs, ScriptRunSteps& steps);

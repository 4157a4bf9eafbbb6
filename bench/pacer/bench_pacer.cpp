// The frame pacer of an idle game: 600 frames at 60 fps (ten seconds) with
// no work between the waits, on the real clock. Google Benchmark's "Time"
// column is the wall time per frame and its "CPU" column the processor time
// per frame; the counters give the processor share of the wall time
// (goal: under 3 %) and how many frame starts left the carried 16/17 ms
// sequence (0 on an unloaded machine).
//
// Beside it, the same frames paced the way the pacer used to: a relative
// sleep to three milliseconds before the due time, then a spin of yields.
// After timing, the wall time must hold every frame but the first at 16 ms
// at least: a loop that did not wait measured nothing (support/Checks.h).

#include <benchmark/benchmark.h>
#include <sched.h>
#include <time.h>

#include <cstdint>

#include "core/FramePacer.h"
#include "core/NowMs.h"
#include "platform/Clock.h"
#include "support/Checks.h"
#include "support/ShortMode.h"

namespace {

// Six frames in a short run.
const int kFrames = BenchSize(600, 6);

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The 60 fps sequence of whole milliseconds with the fraction carried.
struct Sequence {
  uint32_t carry = 0;
  uint32_t Next() {
    carry = 1092266u + (carry & 0xFFFFu);
    return carry >> 16;
  }
};

void Report(benchmark::State& state, double wall, double cpu, int offSequence) {
  const double least = 0.016 * static_cast<double>(state.iterations() - 1);
  CheckAfterTiming(state, "the paced frames", wall >= least,
                   std::to_string(state.iterations()) + " frames took " + std::to_string(wall) +
                       " s (the timed loop did not wait for them)");
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
  state.counters["frames_off_sequence"] = offSequence;
}

void BM_PacerIdle(benchmark::State& state) {
  platform::UseVirtualClock(false);
  FramePacer pacer;
  pacer.SetFps(60);
  Sequence seq;
  int off = 0;
  double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (auto _ : state) {
    uint32_t start = pacer.FrameStart();
    pacer.Wait();
    if (pacer.FrameStart() - start != seq.Next()) ++off;
  }
  Report(state, Seconds(CLOCK_MONOTONIC) - wall0, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, off);
}
BENCHMARK(BM_PacerIdle)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// The former wait: Sleep(due - elapsed - 3), then yield until the due time.
void BM_PacerIdle_FormerSpin(benchmark::State& state) {
  platform::UseVirtualClock(false);
  uint32_t frameStart = NowMs();
  Sequence seq, expect;
  int off = 0;
  double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (auto _ : state) {
    uint32_t now = NowMs();
    uint32_t due = seq.Next();
    uint32_t elapsed = now - frameStart;
    uint32_t start = frameStart;
    if (due > elapsed) {
      if (due - elapsed >= 4) platform::SleepMs(due - elapsed - 3);
      while (NowMs() - frameStart < due) sched_yield();
      frameStart += due;
    } else {
      frameStart = now;
    }
    if (frameStart - start != expect.Next()) ++off;
  }
  Report(state, Seconds(CLOCK_MONOTONIC) - wall0, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, off);
}
BENCHMARK(BM_PacerIdle_FormerSpin)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// What a benchmark program checks of its timed loops once their timing is
// over, and the memory floor scripts/bench_goals.py holds their times to.
//
// A timed loop whose work was optimised away, or skipped by a fault, runs in
// next to no time and would read as a goal met. Every benchmark checks its
// work against an independent result before it times (each program's own
// checks), and two guards cover the timed loop itself:
// - after the loop, CheckAfterTiming compares what the loop left (the
//   destination, a count, a sum, a clock) with what its iterations must
//   leave; a mismatch ends the program with status 1 and its
//   "check: ... FAILED" line, so scripts/bench.sh reports the program as
//   stopped;
// - SetMemoryFloor records the bytes one iteration must write or read at
//   least (the counter "floor_bytes"); scripts/bench_goals.py reports a
//   benchmark whose time is below those bytes at a bandwidth no processor
//   core reaches as impossible, and every goal that reads its time with it;
// - SetTurnFloor records the loop turns one iteration must run at least
//   (the counter "floor_turns"); scripts/bench_goals.py reports a benchmark
//   whose time is below those turns at a turn a cycle of a 10 GHz
//   processor (0.1 ns) as impossible in the same way.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// Ends the program with status 1 and the check's FAILED line.
[[noreturn]] inline void BenchCheckFailed(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "check: %s FAILED: %s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// After the timed loop of state: ok when what the loop left is what its
// state.iterations() iterations must leave. Says once that it passed.
// Nothing is checked of a benchmark that stopped with an error before its
// loop.
inline void CheckAfterTiming(const benchmark::State& state, const std::string& what, bool ok,
                             const std::string& detail) {
  if (state.error_occurred() || state.iterations() == 0) return;
  const std::string name = what + ", after timing";
  if (!ok) BenchCheckFailed(name, detail);
  static std::set<std::string> said;
  if (said.insert(name).second) std::fprintf(stderr, "check: %s ok\n", name.c_str());
}

// The bytes one iteration of the timed loop must write or read at least,
// for scripts/bench_goals.py (the counter "floor_bytes").
inline void SetMemoryFloor(benchmark::State& state, double bytes_per_iteration) {
  state.counters["floor_bytes"] = bytes_per_iteration;
}

// The loop turns (of a script's loop, of a peer's) one iteration of the
// timed loop must run at least, for scripts/bench_goals.py (the counter
// "floor_turns").
inline void SetTurnFloor(benchmark::State& state, double turns_per_iteration) {
  state.counters["floor_turns"] = turns_per_iteration;
}

// A 64-bit fingerprint of n words (FNV-1a over their bytes), to tell whether
// a buffer changed.
inline uint64_t Fingerprint(const uint32_t* words, size_t n) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      h ^= (words[i] >> shift) & 0xFFu;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// After a timed loop that ran passes iterations of pass over pixels (count
// words) from start: "" when the pixels are what those passes leave, else
// where they differ. The passes are made again from start, one after the
// other until one changes nothing (every pass given here is a function of
// the pixels it reads, so the later ones would change nothing either);
// pixels are left as the passes made them.
template <class Pass>
std::string ReplayPasses(benchmark::IterationCount passes, uint32_t* pixels, size_t count,
                         const std::vector<uint32_t>& start, Pass pass) {
  const std::vector<uint32_t> after(pixels, pixels + count);
  std::copy(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(count), pixels);
  std::vector<uint32_t> previous;
  benchmark::IterationCount made = 0;
  while (made < passes) {
    previous.assign(pixels, pixels + count);
    pass();
    ++made;
    if (std::equal(previous.begin(), previous.end(), pixels)) break;
  }
  for (size_t i = 0; i < count; ++i) {
    if (after[i] == pixels[i]) continue;
    char detail[192];
    std::snprintf(detail, sizeof detail,
                  "pixel %zu is %08x where %lld passes leave %08x (the timed loop did not do its work)", i, after[i],
                  static_cast<long long>(passes), pixels[i]);
    return detail;
  }
  return "";
}

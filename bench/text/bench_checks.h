#pragma once
// The checks of the text benchmarks: each compares what a benchmark times
// with an independent result once, before anything is timed. A check
// returns "" when the results agree, else what differs. What the timed loops
// leave is checked after timing (support/Checks.h): a picture against as
// many draws from the picture the loop started on as the loop ran, made
// again (CheckDrawsAfterTiming).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <malloc.h>

#include "graphics/PixelBuffer.h"
#include "support/Checks.h"

struct BenchCheck {
  std::string what;
  std::function<std::string()> run;
};

inline std::vector<BenchCheck>& BenchChecks() {
  static std::vector<BenchCheck> checks;
  return checks;
}

inline int RegisterBenchCheck(const std::string& what, std::function<std::string()> run) {
  BenchChecks().push_back({what, std::move(run)});
  return 0;
}

// The pixels of a picture.
inline std::vector<uint32_t> PicturePixels(const PixelBuffer& b) {
  return std::vector<uint32_t>(b.Pixels(), b.Pixels() + static_cast<size_t>(b.Width()) * b.Height());
}

// After a timed loop of draw into target that started on the pixels start.
template <class Draw>
void CheckDrawsAfterTiming(benchmark::State& state, const std::string& what, PixelBuffer& target,
                           const std::vector<uint32_t>& start, Draw draw) {
  const std::string detail = ReplayPasses(state.iterations(), target.Pixels(), start.size(), start, draw);
  CheckAfterTiming(state, what, detail.empty(), detail);
}

// Bytes the heap hands out now (small blocks and mapped ones).
inline uint64_t HeapBytesInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<uint64_t>(m.uordblks) + static_cast<uint64_t>(m.hblkhd);
}

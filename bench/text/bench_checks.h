#pragma once
// The checks of the text benchmarks: each compares what a benchmark times
// with an independent result once, before anything is timed. A check
// returns "" when the results agree, else what differs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <malloc.h>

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

// Bytes the heap hands out now (small blocks and mapped ones).
inline uint64_t HeapBytesInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<uint64_t>(m.uordblks) + static_cast<uint64_t>(m.hblkhd);
}

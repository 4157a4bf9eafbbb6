// Short mode of the benchmark programs: with SORVANE_BENCH_SHORT set (to
// anything but "0") a program takes small inputs and runs each benchmark
// briefly, so that the checks every benchmark makes of its results before it
// times can run in each test build (bench/CMakeLists.txt registers one such
// run of every program as a test, under the sanitizers). The figures of a
// short run mean nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

inline bool BenchShort() {
  static const bool on = [] {
    const char* v = std::getenv("SORVANE_BENCH_SHORT");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
  }();
  return on;
}

// full in a timed run, small in a short one.
template <class T>
T BenchSize(T full, T small) {
  return BenchShort() ? small : full;
}

// A benchmark's fixed iteration count, or one iteration in a short run.
inline benchmark::IterationCount BenchIterations(benchmark::IterationCount full) {
  return BenchShort() ? 1 : full;
}

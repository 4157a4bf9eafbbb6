#pragma once
// CRand: the classic C-library random generator, kept as our own so that
// every draw is the same on every system: state = state x 1103515245 + 12345
// (mod 2^32), each draw answers bits 16..30 of the new state (0 .. 32767).
// A fresh generator starts from seed 1, as the C library's does before any
// srand.
//
// The engine keeps one process-wide instance (CRand::Runtime()) for every
// place that draws "rand()" values: the wipe renderer's seed and the shake
// operations. Main thread only.

#include <cstdint>

class CRand {
 public:
  static constexpr uint32_t kDefaultSeed = 1;
  static constexpr int32_t kMax = 32767;

  CRand() = default;
  explicit CRand(uint32_t seed) : state_(seed) {}

  void Seed(uint32_t seed) { state_ = seed; }
  // 0 .. 32767.
  int32_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int32_t>((state_ >> 16) & 0x7FFFu);
  }
  uint32_t State() const { return state_; }

  // The process-wide generator (the program's "rand()").
  static CRand& Runtime();

 private:
  uint32_t state_ = kDefaultSeed;
};

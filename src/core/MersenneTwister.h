#pragma once
// MT19937 random numbers with the 1998 reference seeding (multiplier 69069)
// and 31-bit results: the standard output sequence with bit 31 cleared. An
// unseeded generator seeds itself with 4357 on its first draw. Each user owns
// its own instance.

#include <cstddef>
#include <cstdint>

class MersenneTwister {
 public:
  static constexpr int kStateSize = 624;
  static constexpr uint32_t kDefaultSeed = 4357;

  MersenneTwister() = default;
  virtual ~MersenneTwister() = default;

  void Seed(uint32_t seed);
  // Seeds with the millisecond clock.
  void SeedWithTickCount();
  // 0 .. 2^31 - 1.
  int32_t Next();
  // The next n values of the sequence into out: the same numbers as n calls
  // of Next(), drawn a whole state block at a time.
  void NextBlock(int32_t* out, size_t n);
  // Passes over one value of the sequence.
  void Skip();
  // Next() modulo n; n must be at least 1 (0 gives 0 rather than a fault).
  int32_t NextBelow(int32_t n);

 private:
  void Generate();
  uint32_t state_[kStateSize] = {};
  int32_t index_ = kStateSize + 1;  // never seeded
};

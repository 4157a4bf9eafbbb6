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
  // Up to n of the next words of the state before tempering (at least one
  // when n > 0; got says how many), the generator moving past them:
  // Temper(word) is the value Next() would have given. For callers that
  // temper and use the numbers in one sweep.
  const uint32_t* NextWords(size_t n, size_t& got);
  // A state word tempered into its result (31 bits).
  static uint32_t Temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y & 0x7FFFFFFFu;
  }
  // Passes over one value of the sequence.
  void Skip();
  // Next() modulo n; n must be at least 1 (0 gives 0 rather than a fault).
  int32_t NextBelow(int32_t n);

 private:
  void Generate();
  uint32_t state_[kStateSize] = {};
  int32_t index_ = kStateSize + 1;  // never seeded
};

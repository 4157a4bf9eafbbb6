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
  // For each of the next n numbers v of the sequence (the numbers of n calls
  // of Next()): out[i] = in[i] when (v & bits) > limit, else 0 (a negative
  // limit keeps every value). The state is renewed only as far as the
  // numbers are used (with AVX-512, to the end of the step of sixteen words
  // holding the last one); with AVX-512 the renewal, tempering, compare and
  // copy of each sixteen numbers go together. in and out may be the same
  // array.
  void NextCopyAbove(const uint32_t* in, uint32_t* out, size_t n, uint32_t bits, int32_t limit);
  // The same choice, the values not chosen left in out as they are (the
  // copy of the chosen pixels of an image without alpha, or of a colour,
  // straight into the picture: with AVX-512 a masked read and write of each
  // sixteen values, no other work). in and out may be the same array.
  void NextMergeAbove(const uint32_t* in, uint32_t* out, size_t n, uint32_t bits, int32_t limit);
  // The vector code NextCopyAbove runs: the widest the processor has, or a
  // narrower one chosen with UseVectorCode (for tests and benchmarks; every
  // choice gives the same values). Process-wide. (The plain code's renewal
  // is the one Next() uses, which the compiler runs eight words a step where
  // the processor has AVX2.)
  enum class VectorCode : uint8_t { kPlain = 0, kAvx2 = 1, kAvx512 = 2 };
  static VectorCode BestVectorCode();
  // Clamped to BestVectorCode().
  static void UseVectorCode(VectorCode code);
  static VectorCode UsedVectorCode();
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
  // NextCopyAbove (merge false) and NextMergeAbove (true).
  void NextAbove(const uint32_t* in, uint32_t* out, size_t n, uint32_t bits, int32_t limit, bool merge);
  // Renews the rest of the present block of words, or a whole new block when
  // every word has been used (seeding an unseeded generator first).
  void Generate();
  // (Sixteen words of padding after the state: the 512-bit code reads whole
  // steps of sixteen words past the end, and keeps a copy of the block's
  // first sixteen renewed words there. Aligned to the 64-byte lines, so that
  // its steps, from word 0 on, never straddle two.)
  alignas(64) uint32_t state_[kStateSize + 16] = {};
  int32_t index_ = kStateSize + 1;  // never seeded
  // Words [0, renewed_) hold the present block, the others still the block
  // before (NextCopyAbove renews a block as it goes); index_ <= renewed_
  // once seeded.
  int32_t renewed_ = kStateSize;
};

#include "core/MersenneTwister.h"

#include "platform/ClockCaps.h"

void MersenneTwister::Seed(uint32_t seed) {
  for (int i = 0; i < kStateSize; ++i) {
    uint32_t word = seed & 0xFFFF0000u;
    seed = 69069u * seed + 1u;
    word |= seed >> 16;
    seed = 69069u * seed + 1u;
    state_[i] = word;
  }
  index_ = kStateSize;
}

void MersenneTwister::SeedWithTickCount() { Seed(platform::TickCountMs()); }

void MersenneTwister::Generate() {
  constexpr int kN = kStateSize, kM = 397;
  constexpr uint32_t kMatrixA = 0x9908B0DFu, kUpper = 0x80000000u, kLower = 0x7FFFFFFFu;
  if (index_ == kN + 1) Seed(kDefaultSeed);
  int k = 0;
  for (; k < kN - kM; ++k) {
    uint32_t y = (state_[k] & kUpper) | (state_[k + 1] & kLower);
    state_[k] = state_[k + kM] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  for (; k < kN - 1; ++k) {
    uint32_t y = (state_[k] & kUpper) | (state_[k + 1] & kLower);
    state_[k] = state_[k + (kM - kN)] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  uint32_t y = (state_[kN - 1] & kUpper) | (state_[0] & kLower);
  state_[kN - 1] = state_[kM - 1] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  index_ = 0;
}

int32_t MersenneTwister::Next() {
  if (index_ >= kStateSize) Generate();
  uint32_t y = state_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return static_cast<int32_t>(y & 0x7FFFFFFFu);
}

void MersenneTwister::Skip() {
  if (index_ >= kStateSize) Generate();
  ++index_;
}

int32_t MersenneTwister::NextBelow(int32_t n) {
  int32_t v = Next();
  // Callers never pass 0; a stray 0 or negative bound answers 0 rather than
  // dividing by zero.
  if (n <= 0) return 0;
  return v % n;
}

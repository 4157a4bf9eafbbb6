#include "core/MersenneTwister.h"

#include <algorithm>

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

namespace {

constexpr int kN = MersenneTwister::kStateSize, kM = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu, kUpper = 0x80000000u, kLower = 0x7FFFFFFFu;

// The whole state renewed. Written without branches (the matrix term is a
// mask) so that the compiler runs each loop several words a step; the
// 256-bit copy is taken where the processor has AVX2. Each loop reads words
// ahead of the one it writes or (the second loop) words the first has
// already renewed, as the one-word-at-a-time order does.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void RenewState(uint32_t* state) {
  int k = 0;
  for (; k < kN - kM; ++k) {
    const uint32_t y = (state[k] & kUpper) | (state[k + 1] & kLower);
    state[k] = state[k + kM] ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrixA);
  }
  for (; k < kN - 1; ++k) {
    const uint32_t y = (state[k] & kUpper) | (state[k + 1] & kLower);
    state[k] = state[k + (kM - kN)] ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrixA);
  }
  const uint32_t y = (state[kN - 1] & kUpper) | (state[0] & kLower);
  state[kN - 1] = state[kM - 1] ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrixA);
}

inline uint32_t Temper(uint32_t y) { return MersenneTwister::Temper(y); }

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void TemperWords(const uint32_t* state, int32_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<int32_t>(Temper(state[i]));
}

}  // namespace

void MersenneTwister::Generate() {
  if (index_ == kN + 1) Seed(kDefaultSeed);
  RenewState(state_);
  index_ = 0;
}

void MersenneTwister::NextBlock(int32_t* out, size_t n) {
  while (n > 0) {
    if (index_ >= kStateSize) Generate();
    const size_t take = std::min(n, static_cast<size_t>(kStateSize - index_));
    TemperWords(state_ + index_, out, take);
    index_ += static_cast<int32_t>(take);
    out += take;
    n -= take;
  }
}

const uint32_t* MersenneTwister::NextWords(size_t n, size_t& got) {
  got = 0;
  if (n == 0) return state_;
  if (index_ >= kStateSize) Generate();
  got = std::min(n, static_cast<size_t>(kStateSize - index_));
  const uint32_t* words = state_ + index_;
  index_ += static_cast<int32_t>(got);
  return words;
}

int32_t MersenneTwister::Next() {
  if (index_ >= kStateSize) Generate();
  return static_cast<int32_t>(Temper(state_[index_++]));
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

#include "core/MersenneTwister.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SORVANE_MT_X86 1
#endif

#include "core/MersenneTwisterAvx2.h"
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
  renewed_ = kStateSize;
}

void MersenneTwister::SeedWithTickCount() { Seed(platform::TickCountMs()); }

namespace {

constexpr int kN = MersenneTwister::kStateSize, kM = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu, kUpper = 0x80000000u, kLower = 0x7FFFFFFFu;

// One renewed word from the word it replaces (k0), the next one (k1) and the
// word kM places on (far).
inline uint32_t Twist(uint32_t k0, uint32_t k1, uint32_t far) {
  const uint32_t y = (k0 & kUpper) | (k1 & kLower);
  return far ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrixA);
}

// Words [from, to) of the state renewed, the words before from already
// renewed. Written without branches (the matrix term is a mask) so that the
// compiler runs each loop several words a step; the 256-bit copy is taken
// where the processor has AVX2. Each loop reads words ahead of the one it
// writes or (the second loop) words already renewed, as the
// one-word-at-a-time order does.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void RenewWords(uint32_t* state, int from, int to) {
  int k = from;
  for (const int end = std::min(to, kN - kM); k < end; ++k) state[k] = Twist(state[k], state[k + 1], state[k + kM]);
  for (const int end = std::min(to, kN - 1); k < end; ++k)
    state[k] = Twist(state[k], state[k + 1], state[k + (kM - kN)]);
  if (k < to) state[kN - 1] = Twist(state[kN - 1], state[0], state[kM - 1]);
}

inline uint32_t Temper(uint32_t y) { return MersenneTwister::Temper(y); }

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void TemperWords(const uint32_t* state, int32_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<int32_t>(Temper(state[i]));
}

// ---- NextCopyAbove: the numbers choose which values are copied
//
// keep(v) = (Temper(v) & bits) > limit, where bits has bit 31 cleared: the
// masked value is never negative, so the signed compare holds for any limit.

// With merge, a value not chosen leaves out[i] as it is (NextMergeAbove);
// without, out[i] becomes 0 (NextCopyAbove).
inline uint32_t CopyIfAbove(uint32_t word, uint32_t in, uint32_t out, uint32_t bits, int32_t limit, bool merge) {
  return static_cast<int32_t>(Temper(word) & bits) > limit ? in : merge ? out : 0u;
}

void CopyAbovePlain(const uint32_t* words, const uint32_t* in, uint32_t* out, int n, uint32_t bits,
                    int32_t limit, bool merge) {
  for (int i = 0; i < n; ++i) out[i] = CopyIfAbove(words[i], in[i], out[i], bits, limit, merge);
}

// Words [from, to) of the state renewed (RenewWords), then used for
// in[k - from] and out[k - from].
void RenewCopyAbovePlain(uint32_t* state, int from, int to, const uint32_t* in, uint32_t* out, uint32_t bits,
                         int32_t limit, bool merge) {
  RenewWords(state, from, to);
  CopyAbovePlain(state + from, in, out, to - from, bits, limit, merge);
}

// How far ahead of the copy the values are asked for (bytes): the copy reads
// them once, in order, usually from beyond the second-level cache.
constexpr int kPrefetchAhead = 2048;

#if defined(SORVANE_MT_X86)
__attribute__((target("avx2"))) inline __m256i TemperAvx2(__m256i y) {
  const __m256i b = _mm256_set1_epi32(static_cast<int32_t>(0x9D2C5680u));
  const __m256i c = _mm256_set1_epi32(static_cast<int32_t>(0xEFC60000u));
  y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
  y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), b));
  y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), c));
  return _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
}

// in[i] where keep, else 0 or (merge) out[i] as it is, eight words a step.
template <bool merge>
__attribute__((target("avx2"))) inline void StoreKeptAvx2(__m256i keep, const uint32_t* in, uint32_t* out) {
  const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  __m256i* to = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(to, merge ? _mm256_blendv_epi8(_mm256_loadu_si256(to), values, keep)
                                : _mm256_and_si256(keep, values));
}

template <bool merge>
__attribute__((target("avx2"))) void CopyAboveAvx2(const uint32_t* words, const uint32_t* in, uint32_t* out, int n,
                                                   uint32_t bits, int32_t limit) {
  const __m256i vbits = _mm256_set1_epi32(static_cast<int32_t>(bits)), vlimit = _mm256_set1_epi32(limit);
  int i = 0;
  if (bits == 0xFFFFu) {
    // The low 16 bits (the wipes' choice) only (mt_avx2::TemperLow16).
    for (; i + 8 <= n; i += 8) {
      _mm_prefetch(reinterpret_cast<const char*>(in + i) + kPrefetchAhead, _MM_HINT_T0);
      StoreKeptAvx2<merge>(mt_avx2::KeptAbove(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i)), vlimit),
                           in + i, out + i);
    }
  }
  for (; i + 8 <= n; i += 8) {
    _mm_prefetch(reinterpret_cast<const char*>(in + i) + kPrefetchAhead, _MM_HINT_T0);
    const __m256i words8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
    StoreKeptAvx2<merge>(_mm256_cmpgt_epi32(_mm256_and_si256(TemperAvx2(words8), vbits), vlimit), in + i, out + i);
  }
  CopyAbovePlain(words + i, in + i, out + i, n - i, bits, limit, merge);
}

// The renewal and the use in two sweeps: the renewal's loops take eight
// words a step with AVX2 (RenewWords), and the two sweeps beat one that
// renews and uses eight words a step (measured: about 7% faster frames).
void RenewCopyAboveAvx2(uint32_t* state, int from, int to, const uint32_t* in, uint32_t* out, uint32_t bits,
                        int32_t limit, bool merge) {
  RenewWords(state, from, to);
  if (merge) {
    CopyAboveAvx2<true>(state + from, in, out, to - from, bits, limit);
  } else {
    CopyAboveAvx2<false>(state + from, in, out, to - from, bits, limit);
  }
}

// GCC 12's 512-bit shift intrinsics start from an undefined vector, which
// -Wmaybe-uninitialized reports when they are inlined.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f"))) inline __mmask16 KeepAvx512(__m512i y, __mmask16 lanes, __m512i bits,
                                                               __m512i limit) {
  const __m512i b = _mm512_set1_epi32(static_cast<int32_t>(0x9D2C5680u));
  const __m512i c = _mm512_set1_epi32(static_cast<int32_t>(0xEFC60000u));
  // Ternary logic: 0x78 is a ^ (b & c), 0x28 is (a ^ b) & c.
  y = _mm512_xor_si512(y, _mm512_srli_epi32(y, 11));
  y = _mm512_ternarylogic_epi32(y, _mm512_slli_epi32(y, 7), b, 0x78);
  y = _mm512_ternarylogic_epi32(y, _mm512_slli_epi32(y, 15), c, 0x78);
  y = _mm512_ternarylogic_epi32(y, _mm512_srli_epi32(y, 18), bits, 0x28);
  return _mm512_mask_cmpgt_epi32_mask(lanes, y, limit);
}

// in[i] where keep, else 0, for the lanes (all sixteen when full); with
// merge, only the kept values are written (keep lies within lanes), the
// others left as they are: a masked read and a masked write, no other work.
template <bool full, bool merge>
__attribute__((target("avx512f"))) inline void CopyKeptAvx512(__mmask16 keep, __mmask16 lanes, const uint32_t* in,
                                                              uint32_t* out) {
  const __m512i values = _mm512_maskz_loadu_epi32(keep, in);
  if (merge) {
    _mm512_mask_storeu_epi32(out, keep, values);
  } else if (full) {
    _mm512_storeu_si512(out, values);
  } else {
    _mm512_mask_storeu_epi32(out, lanes, values);
  }
}

inline __mmask16 FirstLanes(int count) { return static_cast<__mmask16>((1u << count) - 1u); }

template <bool merge>
__attribute__((target("avx512f"))) void CopyAboveAvx512(const uint32_t* words, const uint32_t* in, uint32_t* out,
                                                        int n, uint32_t bits, int32_t limit) {
  const __m512i vbits = _mm512_set1_epi32(static_cast<int32_t>(bits)), vlimit = _mm512_set1_epi32(limit);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(in + i) + kPrefetchAhead, _MM_HINT_T0);
    const __mmask16 keep = KeepAvx512(_mm512_loadu_si512(words + i), 0xFFFF, vbits, vlimit);
    CopyKeptAvx512<true, merge>(keep, 0xFFFF, in + i, out + i);
  }
  if (i < n) {
    const __mmask16 lanes = FirstLanes(n - i);
    const __mmask16 keep = KeepAvx512(_mm512_maskz_loadu_epi32(lanes, words + i), lanes, vbits, vlimit);
    CopyKeptAvx512<false, merge>(keep, lanes, in + i, out + i);
  }
}

// The 512-bit renewal goes in steps of sixteen words from word 0 of the
// block (624 words are 39 steps). Word k reads the word kM places on: an old
// one for k < kN - kM, and for the others the renewed word kN - kM places
// back. Each step keeps to one rule but two: step kFarStep (words 224..239)
// reads words 621..636 as its far words, and word 623 of the last step reads
// word 624 as the word after it; both find the block's first sixteen renewed
// words at words 624..639 (the state's padding), copied there just before
// those steps. So the steps up to kFarStep read their far words kM places on
// and the others kN - kM places back.
static_assert(kN % 16 == 0);
constexpr int kFarStep = (kN - kM) / 16 * 16, kLastStep = kN - 16;

// Sixteen renewed words from word k (a step's first), not yet stored. The
// matrix term is looked up by the lowest bit of word k + 1 (as the lowest bit
// of a lane index: odd lanes of the table hold the matrix), and the three
// terms go together in one ternary logic (0x96: a ^ b ^ c).
__attribute__((target("avx512f"))) inline __m512i TwistAvx512(const uint32_t* state, int k, int far) {
  const __m512i upper = _mm512_set1_epi32(static_cast<int32_t>(kUpper));
  const int32_t a = static_cast<int32_t>(kMatrixA);
  const __m512i matrix = _mm512_set_epi32(a, 0, a, 0, a, 0, a, 0, a, 0, a, 0, a, 0, a, 0);
  const __m512i k1 = _mm512_loadu_si512(state + k + 1);
  // Ternary logic 0xE4: bits of a where c is set, of b elsewhere.
  const __m512i y = _mm512_ternarylogic_epi32(_mm512_loadu_si512(state + k), k1, upper, 0xE4);
  return _mm512_ternarylogic_epi32(_mm512_loadu_si512(state + k + far), _mm512_srli_epi32(y, 1),
                                   _mm512_permutexvar_epi32(k1, matrix), 0x96);
}

// Renews the steps of the block from word `from` (a step's first word) on,
// as far as the step holding word to - 1, and uses words [from, to) for
// in[k - from] and out[k - from]; answers the end of the renewed words.
template <bool merge>
__attribute__((target("avx512f"))) int RenewStepsCopyAboveAvx512(uint32_t* state, int from, int to,
                                                                 const uint32_t* in, uint32_t* out, uint32_t bits,
                                                                 int32_t limit) {
  const __m512i vbits = _mm512_set1_epi32(static_cast<int32_t>(bits)), vlimit = _mm512_set1_epi32(limit);
  int k = from;
  while (k < to) {
    if (k == kFarStep || k == kLastStep) _mm512_storeu_si512(state + kN, _mm512_loadu_si512(state));
    const int far = k <= kFarStep ? kM : kM - kN;
    const int steps_end = k < kFarStep ? kFarStep : k == kFarStep ? k + 16 : k < kLastStep ? kLastStep : kN;
    for (const int end = std::min(steps_end, to - to % 16); k < end; k += 16) {
      const int i = k - from;
      _mm_prefetch(reinterpret_cast<const char*>(in + i) + kPrefetchAhead, _MM_HINT_T0);
      const __m512i words = TwistAvx512(state, k, far);
      _mm512_storeu_si512(state + k, words);
      CopyKeptAvx512<true, merge>(KeepAvx512(words, 0xFFFF, vbits, vlimit), 0xFFFF, in + i, out + i);
    }
    if (k < steps_end && k < to && to < k + 16) {
      // The run ends inside this step: the whole step renewed, its first
      // words used.
      const int i = k - from;
      const __mmask16 lanes = FirstLanes(to - k);
      const __m512i words = TwistAvx512(state, k, far);
      _mm512_storeu_si512(state + k, words);
      CopyKeptAvx512<false, merge>(KeepAvx512(words, lanes, vbits, vlimit), lanes, in + i, out + i);
      k += 16;
    }
  }
  return k;
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

MersenneTwister::VectorCode DetectVectorCode() {
  if (__builtin_cpu_supports("avx512f")) return MersenneTwister::VectorCode::kAvx512;
  if (__builtin_cpu_supports("avx2")) return MersenneTwister::VectorCode::kAvx2;
  return MersenneTwister::VectorCode::kPlain;
}
#else
MersenneTwister::VectorCode DetectVectorCode() { return MersenneTwister::VectorCode::kPlain; }
#endif

MersenneTwister::VectorCode& VectorCodeInUse() {
  static MersenneTwister::VectorCode code = DetectVectorCode();
  return code;
}

}  // namespace

void MersenneTwister::Generate() {
  if (index_ == kN + 1) Seed(kDefaultSeed);
  if (renewed_ == kN) renewed_ = index_ = 0;
  RenewWords(state_, renewed_, kN);
  renewed_ = kN;
}

void MersenneTwister::NextBlock(int32_t* out, size_t n) {
  while (n > 0) {
    if (index_ >= renewed_) Generate();
    const size_t take = std::min(n, static_cast<size_t>(renewed_ - index_));
    TemperWords(state_ + index_, out, take);
    index_ += static_cast<int32_t>(take);
    out += take;
    n -= take;
  }
}

const uint32_t* MersenneTwister::NextWords(size_t n, size_t& got) {
  got = 0;
  if (n == 0) return state_;
  if (index_ >= renewed_) Generate();
  got = std::min(n, static_cast<size_t>(renewed_ - index_));
  const uint32_t* words = state_ + index_;
  index_ += static_cast<int32_t>(got);
  return words;
}

int32_t MersenneTwister::Next() {
  if (index_ >= renewed_) Generate();
  return static_cast<int32_t>(Temper(state_[index_++]));
}

void MersenneTwister::Skip() {
  if (index_ >= renewed_) Generate();
  ++index_;
}

int32_t MersenneTwister::NextBelow(int32_t n) {
  int32_t v = Next();
  // Callers never pass 0; a stray 0 or negative bound answers 0 rather than
  // dividing by zero.
  if (n <= 0) return 0;
  return v % n;
}

MersenneTwister::VectorCode MersenneTwister::BestVectorCode() {
  static const VectorCode best = DetectVectorCode();
  return best;
}

void MersenneTwister::UseVectorCode(VectorCode code) { VectorCodeInUse() = std::min(code, BestVectorCode()); }

MersenneTwister::VectorCode MersenneTwister::UsedVectorCode() { return VectorCodeInUse(); }

void MersenneTwister::NextCopyAbove(const uint32_t* in, uint32_t* out, size_t n, uint32_t bits, int32_t limit) {
  NextAbove(in, out, n, bits, limit, false);
}

void MersenneTwister::NextMergeAbove(const uint32_t* in, uint32_t* out, size_t n, uint32_t bits, int32_t limit) {
  NextAbove(in, out, n, bits, limit, true);
}

void MersenneTwister::NextAbove(const uint32_t* in, uint32_t* out, size_t n, uint32_t bits, int32_t limit,
                                bool merge) {
  bits &= 0x7FFFFFFFu;
  const VectorCode code = VectorCodeInUse();
  while (n > 0) {
    int take;
    if (index_ < renewed_) {
      // Words renewed before (by a draw that renewed the rest of the block).
      take = static_cast<int>(std::min(n, static_cast<size_t>(renewed_ - index_)));
      const uint32_t* words = state_ + index_;
#if defined(SORVANE_MT_X86)
      if (code == VectorCode::kAvx512) {
        if (merge) {
          CopyAboveAvx512<true>(words, in, out, take, bits, limit);
        } else {
          CopyAboveAvx512<false>(words, in, out, take, bits, limit);
        }
      } else if (code == VectorCode::kAvx2) {
        if (merge) {
          CopyAboveAvx2<true>(words, in, out, take, bits, limit);
        } else {
          CopyAboveAvx2<false>(words, in, out, take, bits, limit);
        }
      } else
#endif
      {
        CopyAbovePlain(words, in, out, take, bits, limit, merge);
      }
    } else {
      if (index_ == kN + 1) Seed(kDefaultSeed);
      if (renewed_ == kN) renewed_ = index_ = 0;
      take = static_cast<int>(std::min(n, static_cast<size_t>(kN - renewed_)));
#if defined(SORVANE_MT_X86)
      if (code == VectorCode::kAvx512) {
        // (A block renewed part of the way by other code is first renewed to
        // the end of a step.)
        if (renewed_ % 16 != 0) {
          const int step_end = renewed_ + 16 - renewed_ % 16;
          RenewWords(state_, renewed_, step_end);
          renewed_ = step_end;
          continue;
        }
        renewed_ = merge ? RenewStepsCopyAboveAvx512<true>(state_, renewed_, renewed_ + take, in, out, bits, limit)
                         : RenewStepsCopyAboveAvx512<false>(state_, renewed_, renewed_ + take, in, out, bits, limit);
      } else if (code == VectorCode::kAvx2) {
        RenewCopyAboveAvx2(state_, renewed_, renewed_ + take, in, out, bits, limit, merge);
        renewed_ += take;
      } else
#endif
      {
        RenewCopyAbovePlain(state_, renewed_, renewed_ + take, in, out, bits, limit, merge);
        renewed_ += take;
      }
    }
    index_ += take;
    in += take;
    out += take;
    n -= static_cast<size_t>(take);
  }
}

#pragma once
// The generator's tempering in 256-bit steps, for vector code elsewhere that
// uses the state words NextWords hands out.

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstdint>

namespace mt_avx2 {

// The low 16 bits of Temper(y) for eight words (the upper bits of each
// lane 0). Exact: with y2 the word after the first two steps, the last two
// leave bits 0-16 of y2 as they were and bring
// y3 >> 18 = (y2 >> 18) ^ ((y2 >> 3) & 0x3BF1) (0xEFC60000 >> 18) into bits
// 0-13, so the low 16 bits are those of y2 ^ (y2 >> 18) ^ ((y2 >> 3) & 0x3BF1).
// Eleven operations; the callers' loops have other work to overlap with
// the chain, so the count matters more than its length.
__attribute__((target("avx2"))) inline __m256i TemperLow16(__m256i y) {
  y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
  y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), _mm256_set1_epi32(static_cast<int32_t>(0x9D2C5680u))));
  const __m256i low = _mm256_xor_si256(_mm256_and_si256(y, _mm256_set1_epi32(0xFFFF)), _mm256_srli_epi32(y, 18));
  return _mm256_xor_si256(low, _mm256_and_si256(_mm256_srli_epi32(y, 3), _mm256_set1_epi32(0x3BF1)));
}

// All ones in the lanes of the eight words whose tempered number's low 16
// bits exceed limit (0 <= limit <= 65535, in every lane), else 0.
__attribute__((target("avx2"))) inline __m256i KeptAbove(__m256i words, __m256i limit) {
  return _mm256_cmpgt_epi32(TemperLow16(words), limit);
}

}  // namespace mt_avx2
#endif

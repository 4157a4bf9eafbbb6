// The Dissolve blend's noise table against the program's rand() generator
// written out here: 65,536 low bytes of successive draws, in index order,
// taken from the program-wide generator where the start-up seeded it.
//
// A program of its own: the table is built once a process, by the first
// blend-mode request, so nothing may draw from the generator or ask for a
// blend mode before this test seeds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/CRand.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/BlendMode.h"

namespace {

// The generator as its definition reads: state = state x 1103515245 + 12345
// (mod 2^32); a draw is bits 16..30 of the new state.
struct ClassicRand {
  uint32_t state;
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFFu;
  }
};

TEST(DissolveNoise, IsTheSeededGeneratorsNextDraws) {
  constexpr uint32_t kSeed = 20240601;
  CRand::Runtime().Seed(kSeed);
  const PixelOperation& dissolve = BlendMode::Get(kBlendDissolve);
  const uint8_t* noise = DissolveNoiseTable();

  // The first bytes, worked out apart from the engine (a few lines of
  // Python stepping the same recurrence from the seed).
  const std::vector<int> first = {104, 77, 149, 145, 184, 179, 240, 39, 168, 126, 215, 173, 171, 26, 124, 240};
  EXPECT_EQ(std::vector<int>(noise, noise + first.size()), first);

  // Every byte, and the program's generator left just past the 65,536th
  // draw (the table took its draws from it, no more and no fewer).
  ClassicRand model{kSeed};
  size_t wrong = 0;
  uint64_t sum = 0;
  for (size_t i = 0; i < 65536; ++i) {
    wrong += noise[i] != (model.Next() & 0xFFu);
    sum += noise[i];
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(sum, 8361518u);  // by the same Python lines
  EXPECT_EQ(static_cast<uint32_t>(CRand::Runtime().Next()), model.Next());

  // A Dissolve fill of a 128 x 128 picture (64 KiB, so its pixel (x, y) sits
  // at byte 4 * (128 y + x) of a 64 KiB block) at coverage 100: the pixels
  // drawn, by the same Python lines: 6,361 of them, and in the first row
  // 00000001001110001010111110010101 from the left.
  PixelBuffer picture;
  ASSERT_EQ(picture.CreateFilled(128, 128, 0u), 0);
  const uint32_t s = 0xFFFFFFFFu;
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 128; ++x) dissolve.Blend(picture.Row(y) + x, &s, 100u);
  size_t drawn = 0;
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 128; ++x) drawn += picture.Row(y)[x] == s;
  EXPECT_EQ(drawn, 6361u);
  std::string row;
  for (int32_t x = 0; x < 32; ++x) row += picture.Row(0)[x] == s ? '1' : '0';
  EXPECT_EQ(row, "00000001001110001010111110010101");
}

}  // namespace

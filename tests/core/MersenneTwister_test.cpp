// MersenneTwister: the 1998 reference seeding, 31-bit results.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "core/MersenneTwister.h"
#include "platform/Clock.h"

namespace {

// The reference seeding written out on its own, to feed the standard
// library's engine the same state.
std::vector<uint32_t> ReferenceState(uint32_t seed) {
  std::vector<uint32_t> state;
  for (int i = 0; i < 624; ++i) {
    uint32_t w = seed & 0xFFFF0000u;
    seed = 69069u * seed + 1u;
    w |= seed >> 16;
    seed = 69069u * seed + 1u;
    state.push_back(w);
  }
  return state;
}

std::mt19937 StandardEngineWithState(const std::vector<uint32_t>& state) {
  std::stringstream s;
  for (uint32_t w : state) s << w << ' ';
  s << 624;  // position: the next draw regenerates
  std::mt19937 engine;
  s >> engine;
  return engine;
}

TEST(MersenneTwister, KnownValuesOfTheDefaultSeed) {
  // First outputs of the reference generator seeded with 4357, top bit
  // cleared (computed independently of this code).
  MersenneTwister mt;
  mt.Seed(4357);
  const int32_t expected[] = {719735491, 1585203162, 965640481, 806417191, 316311220};
  for (int32_t e : expected) EXPECT_EQ(mt.Next(), e);
  MersenneTwister one;
  one.Seed(1);
  EXPECT_EQ(one.Next(), 1408678373);
  EXPECT_EQ(one.Next(), 1864909143);
}

TEST(MersenneTwister, UnseededEqualsSeed4357AcrossRegenerations) {
  MersenneTwister unseeded, seeded;
  seeded.Seed(4357);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(unseeded.Next(), seeded.Next()) << i;
  MersenneTwister again;
  again.Seed(4357);
  std::vector<int32_t> v;
  for (int i = 0; i < 1000; ++i) v.push_back(again.Next());
  EXPECT_EQ(v[623], 589403970);
  EXPECT_EQ(v[624], 1044672925);  // first value after the state is regenerated
  EXPECT_EQ(v[999], 1030650439);
}

TEST(MersenneTwister, StandardRecurrenceAndTemperingWithItsOwnSeeding) {
  for (uint32_t seed : {4357u, 0u, 1u, 0xDEADBEEFu}) {
    MersenneTwister mt;
    mt.Seed(seed);
    std::mt19937 same = StandardEngineWithState(ReferenceState(seed));
    for (int i = 0; i < 1500; ++i) {
      uint32_t standard = same();
      ASSERT_EQ(mt.Next(), static_cast<int32_t>(standard & 0x7FFFFFFFu)) << seed << " #" << i;
    }
  }
}

TEST(MersenneTwister, SeedingDiffersFromStdMt19937) {
  // The standard engine seeds with the 1812433253 recurrence: the same seed
  // gives another sequence.
  for (uint32_t seed : {4357u, 5489u, 1u}) {
    MersenneTwister mt;
    mt.Seed(seed);
    std::mt19937 standard(seed);
    int equal = 0;
    for (int i = 0; i < 100; ++i) equal += mt.Next() == static_cast<int32_t>(standard() & 0x7FFFFFFFu);
    EXPECT_LT(equal, 3) << seed;
  }
  MersenneTwister a;
  a.Seed(5489);
  std::mt19937 b(5489);
  EXPECT_NE(a.Next(), static_cast<int32_t>(b() & 0x7FFFFFFFu));
}

TEST(MersenneTwister, ResultsAre31BitAndSameSeedSameSequence) {
  MersenneTwister a, b;
  a.Seed(12345);
  b.Seed(12345);
  bool sawHigh = false;
  for (int i = 0; i < 5000; ++i) {
    int32_t x = a.Next();
    ASSERT_EQ(x, b.Next());
    ASSERT_GE(x, 0);
    sawHigh |= x >= 0x40000000;
  }
  EXPECT_TRUE(sawHigh);  // bit 30 is still used
}

TEST(MersenneTwister, SkipPassesOverOneValue) {
  MersenneTwister a, b;
  a.Seed(99);
  b.Seed(99);
  b.Next();
  int32_t second = b.Next();
  a.Skip();
  EXPECT_EQ(a.Next(), second);
  // Skip also regenerates when needed, and works unseeded.
  MersenneTwister u, s;
  s.Seed(4357);
  u.Skip();
  s.Next();
  for (int i = 0; i < 700; ++i) {
    u.Skip();
    s.Next();
  }
  EXPECT_EQ(u.Next(), s.Next());
}

TEST(MersenneTwister, NextBelowAndTickSeed) {
  MersenneTwister a, b;
  a.Seed(7);
  b.Seed(7);
  for (int i = 0; i < 200; ++i) {
    int32_t r = a.NextBelow(6);
    EXPECT_EQ(r, b.Next() % 6);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 6);
  }
  EXPECT_EQ(a.NextBelow(1), 0);
  EXPECT_EQ(a.NextBelow(0), 0);  // a stray 0 does not divide by zero

  platform::SetVirtualClock(123456);
  MersenneTwister t, u;
  t.SeedWithTickCount();
  u.Seed(123456);
  EXPECT_EQ(t.Next(), u.Next());
}

// Blocks of any size, mixed with single draws and skips and crossing the
// state renewals, give the numbers of one draw at a time; an unseeded
// generator's first block is the default seed's sequence.
TEST(MersenneTwister, BlocksGiveTheSameSequence) {
  MersenneTwister one, blocks, unseeded, seeded;
  one.Seed(99);
  blocks.Seed(99);
  const size_t sizes[] = {0, 1, 7, 623, 624, 625, 1, 1500, 3, 2000};
  std::vector<int32_t> got;
  for (size_t k = 0; k < sizeof sizes / sizeof sizes[0]; ++k) {
    got.assign(sizes[k], -1);
    blocks.NextBlock(got.data(), got.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], one.Next()) << "block " << k << " value " << i;
    ASSERT_EQ(blocks.Next(), one.Next());
    blocks.Skip();
    one.Skip();
  }
  std::vector<int32_t> first(1000);
  unseeded.NextBlock(first.data(), first.size());
  seeded.Seed(MersenneTwister::kDefaultSeed);
  for (int32_t v : first) ASSERT_EQ(v, seeded.Next());
}

// Words taken before tempering, tempered by the caller, mixed with single
// draws and skips and crossing the state renewals, give the standard
// engine's sequence; an unseeded generator's words are the default seed's.
TEST(MersenneTwister, WordsTemperedGiveTheStandardSequence) {
  for (uint32_t seed : {99u, 0u, 0xFFFFFFFFu}) {
    MersenneTwister mt;
    mt.Seed(seed);
    std::mt19937 standard = StandardEngineWithState(ReferenceState(seed));
    const size_t sizes[] = {0, 1, 7, 623, 624, 625, 1, 1500, 3, 2000, 624};
    for (size_t k = 0; k < sizeof sizes / sizeof sizes[0]; ++k) {
      size_t left = sizes[k];
      while (left > 0) {
        size_t got = 0;
        const uint32_t* words = mt.NextWords(left, got);
        ASSERT_GE(got, 1u);
        ASSERT_LE(got, left);
        for (size_t i = 0; i < got; ++i)
          ASSERT_EQ(MersenneTwister::Temper(words[i]), standard() & 0x7FFFFFFFu) << seed << " block " << k;
        left -= got;
      }
      size_t none = 5;
      mt.NextWords(0, none);
      ASSERT_EQ(none, 0u);
      ASSERT_EQ(mt.Next(), static_cast<int32_t>(standard() & 0x7FFFFFFFu));
      mt.Skip();
      standard();
    }
  }
  MersenneTwister unseeded;
  std::mt19937 standard = StandardEngineWithState(ReferenceState(MersenneTwister::kDefaultSeed));
  size_t got = 0;
  const uint32_t* words = unseeded.NextWords(10, got);
  ASSERT_EQ(got, 10u);
  for (size_t i = 0; i < got; ++i) ASSERT_EQ(MersenneTwister::Temper(words[i]), standard() & 0x7FFFFFFFu);
}

}  // namespace

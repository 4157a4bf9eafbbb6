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

// The vector codes the processor runs, each chosen in turn for the scope of
// a test (the best one put back at the end).
class EachVectorCode {
 public:
  ~EachVectorCode() { MersenneTwister::UseVectorCode(MersenneTwister::BestVectorCode()); }
  std::vector<MersenneTwister::VectorCode> codes() const {
    std::vector<MersenneTwister::VectorCode> all;
    for (int c = 0; c <= static_cast<int>(MersenneTwister::BestVectorCode()); ++c)
      all.push_back(static_cast<MersenneTwister::VectorCode>(c));
    return all;
  }
};

// NextCopyAbove against the standard engine: out[i] = in[i] where the i-th
// next number (standard result, bit 31 cleared) masked by bits exceeds the
// limit, else 0; NextMergeAbove the same with out[i] left as it was where the
// number does not exceed it. Runs of every length from 0 to 40 and around the block of
// 624 (the 512-bit steps of sixteen, their remainders, the stretch ends at
// words 227 and 623 inside a run), at every offset of the arrays within 64
// bytes, in place and not, with limits and masks from "keep all" to "keep
// none"; mixed with single draws, skips, blocks and words (a block renewed
// part of the way by NextCopyAbove and finished by a single draw), over
// many renewals; the words past a run are left alone.
TEST(MersenneTwister, CopyAboveGivesTheStandardSequencesChoice) {
  EachVectorCode scope;
  struct Mask {
    uint32_t bits;
    int32_t limit;
  };
  const Mask masks[] = {{0xFFFF, 32767}, {0xFFFF, 0},         {0xFFFF, 65535},   {0xFFFF, 40000},
                        {0xFFFF, -1},    {0xFFFFFFFFu, 1 << 30}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x80000001u, 0},
                        {0, -5},         {0, 0},             {0x00FF0F0Fu, 1234}};
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 40; ++n) sizes.push_back(n);
  for (size_t n : {226, 227, 228, 240, 396, 397, 608, 622, 623, 624, 625, 1247, 1248, 1249, 2000, 5000}) sizes.push_back(n);
  for (const bool merge : {false, true})
  for (MersenneTwister::VectorCode code : scope.codes()) {
    MersenneTwister::UseVectorCode(code);
    ASSERT_EQ(MersenneTwister::UsedVectorCode(), code);
    auto draw = [&](MersenneTwister& mt, const uint32_t* in, uint32_t* out, size_t n, uint32_t bits, int32_t limit) {
      if (merge) {
        mt.NextMergeAbove(in, out, n, bits, limit);
      } else {
        mt.NextCopyAbove(in, out, n, bits, limit);
      }
    };
    for (uint32_t seed : {7u, 0u, 0xFFFFFFFFu}) {
      MersenneTwister mt;
      mt.Seed(seed);
      std::mt19937 standard = StandardEngineWithState(ReferenceState(seed));
      uint32_t fill = seed * 2654435761u + 1;
      for (size_t k = 0; k < sizes.size() * 3; ++k) {
        const size_t n = sizes[k % sizes.size()];
        const Mask& m = masks[k % (sizeof masks / sizeof masks[0])];
        const size_t offset = k % 16, guard = 20;
        const bool in_place = k % 5 == 3;
        std::vector<uint32_t> in(offset + n + guard), out(offset + n + guard, 0xDEADBEEFu);
        for (uint32_t& v : in) v = (fill = fill * 1103515245u + 12345u) | 1u;  // never 0
        if (in_place) std::copy(in.begin() + offset, in.begin() + offset + n, out.begin() + offset);
        std::vector<uint32_t> expected(out);
        for (size_t i = 0; i < n; ++i) {
          const uint32_t number = standard() & 0x7FFFFFFFu;
          const bool kept = static_cast<int32_t>(number & m.bits & 0x7FFFFFFFu) > m.limit;
          expected[offset + i] = kept ? in[offset + i] : merge ? expected[offset + i] : 0u;
        }
        draw(mt, (in_place ? out.data() : in.data()) + offset, out.data() + offset, n, m.bits, m.limit);
        for (size_t i = 0; i < out.size(); ++i)
          ASSERT_EQ(out[i], expected[i]) << "code " << static_cast<int>(code) << " seed " << seed << " run " << k
                                         << " (" << n << " values) at " << i << (merge ? " (merge)" : "");
        // Between the runs, now and then: a single draw, a skip, a block,
        // words.
        switch (k % 7) {
          case 1:
            ASSERT_EQ(mt.Next(), static_cast<int32_t>(standard() & 0x7FFFFFFFu));
            break;
          case 2:
            mt.Skip();
            standard();
            break;
          case 4: {
            std::vector<int32_t> block(k % 50 + 1);
            mt.NextBlock(block.data(), block.size());
            for (int32_t v : block) ASSERT_EQ(v, static_cast<int32_t>(standard() & 0x7FFFFFFFu));
            break;
          }
          case 5: {
            size_t got = 0;
            const uint32_t* words = mt.NextWords(k % 30 + 1, got);
            for (size_t i = 0; i < got; ++i)
              ASSERT_EQ(MersenneTwister::Temper(words[i]), standard() & 0x7FFFFFFFu);
            break;
          }
          default:
            break;
        }
      }
      // The sequence goes on unchanged.
      for (int i = 0; i < 1300; ++i) ASSERT_EQ(mt.Next(), static_cast<int32_t>(standard() & 0x7FFFFFFFu)) << i;
    }
    // An unseeded generator's numbers are the default seed's.
    MersenneTwister unseeded;
    std::mt19937 standard = StandardEngineWithState(ReferenceState(MersenneTwister::kDefaultSeed));
    std::vector<uint32_t> ones(700, 1u), got(700, 0u);
    draw(unseeded, ones.data(), got.data(), got.size(), 0x7FFFFFFF, 0x3FFFFFFF);
    for (uint32_t v : got) ASSERT_EQ(v, (standard() & 0x7FFFFFFFu) > 0x3FFFFFFFu ? 1u : 0u);
  }
}

// A block renewed part of the way with one vector code is carried on with
// another, and by single draws: the same sequence.
TEST(MersenneTwister, CopyAboveCarriesOnAcrossVectorCodes) {
  EachVectorCode scope;
  const std::vector<MersenneTwister::VectorCode> codes = scope.codes();
  MersenneTwister mt;
  mt.Seed(2024);
  std::mt19937 standard = StandardEngineWithState(ReferenceState(2024));
  std::vector<uint32_t> in(300), out(300);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint32_t>(i) + 1;
  for (int step = 0; step < 60; ++step) {
    MersenneTwister::UseVectorCode(codes[static_cast<size_t>(step) % codes.size()]);
    const size_t n = 37 + static_cast<size_t>(step * 13) % 250;
    // Every third run merges (the values not chosen left as they were).
    const bool merge = step % 3 == 2;
    std::fill(out.begin(), out.end(), 0xDEADBEEFu);
    if (merge) {
      mt.NextMergeAbove(in.data(), out.data(), n, 0xFFFF, 30000);
    } else {
      mt.NextCopyAbove(in.data(), out.data(), n, 0xFFFF, 30000);
    }
    for (size_t i = 0; i < n; ++i)
      ASSERT_EQ(out[i], (standard() & 0xFFFFu) > 30000u ? in[i] : merge ? 0xDEADBEEFu : 0u) << step;
    if (step % 4 == 3) {
      ASSERT_EQ(mt.Next(), static_cast<int32_t>(standard() & 0x7FFFFFFFu));
    }
  }
}

// A run started at every word of the block (0..624 numbers drawn before it,
// by NextCopyAbove with one vector code or another, so that the block may be
// renewed part of the way by either), of lengths 0..40 and ones reaching
// past the 512-bit code's step ends (words 224, 240, 608, 624) and past the
// block's end, against the standard engine; then single draws go on with the
// same sequence for more than a block (the state left whole).
TEST(MersenneTwister, CopyAboveFromEveryWordOfTheBlock) {
  EachVectorCode scope;
  const std::vector<MersenneTwister::VectorCode> codes = scope.codes();
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (size_t n : {223, 224, 225, 239, 240, 241, 607, 608, 609, 623, 624, 625, 800, 1249}) lengths.push_back(n);
  std::vector<uint32_t> in(1300), out(1300);
  uint32_t fill = 99;
  for (uint32_t& v : in) v = (fill = fill * 1103515245u + 12345u) | 1u;
  size_t case_number = 0;
  for (size_t before = 0; before <= 624; ++before) {
    for (int pass = 0; pass < 2; ++pass, ++case_number) {
      const uint32_t seed = static_cast<uint32_t>(before * 31 + static_cast<size_t>(pass));
      MersenneTwister mt;
      mt.Seed(seed);
      std::mt19937 standard = StandardEngineWithState(ReferenceState(seed));
      // The numbers before the run: with the vector code of this case, then
      // the run with another (all of them in turn over the cases).
      MersenneTwister::UseVectorCode(codes[case_number % codes.size()]);
      mt.NextCopyAbove(in.data(), out.data(), before, 0xFFFF, 30000);
      for (size_t i = 0; i < before; ++i)
        ASSERT_EQ(out[i], (standard() & 0xFFFFu) > 30000u ? in[i] : 0u) << before << " before, at " << i;
      MersenneTwister::UseVectorCode(codes[(case_number / codes.size() + case_number + 1) % codes.size()]);
      const size_t n = lengths[case_number % lengths.size()];
      const size_t offset = case_number % 16;
      std::fill(out.begin(), out.end(), 0xDEADBEEFu);
      // Every other run merges (the values not chosen left as they were).
      const bool merge = pass == 1;
      if (merge) {
        mt.NextMergeAbove(in.data() + offset, out.data() + offset, n, 0xFFFF, 20000);
      } else {
        mt.NextCopyAbove(in.data() + offset, out.data() + offset, n, 0xFFFF, 20000);
      }
      for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t expected = i < offset || i >= offset + n      ? 0xDEADBEEFu
                                  : (standard() & 0xFFFFu) > 20000u ? in[i]
                                  : merge                            ? 0xDEADBEEFu
                                                                     : 0u;
        ASSERT_EQ(out[i], expected) << before << " before, run of " << n << " at " << offset << ", word " << i;
      }
      for (int i = 0; i < 700; ++i)
        ASSERT_EQ(mt.Next(), static_cast<int32_t>(standard() & 0x7FFFFFFFu)) << before << " before, run of " << n;
    }
  }
}

TEST(MersenneTwister, VectorCodeIsClampedToTheProcessors) {
  EachVectorCode scope;
  MersenneTwister::UseVectorCode(MersenneTwister::VectorCode::kAvx512);
  EXPECT_EQ(MersenneTwister::UsedVectorCode(), MersenneTwister::BestVectorCode());
  MersenneTwister::UseVectorCode(MersenneTwister::VectorCode::kPlain);
  EXPECT_EQ(MersenneTwister::UsedVectorCode(), MersenneTwister::VectorCode::kPlain);
}

}  // namespace

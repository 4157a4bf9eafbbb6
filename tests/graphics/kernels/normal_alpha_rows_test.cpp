// The Normal alpha rows of the SIMD paths against the rule written out
// channel by channel: every channel, alpha included, becomes
// (s·w + d·(256 − w)) >> 8 with w the source alpha, 256 for alpha 255 (so
// alpha 255 copies the source and alpha 0 keeps the destination). Cases:
// every row width up to 100 and a few long ones, rows starting at every
// offset within a 64-byte line (the 512-bit row blends the pixels up to the
// line's end, then whole vectors, then a masked tail), the alpha values at
// the edges of the rule, on the 128-bit, the 256-bit and (where the
// processor has it) the 512-bit code; every alpha with every pair of source and
// destination channels; and sprite-like rows, whose runs of clear, opaque and
// soft pixels make blocks of every kind at every alignment (the rows take
// clear and opaque blocks without blending them).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/kernels/BlitKernels.h"
#include "graphics/kernels/KernelPaths.h"

namespace {

uint32_t RulePixel(uint32_t d, uint32_t s) {
  const uint32_t a = s >> 24;
  const uint32_t w = a == 255 ? 256 : a;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    out |= ((sc * w + dc * (256 - w)) >> 8) << shift;
  }
  return out;
}

// The SIMD code a row runs: 128-bit, 256-bit, or 256-bit with the 512-bit
// row for rows of 32 pixels and more.
enum class Code { k128, k256, k512 };
constexpr Code kCodes[] = {Code::k128, Code::k256, Code::k512};

bool Available(Code code) {
  switch (code) {
    case Code::k128: return true;
    case Code::k256: return KernelWideAvailable();
    case Code::k512: return KernelWideAvailable() && KernelWidestAvailable();
  }
  return false;
}

int Bits(Code code) { return code == Code::k128 ? 128 : code == Code::k256 ? 256 : 512; }

// Runs one row through the Normal alpha blit of the SIMD code on a path and
// returns the destination.
std::vector<uint32_t> BlitRow(std::vector<uint32_t> dst, const std::vector<uint32_t>& src, size_t offset, int32_t width,
                              Code code, KernelPath path = KernelPath::kMmx) {
  const KernelPaths kept = GetKernelPaths();
  GetKernelPaths().simd = true;
  GetKernelPaths().wide = code != Code::k128;
  GetKernelPaths().widest = code == Code::k512;
  BlitSpan span;
  span.dst = dst.data() + offset;
  span.src = src.data() + offset;
  span.width = width;
  span.height = 1;
  BlitRows(KernelMode::kNormal, KernelVariant::kAlpha, path, span, 255);
  GetKernelPaths() = kept;
  return dst;
}

TEST(NormalAlphaRows, EdgeWidthsOffsetsAndAlphas) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  struct Alphas {
    const char* what;
    std::vector<uint32_t> values;
  } alphas[] = {
      {"clear", {0}},
      {"opaque", {255}},
      {"edges", {0, 1, 2, 127, 128, 129, 253, 254, 255}},
      {"any", {}},  // every value at random
  };
  // Every width up to 100 (the 512-bit row's head up to a 64-byte boundary,
  // its steps of 64 pixels, blocks of 16 and masked tail in every
  // combination), and a few long ones.
  std::vector<int32_t> widths;
  for (int32_t width = 0; width <= 100; ++width) widths.push_back(width);
  for (int32_t width : {127, 128, 129, 799, 800, 801}) widths.push_back(width);
  std::mt19937 rng(53);
  for (Code code : kCodes) {
    if (!Available(code)) continue;
    for (const Alphas& a : alphas) {
      for (int32_t width : widths) {
        // Every offset within a 64-byte line (the vectors' alignment).
        for (int32_t offset = 0; offset < 16; ++offset) {
          // Rows with room on both sides: nothing outside the span may change.
          const size_t size = static_cast<size_t>(width + offset + 16);
          std::vector<uint32_t> dst(size), src(size);
          for (size_t i = 0; i < size; ++i) {
            const uint32_t alpha = a.values.empty() ? rng() & 0xFF : a.values[rng() % a.values.size()];
            src[i] = alpha << 24 | (rng() & 0xFFFFFF);
            dst[i] = rng();
          }
          std::vector<uint32_t> want = dst;
          for (int32_t i = 0; i < width; ++i) want[offset + i] = RulePixel(dst[offset + i], src[offset + i]);
          for (KernelPath path : {KernelPath::kMmx, KernelPath::kSse}) {
            const std::vector<uint32_t> got = BlitRow(dst, src, static_cast<size_t>(offset), width, code, path);
            for (size_t i = 0; i < size; ++i) {
              ASSERT_EQ(got[i], want[i]) << std::hex << "dst " << dst[i] << " src " << src[i] << std::dec
                                         << " at " << i << ", width " << width << ", offset " << offset << ", alphas "
                                         << a.what << ", " << Bits(code) << "-bit, path " << int(path);
            }
          }
        }
      }
    }
  }
}


// Every alpha with every source and destination value in each colour channel
// (blue takes (s, d), green (d, s), red (s ^ d, 255 - s)) and every
// destination alpha: a row of 65536 pixels for each alpha.
TEST(NormalAlphaRows, EveryAlphaAndChannelPair) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  std::vector<uint32_t> src(65536), dst(65536), want(65536);
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t s = 0; s < 256; ++s) {
      for (uint32_t d = 0; d < 256; ++d) {
        const size_t i = s * 256 + d;
        src[i] = a << 24 | (s ^ d) << 16 | d << 8 | s;
        dst[i] = ((s + d) & 0xFF) << 24 | (255 - s) << 16 | s << 8 | d;
        want[i] = RulePixel(dst[i], src[i]);
      }
    }
    for (Code code : kCodes) {
      if (!Available(code)) continue;
      const std::vector<uint32_t> got = BlitRow(dst, src, 0, 65536, code);
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], want[i]) << std::hex << "dst " << dst[i] << " src " << src[i] << std::dec << ", "
                                   << Bits(code) << "-bit";
      }
    }
  }
}

// Rows made of runs (1 to 40 pixels) of clear, opaque and soft pixels, as a
// sprite's rows are: blocks all clear, all opaque and mixed, at every
// alignment and in every order, the rows of every length up to 100 pixels
// and at every offset within a 64-byte line.
TEST(NormalAlphaRows, SpriteRowsOfRuns) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  std::mt19937 rng(4242);
  for (Code code : kCodes) {
    if (!Available(code)) continue;
    for (int32_t width = 1; width <= 100; ++width) {
      for (int32_t offset = 0; offset < 16; ++offset) {
        for (int round = 0; round < 4; ++round) {
          const size_t size = static_cast<size_t>(width + offset + 16);
          std::vector<uint32_t> dst(size), src(size);
          size_t i = 0;
          while (i < size) {
            const uint32_t kind = rng() % 3;
            const size_t run = 1 + rng() % 40;
            for (size_t j = 0; j < run && i < size; ++j, ++i) {
              const uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : rng() & 0xFF;
              src[i] = alpha << 24 | (rng() & 0xFFFFFF);
              dst[i] = rng();
            }
          }
          std::vector<uint32_t> want = dst;
          for (int32_t x = 0; x < width; ++x) want[offset + x] = RulePixel(dst[offset + x], src[offset + x]);
          const std::vector<uint32_t> got = BlitRow(dst, src, static_cast<size_t>(offset), width, code);
          for (size_t x = 0; x < size; ++x) {
            ASSERT_EQ(got[x], want[x]) << std::hex << "dst " << dst[x] << " src " << src[x] << std::dec << " at " << x
                                       << ", width " << width << ", offset " << offset << ", " << Bits(code) << "-bit";
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// The standard MT19937 tempering, written out: the rows take the
// generator's state words and temper them themselves.
uint32_t TemperedLow16(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y & 0xFFFFu;
}

// A state word whose tempered number has the given low 16 bits.
uint32_t WordWithLow16(uint32_t low, std::mt19937& rng) {
  for (;;) {
    const uint32_t w = rng();
    if (TemperedLow16(w) == low) return w;
  }
}

}  // namespace

// The rows that draw the pixels the generator chooses: pixel i is drawn (by
// the alpha rule, or copied for an image without alpha) exactly when its
// word's tempered number exceeds the limit in its low 16 bits, words equal
// to the limit and one above it included; every width up to 80 (the steps of
// 32 and 8 pixels and the single ones after them) and widths of several
// steps of 32 (the choices of each step made in the step before, so the
// first, middle and last steps differ), at offsets in a line.
TEST(NormalAlphaRows, KeptAboveRowsDrawTheChosenPixels) {
  if (!KernelWideAvailable()) GTEST_SKIP() << "no 256-bit code on this processor";
  std::mt19937 rng(77);
  std::vector<int32_t> widths;
  for (int32_t width = 0; width <= 80; ++width) widths.push_back(width);
  for (const int32_t width : {95, 96, 97, 127, 128, 129, 135, 160, 161, 199}) widths.push_back(width);
  for (const int32_t limit : {0, 1, 0x7FFF, 0x8000, 12345, 0xFFFE, 0xFFFF}) {
    const uint32_t at_limit = WordWithLow16(static_cast<uint32_t>(limit), rng);
    const uint32_t above = limit < 0xFFFF ? WordWithLow16(static_cast<uint32_t>(limit) + 1, rng) : rng();
    for (const bool alpha : {true, false}) {
      for (const int32_t width : widths) {
        for (int32_t offset = 0; offset < 16; offset += 5) {
          const size_t size = static_cast<size_t>(width + offset + 8);
          std::vector<uint32_t> dst(size), src(size), words(size);
          for (size_t i = 0; i < size; ++i) {
            src[i] = rng();
            dst[i] = rng();
            const uint32_t pick = rng() % 4;
            words[i] = pick == 0 ? at_limit : pick == 1 ? above : rng();
          }
          std::vector<uint32_t> want = dst;
          for (int32_t i = 0; i < width; ++i) {
            const size_t k = static_cast<size_t>(offset + i);
            if (static_cast<int32_t>(TemperedLow16(words[k])) > limit) want[k] = alpha ? RulePixel(dst[k], src[k]) : src[k];
          }
          std::vector<uint32_t> got = dst;
          BlitRowKeptAbove(alpha, got.data() + offset, src.data() + offset, width, words.data() + offset, limit);
          for (size_t i = 0; i < size; ++i) {
            ASSERT_EQ(got[i], want[i]) << "at " << i << ", width " << width << ", offset " << offset << ", limit "
                                       << limit << (alpha ? ", alpha" : ", copy");
          }
        }
      }
    }
  }
}

// The copy of the pixels a repeating pattern of 16 flags chooses, from every
// place in the pattern, for every width up to 70.
TEST(NormalAlphaRows, RepeatingCopyTakesThePatternsPixels) {
  if (!KernelWideAvailable()) GTEST_SKIP() << "no 256-bit code on this processor";
  std::mt19937 rng(91);
  for (int round = 0; round < 4; ++round) {
    uint8_t flags[16];
    for (uint8_t& f : flags) f = round == 0 ? 1 : round == 1 ? 0 : static_cast<uint8_t>(rng() % 2 * (1 + rng() % 200));
    for (int32_t phase = 0; phase < 16; ++phase) {
      for (int32_t width = 0; width <= 70; ++width) {
        const size_t size = static_cast<size_t>(width + 8);
        std::vector<uint32_t> dst(size), src(size);
        for (size_t i = 0; i < size; ++i) {
          src[i] = rng();
          dst[i] = rng();
        }
        std::vector<uint32_t> want = dst;
        for (int32_t i = 0; i < width; ++i)
          if (flags[(phase + i) % 16] != 0) want[static_cast<size_t>(i) + 3] = src[static_cast<size_t>(i) + 3];
        std::vector<uint32_t> got = dst;
        BlitRowRepeating(got.data() + 3, src.data() + 3, width, flags, phase);
        ASSERT_EQ(got, want) << "round " << round << ", phase " << phase << ", width " << width;
      }
    }
  }
}

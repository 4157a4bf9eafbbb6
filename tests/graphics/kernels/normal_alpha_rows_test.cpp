// The Normal alpha rows of the SIMD paths against the rule written out
// channel by channel: every channel, alpha included, becomes
// (s·w + d·(256 − w)) >> 8 with w the source alpha, 256 for alpha 255 (so
// alpha 255 copies the source and alpha 0 keeps the destination). Cases:
// row widths around the vector widths, rows starting at every offset within
// a vector (misaligned), the alpha values at the edges of the rule, on the
// 128-bit and the 256-bit code.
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

TEST(NormalAlphaRows, EdgeWidthsOffsetsAndAlphas) {
  if (!KernelSimdAvailable()) GTEST_SKIP() << "no SIMD code on this processor";
  const KernelPaths kept = GetKernelPaths();
  struct Alphas {
    const char* what;
    std::vector<uint32_t> values;
  } alphas[] = {
      {"clear", {0}},
      {"opaque", {255}},
      {"edges", {0, 1, 2, 127, 128, 129, 253, 254, 255}},
      {"any", {}},  // every value at random
  };
  const int32_t widths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 799, 800, 801};
  std::mt19937 rng(53);
  for (bool wide : {false, true}) {
    if (wide && !KernelWideAvailable()) continue;
    for (const Alphas& a : alphas) {
      for (int32_t width : widths) {
        for (int32_t offset = 0; offset < 8; ++offset) {
          // Rows with room on both sides: nothing outside the span may change.
          const size_t size = static_cast<size_t>(width + offset + 8);
          std::vector<uint32_t> dst(size), src(size);
          for (size_t i = 0; i < size; ++i) {
            const uint32_t alpha = a.values.empty() ? rng() & 0xFF : a.values[rng() % a.values.size()];
            src[i] = alpha << 24 | (rng() & 0xFFFFFF);
            dst[i] = rng();
          }
          std::vector<uint32_t> want = dst;
          for (int32_t i = 0; i < width; ++i) want[offset + i] = RulePixel(dst[offset + i], src[offset + i]);
          for (KernelPath path : {KernelPath::kMmx, KernelPath::kSse}) {
            std::vector<uint32_t> got = dst;
            GetKernelPaths().simd = true;
            GetKernelPaths().wide = wide;
            BlitSpan span;
            span.dst = got.data() + offset;
            span.src = src.data() + offset;
            span.width = width;
            span.height = 1;
            BlitRows(KernelMode::kNormal, KernelVariant::kAlpha, path, span, 255);
            GetKernelPaths() = kept;
            for (size_t i = 0; i < size; ++i) {
              ASSERT_EQ(got[i], want[i]) << std::hex << "dst " << dst[i] << " src " << src[i] << std::dec
                                         << " at " << i << ", width " << width << ", offset " << offset << ", alphas "
                                         << a.what << ", wide " << wide << ", path " << int(path);
            }
          }
        }
      }
    }
  }
}

}  // namespace

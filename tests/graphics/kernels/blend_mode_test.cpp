// The 28 blend modes, the coverage sources, the wrappers, the colour models
// and the name table.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "core/Error.h"
#include "platform/MessageBox.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/BlendMode.h"

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint32_t Grey(uint32_t a, uint32_t v) { return Argb(a, v, v, v); }

uint32_t Full(int32_t mode, uint32_t d, uint32_t s) {
  BlendMode::Get(mode).Blend(&d, &s);
  return d;
}
uint32_t Cov(int32_t mode, uint32_t d, uint32_t s, uint32_t k) {
  BlendMode::Get(mode).Blend(&d, &s, k);
  return d;
}

TEST(BlendModeNames, IdsAndCase) {
  const char* names[] = {"Normal",     "Add",        "Sub",         "Multiply",  "Screen",     "Overlay",
                         "SoftLight",  "HardLight",  "VividLight",  "LinearLight", "PinLight", "Dodge",
                         "Dodge5",     "LinearDodge", "Burn",       "Burn5",     "LinearBurn", "Darken",
                         "Lighten",    "HardMix",    "Difference",  "Difference5", "Exclusion", "Dissolve",
                         "Hue",        "Saturation", "Color",       "Luminosity"};
  for (int32_t i = 0; i < 28; ++i) {
    EXPECT_EQ(LookupBlendModeName(names[i]), i + 1) << names[i];
    EXPECT_STREQ(BlendModeName(i + 1), names[i]);
  }
  EXPECT_EQ(LookupBlendModeName("Lighten"), 19);
  EXPECT_EQ(LookupBlendModeName("lighten"), 0);
  EXPECT_EQ(LookupBlendModeName("normal"), 0);
  EXPECT_EQ(LookupBlendModeName("Normal "), 0);
  EXPECT_EQ(LookupBlendModeName(""), 0);
}

// A bad id reports the fatal internal error (which throws out of the draw).
TEST(BlendModeNames, BadIdIsFatal) {
  platform::ClearRecordedBoxes();
  EXPECT_THROW(BlendMode::Get(0), CException);
  const std::vector<std::string> boxes = platform::RecordedBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("Internal Error"), std::string::npos) << boxes.back();
  EXPECT_THROW(BlendMode::Get(29), CException);
}

struct ModeCase {
  const char* what;
  int32_t mode;
  uint32_t d, s;
  int32_t k;  // 255 = full coverage
  uint32_t want;
};

TEST(BlendModes, WorkedValues) {
  const ModeCase cases[] = {
      {"normal full copies alpha", kBlendNormal, Argb(7, 1, 2, 3), Argb(200, 9, 8, 7), 255, Argb(200, 9, 8, 7)},
      {"normal 128", kBlendNormal, Argb(7, 0, 0, 0), Argb(200, 255, 255, 255), 128, Argb(7, 127, 127, 127)},
      {"screen onto white", kBlendScreen, Grey(3, 255), Argb(0, 12, 200, 0), 255, Grey(3, 255)},
      {"screen onto white k", kBlendScreen, Grey(3, 255), Argb(0, 12, 200, 0), 77, Grey(3, 255)},
      {"multiply white", kBlendMultiply, Argb(3, 0, 1, 200), Grey(255, 255), 255, Argb(3, 0, 0, 199)},
      {"dodge s 255", kBlendDodge, Argb(3, 0, 1, 200), Grey(0, 255), 255, Argb(3, 255, 255, 255)},
      {"burn s 0", kBlendBurn, Argb(3, 0, 1, 200), Grey(0, 0), 255, Argb(3, 0, 0, 0)},
      {"vivid s 0", kBlendVividLight, Argb(3, 0, 100, 255), Grey(0, 0), 255, Argb(3, 0, 0, 0)},
      {"vivid s 255", kBlendVividLight, Argb(3, 0, 100, 255), Grey(0, 255), 255, Argb(3, 255, 255, 255)},
      {"hardmix", kBlendHardMix, Argb(3, 100, 155, 154), Grey(0, 100), 255, Argb(3, 0, 255, 0)},
      {"softlight s 128", kBlendSoftLight, Argb(3, 0, 100, 255), Grey(0, 128), 255, Argb(3, 0, 100, 255)},
      {"overlay", kBlendOverlay, Argb(3, 100, 200, 128), Grey(0, 50), 255, Argb(3, 39, 167, 52)},
      {"exclusion", kBlendExclusion, Argb(3, 0, 255, 255), Argb(0, 0, 0, 255), 255, Argb(3, 0, 255, 2)},
      {"difference", kBlendDifference, Argb(3, 10, 200, 0), Grey(0, 100), 255, Argb(3, 90, 100, 100)},
      {"color", kBlendColor, Argb(9, 200, 100, 50), Argb(0, 0, 0, 255), 255, Argb(9, 107, 107, 254)},
      {"darken k equal", kBlendDarken, Grey(1, 90), Grey(0, 90), 100, Grey(1, 90)},
      {"lighten k equal", kBlendLighten, Grey(1, 90), Grey(0, 90), 100, Grey(1, 90)},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t got = c.k == 255 ? Full(c.mode, c.d, c.s) : Cov(c.mode, c.d, c.s, c.k);
    EXPECT_EQ(got, c.want) << std::hex << got;
  }
}

// Properties over every channel value and coverage.
TEST(BlendModes, RulesOverTheWholeRange) {
  std::mt19937 rng(5);
  const uint8_t* soft = SoftLightPowerTable();
  EXPECT_EQ(soft[0 * 512 + 0], 255);   // 0^0 = 1
  EXPECT_EQ(soft[255 * 512 + 7], 255);
  EXPECT_EQ(soft[128 * 512 + 255], 128);  // exponent 1: x itself
  for (uint32_t d = 0; d < 256; ++d) {
    for (uint32_t s = 0; s < 256; s += 3) {
      const uint32_t dp = Argb(77, d, d, d), sp = Argb(5, s, s, s);
      EXPECT_EQ(Full(kBlendHardMix, dp, sp) & 0xFF, d + s >= 255 ? 255u : 0u);
      EXPECT_EQ(Full(kBlendDodge5, dp, sp), Full(kBlendDodge, dp, sp));
      EXPECT_EQ(Full(kBlendBurn5, dp, sp), Full(kBlendBurn, dp, sp));
      EXPECT_EQ(Full(kBlendDifference5, dp, sp), Full(kBlendDifference, dp, sp));
      EXPECT_EQ(Full(kBlendLinearDodge, dp, sp), Full(kBlendAdd, dp, sp));
      const uint32_t k = 1 + rng() % 254;
      const uint32_t dk = Cov(kBlendDarken, dp, sp, k) & 0xFF, lk = Cov(kBlendLighten, dp, sp, k) & 0xFF;
      EXPECT_LE(dk, d);
      EXPECT_GE(lk, d);
      // Every mode at every coverage keeps the alpha byte unless it copies.
      for (int32_t m = 2; m <= 28; ++m) {
        if (m == kBlendDissolve) continue;
        EXPECT_EQ(Cov(m, dp, sp, k) >> 24, 77u) << m;
        EXPECT_EQ(Full(m, dp, sp) >> 24, 77u) << m;
      }
    }
  }
  // SoftLight's exponent columns.
  EXPECT_EQ(Full(kBlendSoftLight, Grey(0, 100), Grey(0, 255)) & 0xFF, soft[100 * 512 + 128]);
  EXPECT_EQ(Full(kBlendSoftLight, Grey(0, 100), Grey(0, 0)) & 0xFF, soft[100 * 512 + 510]);
}

TEST(BlendModes, ComponentModesOnGreys) {
  for (uint32_t g = 0; g < 256; g += 15) {
    for (uint32_t s : {0u, 1u, 128u, 200u, 255u}) {
      const uint32_t grey = Grey(0, g);
      EXPECT_EQ(Full(kBlendHue, grey, Argb(0, s, 255 - s, s / 2)), grey);
      EXPECT_EQ(Full(kBlendSaturation, grey, Grey(0, s)), grey);
      EXPECT_EQ(Full(kBlendColor, grey, Grey(0, s)), grey);
      EXPECT_EQ(Full(kBlendLuminosity, grey, Grey(0, s)), Grey(0, s));
    }
  }
}

TEST(ColourModels, HueChromaLumaAndHsv) {
  int32_t h, c, l;
  RgbToHueChromaLuma(255, 0, 0, h, c, l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(c, 255);
  EXPECT_EQ(l, 76);
  int32_t r, g, b;
  HueChromaLumaToRgb(0, 255, 76, r, g, b);
  EXPECT_EQ(r, 254);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(ComputeHue(9, 9, 9), kNoHue);
  EXPECT_EQ(ComputeHue(0, 255, 0), 85);
  EXPECT_EQ(ComputeHue(0, 0, 255), 170);
  // The ramp's low end is 1: pure red is (255, 1, 1) before the chroma scaling.
  EXPECT_EQ(HueRamp(1, 255, 510), 255);
  EXPECT_EQ(HueRamp(1, 255, 0), 1);
  EXPECT_EQ(HueRamp(1, 255, -510), 1);
  EXPECT_EQ(HueRamp(1, 255, 1530 + 300), 255);

  RgbToHsv(0, 0, 0, h, c, l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(l, 0);
  for (int32_t hue : {0, 50, 255}) {
    HsvToRgb(hue, 0, 77, r, g, b);
    EXPECT_EQ(r, 77);
    EXPECT_EQ(g, 77);
    EXPECT_EQ(b, 77);
  }
  RgbToHsv(0, 255, 0, h, c, l);
  EXPECT_EQ(h, 85);
  EXPECT_EQ(c, 255);
  EXPECT_EQ(l, 255);
  r = g = b = -1;
  HsvToRgb(300, 100, 100, r, g, b);  // outside 0..255: nothing written
  EXPECT_EQ(r, -1);
  HsvToRgb(0, 255, 255, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
}

TEST(CoverageSources, ChoiceAndAnswers) {
  const uint32_t px = Argb(200, 1, 2, 3);
  EXPECT_EQ(GetCoverageSource(false, 255).GetCoverage(nullptr, &px), 255u);
  EXPECT_EQ(GetCoverageSource(false, 300).GetCoverage(nullptr, &px), 255u);
  EXPECT_EQ(GetCoverageSource(false, 100).GetCoverage(nullptr, &px), 100u);
  EXPECT_EQ(GetCoverageSource(true, 255).GetCoverage(nullptr, &px), 200u);
  EXPECT_EQ(GetCoverageSource(true, 100).GetCoverage(nullptr, &px), (200u * 101) >> 8);
}

TEST(Wrappers, TintMultiplyCrossFade) {
  const PixelOperation& normal = BlendMode::Get(kBlendNormal);
  // Tint by half toward white; the tinted pixel has alpha 0, which Normal copies.
  ColorTintOperation tint(normal, 0.5, 0xFFFFFFFF);
  uint32_t d = Grey(255, 9);
  const uint32_t s = Argb(255, 0, 100, 200);
  tint.Blend(&d, &s);
  // t = 127, keep = 129: (c * 129 + 255 * 127) >> 8
  EXPECT_EQ(d, Argb(0, (0 * 129 + 255 * 127) >> 8, (100 * 129 + 255 * 127) >> 8, (200 * 129 + 255 * 127) >> 8));
  uint32_t d2 = Grey(255, 0);
  tint.Blend(&d2, &s, 0u);  // coverage 0: nothing
  EXPECT_EQ(d2, Grey(255, 0));

  // Multiply by a colour at full strength, then Normal: the source keeps its alpha.
  ColorMultiplyOperation mul(0xFF808080u, BlendMode::Get(kBlendMultiply), normal);
  uint32_t d3 = 0;
  mul.Blend(&d3, &s);
  EXPECT_EQ(d3, Argb(255, 0, (100 * 128) >> 8, (200 * 128) >> 8));
  // A colour alpha of 0 leaves the source as it is.
  ColorMultiplyOperation mul0(0x00808080u, BlendMode::Get(kBlendMultiply), normal);
  d3 = 0;
  mul0.Blend(&d3, &s);
  EXPECT_EQ(d3, s);

  // Cross-fade: amount 0 gives A (255 against 1), amount 1 gives B.
  const uint32_t a = Argb(255, 200, 0, 0), b = Argb(255, 0, 0, 200);
  CrossFadeOperation at0(normal, GetCoverageSource(false, 255), 0.0, false, false);
  uint32_t d4 = 0;
  at0.Blend(&d4, &a, &b);
  EXPECT_EQ(d4, Argb(255, 200 * 255 / 256, 0, 200 / 256));
  CrossFadeOperation at1(normal, GetCoverageSource(false, 255), 1.0, false, false);
  d4 = 0;
  at1.Blend(&d4, &a, &b);
  EXPECT_EQ(d4, b);
  // Both transparent: nothing drawn.
  const uint32_t clear = 0x00FFFFFFu;
  CrossFadeOperation half(normal, GetCoverageSource(true, 255), 0.5, true, true);
  d4 = 0x12345678u;
  half.Blend(&d4, &clear, &clear);
  EXPECT_EQ(d4, 0x12345678u);
}

TEST(BlendModes, DissolveDrawsAboutItsCoverage) {
  const PixelOperation& dissolve = BlendMode::Get(kBlendDissolve);
  std::vector<uint32_t> dst(16384 * 2, 0);
  const uint32_t s = 0xFFFFFFFFu;
  for (auto& p : dst) dissolve.Blend(&p, &s, 64u);
  size_t drawn = 0;
  for (uint32_t p : dst) drawn += p == s;
  EXPECT_NEAR(static_cast<double>(drawn) / dst.size(), 64.0 / 256, 0.03);
  // The pattern follows the address and repeats every 16,384 pixels.
  for (size_t i = 0; i < 16384; ++i) ASSERT_EQ(dst[i], dst[i + 16384]);
}

// The noise follows each destination pixel's address; in a picture of
// 64 KiB or more (a screen, a stage, an off-screen layer) that is the
// pixel's place in the picture, wherever the system put the memory: the
// same picture in every run and in every buffer. Worked from the rule: the
// pixel at (x, y) of a w-wide picture is copied when the noise at
// (4 * (y * w + x)) mod 65536 lies below the coverage.
TEST(BlendModes, DissolveDrawsTheSamePatternInEveryLargePicture) {
  const PixelOperation& dissolve = BlendMode::Get(kBlendDissolve);
  const uint8_t* noise = DissolveNoiseTable();
  const uint32_t s = 0xFFFFFFFFu, k = 100u;
  std::vector<std::unique_ptr<PixelBuffer>> keep;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // Other blocks of odd sizes between the pictures move the memory on.
    keep.push_back(std::make_unique<PixelBuffer>());
    ASSERT_EQ(keep.back()->CreateFilled(37 + round * 29, 3 + round, 0u), 0);
    std::vector<char> shift(4096 * round + 80);
    for (const auto& [w, h] : {std::pair{128, 128}, std::pair{800, 600}}) {
      auto picture = std::make_unique<PixelBuffer>();
      ASSERT_EQ(picture->CreateFilled(w, h, 0u), 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) dissolve.Blend(picture->Row(y) + x, &s, k);
      size_t wrong = 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const bool copied = noise[(4u * static_cast<uint32_t>(y * w + x)) & 0xFFFFu] < k;
          wrong += picture->Row(y)[x] != (copied ? s : 0u);
        }
      EXPECT_EQ(wrong, 0u) << w << "x" << h;
      keep.push_back(std::move(picture));
    }
  }
}

}  // namespace

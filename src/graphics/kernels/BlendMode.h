#pragma once
// The 28 blend modes as shared per-pixel operations, the coverage sources
// that say how strongly a source pixel covers the destination, the wrappers
// that tint, multiply and cross-fade, the hue/chroma/luma and HSV colour
// models, and the table of blend-mode names.
//
// Pixels are 0xAARRGGBB words. Every operation works on blue, green and red
// alike and leaves the alpha byte alone unless its rule copies the whole
// pixel. Arithmetic divides by 256 (a shift) where the rule says so.
//
// Calling rule, kept by every user: ask the coverage (a CoverageSource or a
// coverage of one's own); exactly 255 calls the full-coverage Blend(dst, src),
// 1..254 calls Blend(dst, src, coverage), 0 draws nothing.

#include <cstdint>
#include <string>

// Blend-mode ids (0 is "no mode": the answer of the name lookup for an
// unknown name, never a valid mode).
enum BlendModeId : int32_t {
  kBlendNone = 0,
  kBlendNormal = 1,
  kBlendAdd = 2,
  kBlendSub = 3,
  kBlendMultiply = 4,
  kBlendScreen = 5,
  kBlendOverlay = 6,
  kBlendSoftLight = 7,
  kBlendHardLight = 8,
  kBlendVividLight = 9,
  kBlendLinearLight = 10,
  kBlendPinLight = 11,
  kBlendDodge = 12,
  kBlendDodge5 = 13,
  kBlendLinearDodge = 14,
  kBlendBurn = 15,
  kBlendBurn5 = 16,
  kBlendLinearBurn = 17,
  kBlendDarken = 18,
  kBlendLighten = 19,
  kBlendHardMix = 20,
  kBlendDifference = 21,
  kBlendDifference5 = 22,
  kBlendExclusion = 23,
  kBlendDissolve = 24,
  kBlendHue = 25,
  kBlendSaturation = 26,
  kBlendColor = 27,
  kBlendLuminosity = 28,
};
constexpr int32_t kBlendModeCount = 28;

// The per-pixel blend interface. The mode objects live for the whole run;
// wrappers are plain objects of their draw call (no virtual destructor is
// needed: nothing is deleted through this type).
class PixelOperation {
 public:
  // With a coverage of 1..254 (the caller never passes 255 here).
  virtual void Blend(uint32_t* dst, const uint32_t* src, const uint32_t& coverage) const = 0;
  // At full coverage.
  virtual void Blend(uint32_t* dst, const uint32_t* src) const = 0;

 protected:
  ~PixelOperation() = default;
};

// Applies the calling rule: 255 full, 1..254 with coverage, else nothing.
inline void BlendWithCoverage(const PixelOperation& op, uint32_t* dst, const uint32_t* src, uint32_t coverage) {
  if (coverage == 255) {
    op.Blend(dst, src);
  } else if (coverage >= 1 && coverage <= 254) {
    op.Blend(dst, src, coverage);
  }
}

class BlendMode {
 public:
  // The shared operation of mode id 1..28. The first call builds all 28 (and
  // the soft-light and dissolve tables). Any other id is a fatal internal
  // error (the program ends).
  static const PixelOperation& Get(int32_t id);
};

// Fills the name map once; later calls return at once.
void BuildBlendModeNames();
// The id 1..28 of an exact, case-sensitive name; 0 when the name is unknown.
int32_t LookupBlendModeName(const std::string& name);
// The name of a mode id, or "" for an id outside 1..28.
const char* BlendModeName(int32_t id);

// ---------------------------------------------------------------------------
// Coverage sources.

class CoverageSource {
 public:
  // 0..255: how strongly src covers dst.
  virtual uint32_t GetCoverage(const uint32_t* dst, const uint32_t* src) const = 0;

 protected:
  ~CoverageSource() = default;
};

class OpaqueCoverage final : public CoverageSource {
 public:
  uint32_t GetCoverage(const uint32_t*, const uint32_t*) const override { return 255; }
};

class ConstantCoverage final : public CoverageSource {
 public:
  uint32_t opacity = 0;  // 0..254
  uint32_t GetCoverage(const uint32_t*, const uint32_t*) const override { return opacity; }
};

class SourceAlphaCoverage final : public CoverageSource {
 public:
  uint32_t GetCoverage(const uint32_t*, const uint32_t* src) const override { return *src >> 24; }
};

class SourceAlphaOpacityCoverage final : public CoverageSource {
 public:
  uint32_t opacity = 0;  // 0..254
  uint32_t GetCoverage(const uint32_t*, const uint32_t* src) const override {
    return ((*src >> 24) * (opacity + 1)) >> 8;
  }
};

// One of the four shared coverage sources: without alpha, opacity 255 or more
// gives the opaque one, less the constant one; with alpha, the source alpha or
// the source alpha scaled by the opacity. The two with an opacity get this
// opacity written into them, so a result stays valid until the next call.
// Main thread only.
const CoverageSource& GetCoverageSource(bool has_alpha, int32_t opacity);

// ---------------------------------------------------------------------------
// Wrappers.

// Mixes the source toward a colour by an amount, then draws the mixed pixel
// (alpha 0) with the wrapped operation.
class ColorTintOperation final : public PixelOperation {
 public:
  // amount 0..1 (values outside are taken as 0 or 1); the colour's alpha is ignored.
  ColorTintOperation(const PixelOperation& wrapped, double amount, uint32_t colour);
  void Blend(uint32_t* dst, const uint32_t* src, const uint32_t& coverage) const override;
  void Blend(uint32_t* dst, const uint32_t* src) const override;

 private:
  uint32_t Tinted(uint32_t src) const;
  const PixelOperation* wrapped_;
  uint32_t tint_r_, tint_g_, tint_b_;  // tint channel x t
  uint32_t keep_;                      // 256 - t
};

// Multiplies the source by a colour (the colour's alpha as the strength),
// then draws it with the mode's operation.
class ColorMultiplyOperation final : public PixelOperation {
 public:
  ColorMultiplyOperation(uint32_t colour, const PixelOperation& tint, const PixelOperation& mode)
      : colour_(colour), tint_(&tint), mode_(&mode) {}
  void Blend(uint32_t* dst, const uint32_t* src, const uint32_t& coverage) const override;
  void Blend(uint32_t* dst, const uint32_t* src) const override;

 private:
  uint32_t Multiplied(uint32_t src) const;
  uint32_t colour_;
  const PixelOperation* tint_;
  const PixelOperation* mode_;
};

// Two-source interface: draws a pixel built from A and B onto dst.
class TwoSourceOperation {
 public:
  virtual void Blend(uint32_t* dst, const uint32_t* a, const uint32_t* b) const = 0;

 protected:
  ~TwoSourceOperation() = default;
};

// Cross-fade of A toward B: at amount 0, A weighs 255 against 1 for B; at 1
// only B counts. A source without alpha counts as opaque.
class CrossFadeOperation final : public TwoSourceOperation {
 public:
  CrossFadeOperation(const PixelOperation& operation, const CoverageSource& coverage, double amount,
                     bool a_has_alpha, bool b_has_alpha);
  void Blend(uint32_t* dst, const uint32_t* a, const uint32_t* b) const override;

 private:
  const PixelOperation* operation_;
  const CoverageSource* coverage_;
  uint32_t weight_a_, weight_b_;
  uint32_t alpha_mask_a_, alpha_mask_b_;
};

// ---------------------------------------------------------------------------
// Colour models.

constexpr int32_t kNoHue = -1000;

// Hue 0..254 (red 0, green 85, blue 170) or kNoHue for greys.
int32_t ComputeHue(int32_t r, int32_t g, int32_t b);
void RgbToHueChromaLuma(int32_t r, int32_t g, int32_t b, int32_t& hue, int32_t& chroma, int32_t& luma);
int32_t HueRamp(int32_t lo, int32_t hi, int32_t x);
void HueChromaLumaToRgb(int32_t hue, int32_t chroma, int32_t luma, int32_t& r, int32_t& g, int32_t& b);

// 8-bit HSV (hue: red 0, green 85, blue 170). HsvToRgb with h outside 0..255
// writes nothing.
void RgbToHsv(int32_t r, int32_t g, int32_t b, int32_t& h, int32_t& s, int32_t& v);
void HsvToRgb(int32_t h, int32_t s, int32_t v, int32_t& r, int32_t& g, int32_t& b);

// The shared tables (built by the first BlendMode::Get).
// SoftLightPowerTable()[x * 512 + y] = trunc(pow(x/255, y/255) * 255).
const uint8_t* SoftLightPowerTable();
// 65,536 low bytes of successive rand() results.
const uint8_t* DissolveNoiseTable();

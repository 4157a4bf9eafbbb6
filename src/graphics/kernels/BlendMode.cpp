/*
 * Holds the arithmetic of the blend modes, the wrappers that change a source pixel before a mode
 * draws it, and the integer colour conversions behind the component modes. A channel mode pairs a
 * full rule f(d, s) with a coverage rule f(d, s, k); PerChannel splits both pixels, runs the rule
 * on three channels and puts the destination's alpha back. Callers get a shared mode object from
 * BlendMode::Get, and the wrappers hand their altered pixel on to such an object. The mode table,
 * the soft-light and noise tables and the name map are filled once, on first use, and shared from
 * then on.
 */
#include "graphics/kernels/BlendMode.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "core/CRand.h"
#include "core/Error.h"

namespace {

// Where the blend-mode table reports a bad id.
constexpr int kBlendModeSourceId = 10066;
constexpr int kBlendModeLine = 182;

// Returns a signed value because the rules form differences such as d - s that may be negative.
inline int32_t Ch(uint32_t p, int shift) { return static_cast<int32_t>((p >> shift) & 0xFF); }

// Applies f(d, s) to blue, green and red; alpha is kept. f returns the new
// channel, which the rules keep within 0..255; the low byte is stored.
template <class F>
inline void PerChannel(uint32_t* dst, const uint32_t* src, F f) {
  // Both pixels are read before the destination is written, so dst and src may be the same pixel.
  const uint32_t d = *dst, s = *src;
  uint32_t out = d & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= (static_cast<uint32_t>(f(Ch(d, shift), Ch(s, shift))) & 0xFF) << shift;
  }
  *dst = out;
}

// The weights add up to 256, so equal inputs come back unchanged. At k = 255 one part of d
// remains: d = 0, r = 255 gives 65025 >> 8 = 254, which is why full coverage has its own rule.
inline int32_t Mix(int32_t d, int32_t r, int32_t k) { return ((256 - k) * d + k * r) >> 8; }
// The weights add up to 255 and each product is cut on its own, so the result falls slightly below
// Mix: d = r = 255 with k = 128 gives 126 + 127 = 253.
inline int32_t Mix255(int32_t d, int32_t r, int32_t k) { return (((255 - k) * d) >> 8) + ((k * r) >> 8); }
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t Clamp255(int32_t x) { return x < 0 ? 0 : x > 255 ? 255 : x; }
inline int32_t Abs(int32_t x) { return x < 0 ? -x : x; }

uint8_t g_soft_light[256 * 512];
bool g_soft_light_built = false;
uint8_t g_dissolve[65536];
bool g_dissolve_built = false;

// Row x is the base and column y the exponent, both over 255. The exponent runs past 255, to 511,
// so that a column above 255 darkens and one below it lightens.
void BuildSoftLightTable() {
  if (g_soft_light_built) return;
  const double inv = 0.00392156862745098;
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 512; ++y) {
      g_soft_light[x * 512 + y] = static_cast<uint8_t>(static_cast<int>(std::pow(x * inv, y * inv) * 255.0));
    }
  }
  g_soft_light_built = true;
}

// Takes 65,536 numbers from the runtime generator, so the noise depends on the generator's state
// at the first call, and the flag keeps later calls from drawing more numbers.
void BuildDissolveTable() {
  if (g_dissolve_built) return;
  for (int i = 0; i < 65536; ++i) g_dissolve[i] = static_cast<uint8_t>(CRand::Runtime().Next() & 0xFF);
  g_dissolve_built = true;
}

// A mode whose full and coverage rules are per-channel functions.
template <class Full, class Cov>
class ChannelBlend final : public PixelOperation {
 public:
  void Blend(uint32_t* dst, const uint32_t* src, const uint32_t& coverage) const override {
    // The signed copy matters: rules multiply k by differences that can be negative, and an
    // unsigned k would turn those products into huge values.
    const int32_t k = static_cast<int32_t>(coverage);
    PerChannel(dst, src, [k](int32_t d, int32_t s) { return Cov()(d, s, k); });
  }
  void Blend(uint32_t* dst, const uint32_t* src) const override { PerChannel(dst, src, Full()); }
};

// --- the full-coverage rules ---
struct AddFull {
  int32_t operator()(int32_t d, int32_t s) const { return Min(d + s, 255); }
};
struct SubFull {
  int32_t operator()(int32_t d, int32_t s) const { return Max(d - s, 0); }
};
struct MultiplyFull {
  // Dividing by 256 instead of 255 makes white on white 254, not 255.
  int32_t operator()(int32_t d, int32_t s) const { return (d * s) >> 8; }
};
struct ScreenFull {
  // Multiplies the inverted channels and inverts back; the shift makes black on black 255 - 254 =
  // 1.
  int32_t operator()(int32_t d, int32_t s) const { return 255 - (((255 - d) * (255 - s)) >> 8); }
};
struct OverlayFull {
  int32_t operator()(int32_t d, int32_t s) const {
    // The shift by 7 is a multiply doubled, split on the destination: the dark half multiplies,
    // the light half does the same on inverted channels.
    return d >= 128 ? 255 - (((255 - s) * (255 - d)) >> 7) : (s * d) >> 7;
  }
};
struct SoftLightFull {
  int32_t operator()(int32_t d, int32_t s) const {
    // Turns the source into the table's exponent column: 0 gives 510, 127 gives 256, 128 gives 255
    // (exponent 1, about d itself) and 255 gives 128. The column therefore stays within the 512
    // entries of a row.
    const int32_t e = s >= 128 ? 32640 / s : 2 * (255 - s);
    return g_soft_light[d * 512 + e];
  }
};
struct HardLightFull {
  int32_t operator()(int32_t d, int32_t s) const {
    // The overlay rule with the roles swapped: here the source picks the half.
    return s >= 128 ? 255 - (((255 - d) * (255 - s)) >> 7) : (d * s) >> 7;
  }
};
struct VividLightFull {
  int32_t operator()(int32_t d, int32_t s) const {
    // The comparison also guards the division: at s = 255 the divisor is 0, but d < 0 is false and
    // 255 is returned. For s = 192 the divisor is 126, so d = 63 becomes 16065 / 126 = 127.
    if (s >= 128) return d < 510 - 2 * s ? (d * 255) / (510 - 2 * s) : 255;
    // At s = 0 the test d > 255 fails, so the division by 2 * s is not reached.
    return d > 255 - 2 * s ? ((2 * s + d - 255) * 255) / (2 * s) : 0;
  }
};
struct LinearLightFull {
  int32_t operator()(int32_t d, int32_t s) const { return Clamp255(d + 2 * s - 255); }
};
struct PinLightFull {
  // A light source sets a floor and a dark one a ceiling: s = 200 gives at least 145, s = 100 at
  // most 200.
  int32_t operator()(int32_t d, int32_t s) const { return s >= 128 ? Max(d, 2 * s - 255) : Min(d, 2 * s); }
};
struct DodgeFull {
  // The test for 255 must come first, since the divisor 255 - s would be 0.
  int32_t operator()(int32_t d, int32_t s) const { return s == 255 ? 255 : Min((d * 255) / (255 - s), 255); }
};
struct BurnFull {
  // s = 0 is answered before the division, even for a white destination. The quotient is zero or
  // negative and is cut toward zero: d = 200, s = 128 gives -14025 / 128 = -109, so 146.
  int32_t operator()(int32_t d, int32_t s) const { return s == 0 ? 0 : Max(((d - 255) * 255) / s + 255, 0); }
};
struct LinearBurnFull {
  int32_t operator()(int32_t d, int32_t s) const { return Max(d + s - 255, 0); }
};
struct DarkenFull {
  int32_t operator()(int32_t d, int32_t s) const { return Min(d, s); }
};
struct LightenFull {
  int32_t operator()(int32_t d, int32_t s) const { return Max(d, s); }
};
struct HardMixFull {
  // Gives 255 exactly when d + s reaches 255, so every channel ends up fully off or fully on.
  int32_t operator()(int32_t d, int32_t s) const { return s < 255 - d ? 0 : 255; }
};
struct DifferenceFull {
  int32_t operator()(int32_t d, int32_t s) const { return Abs(d - s); }
};
struct ExclusionFull {
  // The product is negative when d and s lie on opposite sides of 128, and the shift must keep its
  // sign: d = 255, s = 0 gives 128 + 127 = 255.
  int32_t operator()(int32_t d, int32_t s) const { return 128 - (((128 - d) * (128 - s)) >> 7); }
};

// --- the coverage rules ---
template <class Full>
struct MixCov {  // mix(r)
  // Runs the full rule first and then fades from d to its result, so the strength does not alter
  // the rule's own input.
  int32_t operator()(int32_t d, int32_t s, int32_t k) const { return Mix(d, Full()(d, s), k); }
};
template <class Full>
struct Mix255Cov {  // mix255(r)
  int32_t operator()(int32_t d, int32_t s, int32_t k) const { return Mix255(d, Full()(d, s), k); }
};
template <class Full>
struct TowardMiddleCov {  // s' = 128 - (((128 - s) k) >> 8), then the full rule
  // Fades the source instead of the result, toward 128, where the light rules leave d nearly
  // unchanged. s = 255 at k = 128 becomes 128 + 64 = 192, as the shift rounds the negative product
  // down.
  int32_t operator()(int32_t d, int32_t s, int32_t k) const { return Full()(d, 128 - (((128 - s) * k) >> 8)); }
};
template <class Full>
struct TowardZeroCov {  // s' = (s k) >> 8
  // Suits the rules for which a source of 0 returns d exactly; dodge, difference and exclusion all
  // do.
  int32_t operator()(int32_t d, int32_t s, int32_t k) const { return Full()(d, (s * k) >> 8); }
};
struct NormalCov {
  int32_t operator()(int32_t d, int32_t s, int32_t k) const { return (s * k + d * (256 - k)) >> 8; }
};
struct AddCov {
  int32_t operator()(int32_t d, int32_t s, int32_t k) const { return Min(d + ((s * k) >> 8), 255); }
};
struct SubCov {
  int32_t operator()(int32_t d, int32_t s, int32_t k) const { return Max(d - ((s * k) >> 8), 0); }
};
struct MultiplyCov {
  // Moves the source toward 255, the near-neutral value of a multiply: s = 0 at k = 128 becomes
  // 128, so d = 200 gives 100 rather than 0.
  int32_t operator()(int32_t d, int32_t s, int32_t k) const { return (d * (255 - (((255 - s) * k) >> 8))) >> 8; }
};
struct ScreenCov {
  int32_t operator()(int32_t d, int32_t s, int32_t k) const {
    return 255 - (((255 - d) * (255 - ((s * k) >> 8))) >> 8);
  }
};
struct OverlayCov {
  int32_t operator()(int32_t d, int32_t s, int32_t k) const {
    // The source factor moves toward 128 as k falls, and 128 >> 7 is 1, so weak coverage hands d
    // back in both halves.
    if (d >= 128) return 255 - (((128 - (((s - 128) * k) >> 8)) * (255 - d)) >> 7);
    return ((128 - (((128 - s) * k) >> 8)) * d) >> 7;
  }
};
struct Burn5Cov {
  // Fades the source toward 255, where burn returns d. With k up to 255 the faded source is at
  // least 1, so the zero case of BurnFull is not taken.
  int32_t operator()(int32_t d, int32_t s, int32_t k) const { return BurnFull()(d, 255 - (((255 - s) * k) >> 8)); }
};
struct DarkenCov {
  int32_t operator()(int32_t d, int32_t s, int32_t k) const {
    // Steps from d toward s by k/256 and keeps the step only if it darkens: d = 200, s = 100, k =
    // 128 gives 150, while a lighter s leaves d.
    const int32_t t = d - (((d - s) * k) >> 8);
    return t < d ? t : d;
  }
};
struct LightenCov {
  int32_t operator()(int32_t d, int32_t s, int32_t k) const {
    const int32_t t = d - (((d - s) * k) >> 8);
    return t > d ? t : d;
  }
};
struct DifferenceCov {
  int32_t operator()(int32_t d, int32_t s, int32_t k) const {
    const int32_t s2 = d <= s ? s + (((2 * d - s) * (255 - k)) >> 8) : (s * k) >> 8;
    return Abs(d - s2);
  }
};

class NormalBlend final : public PixelOperation {
 public:
  void Blend(uint32_t* dst, const uint32_t* src, const uint32_t& coverage) const override {
    const int32_t k = static_cast<int32_t>(coverage);
    PerChannel(dst, src, [k](int32_t d, int32_t s) { return NormalCov()(d, s, k); });
  }
  // Copies all four bytes, so the destination takes the source's alpha here, while the coverage
  // form keeps its own.
  void Blend(uint32_t* dst, const uint32_t* src) const override { *dst = *src; }
};

class DissolveBlend final : public PixelOperation {
 public:
  // Filling the table here lets Blend read it for each pixel without a check.
  DissolveBlend() { BuildDissolveTable(); }
  // The whole source pixel where the noise at the destination's address is
  // below the coverage: about coverage/256 of the pixels.
  void Blend(uint32_t* dst, const uint32_t* src, const uint32_t& coverage) const override {
    // The index is the low 16 bits of the address, so a given pixel in memory meets the same noise
    // value on each draw, and the pattern repeats every 65,536 bytes, or 16,384 pixels.
    const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dst) & 0xFFFF);
    if (g_dissolve[a] < coverage) *dst = *src;
  }
  void Blend(uint32_t* dst, const uint32_t* src) const override { *dst = *src; }
};

class SoftLightBlend final : public PixelOperation {
 public:
  // The table must be filled before either Blend runs, because SoftLightFull reads it without a
  // check.
  SoftLightBlend() { BuildSoftLightTable(); }
  void Blend(uint32_t* dst, const uint32_t* src, const uint32_t& coverage) const override {
    const int32_t k = static_cast<int32_t>(coverage);
    PerChannel(dst, src, [k](int32_t d, int32_t s) { return TowardMiddleCov<SoftLightFull>()(d, s, k); });
  }
  void Blend(uint32_t* dst, const uint32_t* src) const override { PerChannel(dst, src, SoftLightFull()); }
};

// The component modes: the full result replaces all three channels at once.
enum class Component { kHue, kSaturation, kColor, kLuminosity };

// Splits both pixels into hue, chroma and luma, swaps in the source's part named by C and converts
// back. The channels depend on each other, so the whole pixel is computed first and the coverage
// then fades each channel toward it.
template <Component C>
class ComponentBlend final : public PixelOperation {
 public:
  void Blend(uint32_t* dst, const uint32_t* src, const uint32_t& coverage) const override {
    const uint32_t r = Full(*dst, *src);
    const int32_t k = static_cast<int32_t>(coverage);
    PerChannel(dst, &r, [k](int32_t d, int32_t v) { return Mix(d, v, k); });
  }
  void Blend(uint32_t* dst, const uint32_t* src) const override { *dst = Full(*dst, *src); }

 private:
  static uint32_t Full(uint32_t d, uint32_t s) {
    int32_t dh, dc, dl, sh, sc, sl;
    RgbToHueChromaLuma(Ch(d, 16), Ch(d, 8), Ch(d, 0), dh, dc, dl);
    RgbToHueChromaLuma(Ch(s, 16), Ch(s, 8), Ch(s, 0), sh, sc, sl);
    int32_t r, g, b;
    // A grey source has no hue, so the hue mode then yields a grey with the destination's luma.
    if constexpr (C == Component::kHue) HueChromaLumaToRgb(sh, dc, dl, r, g, b);
    else if constexpr (C == Component::kSaturation) HueChromaLumaToRgb(dh, sc, dl, r, g, b);
    else if constexpr (C == Component::kColor) HueChromaLumaToRgb(sh, sc, dl, r, g, b);
    else HueChromaLumaToRgb(dh, dc, sl, r, g, b);
    // The channels need no mask, since HueChromaLumaToRgb clamps them to 0..255.
    return (d & 0xFF000000u) | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
  }
};

using AddBlend = ChannelBlend<AddFull, AddCov>;
using SubBlend = ChannelBlend<SubFull, SubCov>;
using MultiplyBlend = ChannelBlend<MultiplyFull, MultiplyCov>;
using ScreenBlend = ChannelBlend<ScreenFull, ScreenCov>;
using OverlayBlend = ChannelBlend<OverlayFull, OverlayCov>;
using HardLightBlend = ChannelBlend<HardLightFull, TowardMiddleCov<HardLightFull>>;
using VividLightBlend = ChannelBlend<VividLightFull, MixCov<VividLightFull>>;
using LinearLightBlend = ChannelBlend<LinearLightFull, MixCov<LinearLightFull>>;
using PinLightBlend = ChannelBlend<PinLightFull, MixCov<PinLightFull>>;
using DodgeBlend = ChannelBlend<DodgeFull, Mix255Cov<DodgeFull>>;
using Dodge5Blend = ChannelBlend<DodgeFull, TowardZeroCov<DodgeFull>>;
using LinearDodgeBlend = ChannelBlend<AddFull, Mix255Cov<AddFull>>;
using BurnBlend = ChannelBlend<BurnFull, Mix255Cov<BurnFull>>;
using Burn5Blend = ChannelBlend<BurnFull, Burn5Cov>;
using LinearBurnBlend = ChannelBlend<LinearBurnFull, Mix255Cov<LinearBurnFull>>;
using DarkenBlend = ChannelBlend<DarkenFull, DarkenCov>;
using LightenBlend = ChannelBlend<LightenFull, LightenCov>;
using HardMixBlend = ChannelBlend<HardMixFull, MixCov<HardMixFull>>;
using DifferenceBlend = ChannelBlend<DifferenceFull, DifferenceCov>;
using Difference5Blend = ChannelBlend<DifferenceFull, TowardZeroCov<DifferenceFull>>;
using ExclusionBlend = ChannelBlend<ExclusionFull, TowardZeroCov<ExclusionFull>>;
using HueBlend = ComponentBlend<Component::kHue>;
using SaturationBlend = ComponentBlend<Component::kSaturation>;
using ColorBlend = ComponentBlend<Component::kColor>;
using LuminosityBlend = ComponentBlend<Component::kLuminosity>;

// All 28 in id order, built together on first use.
struct ModeTable {
  NormalBlend normal;
  AddBlend add;
  SubBlend sub;
  MultiplyBlend multiply;
  ScreenBlend screen;
  OverlayBlend overlay;
  SoftLightBlend soft_light;
  HardLightBlend hard_light;
  VividLightBlend vivid_light;
  LinearLightBlend linear_light;
  PinLightBlend pin_light;
  DodgeBlend dodge;
  Dodge5Blend dodge5;
  LinearDodgeBlend linear_dodge;
  BurnBlend burn;
  Burn5Blend burn5;
  LinearBurnBlend linear_burn;
  DarkenBlend darken;
  LightenBlend lighten;
  HardMixBlend hard_mix;
  DifferenceBlend difference;
  Difference5Blend difference5;
  ExclusionBlend exclusion;
  DissolveBlend dissolve;
  HueBlend hue;
  SaturationBlend saturation;
  ColorBlend color;
  LuminosityBlend luminosity;

  // The entries point at members of this same object, so a copy of the table would still refer to
  // the original. Entry i serves id i + 1; the order must match the enum and kModeNames.
  const PixelOperation* ops[kBlendModeCount] = {
      &normal,     &add,      &sub,        &multiply,  &screen,      &overlay,    &soft_light,
      &hard_light, &vivid_light, &linear_light, &pin_light, &dodge,  &dodge5,     &linear_dodge,
      &burn,       &burn5,    &linear_burn, &darken,   &lighten,     &hard_mix,   &difference,
      &difference5, &exclusion, &dissolve,  &hue,       &saturation,  &color,      &luminosity};
};

const char* const kModeNames[kBlendModeCount] = {
    "Normal",   "Add",       "Sub",         "Multiply",   "Screen",     "Overlay",  "SoftLight",
    "HardLight", "VividLight", "LinearLight", "PinLight",  "Dodge",      "Dodge5",   "LinearDodge",
    "Burn",     "Burn5",     "LinearBurn",  "Darken",     "Lighten",    "HardMix",  "Difference",
    "Difference5", "Exclusion", "Dissolve",  "Hue",        "Saturation", "Color",    "Luminosity"};

// A static inside the function exists from the first call on, so the map can be used whatever the
// order of static initialisation.
std::map<std::string, int32_t>& NameMap() {
  static std::map<std::string, int32_t> names;
  return names;
}
bool g_names_built = false;

}  // namespace

// The static table is built on the first call, before the id is checked. It is never changed
// afterwards, so the returned reference stays valid and can be kept.
const PixelOperation& BlendMode::Get(int32_t id) {
  static const ModeTable table;
  // The indexing below relies on this call not returning: id 0 would read ops[-1].
  if (id < 1 || id > kBlendModeCount) ReportInternalError(kBlendModeSourceId, kBlendModeLine, 0);
  return *table.ops[id - 1];
}

void BuildBlendModeNames() {
  if (g_names_built) return;
  // Ids start at 1, which leaves 0 free to mean an unknown name.
  for (int32_t i = 0; i < kBlendModeCount; ++i) NameMap()[kModeNames[i]] = i + 1;
  g_names_built = true;
}

int32_t LookupBlendModeName(const std::string& name) {
  BuildBlendModeNames();
  // Uses find because the index operator would add each unknown name to the map.
  const auto it = NameMap().find(name);
  return it == NameMap().end() ? 0 : it->second;
}

const char* BlendModeName(int32_t id) { return id >= 1 && id <= kBlendModeCount ? kModeNames[id - 1] : ""; }

// Builds the table on demand, so it may be called before any mode has been fetched.
const uint8_t* SoftLightPowerTable() {
  BuildSoftLightTable();
  return g_soft_light;
}

const uint8_t* DissolveNoiseTable() {
  BuildDissolveTable();
  return g_dissolve;
}

// ---------------------------------------------------------------------------

const CoverageSource& GetCoverageSource(bool has_alpha, int32_t opacity) {
  static const OpaqueCoverage opaque;
  static ConstantCoverage constant;
  static const SourceAlphaCoverage alpha;
  static SourceAlphaOpacityCoverage alpha_opacity;
  if (!has_alpha) {
    // Opacity 255 must go to the opaque source: only a coverage of exactly 255 selects the full
    // rule in BlendWithCoverage.
    if (opacity >= 255) return opaque;
    constant.opacity = static_cast<uint32_t>(opacity < 0 ? 0 : opacity);
    return constant;
  }
  if (opacity >= 255) return alpha;
  // With the opacity held to 0..254 the scaled coverage reaches at most 255 * 255 >> 8 = 254, so
  // even an opaque pixel takes the coverage rule.
  alpha_opacity.opacity = static_cast<uint32_t>(opacity < 0 ? 0 : opacity);
  return alpha_opacity;
}

// ---------------------------------------------------------------------------

ColorTintOperation::ColorTintOperation(const PixelOperation& wrapped, double amount, uint32_t colour)
    : wrapped_(&wrapped) {
  // An amount outside 0..1 would give weights outside the byte range.
  int32_t t = static_cast<int32_t>(amount * 255.0);
  if (!(amount > 0.0)) t = 0;
  // t stays within 0..255 so that keep_ stays within 1..256 and cannot wrap. An amount of 0.5
  // gives t = 127 and keep_ = 129.
  if (amount >= 1.0 || t > 255) t = 255;
  const uint32_t tu = static_cast<uint32_t>(t);
  // The tint's share is multiplied out once here, leaving one multiplication per channel for each
  // pixel.
  tint_r_ = ((colour >> 16) & 0xFF) * tu;
  tint_g_ = ((colour >> 8) & 0xFF) * tu;
  tint_b_ = (colour & 0xFF) * tu;
  keep_ = 256 - tu;
}

// The two weights add up to 256, so no channel exceeds 255. The result has alpha 0, so coverage
// taken from the source alpha must be read from the original pixel beforehand.
uint32_t ColorTintOperation::Tinted(uint32_t s) const {
  const uint32_t r = (((s >> 16) & 0xFF) * keep_ + tint_r_) >> 8;
  const uint32_t g = (((s >> 8) & 0xFF) * keep_ + tint_g_) >> 8;
  const uint32_t b = ((s & 0xFF) * keep_ + tint_b_) >> 8;
  return r << 16 | g << 8 | b;
}

void ColorTintOperation::Blend(uint32_t* dst, const uint32_t* src, const uint32_t& coverage) const {
  const uint32_t t = Tinted(*src);
  BlendWithCoverage(*wrapped_, dst, &t, coverage);
}

void ColorTintOperation::Blend(uint32_t* dst, const uint32_t* src) const {
  const uint32_t t = Tinted(*src);
  wrapped_->Blend(dst, &t);
}

uint32_t ColorMultiplyOperation::Multiplied(uint32_t src) const {
  // The source acts as the destination here: tint_ draws colour_ onto a local copy, with the
  // colour's alpha as coverage. Alpha 0 leaves the source as it was, and the caller's pixel is not
  // touched.
  uint32_t tmp = src;
  BlendWithCoverage(*tint_, &tmp, &colour_, colour_ >> 24);
  return tmp;
}

void ColorMultiplyOperation::Blend(uint32_t* dst, const uint32_t* src, const uint32_t& coverage) const {
  const uint32_t tmp = Multiplied(*src);
  BlendWithCoverage(*mode_, dst, &tmp, coverage);
}

void ColorMultiplyOperation::Blend(uint32_t* dst, const uint32_t* src) const {
  const uint32_t tmp = Multiplied(*src);
  mode_->Blend(dst, &tmp);
}

CrossFadeOperation::CrossFadeOperation(const PixelOperation& operation, const CoverageSource& coverage,
                                       double amount, bool a_has_alpha, bool b_has_alpha)
    : operation_(&operation), coverage_(&coverage) {
  int32_t t = static_cast<int32_t>((1.0 - amount) * 255.0);
  if (!(amount < 1.0)) t = 0;
  if (amount <= 0.0 || t > 255) t = 255;
  weight_a_ = static_cast<uint32_t>(t);
  // The weights add up to 256, so B keeps at least 1 part: amount 0.25 gives 191 for A and 65 for
  // B.
  weight_b_ = 256 - weight_a_;
  // The mask is ORed into the alpha byte: 255 forces the pixel opaque, 0 leaves its alpha alone.
  alpha_mask_a_ = a_has_alpha ? 0 : 255;
  alpha_mask_b_ = b_has_alpha ? 0 : 255;
}

void CrossFadeOperation::Blend(uint32_t* dst, const uint32_t* a, const uint32_t* b) const {
  const uint32_t pa = *a, pb = *b;
  // Each side counts by alpha times weight, so a transparent pixel adds no colour. At amount 0.5,
  // with A opaque and B at alpha 0, wa = 255 * 127 = 32385 and wb = 0: the colour is exactly A's
  // and only the alpha drops, to 126.
  const uint32_t wa = ((pa >> 24) | alpha_mask_a_) * weight_a_;
  const uint32_t wb = ((pb >> 24) | alpha_mask_b_) * weight_b_;
  const uint32_t total = wa + wb;
  // Leaves the destination alone when the mixed alpha rounds to 0, and also keeps total from being
  // 0 in the division below.
  if ((total >> 8) == 0) return;
  uint32_t mixed = (total >> 8) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t ca = (pa >> shift) & 0xFF, cb = (pb >> shift) & 0xFF;
    mixed |= ((cb * wb + ca * wa) / total) << shift;
  }
  // The coverage is asked about the mixed pixel, so a source-alpha coverage sees the faded alpha
  // rather than that of A or B.
  BlendWithCoverage(*operation_, dst, &mixed, coverage_->GetCoverage(dst, &mixed));
}

// ---------------------------------------------------------------------------

int32_t ComputeHue(int32_t r, int32_t g, int32_t b) {
  const int32_t mx = Max(r, Max(g, b)), mn = Min(r, Min(g, b));
  // Greys must leave here, as d would be 0 in the divisions below.
  if (mx == mn) return kNoHue;
  const int32_t d = mx - mn;
  const int32_t h = d / 2;
  // Each term is the channel's distance from the maximum, scaled to 0..42 and rounded by adding h.
  const int32_t rc = ((mx - r) * 42 + h) / d;
  const int32_t gc = ((mx - g) * 42 + h) / d;
  const int32_t bc = ((mx - b) * 42 + h) / d;
  int32_t hue;
  if (r == mx) hue = bc - gc;
  else if (g == mx) hue = 85 + rc - bc;
  else hue = 170 + gc - rc;
  // Reds leaning to blue come out negative and wrap round: (255, 0, 128) gives 21 - 42 = -21, so
  // 234.
  if (hue < 0) hue += 255;
  if (hue > 255) hue -= 255;
  return hue;
}

void RgbToHueChromaLuma(int32_t r, int32_t g, int32_t b, int32_t& hue, int32_t& chroma, int32_t& luma) {
  hue = ComputeHue(r, g, b);
  chroma = Max(r, Max(g, b)) - Min(r, Min(g, b));
  // The weights add up to 65536, so a grey keeps its own value as luma.
  luma = (19595 * r + 38470 * g + 7471 * b) >> 16;
}

// One channel's curve round a hue circle of 1530 steps: up over 255, high to 765, down to 1020,
// then low. The 16-bit cast turns negative positions into large ones that still land in the low
// part, which is right for the -510..-1 passed for blue.
int32_t HueRamp(int32_t lo, int32_t hi, int32_t x_in) {
  uint16_t x = static_cast<uint16_t>(x_in);
  if (x > 1530) x = static_cast<uint16_t>(x - 1530);
  int32_t v;
  if (x < 255) v = lo + ((hi - lo) * x) / 255;
  else if (x < 765) v = hi;
  else if (x < 1020) v = lo + ((hi - lo) * (1020 - x)) / 255;
  else v = lo;
  return static_cast<int16_t>(v);
}

void HueChromaLumaToRgb(int32_t hue, int32_t chroma, int32_t luma, int32_t& r, int32_t& g, int32_t& b) {
  if (hue == kNoHue) {
    r = g = b = 128;
  } else {
    // The channels read the same curve a third of the circle, 510 steps, apart.
    r = HueRamp(1, 255, 6 * hue + 510);
    g = HueRamp(1, 255, 6 * hue);
    b = HueRamp(1, 255, 6 * hue - 510);
  }
  const int32_t y0 = (19595 * r + 38470 * g + 7471 * b) >> 16;
  int32_t limit;
  // Finds the largest chroma that fits at this luma without a channel leaving 0..255. Pure red is
  // (255, 1, 1) with y0 = 76; at luma 200 the limit is 55 * 255 / 179 = 78, so a chroma of 200 is
  // cut to 78.
  if (luma > y0) limit = y0 >= 255 ? 0 : (255 - luma) * 255 / (255 - y0);
  else limit = y0 <= 0 ? 0 : luma * 255 / y0;
  int32_t c = Min(chroma, limit);
  if (c < 0) c = 0;
  r = r * c / 255;
  g = g * c / 255;
  b = b * c / 255;
  // Adding one amount to all channels restores the luma and keeps their differences. In the red
  // example (78, 0, 0) gets 176 and becomes (254, 176, 176).
  const int32_t delta = (luma * 65536 - (19595 * r + 38470 * g + 7471 * b)) >> 16;
  r = Clamp255(r + delta);
  g = Clamp255(g + delta);
  b = Clamp255(b + delta);
}

void RgbToHsv(int32_t r, int32_t g, int32_t b, int32_t& h, int32_t& s, int32_t& v) {
  const int32_t mx = Max(r, Max(g, b)), mn = Min(r, Min(g, b));
  v = mx;
  s = mx == 0 ? 0 : (mx - mn) * 255 / mx;
  // Saturation 0 includes every grey, so d is above 0 in the divisions further down.
  if (s == 0) {
    h = 0;
    return;
  }
  const int32_t d = mx - mn;
  const int32_t rc = (mx - r) * 255 / d, gc = (mx - g) * 255 / d, bc = (mx - b) * 255 / d;
  int32_t h6;
  // Here the circle has 1536 steps, with the primaries 512 apart, and dividing by 6 brings it to
  // 256. (255, 0, 128) gives 127 - 255 = -128, then -21, and wraps to 235.
  if (r == mx) h6 = bc - gc;
  else if (g == mx) h6 = 512 + rc - bc;
  else h6 = 1024 + gc - rc;
  h = h6 / 6;
  if (h < 0) h += 256;
}

void HsvToRgb(int32_t h, int32_t s, int32_t v, int32_t& r, int32_t& g, int32_t& b) {
  // A grey ignores the hue, so this branch writes v even when h is outside 0..255.
  if (s == 0) {
    r = g = b = v;
    return;
  }
  const int32_t x = 6 * h;
  // The circle splits into six sectors of 256 steps, with f as the position inside one: h = 100
  // gives 600, so sector 2 and f = 88. Across a sector q falls from v toward p while t rises from
  // p toward v.
  const int32_t sector = x >> 8;
  const int32_t f = x & 255;
  const int32_t p = ((255 - s) * v) >> 8;
  const int32_t q = ((255 - ((f * s) >> 8)) * v) >> 8;
  const int32_t t = ((255 - (((255 - f) * s) >> 8)) * v) >> 8;
  switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;  // h outside 0..255: nothing written
  }
}

// sorvane-dev effect: runs one background effect in an effect decor for a
// given time, in 16 ms frames as the game's frame loop does, and writes the
// picture, so a person can look at every kind and check a change.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/CRand.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Pack.h"
#include "core/Path.h"
#include "decor/Node.h"
#include "decors/EffectDecor.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// Accepts the text only when it is wholly a decimal number within lo..hi, and leaves out untouched
// otherwise, so callers can try it and go on to another reading. strtoll stops at the first
// character it cannot use, so "12px" leaves end on "p" and fails. A number too long for 64 bits
// comes back as the nearest limit, which the range check then refuses, since the callers' ranges
// are far narrower.
bool ParseInt(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// "key=value": a whole number is an int, a number followed by "%" a
// percent, anything else a string.
bool AddSetting(CommandValue& effect, const std::string& setting) {
  // Only the first "=" splits, so a value may hold further ones. An empty key is refused, but an
  // empty value goes through and ends up as an empty string.
  const size_t eq = setting.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  const std::string key = setting.substr(0, eq), value = setting.substr(eq + 1);
  int64_t n = 0;
  // The range is that of a 32-bit int, which keeps the cast below exact. A whole number beyond it,
  // such as 2147483648, is no error: it falls through and is stored as a string.
  if (ParseInt(value, -2147483647LL - 1, 2147483647LL, n)) {
    effect.AddInt(key, static_cast<int32_t>(n));
  } else if (value.size() > 1 && value.back() == '%') {
    char* end = nullptr;
    const double p = std::strtod(value.c_str(), &end);
    // The number must end exactly at the percent sign. For "50%" strtod stops at index 1, which is
    // size 3 minus 1 less the terminator's place, so only the sign is left over; "5x%" stops too
    // early and the whole setting is refused instead of becoming a string.
    if (end != value.c_str() + value.size() - 1) return false;
    Variant v;
    v.SetPercent(p);
    effect.AddValue(key, v);
  } else {
    effect.AddString(key, platform::Utf8ToCp932(value));
  }
  return true;
}

// Returns the exit code 1, so that a caller can report and leave in one statement. Wrong usage is
// reported separately and returns 2.
int Fail(const char* text, const std::string& detail) {
  std::fprintf(stderr, "sorvane-dev effect: %s%s\n", text, detail.c_str());
  return 1;
}

// Checks the whole command line before it touches the engine's global state, then prepares the
// base folder and the target, runs the effect and saves. The order matters from there on: the
// effect draws over what is already in the target, so the black fill and the picture of --under
// must be in place before the draw.
int RunEffect(const std::vector<std::string>& args) {
  std::string base = ".", under;
  std::vector<std::string> settings, words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that takes a value matches only when another argument follows. As the last
    // argument it falls through to the branch for unknown options and ends with exit code 2.
    if (a == "--base" && i + 1 < args.size()) {
      base = args[++i];
    } else if (a == "--under" && i + 1 < args.size()) {
      under = args[++i];
    } else if (a == "--set" && i + 1 < args.size()) {
      // A dash followed by a digit is not taken for an option, so "-5" becomes a plain word and
      // gets the range message of its own field. A lone "-" is a plain word too.
      settings.push_back(args[++i]);
    } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
      std::fprintf(stderr, "sorvane-dev effect: unknown option '%s'\n", a.c_str());
      return 2;
    } else {
      words.push_back(a);
    }
  }
  if (words.size() != 6) {
    std::fprintf(stderr, "usage: sorvane-dev effect [--base <folder>] [--under <picture>] [--set key=value]... "
                         "<name> <w> <h> <ms> <seed> <out.png>\n");
    return 2;
  }
  int64_t w = 0, h = 0, ms = 0, seed = 0;
  if (!ParseInt(words[1], 1, 8192, w) || !ParseInt(words[2], 1, 8192, h)) {
    std::fprintf(stderr, "sorvane-dev effect: the size must be two numbers 1..8192\n");
    return 2;
  }
  if (!ParseInt(words[3], 0, 3600000, ms)) {
    std::fprintf(stderr, "sorvane-dev effect: the time must be 0..3600000 milliseconds\n");
    return 2;
  }
  // The upper bound is the largest unsigned 32-bit value, so the cast at the seeding loses
  // nothing.
  if (!ParseInt(words[4], 0, 4294967295LL, seed)) {
    std::fprintf(stderr, "sorvane-dev effect: the seed must be a number 0..4294967295\n");
    return 2;
  }
  const std::string name = words[0];
  // EffectKindOf gives 0 for a name it does not know. Checking here lets the message list the
  // valid names before any folder or picture is opened.
  if (EffectKindOf(name) == 0) {
    int32_t count = 0;
    const char* const* names = EffectKindNames(&count);
    std::string list;
    for (int32_t i = 0; i < count; ++i) list += std::string(i ? ", " : "") + names[i];
    std::fprintf(stderr, "sorvane-dev effect: unknown effect '%s' (names are case-sensitive: %s)\n", name.c_str(),
                 list.c_str());
    return 1;
  }
  CommandValue effect(name);
  for (const std::string& s : settings)
    if (!AddSetting(effect, s)) {
      std::fprintf(stderr, "sorvane-dev effect: --set needs key=value, not '%s'\n", s.c_str());
      return 2;
    }

  const std::string nativeBase = AbsoluteNativePath(base, CurrentNativeFolder());
  if (platform::GetPathKind(platform::EnginePathFromNative(nativeBase)) != platform::PathKind::Directory)
    return Fail("no base folder ", nativeBase);
  const std::string nativeOut = AbsoluteNativePath(words[5], CurrentNativeFolder());
  // Message boxes are recorded from here on, and the old records are dropped, so the boxes printed
  // at the end belong to this run alone.
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  // A picture that does not load stops the run, as when the player
  // declines to go on.
  platform::SetYesNoAnswer(platform::BoxAnswer::No);
  const std::string engineBase = platform::EnginePathFromNative(nativeBase + "/");
  SetBaseDirectory(engineBase);
  ClearPackIndex();

  PixelBuffer target;
  // The fill is opaque black, with the alpha in the top byte. The size limits allow at most 8192 x
  // 8192 pixels of 4 bytes, which is 256 MiB, so a failed allocation is a case to report.
  if (target.CreateFilled(static_cast<int32_t>(w), static_cast<int32_t>(h), 0xFF000000u) != 0)
    return Fail("no memory for the picture", "");
  if (!under.empty()) {
    const std::string nativeUnder = AbsoluteNativePath(under, CurrentNativeFolder());
    const Path path(platform::EnginePathFromNative(nativeUnder));
    std::vector<uint8_t> bytes;
    PixelBuffer picture;
    if (ReadFileBytes(path, bytes, true) != 0) return Fail("cannot read ", nativeUnder);
    if (picture.LoadFromMemory(path, bytes.data(), bytes.size()) != PixelBuffer::kLoadOk)
      return Fail("cannot decode ", nativeUnder);
    // A picture without an alpha channel is opaque.
    const uint32_t opaque = picture.HasAlpha() ? 0u : 0xFF000000u;
    // The copy covers only the area both pictures share and does not scale. A 320 x 240 picture
    // under a 640 x 480 target fills the top-left quarter, and the rest stays black. Pixels
    // replace the fill without blending, so a picture with an alpha channel brings its own alpha
    // along.
    for (int32_t y = 0; y < picture.Height() && y < target.Height(); ++y)
      for (int32_t x = 0; x < picture.Width() && x < target.Width(); ++x)
        target.Row(y)[x] = picture.GetPixel(x, y) | opaque;
  }

  Node root(0, 0, 0);
  root.Setup();
  root.SetVisible(true, false);
  try {
    // Seeding comes before the decor is constructed, so random numbers drawn by its constructor or
    // by Setup already follow from the seed.
    CRand::Runtime().Seed(static_cast<uint32_t>(seed));
    auto* d = new EffectDecor(0, 0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), effect, engineBase);
    // The decor is attached to the root before its own Setup. Nothing here deletes it; both ways
    // out after this point go through root.Dispose().
    root.AttachAt("effect", d);
    d->Setup();
    d->SetVisible(true, false);
    int64_t left = ms;
    size_t frames = 0;
    // Full frames run first and the remainder makes the last one: 40 ms gives steps of 16, 16 and
    // 8. With 0 ms the loop does not run, and the picture shows the effect as Setup left it.
    while (left > 0) {
      const int32_t step = left >= 16 ? 16 : static_cast<int32_t>(left);
      root.Update(step);
      root.PropagateTransform(Transform2D());
      left -= step;
      // 6250 frames of 16 ms are 100000 ms, so a progress line comes after each 100 seconds of
      // effect time, at most 36 of them for the longest run. It goes to stderr, apart from the
      // boxes on stdout.
      if (++frames % 6250 == 0) std::fprintf(stderr, "%lld of %lld ms\n", static_cast<long long>(ms - left), static_cast<long long>(ms));
    }
    // The picture is drawn once, from the state after the last step; the earlier frames are only
    // updated.
    root.DrawAll(target, Transform2D(), nullptr);
  } catch (const CException&) {
    // The boxes are printed before Fail because its message points back to them. No picture is
    // written on this path.
    for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
    root.Dispose();
    return Fail("the effect stopped (the boxes above)", "");
  }
  for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
  root.Dispose();
  // The target holds its own pixels, so it can be saved after the node tree is disposed of.
  if (SavePng(&target, Path(platform::EnginePathFromNative(nativeOut))) != kSavePngOk)
    return Fail("cannot write ", nativeOut);
  return 0;
}

// An object at namespace scope, constructed during static initialization; RunEffect is reached
// only through the pointer given here.
const DevCommandRegistrar kRegistrar({
    "effect",
    "run a background effect for a time and write the picture",
    "usage: sorvane-dev effect [--base <folder>] [--under <picture>] [--set key=value]...\n"
    "                          <name> <w> <h> <ms> <seed> <out.png>\n"
    "\n"
    "Runs the effect <name> (Snow, SlowSnow, Bubble, FloatBubble, SwarmBubble,\n"
    "Rain, LookUpRain, LightNoise, DarkNoise, Fall, TVRaster, Posterization,\n"
    "Negative, Monochrome, Tunnel, Sphere, Landscape) in an effect decor of\n"
    "<w> x <h> pixels for <ms> milliseconds in 16 ms frames (the last one\n"
    "shorter), the random numbers seeded with <seed>, and writes the picture.\n"
    "\n"
    "  --base <folder>    the game folder whose packs hold General/Effect/...\n"
    "                     (default: the current folder)\n"
    "  --under <picture>  a picture drawn first, from the top-left corner (what\n"
    "                     the filters rewrite); without it the picture is black\n"
    "  --set key=value    a setting of \"Fall\": image (relative to the base\n"
    "                     folder), w, h, interval, spread, speed, accel, nums,\n"
    "                     sx, sy (percent, as 50%), blend, sampling\n",
    RunEffect,
});

}  // namespace

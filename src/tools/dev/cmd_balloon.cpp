// sorvane-dev balloon: builds the outline of one balloon shape at a fixed
// size, as the game builds it, and writes its picture (and optionally its
// region as a mask), without text, so that each shape can be looked at.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/String.h"
#include "decors/balloon/BalloonNames.h"
#include "decors/balloon/BalloonShape.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "graphics/PixelHash.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/values/CommandValue.h"
#include "script/values/Variant.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

const char kUsage[] =
    "usage: sorvane-dev balloon [options] <shape> <w> <h> <seed> <out.png>\n"
    "\n"
    "Builds the outline of the balloon shape <shape> (one of the 92 names, exact\n"
    "case, e.g. Ellipse, FlowerRect, Urchin) for a balloon of <w> x <h> pixels\n"
    "whose random generator is seeded with <seed>, draws it as the game does and\n"
    "writes the picture to <out.png>. No text is set.\n"
    "\n"
    "options:\n"
    "  --tail <deg>         tail on, pointing <deg> degrees counter-clockwise from the right\n"
    "  --rim <style>        None (default), Vivide, Fade or Shadow\n"
    "  --body <colour>      body colour, AARRGGBB or RRGGBB hex (default FFFFFFFF)\n"
    "  --rim-color <colour> rim colour (default FF000000)\n"
    "  --param name=value   a shape parameter: an integer, a real (with a '.'),\n"
    "                       a percent (ending in '%') or a word; may be repeated.\n"
    "                       A value of a kind the shape does not take for that name\n"
    "                       stops the build: its box is printed, exit code 1\n"
    "  --region <mask.png>  also write the outline's region: white where it holds\n"
    "                       a pixel, transparent elsewhere\n"
    "\n"
    "It prints the kind, the bounds, the generator draws of the build and of the\n"
    "drawing, and a hash of the region and of the picture.\n";

// Prints the message and gives back the usage exit code, so that a caller can write "return
// Fail(...)" in one step.
int Fail(const std::string& what) {
  std::fprintf(stderr, "sorvane-dev balloon: %s\n", what.c_str());
  return 2;
}

// Accepts a whole decimal number within lo and hi, both included, and leaves "out" alone
// otherwise. strtoll clamps a number that is too large; the limits used by the callers are all
// narrower than its range, so a clamped value is refused.
bool ParseInt(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The test for an empty text is needed: there strtoll stops at the terminator at once, which
  // would otherwise pass as a valid 0.
  if (text.empty() || end == nullptr || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// The text is a copy because the prefixes are cut from it. "0x" goes first and then "#", and the
// length is checked on what is left, so "#FF8000" counts as six digits.
bool ParseColour(std::string text, uint32_t& out) {
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = text.substr(2);
  if (!text.empty() && text[0] == '#') text = text.substr(1);
  if (text.size() != 6 && text.size() != 8) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (end == nullptr || *end != '\0') return false;
  // Six digits carry no alpha and are made opaque: "FF8000" becomes 0xFFFF8000. Eight digits keep
  // their own alpha, so "80FF8000" stays 0x80FF8000.
  out = static_cast<uint32_t>(v) | (text.size() == 6 ? 0xFF000000u : 0u);
  return true;
}

// The form of the value picks its kind, tried in the order integer, percent, real, word: "3" is an
// integer, "50%" a percent, "0.5" a real and "Wide" a word. Whether the shape takes that kind is
// not decided here; that shows when the shape is built.
bool AddParam(CommandValue& shape, const std::string& text) {
  // The first "=" splits the text, so the value may hold more of them. A missing or leading "="
  // leaves no name and is refused.
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
  int64_t i = 0;
  char* end = nullptr;
  if (ParseInt(value, INT32_MIN, INT32_MAX, i)) {
    shape.AddInt(name, static_cast<int32_t>(i));
  } else if (!value.empty() && value.back() == '%') {
    const double d = std::strtod(value.c_str(), &end);
    // The number has to run up to a percent sign and must not be empty, so "5x%" and a bare "%"
    // are refused and do not fall through to a word.
    if (end == nullptr || *end != '%' || end == value.c_str()) return false;
    Variant v;
    // The number is handed over as written: "50%" passes 50, not 0.5.
    v.SetPercent(d);
    shape.AddValue(name, v);
  } else if (value.find('.') != std::string::npos && (std::strtod(value.c_str(), &end), end && *end == '\0')) {
    // The test above uses a comma expression: strtod sets "end" first, and then "end" must lie at
    // the end of the text. "1.2.3" stops early and so ends up as a word.
    shape.AddFloat(name, static_cast<float>(std::strtod(value.c_str(), nullptr)));
  } else {
    // Takes everything left over, including an empty value and an integer outside 32 bits that has
    // no point, such as 3000000000.
    shape.AddString(name, value);
  }
  return true;
}

uint64_t Fnv(const PixelBuffer& b) { return HashPixels(b); }

// Gives 0 on success, 2 when the encoding fails and 1 when the file cannot be written. The caller
// passes a nonzero result straight on as the exit code.
int WritePng(const PixelBuffer& picture, const std::string& nativePath) {
  std::vector<uint8_t> png;
  if (EncodePng(&picture, png) != 0) return Fail("the picture could not be encoded");
  const std::string out = platform::EnginePathFromNative(nativePath);
  int error = 0;
  if (platform::WriteFileAtomically(out, png.data(), png.size(), &error) != 0) {
    std::fprintf(stderr, "sorvane-dev balloon: cannot write %s (%s)\n", platform::NativePath(out).c_str(),
                 platform::ErrorText(error).c_str());
    return 1;
  }
  return 0;
}

int RunBalloon(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  CommandValue shape("Shape");
  BalloonState b;
  std::string regionOut;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Fetches the value of the current option and moves the loop's index past it. At the end of
    // the arguments it prints the message itself and gives null, so the callers return 2 without
    // another one. A value is taken whatever it begins with, which lets "--tail -90" through.
    auto next = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) {
        Fail(std::string(a) + " needs " + what);
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "--help" || a == "-h") {
      std::printf("%s", kUsage);
      return 0;
    } else if (a == "--tail") {
      const std::string* v = next("an angle in degrees");
      int64_t deg = 0;
      if (v == nullptr) return 2;
      if (!ParseInt(*v, -100000, 100000, deg)) return Fail("--tail needs a whole number of degrees, not '" + *v + "'");
      b.tailOn = true;
      b.tailAngle = static_cast<int32_t>(deg);
    } else if (a == "--rim") {
      const std::string* v = next("a rim style");
      if (v == nullptr) return 2;
      b.rimStyle = ParseBalloonRimShape(*v);
      if (b.rimStyle == 0) return Fail("unknown rim style '" + *v + "' (None, Vivide, Fade, Shadow)");
    } else if (a == "--body" || a == "--rim-color") {
      const std::string* v = next("a colour");
      if (v == nullptr) return 2;
      uint32_t c = 0;
      if (!ParseColour(*v, c)) return Fail(a + " needs a colour as AARRGGBB or RRGGBB hex, not '" + *v + "'");
      (a == "--body" ? b.bodyColor : b.rimColor) = c;
    } else if (a == "--param") {
      const std::string* v = next("name=value");
      if (v == nullptr) return 2;
      if (!AddParam(shape, *v)) return Fail("--param needs name=value, not '" + *v + "'");
    } else if (a == "--region") {
      const std::string* v = next("a file name");
      if (v == nullptr) return 2;
      // Only remembered here; the mask is written at the very end, after the picture.
      regionOut = *v;
    } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
      // A dash followed by a digit does not come here but counts as a plain word. A size of "-5"
      // therefore gets the message about the allowed range, not one about an unknown option.
      std::fprintf(stderr, "sorvane-dev balloon: unknown option '%s'\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      words.push_back(a);
    }
  }
  if (words.size() != 5) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  b.kind = LookupBalloonShape(words[0]);
  // Kind 0 is the lookup's answer for a name it does not know, as it is for the rim style above.
  if (b.kind == 0) return Fail("unknown shape '" + words[0] + "' (the names are case-sensitive, e.g. Ellipse)");
  int64_t w = 0, h = 0, seed = 0;
  if (!ParseInt(words[1], 1, 4096, w) || !ParseInt(words[2], 1, 4096, h))
    return Fail("the size must be two whole numbers from 1 to 4096, not '" + words[1] + "' x '" + words[2] + "'");
  if (!ParseInt(words[3], 0, UINT32_MAX, seed)) return Fail("the seed must be a whole number from 0 to 4294967295");
  b.width = static_cast<int32_t>(w);
  b.height = static_cast<int32_t>(h);
  // Seeded after the arguments have been read and before the build, since the build and the
  // drawing both take their numbers from this generator.
  b.random.Seed(static_cast<uint32_t>(seed));
  // The state holds only a pointer, so "shape" has to outlive the build and the drawing. It is
  // declared ahead of the state in this function and so is destroyed after it.
  b.shape = &shape;
  // A parameter the shape cannot take (a name of the wrong kind of value)
  // stops the build with the box the game shows for it.
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  try {
    // The region is built first, then the picture is created fully transparent in the balloon's
    // size, and the outline is drawn into it last.
    BuildBalloonRegion(b);
    if (b.picture.CreateFilled(b.width, b.height, 0) != 0) return Fail("the picture could not be created");
    b.picture.SetHasAlpha(true);
    DrawBalloonOutline(b);
  } catch (CException&) {
    for (const std::string& box : platform::RecordedBoxes())
      std::fprintf(stderr, "sorvane-dev balloon: box %s\n", BoxLine(box).c_str());
    std::fprintf(stderr, "sorvane-dev balloon: the shape %s could not be built (a --param of the wrong kind?)\n",
                 words[0].c_str());
    return 1;
  }
  // The mask starts transparent and receives opaque white where the region holds pixels. Without a
  // region it stays blank, but it is still hashed and can still be written.
  PixelBuffer mask;
  mask.CreateFilled(b.width, b.height, 0);
  mask.SetHasAlpha(true);
  if (b.finalRegion) b.finalRegion->Fill(mask, 0xFFFFFFFF);
  std::printf("%s (kind %d, class %d) %d x %d, seed %u%s\n", words[0].c_str(), b.kind, BalloonShapeClass(b.kind, 0),
              b.width, b.height, static_cast<uint32_t>(seed),
              b.tailOn ? FormatString(", tail %d", b.tailAngle).c_str() : "");
  // "none" means that the build left no region object, "empty" that there is one without pixels.
  // The two draw counts are for the build and for the drawing.
  std::printf("  region %s, bounds (%d, %d, %d, %d), draws %d + %d\n",
              b.finalRegion ? (b.finalRegion->IsEmpty() ? "empty" : "present") : "none", b.bounds.left, b.bounds.top,
              b.bounds.right, b.bounds.bottom, b.buildDraws, b.drawDraws);
  // Both hashes are taken from the pixel buffers, not from the PNG files, so they do not depend on
  // how the pictures are encoded.
  std::printf("  region hash %016llx, picture hash %016llx\n", static_cast<unsigned long long>(Fnv(mask)),
              static_cast<unsigned long long>(Fnv(b.picture)));
  // The picture is written before the mask, and a failure here ends the run without the mask. The
  // lines above are already printed by then.
  if (int r = WritePng(b.picture, words[4])) return r;
  std::printf("  picture %s\n", platform::NativePath(platform::EnginePathFromNative(words[4])).c_str());
  if (!regionOut.empty()) {
    if (int r = WritePng(mask, regionOut)) return r;
    std::printf("  region %s\n", platform::NativePath(platform::EnginePathFromNative(regionOut)).c_str());
  }
  return 0;
}

const DevCommandRegistrar kRegistrar({
    "balloon",
    "write the outline picture of one balloon shape (no text)",
    kUsage,
    RunBalloon,
});

}  // namespace

// sorvane-dev wipe: renders one frame of a wipe shape, the first picture
// disappearing over the second, so a person can look at every shape.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/Path.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "graphics/effects/WipeRenderer.h"
#include "graphics/kernels/BlendMode.h"
#include "platform/FileSystem.h"
#include "tools/dev/DevCommand.h"

namespace {

// Reports its own failure, naming the file and whether reading or decoding went wrong, so RunWipe
// merely returns.
bool LoadPicture(const std::string& native, PixelBuffer& buffer) {
  const Path path(platform::EnginePathFromNative(native));
  std::vector<uint8_t> bytes;
  if (ReadFileBytes(path, bytes, true) != 0) {
    std::fprintf(stderr, "sorvane-dev wipe: cannot read %s\n", native.c_str());
    return false;
  }
  if (buffer.LoadFromMemory(path, bytes.data(), bytes.size()) != PixelBuffer::kLoadOk) {
    std::fprintf(stderr, "sorvane-dev wipe: cannot decode %s\n", native.c_str());
    return false;
  }
  return true;
}

// The whole text has to be a number: "0.5" leaves end at the closing null, "0.5x" leaves it at the
// x and fails. Empty text would also end at the null with value 0, hence its own test. Forms such
// as "1e-1" pass, as strtod reads them.
bool ParseNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0';
}

int RunWipe(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  uint32_t seed = 1;
  bool list = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--list") {
      list = true;
    } else if (a == "--seed" && i + 1 < args.size()) {
      // The number follows as the next argument, which ++i consumes. A --seed with nothing behind
      // it does not get here and is reported as an unknown option.
      double v;
      if (!ParseNumber(args[++i], v) || v < 0 || v > 4294967295.0) {
        std::fprintf(stderr, "sorvane-dev wipe: --seed needs a number 0..4294967295\n");
        return 2;
      }
      // A fraction is cut off, so 3.7 gives seed 3.
      seed = static_cast<uint32_t>(v);
    } else if (!a.empty() && a[0] == '-' && a.size() > 1 && !(a[1] >= '0' && a[1] <= '9')) {
      std::fprintf(stderr, "sorvane-dev wipe: unknown option '%s'\n", a.c_str());
      return 2;
    } else {
      // A dash followed by a digit counts as a word, which lets a progress of -0.5 through; "-.5"
      // is taken for an option. A lone dash is a word too.
      words.push_back(a);
    }
  }
  // Comes before the count of words, so --list works without the other arguments and ignores any
  // that are given.
  if (list) {
    for (int32_t i = 0; i < WipeShapeCount(); ++i) std::printf("%s\n", WipeShapeName(i));
    return 0;
  }
  if (words.size() != 5) {
    std::fprintf(stderr, "usage: sorvane-dev wipe [--seed N] <name> <progress> <from.png> <to.png> <out.png>\n");
    return 2;
  }
  const WipeShapeFunction shape = FindWipeShape(words[0].c_str());
  // Names and numbers are checked before a picture is loaded, so a mistyped shape is reported at
  // once. It gives 1, while a malformed command line gives 2.
  if (shape == nullptr) {
    std::fprintf(stderr, "sorvane-dev wipe: unknown wipe shape '%s' (names are case-sensitive; see --list)\n",
                 words[0].c_str());
    return 1;
  }
  double progress;
  if (!ParseNumber(words[1], progress)) {
    std::fprintf(stderr, "sorvane-dev wipe: progress '%s' is not a number\n", words[1].c_str());
    return 2;
  }
  PixelBuffer from, target;
  // The second picture is loaded only if the first succeeded, so at most one message appears.
  if (!LoadPicture(words[2], from) || !LoadPicture(words[3], target)) return 1;
  // The second picture is both the background and the buffer drawn into, and it is what SavePng
  // writes. Its alpha flag is cleared after loading and before the shape draws on it.
  target.SetHasAlpha(false);
  WipeRenderer renderer(seed);
  const Transform2D transform;
  shape(renderer, &target, transform, &from, nullptr, nullptr, progress, kBlendNormal, 0, 0xFFFFFFFFu,
        255);
  const Path out(platform::EnginePathFromNative(words[4]));
  const int32_t s = SavePng(&target, out);
  if (s != 0) {
    std::fprintf(stderr, "sorvane-dev wipe: cannot write %s (code %d)\n", words[4].c_str(), s);
    return 1;
  }
  // The extent is asked for with the size of the first picture, the one being wiped, and the same
  // progress as the drawing, so the line printed belongs to the frame just saved.
  const RectI e = WipeShapeExtent(shape, from.Width(), from.Height(), progress);
  std::printf("%s at %g: %d x %d, redraw class %d, extent {%d, %d, %d, %d}\n", words[0].c_str(), progress,
              from.Width(), from.Height(), WipeRedrawClass(shape), e.left, e.top, e.right, e.bottom);
  return 0;
}

const DevCommandRegistrar kRegistrar({
    "wipe",
    "render one frame of a wipe shape (Transform effect) between two pictures",
    "usage: sorvane-dev wipe [--seed N] <name> <progress> <from.png> <to.png> <out.png>\n"
    "       sorvane-dev wipe --list\n"
    "\n"
    "Draws <to.png> as the background, then <from.png> at its top-left corner\n"
    "through the wipe shape <name> (exact, case-sensitive: LinearDown,\n"
    "CircleCenter, DitherRandom, ...) at <progress> (0 shows all of <from>,\n"
    "1 none of it, or the full distortion for the distorting shapes), in the\n"
    "Normal blend mode at full opacity, and writes the result as <out.png>.\n"
    "Pictures may be .png, .bmp or .tga files.\n"
    "\n"
    "  --seed N   the renderer's seed for the random shapes (default 1)\n"
    "  --list     print the 79 shape names in lookup order\n"
    "\n"
    "Prints the shape's redraw class and the extent it reports at that progress.\n",
    &RunWipe,
});

}  // namespace

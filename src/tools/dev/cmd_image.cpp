// sorvane-dev image: decodes a picture the way the engine does and writes it
// with the engine's PNG writer, so it can be compared outside.
#include <cstdio>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/Path.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "tools/dev/DevCommand.h"

namespace {

// One picture: decoded and written; prints its line (prefixed with the
// picture's name when several are converted). 0, or 1 on a failure.
int ConvertImage(const std::string& inName, const std::string& outName, bool keep_alpha, bool named) {
  const Path in(platform::EnginePathFromNative(inName));
  const Path out(platform::EnginePathFromNative(outName));
  PixelBuffer buffer;
  int32_t r;
  const char* source;
  if (LooseFileExists(in)) {
    // A loose file: its bytes through the same readers.
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(in, bytes, true) != 0) {
      std::fprintf(stderr, "sorvane-dev image: cannot read %s\n", inName.c_str());
      return 1;
    }
    r = buffer.LoadFromMemory(in, bytes.data(), bytes.size());
    source = "loose";
  } else {
    r = buffer.Load(in);  // from the pack of its folder
    source = "pack";
  }
  if (r == PixelBuffer::kLoadUnknownFormat) {
    std::fprintf(stderr, "sorvane-dev image: %s is not a .png, .bmp or .tga file\n", inName.c_str());
    return 1;
  }
  if (r != PixelBuffer::kLoadOk) {
    std::fprintf(stderr, "sorvane-dev image: cannot decode %s (%s)\n", inName.c_str(), source);
    return 1;
  }
  const bool has_alpha = buffer.HasAlpha();
  if (keep_alpha) buffer.SetHasAlpha(true);
  const int32_t s = SavePng(&buffer, out);
  if (s != 0) {
    std::fprintf(stderr, "sorvane-dev image: cannot write %s (code %d)\n", outName.c_str(), s);
    return 1;
  }
  std::printf("%s%s%d x %d, has-alpha %d, from the %s file\n", named ? inName.c_str() : "", named ? ": " : "",
              buffer.Width(), buffer.Height(), has_alpha ? 1 : 0, source);
  return 0;
}

int RunImage(const std::vector<std::string>& args) {
  bool keep_alpha = false;
  std::vector<std::string> paths;
  for (const std::string& a : args) {
    if (a == "--keep-alpha") {
      keep_alpha = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "sorvane-dev image: unknown option '%s'\n", a.c_str());
      return 2;
    } else {
      paths.push_back(a);
    }
  }
  if (paths.empty() || paths.size() % 2 != 0) {
    std::fprintf(stderr, "usage: sorvane-dev image [--keep-alpha] <image> <out.png> [<image> <out.png>]...\n");
    return 2;
  }
  // Every pair is tried, whatever became of the ones before.
  int result = 0;
  for (size_t i = 0; i < paths.size(); i += 2)
    if (ConvertImage(paths[i], paths[i + 1], keep_alpha, paths.size() > 2) != 0) result = 1;
  return result;
}

const DevCommandRegistrar kRegistrar({
    "image",
    "decode a PNG, BMP or TGA picture as the engine does and save it as PNG",
    "usage: sorvane-dev image [--keep-alpha] <image> <out.png> [<image> <out.png>]...\n"
    "\n"
    "Reads <image> (.png, .bmp or .tga) with the engine's readers: the loose\n"
    "file when it exists, otherwise the entry in the pack of its folder\n"
    "(<folder>.dat beside it). Writes the decoded pixels with the engine's PNG\n"
    "writer: RGB with alpha when the picture counts as having alpha, RGB\n"
    "otherwise.\n"
    "\n"
    "  --keep-alpha   always write the alpha bytes (a PNG palette's expanded\n"
    "                 transparency, the filler byte 8 of pictures without alpha)\n"
    "\n"
    "Prints the size and the has-alpha flag; with several pairs, one line per\n"
    "picture, \"<image>: \" before it, and every pair is tried. Exit code 1 when\n"
    "a picture cannot be read or an output cannot be written, 2 for a usage\n"
    "error.\n",
    RunImage,
});

}  // namespace

// sorvane-dev image: decodes a picture the way the engine does and writes it
// with the engine's PNG writer, so it can be compared outside.
#include <cstdio>
#include <vector>

#include "core/File.h"
#include "core/Path.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "tools/dev/DevCommand.h"

namespace {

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
  if (paths.size() != 2) {
    std::fprintf(stderr, "usage: sorvane-dev image [--keep-alpha] <image> <out.png>\n");
    return 2;
  }
  const Path in(platform::EnginePathFromNative(paths[0]));
  const Path out(platform::EnginePathFromNative(paths[1]));
  PixelBuffer buffer;
  int32_t r;
  const char* source;
  if (LooseFileExists(in)) {
    // A loose file: its bytes through the same readers.
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(in, bytes, true) != 0) {
      std::fprintf(stderr, "sorvane-dev image: cannot read %s\n", paths[0].c_str());
      return 1;
    }
    r = buffer.LoadFromMemory(in, bytes.data(), bytes.size());
    source = "loose";
  } else {
    r = buffer.Load(in);  // from the pack of its folder
    source = "pack";
  }
  if (r == PixelBuffer::kLoadUnknownFormat) {
    std::fprintf(stderr, "sorvane-dev image: %s is not a .png, .bmp or .tga file\n", paths[0].c_str());
    return 1;
  }
  if (r != PixelBuffer::kLoadOk) {
    std::fprintf(stderr, "sorvane-dev image: cannot decode %s (%s)\n", paths[0].c_str(), source);
    return 1;
  }
  const bool has_alpha = buffer.HasAlpha();
  if (keep_alpha) buffer.SetHasAlpha(true);
  const int32_t s = SavePng(&buffer, out);
  if (s != 0) {
    std::fprintf(stderr, "sorvane-dev image: cannot write %s (code %d)\n", paths[1].c_str(), s);
    return 1;
  }
  std::printf("%d x %d, has-alpha %d, from the %s file\n", buffer.Width(), buffer.Height(), has_alpha ? 1 : 0,
              source);
  return 0;
}

const DevCommandRegistrar kRegistrar({
    "image",
    "decode a PNG, BMP or TGA picture as the engine does and save it as PNG",
    "usage: sorvane-dev image [--keep-alpha] <image> <out.png>\n"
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
    "Prints the size and the has-alpha flag. Exit code 1 when the picture\n"
    "cannot be read or the output cannot be written, 2 for a usage error.\n",
    RunImage,
});

}  // namespace

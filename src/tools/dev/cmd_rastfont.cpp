// sorvane-dev rastfont: writes a bitmap font file of an outline face.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "platform/fonts/Fonts.h"
#include "text/RasterFontWriter.h"
#include "tools/dev/DevCommand.h"

namespace {

// Parses the options and three positional arguments into RasterRenderOptions, renders the face at
// the requested sizes and writes the result as one file. ParseNumber checks the numeric options
// and each entry of the size list. RunRastfont then binds an explicit font file if one was given,
// resolves the face, renders into RasterFontData, serialises that in memory and writes it
// atomically. Face information, progress and errors go to stderr; the closing summary goes to
// stdout.
bool ParseNumber(const std::string& text, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return end != nullptr && *end == '\0';
}

int RunRastfont(const std::vector<std::string>& args) {
  RasterRenderOptions options;
  std::vector<std::string> positional;
  std::string fontFile;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    long n = 0;
    if (a == "--proportional") {
      options.proportional = true;
    } else if ((a == "--bpp" || a == "--version" || a == "--font-file") && i + 1 < args.size()) {
      const std::string& v = args[++i];
      // The font file is taken before the number check because its value is a path; the other two
      // options must hold a number of zero or more.
      if (a == "--font-file") {
        fontFile = v;
      } else if (!ParseNumber(v, n) || n < 0) {
        std::fprintf(stderr, "sorvane-dev rastfont: %s wants a number, not '%s'\n", a.c_str(), v.c_str());
        return 2;
      } else if (a == "--bpp") {
        if (n != 1 && n != 4 && n != 8) {
          std::fprintf(stderr, "sorvane-dev rastfont: --bpp takes 1, 4 or 8 (8 only for damaged-file fixtures)\n");
          return 2;
        }
        options.bitsPerPixel = uint8_t(n);
      } else {
        options.version = uint32_t(n);
      }
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "sorvane-dev rastfont: unknown option '%s'\n", a.c_str());
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 3) {
    std::fprintf(stderr, "usage: sorvane-dev rastfont <face> <sizes> <out> [--bpp 1|4] [--proportional]\n");
    return 2;
  }
  // The face name is converted to CP932 once, and this same form is used for binding, resolving
  // and rendering.
  options.face = platform::Utf8ToCp932(positional[0]);
  size_t start = 0;
  const std::string& list = positional[1];
  // The test is <= so that an empty last entry is still seen. "16,24" gives 16 from position 0 and
  // 24 from position 3, then start becomes 6, past the length of 5, and the loop ends. "16,"
  // reaches position 3 with an empty entry, which ParseNumber refuses.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    long n = 0;
    if (!ParseNumber(list.substr(start, comma - start), n) || n < 1 || n > 1024) {
      std::fprintf(stderr, "sorvane-dev rastfont: sizes are pixel heights 1..1024 separated by commas, not '%s'\n",
                   list.c_str());
      return 2;
    }
    options.sizes.push_back(int32_t(n));
    start = comma + 1;
  }
  // The binding has to come before ResolveFace and the rendering, or both would work with the
  // face's usual match.
  if (!fontFile.empty()) platform::BindFaceToFile(options.face, fontFile);
  const platform::FaceResolution face = platform::ResolveFace(options.face);
  std::fprintf(stderr, "face %s: %s (%s)\n", positional[0].c_str(), face.file.c_str(), face.how.c_str());
  // The carriage return redraws the same terminal line for each report; the line is ended only
  // when done reaches total.
  options.progress = [](size_t done, size_t total) {
    std::fprintf(stderr, "\rrendering %zu / %zu characters", done, total);
    if (done == total) std::fprintf(stderr, "\n");
  };
  RasterFontData data;
  std::string error;
  if (!RenderRasterFont(options, data, error)) {
    std::fprintf(stderr, "sorvane-dev rastfont: %s\n", error.c_str());
    return 1;
  }
  // The whole file is built in memory first, so a failed rendering leaves the output path
  // untouched.
  const std::vector<uint8_t> bytes = WriteRasterFontBytes(data);
  const std::string out = platform::EnginePathFromNative(positional[2]);
  int code = 0;
  if (platform::WriteFileAtomically(out, bytes.data(), bytes.size(), &code) != 0) {
    std::fprintf(stderr, "sorvane-dev rastfont: cannot write %s: %s\n", platform::NativePath(out).c_str(),
                 platform::Cp932ToUtf8(platform::ErrorText(code)).c_str());
    return 1;
  }
  size_t glyphs = 0;
  // Counts glyphs over all sizes: two sizes with 100 glyphs each are reported as 200.
  for (const RasterSizeData& s : data.sizes) glyphs += s.glyphs.size();
  std::printf("wrote %s: %zu sizes, %zu glyphs, %zu bytes\n", platform::NativePath(out).c_str(), data.sizes.size(),
              glyphs, bytes.size());
  return 0;
}

const DevCommandRegistrar kRegistrar({
    "rastfont",
    "write a bitmap font file (RASTFONT) of an outline face",
    "usage: sorvane-dev rastfont <face> <sizes> <out> [--bpp 1|4] [--proportional]\n"
    "                            [--font-file <file>] [--version N]\n"
    "\n"
    "Renders every Shift-JIS character <face> can draw at each pixel size of\n"
    "<sizes> (comma-separated, e.g. 16,24) through the engine's font back-end\n"
    "and writes them as a RASTFONT version 101 file to <out>.\n"
    "\n"
    "  --bpp 1|4         bits of coverage per pixel (default 4; 4-bit glyphs\n"
    "                    are rendered four times larger and reduced)\n"
    "  --proportional    every glyph keeps its own width (default: one width\n"
    "                    for single-byte and one for double-byte characters)\n"
    "  --font-file F     use this font file for <face> instead of the face's\n"
    "                    usual match\n"
    "  --version N       write another version number, and --bpp 8 another\n"
    "                    depth: damaged files for tests, which the engine refuses\n",
    RunRastfont,
});

}  // namespace

// sorvane-dev media: the pictures and sounds of the sample game, made from
// a few numbers (no file is taken from elsewhere).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Path.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// Makes test media from numbers alone: a picture computed pixel by pixel, or a sine tone assembled
// as a complete WAV in memory. RunMedia picks the maker by the first word and passes all arguments
// on, so that word stays at index 0. Both makers check their input before writing anything, and
// resolve the output path against the current folder.
const char kUsage[] =
    "usage: sorvane-dev media picture <out.png> <w> <h> <AARRGGBB> [figure]\n"
    "       sorvane-dev media sound <out.wav> <ms> <hz>\n"
    "\n"
    "picture: a PNG of w x h (1 to 4096) in one colour, with a lighter band\n"
    "across the top third; with 'figure' only an ellipse filling the picture\n"
    "is painted (soft edge, clear outside), as a standing character.\n"
    "sound: a 16-bit stereo 44100 Hz WAV of ms (1 to 600000) milliseconds of\n"
    "a sine tone of hz (20 to 20000), faded in and out over 10 ms.\n"
    "Paths are relative to the current folder or absolute. Exit code: 0\n"
    "written, 1 the file could not be written, 2 usage error.\n";

// Returns the exit code for a usage error, so callers can report and leave in one statement.
int Usage(const std::string& why) {
  std::fprintf(stderr, "sorvane-dev media: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// A number too large for long comes back from strtol as its limit and fails the range check. Empty
// text needs its own test, because end then already points at a terminator. The out value is
// written even when the answer is false.
bool Number(const std::string& text, long low, long high, long& out) {
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && end != nullptr && *end == '\0' && out >= low && out <= high;
}

int Picture(const std::vector<std::string>& args) {
  long w = 0, h = 0;
  if (args.size() < 5 || args.size() > 6) return Usage("picture needs <out.png> <w> <h> <AARRGGBB> [figure]");
  if (!Number(args[2], 1, 4096, w) || !Number(args[3], 1, 4096, h)) return Usage("the size must be 1 to 4096");
  char* end = nullptr;
  const uint32_t argb = static_cast<uint32_t>(std::strtoul(args[4].c_str(), &end, 16));
  if (args[4].size() != 8 || end == nullptr || *end != '\0') return Usage("the colour is 8 hex digits AARRGGBB");
  const bool figure = args.size() == 6;
  if (figure && args[5] != "figure") return Usage("the last word may only be 'figure'");
  PixelBuffer b;
  if (b.CreateFilled(static_cast<int32_t>(w), static_cast<int32_t>(h), 0) != 0) return Usage("no picture of that size");
  b.SetHasAlpha(true);
  // Moves each channel halfway to white: 0x40 becomes 0x20 + 0x80 = 0xA0. The mask drops each
  // lowest bit so that the shift cannot carry it into the next channel; 0xFF gives 0x7F + 0x80 =
  // 0xFF, without overflow.
  const uint32_t light = (argb & 0xFF000000u) | (((argb & 0x00FEFEFEu) >> 1) + 0x00808080u);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = y < h / 3 ? light : argb;
      if (figure) {
        // Pixel centres are mapped to -1..1, so the ellipse touches all four sides. With w = 4,
        // column 0 lies at (0.5 - 2) / 2 = -0.75.
        const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
        const double r = dx * dx + dy * dy;
        // r is the squared distance, and alpha falls from full at 0.9 to none at 1.0; r = 0.95
        // gives one half.
        const double a = r < 0.9 ? 1.0 : r < 1.0 ? (1.0 - r) * 10.0 : 0.0;
        p = (static_cast<uint32_t>(a * (p >> 24)) << 24) | (p & 0xFFFFFFu);
      }
      b.Row(y)[x] = p;
    }
  }
  const std::string native = AbsoluteNativePath(args[1], CurrentNativeFolder());
  if (SavePng(&b, Path(platform::EnginePathFromNative(native).c_str())) != kSavePngOk) {
    std::fprintf(stderr, "sorvane-dev media: cannot write %s\n", native.c_str());
    return 1;
  }
  return 0;
}

int Sound(const std::vector<std::string>& args) {
  long ms = 0, hz = 0;
  if (args.size() != 4) return Usage("sound needs <out.wav> <ms> <hz>");
  if (!Number(args[2], 1, 600000, ms)) return Usage("the length must be 1 to 600000 ms");
  if (!Number(args[3], 20, 20000, hz)) return Usage("the tone must be 20 to 20000 Hz");
  // The product needs 64 bits: 600000 ms gives 26460000000 before the division, then 26460000
  // frames.
  const uint32_t frames = static_cast<uint32_t>(44100LL * ms / 1000);
  std::string out = "RIFF";
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&out](uint32_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  // The 36 bytes are "WAVE" (4), the format chunk (8 + 16) and the header of the data chunk (8). A
  // frame takes 4 bytes, two channels of 16 bits.
  u32(36 + frames * 4);
  out += "WAVEfmt ";
  u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
  out += "data";
  u32(frames * 4);
  const double ramp = 441.0;  // 10 ms
  for (uint32_t i = 0; i < frames; ++i) {
    // Starts at 0 and reaches 1 after 441 frames; the last frame is at 1/441. Below 20 ms the two
    // ramps overlap, so the tone never reaches full level.
    const double edge = std::min({1.0, i / ramp, (frames - i) / ramp});
    const int32_t v = static_cast<int32_t>(std::lround(8000.0 * edge * std::sin(2 * M_PI * hz * i / 44100.0)));
    u16(static_cast<uint16_t>(v)), u16(static_cast<uint16_t>(v));
  }
  const std::string native = AbsoluteNativePath(args[1], CurrentNativeFolder());
  std::FILE* f = std::fopen(native.c_str(), "wb");
  // A short write counts as a failure. The fclose below is checked too, since buffered data may
  // only reach the disk there.
  const bool written = f != nullptr && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (f != nullptr && std::fclose(f) != 0) return 1;
  if (!written) {
    std::fprintf(stderr, "sorvane-dev media: cannot write %s\n", native.c_str());
    return 1;
  }
  return 0;
}

int RunMedia(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("picture or sound?");
  if (args[0] == "picture") return Picture(args);
  if (args[0] == "sound") return Sound(args);
  return Usage("unknown kind '" + args[0] + "'");
}

const DevCommandRegistrar kRegistrar({
    "media",
    "write a picture or a tone for the sample game",
    kUsage,
    RunMedia,
});

}  // namespace

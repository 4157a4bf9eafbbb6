// sorvane-dev psx-make: writes a layered ".psx" picture from PNG layers, for
// game data and tests; "sorvane-dev psx" reads one back as the game does.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/File.h"
#include "core/Path.h"
#include "graphics/LayeredImage.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "tools/dev/DevCommand.h"

namespace {

// Turns the command line into a list of LayerRecord objects, one per layer argument, and writes
// them as one file. Run handles the arguments from left to right, loading PNG pixels as it goes
// and keeping the names of open groups on a stack. Once every argument is accepted and every group
// is closed, it serialises the records into a memory stream and hands the bytes to an atomic file
// write. An error before that point returns without touching the output file.
const char kUsage[] =
    "usage: sorvane-dev psx-make <out.psx> <width> <height> <layer>...\n"
    "\n"
    "Writes a layered picture of <width> x <height> whose layers are, in order\n"
    "(the first is drawn first):\n"
    "  <file.png>[@x,y]     a picture layer read from the PNG (relative to the\n"
    "                       current folder or absolute), placed at x,y (default\n"
    "                       0,0), named after the file without its extension,\n"
    "                       visible, opaque, blend Normal\n"
    "  group:<name>         the start of a layer group\n"
    "  end                  the end of the innermost group\n"
    "\n"
    "Exit code: 0 written, 1 a PNG cannot be read or the output cannot be\n"
    "written, 2 usage error (also groups that do not close).\n";

// Accepts a whole decimal number from 1 to 32767 and leaves out unchanged otherwise. Text after
// the digits fails the end check, so "640px" is refused.
bool ParseSize(const std::string& text, uint32_t& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1 || v > 0x7FFF) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// Cuts at the last slash and then at the last dot, so "art/sky.v2.png" gives "sky.v2". A name
// without a dot is returned whole.
std::string StemOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

int Run(const std::vector<std::string>& args) {
  uint32_t width = 0, height = 0;
  // Four arguments are the least that make sense: the output, the width, the height and one layer.
  if (args.size() < 4 || !ParseSize(args[1], width) || !ParseSize(args[2], height)) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  platform::SetHeadless(true);
  std::vector<std::unique_ptr<LayerRecord>> layers;
  // A group is stored as its end marker, its layers, then its start marker:
  // the reader walks the layers from the last to the first.
  std::vector<std::string> open;
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto layer = std::make_unique<LayerRecord>();
    // These defaults go to the group markers as well as to the picture layers.
    layer->visible = 1;
    layer->opacity = 255;
    layer->blend_mode = 1;
    if (a.rfind("group:", 0) == 0) {
      // The argument that opens a group writes the end marker, and "end" writes the start marker.
      // For "group:A a.png end" the records are end marker A, layer a, start marker A; a reader
      // going from last to first then meets the start marker first.
      layer->kind = LayerRecord::kGroupEnd;
      layer->name = platform::Utf8ToCp932(a.substr(6));
      open.push_back(layer->name);
    } else if (a == "end") {
      if (open.empty()) {
        std::fprintf(stderr, "sorvane-dev psx-make: \"end\" without a group\n");
        return 2;
      }
      layer->kind = LayerRecord::kGroupStart;
      // The stack gives the innermost open group, so both markers of a group carry the same name
      // and nested groups close in reverse order of opening.
      layer->name = open.back();
      open.pop_back();
    } else {
      std::string file = a;
      int x = 0, y = 0;
      const size_t at = a.rfind('@');
      if (at != std::string::npos) {
        file = a.substr(0, at);
        if (std::sscanf(a.c_str() + at + 1, "%d,%d", &x, &y) != 2) {
          std::fprintf(stderr, "sorvane-dev psx-make: '%s': the place is x,y\n", a.c_str());
          return 2;
        }
      }
      layer->kind = LayerRecord::kImage;
      layer->name = platform::Utf8ToCp932(StemOf(file));
      layer->pixels = std::make_unique<PixelBuffer>();
      // A loose file: its bytes through the engine's readers.
      const Path png(platform::EnginePathFromNative(std::filesystem::absolute(file).string()).c_str());
      std::vector<uint8_t> bytes;
      // Decoding is tried only after the file has been read.
      if (ReadFileBytes(png, bytes, true) != 0 ||
          layer->pixels->LoadFromMemory(png, bytes.data(), bytes.size()) != PixelBuffer::kLoadOk) {
        std::fprintf(stderr, "sorvane-dev psx-make: cannot read the picture %s\n", file.c_str());
        return 1;
      }
      // Right and bottom are the position plus the size: a 64x32 picture at 10,20 gets the
      // rectangle 10,20,74,52.
      layer->rect = RectI(x, y, x + layer->pixels->Width(), y + layer->pixels->Height());
    }
    layers.push_back(std::move(layer));
  }
  if (!open.empty()) {
    std::fprintf(stderr, "sorvane-dev psx-make: %zu group(s) without \"end\"\n", open.size());
    return 2;
  }
  // The view only borrows pointers; the layers vector owns the records and must outlive the
  // WriteLayeredImage call.
  std::vector<const LayerRecord*> view;
  for (const auto& l : layers) view.push_back(l.get());
  ByteStream stream(ByteStream::kWrite);
  WriteLayeredImage(stream, width, height, view);
  const std::string out = platform::EnginePathFromNative(std::filesystem::absolute(args[0]).string());
  int error = 0;
  if (platform::WriteFileAtomically(out, stream.Buffer().data(), stream.Buffer().size(), &error) != 0) {
    std::fprintf(stderr, "sorvane-dev psx-make: cannot write %s (error %d)\n", platform::NativePath(out).c_str(), error);
    return 1;
  }
  return 0;
}

const DevCommandRegistrar kRegistrar({"psx-make", "write a layered \".psx\" picture from PNG layers", kUsage, Run});

}  // namespace

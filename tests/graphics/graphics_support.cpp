/*
 * Builds the inputs of graphics tests and dumps their results. Files are either made by the
 * convert tool or assembled byte by byte in a Bytes chain, then written to a scratch folder and,
 * if needed, packed. For a BMP the order is BmpHeader, then the pixel data, then FinishBmp, since
 * the size is known only at the end.
 */
#include "graphics/graphics_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/Path.h"
#include "core/PackWriter.h"
#include "graphics/PixelBuffer.h"

std::string FreshTestDir(const std::string& name) {
  const char* base = std::getenv("SORVANE_TEST_TMP");
  // An empty variable counts as unset. The process id keeps concurrent test processes apart, but a
  // second call with the same name in one process wipes the first folder.
  std::string dir = std::string(base && *base ? base : "/tmp") + "/graphics/" + name + "-" + std::to_string(getpid());
  const std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) return "";
  return dir;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives an empty vector, just like an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool HaveConvert() {
  // The static runs the probe once per process; later calls reuse its result.
  static const int have = std::system("convert -version >/dev/null 2>&1") == 0 ? 1 : 0;
  return have == 1;
}

bool RunConvert(const std::string& args) {
  const std::string cmd = "convert " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

bool MakePack(const std::string& dir, const std::string& folder,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  const std::string sub = dir + "/" + folder;
  if (std::system(("mkdir -p '" + sub + "'").c_str()) != 0) return false;
  for (const auto& [name, data] : files)
    if (!WriteBytes(sub + "/" + name, data)) return false;
  std::string error;
  // The pack lands beside the folder, not inside it, so it is never among its own inputs.
  return PackFolder(Path(sub), Path(sub + ".dat"), true, error);
}

Bytes& Bytes::f64(double d) {
  uint64_t x;
  std::memcpy(&x, &d, 8);
  // Low word first, so 1.0 becomes 00 00 00 00 00 00 F0 3F on a little-endian host.
  return u32(static_cast<uint32_t>(x)).u32(static_cast<uint32_t>(x >> 32));
}

Bytes BmpHeader(int32_t width, int32_t height, uint16_t bpp, uint32_t compression, uint32_t colours_used,
                const std::vector<uint32_t>& palette) {
  Bytes b;
  // The first zero holds the place of the file size at offset 2. Pixels start after 14 + 40 header
  // bytes and 4 per palette entry: 256 entries give 1078.
  b.str("BM").u32(0).u32(0).u32(static_cast<uint32_t>(54 + palette.size() * 4));
  b.u32(40).u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height)).u16(1).u16(bpp);
  b.u32(compression).u32(0).u32(2835).u32(2835).u32(colours_used).u32(0);
  for (uint32_t p : palette) b.u32(p);
  return b;
}

void FinishBmp(Bytes& b) { b.put32(2, static_cast<uint32_t>(b.size())); }

Bytes TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp, uint8_t map_type, uint16_t map_length,
                uint8_t map_bits) {
  Bytes b;
  b.u8(0).u8(map_type).u8(type).u16(0).u16(map_length).u8(map_bits);
  b.u16(0).u16(0).u16(width).u16(height).u8(bpp).u8(0);
  return b;
}

std::string DescribePixels(const PixelBuffer& buffer) {
  std::string s;
  char tmp[16];
  // A buffer without pixels yields an empty string.
  for (int32_t y = 0; y < buffer.Height() && buffer.Pixels(); ++y) {
    for (int32_t x = 0; x < buffer.Width(); ++x) {
      std::snprintf(tmp, sizeof tmp, "%08X ", buffer.GetPixel(x, y));
      s += tmp;
    }
    s += "\n";
  }
  return s;
}

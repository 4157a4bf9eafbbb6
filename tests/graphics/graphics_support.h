#pragma once
// Shared helpers of the graphics tests: scratch folders, file bytes, the
// ImageMagick encoder and little-endian builders for hand-made files.

#include <cstdint>
#include <string>
#include <vector>

class PixelBuffer;

// A fresh, empty folder $SORVANE_TEST_TMP/graphics/<name>-<pid> (no trailing slash).
std::string FreshTestDir(const std::string& name);
std::vector<uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// ImageMagick's convert: whether it runs, and one run (arguments as a shell
// word list); true on exit status 0.
bool HaveConvert();
bool RunConvert(const std::string& args);

// Writes the files into <dir>/<folder>/ and packs that folder into
// <dir>/<folder>.dat, where the engine's readers find them.
bool MakePack(const std::string& dir, const std::string& folder,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);

struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  Bytes& u16(uint32_t x) { return u8(x).u8(x >> 8); }
  Bytes& u32(uint32_t x) { return u16(x).u16(x >> 16); }
  Bytes& str(const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& f64(double d);
  Bytes& fill(size_t n, uint8_t b = 0) {
    v.insert(v.end(), n, b);
    return *this;
  }
  size_t size() const { return v.size(); }
  void put32(size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
  }
};

// Hand-made files.
// A BMP with the 40-byte header; pixel data appended by the caller; the
// pixel-data offset is set from the palette length.
Bytes BmpHeader(int32_t width, int32_t height, uint16_t bpp, uint32_t compression, uint32_t colours_used,
                const std::vector<uint32_t>& palette);
// Finishes a BMP: file size field.
void FinishBmp(Bytes& b);
// A TGA header (no identification field).
Bytes TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp, uint8_t map_type = 0,
                uint16_t map_length = 0, uint8_t map_bits = 0);

// Every pixel word as hex, for failure messages.
std::string DescribePixels(const PixelBuffer& buffer);

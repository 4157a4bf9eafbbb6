/*
 * Decodes and probes each input as a BMP twice: first as raw bytes, then behind a signature and
 * headers built from its first four bytes. Both decodes share one buffer, so the second starts
 * from whatever the first left.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PixelBuffer buffer;
  int32_t w, h;
  DecodeBmp(buffer, data, size);
  ProbeBmpSize(w, h, data, size);
  if (size < 4) return 0;
  // A repaired file: signature, one of the headers, a small size, a depth
  // and compression from the first bytes, the rest as palette and pixels.
  static const uint16_t depths[6] = {1, 4, 8, 16, 24, 32};
  static const uint32_t headers[4] = {12, 40, 108, 124};
  const uint32_t header = headers[data[0] & 3];
  const uint32_t compression = (data[0] >> 2) % 7;
  std::vector<uint8_t> f(14 + header, 0);
  f[0] = 'B';
  f[1] = 'M';
  const uint32_t offset = 14 + header + (data[3] % 4) * 64;
  std::memcpy(&f[10], &offset, 4);
  std::memcpy(&f[14], &header, 4);
  const uint16_t depth = depths[(data[0] >> 5) % 6];
  // The 12-byte header holds 16-bit sizes and ends with the depth, so f is 26 bytes long here and
  // the last copy just fits.
  if (header == 12) {
    const uint16_t ww = 1 + data[1] % 33, hh = 1 + data[2] % 33;
    std::memcpy(&f[18], &ww, 2);
    std::memcpy(&f[20], &hh, 2);
    f[22] = 1;
    std::memcpy(&f[24], &depth, 2);
  } else {
    const int32_t ww = 1 + data[1] % 33, hh = 1 + data[2] % 33;
    // Byte 3 also sets the offset: 0x83 gives 11 here and pixels 192 bytes past the headers.
    const uint32_t used = (data[3] & 0x80) ? data[3] % 20 : 0;
    std::memcpy(&f[18], &ww, 4);
    std::memcpy(&f[22], &hh, 4);
    f[26] = 1;
    std::memcpy(&f[28], &depth, 2);
    std::memcpy(&f[30], &compression, 4);
    std::memcpy(&f[46], &used, 4);
  }
  f.insert(f.end(), data + 4, data + size);
  DecodeBmp(buffer, f.data(), f.size());
  ProbeBmpSize(w, h, f.data(), f.size());
  return 0;
}

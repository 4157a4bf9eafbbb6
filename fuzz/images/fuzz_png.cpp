/*
 * Decodes each input as a PNG up to three times: as raw bytes, then inside two built files that
 * share one header and differ only in whether the image data was compressed first. Chunk adds
 * lengths and checksums, so the framing stays valid.
 */
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"

namespace {

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// The checksum covers the type and data but not the length, so start is taken after the length is
// written.
void Chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  Put32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  Put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PixelBuffer buffer;
  int32_t w, h;
  DecodePng(buffer, data, size);
  ProbePngSize(w, h, data, size);
  if (size < 3) return 0;
  // A valid signature and header chunk from the first bytes; the rest as
  // compressed image data, once raw and once as a real zlib stream.
  static const int kinds[5][2] = {{0, 1}, {0, 8}, {2, 8}, {3, 4}, {6, 8}};
  const int* kind = kinds[data[0] % 5];
  // Palette images stay at 4 bits, as PNG allows them no 16-bit form; a first byte of 0x82 picks
  // the first kind, at 16 bits instead of 1.
  const int depth = (data[0] & 0x80) && kind[0] != 3 ? 16 : kind[1];
  const uint8_t ihdr[13] = {0, 0, 0, static_cast<uint8_t>(1 + data[1] % 40), 0, 0, 0,
                            static_cast<uint8_t>(1 + data[2] % 40), static_cast<uint8_t>(depth),
                            static_cast<uint8_t>(kind[0]), 0, 0, static_cast<uint8_t>((data[0] >> 6) & 1)};
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Chunk(png, "IHDR", ihdr, sizeof ihdr);
    if (kind[0] == 3) {
      uint8_t plte[48];
      for (int i = 0; i < 48; ++i) plte[i] = static_cast<uint8_t>(i * 5);
      Chunk(png, "PLTE", plte, sizeof plte);
      Chunk(png, "tRNS", plte, 7);
    }
    if (pass == 0) {
      Chunk(png, "IDAT", data + 3, size - 3);
    } else {
      uLongf n = compressBound(static_cast<uLong>(size));
      std::vector<uint8_t> z(n);
      // On return n holds the bytes written, not the room available, so the chunk takes n and not
      // z.size().
      if (compress(z.data(), &n, data + 3, static_cast<uLong>(size - 3)) != Z_OK) return 0;
      Chunk(png, "IDAT", z.data(), n);
    }
    Chunk(png, "IEND", nullptr, 0);
    DecodePng(buffer, png.data(), png.size());
  }
  return 0;
}

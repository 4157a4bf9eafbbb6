// TGA reader: uncompressed colour-mapped (type 1, 8-bit indices), true
// colour (type 2: 16-bit 1-5-5-5, 24 and 32 bits) and grey (type 3, 8 bits).
// Rows are always taken as bottom-up. Every read is bounded by the file.
#include <algorithm>

#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr size_t kHeaderSize = 18;

uint32_t Expand5(uint32_t c) { return (c << 3) | (c >> 2); }

}  // namespace

int32_t ProbeTgaSize(int32_t& width, int32_t& height, const uint8_t* data, size_t size) {
  if (size < 16) return kTgaTruncated;
  width = U16(data + 12);
  height = U16(data + 14);
  return kTgaOk;
}

int32_t DecodeTga(PixelBuffer& buffer, const uint8_t* d, size_t size) {
  if (size < kHeaderSize) return kTgaTruncated;
  const uint32_t id_length = d[0];
  const uint32_t map_type = d[1];
  const uint32_t type = d[2];
  const uint32_t map_first = U16(d + 3);
  const uint32_t map_length = U16(d + 5);
  const uint32_t map_bits = d[7];
  const int32_t w = U16(d + 12);
  const int32_t h = U16(d + 14);
  const uint32_t bpp = d[16];

  switch (type) {
    case 0:
      return kTgaNoImage;
    case 1:
      if (bpp != 8) return kTgaMappedDepth;
      break;
    case 2:
      if (bpp != 16 && bpp != 24 && bpp != 32) return kTgaTrueDepth;
      break;
    case 3:
      if (bpp != 8) return kTgaGreyDepth;
      break;
    default:
      return kTgaBadType;
  }
  // A size of 0 is refused here, never handed to the buffer's creation.
  if (w == 0 || h == 0) return kTgaBadSize;

  // The colour map follows the image identification. The classic layout (no
  // identification, 256 entries of 24 bits) is what the header declares for
  // it; files from other tools declare shorter maps and are read as declared.
  uint64_t pos = kHeaderSize + id_length;
  uint32_t palette[256] = {};
  if (type == 1) {
    uint32_t entries = map_length;
    uint32_t entry_bits = map_bits;
    if (map_type == 0) {
      entries = 256;  // no description: the classic 256 x 24-bit map
      entry_bits = 24;
    }
    const uint32_t entry_bytes = (entry_bits + 7) / 8;
    if (entry_bits != 15 && entry_bits != 16 && entry_bits != 24 && entry_bits != 32) return kTgaMappedDepth;
    if (pos + static_cast<uint64_t>(entries) * entry_bytes > size) return kTgaTruncated;
    for (uint32_t i = 0; i < entries; ++i) {
      const uint32_t index = map_first + i;
      const uint8_t* p = d + pos + static_cast<uint64_t>(i) * entry_bytes;
      if (index >= 256) continue;
      if (entry_bytes == 2) {
        const uint32_t v = U16(p);
        palette[index] = (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
      } else {
        palette[index] = p[0] | (p[1] << 8) | (uint32_t{p[2]} << 16);
      }
    }
    pos += static_cast<uint64_t>(entries) * entry_bytes;
  } else if (map_type != 0) {
    pos += static_cast<uint64_t>(map_length) * ((map_bits + 7) / 8);  // a map the picture does not use
  }

  const uint64_t row_bytes = static_cast<uint64_t>(w) * bpp / 8;
  if (pos > size || row_bytes * static_cast<uint64_t>(h) > size - pos) return kTgaTruncated;

  if (buffer.Create(w, h) != 0) return kTgaCreateFailed;
  buffer.SetHasAlpha(false);
  const uint8_t* pix = d + pos;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = pix + row_bytes * static_cast<uint64_t>(h - 1 - y);
    uint32_t* dst = buffer.Row(y);
    if (type == 1) {
      for (int32_t x = 0; x < w; ++x) dst[x] = palette[src[x]];
    } else if (type == 3) {
      for (int32_t x = 0; x < w; ++x) dst[x] = src[x] * 0x010101u;
    } else if (bpp == 16) {
      // 1-5-5-5: the top bit is ignored, alpha 0.
      for (int32_t x = 0; x < w; ++x, src += 2) {
        const uint32_t v = U16(src);
        dst[x] = (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
      }
    } else if (bpp == 24) {
      for (int32_t x = 0; x < w; ++x, src += 3) dst[x] = src[0] | (src[1] << 8) | (uint32_t{src[2]} << 16);
    } else {
      for (int32_t x = 0; x < w; ++x, src += 4)
        dst[x] = src[0] | (src[1] << 8) | (uint32_t{src[2]} << 16) | (uint32_t{src[3]} << 24);
    }
  }
  buffer.SetHasAlpha(type == 2 && bpp == 32);
  return kTgaOk;
}

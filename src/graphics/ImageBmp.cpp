// BMP reader: every depth (1, 4, 8, 16, 24, 32), run-length 4 and 8 bits,
// bit-field masks, the long (info) and short (core) headers. Rows are stored
// bottom-up in the file. Every read is bounded by the file's size.
#include <algorithm>
#include <cstring>

#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// A run-length picture may describe at most this many pixels per byte of
// data; real encoders stay far below (about 128), and a few hundred bytes
// cannot ask for a giant buffer.
constexpr uint64_t kRlePixelsPerByte = 4096;

struct Header {
  bool short_header = false;
  uint32_t header_size = 0;
  uint32_t pixel_offset = 0;
  int64_t width = 0;
  int64_t height = 0;
  uint32_t bpp = 0;
  uint32_t compression = kRgb;
  uint32_t colours_used = 0;
};

int32_t ReadHeader(const uint8_t* d, size_t size, Header& h) {
  if (size < 26) return kBmpTooShort;
  if (d[0] != 0x42 || d[1] != 0x4D) return kBmpNoSignature;
  h.pixel_offset = U32(d + 10);
  h.header_size = U32(d + 14);
  if (h.header_size == 12) {
    h.short_header = true;
    h.width = U16(d + 18);
    h.height = U16(d + 20);
    h.bpp = U16(d + 24);
  } else {
    if (size < 30) return kBmpTruncated;
    h.width = static_cast<int32_t>(U32(d + 18));
    h.height = static_cast<int32_t>(U32(d + 22));
    h.bpp = U16(d + 28);
    // Fields beyond a short long-header (e.g. the 16-byte OS/2 form) count as 0.
    if (h.header_size >= 20) {
      if (size < 34) return kBmpTruncated;
      h.compression = U32(d + 30);
    }
    if (h.header_size >= 36) {
      if (size < 50) return kBmpTruncated;
      h.colours_used = U32(d + 46);
    }
  }
  // A size of 0, a negative height (top-down rows) or a picture larger than a
  // buffer may hold is refused here, never handed to the buffer's creation.
  if (h.width <= 0 || h.height <= 0) return kBmpBadSize;
  if (static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) * 4u > PixelBuffer::kMaxBytes)
    return kBmpBadSize;
  return kBmpOk;
}

// Replicates an n-bit channel value to 8 bits (5 bits: c << 3 | c >> 2);
// wider channels keep their top 8 bits.
uint32_t Expand(uint32_t v, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
  uint32_t r = 0;
  int n = 0;
  while (n < 8) {
    r = (r << bits) | v;
    n += bits;
  }
  return (r >> (n - 8)) & 0xFF;
}

struct Channel {
  int shift = 0;
  int bits = 0;
  uint32_t mask = 0;
  void Set(uint32_t m) {
    mask = m;
    shift = 0;
    bits = 0;
    if (m == 0) return;
    while (!((m >> shift) & 1u)) ++shift;
    uint32_t rest = m >> shift;
    while (rest) {
      ++bits;
      rest >>= 1;
    }
  }
  uint32_t Get(uint32_t word) const { return Expand((word & mask) >> shift, bits); }
};

class Decoder {
 public:
  Decoder(PixelBuffer& buffer, const uint8_t* d, size_t size, const Header& h)
      : buffer_(buffer), d_(d), size_(size), h_(h), w_(static_cast<int32_t>(h.width)),
        ht_(static_cast<int32_t>(h.height)) {}

  int32_t Run() {
    const uint32_t bpp = h_.bpp;
    const uint32_t comp = h_.compression;
    const bool own24 = bpp == 24 && (h_.short_header || comp == kRgb);
    const bool own8 = bpp == 8 && (h_.short_header || (comp == kRgb && h_.colours_used == 0));
    const bool paletted = bpp == 1 || bpp == 4 || bpp == 8;
    if (h_.short_header) {
      if (!(paletted || bpp == 24)) return kBmpUnsupported;
    } else if (comp == kRle8) {
      if (bpp != 8) return kBmpUnsupported;
    } else if (comp == kRle4) {
      if (bpp != 4) return kBmpUnsupported;
    } else if (comp == kBitFields || comp == kAlphaBitFields) {
      if (bpp != 16 && bpp != 32) return kBmpUnsupported;
    } else if (comp != kRgb || !(paletted || bpp == 16 || bpp == 24 || bpp == 32)) {
      return kBmpUnsupported;  // JPEG or PNG inside, or an unknown depth
    }
    const bool rle = !h_.short_header && (comp == kRle8 || comp == kRle4);

    // Bit-field masks: after a 40-byte header, or inside a longer one.
    if (!h_.short_header && (bpp == 16 || bpp == 32)) {
      if (comp == kBitFields || comp == kAlphaBitFields) {
        if (size_ < 66) return kBmpTruncated;
        red_.Set(U32(d_ + 54));
        green_.Set(U32(d_ + 58));
        blue_.Set(U32(d_ + 62));
      } else if (bpp == 16) {
        red_.Set(0x7C00);
        green_.Set(0x03E0);
        blue_.Set(0x001F);
      } else {
        red_.Set(0x00FF0000);
        green_.Set(0x0000FF00);
        blue_.Set(0x000000FF);
      }
    }

    // The pixel data must lie in the file before anything is created.
    if (h_.pixel_offset > size_) return kBmpTruncated;
    const uint64_t available = size_ - h_.pixel_offset;
    const uint64_t row_bytes = ((static_cast<uint64_t>(w_) * bpp + 31) / 32) * 4;
    if (rle) {
      const uint64_t pixels = static_cast<uint64_t>(w_) * static_cast<uint64_t>(ht_);
      if (available < 2 || pixels > available * kRlePixelsPerByte) return kBmpTruncated;
    } else if (row_bytes * static_cast<uint64_t>(ht_) > available) {
      return kBmpTruncated;
    }

    if (paletted) ReadPalette(own8);

    if (buffer_.Create(w_, ht_) != 0) return h_.short_header ? kBmpCreateFailedShort : kBmpCreateFailedLong;
    buffer_.SetHasAlpha(false);
    const uint8_t* pix = d_ + h_.pixel_offset;
    if (rle) return comp == kRle8 ? DecodeRle(pix, available, false) : DecodeRle(pix, available, true);
    for (int32_t y = 0; y < ht_; ++y) {
      const uint8_t* src = pix + row_bytes * static_cast<uint64_t>(ht_ - 1 - y);
      uint32_t* dst = buffer_.Row(y);
      if (own24 || bpp == 24) {
        // Blue, green, red; the alpha byte carries no meaning and is 0.
        for (int32_t x = 0; x < w_; ++x, src += 3) dst[x] = src[0] | (src[1] << 8) | (uint32_t{src[2]} << 16);
      } else if (bpp == 32) {
        for (int32_t x = 0; x < w_; ++x, src += 4) {
          const uint32_t v = U32(src);
          dst[x] = (red_.Get(v) << 16) | (green_.Get(v) << 8) | blue_.Get(v);
        }
      } else if (bpp == 16) {
        for (int32_t x = 0; x < w_; ++x, src += 2) {
          const uint32_t v = U16(src);
          dst[x] = (red_.Get(v) << 16) | (green_.Get(v) << 8) | blue_.Get(v);
        }
      } else if (bpp == 8) {
        for (int32_t x = 0; x < w_; ++x) dst[x] = palette_[src[x]];
      } else if (bpp == 4) {
        for (int32_t x = 0; x < w_; ++x) dst[x] = palette_[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
      } else {
        for (int32_t x = 0; x < w_; ++x) dst[x] = palette_[(src[x >> 3] >> (7 - (x & 7))) & 1];
      }
    }
    return kBmpOk;
  }

 private:
  // Palette entries that lie in the file before the pixel data; any other
  // index (an entry the file does not hold) is black. The long header's own
  // 8-bit converter takes each 4-byte entry whole, so its fourth byte
  // becomes the alpha byte; every other form gives alpha 0.
  void ReadPalette(bool keep_fourth_byte) {
    std::fill(std::begin(palette_), std::end(palette_), 0u);
    const size_t entry = h_.short_header ? 3 : 4;
    uint64_t start = 14 + static_cast<uint64_t>(h_.header_size);
    uint32_t count = 1u << h_.bpp;
    if (!h_.short_header && h_.colours_used != 0) count = std::min<uint32_t>(count, h_.colours_used);
    uint64_t limit = size_;
    if (h_.pixel_offset >= start) limit = std::min<uint64_t>(limit, h_.pixel_offset);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = start + i * entry;
      if (at + entry > limit) break;
      const uint8_t* p = d_ + at;
      uint32_t v = p[0] | (p[1] << 8) | (uint32_t{p[2]} << 16);
      if (entry == 4 && keep_fourth_byte) v |= uint32_t{p[3]} << 24;
      palette_[i] = v;
    }
  }

  void Put(int64_t x, int64_t y, uint32_t index) {
    if (x < 0 || y < 0 || x >= w_ || y >= ht_) return;
    buffer_.Row(ht_ - 1 - static_cast<int32_t>(y))[x] = palette_[index & 0xFF];
  }

  // Run-length data: count and value pairs; a count of 0 escapes to end of
  // line (0), end of picture (1), a move (2, dx, dy) or an absolute run of
  // n values padded to 16 bits. Pixels that the data never reach stay 0.
  int32_t DecodeRle(const uint8_t* p, uint64_t n, bool four_bit) {
    buffer_.Fill(0);
    uint64_t i = 0;
    int64_t x = 0, y = 0;
    while (i + 2 <= n) {
      const uint32_t count = p[i];
      const uint32_t value = p[i + 1];
      i += 2;
      if (count > 0) {
        for (uint32_t k = 0; k < count && x < w_; ++k, ++x)
          Put(x, y, four_bit ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
        continue;
      }
      if (value == 0) {
        x = 0;
        ++y;
      } else if (value == 1) {
        return kBmpOk;
      } else if (value == 2) {
        if (i + 2 > n) break;
        x += p[i];
        y += p[i + 1];
        i += 2;
      } else {
        const uint64_t bytes = four_bit ? (value + 1) / 2 : value;
        if (i + bytes > n) break;
        for (uint32_t k = 0; k < value; ++k, ++x) {
          const uint8_t b = p[i + (four_bit ? k / 2 : k)];
          Put(x, y, four_bit ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
        }
        i += bytes + (bytes & 1);
      }
      if (y >= ht_) return kBmpOk;
    }
    return kBmpTruncated;  // the data ended before the end-of-picture mark
  }

  PixelBuffer& buffer_;
  const uint8_t* d_;
  size_t size_;
  const Header& h_;
  int32_t w_;
  int32_t ht_;
  uint32_t palette_[256] = {};
  Channel red_, green_, blue_;
};

}  // namespace

int32_t DecodeBmp(PixelBuffer& buffer, const uint8_t* data, size_t size) {
  Header h;
  const int32_t r = ReadHeader(data, size, h);
  if (r != kBmpOk) return r;
  Decoder decoder(buffer, data, size, h);
  return decoder.Run();
}

int32_t ProbeBmpSize(int32_t& width, int32_t& height, const uint8_t* data, size_t size) {
  Header h;
  const int32_t r = ReadHeader(data, size, h);
  if (r != kBmpOk) return r;
  width = static_cast<int32_t>(h.width);
  height = static_cast<int32_t>(h.height);
  return kBmpOk;
}

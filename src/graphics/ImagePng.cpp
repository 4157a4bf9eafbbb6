// PNG reader and writer through libpng, over bytes in memory. The reader
// turns every form into 4 bytes per pixel in blue, green, red, alpha order:
// palettes, low-bit grey and the palette's transparency expanded, grey made
// RGB, a filler byte of 8 after pixels without alpha, 16-bit channels cut
// to 8 bits.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"

namespace {

struct ReadState {
  const uint8_t* data;
  size_t size;
  size_t pos;
  png_bytep* rows;
  ImageByteSource source;  // when set, bytes after the signature come from here
  void* context;
};

void ReadCallback(png_structp png, png_bytep out, png_size_t count) {
  auto* st = static_cast<ReadState*>(png_get_io_ptr(png));
  if (st->source) {
    if (st->source(st->context, out, count) != count) png_error(png, "unexpected end of file");
    return;
  }
  const size_t left = st->size - st->pos;
  if (count > left) {
    // A short read is an error at once, so libpng never works on bytes the
    // file does not hold.
    png_error(png, "unexpected end of file");
  }
  std::memcpy(out, st->data + st->pos, count);
  st->pos += count;
}

[[noreturn]] void ErrorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningCallback(png_structp, png_const_charp) {}

bool HasSignature(const uint8_t* data, size_t size) {
  return size >= 4 && png_sig_cmp(const_cast<png_bytep>(data), 0, 4) == 0;
}

// The libpng part of reading, behind its error return point. Only plain
// data lives in this frame, so the jump back skips no destructor.
int32_t ReadImage(png_structp png, png_infop info, ReadState* st, PixelBuffer* buffer, int32_t* width,
                  int32_t* height) {
  if (setjmp(png_jmpbuf(png))) return kPngReadError;
  png_set_read_fn(png, st, ReadCallback);
  st->pos = 4;  // the signature, checked by the caller
  png_set_sig_bytes(png, 4);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (!buffer) {
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return kPngOk;
  }
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE && depth <= 8) png_set_expand(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (type == PNG_COLOR_TYPE_PALETTE || type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA)
    png_set_bgr(png);
  if (!(depth == 8 && type == PNG_COLOR_TYPE_RGB_ALPHA)) png_set_filler(png, 8, PNG_FILLER_AFTER);
  // The buffer's rows hold 8 bits per channel: wider channels are cut.
  if (depth == 16) png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) png_error(png, "unexpected row layout");
  if (static_cast<uint64_t>(w) * h * 4 > PixelBuffer::kMaxBytes || w > INT32_MAX || h > INT32_MAX)
    return kPngCreateFailed;
  if (buffer->Create(static_cast<int32_t>(w), static_cast<int32_t>(h)) != 0) return kPngCreateFailed;
  st->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  if (!st->rows) return kPngCreateFailed;
  for (png_uint_32 y = 0; y < h; ++y) st->rows[y] = reinterpret_cast<png_bytep>(buffer->Row(static_cast<int32_t>(y)));
  png_read_image(png, st->rows);
  png_read_end(png, nullptr);
  // Alpha counts only for grey with alpha and RGB with alpha; a palette's
  // expanded transparency stays in the pixels but the picture draws opaque.
  buffer->SetHasAlpha(type == PNG_COLOR_TYPE_GRAY_ALPHA || type == PNG_COLOR_TYPE_RGB_ALPHA);
  return kPngOk;
}

int32_t Read(const uint8_t* data, size_t size, PixelBuffer* buffer, int32_t* width, int32_t* height,
             ImageByteSource source = nullptr, void* context = nullptr) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
  if (!png) return kPngReadStructFailed;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return kPngInfoStructFailed;
  }
  int32_t result = kPngNoSignature;
  ReadState st{data, size, 0, nullptr, source, context};
  if (HasSignature(data, size)) result = ReadImage(png, info, &st, buffer, width, height);
  std::free(st.rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

struct WriteState {
  std::vector<uint8_t>* out;
};

void WriteCallback(png_structp png, png_bytep data, png_size_t count) {
  auto* st = static_cast<WriteState*>(png_get_io_ptr(png));
  st->out->insert(st->out->end(), data, data + count);
}
void FlushCallback(png_structp) {}

int32_t WriteImage(png_structp png, png_infop info, const PixelBuffer* buffer, WriteState* st, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return kSavePngWriteError;
  png_set_write_fn(png, st, WriteCallback, FlushCallback);
  png_set_compression_level(png, 9);
  const bool alpha = buffer->HasAlpha();
  png_set_IHDR(png, info, static_cast<png_uint_32>(buffer->Width()), static_cast<png_uint_32>(buffer->Height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the fourth byte
  png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  return kSavePngOk;
}

}  // namespace

int32_t DecodePng(PixelBuffer& buffer, const uint8_t* data, size_t size) {
  return Read(data, size, &buffer, nullptr, nullptr);
}

int32_t ProbePngSize(int32_t& width, int32_t& height, const uint8_t* data, size_t size) {
  int32_t w = 0, h = 0;
  const int32_t r = Read(data, size, nullptr, &w, &h);
  if (r == kPngOk) {
    width = w;
    height = h;
  }
  return r;
}

int32_t ProbePngSizeFromSource(int32_t& width, int32_t& height, ImageByteSource source, void* context) {
  uint8_t signature[4] = {};
  if (source(context, signature, 4) != 4) return kPngNoSignature;
  int32_t w = 0, h = 0;
  const int32_t r = Read(signature, 4, nullptr, &w, &h, source, context);
  if (r == kPngOk) {
    width = w;
    height = h;
  }
  return r;
}

int32_t EncodePng(const PixelBuffer* buffer, std::vector<uint8_t>& out) {
  out.clear();
  if (!buffer) return kSavePngNoBuffer;
  if (buffer->Width() <= 0 || buffer->Height() <= 0) return kSavePngNoSize;
  if (!buffer->Pixels()) return kSavePngNoPixels;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
  if (!png) return kSavePngWriteStructFailed;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return kSavePngInfoStructFailed;
  }
  const int32_t h = buffer->Height();
  auto* rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(h)));
  int32_t result = kSavePngWriteError;
  if (rows) {
    for (int32_t y = 0; y < h; ++y)
      rows[y] = reinterpret_cast<png_bytep>(const_cast<uint32_t*>(buffer->Row(y)));
    WriteState st{&out};
    result = WriteImage(png, info, buffer, &st, rows);
  }
  std::free(rows);
  png_destroy_write_struct(&png, &info);
  if (result != kSavePngOk) out.clear();
  return result;
}

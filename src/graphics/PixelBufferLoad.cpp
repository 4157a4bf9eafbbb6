// Loading a pixel buffer by the file's extension.
#include "core/Path.h"
#include "core/String.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"

namespace {

enum class Format { kNone, kPng, kBmp, kTga };

// Only the extension decides, whatever the file holds. It is lower-cased first, so PNG and png
// pick the same reader.
Format FormatOf(const Path& path) {
  std::string ext = path.Extension();
  ToLowerSjis(ext);
  if (ext == "png") return Format::kPng;
  if (ext == "bmp") return Format::kBmp;
  if (ext == "tga") return Format::kTga;
  return Format::kNone;
}

}  // namespace

// Releases the old picture before looking at the extension, so it is gone even when the answer is
// kLoadUnknownFormat.
int32_t PixelBuffer::Load(const Path& path) {
  Release();
  int32_t r;
  switch (FormatOf(path)) {
    case Format::kPng:
      r = LoadPng(*this, path);
      break;
    case Format::kBmp:
      r = LoadBmp(*this, path);
      break;
    case Format::kTga:
      r = LoadTga(*this, path);
      break;
    default:
      return kLoadUnknownFormat;
  }
  if (r == 0) return kLoadOk;
  // A reader that failed part-way leaves no half-filled picture behind.
  Release();
  return kLoadReaderFailed;
}

// Asks the reader for the dimensions alone and records them with SetSizeOnly. A failed reader
// needs no second Release here, because it was handed only w and h, not this buffer.
int32_t PixelBuffer::LoadSize(const Path& path) {
  Release();
  int32_t w = 0, h = 0, r;
  switch (FormatOf(path)) {
    case Format::kPng:
      r = GetPngSize(w, h, path);
      break;
    case Format::kBmp:
      r = GetBmpSize(w, h, path);
      break;
    case Format::kTga:
      r = GetTgaSize(w, h, path);
      break;
    default:
      return kLoadUnknownFormat;
  }
  if (r != 0) return kLoadReaderFailed;
  SetSizeOnly(w, h);
  return kLoadOk;
}

// The same steps as Load with the bytes already in memory; name serves only to choose the decoder
// by its extension.
int32_t PixelBuffer::LoadFromMemory(const Path& name, const uint8_t* data, size_t size) {
  Release();
  int32_t r;
  switch (FormatOf(name)) {
    case Format::kPng:
      r = DecodePng(*this, data, size);
      break;
    case Format::kBmp:
      r = DecodeBmp(*this, data, size);
      break;
    case Format::kTga:
      r = DecodeTga(*this, data, size);
      break;
    default:
      return kLoadUnknownFormat;
  }
  if (r == 0) return kLoadOk;
  // The decoder writes straight into this buffer, so a failure part-way has to be cleared.
  Release();
  return kLoadReaderFailed;
}

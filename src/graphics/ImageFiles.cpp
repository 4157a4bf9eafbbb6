// The image readers and the PNG writer over the engine's files: game images
// come from the pack of their folder (no loose-first lookup).
#include <algorithm>
#include <cstdio>

#include "core/File.h"
#include "core/Path.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"

// The decoder runs while file is still in scope, since the bytes it reads come from that object.
int32_t LoadBmp(PixelBuffer& buffer, const Path& path) {
  File file;
  if (file.OpenRead(path, false) != 0) return kBmpOpenFailed;
  return DecodeBmp(buffer, file.GetData(), file.GetSize());
}

int32_t GetBmpSize(int32_t& width, int32_t& height, const Path& path) {
  File file;
  if (file.OpenRead(path, false) != 0) return kBmpOpenFailed;
  return ProbeBmpSize(width, height, file.GetData(), file.GetSize());
}

int32_t LoadTga(PixelBuffer& buffer, const Path& path) {
  File file;
  if (file.OpenRead(path, false) != 0) return kTgaOpenFailed;
  return DecodeTga(buffer, file.GetData(), file.GetSize());
}

int32_t GetTgaSize(int32_t& width, int32_t& height, const Path& path) {
  File file;
  if (file.OpenRead(path, false) != 0) return kTgaOpenFailed;
  return ProbeTgaSize(width, height, file.GetData(), file.GetSize());
}

int32_t LoadPng(PixelBuffer& buffer, const Path& path) {
  File file;
  if (file.OpenRead(path, false) != 0) return kPngOpenFailed;
  return DecodePng(buffer, file.GetData(), file.GetSize());
}

namespace {

// Feeds ProbePngSizeFromSource from an open File passed as context. A total below count means the
// data ended early, which the PNG reader turns into an error.
size_t ReadFromStream(void* context, uint8_t* out, size_t count) {
  size_t done = 0;
  auto* file = static_cast<File*>(context);
  while (done < count) {
    // Capped so that the count fits 32 bits: a request for 0x50000000 bytes goes out as
    // 0x40000000, then 0x10000000.
    const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(count - done, 0x40000000u));
    const uint32_t got = file->ReadStream(out + done, chunk);
    done += got;
    if (got < chunk) break;
  }
  return done;
}

}  // namespace

int32_t GetPngSize(int32_t& width, int32_t& height, const Path& path) {
  File file;
  // The probe asks the stream for the signature and the chunks before the pixel data, not the
  // whole picture. Once the stream opens, its result is final, even an error; the whole-file route
  // runs when opening it fails.
  if (file.OpenStream(path, "rb", false) == 0) return ProbePngSizeFromSource(width, height, ReadFromStream, &file);
  // A pack entry stored compressed cannot be streamed: read it whole.
  if (file.OpenRead(path, false) != 0) return kPngOpenFailed;
  return ProbePngSize(width, height, file.GetData(), file.GetSize());
}

int32_t SavePng(const PixelBuffer* buffer, const Path& path) {
  if (!buffer) return kSavePngNoBuffer;
  if (path.Empty()) return kSavePngEmptyPath;
  if (buffer->Width() <= 0 || buffer->Height() <= 0) return kSavePngNoSize;
  if (!buffer->Pixels()) return kSavePngNoPixels;
  std::vector<uint8_t> bytes;
  // Encoding finishes in memory before the file is opened, because mode wb truncates: a failed
  // encode leaves an existing picture untouched.
  const int32_t r = EncodePng(buffer, bytes);
  if (r != kSavePngOk) return r;
  std::FILE* f = OpenCFile(path, "wb");
  if (!f) return kSavePngCreateFileFailed;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered bytes, so a full disk may show up only here. It runs after a short
  // write too, so the handle is not leaked.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    DeletePathFile(path);  // no half-written picture stays behind
    return kSavePngWriteError;
  }
  return kSavePngOk;
}

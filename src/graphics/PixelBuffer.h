#pragma once
// PixelBuffer: the one image type of the engine. 32-bit pixels 0xAARRGGBB
// (bytes blue, green, red, alpha in memory), rows top-down, stride
// width x 4, the first pixel aligned to 64 bytes (a cache line) for the SIMD
// kernels.
//
// A buffer created with use-GDI set is the same pixel block; the platform
// layer shows and draws text into that memory directly (no copy).

#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/Rect.h"

class Path;

class PixelBuffer {
 public:
  // Results of CreateSurface / Create.
  enum CreateResult : int32_t {
    kCreateOk = 0,
    kCreateDcFailed = 2,        // kept for the result table; never returned here
    kCreateSectionFailed = 3,   // kept for the result table; never returned here
    kCreateSelectFailed = 4,    // kept for the result table; never returned here
    kCreateOutOfMemory = 5,     // the pixel block could not be allocated (or is too large)
  };
  // Results of Load / LoadSize.
  enum LoadResult : int32_t { kLoadOk = 0, kLoadUnknownFormat = 1, kLoadReaderFailed = 2 };

  // Largest pixel block a buffer will allocate (1 GiB). Larger requests fail
  // with kCreateOutOfMemory instead of exhausting the machine.
  static constexpr uint64_t kMaxBytes = uint64_t{1} << 30;

  PixelBuffer() = default;
  virtual ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  void SetUseGdi(bool flag) { use_gdi_ = flag; }
  void SetHasAlpha(bool flag) { has_alpha_ = flag; }

  // Releases, then allocates width x height pixels (not initialised).
  // A width or height of 0 or less is a fatal internal error (the program
  // ends); readers check sizes before they get here.
  int32_t CreateSurface(int32_t width, int32_t height);
  int32_t Create(int32_t width, int32_t height) { return CreateSurface(width, height); }
  // Creation's result when not 0; 1 when there are no pixels afterwards; else
  // 0 with every pixel set to argb.
  int32_t CreateFilled(int32_t width, int32_t height, uint32_t argb);
  // 1 when there are no pixels; else 0. rect == nullptr fills every pixel;
  // otherwise the rows top..bottom-1, columns left..right-1 (callers pass a
  // rectangle inside the buffer; any part outside it is left alone).
  int32_t Fill(uint32_t argb, const RectI* rect = nullptr);

  uint32_t GetPixel(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // Width and height, or 0 and 0 when the buffer has no pixels.
  void GetSize(int32_t& width, int32_t& height) const;
  void Release();

  // Chooses the reader by the extension ("png", "bmp", "tga", compared in
  // lower case): 0 success, 1 unknown extension (the file is not opened),
  // 2 the reader failed. The buffer is released first.
  int32_t Load(const Path& path);
  // The same choice of reader for a file's bytes already in memory (name
  // gives the extension): loose files opened by the tools.
  int32_t LoadFromMemory(const Path& name, const uint8_t* data, size_t size);
  // The same choice with the size probes: records width and height with no
  // pixels and the created flag clear.
  int32_t LoadSize(const Path& path);

  // Plain accessors.
  uint32_t* Pixels() { return pixels_; }
  const uint32_t* Pixels() const { return pixels_; }
  uint32_t* Row(int32_t y) { return pixels_ + static_cast<size_t>(y) * width_; }
  const uint32_t* Row(int32_t y) const { return pixels_ + static_cast<size_t>(y) * width_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Stride() const { return stride_; }
  const RectI& Bounds() const { return bounds_; }
  bool IsCreated() const { return created_; }
  bool HasAlpha() const { return has_alpha_; }
  bool UsesGdi() const { return use_gdi_; }
  // Bytes the pixels occupy (width x height x 4), 0 without pixels.
  uint64_t ByteSize() const;

  // A number no other pixel block of this run has had: renewed whenever the
  // buffer gets new pixels, 0 without pixels. Caches of derived pictures key
  // on it (an address can come back for a different picture).
  uint64_t Identity() const { return identity_; }

  // Used by LoadSize: records a size without pixels.
  void SetSizeOnly(int32_t width, int32_t height);

 private:
  void* block_ = nullptr;       // the allocation as made
  uint32_t* pixels_ = nullptr;  // first pixel of the top row, 64-byte aligned
  RectI bounds_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t stride_ = 0;
  bool use_gdi_ = false;
  bool created_ = false;
  bool has_alpha_ = false;
  uint64_t identity_ = 0;
};

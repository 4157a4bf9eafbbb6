#include "graphics/PixelBuffer.h"

#include <algorithm>
#include <new>

#include "graphics/PixelBufferFatal.h"

namespace {
// Buffers of this many bytes or more start on a boundary of this many bytes
// (the Dissolve blend's noise repeats at it).
constexpr size_t kDissolveAlignment = size_t{1} << 16;
}  // namespace

PixelBuffer::~PixelBuffer() { Release(); }

int32_t PixelBuffer::CreateSurface(int32_t width, int32_t height) {
  Release();
  if (width <= 0 || height <= 0) {
    ReportInvalidBufferSize();  // does not return
    return kCreateOutOfMemory;
  }
  bounds_ = RectI(0, 0, width, height);
  width_ = width;
  height_ = height;
  stride_ = width * 4;  // cannot overflow once the byte limit below holds
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
  if (bytes > kMaxBytes || static_cast<uint64_t>(width) * 4u > INT32_MAX) {
    stride_ = 0;
    return kCreateOutOfMemory;
  }
  // The first pixel sits on a 64-byte boundary; in a buffer of 64 KiB or
  // more, on a 64 KiB boundary: the Dissolve blend picks its noise by the
  // low 16 bits of each destination pixel's address, and with the buffer so
  // placed they are the pixel's place in the buffer, the same in every run
  // (the system places memory elsewhere each time).
  const size_t alignment = bytes >= kDissolveAlignment ? kDissolveAlignment : 64;
  void* block = ::operator new(static_cast<size_t>(bytes) + alignment - 1, std::nothrow);
  if (!block) return kCreateOutOfMemory;
  block_ = block;
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + alignment - 1) & ~uintptr_t{alignment - 1};
  pixels_ = reinterpret_cast<uint32_t*>(aligned);
  created_ = true;
  static uint64_t lastIdentity = 0;
  identity_ = ++lastIdentity;
  return kCreateOk;
}

int32_t PixelBuffer::CreateFilled(int32_t width, int32_t height, uint32_t argb) {
  const int32_t r = CreateSurface(width, height);
  if (r != 0) return r;
  if (!pixels_) return 1;
  Fill(argb, nullptr);
  return 0;
}

int32_t PixelBuffer::Fill(uint32_t argb, const RectI* rect) {
  if (!pixels_) return 1;
  if (!rect) {
    std::fill_n(pixels_, static_cast<size_t>(width_) * height_, argb);
    return 0;
  }
  // Callers pass a rectangle inside the buffer; one that is not is cut to
  // the buffer here rather than written past its pixels.
  RectI r;
  if (!IntersectRect(r, *rect, bounds_)) return 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* row = Row(y);
    std::fill(row + r.left, row + r.right, argb);
  }
  return 0;
}

void PixelBuffer::GetSize(int32_t& width, int32_t& height) const {
  if (!pixels_) {
    width = 0;
    height = 0;
    return;
  }
  width = width_;
  height = height_;
}

uint64_t PixelBuffer::ByteSize() const {
  if (!pixels_) return 0;
  return static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) * 4u;
}

void PixelBuffer::Release() {
  if (block_) {
    ::operator delete(block_);
    block_ = nullptr;
  }
  pixels_ = nullptr;
  identity_ = 0;
  has_alpha_ = false;
  created_ = false;
  bounds_.SetEmpty();
  // The width and height fields follow the bounds; the stride and the
  // use-GDI choice are kept, as before.
  width_ = 0;
  height_ = 0;
}

void PixelBuffer::SetSizeOnly(int32_t width, int32_t height) {
  Release();
  width_ = width;
  height_ = height;
  bounds_ = RectI(0, 0, width, height);
}

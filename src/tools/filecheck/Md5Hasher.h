#pragma once
// Hashwick's own MD5 (RFC 1321): digests of files, zero-terminated texts and
// buffers, with a progress callback that may stop the work.

#include <cstddef>
#include <cstdint>

namespace hashwick {

class Md5Hasher {
 public:
  enum Mode : int32_t { kFile = 0, kText = 1, kBuffer = 2 };

  // Answers whether to go on; `fraction` runs from 0 to 1.
  using ProgressCallback = bool (*)(float fraction, void* userData);

  // Results of Digest / DigestHex.
  static constexpr int kAborted = -1;
  static constexpr int kOk = 0;
  static constexpr int kCannotOpen = 1;    // also: unknown mode, not a plain file
  static constexpr int kNoSize = 2;
  static constexpr int kCannotRead = 3;

  Md5Hasher() { Init(); }

  // Zeroes everything (file mode, no callback) and loads the chaining words.
  void Init();

  void SetMode(int32_t mode) { mode_ = mode; }
  int32_t Mode() const { return mode_; }
  void SetCallback(ProgressCallback callback, void* userData) {
    callback_ = callback;
    userData_ = userData;
  }

  // By mode: `input` is a file name (UTF-8 path; `length` unused), a
  // zero-terminated text (`length` unused) or a buffer of `length` bytes.
  // Result 0 means `out` holds the digest. An empty input answers 0 with the
  // first four bytes of `out` zero (stored check lists rely on this).
  int Digest(const void* input, size_t length, uint8_t out[16]);

  // Digest as 32 lower-case hexadecimal digits; the empty text when the
  // first four bytes of the digest are zero. On a result other than 0 the
  // text is left untouched.
  int DigestHex(const void* input, size_t length, char out[33]);

  // The hex form used by DigestHex.
  static void ToHex(const uint8_t digest[16], char out[33]);

  // Streaming use (no callback, no mode): Reset, Update..., Final.
  void Reset();
  void Update(const void* data, size_t length);
  void Final(uint8_t out[16]);

 private:
  // Consumes bytes, calling the callback after every completed block with
  // the share of `total` consumed before the block's last byte. Answers
  // false when the callback asked to stop.
  bool Consume(const uint8_t* data, size_t length, uint64_t total);
  int DigestMemory(const uint8_t* data, size_t length, uint8_t out[16]);
  int DigestFile(const char* path, uint8_t out[16]);
  void FinishWithProgress(uint8_t out[16]);

  uint32_t bitsLow_ = 0;
  uint32_t bitsHigh_ = 0;
  uint32_t state_[4] = {};
  uint8_t block_[64] = {};
  int32_t mode_ = kFile;
  ProgressCallback callback_ = nullptr;
  void* userData_ = nullptr;
};

}  // namespace hashwick

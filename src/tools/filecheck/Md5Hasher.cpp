/*
 * Computes MD5 digests of files, texts and memory buffers, with an optional callback that reports
 * progress and can stop the work. DigestHex calls Digest, which picks the source by mode;
 * DigestFile and DigestMemory reset the state and feed bytes through Consume and Update into
 * TransformBlocks, and Final adds the padding and writes the result. The chaining words, the
 * partial block and the bit count live in the object, so one hasher handles one message at a time.
 * An empty input is not hashed on this path but yields a marker that ToHex turns into an empty
 * text.
 */
#include "tools/filecheck/Md5Hasher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace hashwick {
namespace {

// The shift must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined; the
// rounds use 4 to 23.
inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// memcpy copes with unaligned input, since Update can hand over the caller's bytes directly. MD5
// reads words low byte first, hence the swap on big-endian machines.
inline uint32_t LoadLe32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  std::memcpy(p, &v, 4);
}

// The four rounds. F and G are written so that the part that does not
// depend on the newest word can be computed early: F as a select, G as a sum
// of two disjoint masks (their OR equals their sum).
#define MD5_F(a, b, c, d, k, s, t)                                   \
  a += ((d) ^ ((b) & ((c) ^ (d)))) + x[k] + (t);                     \
  a = Rotl(a, s) + (b);
#define MD5_G(a, b, c, d, k, s, t)                                   \
  a += ((c) & ~(d)) + x[k] + (t);                                    \
  a += (b) & (d);                                                    \
  a = Rotl(a, s) + (b);
#define MD5_H(a, b, c, d, k, s, t)                                   \
  a += ((b) ^ (c) ^ (d)) + x[k] + (t);                               \
  a = Rotl(a, s) + (b);
#define MD5_I(a, b, c, d, k, s, t)                                   \
  a += ((c) ^ ((b) | ~(d))) + x[k] + (t);                            \
  a = Rotl(a, s) + (b);

// Transforms `blocks` consecutive 64-byte blocks.
void TransformBlocks(uint32_t state[4], const uint8_t* p, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  while (blocks--) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLe32(p + 4 * i);
    // The rounds' result is added to the state the block started from, so the old words are kept
    // here.
    const uint32_t aa = a, bb = b, cc = c, dd = d;

    // The word names shift by one place per line, so a, d, c and b are updated in turn without
    // moving values. The numbers are the message word, the left rotation and the step's constant;
    // each round visits all 16 words in its own order.
    MD5_F(a, b, c, d, 0, 7, 0xd76aa478u)
    MD5_F(d, a, b, c, 1, 12, 0xe8c7b756u)
    MD5_F(c, d, a, b, 2, 17, 0x242070dbu)
    MD5_F(b, c, d, a, 3, 22, 0xc1bdceeeu)
    MD5_F(a, b, c, d, 4, 7, 0xf57c0fafu)
    MD5_F(d, a, b, c, 5, 12, 0x4787c62au)
    MD5_F(c, d, a, b, 6, 17, 0xa8304613u)
    MD5_F(b, c, d, a, 7, 22, 0xfd469501u)
    MD5_F(a, b, c, d, 8, 7, 0x698098d8u)
    MD5_F(d, a, b, c, 9, 12, 0x8b44f7afu)
    MD5_F(c, d, a, b, 10, 17, 0xffff5bb1u)
    MD5_F(b, c, d, a, 11, 22, 0x895cd7beu)
    MD5_F(a, b, c, d, 12, 7, 0x6b901122u)
    MD5_F(d, a, b, c, 13, 12, 0xfd987193u)
    MD5_F(c, d, a, b, 14, 17, 0xa679438eu)
    MD5_F(b, c, d, a, 15, 22, 0x49b40821u)

    MD5_G(a, b, c, d, 1, 5, 0xf61e2562u)
    MD5_G(d, a, b, c, 6, 9, 0xc040b340u)
    MD5_G(c, d, a, b, 11, 14, 0x265e5a51u)
    MD5_G(b, c, d, a, 0, 20, 0xe9b6c7aau)
    MD5_G(a, b, c, d, 5, 5, 0xd62f105du)
    MD5_G(d, a, b, c, 10, 9, 0x02441453u)
    MD5_G(c, d, a, b, 15, 14, 0xd8a1e681u)
    MD5_G(b, c, d, a, 4, 20, 0xe7d3fbc8u)
    MD5_G(a, b, c, d, 9, 5, 0x21e1cde6u)
    MD5_G(d, a, b, c, 14, 9, 0xc33707d6u)
    MD5_G(c, d, a, b, 3, 14, 0xf4d50d87u)
    MD5_G(b, c, d, a, 8, 20, 0x455a14edu)
    MD5_G(a, b, c, d, 13, 5, 0xa9e3e905u)
    MD5_G(d, a, b, c, 2, 9, 0xfcefa3f8u)
    MD5_G(c, d, a, b, 7, 14, 0x676f02d9u)
    MD5_G(b, c, d, a, 12, 20, 0x8d2a4c8au)

    MD5_H(a, b, c, d, 5, 4, 0xfffa3942u)
    MD5_H(d, a, b, c, 8, 11, 0x8771f681u)
    MD5_H(c, d, a, b, 11, 16, 0x6d9d6122u)
    MD5_H(b, c, d, a, 14, 23, 0xfde5380cu)
    MD5_H(a, b, c, d, 1, 4, 0xa4beea44u)
    MD5_H(d, a, b, c, 4, 11, 0x4bdecfa9u)
    MD5_H(c, d, a, b, 7, 16, 0xf6bb4b60u)
    MD5_H(b, c, d, a, 10, 23, 0xbebfbc70u)
    MD5_H(a, b, c, d, 13, 4, 0x289b7ec6u)
    MD5_H(d, a, b, c, 0, 11, 0xeaa127fau)
    MD5_H(c, d, a, b, 3, 16, 0xd4ef3085u)
    MD5_H(b, c, d, a, 6, 23, 0x04881d05u)
    MD5_H(a, b, c, d, 9, 4, 0xd9d4d039u)
    MD5_H(d, a, b, c, 12, 11, 0xe6db99e5u)
    MD5_H(c, d, a, b, 15, 16, 0x1fa27cf8u)
    MD5_H(b, c, d, a, 2, 23, 0xc4ac5665u)

    MD5_I(a, b, c, d, 0, 6, 0xf4292244u)
    MD5_I(d, a, b, c, 7, 10, 0x432aff97u)
    MD5_I(c, d, a, b, 14, 15, 0xab9423a7u)
    MD5_I(b, c, d, a, 5, 21, 0xfc93a039u)
    MD5_I(a, b, c, d, 12, 6, 0x655b59c3u)
    MD5_I(d, a, b, c, 3, 10, 0x8f0ccc92u)
    MD5_I(c, d, a, b, 10, 15, 0xffeff47du)
    MD5_I(b, c, d, a, 1, 21, 0x85845dd1u)
    MD5_I(a, b, c, d, 8, 6, 0x6fa87e4fu)
    MD5_I(d, a, b, c, 15, 10, 0xfe2ce6e0u)
    MD5_I(c, d, a, b, 6, 15, 0xa3014314u)
    MD5_I(b, c, d, a, 13, 21, 0x4e0811a1u)
    MD5_I(a, b, c, d, 4, 6, 0xf7537e82u)
    MD5_I(d, a, b, c, 11, 10, 0xbd3af235u)
    MD5_I(c, d, a, b, 2, 15, 0x2ad7d2bbu)
    MD5_I(b, c, d, a, 9, 21, 0xeb86d391u)

    a += aa;
    b += bb;
    c += cc;
    d += dd;
    p += 64;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

// Bytes read from a file per call.
constexpr size_t kReadChunk = 1 << 20;

// Closes the file on every way out of DigestFile, also after an abort; a failed open leaves a
// negative number and nothing to close.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

// Unlike Reset, this also goes back to file mode and drops the callback.
void Md5Hasher::Init() {
  mode_ = kFile;
  callback_ = nullptr;
  userData_ = nullptr;
  Reset();
}

// Starts a new message but keeps mode and callback, so a configured hasher can be used repeatedly.
void Md5Hasher::Reset() {
  bitsLow_ = 0;
  bitsHigh_ = 0;
  std::memset(block_, 0, sizeof block_);
  state_[0] = 0x67452301u;
  state_[1] = 0xefcdab89u;
  state_[2] = 0x98badcfeu;
  state_[3] = 0x10325476u;
}

// The bit count also tells how full block_ is. After 100 bytes one block is done and 36 bytes
// wait; 40 more then give used = 36 and take = 28, which completes a block, and the last 12 bytes
// go to the front of block_.
void Md5Hasher::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  const uint64_t bits = (static_cast<uint64_t>(bitsHigh_) << 32) | bitsLow_;
  size_t used = static_cast<size_t>((bits >> 3) & 63);
  const uint64_t newBits = bits + (static_cast<uint64_t>(length) << 3);
  bitsLow_ = static_cast<uint32_t>(newBits);
  bitsHigh_ = static_cast<uint32_t>(newBits >> 32);

  if (used != 0) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(block_ + used, p, take);
    used += take;
    p += take;
    length -= take;
    if (used < 64) return;
    TransformBlocks(state_, block_, 1);
  }
  const size_t blocks = length / 64;
  if (blocks != 0) {
    TransformBlocks(state_, p, blocks);
    p += blocks * 64;
    length -= blocks * 64;
  }
  if (length != 0) std::memcpy(block_, p, length);
}

void Md5Hasher::Final(uint8_t out[16]) {
  uint8_t lengthBytes[8];
  // The length must be saved first, because the padding goes through Update and raises the bit
  // count.
  StoreLe32(lengthBytes, bitsLow_);
  StoreLe32(lengthBytes + 4, bitsHigh_);
  const size_t used = (bitsLow_ >> 3) & 63;
  static const uint8_t kPadding[64] = {0x80};
  // Pads to 56 bytes within a block, leaving 8 for the length. With used = 3 it adds 53 bytes;
  // with used = 56 the length no longer fits, so 64 bytes are added and the length ends a second
  // block.
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  Update(lengthBytes, 8);
  for (int i = 0; i < 4; ++i) StoreLe32(out + 4 * i, state_[i]);
}

bool Md5Hasher::Consume(const uint8_t* data, size_t length, uint64_t total) {
  if (callback_ == nullptr) {
    Update(data, length);
    return true;
  }
  // With a callback every block is reported on its own.
  while (length != 0) {
    const uint64_t before = (static_cast<uint64_t>(bitsHigh_) << 32 | bitsLow_) >> 3;
    const size_t used = static_cast<size_t>(before & 63);
    const size_t take = length < 64 - used ? length : 64 - used;
    Update(data, take);
    data += take;
    length -= take;
    if (used + take == 64) {
      // The share of the input before the block's last byte.
      const uint64_t consumed = before + take;
      // A 128-byte input reports 63/128 and then 127/128, about 0.49 and 0.99. The final 1.0 is
      // left to FinishWithProgress, and a partial last block is not reported here.
      float fraction = total != 0 ? static_cast<float>(static_cast<double>(consumed - 1) /
                                                       static_cast<double>(total))
                                  : 0.0f;
      if (fraction > 1.0f) fraction = 1.0f;  // a file that grew while being read
      if (!callback_(fraction, userData_)) return false;
    }
  }
  return true;
}

void Md5Hasher::FinishWithProgress(uint8_t out[16]) {
  Final(out);
  // The callback's answer is ignored, as the digest is already complete; RunDiagnosis still
  // notices an abort through its own test of the flag.
  if (callback_ != nullptr) callback_(1.0f, userData_);
}

int Md5Hasher::DigestMemory(const uint8_t* data, size_t length, uint8_t out[16]) {
  Reset();
  if (length == 0) {
    // Only the first four bytes are set, which is all that ToHex needs to answer with the empty
    // text.
    std::memset(out, 0, 4);
    return kOk;
  }
  if (!Consume(data, length, length)) return kAborted;
  FinishWithProgress(out);
  return kOk;
}

int Md5Hasher::DigestFile(const char* path, uint8_t out[16]) {
  Reset();
  // Non-blocking open so that a named pipe or a device cannot hang the
  // check; only plain files are digested.
  FdCloser file{open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return kCannotOpen;
  struct stat st;
  if (fstat(file.fd, &st) != 0) return kNoSize;
  if (!S_ISREG(st.st_mode)) return kCannotOpen;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size == 0) {
    std::memset(out, 0, 4);
    return kOk;
  }
  // With the file known to be a regular one, the non-blocking flag has done its job and is taken
  // off before reading.
  const int flags = fcntl(file.fd, F_GETFL);
  if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return kCannotRead;
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadChunk]);
  for (;;) {
    const ssize_t got = read(file.fd, buffer.get(), kReadChunk);
    if (got < 0) {
      // A signal interrupted the read before any data came, so it is simply repeated.
      if (errno == EINTR) continue;
      return kCannotRead;
    }
    if (got == 0) break;
    // size serves only for the progress share; reading goes on until the end of the file, even if
    // it has grown.
    if (!Consume(buffer.get(), static_cast<size_t>(got), size)) return kAborted;
  }
  FinishWithProgress(out);
  return kOk;
}

// length counts only in buffer mode: a path ends at its null byte, and a text is measured with
// strlen, a null text being taken as empty.
int Md5Hasher::Digest(const void* input, size_t length, uint8_t out[16]) {
  switch (mode_) {
    case kFile:
      if (input == nullptr) return kCannotOpen;
      return DigestFile(static_cast<const char*>(input), out);
    case kText: {
      const char* text = static_cast<const char*>(input);
      return DigestMemory(reinterpret_cast<const uint8_t*>(text),
                          text != nullptr ? std::strlen(text) : 0, out);
    }
    case kBuffer:
      if (input == nullptr && length != 0) return kCannotOpen;
      return DigestMemory(static_cast<const uint8_t*>(input), length, out);
    default:
      return kCannotOpen;
  }
}

void Md5Hasher::ToHex(const uint8_t digest[16], char out[33]) {
  // A digest whose first four bytes are zero reads as "no digest": the empty
  // text, the same as an empty input. Stored check lists rely on this.
  if (digest[0] == 0 && digest[1] == 0 && digest[2] == 0 && digest[3] == 0) {
    out[0] = '\0';
    return;
  }
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  out[32] = '\0';
}

int Md5Hasher::DigestHex(const void* input, size_t length, char out[33]) {
  uint8_t digest[16];
  const int result = Digest(input, length, digest);
  // On failure out is left untouched, which is why RunDiagnosis starts with an empty digest.
  if (result != kOk) return result;
  ToHex(digest, out);
  return kOk;
}

}  // namespace hashwick

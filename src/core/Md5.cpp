// MD5 (RFC 1321) with the continuation rule of the pack reader.
#include "core/Md5.h"

#include <cstring>

namespace {

// c must lie in 1 to 31, as a shift by 32 is undefined; kS holds values from 4 to 23.
inline uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

const uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Mixes one 64-byte block into the state. The bytes are joined low byte first by shifts, so the
// result does not depend on the machine's byte order.
void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
           uint32_t(block[i * 4 + 3]) << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // The mask is a modulo 16: steps 16, 17, 18 read words 1, 6, 11, and the round uses each
      // word once.
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t tmp = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kT[i] + m[g], kS[i]);
    a = tmp;
  }
  // The old state is added to the mixed values, which chains the blocks, so they must come in
  // order.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

// Leaves progress and progressArg alone, so a callback may be set before or after this call.
void Md5Init(Md5Context& context) {
  context.bitCount = 0;
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
  std::memset(context.buffer, 0, sizeof context.buffer);
}

namespace {

// Feeds bytes; false when the progress callback asked to stop.
bool Absorb(Md5Context& context, const uint8_t* p, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    // Position in the unfinished block: a bitCount of 520 is 65 bytes, hence index 1.
    size_t index = static_cast<size_t>(context.bitCount >> 3) & 63;
    context.buffer[index] = p[i];
    context.bitCount += 8;
    if (index == 63) {
      Transform(context.state, context.buffer);
      // The block is already in the state when the callback stops the run; the rest of the input
      // is neither read nor counted. The fraction covers this call's bytes only.
      if (context.progress && context.progress(double(i + 1) / double(size), context.progressArg) == 0)
        return false;
    }
  }
  return true;
}

// Finalisation padding with the count as it stands; the count and the state
// are left as they are, so a further call continues from here.
void Pad(Md5Context& context) {
  size_t index = static_cast<size_t>(context.bitCount >> 3) & 63;
  context.buffer[index++] = 0x80;
  // The count needs bytes 56 to 63. After 55 bytes of data index is 56 and all fits in one block;
  // after 56 bytes it is 57, so this block is filled with zeros and the count goes into a second
  // one.
  if (index > 56) {
    std::memset(context.buffer + index, 0, 64 - index);
    Transform(context.state, context.buffer);
    index = 0;
  }
  std::memset(context.buffer + index, 0, 56 - index);
  for (int i = 0; i < 8; ++i) context.buffer[56 + i] = static_cast<uint8_t>(context.bitCount >> (8 * i));
  Transform(context.state, context.buffer);
}

}  // namespace

int Md5Bytes(Md5Context& context, const void* data, size_t size) {
  if (size == 0) return 0;  // an empty text changes nothing
  // A stopped run returns before padding, so the state then covers whole blocks only.
  if (!Absorb(context, static_cast<const uint8_t*>(data), size)) return -1;
  Pad(context);
  if (context.progress) context.progress(1.0, context.progressArg);
  return 0;
}

int Md5String(Md5Context& context, const char* text) { return Md5Bytes(context, text, text ? std::strlen(text) : 0); }

// Each state word goes out low byte first: 0x67452301 becomes 01 23 45 67. No padding happens
// here.
void Md5Digest(const Md5Context& context, uint8_t out[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<uint8_t>(context.state[i] >> (8 * j));
}

std::string Md5Hex(const uint8_t digest[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string s(32, '0');
  for (int i = 0; i < 16; ++i) {
    s[i * 2] = kHex[digest[i] >> 4];
    s[i * 2 + 1] = kHex[digest[i] & 15];
  }
  return s;
}

// Pads even an empty string, which Md5Bytes would leave unhashed. The local context has no
// callback, so Absorb cannot stop early and its result can be dropped.
std::string Md5HexOf(const std::string& bytes) {
  Md5Context context;
  Md5Init(context);
  Absorb(context, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  Pad(context);
  uint8_t digest[16];
  Md5Digest(context, digest);
  return Md5Hex(digest);
}

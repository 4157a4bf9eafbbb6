/*
 * Scrambles and frames the blocks of the player's files and undoes both on reading. Each scrambler
 * XORs a byte with the low byte of a 32-bit running state and then mixes the plain byte into that
 * state, so encoder and decoder stay in step only from the same seed and from the first byte on.
 * The block writers scramble a copy and put length and value ahead of it; the readers check the
 * length, then decode inside the stream's own buffer, so a block can be read only once.
 */
#include "gamedata/settings/UserFile.h"

#include <cstring>

#include "core/ByteStream.h"
#include "gamedata/settings/UserFileFormat.h"

using namespace userfile;

namespace {
// The XOR, mask, XOR form picks bits: s >> 4 where the mask is set, s << 4 elsewhere. With the
// mask 0x0FF00FF0, 0x12345678 becomes 0x21256560.
inline uint32_t MixNibbles(uint32_t s) { return (((s >> 4) ^ (s << 4)) & kSwapNibblesMask) ^ (s << 4); }
// The same selection with whole bytes swaps the two bytes of each 16-bit half: 0x12345678 becomes
// 0x34127856.
inline uint32_t MixBytes(uint32_t s) { return (((s >> 8) ^ (s << 8)) & kSwapBytesMask) ^ (s << 8); }
inline uint32_t Rotl16(uint32_t s) { return (s << 16) | (s >> 16); }
}  // namespace

uint32_t ScrambleEncodeSwapNibbles(uint8_t* bytes, int32_t length, uint32_t seed) {
  uint32_t s = seed;
  for (int32_t i = 0; i < length; ++i) {
    // The plain byte is kept before it is overwritten, because the state must take in the plain
    // value, the one the decoder has after its XOR.
    uint8_t p = bytes[i];
    bytes[i] = static_cast<uint8_t>(p ^ (s & 0xFF));
    s = MixNibbles(s) + p + kSwapNibblesAddend;
  }
  return s;
}

uint32_t ScrambleDecodeSwapNibbles(uint8_t* bytes, int32_t length, uint32_t seed) {
  uint32_t s = seed;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t p = static_cast<uint8_t>(bytes[i] ^ (s & 0xFF));
    bytes[i] = p;
    s = MixNibbles(s) + p + kSwapNibblesAddend;
  }
  // Equals the encoder's final state when the bytes are intact; ReadCheckedBlock compares it with
  // the stored value.
  return s;
}

uint32_t ScrambleEncodeRotate16(uint8_t* bytes, int32_t length, uint32_t seed) {
  uint32_t s = seed;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t p = bytes[i];
    bytes[i] = static_cast<uint8_t>(p ^ (s & 0xFF));
    // Unsigned arithmetic wraps modulo 2^32, so the subtraction may pass below zero and still
    // match in the decoder.
    s = Rotl16(s) + p - kRotate16Subtrahend;
  }
  return s;
}

void ScrambleDecodeRotate16(uint8_t* bytes, int32_t length, uint32_t seed) {
  uint32_t s = seed;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t p = static_cast<uint8_t>(bytes[i] ^ (s & 0xFF));
    bytes[i] = p;
    s = Rotl16(s) + p - kRotate16Subtrahend;
  }
}

uint32_t ScrambleEncodeSwapBytes(uint8_t* bytes, int32_t length, uint32_t seed) {
  uint32_t s = seed;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t p = bytes[i];
    bytes[i] = static_cast<uint8_t>(p ^ (s & 0xFF));
    s = MixBytes(s) + p + kSwapBytesAddend;
  }
  return s;
}

void ScrambleDecodeSwapBytes(uint8_t* bytes, int32_t length, uint32_t seed) {
  uint32_t s = seed;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t p = static_cast<uint8_t>(bytes[i] ^ (s & 0xFF));
    bytes[i] = p;
    s = MixBytes(s) + p + kSwapBytesAddend;
  }
}

void WriteUserFileHead(ByteStream& out, const char* magic, uint32_t version) {
  out.WriteBytes(magic, 8);
  out.Serialize(version);
}

bool ReadUserFileMagic(ByteStream& in, const char* magic) {
  char got[9] = {};
  in.SerializeBytes(got, 8);
  // Nine bytes are compared, so the magic must be a string of exactly 8 characters: its NUL meets
  // the zero left in got[8].
  return std::memcmp(got, magic, 9) == 0;
}

uint32_t BytesLeft(const ByteStream& in) {
  size_t size = in.Buffer().size();
  // A position at or past the end gives 0; the unsigned subtraction would otherwise wrap to a huge
  // count.
  return in.Position() >= size ? 0 : static_cast<uint32_t>(size - in.Position());
}

void WriteCheckedBlock(ByteStream& out, std::vector<uint8_t> payload) {
  uint32_t length = static_cast<uint32_t>(payload.size());
  // Scrambling comes before any writing because the final state stands ahead of the bytes in the
  // file. An empty payload stores length 0 and the seed itself.
  uint32_t value = ScrambleEncodeSwapNibbles(payload.data(), static_cast<int32_t>(length), kSwapNibblesSeed);
  out.Serialize(length);
  out.Serialize(value);
  out.WriteBytes(payload.data(), static_cast<int32_t>(length));
}

BlockResult ReadCheckedBlock(ByteStream& in) {
  uint32_t length = 0, value = 0;
  in.Serialize(length);
  in.Serialize(value);
  // Must precede the decoding, which writes through a raw pointer into the buffer. The position is
  // not moved past the payload, so the caller reads the plain bytes next.
  if (length > BytesLeft(in)) return BlockResult::TooLong;
  uint8_t* block = in.Buffer().data() + in.Position();
  uint32_t s = ScrambleDecodeSwapNibbles(block, static_cast<int32_t>(length), kSwapNibblesSeed);
  return s == value ? BlockResult::Ok : BlockResult::CheckFailed;
}

namespace {
uint32_t Encode(ScrambleVariant v, uint8_t* b, int32_t n, uint32_t seed) {
  switch (v) {
    case ScrambleVariant::SwapNibbles: return ScrambleEncodeSwapNibbles(b, n, seed);
    case ScrambleVariant::Rotate16: return ScrambleEncodeRotate16(b, n, seed);
    case ScrambleVariant::SwapBytes: break;
  }
  return ScrambleEncodeSwapBytes(b, n, seed);
}
void Decode(ScrambleVariant v, uint8_t* b, int32_t n, uint32_t seed) {
  switch (v) {
    case ScrambleVariant::SwapNibbles: ScrambleDecodeSwapNibbles(b, n, seed); return;
    case ScrambleVariant::Rotate16: ScrambleDecodeRotate16(b, n, seed); return;
    case ScrambleVariant::SwapBytes: ScrambleDecodeSwapBytes(b, n, seed); return;
  }
}
uint32_t SeedOf(ScrambleVariant v) {
  switch (v) {
    case ScrambleVariant::SwapNibbles: return kSwapNibblesSeed;
    case ScrambleVariant::Rotate16: return kRotate16Seed;
    case ScrambleVariant::SwapBytes: break;
  }
  return kSwapBytesSeed;
}
}  // namespace

void WriteDoubleBlock(ByteStream& out, ScrambleVariant variant, uint32_t check, const std::vector<uint8_t>& payload) {
  // The check constant takes the first 4 bytes: a payload of 10 bytes gives a block length of 14.
  std::vector<uint8_t> block(4 + payload.size());
  std::memcpy(block.data(), &check, 4);
  if (!payload.empty()) std::memcpy(block.data() + 4, payload.data(), payload.size());
  uint32_t length = static_cast<uint32_t>(block.size());
  uint32_t value = Encode(variant, block.data(), static_cast<int32_t>(length), SeedOf(variant));
  // The second pass starts from the first pass's final state; its own final state is not needed.
  // The value goes out unscrambled, since the reader cannot start without it.
  Encode(variant, block.data(), static_cast<int32_t>(length), value);
  out.Serialize(length);
  out.Serialize(value);
  out.WriteBytes(block.data(), static_cast<int32_t>(length));
}

BlockResult ReadDoubleBlock(ByteStream& in, ScrambleVariant variant, uint32_t check) {
  uint32_t length = 0, value = 0;
  in.Serialize(length);
  in.Serialize(value);
  if (length > BytesLeft(in)) return BlockResult::TooLong;
  uint8_t* block = in.Buffer().data() + in.Position();
  // The passes are undone in reverse order: the outer one seeded with the stored value, then the
  // inner one with the fixed seed.
  Decode(variant, block, static_cast<int32_t>(length), value);
  Decode(variant, block, static_cast<int32_t>(length), SeedOf(variant));
  uint32_t got = 0;
  in.Serialize(got);  // a block shorter than 4 bytes reads past it: caught as 100
  return got == check ? BlockResult::Ok : BlockResult::CheckFailed;
}

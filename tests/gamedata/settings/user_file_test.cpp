/*
 * Checks the byte scramblers of the user files and the two block formats built on them. The
 * scrambler cases compare the library with a plain model kept here, then decode and expect the
 * original bytes. The framing cases write a block to a memory stream, then read copies of it that
 * are intact, damaged or cut short, and compare the result codes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "gamedata/settings/UserFile.h"
#include "gamedata/settings/UserFileFormat.h"

using namespace userfile;

namespace {
// The scramblers as the file format describes them, byte by byte: store
// p XOR low byte of the state, then advance the state from the plain byte.
enum Kind { kNib, kRot, kSwap };
// The form ((a ^ b) & mask) ^ b picks the bits of a where the mask is set and those of b
// elsewhere. The rotate case swaps the two halves, so 0x12345678 becomes 0x56781234 before the
// byte is added. All sums wrap at 32 bits.
uint32_t Advance(Kind k, uint32_t s, uint8_t p) {
  switch (k) {
    case kNib: return ((((s >> 4) ^ (s << 4)) & kSwapNibblesMask) ^ (s << 4)) + p + kSwapNibblesAddend;
    case kRot: return ((s << 16) | (s >> 16)) + p - kRotate16Subtrahend;
    case kSwap: return ((((s >> 8) ^ (s << 8)) & kSwapBytesMask) ^ (s << 8)) + p + kSwapBytesAddend;
  }
  return 0;
}
uint32_t ModelEncode(Kind k, std::vector<uint8_t>& b, uint32_t s) {
  for (uint8_t& c : b) {
    // The plain byte is saved before it is overwritten, because the next state depends on it and
    // not on the stored byte. A decoder must therefore recover each byte before it can advance.
    uint8_t p = c;
    c = static_cast<uint8_t>(p ^ (s & 0xFF));
    s = Advance(k, s, p);
  }
  return s;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  // The generator's sequence is fixed by the standard, so a given seed yields the same bytes on
  // every run.
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}
}  // namespace

TEST(UserFileScramble, EncodersMatchTheModelAndDecodersInvertThem) {
  for (size_t n : {0u, 1u, 2u, 7u, 64u, 1000u}) {
    for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 0x12345678u}) {
      std::vector<uint8_t> plain = RandomBytes(n, seed + static_cast<uint32_t>(n));
      int32_t len = static_cast<int32_t>(n);
      {
        auto m = plain, e = plain;
        uint32_t ms = ModelEncode(kNib, m, seed);
        uint32_t es = ScrambleEncodeSwapNibbles(e.data(), len, seed);
        EXPECT_EQ(e, m);
        EXPECT_EQ(es, ms);
        // Decoding must end in the same state as encoding, since both advance from the same plain
        // bytes.
        EXPECT_EQ(ScrambleDecodeSwapNibbles(e.data(), len, seed), es);
        EXPECT_EQ(e, plain);
      }
      {
        auto m = plain, e = plain;
        EXPECT_EQ(ScrambleEncodeRotate16(e.data(), len, seed), ModelEncode(kRot, m, seed));
        EXPECT_EQ(e, m);
        ScrambleDecodeRotate16(e.data(), len, seed);
        EXPECT_EQ(e, plain);
      }
      {
        auto m = plain, e = plain;
        EXPECT_EQ(ScrambleEncodeSwapBytes(e.data(), len, seed), ModelEncode(kSwap, m, seed));
        EXPECT_EQ(e, m);
        ScrambleDecodeSwapBytes(e.data(), len, seed);
        EXPECT_EQ(e, plain);
      }
    }
  }
}

TEST(UserFileScramble, EmptyBufferReturnsTheSeed) {
  uint8_t b = 0x55;
  EXPECT_EQ(ScrambleEncodeSwapNibbles(&b, 0, 77), 77u);
  // A negative length behaves like zero: the seed comes back and the buffer stays as it was.
  EXPECT_EQ(ScrambleEncodeRotate16(&b, -1, 78), 78u);
  EXPECT_EQ(ScrambleEncodeSwapBytes(&b, 0, 79), 79u);
  EXPECT_EQ(b, 0x55);
}

// Equal constants would let a mix-up go unnoticed. The double block test, for one, relies on the
// play and share checks being different.
TEST(UserFileScramble, VariantConstantsAreDistinct) {
  const uint32_t all[] = {kSwapNibblesSeed, kSwapNibblesMask, kSwapNibblesAddend, kRotate16Seed,
                          kRotate16Subtrahend, kSwapBytesSeed, kSwapBytesMask, kSwapBytesAddend,
                          kPlayCheck, kShareCheck};
  for (size_t i = 0; i < std::size(all); ++i)
    for (size_t j = i + 1; j < std::size(all); ++j) EXPECT_NE(all[i], all[j]) << i << " " << j;
}

TEST(UserFileFraming, CheckedBlockRoundTripsAndDetectsDamage) {
  std::vector<uint8_t> payload = RandomBytes(40, 9);
  ByteStream out(ByteStream::kWrite);
  WriteUserFileHead(out, kPassMagic, kPassVersion);
  WriteCheckedBlock(out, payload);
  const std::vector<uint8_t> file = out.Buffer();
  // The head takes 12 bytes (8 of magic, 4 of version), the block's own header 8 and the payload
  // 40.
  ASSERT_EQ(file.size(), 12u + 8u + 40u);
  EXPECT_EQ(std::memcmp(file.data(), "PassData", 8), 0);

  {
    // The stream works on the buffer it is given, so each case passes a copy and keeps the
    // original for the next one.
    std::vector<uint8_t> copy = file;
    ByteStream in(ByteStream::kRead, &copy);
    ASSERT_TRUE(ReadUserFileMagic(in, kPassMagic));
    uint32_t version = 0;
    in.Serialize(version);
    EXPECT_EQ(version, kPassVersion);
    ASSERT_EQ(ReadCheckedBlock(in), BlockResult::Ok);
    std::vector<uint8_t> got(40);
    // After an Ok result the stream stands at the payload, already unscrambled.
    in.SerializeBytes(got.data(), 40);
    EXPECT_EQ(got, payload);
  }
  // The payload fills bytes 20 to 59, so these are its first byte, one inside and its last.
  for (size_t at : {20u, 35u, 59u}) {  // one flipped scrambled byte
    std::vector<uint8_t> copy = file;
    copy[at] ^= 0x01;
    ByteStream in(ByteStream::kRead, &copy);
    in.SetPosition(12);
    EXPECT_EQ(ReadCheckedBlock(in), BlockResult::CheckFailed) << at;
  }
  {
    // With one byte gone the header is whole, but the block reaches past the end of the data.
    std::vector<uint8_t> cut(file.begin(), file.end() - 1);
    ByteStream in(ByteStream::kRead, &cut);
    in.SetPosition(12);
    EXPECT_EQ(ReadCheckedBlock(in), BlockResult::TooLong);
  }
  {
    // Only 5 of the 8 header bytes remain after the head, so reading the header itself throws
    // instead of returning a result.
    std::vector<uint8_t> cut(file.begin(), file.begin() + 17);
    ByteStream in(ByteStream::kRead, &cut);
    in.SetPosition(12);
    EXPECT_THROW(ReadCheckedBlock(in), CException_IO);
  }
}

TEST(UserFileFraming, DoubleBlockRoundTripsAndChecksTheConstant) {
  for (ScrambleVariant v : {ScrambleVariant::Rotate16, ScrambleVariant::SwapBytes}) {
    std::vector<uint8_t> payload = RandomBytes(30, 4);
    ByteStream out(ByteStream::kWrite);
    WriteDoubleBlock(out, v, kShareCheck, payload);
    const std::vector<uint8_t> file = out.Buffer();
    // An 8-byte header, the 4-byte scrambled constant and 30 bytes of payload.
    ASSERT_EQ(file.size(), 8u + 4u + 30u);
    {
      std::vector<uint8_t> copy = file;
      ByteStream in(ByteStream::kRead, &copy);
      ASSERT_EQ(ReadDoubleBlock(in, v, kShareCheck), BlockResult::Ok);
      std::vector<uint8_t> got(30);
      in.SerializeBytes(got.data(), 30);
      EXPECT_EQ(got, payload);
    }
    {
      std::vector<uint8_t> copy = file;
      ByteStream in(ByteStream::kRead, &copy);
      EXPECT_EQ(ReadDoubleBlock(in, v, kPlayCheck), BlockResult::CheckFailed);
    }
    // Bytes 8 to 11 hold the constant, so damage to any one of them must be noticed.
    for (size_t at = 8; at < 12; ++at) {
      std::vector<uint8_t> copy = file;
      copy[at] ^= 0x80;
      ByteStream in(ByteStream::kRead, &copy);
      EXPECT_EQ(ReadDoubleBlock(in, v, kShareCheck), BlockResult::CheckFailed) << at;
    }
    {
      // Damage past the constant passes the check and shows in the payload.
      std::vector<uint8_t> copy = file;
      copy[30] ^= 0x01;
      ByteStream in(ByteStream::kRead, &copy);
      EXPECT_EQ(ReadDoubleBlock(in, v, kShareCheck), BlockResult::Ok);
    }
  }
}

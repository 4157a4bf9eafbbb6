// The digest against RFC 1321 and md5sum, its empty-input quirk, its modes,
// its progress reports and its abort.

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/filecheck/Md5Hasher.h"
#include "tools/filecheck/filecheck_support.h"

namespace hashwick {
namespace {

using testing_support::Md5sum;
using testing_support::Md5sumOfBytes;
using testing_support::RandomBytes;
using testing_support::ScratchTest;
using testing_support::WriteFile;
using testing_support::WriteRandomFile;

std::string HexOfText(const char* text) {
  Md5Hasher h;
  h.SetMode(Md5Hasher::kText);
  char out[33] = "untouched";
  EXPECT_EQ(h.DigestHex(text, 0, out), 0);
  return out;
}

TEST(Md5Hasher, Rfc1321Suite) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexOfText(c.text), c.digest) << c.text;
}

// Empty input gives result 0 and the empty text, in every mode (lists
// shipped for empty files hold an empty digest).
TEST(Md5Hasher, EmptyInputGivesEmptyText) {
  EXPECT_EQ(HexOfText(""), "");
  Md5Hasher h;
  h.SetMode(Md5Hasher::kBuffer);
  char out[33] = "untouched";
  EXPECT_EQ(h.DigestHex("xyz", 0, out), 0);
  EXPECT_STREQ(out, "");
  uint8_t raw[16];
  std::memset(raw, 0xAA, sizeof raw);
  EXPECT_EQ(h.Digest("xyz", 0, raw), 0);
  EXPECT_EQ(raw[0] | raw[1] | raw[2] | raw[3], 0);
}

TEST(Md5Hasher, HexIsLowerCaseAndZeroPrefixReadsAsNoDigest) {
  uint8_t digest[16];
  for (int i = 0; i < 16; ++i) digest[i] = uint8_t(0xA0 + i);
  char out[33];
  Md5Hasher::ToHex(digest, out);
  EXPECT_STREQ(out, "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
  // A true digest starting with four zero bytes is shown like an empty file.
  const uint8_t zeroPrefix[16] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Md5Hasher::ToHex(zeroPrefix, out);
  EXPECT_STREQ(out, "");
  const uint8_t threeZeros[16] = {0, 0, 0, 1};
  Md5Hasher::ToHex(threeZeros, out);
  EXPECT_STREQ(out, "00000001000000000000000000000000");
}

TEST(Md5Hasher, UnknownModeAnswersOne) {
  Md5Hasher h;
  h.SetMode(7);
  char out[33] = "untouched";
  EXPECT_EQ(h.DigestHex("abc", 3, out), 1);
  EXPECT_STREQ(out, "untouched");
}

TEST(Md5Hasher, InitResetsModeAndCallback) {
  Md5Hasher h;
  h.SetMode(Md5Hasher::kBuffer);
  h.SetCallback([](float, void*) { return false; }, nullptr);
  h.Init();
  EXPECT_EQ(h.Mode(), Md5Hasher::kFile);
  h.SetMode(Md5Hasher::kText);
  char out[33];
  EXPECT_EQ(h.DigestHex(std::string(1000, 'x').c_str(), 0, out), 0);  // no callback stops it
}

// Streaming in uneven pieces gives the one-shot digest; a hasher is reusable.
TEST(Md5Hasher, StreamingPiecesMatchOneShot) {
  const std::string data = RandomBytes(10000, 5);
  Md5Hasher whole;
  whole.SetMode(Md5Hasher::kBuffer);
  uint8_t expected[16];
  ASSERT_EQ(whole.Digest(data.data(), data.size(), expected), 0);
  ASSERT_EQ(whole.Digest(data.data(), data.size(), expected), 0);  // second use, same answer
  const size_t pieces[] = {1, 63, 64, 65, 0, 7, 128, 3000, 55, 56};
  Md5Hasher h;
  h.Reset();
  size_t pos = 0, k = 0;
  while (pos < data.size()) {
    size_t n = std::min(pieces[k++ % std::size(pieces)], data.size() - pos);
    h.Update(data.data() + pos, n);
    pos += n;
  }
  uint8_t got[16];
  h.Final(got);
  EXPECT_EQ(0, std::memcmp(got, expected, 16));
}

class Md5File : public ScratchTest {};

// The file digest equals md5sum around the padding boundaries and across
// the reader's chunks.
TEST_F(Md5File, MatchesMd5sum) {
  const uint64_t sizes[] = {1, 55, 56, 64, 65, 1u << 20, 100u << 20};
  uint32_t seed = 1;
  for (uint64_t size : sizes) {
    const std::string path = Path("f" + std::to_string(size) + ".bin");
    WriteRandomFile(path, size, seed++);
    Md5Hasher h;
    h.SetMode(Md5Hasher::kFile);
    char out[33] = "";
    ASSERT_EQ(h.DigestHex(path.c_str(), 0, out), 0) << size;
    EXPECT_EQ(std::string(out), Md5sum(path)) << size;
    if (size > (1u << 20)) std::filesystem::remove(path);  // the large one goes at once
  }
}

TEST_F(Md5File, EmptyFileGivesEmptyText) {
  WriteFile(Path("empty.dat"), "");
  Md5Hasher h;
  char out[33] = "untouched";
  EXPECT_EQ(h.DigestHex(Path("empty.dat").c_str(), 0, out), 0);
  EXPECT_STREQ(out, "");
}

// Missing files, folders and pipes answer 1 without touching the text (and a
// pipe with no writer must not hang the check).
TEST_F(Md5File, UnreadableNamesAnswerOne) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  std::filesystem::create_directories(Path("folder"));
  for (const std::string& name : {Path("missing.dat"), Path("folder"), Path("pipe")}) {
    Md5Hasher h;
    char out[33] = "untouched";
    EXPECT_EQ(h.DigestHex(name.c_str(), 0, out), 1) << name;
    EXPECT_STREQ(out, "untouched") << name;
  }
}

struct Calls {
  std::vector<float> fractions;
  int stopAfter = -1;  // answer false on this call (0-based)
};

bool Record(float fraction, void* user) {
  auto* calls = static_cast<Calls*>(user);
  calls->fractions.push_back(fraction);
  return int(calls->fractions.size()) - 1 != calls->stopAfter;
}

// One call per completed block with the share before the block's last byte,
// then a closing 1.0.
TEST(Md5Progress, ReportsEveryBlockThenOne) {
  const std::string data = RandomBytes(200, 3);
  Calls calls;
  Md5Hasher h;
  h.SetMode(Md5Hasher::kBuffer);
  h.SetCallback(&Record, &calls);
  uint8_t digest[16];
  ASSERT_EQ(h.Digest(data.data(), data.size(), digest), 0);
  ASSERT_EQ(calls.fractions.size(), 4u);
  EXPECT_FLOAT_EQ(calls.fractions[0], 63.0f / 200);
  EXPECT_FLOAT_EQ(calls.fractions[1], 127.0f / 200);
  EXPECT_FLOAT_EQ(calls.fractions[2], 191.0f / 200);
  EXPECT_FLOAT_EQ(calls.fractions[3], 1.0f);
  // The same digest as without a callback.
  Md5Hasher plain;
  plain.SetMode(Md5Hasher::kBuffer);
  uint8_t expected[16];
  ASSERT_EQ(plain.Digest(data.data(), data.size(), expected), 0);
  EXPECT_EQ(0, std::memcmp(digest, expected, 16));
}

TEST(Md5Progress, ShortInputReportsOnlyTheEnd) {
  Calls calls;
  Md5Hasher h;
  h.SetMode(Md5Hasher::kText);
  h.SetCallback(&Record, &calls);
  char out[33];
  ASSERT_EQ(h.DigestHex("abc", 0, out), 0);
  ASSERT_EQ(calls.fractions.size(), 1u);
  EXPECT_EQ(calls.fractions[0], 1.0f);
}

TEST_F(Md5File, CallbackFalseAtFirstBlockStops) {
  WriteRandomFile(Path("big.bin"), 1u << 20, 9);
  Calls calls;
  calls.stopAfter = 0;
  Md5Hasher h;
  h.SetMode(Md5Hasher::kFile);
  h.SetCallback(&Record, &calls);
  char out[33] = "untouched";
  EXPECT_EQ(h.DigestHex(Path("big.bin").c_str(), 0, out), -1);
  EXPECT_EQ(calls.fractions.size(), 1u);  // stopped long before the end
  EXPECT_STREQ(out, "untouched");
}

TEST_F(Md5File, FileProgressRisesToOne) {
  WriteRandomFile(Path("mid.bin"), 3 * (1u << 20) + 17, 4);
  Calls calls;
  Md5Hasher h;
  h.SetMode(Md5Hasher::kFile);
  h.SetCallback(&Record, &calls);
  char out[33];
  ASSERT_EQ(h.DigestHex(Path("mid.bin").c_str(), 0, out), 0);
  EXPECT_EQ(std::string(out), Md5sum(Path("mid.bin")));
  ASSERT_EQ(calls.fractions.size(), (3u * (1u << 20) + 17) / 64 + 1);
  for (size_t i = 1; i < calls.fractions.size(); ++i) {
    ASSERT_LE(calls.fractions[i - 1], calls.fractions[i]) << i;
  }
  EXPECT_EQ(calls.fractions.back(), 1.0f);
}

TEST_F(Md5File, BufferAndTextModesAgreeWithMd5sum) {
  const std::string data = "Hashwick checks files\r\n";
  Md5Hasher h;
  h.SetMode(Md5Hasher::kBuffer);
  char out[33];
  ASSERT_EQ(h.DigestHex(data.data(), data.size(), out), 0);
  EXPECT_EQ(std::string(out), Md5sumOfBytes(dir_, data));
  // Text mode stops at the zero.
  const std::string withZero = std::string("abc\0def", 7);
  h.SetMode(Md5Hasher::kText);
  ASSERT_EQ(h.DigestHex(withZero.data(), withZero.size(), out), 0);
  EXPECT_STREQ(out, "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace hashwick

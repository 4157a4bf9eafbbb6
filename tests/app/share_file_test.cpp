// "UserData/Share.dat": the layout checked against a decoder written here
// from the format's description, the read codes for damaged files, and the
// saved state after reads and writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ShareFile.h"
#include "app/ShareFormat.h"
#include "app/VariableDefinitions.h"
#include "core/ByteStream.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"

namespace {

// The XOR stream as the format describes it, kept apart from the engine's.
uint32_t ModelUnscramble(std::vector<uint8_t>& b, size_t from, size_t to, uint32_t k) {
  for (size_t i = from; i < to; ++i) {
    uint8_t plain = b[i] ^ static_cast<uint8_t>(k);
    b[i] = plain;
    uint32_t hi = k >> 16, lo = k & 0xFFFF;
    hi = ((hi & 0xFF) << 8) | (hi >> 8);
    lo = ((lo & 0xFF) << 8) | (lo >> 8);
    k = ((hi << 16) | lo) + plain + share_format::kAddend;
  }
  return k;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Scrambles plain bytes (offset 12 on) the way the format says, appending k1.
std::vector<uint8_t> ModelSeal(std::vector<uint8_t> plain) {
  auto scramble = [&](uint32_t k) {
    for (size_t i = 12; i < plain.size(); ++i) {
      uint8_t p = plain[i];
      plain[i] = p ^ static_cast<uint8_t>(k);
      uint32_t swapped = ((k & 0x00FF00FFu) << 8) | ((k >> 8) & 0x00FF00FFu);
      k = swapped + p + share_format::kAddend;
    }
    return k;
  };
  uint32_t k1 = scramble(share_format::kSeed);
  scramble(k1);
  plain.resize(plain.size() + 4);
  PutU32(plain, plain.size() - 4, k1);
  return plain;
}

std::string Scratch() {
  const char* root = std::getenv("SORVANE_TEST_TMP");
  std::string dir = std::string(root && *root ? root : "/tmp") + "/app_share_" + std::to_string(::getpid());
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "/UserData'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  SetBaseDirectory(platform::EnginePathFromNative(dir));
  return dir;
}

std::vector<uint8_t> ReadNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ShareFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHeadless(true);
    dir = Scratch();
    platform::ClearRecordedBoxes();
    ResetSaveErrorSuppressionForTesting();
    Define("share int $Cleared = 0; share string $Name = \"a\"; play int $Local = 3;");
  }
  void Define(const std::string& text) { defs.Parse(text.data(), static_cast<int32_t>(text.size())); }
  std::string dir;
  VariableDefinitions defs;
};

}  // namespace

TEST_F(ShareFileTest, WrittenFileDecodesAsTheFormatSays) {
  ShareFile share;
  share.Reset(defs);
  share.Current().Find("Cleared")->Value() = MakeIntValue(7);
  ASSERT_EQ(share.Write(Path("UserData/Share.dat")), 0);
  std::vector<uint8_t> b = ReadNative(dir + "/UserData/Share.dat");
  ASSERT_GE(b.size(), 60u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "SharData");
  EXPECT_EQ(U32(b, 8), 100u);
  const uint32_t k1 = U32(b, b.size() - 4);
  ModelUnscramble(b, 12, b.size() - 4, k1);
  EXPECT_EQ(ModelUnscramble(b, 12, b.size() - 4, share_format::kSeed), k1);
  EXPECT_EQ(U32(b, 12), share_format::kCheckValue);
  // The time stamp is the one the object keeps.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(static_cast<int32_t>(U32(b, 16 + 4 * i)), share.SavedAt()[i]) << i;
  // The table: count 2, then "Cleared" int 7 and "Name" string "a".
  std::vector<uint8_t> table(b.begin() + 52, b.end() - 4);
  const uint8_t expected[] = {2, 0, 0, 0, 'C', 'l', 'e', 'a', 'r', 'e', 'd', 0};
  ASSERT_GE(table.size(), sizeof expected);
  EXPECT_EQ(std::memcmp(table.data(), expected, sizeof expected), 0);
  // ... and the engine's own reader takes it back.
  ShareFile back;
  back.Reset(defs);
  EXPECT_EQ(back.Read(Path("UserData/Share.dat"), defs), 0);
  EXPECT_EQ(back.Current().Find("Cleared")->Value().IntValue(), 7);
  EXPECT_FALSE(back.IsChanged());
  EXPECT_EQ(back.SavedAt(), share.SavedAt());
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(ShareFileTest, DamagedFilesGiveTheirCodes) {
  ShareFile share;
  share.Reset(defs);
  const std::vector<uint8_t> good = share.BuildBytes(ShareFile::LocalNow());
  ASSERT_EQ(share.ReadBytes(good, defs), 0);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  std::vector<Case> cases;
  auto with = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  cases.push_back({"trailing key altered", with([](auto& b) { b[b.size() - 1] ^= 0x01; }), 5});
  cases.push_back({"check value altered", with([](auto& b) { b[12] ^= 0x80; }), 5});
  cases.push_back({"last payload byte flipped", with([](auto& b) { b[b.size() - 5] ^= 0x10; }), 5});
  cases.push_back({"time stamp byte flipped", with([](auto& b) { b[30] ^= 0x01; }), 5});
  cases.push_back({"version 101", with([](auto& b) { b[8] = 101; }), 3});
  cases.push_back({"magic", with([](auto& b) { b[0] = 's'; }), 2});
  cases.push_back({"short: 55 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 55), 4});
  cases.push_back({"short: 15 bytes with any magic", std::vector<uint8_t>(15, 0), 4});
  cases.push_back({"empty", {}, 4});
  for (const Case& c : cases) {
    ShareFile s;
    s.Reset(defs);
    EXPECT_EQ(s.ReadBytes(c.bytes, defs), c.code) << c.what;
  }

  // A table that ends early, sealed with a right key and check value: the
  // size code, not the end of the program.
  std::vector<uint8_t> plain(good.begin(), good.begin() + 52);
  const uint8_t cut[] = {2, 0, 0, 0, 'C', 'l'};
  plain.insert(plain.end(), cut, cut + sizeof cut);
  {
    // the model seals over plain bytes: undo the engine's scrambling of the header first
    std::vector<uint8_t> head = good;
    const uint32_t k1 = U32(head, head.size() - 4);
    ModelUnscramble(head, 12, head.size() - 4, k1);
    ModelUnscramble(head, 12, head.size() - 4, share_format::kSeed);
    std::copy(head.begin() + 12, head.begin() + 52, plain.begin() + 12);
  }
  ShareFile s;
  s.Reset(defs);
  EXPECT_EQ(s.ReadBytes(ModelSeal(plain), defs), 4);
  // Bytes behind a complete table are refused too.
  std::vector<uint8_t> longer(plain.begin(), plain.begin() + 52);
  const uint8_t none[] = {0, 0, 0, 0, 9};
  longer.insert(longer.end(), none, none + sizeof none);
  EXPECT_EQ(s.ReadBytes(ModelSeal(longer), defs), 4);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(ShareFileTest, ANewShareVariableGivesTheLayoutCode) {
  ShareFile share;
  share.Reset(defs);
  ASSERT_EQ(share.Write(Path("UserData/Share.dat")), 0);
  VariableDefinitions grown;
  const std::string text = "share int $Cleared = 0; share string $Name = \"a\"; share bool $New = false;";
  grown.Parse(text.data(), static_cast<int32_t>(text.size()));
  ShareFile s;
  s.Reset(grown);
  EXPECT_EQ(s.Read(Path("UserData/Share.dat"), grown), 100);
  // Nothing changed by the refused read.
  EXPECT_EQ(s.Current().Size(), 3);
  EXPECT_EQ(s.Read(Path("UserData/None.dat"), grown), 1);
  // An empty table reads back when the definitions are empty too.
  VariableDefinitions empty;
  ShareFile e;
  e.Reset(empty);
  ASSERT_EQ(e.Write(Path("UserData/Empty.dat")), 0);
  EXPECT_EQ(e.Read(Path("UserData/Empty.dat"), empty), 0);
}

TEST_F(ShareFileTest, OnlyASuccessfulWriteMakesTheStateSaved) {
  ShareFile share;
  share.Reset(defs);
  EXPECT_FALSE(share.IsChanged());
  share.Current().Find("Cleared")->Value() = MakeIntValue(1);
  EXPECT_TRUE(share.IsChanged());
  // A folder that does not exist: the write fails, the change stays pending.
  EXPECT_NE(share.Write(Path("NoSuchFolder/Share.dat")), 0);
  EXPECT_TRUE(share.IsChanged());
  EXPECT_TRUE(platform::RecordedBoxes().empty());  // the caller shows the one box
  EXPECT_EQ(share.Write(Path("UserData/Share.dat")), 0);
  EXPECT_FALSE(share.IsChanged());
}

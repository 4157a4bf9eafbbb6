// Packs frozen as bytes: a pack written by an independent writer from
// docs/formats.md alone (tests/core/golden/make_golden_pack.py, which shares
// no code with the engine) must read back exactly, and the entry key table of
// a fixed name must stay as the format document defines it. A change of the
// scrambler, the key table's MD5 continuation, the LZSS reading or the
// lower-casing of names shows here, even where the engine's own writer and
// reader would still agree with each other.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/CoreTestUtil.h"
#include "core/File.h"
#include "core/Pack.h"

namespace {

using coretest::ScratchFolder;
using coretest::WriteFixture;

// The pack "golden.dat" (1978 bytes) as the writer printed it. Its entries:
//  - "Readme.TXT": stored, 1500 bytes, byte i = (i * 131 + 7) & 0xFF (only the
//    first 1024 are scrambled);
//  - "script.txt": LZSS, 60 pairs of lines 'Wait(k % 7);' 'Text("hello k");';
//  - "アイ背景.txt" (Shift-JIS; the second bytes 0x41 and 0x43 are letters
//    only outside a double-byte character): stored, a short Shift-JIS line.
const char* const kGoldenPack[] = {
    "51756f725061636b050000000a00000080fe473905940dcb617403000000a05daf37e1c884c1847bb532787385b0d1f7"
    "bed71806a016050ae351ee1b268db379daec08467b597d3bfd256e2d7d33f3d2d0fef2e1953711ea6877e8f8c5af9d04"
    "3ae20cbdc53284734fca5d139dbf89ccf54e50d72e884de3b9c66eef4405422e5a69ff70497ea62af44095d62a66459d"
    "6c933268a04b87c169084efbcebfe00fea6fdc83272b2cb221f2b182cda2f314cc81fe3eaa27f6f7154acabf91e8eb8d"
    "5795e42c5616fc109423b6478a123ccb379af5d4fd8819c359f94c1cb253c446da43400a2d6fd4dd65f9814c18225788"
    "e8141f5774d8f1da2f84c86d24f69d2daf147a469d15d2ed667ef98b90cb91f886e4d066fa809364070d12d61acac848"
    "d4ef966d2db11143353fef336c4e4acd14778e27136ec26fcdc7cfc7f4b150da4c7774309bd8ffaebc5b4a5781c9f357"
    "d2ad34afc398a792d6d32fddfdf47743ffdce94f8fe54bb9827571e882157fd6f19ee3d88c8299359a99368287797817"
    "8a9ee8a4f4338c57f8c29ac8c2d6d53d3049f5dbfc4f60e5c3ba2191a0599eedac1488039557867f689ca24f49283e9f"
    "faa6ebf467df09df52d1a87af271d6d36a3c66b70a7a293c0fbcf49361ea1d1d20d31349e20f6e49c646cee12ea292d2"
    "ad1d7057aaa31975030a4f9274ede7b173b628f1d043b3ee7ee8e3cd261a0cb8d4bc96782f4c78b3e776ac8baa1ff310"
    "5ab356fede0546eb593d207fb9e25d1001ba5836c7ccfe591aa163b87df0888d5a91c4f77a96afc06adfac79b1bdb060"
    "9dcd37dc16c6d4dc229cde028594cd7ce004e110ba9eb3ea3810584559f30dfaa84c941a1bcd9b111a200daab8d842eb"
    "d052cefec702be5ec74d78dd60513d1c11dc26e9f3339b7958ddc3673dd70bc1b407527cb530d9e4cc5ef8bfe90ec8de"
    "32fe3c34818d1b486c254bea2dc5b04d81b12d6bac349512b5e858179422e332db484e229df4f6cc7ac513bed7d2a308"
    "aa41b53d225085c85de55fb9e00170b20af3ecce65ec429ab88d27acf61f41c6c41d8f504ada991713733fd5b26d886e"
    "99eb435e1e3f4e2eae102a473c7cbf28bbcf00168549faf69752f835d9bf7850cb6b315a0396dd1cccebfdd69232f96c"
    "02672306f07ef57ea16d0ccb060abd653fdfcd37bb51b09ca00c6522c6490eda905fe0c639ddfe10415c7c0da9dfb358"
    "f19df2255411862b77312704c224a4877093269fe3959d7b20cdad34cbaa6d095c181b1fca775e477c54ed5293def713"
    "edcd521c4087c5fc37e322a3089e08b13899b24da5aeab883b13caa6a33fd0ea550f5c0e7924a726582459c92d1062c0"
    "0db45bc9261a017c092c962223c2c8ad8119b3f25233f8561954b2d24cf25d0760b3333c50b58f45af5c13fa5adc0b47"
    "4b5ff69cc628888fb7df210e6a8a8a2ef46e3eaf0ea1707a98bb0be15b4a48a0c7c42abe7ab1beffaf08a1bcbd33c34a"
    "1e6a4bb9f33da0f2eb1d5d67f224e7f88dd5300e2480e215489e13eedd0e862cd572ce78421b3437ef08a9a85a9f5a03"
    "0a3e675e386b9036b20dc8ca3f62f428bb7100adcdc553c728efa1195b1e6604ed18eb0b3085f341177451b9fa48078a"
    "0d901396199c1fa225a82bae31b437ba3dc043c649cc4fd255d85bde61e467ea6df073f679fc7f0285088b0e9114971a"
    "9d20a326a92caf32b538bb3ec144c74acd50d356d95cdf62e568eb6ef174f77afd800386098c0f9215981b9e21a427aa"
    "2db033b639bc3fc245c84bce51d457da5de063e669ec6ff275f87bfe8104870a8d109316991c9f22a528ab2eb134b73a"
    "bd40c346c94ccf52d558db5ee164e76aed70f376f97cff8205880b8e1194179a1da023a629ac2fb235b83bbe41c447ca"
    "4dd053d659dc5fe265e86bee71f477fa7d008306890c8f1295189b1ea124a72aad30b336b93cbf42c548cb4ed154d75a"
    "dd60e366e96cef72f578fb7e0184078a0d901396199c1fa225a82bae31b437ba3dc043c649cc4fd255d85bde61e467ea"
    "6df073f679fc7f0285088b0e9114971a9d20a326a92caf32b538bb3ec144c74acd50d356d95cdf62e568eb6ef174f77a"
    "fd800386098c0f9215981b9e21a427aa2db033b639bc3fc245c84bce51d457da5de063e669ec6ff275f87bfe8104870a"
    "8d109316991c9f22a528ab2eb134b73abd40c346c94ccf52d558db5ee164e76aed70f376f97cff8205880b8e1194179a"
    "1da023a629ac2fb235b83bbe41c447ca4dd053d659dc5fe265e86bee71f477fa7d008306890c8f1295185aa943f38f8f"
    "18d9bca70880bbd9cd42fd6b35ebaf7f2ca45ca812aadd333ab0029548170fdf963999c9fe3090c8498d7810819f9d12"
    "41e23b67280fec5ab5ad19379870342321f2edc85d8494c1f3a6e8c453a32ad02afa4b922fa5455e44a337d63cde9530"
    "042c4e640ef52e99a01f5e34a1522d1058c379c1dd93a6ea27c952f2fcb6e19f241f1741713109bf5b8d85a84e61ab66"
    "96748b72b6a807eff834feca33f2b0bfb9ecc3ebef472e82e44af851955d962502f3e0cd0cdba697621df6e918992dd2"
    "f2f015607efb712de1702f5df09086affc23213327add8fd05c931aa76bb4aead0c01b2a4f2e2130a914c1be9c8aea62"
    "2cff292830b57c9392648c9f2582331d9b0d8a7ed7a68c801a4d9ac984c6a587db63bd15a7b66d47527969d3def6fe7f"
    "898c27de194fc505816e21ea6c3e2c5f02e059729b17bbdd70fadf397063d2f5d1d1129d02864f419e76489cff0ac53b"
    "69b49611da2e8eed44df"
};

// The first 64 key-table bytes of two lower-case names, by the same writer.
constexpr const char* kTitleKeyTable =
    "975c7befcfcf17f5d4868600eb016443d5beced1ee0b879aa5c8a663c88e8dca"
    "75481d3e4e9c1d62fc0a8b33d7b2faffba8ea7c33fe63d44f55da95ceccd5740";
constexpr const char* kSjisKeyTable =
    "db36121fca6c6a564b9deb0314f85b6c0db149d57ed32bb2a21512557888d5f0"
    "f4fa3909504aaea9e10c4f3301bc395213fe6d7014e999b9a31673340f4d83ab";
const char kSjisName[] = "\x83\x41\x83\x43\x94\x77\x8c\x69.txt";
const char kSjisText[] = "\x94\x77\x8c\x69\x82\xf0\x95\x5c\x8e\xa6\x82\xb7\x82\xe9\x81\x42\x83\x5c\x0d\x0a";

int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])));
  }
  return out;
}

std::string ToHex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(kDigits[p[i] >> 4]);
    s.push_back(kDigits[p[i] & 15]);
  }
  return s;
}

std::string GoldenPack() {
  std::string hex;
  for (const char* line : kGoldenPack) hex += line;
  return FromHex(hex);
}

std::string StoredContent() {
  std::string s;
  for (int i = 0; i < 1500; ++i) s.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  return s;
}

std::string ScriptContent() {
  std::string s;
  for (int k = 0; k < 60; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "Wait(%d);\r\nText(\"hello %d\");\r\n", k % 7, k);
    s += line;
  }
  return s;
}

class GoldenPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPackIndex();
    dir_ = ScratchFolder("golden_pack");
    WriteFixture(dir_ + "golden.dat", GoldenPack());
  }
  void TearDown() override { ClearPackIndex(); }

  std::string ReadWhole(const std::string& name) {
    File file;
    const int32_t r = file.OpenRead(Path(dir_ + "golden\\" + name), false);
    EXPECT_EQ(r, 0) << name;
    if (r != 0) return "<" + std::to_string(r) + ">";
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
  }

  std::string dir_;
};

TEST_F(GoldenPackTest, EveryEntryReadsBackExactly) {
  // Names are looked up in lower case, whatever case the caller uses.
  EXPECT_EQ(ReadWhole("README.txt"), StoredContent());
  EXPECT_EQ(ReadWhole("Script.TXT"), ScriptContent());
  EXPECT_EQ(ReadWhole(kSjisName), std::string(kSjisText));
  // The index holds the three records as written.
  const auto* index = FindPackIndex(Path(dir_ + "golden.dat").LowerString());
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->size(), 3u);
  File missing;
  EXPECT_EQ(missing.OpenRead(Path(dir_ + "golden\\readme.txt2"), false), 1003);
}

// A stored entry streamed in pieces that cross the end of the scrambled part.
TEST_F(GoldenPackTest, StreamedEntryCrossesTheScrambledPart) {
  File file;
  ASSERT_EQ(file.OpenStream(Path(dir_ + "golden\\readme.txt"), "rb", false), 0);
  std::string got;
  for (uint32_t piece : {1000u, 100u, 400u}) {
    std::string part(piece, '\0');
    ASSERT_EQ(file.ReadStream(part.data(), piece), piece);
    got += part;
  }
  EXPECT_EQ(got, StoredContent());
}

TEST(GoldenPackKeyTable, FirstRowsOfFixedNames) {
  uint8_t table[1024];
  BuildPackKeyTable("title.txt", table);
  EXPECT_EQ(ToHex(table, 64), kTitleKeyTable);
  BuildPackKeyTable(kSjisName, table);
  EXPECT_EQ(ToHex(table, 64), kSjisKeyTable);
}

}  // namespace

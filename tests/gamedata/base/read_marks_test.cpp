/*
 * Checks read marks in memory and through their file. Marks nest by script path, number and name
 * down to a set of pages, and Save and Load carry that tree behind a 20-byte head in a scrambled,
 * checked block. The expected bytes are spelled out by hand, so a changed layout fails here even
 * when Save and Load still agree with each other. Damaged copies of one good file then pin the
 * code Load returns for each kind of failure.
 */
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/ByteStream.h"
#include "core/Path.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/base/game_base_support.h"
#include "gamedata/settings/UserFile.h"
#include "gamedata/settings/UserFileFormat.h"

namespace {
class ReadMarksTest : public GameBaseTest {};
}  // namespace

TEST_F(ReadMarksTest, MarksByRelativePath) {
  ReadMarks m;
  ReadMarkKey k{"Scenario/a.txt", 3, "Main", 7};
  EXPECT_FALSE(m.IsMarked(k));
  m.Mark(k);
  EXPECT_TRUE(m.IsMarked(k));
  ReadMarkKey abs = k;
  // The full path with a backslash must reach the mark made with the relative path and a slash.
  abs.Script = root_ + "Scenario\\a.txt";
  EXPECT_TRUE(m.IsMarked(abs));
  ReadMarkKey other = k;
  other.Page = 8;
  EXPECT_FALSE(m.IsMarked(other));
  m.Mark(other);
  // Marking page 8 twice adds it once, so the set ends as 7 and 8.
  m.Mark(other);
  ASSERT_EQ(m.Items().size(), 1u);
  EXPECT_EQ(m.Items().begin()->second.at(3).at("Main").size(), 2u);
}

TEST_F(ReadMarksTest, FileRoundTripAndResults) {
  ReadMarks m;
  m.Mark({"Scenario/b.txt", 1, "Main", 2});
  m.Mark({"Scenario/b.txt", 1, "Main", 5});
  m.Mark({"Scenario/a.txt", -4, "Other", 0});
  ASSERT_EQ(m.Save(Path("SVPass.dat")), 0u);
  const std::string file = Bytes("SVPass.dat");
  ASSERT_GE(file.size(), 20u);
  EXPECT_EQ(file.substr(0, 8), "PassData");

  // The block decodes with the published scrambler to the payload layout
  // (paths in their relative form, which the path layer keeps lower-case).
  std::vector<uint8_t> block(file.begin() + 20, file.end());
  uint32_t length, value;
  std::memcpy(&length, file.data() + 12, 4);
  std::memcpy(&value, file.data() + 16, 4);
  // Must hold before the decoding, which works in place over length bytes.
  ASSERT_EQ(length, block.size());
  EXPECT_EQ(ScrambleDecodeSwapNibbles(block.data(), static_cast<int32_t>(length), userfile::kSwapNibblesSeed), value);
  std::string plain(block.begin(), block.end());
  // The explicit lengths keep the zero bytes inside the literals. Scripts come out in path order,
  // so a.txt leads although it was marked last: count 2, path, count 1, number -4, count 1, Other,
  // count 1, page 0.
  const std::string expect = std::string("\x02\0\0\0", 4) + "scenario\\a.txt" + std::string("\0\x01\0\0\0", 5) +
                             std::string("\xFC\xFF\xFF\xFF\x01\0\0\0", 8) + "Other" + std::string("\0\x01\0\0\0\0\0\0\0", 9) +
                             "scenario\\b.txt" + std::string("\0\x01\0\0\0\x01\0\0\0\x01\0\0\0", 13) + "Main" +
                             std::string("\0\x02\0\0\0\x02\0\0\0\x05\0\0\0", 13);
  EXPECT_EQ(plain, expect);

  ReadMarks r;
  ASSERT_EQ(r.Load(Path("SVPass.dat")), 0u);
  EXPECT_EQ(r.Items(), m.Items());

  EXPECT_EQ(r.Load(Path("none.dat")), 1u);

  // At offset 12, the low byte of the length, 120 exceeds the 89 bytes stored and gives 4. From
  // offset 20 on one bit is flipped instead, and the second column is not used.
  struct { size_t at; char to; uint32_t code; } damage[] = {
      {0, 'Q', 2}, {8, 100, 3}, {12, 120, 4}, {25, 0, 5}, {static_cast<size_t>(file.size() - 1), 0, 5}};
  for (auto d : damage) {
    std::string f = file;
    f[d.at] = d.at >= 20 ? static_cast<char>(f[d.at] ^ 0x01) : d.to;
    SetBytes("bad.dat", f);
    // A mark set before each load shows that the failed load emptied the old ones.
    r.Mark({"x", 1, "Main", 1});
    EXPECT_EQ(r.Load(Path("bad.dat")), d.code) << d.at;
    EXPECT_TRUE(r.Items().empty()) << d.at;
  }
  SetBytes("bad.dat", file.substr(0, 18));
  EXPECT_EQ(r.Load(Path("bad.dat")), 100u);

  ReadMarks empty;
  ASSERT_EQ(empty.Save(Path("empty.dat")), 0u);
  EXPECT_EQ(Bytes("empty.dat").size(), 24u);
  EXPECT_EQ(r.Load(Path("empty.dat")), 0u);
  EXPECT_TRUE(r.Items().empty());
}

TEST_F(ReadMarksTest, HugeCountsRunOutOfDataWithoutAllocating) {
  // A payload claiming 0xFFFFFFFF scripts holds one: the read ends at the
  // data's end with 100 and keeps the script read before it.
  ByteStream payload(ByteStream::kWrite);
  uint32_t n = 0xFFFFFFFFu, zero = 0;
  std::string p = "s";
  payload.Serialize(n);
  payload.SerializeString(p);
  payload.Serialize(zero);
  ByteStream out(ByteStream::kWrite);
  WriteUserFileHead(out, userfile::kPassMagic, userfile::kPassVersion);
  // Head and block are valid, so Load gets past the checks behind codes 2 to 5 and fails only
  // while reading the payload.
  WriteCheckedBlock(out, payload.Buffer());
  SetBytes("huge.dat", std::string(out.Buffer().begin(), out.Buffer().end()));
  ReadMarks r;
  EXPECT_EQ(r.Load(Path("huge.dat")), 100u);
  EXPECT_EQ(r.Items().size(), 1u);
}

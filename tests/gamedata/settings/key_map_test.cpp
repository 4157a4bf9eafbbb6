/*
 * Checks how a key map turns key codes into actions and how its table of 30 codes goes to disk and
 * back. The file cases share one scratch directory and one reader object, so after a failed read
 * the test can look at what the earlier reads left in the table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Path.h"
#include "gamedata/settings/KeyMap.h"
#include "gamedata/settings/settings_support.h"
#include "platform/MessageBox.h"

namespace {
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// The file is 8 + 4 + 30 * 4 = 132 bytes. Slot i holds fill + i, so a code that was read also
// tells which slot it came from.
std::string FileOf(uint32_t version, uint32_t fill) {
  std::string f = "SVKeyMap" + U32(version);
  for (int i = 0; i < 30; ++i) f += U32(fill + static_cast<uint32_t>(i));
  return f;
}
}  // namespace

TEST(KeyMap, DefaultActions) {
  KeyMap m;
  struct { uint32_t key, action; } cases[] = {
      {33, 9}, {27, 8}, {101, 3}, {103, 0}, {65, 0}, {96, 3}, {102, 3}, {104, 3}, {105, 3},
      {13, 2}, {32, 2}, {17, 4}, {16, 7}, {46, 10}, {8, 3}, {112, 12}, {113, 11}, {116, 16},
      {117, 17}, {118, 18}, {119, 14}, {120, 15}, {123, 1}, {93, 8}, {0, 0}};
  for (auto c : cases) EXPECT_EQ(m.GetAction(c.key), c.action) << c.key;
  EXPECT_EQ(m.Codes()[KeyMap::kLeftClick], 2u);
  EXPECT_EQ(m.Codes()[KeyMap::kRightClick], 8u);
  EXPECT_EQ(m.Codes()[KeyMap::kWheelAway], 9u);
  m.Codes()[16] = 1;  // Esc bound to none
  EXPECT_EQ(m.GetAction(27), 1u);
  m.Codes()[9] = 0;   // the numeric pad ignores the table
  EXPECT_EQ(m.GetAction(101), 3u);
}

TEST(KeyMap, FileResults) {
  std::string dir = SettingsScratch("keymap");
  // The last check expects no recorded message box, so those of earlier tests have to go first.
  platform::ClearRecordedBoxes();
  KeyMap m;
  m.Codes()[29] = 18;
  ASSERT_EQ(m.Write(Path("UserData/SVKeyMap.dat")), 0u);
  std::string written = ReadNative(dir + "/UserData/SVKeyMap.dat");
  ASSERT_EQ(written.size(), 132u);
  EXPECT_EQ(written.substr(0, 12), "SVKeyMap" + U32(101));
  EXPECT_EQ(written.substr(12, 4), U32(2));
  // Offset 128 is 12 + 29 * 4, the last slot, which was set to 18 above.
  EXPECT_EQ(written.substr(128, 4), U32(18));

  KeyMap r;
  EXPECT_EQ(r.Read(Path("UserData/SVKeyMap.dat")), 0u);
  EXPECT_EQ(r.Codes(), m.Codes());

  EXPECT_EQ(r.Read(Path("UserData/none.dat")), 1u);

  WriteNative(dir + "/UserData/k.dat", "SVKeyMaq" + FileOf(101, 50).substr(8));
  EXPECT_EQ(r.Read(Path("UserData/k.dat")), 2u);
  WriteNative(dir + "/UserData/k.dat", FileOf(100, 50));
  EXPECT_EQ(r.Read(Path("UserData/k.dat")), 3u);
  EXPECT_EQ(r.Codes(), m.Codes());  // untouched

  // 131 bytes: 29 whole codes are taken, then the cut gives 100.
  WriteNative(dir + "/UserData/k.dat", FileOf(101, 50).substr(0, 131));
  EXPECT_EQ(r.Read(Path("UserData/k.dat")), 100u);
  EXPECT_EQ(r.Codes()[0], 50u);
  EXPECT_EQ(r.Codes()[28], 78u);
  // Slot 29 starts at byte 128 and only three of its bytes are left, so it keeps the 18 of the
  // first read.
  EXPECT_EQ(r.Codes()[29], 18u);
  // Codes outside 1..18 are taken as they stand.
  WriteNative(dir + "/UserData/k.dat", FileOf(101, 500) + "tail");
  // The four extra bytes after the 30 codes do not make the read fail.
  EXPECT_EQ(r.Read(Path("UserData/k.dat")), 0u);
  EXPECT_EQ(r.Codes()[0], 500u);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

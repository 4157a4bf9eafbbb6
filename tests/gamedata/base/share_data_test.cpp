/*
 * Writes share data to a file, reads it back into a second object and compares the two, then
 * damages a good file in five ways to see which code Read gives for each. Time comes from the
 * virtual clock, so the play time totals are exact.
 */
#include <fstream>
#include <iterator>

#include "core/Path.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/game_base_support.h"
#include "platform/Clock.h"

namespace {
class ShareDataTest : public GameBaseTest {};
}  // namespace

TEST_F(ShareDataTest, FirstStartAndRoundTrip) {
  ShareData s;
  s.InitFromTables(nullptr);
  // No file has been written yet; Read still returns 0, as for a good file, and leaves the
  // defaults.
  EXPECT_EQ(s.Read(Path("SVShare.dat")), 0u);
  EXPECT_EQ(s.BootCount, 0u);
  EXPECT_TRUE(s.SeenImages.empty());

  platform::SetVirtualClock(1000);
  s.InitFromTables(nullptr);
  s.IncrementBootCount();
  s.IncrementSaveCount();
  s.SetItemMark("Scenario/a.txt", 3, 9);
  s.SetItemMark("Scenario/a.txt", 3, 9);
  s.ViewedScenes.insert(4);
  s.SeenDefinitions.insert("def");
  s.SaveLoadPage = 7;
  s.GalleryState = {1, 2, 3, 4};
  platform::AdvanceVirtualClock(1000);
  ASSERT_EQ(s.Write(Path("SVShare.dat")), 0);
  EXPECT_EQ(s.PlayTimeTotal, 1000u);
  // Each Write adds only the time since the last one: 1000, then 1000 more, not 1000 + 2000.
  platform::AdvanceVirtualClock(1000);
  ASSERT_EQ(s.Write(Path("SVShare.dat")), 0);
  EXPECT_EQ(s.PlayTimeTotal, 2000u);
  EXPECT_EQ(s.ItemMarks.begin()->second.at(3).size(), 1u);

  ShareData r;
  EXPECT_EQ(r.Read(Path("SVShare.dat")), 0u);
  EXPECT_EQ(r.BootCount, 1u);
  EXPECT_EQ(r.SaveCount, 1u);
  EXPECT_EQ(r.PlayTimeTotal, 2000u);
  EXPECT_TRUE(r.HasItemMark("scenario/a.txt", 3, 9));
  // A mark is found whatever the case or slashes, and by full path as well.
  EXPECT_TRUE(r.HasItemMark(root_ + "Scenario\\a.txt", 3, 9));
  EXPECT_FALSE(r.HasItemMark("scenario/a.txt", 3, 8));
  EXPECT_EQ(r.ViewedScenes, std::set<int32_t>{4});
  EXPECT_TRUE(r.IsDefinitionSeen("def"));
  EXPECT_EQ(r.SaveLoadPage, 7);
  EXPECT_EQ(r.GalleryState[3], 4);

  // Without gallery tables nothing is marked seen.
  r.MarkImageSeen(Path("a.png"));
  EXPECT_FALSE(r.IsImageSeen(Path("a.png")));
}

TEST_F(ShareDataTest, DamageCodes) {
  ShareData s;
  ASSERT_EQ(s.Write(Path("SVShare.dat")), 0);
  const std::string f = Bytes("SVShare.dat");
  EXPECT_EQ(f.substr(0, 8), "SV_SHARE");
  // Every row changes one place in the same good file, so only that check can give the code.
  struct { std::string bytes; uint32_t code; } cases[] = {
      {"SV_SHARX" + f.substr(8), 1},
      {f.substr(0, 8) + std::string("\x67\0\0\0", 4) + f.substr(12), 2},
      {f.substr(0, f.size() - 1), 3},
      {f.substr(0, 21) + std::string(1, static_cast<char>(f[21] ^ 4)) + f.substr(22), 4},
      {f.substr(0, 14), 100},
  };
  for (auto& c : cases) {
    SetBytes("bad.dat", c.bytes);
    ShareData r;
    r.BootCount = 9;
    EXPECT_EQ(r.Read(Path("bad.dat")), c.code);
    EXPECT_EQ(r.BootCount, 0u) << c.code;  // reset before reading
  }
}

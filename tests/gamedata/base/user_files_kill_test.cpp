// A process killed while it saves the player's files leaves each of them
// whole: the old file or the new one, never a torn one.
#include "core/Path.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/game_base_support.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/KeyMap.h"

TEST_F(GameBaseTest, KilledWhileSavingLeavesWholeFiles) {
  ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/UserData'").c_str()), 0);
  for (int round = 0; round < 3; ++round) {
    ForkLoopAndKill(
        [](int i) {
          KeyMap k;
          k.Codes()[0] = static_cast<uint32_t>(i);
          k.Write(Path("UserData\\SVKeyMap.dat"));
          ReadMarks m;
          for (int j = 0; j < 50 + i % 50; ++j) m.Mark({"s.txt", j, "Main", i});
          m.Save(Path("UserData\\SVPass.dat"));
          ShareData s;
          s.BootCount = static_cast<uint32_t>(i);
          s.Write(Path("UserData\\SVShare.dat"));
          PlayData p(false);
          for (int j = 0; j < i % 20; ++j) p.Log.AddTextLine("line");
          p.Save(Path("UserData\\SVPL0001.dat"));
          GameConfig c;
          c.SetMessageSpeed(static_cast<float>(1 + i % 9));
          c.Write(Path("UserData\\SVConfig.ini"));
        },
        150000 + 70000 * round);
    KeyMap k;
    EXPECT_EQ(k.Read(Path("UserData\\SVKeyMap.dat")), 0u);
    ReadMarks m;
    EXPECT_EQ(m.Load(Path("UserData\\SVPass.dat")), 0u);
    ShareData s;
    EXPECT_EQ(s.Read(Path("UserData\\SVShare.dat")), 0u);
    PlayData p(false);
    EXPECT_EQ(p.Load(Path("UserData\\SVPL0001.dat")), 0u);
    GameConfig c;
    EXPECT_EQ(c.Read(Path("UserData\\SVConfig.ini"), nullptr), 0u);
    // Every line of the settings file is whole: its speed is one written.
    EXPECT_GE(c.MessageSpeed(), 1.0f);
  }
}

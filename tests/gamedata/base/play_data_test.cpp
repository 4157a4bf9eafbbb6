/*
 * Writes plays to save slots and reads them back, whole with Load or just the first part with
 * LoadHeader, and checks the codes that both return for damaged, oversized, unreadable and missing
 * files. Play time is checked on a virtual clock that the test moves itself. The last test needs
 * no file: it steps through scenes in memory, where BeginScene pushes a record of the scene being
 * left and the Back methods use those records to restore variables, log and choices. BeginScene
 * has to be called before the new scene is named, or the record would carry the wrong name.
 */
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "core/Path.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/game_base_support.h"
#include "gamedata/settings/UserFile.h"
#include "platform/Clock.h"
#include "script/values/ScriptType.h"
#include "script/values/Variant.h"

namespace {
class PlayDataTest : public GameBaseTest {
 protected:
  // Copies the four bytes because the offset need not be aligned for a uint32_t. They are taken in
  // the byte order of the machine, and the caller must make sure that at + 4 lies within the
  // string.
  static uint32_t U32At(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
  }
};

void SetInt(VariableTable& t, const char* name, int32_t v) { t.Set(name, Variable(TypeSpec(TypeKind::Int), MakeIntValue(v))); }
}  // namespace

TEST_F(PlayDataTest, NewGameSavedAndReloaded) {
  PlayData p(false);
  ASSERT_EQ(p.Save(Path("SVPL0001.dat")), 0);
  PlayData r(false);
  // Filled with values that a new game does not have, so the checks below show that Load replaces
  // the old state and does not add to it.
  r.SaveNumber = 5;
  r.Log.AddBorder();
  ASSERT_EQ(r.Load(Path("SVPL0001.dat")), 0u);
  EXPECT_EQ(r.SaveNumber, -1);
  ASSERT_EQ(r.Thumbnail.Width(), 100);
  ASSERT_EQ(r.Thumbnail.Height(), 75);
  // ASSERT rather than EXPECT, so a wrong picture stops at its first pixel and does not print 7500
  // failures.
  for (int i = 0; i < 100 * 75; ++i) ASSERT_EQ(r.Thumbnail.Pixels()[i], 0u);
  EXPECT_TRUE(r.SceneStack().empty());
  EXPECT_EQ(r.Log.Count(), 0u);
  // The save time is the local time of the save (the headless clock's fixed day).
  EXPECT_EQ(r.SaveTime.Fields.year, 126);

  std::string f = Bytes("SVPL0001.dat");
  EXPECT_EQ(f.substr(0, 8), "SV__PLAY");
  EXPECT_EQ(U32At(f, 8), 100u);
}

TEST_F(PlayDataTest, PlayTimeContinues) {
  platform::SetVirtualClock(10000);
  PlayData p(false);
  p.PlayTime = 5000;
  p.StartTick = 10000;
  platform::AdvanceVirtualClock(2000);
  // Save adds the time run since StartTick to the stored total: 5000 + (12000 - 10000) = 7000.
  ASSERT_EQ(p.Save(Path("s.dat")), 0);
  PlayData r(false);
  ASSERT_EQ(r.Load(Path("s.dat")), 0u);
  EXPECT_EQ(r.PlayTime, 7000u);
  platform::AdvanceVirtualClock(300);
  // For r the count starts at 12000, the tick at which it was loaded: 7000 + 300. Counting from
  // the saved play's start tick again would give 9300.
  EXPECT_EQ(r.GetPlayTime(), 7300u);
}

TEST_F(PlayDataTest, DamageCodesOfBothReaders) {
  PlayData p(false);
  p.State.SetScript("scene");
  p.State.AddItem("choice");
  p.Log.AddTextLine("line");
  p.BeginScene();
  ASSERT_EQ(p.Save(Path("s.dat")), 0);
  const std::string f = Bytes("s.dat");
  const uint32_t len1 = U32At(f, 12);
  // Block 1 starts at byte 20 and its length stands at byte 12, so block 2 begins right behind it.
  // Block 2 has 8 bytes of its own ahead of its data, which is why the cases below flip a bit at
  // block2 + 8.
  const size_t block2 = 20 + len1;
  ASSERT_LT(block2 + 8, f.size());

  // The two codes differ where the damage lies in block 2: LoadHeader does not look that far and
  // returns 0 for a file that Load refuses.
  struct Case { std::string bytes; uint32_t full, header; } cases[] = {
      {"SV__PLAX" + f.substr(8), 1, 1},
      {f.substr(0, 8) + std::string("\x65\0\0\0", 4) + f.substr(12), 2, 2},
      {f.substr(0, 20) + std::string(1, static_cast<char>(f[20] ^ 1)) + f.substr(21), 4, 4},
      {f.substr(0, block2 + 8) + std::string(1, static_cast<char>(f[block2 + 8] ^ 1)) + f.substr(block2 + 9), 5, 0},
      {f.substr(0, block2 + 20), 3, 0},  // cut inside block 2
      {f.substr(0, 10), 100, 100},
      // Block 1 zero bytes long: the whole reader takes block 2's length
      // word for the check; the header reader has nothing to copy or read.
      {f.substr(0, 12) + std::string(8, '\0'), 100, 100},
      {f.substr(0, 12) + std::string(8, '\0') + f.substr(20), 4, 100},
  };
  for (auto& c : cases) {
    SetBytes("bad.dat", c.bytes);
    PlayData r(false);
    EXPECT_EQ(r.Load(Path("bad.dat")), c.full) << c.full;
    EXPECT_EQ(r.LoadHeader(Path("bad.dat")), c.header) << c.full;
  }
  PlayData r(false);
  EXPECT_EQ(r.LoadHeader(Path("s.dat")), 0u);
  std::string item;
  EXPECT_TRUE(r.State.GetItem(0, item));
  EXPECT_EQ(item, "choice");
  // A missing file is no error: it gives 0 just like a good one, so the return value alone does
  // not tell whether a save was there.
  EXPECT_EQ(r.Load(Path("missing.dat")), 0u);
}

TEST_F(PlayDataTest, OversizedThumbnailIsRefused) {
  PlayData p(false);
  // One pixel wider than the 100 x 75 of a new game. Save writes it without complaint; the limit
  // is kept by the two readers.
  p.Thumbnail.CreateFilled(101, 75, 0xFF00FF00u);
  ASSERT_EQ(p.Save(Path("big.dat")), 0);
  PlayData r(false);
  EXPECT_EQ(r.Load(Path("big.dat")), PlayData::kRefused);
  EXPECT_EQ(r.LoadHeader(Path("big.dat")), PlayData::kRefused);
  // Width 0 loads as a thumbnail without pixels.
  p.Thumbnail.Release();
  ASSERT_EQ(p.Save(Path("none.dat")), 0);
  ASSERT_EQ(r.Load(Path("none.dat")), 0u);
  EXPECT_FALSE(r.Thumbnail.IsCreated());
}

// A missing file counts as a fresh slot and gives 0. A file that exists but cannot be opened needs
// its own code, or a player's save would look like an empty slot.
TEST_F(PlayDataTest, UnreadableFileIsNotAFreshSlot) {
  ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/dir.dat'").c_str()), 0);
  SetBytes("locked.dat", "SV__PLAY");
  ASSERT_EQ(std::system(("chmod 000 '" + native_ + "/locked.dat'").c_str()), 0);
  PlayData r(false);
  if (::access((native_ + "/locked.dat").c_str(), R_OK) != 0) {  // root reads everything
    EXPECT_EQ(r.Load(Path("locked.dat")), kUserFileUnreadable);
    EXPECT_EQ(r.LoadHeader(Path("locked.dat")), kUserFileUnreadable);
  }
  std::system(("chmod 644 '" + native_ + "/locked.dat'").c_str());
}

TEST_F(PlayDataTest, SceneStackAndGoingBack) {
  PlayData p(false);
  SetInt(p.Current.Variables, "a", 1);
  // Sets the starting point by hand, as no scene has begun yet: record 1 compares with it, and a
  // is 1 in both.
  p.SceneStart = p.Current;
  // As the episode runner does: the record keeps the state of the scene
  // being left, then the new scene is named.
  p.BeginScene();  // record 1
  p.State.SetScript("s1");
  // One record is not enough to go back: it was made before any scene had a name.
  EXPECT_FALSE(p.CanGoToPreviousScene());
  SetInt(p.Current.Variables, "a", 2);
  p.Log.AddTextLine("one");
  p.BeginScene();  // record 2: a was 1 at the start of s1
  p.State.SetScript("s2");
  EXPECT_TRUE(p.CanGoToPreviousScene());
  EXPECT_EQ(p.SceneStart.LogLength, 1u);
  SetInt(p.Current.Variables, "a", 3);
  p.Log.AddTextLine("two");

  // Returns to the start of s2 without leaving it: "two" goes from the log, "one" stays, and a
  // falls from 3 to 2.
  p.BackToSceneTop();
  EXPECT_EQ(p.Log.Count(), 1u);
  EXPECT_EQ(p.Current.Variables.Find("a")->Value(), MakeIntValue(2));

  // Takes record 2 off the stack and applies it: the name s1, an empty log and a = 1, the state in
  // which s1 began. Record 1 stays.
  p.BackToPreviousScene();
  EXPECT_EQ(p.State.GetSceneName(), "s1");
  EXPECT_EQ(p.Log.Count(), 0u);
  EXPECT_EQ(p.Current.Variables.Find("a")->Value(), MakeIntValue(1));
  EXPECT_EQ(p.SceneStack().size(), 1u);

  // Choices only in the current scene: the last goes, no record is popped.
  p.State.AddItem("c1");
  p.State.AddItem("c2");
  EXPECT_TRUE(p.HasPreviousChoice());
  p.BackToPreviousChoice();
  EXPECT_EQ(p.State.ItemCount(), 1);
  EXPECT_EQ(p.SceneStack().size(), 1u);

  PlayData empty(false);
  empty.Log.AddTextLine("x");
  // With no record to return to, the call changes nothing, and the log keeps its line.
  empty.BackToPreviousScene();
  EXPECT_EQ(empty.Log.Count(), 1u);
}

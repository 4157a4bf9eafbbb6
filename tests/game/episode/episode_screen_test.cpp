// The episode screen under the scene manager: scene screens pushed and
// returned, one adventure screen for consecutive adventure scenes, a
// skippable screen between them, the end to the title, a load resumed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/base/PlayData.h"
#include "gamedata/base/SystemTables.h"
#include "game/episode/AdventureScreens.h"
#include "game/episode/EpisodeScreen.h"
#include "game/screens/SkippableScreen.h"
#include "game/screens/TitleScreen.h"
#include "game/screens/game_screens_support.h"

namespace {

using Log = std::vector<std::string>;

// An adventure screen as far as the runner sees one: class id 14.
class FakeAdventure : public StateScreen {
 public:
  FakeAdventure() : StateScreen(Path("Script/Adventure.txt"), CommandValue("Main")) {}
  int32_t GetClassId() const override { return kAdventureScreenClassId; }
};

class FakeMaker : public AdventureScreenMaker {
 public:
  ScriptScreen* Create(const AdventureSceneRequest& r) override {
    ScreenLog().push_back("adventure " + std::to_string(r.playMode) + " " + r.script.FileName() + " " +
                          r.entry.Name() + (r.animatedEntry ? " fade" : "") + " at " + std::to_string(r.start.position));
    return new FakeAdventure();
  }
  void PlayNext(Scene*, int32_t playMode, const Path& script, const CommandValue& entry) override {
    ScreenLog().push_back("next " + std::to_string(playMode) + " " + script.FileName() + " " + entry.Name());
  }
  void ClearCarriedAuto() override {}
};

class EpisodeScreenTest : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    Script("Adventure.txt", "motion Main() { wait 100000; }\r\n");
    Put("SVScript/SC/Op.txt", "motion Main() { wait 100; }\r\n");
    Put("SVGeneral/Script/Title.txt", "motion Main() { }\r\nmotion Logo() { wait 100000; }\r\n");
    Put("SVScript/SC/Main.txt",
        "scene Main() {\r\n"
        "  [s1]ADV_MSG(script = \"s1.txt\", auto_fade = true);\r\n"
        "  [s2]ADV_QZR(script = \"s2.txt\", call = @Go());\r\n"
        "  [op]QZR(script = \"Op.txt\");\r\n"
        "  [s3]ADV_MSG(script = \"s3.txt\");\r\n"
        "}\r\n");
    WritePacks();
    RegisterAdventureScreenMaker(new FakeMaker());
    GetPlayData().NewGame(nullptr, nullptr);
    GetPlayData().State.Reset();
  }
  void TearDown() override {
    GameScreensTest::TearDown();
    RegisterAdventureScreenMaker(nullptr);
  }
  ScriptScreen* Current() { return dynamic_cast<ScriptScreen*>(manager_.GetCurrentScene()); }
};

TEST_F(EpisodeScreenTest, ScenesPlayInTheirScreensToTheTitle) {
  auto* episode = new EpisodeScreen(Path(EpisodeScreen::kMainEpisode));
  Begin(episode);
  EXPECT_EQ(TakeLog(), (Log{"adventure 2 s1.txt Main fade at 0"}));
  ScriptScreen* adventure = Current();
  ASSERT_EQ(adventure->GetClassId(), kAdventureScreenClassId);
  EXPECT_EQ(GetPlayData().State.GetSceneName(), "s1");

  // The next scene is an adventure scene: the same screen plays it.
  EXPECT_EQ(adventure->ReturnFromSubScreen("AdvEnd"), 2);
  EXPECT_EQ(TakeLog(), (Log{"next 1 s2.txt Go"}));
  EXPECT_EQ(Current(), adventure);
  EXPECT_EQ(GetPlayData().State.GetSceneName(), "s2");

  // A general script between: the adventure screen goes, a skippable one
  // comes, then a new adventure screen.
  EXPECT_EQ(adventure->ReturnFromSubScreen("AdvEnd"), 0);
  ASSERT_NE(dynamic_cast<SkippableScreen*>(Current()), nullptr);
  TakeLog();
  Frame(100);
  EXPECT_EQ(TakeLog(), (Log{"adventure 2 s3.txt Main at 0"}));
  ScriptScreen* second = Current();
  ASSERT_EQ(second->GetClassId(), kAdventureScreenClassId);

  // The end of the list: the title replaces the episode.
  EXPECT_EQ(second->ReturnFromSubScreen("AdvEnd"), 0);
  EXPECT_NE(dynamic_cast<TitleScreen*>(Current()), nullptr);
  EXPECT_EQ(manager_.GetSceneCount(), 1);
}

TEST_F(EpisodeScreenTest, ALoadDuringTheEpisodeResumesTheLoadedScene) {
  Begin(new EpisodeScreen(Path(EpisodeScreen::kMainEpisode)));
  ScriptScreen* adventure = Current();
  const size_t records = GetPlayData().SceneStack().size();
  TakeLog();
  // What a load left in the live play: scene s2 at its position 9.
  GetPlayData().State.SetScript("s2");
  GetPlayData().State.SetPosition(9);
  EXPECT_EQ(adventure->ReturnFromSubScreen("Load"), 0);
  EXPECT_EQ(TakeLog(), (Log{"adventure 1 s2.txt Go at 9"}));
  EXPECT_EQ(GetPlayData().SceneStack().size(), records);  // not recorded again
}

TEST_F(EpisodeScreenTest, AGameScreenAloneStartsTheLoadedGameInANewEpisode) {
  auto* title = new TitleScreen();
  Begin(title);
  GetPlayData().State.SetScript("s3");
  title->StartGame();
  EXPECT_EQ(TakeLog(), (Log{"adventure 2 s3.txt Main at 0"}));
  EXPECT_EQ(manager_.GetSceneCount(), 2);  // the episode and its adventure screen
}

}  // namespace

// The title screen: the opening's three stages, the skip rule with the
// title-reached flag and "NoSkip", Ctrl, the menu's orders and the
// returns from the sub-screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SceneManager.h"
#include "gamedata/base/GameScreen.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ShareData.h"
#include "game/episode/EpisodeScreen.h"
#include "game/screens/ConfigScreen.h"
#include "game/screens/TitleScreen.h"
#include "game_screens_support.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

namespace {

namespace msg = platform::msg;
using Log = std::vector<std::string>;

WParam Wheel(int32_t delta) { return static_cast<WParam>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16; }

std::string Tell(const char* block, const char* body = "") {
  return std::string("motion ") + block + "() { " + body + "Request(to = \"Tell\", order = @" + block + "()); }\r\n";
}

class TitleScreenTest : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    platform::SetVirtualKeyDown(platform::vk::Control, false);
    std::string title = "motion Main() { }\r\n";
    for (const char* stage : {"Logo", "Demo", "TitleLong"}) title += Tell(stage, "wait 1000; ");
    title += "motion TitleMain() { Request(to = \"Tell\", order = @TitleMain()); wait 100000; }\r\n";
    for (const char* block : {"SkipLogo", "SkipDemo", "SkipReady", "NewGame", "Load", "Gallery", "Config", "Exit",
                              "ReturnLoad", "ReturnGallery", "ReturnConfig"}) {
      title += Tell(block);
    }
    Put("SVGeneral/Script/Title.txt", title);
    Put("SVGeneral/Script/Config.txt", "motion Main() { }\r\nmotion Enter() { }\r\nmotion Exit() { }\r\n");
  }
  void TearDown() override {
    platform::SetVirtualKeyDown(platform::vk::Control, false);
    GameScreensTest::TearDown();
  }
  // titleReached: what the share data says of earlier runs.
  TitleScreen* Start(bool titleReached = false) {
    WritePacks();  // the first game screen reads the game's tables and share data when it is made
    auto* title = new TitleScreen();
    GetShareData().IsTitleReached = titleReached ? 1 : 0;
    AttachProbes(*title, {"Tell"});
    Begin(title);
    return title;
  }
  int32_t Send(ScriptScreen* s, uint32_t message, WParam wParam = 0) { return s->OnMessage(nullptr, message, wParam, 0); }
};

TEST_F(TitleScreenTest, TheFirstRunPlaysTheWholeOpening) {
  TitleScreen* title = Start();
  EXPECT_EQ(title->GetState(), TitleScreen::kStateLogo);
  EXPECT_TRUE(title->SkipAllowed());
  // Input is taken and skips nothing before the menu was ever reached.
  for (uint32_t m : {msg::LButtonDown, msg::RButtonDown, msg::MButtonDown}) EXPECT_EQ(Send(title, m), 1);
  EXPECT_EQ(Send(title, msg::KeyFirstPress, 'Z'), 1);
  EXPECT_EQ(Send(title, msg::MouseWheel, Wheel(60)), 1);  // less than a notch: taken all the same
  EXPECT_EQ(Send(title, msg::KeyRepeat, 'Z'), 0);
  Frame(999);
  EXPECT_EQ(title->GetState(), TitleScreen::kStateLogo);
  Frame(1);
  Frame(1);  // the logo's end is seen by the next update
  EXPECT_EQ(title->GetState(), TitleScreen::kStateDemo);
  for (int i = 0; i < 4; ++i) Frame(1000);
  EXPECT_EQ(title->GetState(), TitleScreen::kStateMenu);
  EXPECT_EQ(TakeLog(), (Log{"Tell <- Logo", "Tell <- Demo", "Tell <- TitleLong", "Tell <- TitleMain"}));
  EXPECT_EQ(GetShareData().IsTitleReached, 1);
  // In the menu input is left to the menu's buttons.
  EXPECT_EQ(Send(title, msg::LButtonDown), 0);
}

TEST_F(TitleScreenTest, OnceTheMenuWasReachedInputSkipsEachStage) {
  TitleScreen* title = Start(true);  // an earlier run got there
  EXPECT_EQ(Send(title, msg::LButtonDown), 1);
  EXPECT_EQ(title->GetState(), TitleScreen::kStateDemo);
  EXPECT_EQ(Send(title, msg::MouseWheel, Wheel(-120)), 1);
  EXPECT_EQ(title->GetState(), TitleScreen::kStateTitleLong);
  EXPECT_EQ(Send(title, msg::KeyFirstPress, platform::vk::Control), 1);  // Ctrl never skips
  EXPECT_EQ(title->GetState(), TitleScreen::kStateTitleLong);
  EXPECT_EQ(Send(title, msg::KeyFirstPress, 'Z'), 1);
  EXPECT_EQ(title->GetState(), TitleScreen::kStateMenu);
  // Each stage tells only at its end: skipped, it never does.
  EXPECT_EQ(TakeLog(), (Log{"Tell <- SkipLogo", "Tell <- SkipDemo", "Tell <- SkipReady", "Tell <- TitleMain"}));
}

TEST_F(TitleScreenTest, TheReachedMenuSkipsAlsoInTheNextRun) {
  TitleScreen* title = Start();
  for (int i = 0; i < 5; ++i) Frame(1000);
  ASSERT_EQ(title->GetState(), TitleScreen::kStateMenu);
  manager_.Shutdown();  // the last game screen writes the share data
  // The next run of the program.
  GameScreen::ResetForTesting();
  GetShareData().InitFromTables(nullptr);
  EXPECT_EQ(GetShareData().IsTitleReached, 0);
  SceneManager next;
  auto* again = new TitleScreen();  // reads UserData/SVShare.dat
  next.Start(again);
  EXPECT_EQ(again->OnMessage(nullptr, msg::LButtonDown, 0, 0), 1);
  EXPECT_EQ(again->GetState(), TitleScreen::kStateDemo);
  next.Shutdown();
}

TEST_F(TitleScreenTest, NoSkipKeepsTheOpeningUntilTheNextActivation) {
  TitleScreen* title = Start(true);
  title->OnEvent(CommandValue("NoSkip"));
  EXPECT_EQ(Send(title, msg::LButtonDown), 1);
  EXPECT_EQ(title->GetState(), TitleScreen::kStateLogo);
  EXPECT_FALSE(title->SkipAllowed());
}

TEST_F(TitleScreenTest, CtrlRunsTheOpeningFasterButNotTheMenu) {
  TitleScreen* title = Start();
  platform::SetVirtualKeyDown(platform::vk::Control, true);
  Frame(32);  // 1024 ms: the logo ends
  Frame(1);
  EXPECT_EQ(title->GetState(), TitleScreen::kStateDemo);
  TakeLog();
}

TEST_F(TitleScreenTest, MenuOrdersRunTheirBlocksAndScreens) {
  TitleScreen* title = Start(true);
  for (int i = 0; i < 3; ++i) Send(title, msg::LButtonDown);
  ASSERT_EQ(title->GetState(), TitleScreen::kStateMenu);
  TakeLog();

  // Config: the settings screen over the title, then the menu again.
  title->OnEvent(CommandValue("Config"));
  EXPECT_EQ(title->GetState(), TitleScreen::kStateConfig);
  auto* config = dynamic_cast<ConfigScreen*>(manager_.GetCurrentScene());
  ASSERT_NE(config, nullptr);
  config->OnEvent(CommandValue("Exit"));
  EXPECT_EQ(title->GetState(), TitleScreen::kStateMenu);
  EXPECT_EQ(TakeLog(), (Log{"Tell <- Config", "Tell <- ReturnConfig", "Tell <- TitleMain"}));
  Frame(17);

  // No gallery in this program: the menu comes back at once.
  title->OnEvent(CommandValue("Gallery"));
  EXPECT_EQ(title->GetState(), TitleScreen::kStateMenu);
  EXPECT_EQ(TakeLog(), (Log{"Tell <- Gallery", "Tell <- ReturnGallery", "Tell <- TitleMain"}));

  // Other orders do nothing in the menu; menu orders nothing in the opening.
  title->OnEvent(CommandValue("Next"));
  EXPECT_TRUE(TakeLog().empty());

  // A new game: the live play starts anew and the episode replaces the
  // title (an episode without scenes goes back to a new title).
  Put("SVScript/SC/Main.txt", "scene Main() { }\r\n");
  WritePacks();
  GetPlayData().State.SetScript("old");
  title->OnEvent(CommandValue("NewGame"));
  EXPECT_EQ(GetPlayData().State.GetSceneName(), "");
  auto* next = dynamic_cast<TitleScreen*>(manager_.GetCurrentScene());
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, title);
  EXPECT_EQ(next->GetState(), TitleScreen::kStateLogo);
}

}  // namespace

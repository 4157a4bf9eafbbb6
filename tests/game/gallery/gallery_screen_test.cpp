// The gallery on a UI script whose decors report what reaches them: the
// lists from the tables, conditions and seen sets, the completion rule, the
// stored mode and pages repaired, modes, pages and panel places, the New
// marks, the wheel and the leave keys, the picture viewer with the shared
// "List" and "HideCG", and leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decor/Button.h"
#include "decor/ObjectBase.h"
#include "gamedata/base/ShareData.h"
#include "game/gallery/CGViewScreen.h"
#include "game/gallery/GalleryScreen.h"
#include "game/gallery/gallery_screen_fixture_support.h"
#include "game/screens/TitleScreen.h"
#include "game/screens/game_screens_support.h"
#include "platform/WindowMessages.h"

namespace {

namespace msg = platform::msg;
namespace vk = platform::vk;
using Log = std::vector<std::string>;

TEST(GalleryRules, PercentAndPageCount) {
  struct Case {
    int32_t unlocked, count, percent;
  };
  const Case cases[] = {{0, 0, 100}, {1, 300, 1}, {3, 300, 1}, {4, 300, 1}, {5, 300, 1},  {6, 300, 2},
                        {299, 300, 99}, {300, 300, 100}, {0, 5, 0}, {2, 3, 66}, {1, 1, 100}, {150, 300, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(GalleryPercent(c.unlocked, c.count), c.percent) << c.unlocked << " of " << c.count;
  }
  EXPECT_EQ(GalleryPageCount(0, 24), 0);
  EXPECT_EQ(GalleryPageCount(1, 24), 1);
  EXPECT_EQ(GalleryPageCount(24, 24), 1);
  EXPECT_EQ(GalleryPageCount(25, 24), 2);
  EXPECT_EQ(GalleryPageCount(13, 12), 2);
}

class GalleryScreenTest : public GalleryFixture {};

TEST_F(GalleryScreenTest, TheListsFollowTheTablesTheConditionsAndTheSeenSets) {
  TestGallery* g = Open([] {
    GetShareData().MarkImageSeen(Path("SVSystem\\cg.png"));
    GetShareData().MarkMusicHeard("Theme");
  });
  ASSERT_EQ(g->GraphicsItems().size(), 30u);
  ASSERT_EQ(g->MusicItems().size(), 16u);
  ASSERT_EQ(g->SceneItems().size(), 3u);
  // Group 0: its file was seen; group 1: the definition was not; group 2:
  // its condition is false ($Cleared is 0), but a later entry's file was
  // seen, and it offers both pictures.
  EXPECT_TRUE(g->GraphicsItems()[0]->unlocked);
  EXPECT_FALSE(g->GraphicsItems()[1]->unlocked);
  EXPECT_TRUE(g->GraphicsItems()[2]->unlocked);
  ASSERT_EQ(g->GraphicsItems()[2]->images.size(), 2u);
  EXPECT_EQ(g->GraphicsItems()[2]->images[0].LowerString(), Path("SVSystem\\cg2.png").LowerString());
  EXPECT_EQ(g->GraphicsItems()[2]->images[1].LowerString(), Path("SVSystem\\cg.png").LowerString());
  // The definition's picture.
  ASSERT_EQ(g->GraphicsItems()[1]->images.size(), 1u);
  EXPECT_EQ(g->GraphicsItems()[1]->images[0].LowerString(), Path("SVSystem\\sky.png").LowerString());
  EXPECT_EQ(g->UnlockedGraphics(), 2);
  // Music: conditions, and a Music table name heard, whose file comes from
  // the table.
  EXPECT_TRUE(g->MusicItems()[0]->unlocked);
  EXPECT_FALSE(g->MusicItems()[1]->unlocked);
  EXPECT_TRUE(g->MusicItems()[2]->unlocked);
  EXPECT_EQ(g->MusicItems()[2]->file.LowerString(), Path("BGM\\theme.wav").LowerString());
  EXPECT_EQ(g->UnlockedMusic(), 14);
  // Scenes: conditions only.
  EXPECT_TRUE(g->SceneItems()[0]->unlocked);
  EXPECT_FALSE(g->SceneItems()[1]->unlocked);
  EXPECT_EQ(g->SceneItems()[1]->kind, 2);
  EXPECT_EQ(g->UnlockedScenes(), 2);
  EXPECT_EQ(GalleryScreen::PageCount(0), 2);
  EXPECT_EQ(GalleryScreen::PageCount(1), 2);
  EXPECT_EQ(GalleryScreen::PageCount(2), 1);
}

TEST_F(GalleryScreenTest, ActivationShowsTheStoredModeAndPageWithRateAndPanels) {
  TestGallery* g = Open([] {
    GetShareData().MarkImageSeen(Path("SVSystem\\cg.png"));
    GetShareData().ViewedGraphics.insert(0);
  });
  const Log log = TakeLog();
  EXPECT_TRUE(Has(log, "order:Rate now=2 percent=6 total=30"));
  EXPECT_TRUE(Has(log, "order:Action name=ModeGraphics page=2"));
  EXPECT_TRUE(Has(log, "order:Word who=Page/1 word=ButtonPressLock"));
  EXPECT_TRUE(Has(log, "order:Action name=ShowPage_Graphics"));
  // Opened once: no New mark; unlocked and never opened: the mark.
  EXPECT_TRUE(Has(log, "order:NewMark number=0 shown=false"));
  EXPECT_TRUE(Has(log, "order:NewMark number=2 shown=true"));
  EXPECT_EQ(g->GetState(), GalleryScreen::kStateGraphics);
  // 24 panels, 6 x 4, row by row: unlocked ones are buttons of the focus
  // group "Graphics", locked ones plain objects.
  for (int32_t k = 0; k < 24; ++k) {
    Decor* p = g->Stage().FindChild("List/Panel" + std::to_string(k));
    ASSERT_NE(p, nullptr) << k;
    double x = 0, y = 0;
    p->GetPosition(x, y);
    EXPECT_EQ(x, 100 + 120 * (k % 6)) << k;
    EXPECT_EQ(y, 174 + 88 * (k / 6)) << k;
  }
  auto* unlocked = dynamic_cast<Button*>(g->Stage().FindChild("List/Panel2"));
  ASSERT_NE(unlocked, nullptr);
  EXPECT_EQ(unlocked->GetGroupsField(), "Graphics");
  EXPECT_EQ(dynamic_cast<Button*>(g->Stage().FindChild("List/Panel1")), nullptr);
  EXPECT_NE(dynamic_cast<ObjectBase*>(g->Stage().FindChild("List/Panel1")), nullptr);
  EXPECT_EQ(g->Stage().FindChild("List/Panel24"), nullptr);
  // The last page shows only the items there are.
  g->ShowPage(2);
  EXPECT_NE(g->Stage().FindChild("List/Panel29"), nullptr);
  EXPECT_EQ(g->Stage().FindChild("List/Panel30"), nullptr);
  EXPECT_EQ(g->Stage().FindChild("List/Panel23"), nullptr);
  EXPECT_EQ(GalleryScreen::CurrentPage(0), 2);
  EXPECT_EQ(GetShareData().GalleryState[1], 2);
}

TEST_F(GalleryScreenTest, AStoredModeOrPageOutOfRangeFallsBackToTheFirst) {
  TestGallery* g = Open([] { GetShareData().GalleryState = {7, 5, 2, -3}; });
  EXPECT_EQ(GetShareData().GalleryState[0], 0);
  EXPECT_EQ(GetShareData().GalleryState[1], 1);  // 2 graphics pages
  EXPECT_EQ(GetShareData().GalleryState[2], 2);  // the music page 2 exists
  EXPECT_EQ(GetShareData().GalleryState[3], 1);
  EXPECT_EQ(g->GetState(), GalleryScreen::kStateGraphics);
  // A stored music mode opens the music mode at its stored page.
  TestGallery* m = Open([] { GetShareData().GalleryState = {1, 1, 2, 1}; });
  EXPECT_EQ(m->GetState(), GalleryScreen::kStateMusic);
  double x = 0, y = 0;
  // Music panels: two columns of six, filled column by column; page 2
  // holds items 12 to 15.
  m->Stage().FindChild("List/Panel12")->GetPosition(x, y);
  EXPECT_EQ(x, 218);
  EXPECT_EQ(y, 158);
  m->Stage().FindChild("List/Panel15")->GetPosition(x, y);
  EXPECT_EQ(x, 218);
  EXPECT_EQ(y, 158 + 59 * 3);
  m->ShowPage(1);
  m->Stage().FindChild("List/Panel7")->GetPosition(x, y);
  EXPECT_EQ(x, 218 + 365);
  EXPECT_EQ(y, 158 + 59);
}

TEST_F(GalleryScreenTest, TheModeOrderShowsAModeAndTheShownModeOnlyItsPage) {
  TestGallery* g = Open();
  TakeLog();
  CommandValue music("Mode");
  music.AddString("kind", "Music");
  g->OnEvent(music);
  Log log = TakeLog();
  EXPECT_TRUE(Has(log, "order:Action name=ModeMusic page=2"));
  EXPECT_EQ(g->GetState(), GalleryScreen::kStateMusic);
  EXPECT_EQ(GalleryScreen::CurrentMode(), 1);
  g->OnEvent(music);
  log = TakeLog();
  EXPECT_FALSE(Has(log, "order:Action name=ModeMusic page=2"));
  EXPECT_TRUE(Has(log, "order:Action name=ShowPage_Music"));
  // An unknown kind is the graphics mode.
  CommandValue other("Mode");
  other.AddString("kind", "Movies");
  g->OnEvent(other);
  EXPECT_EQ(g->GetState(), GalleryScreen::kStateGraphics);
  // Page and Panel without a number do nothing.
  g->OnEvent(CommandValue("Page"));
  g->OnEvent(CommandValue("Panel"));
  EXPECT_EQ(manager_.GetCurrentScene(), g);
}

TEST_F(GalleryScreenTest, TheWheelTurnsPagesChangesModesAndLeavesAfterFourTurns) {
  TestGallery* g = Open();
  TakeLog();
  // Graphics page 1 of 2, away from the player: counted, "Exit" at four.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendTo(*g, msg::MouseWheel, Wheel(1)), 1);
  EXPECT_FALSE(Has(TakeLog(), "order:Word who=Exit word=ButtonDown"));
  EXPECT_EQ(g->WheelCount(), 3);
  // A page turn in between starts the count again.
  g->ShowPage(1);
  for (int i = 0; i < 3; ++i) SendTo(*g, msg::MouseWheel, Wheel(1));
  EXPECT_FALSE(Has(TakeLog(), "order:Word who=Exit word=ButtonDown"));
  SendTo(*g, msg::MouseWheel, Wheel(1));
  EXPECT_TRUE(Has(TakeLog(), "order:Word who=Exit word=ButtonDown"));
  // Toward the player on page 1: the next page's button.
  g->ShowPage(1);
  SendTo(*g, msg::MouseWheel, Wheel(-1));
  EXPECT_TRUE(Has(TakeLog(), "order:Word who=Page/2 word=ButtonDown"));
  // On the last page: the next mode's button; with Shift from any page.
  g->ShowPage(2);
  TakeLog();
  SendTo(*g, msg::MouseWheel, Wheel(-1));
  EXPECT_TRUE(Has(TakeLog(), "order:Word who=Mode/Music word=ButtonPush"));
  g->ShowPage(1);
  {
    HeldKey shift(vk::Shift);
    SendTo(*g, msg::MouseWheel, Wheel(-1));
  }
  EXPECT_TRUE(Has(TakeLog(), "order:Word who=Mode/Music word=ButtonPush"));
  // Away on page 2: the previous page.
  g->ShowPage(2);
  TakeLog();
  SendTo(*g, msg::MouseWheel, Wheel(1));
  EXPECT_TRUE(Has(TakeLog(), "order:Word who=Page/1 word=ButtonDown"));
  // The scene mode (one page): away goes to the music mode, toward counts.
  g->ShowMode(2);
  TakeLog();
  SendTo(*g, msg::MouseWheel, Wheel(1));
  EXPECT_TRUE(Has(TakeLog(), "order:Word who=Mode/Music word=ButtonPush"));
  for (int i = 0; i < 4; ++i) SendTo(*g, msg::MouseWheel, Wheel(-1));
  EXPECT_TRUE(Has(TakeLog(), "order:Word who=Exit word=ButtonDown"));
}

TEST_F(GalleryScreenTest, AModeWithoutItemsShowsFullCompletionAndAimsAtPageZero) {
  empty_ = true;
  TestGallery* g = Open();
  EXPECT_TRUE(Has(TakeLog(), "order:Rate now=0 percent=100 total=0"));
  EXPECT_EQ(GalleryScreen::PageCount(0), 0);
  EXPECT_EQ(GalleryScreen::CurrentPage(0), 1);
  EXPECT_EQ(g->Stage().FindChild("List/Panel0"), nullptr);
  SendTo(*g, msg::MouseWheel, Wheel(-1));
  EXPECT_TRUE(Has(TakeLog(), "order:Word who=Page/0 word=ButtonDown"));
  {
    HeldKey shift(vk::Shift);
    SendTo(*g, msg::MouseWheel, Wheel(-1));
  }
  EXPECT_TRUE(Has(TakeLog(), "order:Word who=Mode/Music word=ButtonPush"));
}

TEST_F(GalleryScreenTest, AGraphicsEntryNamingADefinitionWithoutAPictureIsFatal) {
  extraObjects_ = "color Black { }\r\n";
  extraGraphics_ = "\"t.png\", \"Black\"\r\n";
  EXPECT_TRUE(Fails([&] { Open(); }));
  ExpectBoxes({{"Internal Error", kSourceGallery, kLineGalleryDefinition}});
}

TEST_F(GalleryScreenTest, TheRightButtonAndTheLeaveKeysPressExitAndExitLeaves) {
  TestGallery* g = Open();
  TakeLog();
  EXPECT_EQ(SendTo(*g, msg::RButtonDown), 1);
  EXPECT_EQ(Press(*g, vk::Escape), 1);
  EXPECT_EQ(Press(*g, vk::F1 + 11), 1);
  EXPECT_EQ(Press(*g, vk::Return), 0);
  const Log log = TakeLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "order:Word who=Exit word=ButtonPush"), 3);
  g->OnEvent(CommandValue("Exit"));
  EXPECT_TRUE(Has(TakeLog(), "order:Action name=Exit"));
  EXPECT_EQ(g->GetState(), 1);
  // Ctrl runs the leaving block 32 times faster: 320 ms in 10.
  {
    HeldKey ctrl(vk::Control);
    Frame(9);
    EXPECT_EQ(manager_.GetCurrentScene(), g);
    Frame(1);
  }
  EXPECT_TRUE(Has(TakeLog(), "return:"));
  EXPECT_EQ(manager_.GetCurrentScene(), lower_);
}

TEST_F(GalleryScreenTest, AGraphicsPanelOpensTheViewerWithTheListAndComesBackThroughHideCG) {
  TestGallery* g = Open([] { GetShareData().MarkImageSeen(Path("SVSystem\\cg.png")); });
  TakeLog();
  Decor* list = g->Stage().FindChild("List");
  // A locked item opens nothing.
  g->OnEvent(Panel(1));
  EXPECT_EQ(manager_.GetCurrentScene(), g);
  g->OnEvent(Panel(2));
  EXPECT_TRUE(Has(TakeLog(), "order:NewMark number=2 shown=false"));
  EXPECT_EQ(GetShareData().ViewedGraphics.count(2), 1u);
  auto* viewer = dynamic_cast<CGViewScreen*>(manager_.GetCurrentScene());
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->Wraps());
  ASSERT_EQ(viewer->Images().size(), 2u);
  EXPECT_EQ(viewer->Stage().FindChild("Front/List"), list);
  EXPECT_EQ(g->Stage().FindChild("List"), nullptr);
  // Leaving the viewer brings the list back and runs "HideCG".
  SendTo(*viewer, msg::RButtonDown);
  for (int i = 0; i < 3; ++i) Frame(17);
  EXPECT_EQ(manager_.GetCurrentScene(), g);
  EXPECT_EQ(g->Stage().FindChild("List"), list);
  EXPECT_TRUE(Has(TakeLog(), "order:Action name=HideCG number=2"));
  EXPECT_EQ(g->LastOpenedGraphics(), 2);
}

}  // namespace

namespace {

TEST_F(GalleryScreenTest, TheTitlesGalleryOrderOpensTheGalleryAndExitReturnsThroughReturnGallery) {
  RegisterGalleryScreen([]() -> ScriptScreen* { return new TestGallery(); });
  std::string title = "motion Main() { }\r\nmotion TitleMain() { wait 100000; }\r\n";
  for (const char* block : {"Logo", "Demo", "TitleLong", "SkipLogo", "SkipDemo", "SkipReady", "Gallery",
                            "ReturnGallery"}) {
    title += std::string("motion ") + block + "() { Request(to = \"Tell\", order = @" + block + "()); }\r\n";
  }
  Put("SVGeneral/Script/Title.txt", title);
  // The gallery's fixture game, written by a first gallery that is closed
  // at once.
  Open()->OnEvent(CommandValue("Exit"));
  Frame(320);
  GetShareData().IsTitleReached = 1;
  auto* t = new TitleScreen();
  ASSERT_EQ(lower_->CallSubScreen(t), 0);
  AttachProbes(*t, {"Tell"});
  for (int i = 0; i < 3; ++i) SendTo(*t, msg::LButtonDown);
  ASSERT_EQ(t->GetState(), TitleScreen::kStateMenu);
  TakeLog();
  t->OnEvent(CommandValue("Gallery"));
  auto* g = dynamic_cast<TestGallery*>(manager_.GetCurrentScene());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(t->GetState(), TitleScreen::kStateGallery);
  g->OnEvent(CommandValue("Exit"));
  Frame(320);
  EXPECT_EQ(manager_.GetCurrentScene(), t);
  EXPECT_TRUE(Has(TakeLog(), "Tell <- ReturnGallery"));
  EXPECT_EQ(t->GetState(), TitleScreen::kStateMenu);
  RegisterGalleryScreen(nullptr);
}

}  // namespace

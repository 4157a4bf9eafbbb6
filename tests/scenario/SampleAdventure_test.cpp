// The sample game's layer scripts as the build packs them, played by the
// two controllers: the Menu layer's controls, dialog and menu, the wait icon
// of a scripted scene, the message window of a scenario and its page wait.
#include "AdventureTestSupport.h"
#include "decors/DecorCreateCommands.h"
#include "text/FontDefinitions.h"
#include "text/TextStyle.h"

namespace {

class SampleAdventureTest : public AdventureFixture {
 protected:
  void SetUp() override {
    AdventureFixture::SetUp();
    UseSampleGame();
    if (HasFatalFailure()) return;
  }
  Decor* Find(const std::string& path) { return Screen().Stage().Root().FindChild(path); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Screen().Stage().Frame(17);
  }
};

TEST_F(SampleAdventureTest, TheMenuLayerHasItsControlsDialogAndMenu) {
  std::unique_ptr<AdventurePlayMode> controller(CreateAdventurePlayMode(2, &Screen()));
  controller->Start(Path("SVScript/SC/Story01.txt"), CommandValue());
  Frames(2);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  for (const char* path : {"Menu/Control", "Menu/Control/Auto", "Menu/Control/Skip", "Menu/Control/System",
                           "Menu/Menu/Items", "Menu/Menu/Items/EndMenu", "Menu/Caution/Back/Yes",
                           "Menu/Caution/Back/No"})
    EXPECT_NE(Find(path), nullptr) << path;
  int items = 0;
  for (const auto& [name, child] : Find("Menu/Menu/Items")->ChildrenByName()) items += child->GetTypeId() == 3011;
  EXPECT_EQ(items, 11);  // the ten commands and "EndMenu"
}

TEST_F(SampleAdventureTest, TheStoryShowsItsWindowAndWaitsAtItsEndUnlessItSkips) {
  std::unique_ptr<AdventurePlayMode> controller(CreateAdventurePlayMode(2, &Screen()));
  controller->Start(Path("SVScript/SC/Story01.txt"), CommandValue());
  Frames(1);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  for (const char* path : {"Game/Space", "Game/Message/Name", "Game/Wait"}) EXPECT_NE(Find(path), nullptr) << path;
  ASSERT_NE(Find("Game/Message/Text"), nullptr);
  EXPECT_EQ(Find("Game/Message/Text")->GetTypeId(), 3002);
  auto* game = static_cast<ScenarioMessageObject*>(Screen().GetGameLayer());
  Frames(1100);  // six pages of 3000 ms
  EXPECT_EQ(game->CurrentPage(), 6);
  EXPECT_TRUE(game->IsWaitingForKey());

  // Skipping, the page wait of the next file does not hold.
  Screen().state = kAdvStateSkip;
  game->ChangeScript(Path("SVScript/SC/Story01.txt"), CommandValue(), false);
  Frames(1100);
  EXPECT_TRUE(game->Thread().IsHalted());
}

TEST_F(SampleAdventureTest, TheScriptedSceneTypesItsTextAndGetsOneWaitIcon) {
  std::unique_ptr<AdventurePlayMode> controller(CreateAdventurePlayMode(1, &Screen()));
  controller->Start(Path("SVScript/SC/Scene01.txt"), CommandValue("Main"));
  Frames(2);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  ASSERT_NE(Find("Menu/Wait/S"), nullptr);
  ASSERT_NE(Find("Game/Text"), nullptr);
  EXPECT_EQ(Find("Game/Text")->GetTypeId(), 1005);
  // The text types first, then the key wait.
  ASSERT_NE(Screen().GetGameLayer()->GetCurrentNode(), nullptr);
  EXPECT_EQ(Screen().GetGameLayer()->GetCurrentNode()->ClassId(), kWaitDecorNodeId);
  Frames(400);
  EXPECT_TRUE(Screen().GetGameLayer()->IsWaitingForKey());
  controller->ShowWaitIcon(true);
  double x = 0, y = 0;
  Find("Menu/Wait")->GetPosition(x, y);
  EXPECT_EQ(x, 744.0);
  EXPECT_EQ(y, 500.0);
}

}  // namespace

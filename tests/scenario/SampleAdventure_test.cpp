// The sample game's layer scripts as the build packs them, played by the
// two controllers: the Menu layer's controls, dialog and menu, the wait icon
// of a scripted scene, the message window of a scenario and its page wait,
// and two scenes in a row on one story layer.
#include "AdventureTestSupport.h"
#include "core/File.h"
#include "decors/DecorCreateCommands.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/SystemTables.h"
#include "graphics/PixelBuffer.h"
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

// Two scenes in a row on one story layer, as the episode runner plays them
// on one adventure screen: the first fades its background in where none
// stood, places a character, plays the sample's opening inside the scene
// (its block "Interlude") and resets; the second places its own background
// and character. Each shows its own pictures: the backgrounds are the
// fixture's colours, the characters the sample's pictures as
// sample/tools/pictures.sh draws them (320x520, standing on their bottom
// edge at y 600 at "左" 200 and "右" 600 (Object.txt), their clothes a
// polygon from y 250 of the picture, #c05070 for 遥 and #3060a0 for 湊),
// read above the message window (from y 412).
class SampleScenesInARowTest : public SampleAdventureTest {
 protected:
  void SetUp() override {
    SampleAdventureTest::SetUp();
    if (HasFatalFailure()) return;
    // The sample's tables without its variables and gallery lists, which
    // the scenes do not use (their conditions need a game screen).
    Files tables;
    for (const char* name : {"Object.txt", "Char.txt", "Style.txt", "Voice.txt", "MessageBack.txt", "Episode.txt",
                             "Sound.txt", "Music.txt", "TalkEffect.txt"}) {
      std::vector<uint8_t> bytes;
      ASSERT_EQ(ReadFileBytes(Path((std::string("SVSystem/") + name).c_str()), bytes, false), 0) << name;
      tables.push_back({name, std::string(bytes.begin(), bytes.end())});
    }
    for (const char* name : {"Data.txt", "GalleryGraphics.txt", "GalleryMusic.txt", "GalleryScene.txt"})
      tables.push_back({name, "// none\r\n"});
    WritePack("SVSystem", tables);
    ObjectDefinitions::Instance().Load(Path("SVSystem/Object.txt"));
    SystemTables::Instance().Load(nullptr, nullptr, &ObjectDefinitions::Instance(), nullptr, nullptr);
  }
  void TearDown() override {
    ObjectDefinitions::Instance().Clear();
    SystemTables::Instance().Clear();
    SampleAdventureTest::TearDown();
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    PixelBuffer frame;
    Screen().Stage().RenderFull(frame);
    return frame.GetPixel(x, y);
  }
};

TEST_F(SampleScenesInARowTest, EachSceneShowsItsOwnBackgroundAndCharacters) {
  WriteScenes({{"First.txt", CrLfLines({"@action", "-back obj=#204060, time=200",
                                        "@char name=\"遥\", obj=\"普通\", x=\"左\", y=\"立ち\", time=0",
                                        "@wait time=1000",
                                        "@qzr script=\"../SVScript/SC/Opening.txt\", at=@Interlude()",
                                        "@reset time=0"})},
               {"Second.txt", CrLfLines({"@back obj=#40a040, time=0",
                                         "@char name=\"湊\", obj=\"普通\", x=\"右\", y=\"立ち\", time=0",
                                         "@wait time=1000"})}});
  std::unique_ptr<AdventurePlayMode> controller(CreateAdventurePlayMode(2, &Screen()));
  controller->Start(Path("SC/First.txt"), CommandValue());
  auto* game = static_cast<ScenarioMessageObject*>(Screen().GetGameLayer());
  Frames(30);  // half a second: the background has faded in
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  EXPECT_EQ(Pixel(400, 200), 0xFF204060u);
  EXPECT_EQ(Pixel(200, 380), 0xFFC05070u);  // 遥
  // The opening plays over the scene (about 5.3 s), then the reset: the
  // scene waits at its end on black.
  Frames(600);
  ASSERT_TRUE(game->IsWaitingForKey());
  EXPECT_EQ(Pixel(400, 200), 0xFF000000u);
  EXPECT_EQ(Pixel(200, 380), 0xFF000000u);

  game->ChangeScript(Path("SC/Second.txt"), CommandValue(), false);
  Frames(30);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  EXPECT_EQ(Pixel(400, 200), 0xFF40A040u);  // between the two places
  EXPECT_EQ(Pixel(600, 380), 0xFF3060A0u);  // 湊
  EXPECT_EQ(Pixel(200, 380), 0xFF40A040u);  // the first scene's 遥 is gone
  EXPECT_EQ(Pixel(20, 20), 0xFF40A040u);
}

// The sample's message window over a flat scene: the window's picture
// (AdventureSub.txt: MessageWindow.png at 20,412, drawn by
// sample/tools/pictures.sh as a rounded panel of one translucent colour
// with a rim) over the fixture's background is one flat colour inside its
// rim, so the text area (the text decor at 180,54 in the window, 560x112;
// read from x 200 to 744 and down to y 560, clear of the wait mark) shows
// the message's words as pixels of other colours, and none once the words
// are gone. A clear, a reset and a new scene that begins with a reset each
// take the last message's words away at once.
class SampleMessageWindowTest : public SampleScenesInARowTest {
 protected:
  // The pixels of the text area unlike the window's colour beside it.
  int TextPixels() {
    PixelBuffer frame;
    Screen().Stage().RenderFull(frame);
    const uint32_t window = frame.GetPixel(190, 520);  // left of the text, right of the face's card
    int count = 0;
    for (int32_t y = 466; y < 560; ++y)
      for (int32_t x = 200; x < 744; ++x) count += frame.GetPixel(x, y) != window;
    return count;
  }
  // Plays until the message waits for the key, then lets it go on.
  void ReadMessage(ScenarioMessageObject* game) {
    for (int i = 0; i < 600 && !game->IsWaitingForKey(); ++i) Frames(1);
    ASSERT_TRUE(game->IsWaitingForKey());
    EXPECT_GT(TextPixels(), 100);  // the words show
    game->ReleaseKeyWait();
  }
};

TEST_F(SampleMessageWindowTest, ClearResetAndANewSceneEmptyTheText) {
  const char* back = "@back obj=#204060, time=0";
  const char* haruka = "@message id=\"遥\"";
  WriteScenes({{"Talk.txt", CrLfLines({back, haruka, "The last train has gone&.", "\\", "@clear time=0",
                                       "@wait time=1000", haruka, "The rain stopped&.", "\\", "@reset time=0", back,
                                       "@wait time=1000", haruka, "Let us go&.", "\\"})},
               {"Next.txt", CrLfLines({"@reset time=0", back, "@wait time=1000"})}});
  std::unique_ptr<AdventurePlayMode> controller(CreateAdventurePlayMode(2, &Screen()));
  controller->Start(Path("SC/Talk.txt"), CommandValue());
  auto* game = static_cast<ScenarioMessageObject*>(Screen().GetGameLayer());
  ReadMessage(game);
  Frames(6);  // the clear
  EXPECT_EQ(TextPixels(), 0) << "after @clear";
  ReadMessage(game);
  Frames(6);  // the reset
  EXPECT_EQ(TextPixels(), 0) << "after @reset";
  ReadMessage(game);
  for (int i = 0; i < 600 && !game->Thread().IsHalted() && !game->IsWaitingForKey(); ++i) Frames(1);
  game->ChangeScript(Path("SC/Next.txt"), CommandValue(), false);
  Frames(1);
  EXPECT_EQ(TextPixels(), 0) << "in the next scene's first frame";
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

}  // namespace

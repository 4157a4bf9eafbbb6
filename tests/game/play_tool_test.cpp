// sorvane-dev play on a fixture game: the title's opening, a new game from
// its menu, a general-script scene, the end back to the title, a load from
// the title's load screen; the same run twice prints the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/Path.h"
#include "game/base/PlayData.h"
#include "game/base/game_base_support.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"

namespace {

class PlayToolTest : public GameBaseTest {
 protected:
  void SetUp() override {
    GameBaseTest::SetUp();
    if (DevToolPath().empty()) GTEST_SKIP() << "sorvane-dev not built";
    Put("SVSystem/Object.txt", "// none\r\n");
    PutEmptyTables();
  }
  std::string Play(const std::string& args) {
    const DevToolResult r = RunDevTool(native_, "play " + args, native_ + ".out");
    status_ = r.status;
    err_ = r.err;
    return r.out;
  }
  static std::string Lines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) out += std::string(l) + "\n";
    return out;
  }

  int status_ = -1;
  std::string err_;
};

// The title's opening lasts 50 ms a stage; its menu starts a new game; the
// episode plays one general script of 100 ms and ends.
const char kTitle[] =
    "motion Main() { }\r\n"
    "motion Logo() { wait 50; }\r\n"
    "motion Demo() { wait 50; }\r\n"
    "motion TitleLong() { wait 50; }\r\n"
    "motion TitleMain() { wait 100; System(order = @NewGame()); wait 100000; }\r\n"
    "motion NewGame() { }\r\n";

TEST_F(PlayToolTest, ANewGameWalksTheEpisodeBackToTheTitle) {
  Put("SVGeneral/Script/Title.txt", kTitle);
  Put("SVScript/SC/Main.txt", "scene Main() {\r\n  [op]QZR(script = \"Op.txt\");\r\n}\r\n");
  Put("SVScript/SC/Op.txt", "motion Main() { wait 100; }\r\n");
  WritePacks();
  const std::string out = Play("--frames 40 --frame-ms 10");
  EXPECT_EQ(status_, 0) << err_;
  // The skippable scene's end is the episode's end: a new title.
  const std::string expected = Lines({"screen Title 101", "screen Title 102", "screen Title 103", "screen Title 104",
                                      "screen Skippable 101", "screen Title 101", "screen Title 102"});
  EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
  // The last game screen writes the player's files.
  EXPECT_NE(out.find("file UserData/SVShare.dat\n"), std::string::npos) << out;
  // The same again from the same files.
  ASSERT_EQ(std::system(("rm -rf '" + native_ + "/UserData'").c_str()), 0);
  EXPECT_EQ(Play("--frames 40 --frame-ms 10"), out);
}

TEST_F(PlayToolTest, ALoadFromTheTitleResumesTheSavedScene) {
  std::string title = kTitle;
  title.replace(title.find("@NewGame()"), 10, "@Load()");
  Put("SVGeneral/Script/Title.txt", title + "motion Load() { }\r\nmotion ReturnLoad() { }\r\n");
  Put("SVScript/SC/Main.txt",
      "scene Main() {\r\n  [first]QZR(script = \"Op.txt\");\r\n  [second]QZR(script = \"Op.txt\");\r\n}\r\n");
  Put("SVScript/SC/Op.txt", "motion Main() { wait 100; }\r\n");
  // The panel of slot 0 orders its load when it is pressed.
  std::string saveLoad =
      "class CPanel {\r\n"
      "  method OnButton_Create() {\r\n"
      "    CreateColor(name = \"Thumb\", w = 80, h = 60, color = RGBA(0, 0, 0, 255));\r\n"
      "    Enter(to = \"Thumb\");\r\n"
      "  }\r\n"
      "  method OnButton_Down() { System(order = @Panel(number = 0)); }\r\n"
      "}\r\n"
      "motion Start(bool $IsSave = false) { }\r\n"
      // The title's picture lies over the screen until the entry takes it away.
      "motion Act_Enter() { Exit(to = \"OldVision\"); }\r\n";
  for (const char* block : {"Act_ShowPage", "SelectPanel", "Act_Load"}) {
    saveLoad += std::string("motion ") + block + "() { }\r\n";
  }
  Put("SVGeneral/Script/SaveLoad.txt", saveLoad);
  {
    PixelBuffer blank;  // the picture of a panel without a thumbnail
    ASSERT_EQ(blank.CreateFilled(80, 60, 0xFF808080u), 0);
    ASSERT_EQ(SavePng(&blank, Path("blank.png")), kSavePngOk);
    std::ifstream in(native_ + "/blank.png", std::ios::binary);
    Put("SVGeneral/SaveLoad/DataBlank.png", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  WritePacks();
  ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/UserData'").c_str()), 0);
  PutLoose("UserData/SVConfig.ini", "IsCautionLoad = false\r\n");  // one click loads
  {
    PlayData saved(false);
    saved.State.SetScript("second");
    ASSERT_EQ(saved.Save(Path("UserData\\SVPL0001.dat")), 0);
  }
  PutLoose("input.txt", "490 move 230 50\n500 down 230 50\n520 up 230 50\n");
  const std::string out = Play("--frames 80 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  const std::string expected = Lines({"screen Title 101", "screen Title 102", "screen Title 103", "screen Title 104",
                                      "screen SaveLoad 101"});
  EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
  // The saved scene is the second one: after it the episode ends.
  EXPECT_NE(out.find("screen SaveLoad 101\nscreen Skippable 101\nscreen Title 101\n"), std::string::npos) << out;
}

TEST_F(PlayToolTest, NoGameHereIsSaid) {
  WritePacks();
  Play("");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(err_.find("SVGeneral/Script/Title.txt"), std::string::npos) << err_;
  Play("--frames");
  EXPECT_EQ(status_, 2);
}

}  // namespace

// sorvane-dev play on a fixture game with a gallery: the title's "Gallery"
// order opens it, a click on a picture panel opens the picture viewer, a
// click there steps past the only picture and leaves, the gallery hides the
// picture and leaves, the title comes back through "ReturnGallery". A run
// with Ctrl held leaves the viewer 32 times faster.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/base/game_base_support.h"
#include "game/gallery/gallery_screens_support.h"

namespace {

class GalleryPlayToolTest : public GameBaseTest {
 protected:
  void SetUp() override {
    GameBaseTest::SetUp();
    if (DevToolPath().empty()) GTEST_SKIP() << "sorvane-dev not built";
    Put("SVSystem/Object.txt", "// none\r\n");
    Put("SVSystem/GalleryGraphics.txt", "\"t.png\", \"{true : 'cg.png'}\"\r\n");
    Put("SVSystem/t.png", PngBytes(100, 80));
    Put("SVSystem/cg.png", PngBytes(320, 240));
    PutEmptyTables();
    Put("SVGeneral/Script/Title.txt",
        "motion Main() { }\r\n"
        "motion Logo() { wait 50; }\r\nmotion Demo() { wait 50; }\r\nmotion TitleLong() { wait 50; }\r\n"
        "motion TitleMain() { wait 100; System(order = @Gallery()); wait 100000; }\r\n"
        "motion Gallery() { }\r\nmotion ReturnGallery() { }\r\n");
    Put("SVGeneral/Script/Gallery.txt",
        "class CGraphicsPanel {\r\n"
        "  int $n = -1;\r\n"
        "  method CGraphicsPanel(int $number = 0, string $thumb = \"\") { operate $n = $number; }\r\n"
        "  method OnButton_Create() {\r\n"
        "    CreateColor(name = \"Face\", w = 100, h = 80, color = RGBA(0, 0, 0, 255));\r\n"
        "    Enter(to = \"Face\");\r\n"
        "  }\r\n"
        "  method OnButton_Down() { System(order = @Panel(number = $n)); }\r\n"
        "}\r\n"
        "class CGraphicsInvalidPanel { method CGraphicsInvalidPanel() { } }\r\n"
        "motion Main() { CreateNode(name = \"List\"); Enter(to = \"List\"); }\r\n"
        "motion ModeGraphics(int $page = 0) { SetControlGroup(group = \"Graphics\"); }\r\n"
        "motion ShowPage_Graphics() { }\r\n"
        "motion HideCG(int $number = -1) { wait 100; System(order = @Exit()); }\r\n"
        "motion Exit() { }\r\n");
    // The viewer's leaving takes 3200 ms (100 with Ctrl held).
    Put("SVGeneral/Script/CGView.txt",
        "motion Main() { }\r\nmotion Enter() { }\r\n"
        "motion ChangeInstant() { Delete(to = \"Image\"); Rename(old = \"NewImage\", new = \"Image\"); }\r\n"
        "motion Change() { Delete(to = \"Image\"); Rename(old = \"NewImage\", new = \"Image\"); }\r\n"
        "motion Exit() { wait 3200; }\r\n");
    WritePacks();
  }
  std::string Play(const std::string& args) {
    const DevToolResult r = RunDevTool(native_, "play " + args, native_ + ".out");
    status_ = r.status;
    err_ = r.err;
    return r.out;
  }

  int status_ = -1;
  std::string err_;
};

TEST_F(GalleryPlayToolTest, TheTitleOpensTheGalleryAndThePictureViewerAndComesBack) {
  // Panel 0 stands at (100, 174); the viewer's picture fits the screen, so
  // a click steps past it.
  PutLoose("input.txt", "400 move 120 200\n410 down 120 200\n420 up 120 200\n600 down 400 300\n610 up 400 300\n");
  const std::string out = Play("--frames 500 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  // The title's menu comes back through "ReturnGallery" (its menu script
  // then opens the gallery again).
  EXPECT_NE(out.find("screen Title 104\nscreen Gallery 101\nscreen CGView 101\nscreen CGView 1\nscreen Gallery 101\n"
                     "screen Title 104\n"),
            std::string::npos)
      << out;
}

TEST_F(GalleryPlayToolTest, CtrlLeavesTheViewerThirtyTwoTimesFaster) {
  const std::string clicks = "400 move 120 200\n410 down 120 200\n420 up 120 200\n600 down 400 300\n610 up 400 300\n";
  // 1000 ms of frames: without Ctrl the viewer is still leaving at the end.
  PutLoose("input.txt", clicks);
  std::string out = Play("--frames 100 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  EXPECT_EQ(out.find("screen CGView 1\nscreen Gallery 101\n"), std::string::npos) << out;
  PutLoose("input.txt", "590 keydown 17\n" + clicks);
  out = Play("--frames 100 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  EXPECT_NE(out.find("screen CGView 1\nscreen Gallery 101\n"), std::string::npos) << out;
}

}  // namespace

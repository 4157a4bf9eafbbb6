// sorvane-dev play on (a copy of) the built sample game, as an author calls it: the
// auto factor under repeated presses of the Auto key, the keys of the menu
// commands, the confirmation of the title, a gallery replay, the resume of
// a loaded game, the control hiding, the tree and a picture; mistakes are
// named.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class PlayTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    sample_ = std::string(build) + "/sample";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    if (!std::ifstream(sample_ + "/SVGeneral/Script.dat")) GTEST_SKIP() << "the sample is not built";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    dir_ = std::string(tmp ? tmp : "/tmp") + "/play_" + info->name() + "_" + std::to_string(getpid());
    // A copy of the built sample: the game writes the player's files beside
    // it.
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/game' && cp -r '" + sample_ +
                           "/SVGeneral' '" + sample_ + "/SVScript' '" + sample_ + "/SVSystem.dat' '" + sample_ +
                           "/System.dat' '" + dir_ + "/game/'")
                              .c_str()),
              0);
  }
  void TearDown() override {
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  int Tool(const std::string& args) {
    const std::string cmd = "cd '" + dir_ + "' && timeout 120 '" + tool_ + "' play --base game " + args +
                            " > '" + dir_ + "/stdout.txt' 2> '" + dir_ + "/stderr.txt'";
    const int rc = std::system(cmd.c_str());
    std::ifstream out(dir_ + "/stdout.txt", std::ios::binary), err(dir_ + "/stderr.txt", std::ios::binary);
    out_.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    err_.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  // The lines holding what, without their frame numbers.
  std::string Lines(const std::string& what) const {
    std::string out;
    size_t pos = 0;
    while (pos < out_.size()) {
      const size_t end = out_.find('\n', pos);
      const std::string line = out_.substr(pos, end - pos);
      const size_t space = line.find(' ');
      const std::string rest = space == std::string::npos ? line : line.substr(space + 1);
      if (rest.compare(0, what.size(), what) == 0) out += rest + "\n";
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    return out;
  }
  bool Has(const std::string& line) const { return out_.find(line + "\n") != std::string::npos; }
  std::string tool_, sample_, dir_, out_, err_;
};

// A key pressed at ms (down, then up 10 ms later).
std::string Press(int ms, int key) {
  return std::to_string(ms) + " keydown " + std::to_string(key) + "\n" + std::to_string(ms + 10) + " keyup " +
         std::to_string(key) + "\n";
}

TEST_F(PlayTool, SevenAutoPressesGiveTheFactorsUpToThirtyTwo) {
  std::string input;
  for (int i = 0; i < 7; ++i) input += Press(400 + 100 * i, 17);  // Ctrl: Auto
  Write("auto.txt", input);
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 60 --trace --input auto.txt"), 0) << err_;
  EXPECT_EQ(Lines("auto "), "auto 2 1\nauto 2 2\nauto 2 4\nauto 2 8\nauto 2 16\nauto 2 32\n") << out_;
  EXPECT_EQ(Lines("press Menu/Control/Auto").size(), 7 * std::string("press Menu/Control/Auto\n").size());
}

TEST_F(PlayTool, TheMenuKeysOfTheDefaultKeyMap) {
  Write("keys.txt", Press(400, 33) + Press(500, 27) + Press(900, 101) + "1200 down 10 10 right\n1210 up 10 10 right\n");
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 90 --trace --input keys.txt"), 0) << err_;
  // Page Up: the backlog, which this game does not build yet.
  EXPECT_EQ(Lines("sub-screen "), "sub-screen BackLog\n");
  EXPECT_EQ(Lines("event System"), "event System in 100\nevent System in 100\n");
  EXPECT_TRUE(Has("54 event Cancel in 105")) << out_;
  EXPECT_EQ(Lines("state 105"), "state 105\nstate 105\n");

  // F2: the save screen is asked for (whether the sample has its script or
  // not).
  Write("save.txt", Press(400, 113));
  Tool("--scene 2 SVScript/SC/Story01.txt --frames 30 --trace --input save.txt");
  EXPECT_TRUE(Has("25 event Save in 100")) << out_;
  EXPECT_TRUE(Has("25 sub-screen Save")) << out_;
}

TEST_F(PlayTool, TheTitleAsksAndYesLeaves) {
  // F8 is "back to title"; the dialog's Yes button stands at (290, 290).
  Write("title.txt", Press(400, 119) + "1200 down 300 300\n1210 up 300 300\n");
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 120 --trace --input title.txt"), 0) << err_;
  EXPECT_EQ(Lines("action Dialog"), "action DialogBegin_GoTitle\n");
  EXPECT_TRUE(Has("73 event Yes in 107")) << out_;
  EXPECT_EQ(Lines("result "), "result GoTitle\n");

  // Without the caution the title is left at once, through its block.
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 120 --input title.txt --config IsCautionGoTitle=0 "
                 "--trace"),
            0)
      << err_;
  EXPECT_EQ(Lines("action Dialog"), "");
  EXPECT_EQ(Lines("action GoTitle"), "action GoTitle\n");
  EXPECT_EQ(Lines("result "), "result GoTitle\n");
}

TEST_F(PlayTool, AGalleryReplayRefusesSaveAndAsksForTheGallery) {
  Write("memory.txt", Press(400, 113) + Press(450, 119));  // F2, F8
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 40 --memory --trace --input memory.txt"), 0) << err_;
  EXPECT_EQ(Lines("sub-screen "), "");
  EXPECT_EQ(Lines("action Dialog"), "action DialogBegin_GoGallery\n");
}

TEST_F(PlayTool, AResumeReplaysToThePageOnlyAtTheProgramsVersion) {
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 5 --trace --resume 100:3"), 0) << err_;
  EXPECT_EQ(Lines("replay "), "replay to page 3\n");
  EXPECT_NE(Lines("page begin ").find("page begin 3\n"), std::string::npos) << out_;
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 5 --trace --resume 101:3"), 0) << err_;
  EXPECT_EQ(Lines("replay "), "");
  EXPECT_EQ(Lines("page begin "), "page begin 0\npage begin 1\n");
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 5 --trace --resume 100:3 --config IsLoadHead=1"), 0)
      << err_;
  EXPECT_EQ(Lines("replay "), "");
}

TEST_F(PlayTool, TheControlsFadeAfterTheIdleTimeAndTheTreeAndPictureAreWritten) {
  ASSERT_EQ(Tool("--scene 1 SVScript/SC/Scene01.txt --frames 400 --trace --config IsHideControl=1 --tree 400 "
                 "--dump 400"),
            0)
      << err_;
  // Idle from the state 100 of frame 18: the first 17 ms step above 3000.
  EXPECT_EQ(Lines("controls hidden after "), "controls hidden after 3009 ms\n");
  // The first text is typed and waits: the icon shows at its end.
  EXPECT_NE(out_.find("tree Menu/Wait/S type=1004 pos=0,0 size=12x12 visible=1"), std::string::npos) << out_;
  EXPECT_NE(out_.find("tree Menu/Wait type=3009 "), std::string::npos) << out_;
  EXPECT_EQ(out_.find("tree Menu/Wait type=3009 pos=0,0"), std::string::npos) << out_;
  EXPECT_NE(out_.find("tree Game/Text type=1005 "), std::string::npos) << out_;
  std::ifstream png(dir_ + "/play-400.png", std::ios::binary);
  ASSERT_TRUE(png.good());
  char magic[4] = {};
  png.read(magic, 4);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST_F(PlayTool, MistakesAreNamed) {
  // The scene options without a scene (the whole game takes none of them).
  EXPECT_EQ(Tool("--frames 5 --trace"), 2);
  EXPECT_NE(err_.find("need --scene"), std::string::npos) << err_;
  EXPECT_EQ(Tool("--scene 3 SVScript/SC/Story01.txt"), 2);
  EXPECT_NE(err_.find("play mode 1 or 2"), std::string::npos) << err_;
  EXPECT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --config NoSuchKey=1"), 2);
  EXPECT_NE(err_.find("NoSuchKey"), std::string::npos) << err_;
  EXPECT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --input missing.txt"), 1);
  EXPECT_NE(err_.find(dir_ + "/missing.txt"), std::string::npos) << err_;
  EXPECT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --resume 100"), 2);
}

TEST_F(PlayTool, ThePlayersFilesAreWrittenAsTheGameWritesThem) {
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 5"), 0) << err_;
  EXPECT_TRUE(std::ifstream(dir_ + "/game/UserData/SVConfig.ini").good());
  EXPECT_TRUE(std::ifstream(dir_ + "/game/UserData/SVShare.dat").good());
  EXPECT_EQ(out_, "");
}

}  // namespace

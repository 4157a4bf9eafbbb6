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
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class PlayTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    sample_ = std::string(build) + "/src/game";  // the packs beside the built program
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    if (!std::ifstream(sample_ + "/SVGeneral/Script.dat")) GTEST_SKIP() << "the sample is not built";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    dir_ = std::string(tmp ? tmp : "/tmp") + "/play_" + info->name() + "_" + std::to_string(getpid());
    // A copy of the built sample: the game writes the player's files beside
    // it.
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/game' && cp -r '" + sample_ + "'/SV* '" +
                           sample_ + "/System.dat' '" + dir_ + "/game/'")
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

// Ctrl starts auto and, pressed again, ends it (the sample's Auto button
// turns the mode on and off): seven presses leave auto on, at its first speed.
TEST_F(PlayTool, SevenAutoPressesTurnAutoOnAndOffInTurn) {
  std::string input;
  for (int i = 0; i < 7; ++i) input += Press(400 + 100 * i, 17);  // Ctrl: Auto
  Write("auto.txt", input);
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 60 --trace --input auto.txt"), 0) << err_;
  std::string expected;
  for (int i = 0; i < 7; ++i) expected += i % 2 == 0 ? "auto 2 1\n" : "auto 1 1\n";
  EXPECT_EQ(Lines("auto "), expected) << out_;
  EXPECT_EQ(Lines("press Menu/Control/Auto").size(), 7 * std::string("press Menu/Control/Auto\n").size());
}

TEST_F(PlayTool, TheMenuKeysOfTheDefaultKeyMap) {
  // Page Up: the backlog, left with the right button once it has entered.
  Write("keys.txt", Press(400, 33) + "700 down 10 10 right\n710 up 10 10 right\n" + Press(1100, 27) + Press(1500, 101) +
                        "1800 down 10 10 right\n1810 up 10 10 right\n");
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 125 --trace --input keys.txt"), 0) << err_;
  EXPECT_EQ(Lines("sub-screen "), "sub-screen BackLog\n");
  EXPECT_EQ(Lines("event System"), "event System in 100\nevent System in 100\n");
  EXPECT_TRUE(Has("90 event Cancel in 105")) << out_;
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

TEST_F(PlayTool, EndGameClosesAndTheRunEndsThere) {
  // F9 is "end the game"; without the caution the screen asks to close at
  // once. No window takes the close headless: the run ends on it, so the
  // hash due at 1500 ms (frame 89 of 120) is never printed.
  Write("end.txt", Press(400, 120) + "1500 hash\n");
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 120 --trace --input end.txt --config IsCautionEndGame=0"), 0)
      << err_;
  EXPECT_EQ(Lines("action EndGame"), "action EndGame\n") << out_;
  const size_t request = out_.find(" close request\n");
  ASSERT_NE(request, std::string::npos) << out_;
  const int frame = std::atoi(out_.c_str() + out_.rfind('\n', request) + 1);
  // Printed after the frame that asked, which ends at frame x 17 ms; nothing
  // follows it.
  const std::string close = "close " + std::to_string(frame * 17) + "\n";
  ASSERT_GE(out_.size(), close.size());
  EXPECT_EQ(out_.substr(out_.size() - close.size()), close) << out_;
  EXPECT_EQ(out_.find("hash "), std::string::npos) << out_;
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
  // The first text is typed and waits: the icon shows at its end (the
  // sample's Adventure.txt: CWaitIcon's picture "S", WaitMark.png of
  // 20x16, at 4,-4 in it).
  EXPECT_NE(out_.find("tree Menu/Wait/S type=2000 pos=4,-4 size=20x16 visible=1"), std::string::npos) << out_;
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

// A scene that fails before its first frame names the failure: a loose
// scenario in the story's packed folder stands in for that folder's pack,
// so the game's tables, which name the story's packed files, do not load.
TEST_F(PlayTool, AFailureBeforeTheFirstFrameShowsItsBox) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/game/SVScript/SC'").c_str()), 0);
  Write("game/SVScript/SC/Loose.txt", "@message\r\nA\r\n\\\r\n");
  EXPECT_EQ(Tool("--scene 2 SVScript/SC/Loose.txt --frames 5"), 1);
  EXPECT_NE(out_.find("box Sorvane - Load Error|"), std::string::npos) << out_ << err_;
}

TEST_F(PlayTool, ThePictureOfTheLastFrameIsWrittenWhereAsked) {
  // Relative to the current folder, not to the game folder.
  ASSERT_EQ(Tool("--frames 30 --png last.png"), 0) << err_;
  const std::string cmd = "identify -format '%m %wx%h' '" + dir_ + "/last.png' > '" + dir_ + "/identify.txt'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream id(dir_ + "/identify.txt");
  std::string format;
  std::getline(id, format);
  EXPECT_EQ(format, "PNG 800x600");
  // A folder that does not exist: named with its native path, exit 1.
  EXPECT_EQ(Tool("--frames 5 --png no/such/last.png"), 1);
  EXPECT_NE(err_.find("cannot write the picture " + dir_ + "/no/such/last.png"), std::string::npos) << err_;
  EXPECT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 5 --png no/such/last.png"), 1);
  EXPECT_NE(err_.find("cannot write the picture " + dir_ + "/no/such/last.png"), std::string::npos) << err_;
}

TEST_F(PlayTool, ThePlayersFilesAreWrittenAsTheGameWritesThem) {
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story01.txt --frames 5"), 0) << err_;
  EXPECT_TRUE(std::ifstream(dir_ + "/game/UserData/SVConfig.ini").good());
  EXPECT_TRUE(std::ifstream(dir_ + "/game/UserData/SVShare.dat").good());
  EXPECT_EQ(out_, "");
}

// A click at the middle of the choices' first item (the sample's
// AdventureSub.txt stands two items' bars at 140,178 and 140,278, 520x44),
// every 2.5 s from 3 s.
std::string Clicks(int count) {
  std::string input;
  for (int i = 0, t = 3000; i < count; ++i, t += 2500) {
    input += std::to_string(t) + " move 400 200\n" + std::to_string(t + 20) + " down 400 200\n" +
             std::to_string(t + 70) + " up 400 200\n";
  }
  return input;
}

TEST_F(PlayTool, TheSampleStoryPlaysToItsEndAndItsLogIsListed) {
  Write("clicks.txt", Clicks(40));
  ASSERT_EQ(Tool("--scene 2 SVScript/SC/Story02.txt --input clicks.txt --frames 2000 --log --trace"), 0) << err_;
  EXPECT_EQ(Lines("result "), "result AdvEnd\n") << out_;
  // The choice was made (state 102, then play again).
  EXPECT_NE(out_.find(" state 102\n"), std::string::npos) << out_;
  // In order (Story02.txt, the hill road): each message with its speakers,
  // its text and its voices (a balloon and free texts among them), the
  // first choice's narration, the last narration and the border.
  const std::string& log = out_;
  const char* const expected[] = {
      "log message 遥 face=Default \"「ねえ、あの丘の上まで、行ってみない？」\" voices=svsound\\voice\\haruka\\h010.ogg\n",
      "log message 湊 face=Default \"「……うん。最終まで、まだ時間あるし」\" voices=svsound\\voice\\minato\\m007.ogg\n",
      "log text \"丘の上公園　→\"\n",
      "log message 遥 face=Default \"「わ、水たまり。よけて、よけて」\"\n",
      "log message 遥,湊 face=None \"「……ふふっ」\" voices=svsound\\voice\\haruka\\h011.ogg,svsound\\voice\\minato\\m008.ogg\n",
      "log text \"ふたりで、少しだけ笑った。\"\n",
      "log text \"　遥の手は、雨あがりの風みたいに、少しつめたかった。\"\n",
      "log text \"　坂を登りきると、町の灯りが足もとに広がっていた。\"\n",
      "log border\n",
  };
  size_t at = 0;
  for (const char* part : expected) {
    const size_t found = log.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << " after " << at << " in\n" << log;
    at = found + std::string(part).size();
  }
}

TEST_F(PlayTool, AColourBackFillsThePictureAndWithoutEffectsNoFlipRuns) {
  Write("game/Red.txt", "@back obj=#ff0000, time=0\r\n@wait time=2000\r\n@back obj=#0000ff, time=500\r\n@wait time=2000\r\n");
  ASSERT_EQ(Tool("--scene 2 Red.txt --frames 200 --tree 30 --dump 30"), 0) << err_;
  EXPECT_NE(out_.find("tree Game/Space/Back type=1004 pos=400,300 size=800x600 visible=1"), std::string::npos)
      << out_;
  // ImageMagick reads the picture: red where no window or button stands.
  const std::string cmd = "cd '" + dir_ + "' && convert play-30.png -format '%[pixel:p{10,10}] %[pixel:p{400,300}] " +
                          "%[pixel:p{790,10}]' info: > pixels.txt 2>/dev/null";
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream in(dir_ + "/pixels.txt");
    std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pixels, "srgb(255,0,0) srgb(255,0,0) srgb(255,0,0)");
  }
  // The second back flips: its held picture stands for a while with
  // effects on, and never with them off.
  ASSERT_EQ(Tool("--scene 2 Red.txt --frames 140 --tree 135"), 0) << err_;
  EXPECT_NE(out_.find("tree Game/Flip "), std::string::npos) << out_;
  ASSERT_EQ(Tool("--scene 2 Red.txt --frames 140 --tree 135 --config IsADVEffect=0"), 0) << err_;
  EXPECT_EQ(out_.find("tree Game/Flip "), std::string::npos) << out_;
  EXPECT_NE(out_.find("tree Game/Space/Back type=1004 "), std::string::npos) << out_;
}

// The colour ImageMagick reads at x,y of a picture ("" without it).
std::string PixelAt(const std::string& png, int x, int y) {
  const std::string out = png + ".pixel";
  const std::string cmd = "convert '" + png + "' -format '%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) +
                          "}]' info: > '" + out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return std::string();
  std::ifstream in(out);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The words of each "hash" line of a run's output.
std::vector<std::vector<std::string>> HashLines(const std::string& out) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("hash ", 0) != 0) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    std::string word;
    while (words >> word) w.push_back(word);
    lines.push_back(w);
  }
  return lines;
}

// A balloon sizes itself around its text with the room the game's
// System/BalloonPadding.def gives its shape, as in the game: the sample's
// file gives "*Rect" 10, 10, 8, 8 and "Ellipse" 24, 24, 18, 18 (left, right,
// top, bottom). With the text tw x th (read from the tree, as the font
// decides it): a rectangular body (PolyRect, the default shape of a balloon
// without a speaker) starts from (tw + 32 + 52, th + 32 + 52), an elliptic
// one from (trunc(tw * 1.41421356) + 52, trunc(th * 1.41421356) + 52); half
// of what that adds goes to each side, the file's room is added, and the
// balloon command adds 16 on the left and the right.
TEST_F(PlayTool, ABalloonLeavesTheRoomOfTheGamesPaddingFileAroundItsText) {
  const struct {
    const char* shape;
    bool elliptic;
    int left, right, top, bottom;
  } cases[] = {{"PolyRect", false, 10, 10, 8, 8}, {"Ellipse", true, 24, 24, 18, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    Write("game/B.txt", std::string("@balloon name=\"B\", shape=\"") + c.shape +
                            "\", x=100, y=100\r\nABCD\r\n\\\r\n@wait time=3000\r\n");
    ASSERT_EQ(Tool("--scene 2 B.txt --frames 60 --tree 60"), 0) << err_;
    int x = 0, y = 0, w = 0, h = 0, tx = 0, ty = 0, tw = 0, th = 0;
    const size_t balloon = out_.find("tree Game/Space/B type=1006 ");
    const size_t text = out_.find("tree Game/Space/B/Text type=1005 ");
    ASSERT_NE(balloon, std::string::npos) << out_;
    ASSERT_NE(text, std::string::npos) << out_;
    ASSERT_EQ(std::sscanf(out_.c_str() + balloon, "tree Game/Space/B type=1006 pos=%d,%d size=%dx%d", &x, &y, &w, &h),
              4);
    ASSERT_EQ(std::sscanf(out_.c_str() + text, "tree Game/Space/B/Text type=1005 pos=%d,%d size=%dx%d", &tx, &ty,
                          &tw, &th),
              4);
    ASSERT_GT(tw, 0);
    ASSERT_GT(th, 0);
    const int w0 = c.elliptic ? static_cast<int>(tw * 1.41421356) + 52 : tw + 32 + 52;
    const int h0 = c.elliptic ? static_cast<int>(th * 1.41421356) + 52 : th + 32 + 52;
    const int ex = (w0 - tw) / 2, ey = (h0 - th) / 2;
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(tx, 16 + ex + c.left);
    EXPECT_EQ(ty, ey + c.top);
    EXPECT_EQ(w, 16 + 16 + ex + c.left + ex + c.right + tw);
    EXPECT_EQ(h, ey + c.top + ey + c.bottom + th);
  }
}

TEST_F(PlayTool, NamedHashLinesPrintTheirNamesAndEachCheckpointIsWrittenAsAPicture) {
  // Red from the start, blue after a 500 ms change from 2000 ms on.
  Write("game/Red.txt", "@back obj=#ff0000, time=0\r\n@wait time=2000\r\n@back obj=#0000ff, time=500\r\n"
                        "@wait time=2000\r\n");
  // Named and unnamed lines, two at one time, CR LF line ends.
  Write("marks.txt", "1000 hash red\r\n1000 hash\r\n3405 hash blue.2\r\n3410 hash\n");
  for (const std::string& folder : {std::string("pics"), dir_ + "/deeper/abs pics"}) {
    ASSERT_EQ(Tool("--scene 2 Red.txt --frames 220 --input marks.txt --pngs '" + folder + "'"), 0) << err_;
    const std::string native = folder[0] == '/' ? folder : dir_ + "/" + folder;
    const auto lines = HashLines(out_);
    ASSERT_EQ(lines.size(), 4u) << out_;
    // At the end of the first frame (17 ms each) ending at or after the time.
    EXPECT_EQ(lines[0], (std::vector<std::string>{"hash", "1003", lines[0][2], "red"}));
    EXPECT_EQ(lines[1], (std::vector<std::string>{"hash", "1003", lines[0][2]}));
    EXPECT_EQ(lines[2], (std::vector<std::string>{"hash", "3417", lines[2][2], "blue.2"}));
    EXPECT_EQ(lines[3], (std::vector<std::string>{"hash", "3417", lines[2][2]}));
    EXPECT_NE(lines[0][2], lines[2][2]);
    // The pictures, as ImageMagick reads them.
    for (const auto& [file, colour] : {std::pair<std::string, std::string>{"red.png", "srgb(255,0,0)"},
                                       {"1003.png", "srgb(255,0,0)"},
                                       {"blue.2.png", "srgb(0,0,255)"},
                                       {"3417.png", "srgb(0,0,255)"}}) {
      ASSERT_TRUE(std::ifstream(native + "/" + file).good()) << native << "/" + file;
      const std::string pixel = PixelAt(native + "/" + file, 10, 10);
      if (!pixel.empty()) EXPECT_EQ(pixel, colour) << file;
    }
  }
}

TEST_F(PlayTool, CheckpointMistakesAreNamed) {
  Write("game/Red.txt", "@back obj=#ff0000, time=0\r\n@wait time=2000\r\n");
  // A name that is no file name, and one that comes twice, with its line.
  Write("bad.txt", "100 move 1 1\n200 hash a/b\n");
  EXPECT_EQ(Tool("--scene 2 Red.txt --frames 20 --input bad.txt"), 1);
  EXPECT_NE(err_.find(dir_ + "/bad.txt, line 2: the checkpoint name 'a/b'"), std::string::npos) << err_;
  Write("twice.txt", "200 hash one\n300 hash one\n");
  EXPECT_EQ(Tool("--scene 2 Red.txt --frames 20 --input twice.txt"), 1);
  EXPECT_NE(err_.find("line 2: the checkpoint name 'one' comes twice"), std::string::npos) << err_;
  // A picture folder that cannot be made, and one where nothing is written.
  Write("plain", "a file");
  Write("marks.txt", "100 hash first\n");
  EXPECT_EQ(Tool("--scene 2 Red.txt --frames 20 --input marks.txt --pngs plain/pics"), 1);
  EXPECT_NE(err_.find("cannot make the picture folder " + dir_ + "/plain/pics"), std::string::npos) << err_;
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/shut/first.png'").c_str()), 0);  // a folder in the file's place
  EXPECT_EQ(Tool("--input marks.txt --frames 20 --pngs shut"), 1);
  EXPECT_NE(err_.find("cannot write the picture " + dir_ + "/shut/first.png"), std::string::npos) << err_;
  EXPECT_NE(out_.find("hash 102 "), std::string::npos) << out_;
}

TEST_F(PlayTool, TheCapturedMixCoversTheWholeRun) {
  Write("game/Red.txt", "@back obj=#ff0000, time=0\r\n@wait time=2000\r\n");
  // 30 frames of 17 ms: 510 ms of 16-bit stereo at 44100 Hz after the
  // 44-byte header, relative and absolute.
  for (const std::string& file : {std::string("mix.wav"), dir_ + "/deeper mix.wav"}) {
    ASSERT_EQ(Tool("--scene 2 Red.txt --frames 30 --capture '" + file + "'"), 0) << err_;
    std::ifstream wav(file[0] == '/' ? file : dir_ + "/" + file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), 44u + 510u * 441u / 10u * 4u) << file;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  }
  EXPECT_EQ(Tool("--scene 2 Red.txt --frames 3 --capture nowhere/mix.wav"), 1);
  EXPECT_NE(err_.find("cannot write the captured mix " + dir_ + "/nowhere/mix.wav"), std::string::npos) << err_;
}

}  // namespace

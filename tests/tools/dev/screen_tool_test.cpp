// sorvane-dev screen as an author calls it: a UI script with a button and a
// slider under scripted clicks prints the same lines on every run, the
// picture's hash is the FNV-1a of its pixels, and mistakes are named.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The numbers here drive the expectations of the tests that use Main.txt. The button covers x 100
// to 200 and y 100 to 140, the slider's bar x 100 to 300 and y 300 to 320. A press at x = 250 is
// 150 of the 200 along the bar, so with max = 100 the value is 75. WaitKey holds back AfterKey
// until a click ends it, and the long wait at the end leaves Main still waiting when the run
// stops.
const char kScript[] =
    "class Btn {\r\n"
    "  method OnButton_Create() { CreateColor(name = \"Face\", w = 100, h = 40, color = RGBA(0, 0, 255, 255));"
    " Enter(to = \"Face\"); }\r\n"
    "}\r\n"
    "class Sl {\r\n"
    "  method OnSlider_Create() {\r\n"
    "    CreateColor(name = \"Bar\", w = 200, h = 20, color = RGBA(80, 80, 80, 255)); Enter(to = \"Bar\");\r\n"
    "    CreateColor(name = \"Head\", w = 20, h = 20, color = RGBA(255, 255, 0, 255)); Enter(to = \"Head\");\r\n"
    "  }\r\n"
    "  method OnSlider_BarDown() { System(order = @BarDown()); }\r\n"
    "}\r\n"
    "motion Main() {\r\n"
    "  CreateButton(name = \"Ok\", x = 100, y = 100, class = @Btn());\r\n"
    "  CreateSlider(name = \"Vol\", x = 100, y = 300, class = @Sl(), max = 100, length = 200);\r\n"
    "  Enter(to = \"Ok\");\r\n"
    "  Enter(to = \"Vol\");\r\n"
    "  WaitKey();\r\n"
    "  System(order = @AfterKey(n = 1));\r\n"
    "  wait 100000;\r\n"
    "}\r\n";

// The hash of an 800 x 600 picture of one colour, written out here: FNV-1a
// over each pixel's bytes, lowest first, from the project's basis.
uint64_t PlainPictureHash(uint32_t argb) {
  // The tests compare this with the tool's printed digits, so the start value and the multiplier
  // must be the ones the tool uses.
  uint64_t h = 1469598103934665603ull;
  // 0xFF0000FF, opaque blue, goes in as FF 00 00 FF and 0xFFFF0000, opaque red, as 00 00 FF FF. A
  // zero byte still counts because of the multiplication, which wraps at 64 bits as unsigned
  // arithmetic does.
  for (int i = 0; i < 800 * 600; ++i)
    for (int k = 0; k < 4; ++k) h = (h ^ ((argb >> (8 * k)) & 0xFF)) * 1099511628211ull;
  return h;
}

// Gives each test a scratch folder with Main.txt in it. Tool() runs the built program there and
// refills out_ and err_, and Lines() then picks lines from out_, so both reflect the latest run
// alone.
class ScreenTool : public ::testing::Test {
 protected:
  // A missing SORVANE_BUILD_DIR is a failure, an unbuilt tool just a skip. Both leave before dir_
  // is set, and TearDown relies on that to know there is nothing to remove.
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    // The test's name and the process id keep tests that run side by side out of each other's
    // files.
    dir_ = std::string(tmp ? tmp : "/tmp") + "/screen_" + info->name() + "_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/game/Script'").c_str()), 0);
    Write("game/Script/Main.txt", kScript);
  }
  void TearDown() override {
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Binary mode keeps the scripts' \r\n as written. The stream is a temporary that closes at the
  // end of the statement, so the text is on disk before Tool() starts the program. The folder in
  // name must exist already.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  // Runs in dir_, so that relative names such as game and in.txt resolve there. A hung program is
  // stopped after 120 seconds; timeout then exits with 124, which matches none of the statuses the
  // tests expect. The result is -1 when the shell itself did not exit normally.
  int Tool(const std::string& args) {
    const std::string cmd = "cd '" + dir_ + "' && timeout 120 '" + tool_ + "' " + args + " > '" + dir_ +
                            "/stdout.txt' 2> '" + dir_ + "/stderr.txt'";
    const int rc = std::system(cmd.c_str());
    std::ifstream out(dir_ + "/stdout.txt", std::ios::binary), err(dir_ + "/stderr.txt", std::ios::binary);
    out_.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    err_.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  // The lines that start with prefix.
  std::string Lines(const std::string& prefix) const {
    std::string out;
    size_t pos = 0;
    while (pos < out_.size()) {
      const size_t end = out_.find('\n', pos);
      // With no newline left, end is npos and substr takes the rest, so an unfinished last line is
      // kept and gets a newline.
      const std::string line = out_.substr(pos, end - pos);
      if (line.compare(0, prefix.size(), prefix) == 0) out += line + "\n";
      // Without this break, npos + 1 would wrap to 0 and the loop would start over at the first
      // line.
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    return out;
  }
  std::string tool_, dir_, out_, err_;
};

// The first click is on the button, the second on the slider and the third at 600,500, clear of
// both. The hashes at 0, 250 and 400 ms stand before the slider's click, after it, and after the
// click that ends the key wait.
TEST_F(ScreenTool, TwoRunsUnderTheSameClicksPrintTheSameHashes) {
  Write("in.txt",
        "# a button click, a slider click, then a click beside the controls ends\n"
        "# the key wait\n"
        "0 hash\n"
        "100 move 120 110\n"
        "120 down 120 110\n"
        "140 up 120 110\n"
        "200 down 250 310\n"
        "220 up 250 310\n"
        "250 hash\n"
        "350 down 600 500\n"
        "360 up 600 500\n"
        "400 hash\n");
  ASSERT_EQ(Tool("screen --base game Script/Main.txt --input in.txt"), 0) << err_;
  // A copy, since the next Tool() call overwrites out_.
  const std::string first = out_;
  // The same run with absolute paths and the label Main named outright; neither may change the
  // output.
  ASSERT_EQ(Tool("screen --base game " + dir_ + "/game/Script/Main.txt Main --input " + dir_ + "/in.txt"), 0) << err_;
  EXPECT_EQ(out_, first);
  const std::string hashes = Lines("hash ");
  // The slicing below counts on exactly three lines, so this has to stop the test if there are
  // more or fewer.
  ASSERT_EQ(std::count(hashes.begin(), hashes.end(), '\n'), 3) << out_;
  // The slider's head moved between the first and the second hash; nothing
  // moved after it.
  const std::string h0 = hashes.substr(hashes.find(' ', 5) + 1, 16);
  // A line reads "hash <ms> <16 digits>". Searching from 5 characters into a line skips "hash ",
  // finds the space after the time, and the digits start one further. In "hash 17 ..." that space
  // is at 7 and the digits at 8.
  const size_t second = hashes.find('\n') + 1;
  const std::string h1 = hashes.substr(hashes.find(' ', second + 5) + 1, 16);
  const std::string h2 = hashes.substr(hashes.rfind(' ') + 1, 16);
  EXPECT_NE(h0, h1);
  EXPECT_EQ(h1, h2);
  // A command given for 0 ms is carried out at the first frame, whose time is 17.
  EXPECT_EQ(hashes.substr(0, 8), "hash 17 ");
  // BarDown before AfterKey also shows that the button's click did not end the key wait; otherwise
  // AfterKey would come first.
  EXPECT_EQ(Lines("order "), "order BarDown\norder AfterKey n=1\n");
  EXPECT_NE(Lines("event Vol OnSlider_Changed ").find("value=75"), std::string::npos) << out_;
  EXPECT_EQ(Lines("thread ").substr(0, 14), "thread waiting");
  EXPECT_NE(Lines("event Ok ").find("event Ok OnButton_Down\n"), std::string::npos) << out_;
}

TEST_F(ScreenTool, AButtonRecoloursItsFaceWhenPressed) {
  // The button's face fills the screen blue; its press event recolours it
  // red without a time. The hashes are those of plain pictures of each
  // colour.
  Write("game/Script/Press.txt",
        "class Btn {\r\n"
        "  method OnButton_Create() { CreateColor(name = \"Face\", w = 800, h = 600, color = RGBA(0, 0, 255, 255));"
        " Enter(to = \"Face\"); }\r\n"
        "  method OnButton_Down() { Color(to = \"Face\", color = RGBA(255, 0, 0, 255)); }\r\n"
        "}\r\n"
        "motion Main() {\r\n"
        "  CreateButton(name = \"Ok\", x = 0, y = 0, class = @Btn());\r\n"
        "  Enter(to = \"Ok\");\r\n"
        "  wait 100000;\r\n"
        "}\r\n");
  // Times round up to a frame of 17 ms: 50 becomes 51 (3 frames) and 200 becomes 204 (12 frames).
  // The press at 100 falls between the two hashes, and 20 frames reach 340 ms, past the last
  // command.
  Write("in.txt", "50 hash\n100 down 120 110\n120 up 120 110\n200 hash\n");
  ASSERT_EQ(Tool("screen --base game Script/Press.txt --input in.txt --frames 20"), 0) << err_;
  EXPECT_NE(Lines("event Ok ").find("event Ok OnButton_Down\n"), std::string::npos) << out_;
  char expected[128];
  // %016llx keeps leading zeros, so the hash is 16 digits whatever its value. The casts match the
  // format where uint64_t is not unsigned long long.
  std::snprintf(expected, sizeof expected, "hash 51 %016llx\nhash 204 %016llx\n",
                static_cast<unsigned long long>(PlainPictureHash(0xFF0000FFu)),
                static_cast<unsigned long long>(PlainPictureHash(0xFFFF0000u)));
  EXPECT_EQ(Lines("hash "), expected) << out_;
}

TEST_F(ScreenTool, TheHashIsTheFnv1aOfThePicture) {
  Write("game/Script/Red.txt",
        "motion Main() { CreateColor(name = \"All\", w = 800, h = 600, color = RGBA(255, 0, 0, 255));"
        " Enter(to = \"All\"); }\r\n");
  // Both times lie within the first frame, so one picture is hashed twice and both lines say 17.
  // The second carries its checkpoint name at the end.
  Write("in.txt", "5 hash\n6 hash red\n");
  ASSERT_EQ(Tool("screen --base game Script/Red.txt --input in.txt --frames 1"), 0) << err_;
  char expected[96];
  const unsigned long long red = PlainPictureHash(0xFFFF0000u);
  std::snprintf(expected, sizeof expected, "hash 17 %016llx\nhash 17 %016llx red\n", red, red);
  EXPECT_EQ(Lines("hash "), expected);
  // Main has no wait, so its thread has ended by the first frame, unlike the scripts that close
  // with a long wait.
  EXPECT_EQ(Lines("thread "), "thread halted\n");
}

TEST_F(ScreenTool, TheTreeListsTheStageAfterTheLastFrame) {
  // A decor the block makes at once, one it makes after 100 ms and one it
  // deletes: the tree is the stage after the last frame (10 of 17 ms).
  Write("game/Script/Tree.txt",
        "motion Main() {\r\n"
        "  CreateNode(name = \"Menu\", x = 4, y = 6);\r\n"
        "  CreateColor(name = \"Menu/Gone\", w = 10, h = 10, color = RGBA(0, 0, 0, 255));\r\n"
        "  wait 100;\r\n"
        "  CreateColor(name = \"Menu/Late\", w = 30, h = 20, color = RGBA(0, 0, 0, 255));\r\n"
        "  Delete(to = \"Menu/Gone\");\r\n"
        "  wait 100000;\r\n"
        "}\r\n");
  // Ten frames make 170 ms, past the wait of 100, so Late has been made and Gone deleted by the
  // time the tree is printed.
  ASSERT_EQ(Tool("screen --base game Script/Tree.txt --frames 10 --tree"), 0) << err_;
  const std::string tree = Lines("tree ");
  // The newline in front asks for another tree line before this one and ties the match to the
  // start of a line.
  EXPECT_NE(tree.find("\ntree Menu type=1000 pos=4,6 "), std::string::npos) << out_;
  EXPECT_NE(tree.find("\ntree Menu/Late type=1004 pos=0,0 size=30x20 "), std::string::npos) << out_;
  EXPECT_EQ(tree.find("Menu/Gone"), std::string::npos) << out_;
  // Only once, after the last frame.
  EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), 3) << out_;
  ASSERT_EQ(Tool("screen --base game Script/Tree.txt --frames 10"), 0) << err_;
  EXPECT_EQ(Lines("tree "), "");
}

// Exit status 1 stands for a run that failed, 2 for a wrong command line and 0 for help, which
// goes to standard output. Failures of the input file are told on standard error, while the
// script's box is among the output lines.
TEST_F(ScreenTool, MistakesAreNamed) {
  EXPECT_EQ(Tool("screen --base game Script/Main.txt --input nowhere.txt"), 1);
  EXPECT_EQ(err_, "sorvane-dev screen: cannot open the input file nowhere.txt\n");
  // A checkpoint's name is one word that can stand as a file name.
  Write("bad.txt", "0 hash\n10 hash now later\n");
  EXPECT_EQ(Tool("screen --base game Script/Main.txt --input bad.txt"), 1);
  EXPECT_EQ(err_, "sorvane-dev screen: bad.txt, line 2: the checkpoint name 'now later' is not letters, digits, "
                  "'-', '_' and '.' (not first)\n");
  EXPECT_EQ(Tool("screen"), 2);
  EXPECT_EQ(Tool("screen --help"), 0);
  EXPECT_NE(out_.find("<ms> hash"), std::string::npos);
  // A script that never waits ends the run at its InfiniteLoop box.
  Write("game/Script/Loop.txt", "int $n = 0;\r\nmotion Main() { while (true) { operate $n = $n + 1; } }\r\n");
  EXPECT_EQ(Tool("screen --base game Script/Loop.txt --frames 1"), 1);
  EXPECT_NE(out_.find("box Sorvane - InfiniteLoop Error|"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Code: KX05-1.0-20529-701 "), std::string::npos) << out_;
}

}  // namespace

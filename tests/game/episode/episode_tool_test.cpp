// sorvane-dev episode, run as a person runs it on a fixture game.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/base/game_base_support.h"

namespace {

// Tool returns the program's output and keeps its exit status and error text in status_ and err_,
// so these two describe the latest run only.
class EpisodeToolTest : public GameBaseTest {
 protected:
  void SetUp() override {
    GameBaseTest::SetUp();
    // A skip raised in SetUp also keeps the test body from running, so no test tries to start a
    // missing tool.
    if (DevToolPath().empty()) GTEST_SKIP() << "sorvane-dev not built";
  }
  std::string Tool(const std::string& from, const std::string& args) {
    const DevToolResult r = RunDevTool(from, "episode " + args, native_ + ".out");
    status_ = r.status;
    err_ = r.err;
    return r.out;
  }
  void PutTables() {
    Put("SVSystem/Data.txt", "play int $Route = 0;\r\nshare bool $Cleared = false;\r\n");
    Put("SVSystem/Episode.txt", "\"第一話\", \"save1.png\", \"log1.png\"\r\n");
    Put("SVSystem/save1.png", "png");
    Put("SVSystem/log1.png", "png");
    Put("SVSystem/Object.txt", "// none\r\n");
    PutEmptyTables();
  }

  std::string err_;
  int status_ = -1;
};

// The base path climbs from SVScript/SC, where the test puts the file, to SVScript/Scene. The if
// with an else and the while give one forward and one backward jump.
const char kMain[] =
    "#base_path \"../Scene\"\r\n"
    "scene Main() {\r\n"
    "  episode \"第一話\";\r\n"
    "  [始まり]ADV_MSG(script = \"s1.txt\");\r\n"
    "  if ($Route == 1) [a]QZR(script = \"a.txt\"); else end;\r\n"
    "  while ($Cleared) {}\r\n"
    "  operate $Route = 2;\r\n"
    "}\r\n";

TEST_F(EpisodeToolTest, PrintsTheElementsOfAPackedOrLooseFile) {
  PutTables();
  WritePacks();
  PutLoose("SVScript/SC/Main.txt", kMain);  // a loose folder: packed on the fly
  // Splits the game folder into its parent and last name, so that the first run can pass a
  // relative --base.
  const std::string parent = native_.substr(0, native_.rfind('/'));
  const std::string leaf = native_.substr(native_.rfind('/') + 1);
  // The tool prints UTF-8.
  const char8_t expectedUtf8[] =
      u8"base path SVScript\\Scene\n"
      u8"   0 11 episode   \"第一話\"\n"
      u8"   1  1 scene     始まり ADV_MSG(script = \"s1.txt\")\n"
      u8"   2  6 condition skip 2 ($Route==1)\n"
      u8"   3  1 scene     a QZR(script = \"a.txt\")\n"
      u8"   4  7 jump      +1\n"
      u8"   5  8 end\n"
      u8"   6  6 condition skip 1 $Cleared\n"
      u8"   7  7 jump      -2\n"
      u8"   8  9 operate   ($Route=2)\n";
  // Offsets count from the following element: skip 2 at element 2 lands on 5 (the else branch),
  // jump +1 at 4 lands on 6, and jump -2 at 7 goes back to 6, the loop's condition. The cast is
  // needed because std::string cannot be built from char8_t text.
  const std::string expected(reinterpret_cast<const char*>(expectedUtf8));
  struct Run {
    std::string from, args;
  } runs[] = {
      {parent, "--base '" + leaf + "' SVScript/SC/Main.txt"},
      {parent, "--base '" + native_ + "' '" + native_ + "/SVScript/SC/Main.txt'"},
      {native_, "SVScript/SC/Main.txt"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.args);
    EXPECT_EQ(Tool(r.from, r.args), expected) << err_;
    EXPECT_EQ(status_, 0);
  }
}

TEST_F(EpisodeToolTest, ARefusedFileShowsTheGamesBox) {
  PutTables();
  // The semicolon inside the parentheses is what gets this file refused.
  Put("SVScript/SC/Main.txt", "scene Main() { [a]QZR(script = \"a.txt\"; ); }\r\n");
  WritePacks();
  const std::string out = Tool(native_, "SVScript/SC/Main.txt");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(out.find("refused"), std::string::npos) << out;
  EXPECT_NE(out.find("Sorvane - Sintax Error|"), std::string::npos) << out;
  EXPECT_NE(out.find("Code: KX05-1.0-80134-971 "), std::string::npos) << out;

  // A name not in Episode.txt.
  Put("SVScript/SC/Other.txt", "scene Main() { episode \"第二話\"; }\r\n");
  // Packs again, because Other.txt was put after the first packing.
  WritePacks();
  EXPECT_NE(Tool(native_, "SVScript/SC/Other.txt").find("80134-786 "), std::string::npos);
}

TEST_F(EpisodeToolTest, MissingFilesAndBadArgumentsSayWhat) {
  PutTables();
  WritePacks();
  Tool(native_, "SVScript/SC/None.txt");
  // A file that is not found ends with 1, as a refused one does; a wrong number of arguments ends
  // with 2.
  EXPECT_EQ(status_, 1);
  EXPECT_NE(err_.find(native_ + "/SVScript/SC/None.txt"), std::string::npos) << err_;
  Tool(native_, "");
  EXPECT_EQ(status_, 2);
  EXPECT_NE(err_.find("usage: sorvane-dev episode"), std::string::npos);
  Tool(native_, "a.txt b.txt");
  EXPECT_EQ(status_, 2);
}

}  // namespace

// sorvane-dev tables, run as a person runs it on a fixture game.
#include <gtest/gtest.h>

#include <string>

#include "game_base_support.h"

namespace {

// Each test writes loose files into a fixture game, packs them and runs the real tool on the
// result. Tool() returns standard output and leaves the exit status and error text in members, so
// those describe only the latest run.
class TablesToolTest : public GameBaseTest {
 protected:
  void SetUp() override {
    GameBaseTest::SetUp();
    if (DevToolPath().empty()) GTEST_SKIP() << "sorvane-dev not built";
  }
  // Runs the tool in folder `from` with args; its standard output.
  std::string Tool(const std::string& from, const std::string& args) {
    // The capture file is named after the game folder with ".out" added, so it lies beside that
    // folder and not among the game's files.
    const DevToolResult r = RunDevTool(from, "tables " + args, native_ + ".out");
    status_ = r.status;
    err_ = r.err;
    return r.out;
  }
  static void ExpectLine(const std::string& out, const std::string& line) {
    // The newline on both sides makes this a whole-line match, indentation included: "  char
    // Akane" does not match a longer line that starts the same way. The first line of an output
    // matches only if the caller has put a newline in front.
    EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << "missing line: " << line << "\nin:\n" << out;
  }

  std::string err_;
  int status_ = -1;
};

TEST_F(TablesToolTest, PrintsTheTablesOfAFixtureGame) {
  Put("SVSystem/Object.txt",
      "color Black { }\r\nchar Akane { image Smile { src = \"a.png\", x_define = \"L: 200\" } }\r\n");
  Put("SVSystem/a.png", "png");
  Put("SVSystem/Data.txt", "share int $Cleared = 0;\r\nplay string $Name = \"x\";\r\n");
  Put("SVSystem/Style.txt", "\"Message\", \"\"\r\n");
  // The base path is taken from the table's own folder, so click.wav is looked up in General
  // beside SVSystem and is listed as General\click.wav.
  Put("SVSystem/Sound.txt", "#base_path \"../General\"\r\n\"Click\", \"click.wav\"\r\n");
  Put("General/click.wav", "RIFF");
  Put("SVSystem/Voice.txt", "\"Akane\", \"Female\"\r\n");
  Put("SVSystem/Char.txt", "\"Akane\", \"Akane\", \"a.png\", \"Message\", \"Message\", \"Cloud\", \"a.png\"\r\n");
  // One definition string holds two parts, and each gets its own printed line: Black as a
  // definition, and the part in braces as a file marked "(condition)".
  Put("SVSystem/GalleryGraphics.txt", "\"a.png\", \"Black, {$Cleared > 0 : 'a.png'}\"\r\n");
  Put("SVSystem/GalleryScene.txt", "\"a.png\", \"ADV_MSG\", \"a.png\", \"$Cleared >= 1\"\r\n");
  PutEmptyTables();
  WritePacks();

  // The game folder given absolute, and relative to the current folder.
  const std::string parent = native_.substr(0, native_.rfind('/'));
  const std::string leaf = native_.substr(native_.rfind('/') + 1);
  // Both runs start in the parent folder. The relative form finds the game only if the tool
  // resolves it against the folder it was started in.
  for (const std::string& args : {"--base '" + native_ + "'", "--base '" + leaf + "'"}) {
    SCOPED_TRACE(args);
    const std::string out = "\n" + Tool(parent, args);
    EXPECT_EQ(status_, 0) << err_;
    ExpectLine(out, "Object.txt");
    ExpectLine(out, "  color Black 800x600 #FF000000 blend 1 origin \"Center\",\"Middle\" x - y -");
    ExpectLine(out, "  char Akane");
    ExpectLine(out, "    image Smile SVSystem\\a.png blend 1 sampling 0 origin \"Center\",\"Bottom\" x L:200 y -");
    ExpectLine(out, "  share int Cleared = 0");
    ExpectLine(out, "  play string Name = \"x\"");
    ExpectLine(out,
               "  Message size 32 color #FFFFFFFF shadow #00000000 rim #00000000 face \"G\" effect 1 interval 100 "
               "speed 100 char_space 0 ruby_size 8 ruby_offset 0 line_space 8 line_min 16");
    ExpectLine(out, "  Click General\\click.wav");
    ExpectLine(out, "  Akane Female");
    ExpectLine(out, "  Akane voice Akane name SVSystem\\a.png message Message text Text balloon Message Cloud log "
                    "SVSystem\\a.png");
    ExpectLine(out, "  group SVSystem\\a.png");
    ExpectLine(out, "    definition Black");
    ExpectLine(out, "    file SVSystem\\a.png (condition)");
    // The row's fourth field, the condition on $Cleared, is not part of the printed line.
    ExpectLine(out, "  SVSystem\\a.png ADV_MSG SVSystem\\a.png");
  }
}

TEST_F(TablesToolTest, PrintsTheBoxesOfAFailedLoad) {
  Put("SVSystem/Object.txt", "// none\r\n");
  Put("SVSystem/Sound.txt", "\"A\", \"Data.txt\"\r\n\"A\", \"Data.txt\"\r\n");
  PutEmptyTables();
  WritePacks();
  // Without --base the tool takes the folder it is started in as the game.
  const std::string out = Tool(native_, "");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(out.find("did not load"), std::string::npos) << out;
  // These searches check only that each box is somewhere in standard output, not their order. The
  // match is literal, so the spelling here must stay equal to the caption shown.
  EXPECT_NE(out.find("Sorvane - Sintax Error"), std::string::npos) << out;
  EXPECT_NE(out.find("KX05-1.0-80015-84"), std::string::npos) << out;
  EXPECT_NE(out.find("Sorvane - Script Error"), std::string::npos) << out;
  EXPECT_NE(out.find("KX05-1.0-80015-69"), std::string::npos) << out;
}

TEST_F(TablesToolTest, AFolderThatDoesNotExistIsNamed) {
  Tool(native_, "--base nowhere");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(err_.find(native_ + "/nowhere"), std::string::npos) << err_;
  EXPECT_NE(err_.find("does not exist"), std::string::npos) << err_;
  // An option without its value exits with 2, which keeps a wrong command line apart from a game
  // that cannot be loaded, which exits with 1.
  Tool(native_, "--base");
  EXPECT_EQ(status_, 2);
}

}  // namespace

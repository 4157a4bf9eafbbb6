// sorvane-dev scenario: a loose scenario file compiled as the message
// object compiles it; the dump lists the entries and labels; a failed
// compilation prints its boxes and exits 1.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks what the built tool prints and how it exits when it compiles small scripts that the tests
// write themselves. SetUp gives each test a scratch folder of its own, Write puts sources there,
// and Tool runs a command in it, returning standard output and leaving the exit status in status_.
// The next run overwrites status_, so a test has to look at it before calling Tool again. Dumps
// are compared whole, searched for fragments, or cut into lines by LinesWith, which drops the
// entry numbers. Accepted scripts must exit 0, refused ones 1 with a code in the output.
class ScenarioTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    // A skip or a failed assertion here keeps the test body from running, and dir_ is still empty
    // then.
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    // The test name and the process id keep runs that go on at the same time out of each other's
    // folders.
    dir_ = std::string(tmp ? tmp : "/tmp") + "/scenariotool_" + info->name() + "_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/SC'").c_str()), 0);
  }
  void TearDown() override {
    // An empty dir_ means SetUp stopped before it chose a folder, so there is nothing to remove.
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // The folder in name must exist already, as only SC is made by SetUp. The stream closes on
  // return, so the bytes are on file before the tool starts.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << bytes;
  }
  // The subcommand is part of args, so this also runs "pack". Both output files land in the
  // scratch folder because the cd comes first; only standard output is returned.
  std::string Tool(const std::string& args) {
    const std::string cmd = "cd '" + dir_ + "' && '" + tool_ + "' " + args + " > out.txt 2> err.txt";
    const int rc = std::system(cmd.c_str());
    // The -1 stands for a shell that did not exit normally, so it matches none of the expected
    // statuses.
    status_ = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream in(dir_ + "/out.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::string tool_;
  std::string dir_;
  int status_ = -1;
};

TEST_F(ScenarioTool, DumpsEntriesAndLabels) {
  Write("SC/Main.txt", "*top\r\n@delete name=\"a\", time=0\r\n@flip\r\n");
  const std::string out = Tool("scenario SC/Main.txt --dump");
  EXPECT_EQ(status_, 0);
  // The label closes page 0 while it is still empty (entries 0 and 1), so top names entry 2, where
  // page 1 begins. The delete with time=0 is dumped as Instant; the bare flip gets Fade and 500.
  EXPECT_EQ(out,
            "0 33 0x80000004 PageBegin file=\"SC\\Main.txt\" fileNumber=100 page=0\n"
            "1 33 0x80000005 PageEnd file=\"SC\\Main.txt\" fileNumber=100 page=0\n"
            "2 33 0x80000004 PageBegin file=\"SC\\Main.txt\" fileNumber=100 page=1\n"
            "3 33 0x80000015 Delete name=\"a\" effect=\"Instant\" time=0 step=Linear\n"
            "4 33 0x8000000D FlipBegin\n"
            "5 33 0x8000000E FlipEnd effect=\"Fade\" time=500 step=Linear\n"
            "6 24 30025 FarCall script=\"SVGeneral/Script/AdventureSub.txt\" unit=\"PageWait\"\n"
            "7 33 0x80000005 PageEnd file=\"SC\\Main.txt\" fileNumber=100 page=1\n"
            "label top 2\n");
  // The target of an operation follows its class name; an absolute path
  // names the same file.
  Write("SC/Move.txt", "@move name=\"b\", x=5\r\n");
  const std::string moved = Tool("scenario --base . " + dir_ + "/SC/Move.txt --dump");
  EXPECT_EQ(status_, 0);
  // The script gives no time, so the move shows 500, and the Wait entry after it lasts the same
  // 500.
  EXPECT_NE(moved.find("1 6 40003 Move @\"Space/b\" time=500"), std::string::npos) << moved;
  EXPECT_NE(moved.find("2 25 10000 Wait time=500\n"), std::string::npos) << moved;
}

TEST_F(ScenarioTool, FailurePrintsTheBoxesAndExitsOne) {
  // The file includes itself, so it cannot be compiled.
  Write("SC/Main.txt", "#include \"Main.txt\"\r\n");
  const std::string out = Tool("scenario SC/Main.txt --dump");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(out.find("Sintax Error|"), std::string::npos) << out;
  EXPECT_NE(out.find("Code: KX05-1.0-80096-148"), std::string::npos) << out;
  Write("SC/Wait.txt", "@wait time=1,\r\n");
  const std::string twice = Tool("scenario SC/Wait.txt");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(twice.find("80096-723"), std::string::npos);
  EXPECT_LT(twice.find("80096-723"), twice.find("80096-766"));
  Tool("scenario SC/Missing.txt");
  EXPECT_EQ(status_, 1);
  // A call that names no scenario exits 2, unlike a named file that is missing, which exits 1.
  Tool("scenario");
  EXPECT_EQ(status_, 2);
}

}  // namespace

namespace {

TEST_F(ScenarioTool, LoadsTheGamesTablesWhenItHasThem) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/SVSystem'").c_str()), 0);
  Write("SVSystem/Object.txt", "char Akane { image Smile { src = \"a.png\", x_define = \"Near: 200\" } }\r\n");
  Write("SVSystem/a.png", "png");
  Write("SVSystem/Char.txt", "\"Akane\", \"Akane\", \"a.png\", \"Message\", \"Message\", \"Cloud\", \"a.png\"\r\n");
  Write("SVSystem/Style.txt", "\"Message\", \"\"\r\n");
  Write("SVSystem/Voice.txt", "\"Akane\", \"Female\"\r\n");
  // These tables hold nothing but a comment, so they are in the pack without any entries.
  for (const char* table : {"Data", "Sound", "Music", "MessageBack", "Episode", "GalleryGraphics", "GalleryMusic",
                            "GalleryScene"}) {
    Write(std::string("SVSystem/") + table + ".txt", "// none\r\n");
  }
  Tool("pack --quiet SVSystem SVSystem.dat");
  ASSERT_EQ(status_, 0);
  // The name, the picture and the position all come from the tables written above. The dump keeps
  // the word Near and does not show the 200 it is defined as.
  Write("SC/Main.txt", "@char name=\"Akane\", obj=\"Smile\", x=\"Near\", time=0\r\n");
  const std::string out = Tool("scenario SC/Main.txt --dump");
  EXPECT_EQ(status_, 0) << out;
  EXPECT_NE(out.find("Char name=\"Akane\" obj=\"Smile\" x=\"Near\""), std::string::npos) << out;
  // Ren stands in none of the tables, so the command is refused.
  Write("SC/Ren.txt", "@char name=\"Ren\"\r\n");
  const std::string refused = Tool("scenario SC/Ren.txt");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(refused.find("80100-322"), std::string::npos) << refused;
}

}  // namespace

namespace {

// The lines of a dump whose text holds the word, without their positions.
std::vector<std::string> LinesWith(const std::string& dump, const std::string& word) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < dump.size()) {
    size_t end = dump.find('\n', start);
    // A last line without a line end runs to the end of the dump; start then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = dump.size();
    const std::string line = dump.substr(start, end - start);
    // The word is looked for in the whole line, number included, before the cut. A line without a
    // space is kept whole, since npos + 1 is 0.
    if (line.find(word) != std::string::npos) out.push_back(line.substr(line.find(' ') + 1));
    start = end + 1;
  }
  return out;
}

TEST_F(ScenarioTool, SelectAndMessageDumps) {
  Write("SC/Main.txt",
        "@operate exp=\"1\"\r\n@select\r\n-case to=\"a\", text=\"A\"\r\n-case to=\"b\", text=\"B\"\r\n"
        "-case to=\"c\", text=\"C\"\r\n@message\r\none\r\ntwo\r\nthree\r\n\\\r\n");
  const std::string out = Tool("scenario SC/Main.txt --dump");
  ASSERT_EQ(status_, 0) << out;
  // The page closes between the operate and the select, so the choices belong to the next page.
  EXPECT_NE(out.find("1 24 30015 Operate\n2 33 0x80000005 PageEnd file=\"SC\\Main.txt\" fileNumber=100 page=0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("0x8000000A SelectItem number=0 items={{\"A\", \"Select/Item1\"}, {\"B\", \"Select/Item2\"}, "
                     "{\"C\", \"Select/Item3\"}}"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Select choices={{\"Select/Item1\", 0}, {\"Select/Item2\", 6}, {\"Select/Item3\", 12}}"),
            std::string::npos)
      << out;
  // The choices start 6 entries apart, so 11 from the first jump and 5 from the second (11 - 6)
  // meet at the same entry. The third choice is the last and needs no jump.
  EXPECT_EQ(LinesWith(out, " Jump "), (std::vector<std::string>{"25 10004 Jump offset=11 relative=true",
                                                                "25 10004 Jump offset=5 relative=true"}));
  EXPECT_EQ(LinesWith(out, "SystemMark").size(), 3u);
  // The line breaks between the three lines become <BR>; the one before the closing backslash
  // leaves none.
  EXPECT_NE(out.find("text=\"one<BR>two<BR>three\""), std::string::npos) << out;
}

TEST_F(ScenarioTool, NoSoundRemovesExactlyTheSoundEntries) {
  // One byte is enough, as the sound only has to exist for this compilation to pass.
  Write("SC/a.ogg", "x");
  Write("SC/Main.txt", "@bgm sound=\"a.ogg\"\r\n@jump to=\"x\"\r\n@se_volume ch=\"All\"\r\n@bgm_stop\r\n");
  const std::string with = Tool("scenario SC/Main.txt --dump");
  ASSERT_EQ(status_, 0) << with;
  const std::string without = Tool("scenario SC/Main.txt --dump --no-sound");
  ASSERT_EQ(status_, 0) << without;
  EXPECT_EQ(LinesWith(with, "Sound").size(), 3u) << with;
  EXPECT_TRUE(LinesWith(without, "Sound").empty()) << without;
  std::vector<std::string> kept;
  // A single space matches every entry. Their numbers must be gone before comparing, because
  // removing the sound entries shifts the ones after them.
  for (const std::string& line : LinesWith(with, " ")) {
    if (line.find("Sound") == std::string::npos) kept.push_back(line);
  }
  EXPECT_EQ(LinesWith(without, " "), kept);
  // Still checked.
  Write("SC/Bad.txt", "@bgm sound=\"nope.ogg\"\r\n");
  const std::string refused = Tool("scenario SC/Bad.txt --no-sound");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(refused.find("80101-967"), std::string::npos) << refused;
}

TEST_F(ScenarioTool, AdventureSubScript) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/Script'").c_str()), 0);
  // One unit stands outside any class and is listed under global; the other is listed under its
  // class.
  Write("Script/AdventureSub.txt", "motion PageWait() { LogBorder(); WaitVoice(to = \"Message\"); }\r\n"
                                   "class CSelectItem { method Go() { WaitVoice(); } }\r\n");
  const std::string out = Tool("scenario --adventure-sub Script/AdventureSub.txt --dump");
  ASSERT_EQ(status_, 0) << out;
  EXPECT_NE(out.find("unit global.PageWait\n"), std::string::npos) << out;
  EXPECT_NE(out.find("unit CSelectItem.Go\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" 32 0x80000000 Log code=101 text=\"\" id=\"\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("WaitTime decor=\"Message\" decor_action=1 sound=\"VOICE*\" sound_action=2 then_key=true\n"),
            std::string::npos)
      << out;
  // Each wait is followed by the wait-voice node.
  const std::vector<std::string> waits = LinesWith(out, " Wait");
  ASSERT_EQ(waits.size(), 4u) << out;
  for (size_t i = 0; i < waits.size(); i += 2) {
    // The 17 characters are exactly the compared text; what follows is left out because only one
    // of the calls has a target.
    EXPECT_EQ(waits[i].substr(0, 17), "23 30008 WaitTime") << out;
    EXPECT_EQ(waits[i + 1], "32 0x80000001 WaitVoice") << out;
  }
  // LogBorder is accepted in the motion above, but this file, where it stands in a method named
  // like its class, is refused.
  Write("Script/Bad.txt", "class C { method C() { LogBorder(); } }\r\n");
  const std::string refused = Tool("scenario --adventure-sub Script/Bad.txt");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(refused.find("80108-158"), std::string::npos) << refused;
}

}  // namespace

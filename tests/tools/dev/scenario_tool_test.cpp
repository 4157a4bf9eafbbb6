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

namespace {

class ScenarioTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    dir_ = std::string(tmp ? tmp : "/tmp") + "/scenariotool_" + info->name() + "_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/SC'").c_str()), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << bytes;
  }
  std::string Tool(const std::string& args) {
    const std::string cmd = "cd '" + dir_ + "' && '" + tool_ + "' " + args + " > out.txt 2> err.txt";
    const int rc = std::system(cmd.c_str());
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
  EXPECT_NE(moved.find("1 6 40003 Move @\"Space/b\" time=500"), std::string::npos) << moved;
  EXPECT_NE(moved.find("2 25 10000 Wait time=500\n"), std::string::npos) << moved;
}

TEST_F(ScenarioTool, FailurePrintsTheBoxesAndExitsOne) {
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
  for (const char* table : {"Data", "Sound", "Music", "MessageBack", "Episode", "GalleryGraphics", "GalleryMusic",
                            "GalleryScene"}) {
    Write(std::string("SVSystem/") + table + ".txt", "// none\r\n");
  }
  Tool("pack --quiet SVSystem SVSystem.dat");
  ASSERT_EQ(status_, 0);
  Write("SC/Main.txt", "@char name=\"Akane\", obj=\"Smile\", x=\"Near\", time=0\r\n");
  const std::string out = Tool("scenario SC/Main.txt --dump");
  EXPECT_EQ(status_, 0) << out;
  EXPECT_NE(out.find("Char name=\"Akane\" obj=\"Smile\" x=\"Near\""), std::string::npos) << out;
  Write("SC/Ren.txt", "@char name=\"Ren\"\r\n");
  const std::string refused = Tool("scenario SC/Ren.txt");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(refused.find("80100-322"), std::string::npos) << refused;
}

}  // namespace

// sorvane-dev psx as people call it: the tree a layered picture unfolds
// into, from a loose file or a pack, with relative and absolute paths, and
// the failures in words.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "decor/decor_support.h"

using namespace decortest;

namespace {

class PsxTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void WriteLoose(const std::string& relative, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_ + "/" + relative;
    ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()), 0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  // Runs the tool in the scratch folder: standard output; the error output
  // in err_, the exit status in status_.
  std::string Tool(const std::string& args) {
    const std::string out = dir_ + "/out.txt", err = dir_ + "/err.txt";
    const std::string cmd = "cd '" + dir_ + "' && '" + tool_ + "' psx " + args + " > '" + out + "' 2> '" + err + "'";
    const int rc = std::system(cmd.c_str());
    status_ = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::stringstream o, e;
    o << std::ifstream(out).rdbuf();
    e << std::ifstream(err).rdbuf();
    err_ = e.str();
    return o.str();
  }
  // The layered picture of the example: in file order a pixel layer bg, a
  // group end, a pixel layer x and a group start A.
  static std::vector<uint8_t> Example() {
    return PsxBytes({{1, "bg", RectI(0, 0, 4, 4)},
                     {3, "", RectI()},
                     {1, "x", RectI(10, 20, 12, 23), false, 128, 3},
                     {2, "A", RectI(0, 0, 640, 480), true, 51}});
  }

  std::string tool_, dir_, err_;
  int status_ = -1;
};

const char kExampleTree[] =
    "bg\t1001\t0\t0,0\t4x4\tvisible\t1.000\t1\n"
    "A\t1000\t3\t0,0\t0x0\tvisible\t0.200\t-\n"
    "A/x\t1001\t2\t10,20\t2x3\thidden\t0.502\t3\n";

}  // namespace

TEST_F(PsxTool, PrintsTheTreeOfALooseFile) {
  WriteLoose("game/Pics/face.psx", Example());
  EXPECT_EQ(Tool("game Pics/face.psx"), kExampleTree) << err_;
  EXPECT_EQ(status_, 0);
  // Absolute forms of both arguments.
  EXPECT_EQ(Tool("'" + dir_ + "/game' '" + dir_ + "/game/Pics/face.psx'"), kExampleTree) << err_;
  EXPECT_EQ(status_, 0);
}

TEST_F(PsxTool, ReadsFromThePackOfTheFolder) {
  ASSERT_TRUE(MakePack(dir_ + "/game", "Pics", {{"face.psx", Example()}}));
  ASSERT_EQ(std::remove((dir_ + "/game/Pics/face.psx").c_str()), 0);
  EXPECT_EQ(Tool("game Pics/FACE.psx"), kExampleTree) << err_;
  EXPECT_EQ(status_, 0);
}

TEST_F(PsxTool, FailuresSayWhatFailed) {
  WriteLoose("game/Pics/face.psx", Example());
  WriteLoose("game/Pics/broken.psx", {'P', 'S', 'X', 'x'});
  WriteLoose("elsewhere/other.psx", Example());
  struct Case {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"nobase Pics/face.psx", 1, "the base folder " + dir_ + "/nobase does not exist"},
      {"game Pics/none.psx", 1, dir_ + "/game/Pics/none.psx is neither in the pack of its folder nor a loose file"},
      {"game Pics/face.png", 1, "is not a \".psx\" layered picture"},
      {"game '" + dir_ + "/elsewhere/other.psx'", 1, "is not inside the base folder " + dir_ + "/game"},
      {"game Pics/broken.psx", 1, "cannot read the layered picture " + dir_ + "/game/Pics/broken.psx"},
      {"game", 2, "usage: sorvane-dev psx"},
      {"--what game x.psx", 2, "usage: sorvane-dev psx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tool(c.args), "") << c.args;
    EXPECT_EQ(status_, c.status) << c.args;
    EXPECT_NE(err_.find(c.says), std::string::npos) << c.args << ": " << err_;
  }
  // The engine's box of the unreadable picture follows.
  Tool("game Pics/broken.psx");
  EXPECT_NE(err_.find("Load Error|"), std::string::npos) << err_;
}

TEST_F(PsxTool, UnfoldingErrorsEndWithTheEnginesReport) {
  // Two layers of the same name at one level: the tree refuses the second.
  WriteLoose("game/dup.psx", PsxBytes({{1, "a", RectI(0, 0, 2, 2)}, {1, "a", RectI(0, 0, 2, 2)}}));
  EXPECT_EQ(Tool("game dup.psx"), "");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(err_.find("cannot unfold the layered picture"), std::string::npos) << err_;
  EXPECT_NE(err_.find("Internal Error|"), std::string::npos) << err_;
  EXPECT_NE(err_.find("20036-454"), std::string::npos) << err_;
}

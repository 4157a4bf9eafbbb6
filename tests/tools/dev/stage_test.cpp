// sorvane-dev stage as an author calls it: the labels a script starts, its
// boxes, the decor tree, the picture, and the same output on every run.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class StageTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    dir_ = std::string(tmp ? tmp : "/tmp") + "/stage_" + info->name() + "_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/game/Script'").c_str()), 0);
    std::ofstream(dir_ + "/game/Script/Main.txt", std::ios::binary)
        << "int $n = 0;\r\n"
           "motion Main() { wait 20; call Sub(a = 2); operate $n = 1; }\r\n"
           "motion Sub(int $a = 0) { wait 10; }\r\n"
           "motion Spin() { while (true) { } }\r\n";
  }
  void TearDown() override {
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Runs "sorvane-dev stage <args>" in the scratch folder: the exit status;
  // its standard output in out_, its standard error in err_.
  int Tool(const std::string& args) {
    const std::string cmd = "cd '" + dir_ + "' && timeout 120 '" + tool_ + "' stage " + args + " > '" + dir_ +
                            "/stdout.txt' 2> '" + dir_ + "/stderr.txt'";
    const int rc = std::system(cmd.c_str());
    out_ = Read("stdout.txt");
    err_ = Read("stderr.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::string tool_, dir_, out_, err_;
};

TEST_F(StageTool, PrintsTheLabelsAndTheTreeTheSameWayEveryRun) {
  ASSERT_EQ(Tool("game Script/Main.txt --frames 5 --frame-ms 10"), 0) << err_;
  EXPECT_EQ(out_,
            "label Main\n"
            "label Sub\n"
            "stage type=3004 pos=0,0 opacity=1 visible=1 depth=0 ops=-\n");
  const std::string first = out_;
  // The absolute form of the base folder gives the same run.
  ASSERT_EQ(Tool("'" + dir_ + "/game' Script/Main.txt --frames 5 --frame-ms 10"), 0) << err_;
  EXPECT_EQ(out_, first);
  // Fewer frames: the call has not come yet.
  ASSERT_EQ(Tool("game Script/Main.txt --frames 1 --frame-ms 10"), 0) << err_;
  EXPECT_EQ(out_, "label Main\nstage type=3004 pos=0,0 opacity=1 visible=1 depth=0 ops=-\n");
}

TEST_F(StageTool, WritesThePicture) {
  ASSERT_EQ(Tool("game Script/Main.txt --frames 2 --png shot.png"), 0) << err_;
  const std::string png = Read("shot.png");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // IHDR: width and height, big-endian.
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 800u);
  EXPECT_EQ(be32(20), 600u);
}

TEST_F(StageTool, FailuresSayWhatFailed) {
  EXPECT_EQ(Tool("game"), 2);
  EXPECT_NE(err_.find("usage: sorvane-dev stage"), std::string::npos);
  EXPECT_EQ(Tool("game Script/Main.txt --frames x"), 2);
  EXPECT_NE(err_.find("--frames needs a count"), std::string::npos);
  EXPECT_EQ(Tool("game Script/Main.txt --frames 1 --png '" + dir_ + "/none/shot.png'"), 1);
  EXPECT_NE(err_.find("cannot write the picture " + dir_ + "/none/shot.png"), std::string::npos);
  // A script that never yields ends at its InfiniteLoop box.
  EXPECT_EQ(Tool("game Script/Main.txt --begin Spin --frames 1"), 1);
  EXPECT_NE(out_.find("label Spin\nbox Sorvane - InfiniteLoop Error|"), std::string::npos) << out_;
  // A missing script, named with its native path.
  EXPECT_EQ(Tool("game Script/None.txt --frames 1"), 1);
  EXPECT_NE(err_.find(dir_ + "/game/Script/None.txt"), std::string::npos) << err_;
}

}  // namespace

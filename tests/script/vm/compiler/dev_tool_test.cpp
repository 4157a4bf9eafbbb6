// The developer tool's script subcommands as people call them: compile
// (boxes, --dump) and run (globals, boxes, the thread's state) over loose
// scripts, which the tool packs itself.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class DevTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::string(std::getenv("SORVANE_TEST_TMP")) + "/devtool_" + info->name();
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/Script'").c_str()), 0);
  }
  void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Writes a script with CR LF line ends.
  void Write(const std::string& name, const std::string& text) {
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    std::ofstream(dir_ + "/" + name, std::ios::binary) << crlf;
  }

  // Runs "sorvane-dev <args>" in the scratch folder: its standard output,
  // and its exit status in status_.
  std::string Tool(const std::string& args) {
    const std::string out = dir_ + "/out.txt";
    const std::string cmd = "cd '" + dir_ + "' && '" + tool_ + "' " + args + " > '" + out + "' 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    status_ = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::stringstream ss;
    ss << std::ifstream(out).rdbuf();
    return ss.str();
  }

  std::string tool_;
  std::string dir_;
  int status_ = -1;
};

TEST_F(DevTool, CompileDumpsTheProgram) {
  Write("Script/Main.txt", "int $g = 6 * 7;\nunpass motion M() { { int $b; } }\n");
  const std::string out = Tool("compile Script/Main.txt --dump");
  EXPECT_EQ(status_, 0);
  EXPECT_NE(out.find("global.M: 30022(k1) 30022(k3,l2) 30023(b) 30022(k4,l2) 30022(k2)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("global $g: int = 42\n"), std::string::npos) << out;

  Write("Script/Main.txt", "unpass motion M() { while (false) { break; } wait 2*50; WaitKey(); }\n");
  EXPECT_NE(Tool("compile Script/Main.txt --dump")
                .find("global.M: 30022(k1) 30009(3) 30022(k4,l2) 10004(+1) 10004(-4) 10000(100) 30007(-1) 30022(k2)"),
            std::string::npos);
}

TEST_F(DevTool, CompilePrintsTheBoxesOfAFailure) {
  Write("Script/Main.txt", "#define X\n");
  const std::string out = Tool("compile Script/Main.txt");
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(out.rfind("Sorvane - Sintax Error|", 0), 0u) << out;
  EXPECT_NE(out.find("\nSorvane - Script Error|"), std::string::npos) << out;
  EXPECT_NE(out.find("\\nCode: KX05-1.0-"), std::string::npos) << out;
}

const char* const kSample =
    "#version 101\n"
    "struct Pt { int $x = 1; int $y; }\n"
    "int $total = 0;\n"
    "Pt $pt;\n"
    "function int Sq(int $v) { return $v * $v; }\n"
    "motion Main() {\n"
    "    for (int $i = 0; $i < 5; $i++) { if ($i == 2) { continue; } operate $total += Sq($i); }\n"
    "    switch ($total) { case 26: { operate $pt.x = 7; } default: { quit; } }\n"
    "    wait 500;\n"
    "    WaitKey(limit = 1000);\n"
    "    call Sub(n = 3);\n"
    "}\n"
    "motion Sub(int $n = 0) { operate { $total = $total + $n; } return; }\n";

TEST_F(DevTool, RunShowsGlobalsBoxesAndTheThread) {
  Write("sample.txt", kSample);
  struct Case {
    const char* args;
    const char* expected;
  };
  const Case cases[] = {
      {"sample.txt Main 1", "pt=Pt{x=7, y=0}\ntotal=26\nthread=sleeping\n"},
      {"sample.txt Main 41", "pt=Pt{x=7, y=0}\ntotal=26\nthread=waiting\n"},
      {"sample.txt Main 100", "pt=Pt{x=7, y=0}\ntotal=29\nthread=halted\n"},
      {"sample.txt Main 41 --key 40:13", "pt=Pt{x=7, y=0}\ntotal=29\nthread=halted\n"},
      {"sample.txt Main 41 --key 40:65", "pt=Pt{x=7, y=0}\ntotal=26\nthread=waiting\n"},
      {"sample.txt Main 41 --click 40:10,10", "pt=Pt{x=7, y=0}\ntotal=29\nthread=halted\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tool(std::string("run ") + c.args), c.expected) << c.args;
    EXPECT_EQ(status_, 0) << c.args;
  }
}

TEST_F(DevTool, RunEndsLikeTheGame) {
  // quit ends the run with its frame.
  Write("Script/Quit.txt", "int $n = 0;\nmotion M() { operate $n = 1; quit; }\n");
  EXPECT_EQ(Tool("run Script/Quit.txt M 5"), "n=1\nthread=running\nquit\n");
  EXPECT_EQ(status_, 0);

  // A fatal report at run time: its box, and a failing exit.
  Write("Script/Bad.txt", "string $s = \"Spin\";\nmotion M() { WaitDecor(action = $s); }\n");
  std::string out = Tool("run Script/Bad.txt M 1");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(out.find("Sorvane - Internal Error|"), std::string::npos) << out;

  // A script that does not compile: its boxes.
  Write("Script/Broken.txt", "motion M() { wait 1.0; }\n");
  out = Tool("run Script/Broken.txt M 1");
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(out.rfind("Sorvane - Sintax Error|", 0), 0u) << out;

  // Usage errors.
  Tool("run Script/Bad.txt M");
  EXPECT_EQ(status_, 2);
  Tool("run Script/Bad.txt M 1 --key 0:13");
  EXPECT_EQ(status_, 2);
}

TEST_F(DevTool, RunFollowsFarCallsIntoOtherScripts) {
  Write("Script/Main.txt",
        "int $n = 1;\nmotion M() { far_call \"Other.txt\", Go(k = 5); operate $n += 100; }\n");
  Write("Script/Other.txt", "int $m = 2;\nmotion Go(int $k = 0) { operate $m = $k * 3; operate $n = $m; }\n");
  EXPECT_EQ(Tool("run Script/Main.txt M 1"), "n=115\nthread=halted\n");
  EXPECT_EQ(status_, 0);
}

}  // namespace

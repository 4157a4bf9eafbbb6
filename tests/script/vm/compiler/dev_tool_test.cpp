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
  std::string Tool(const std::string& args) { return ToolIn(dir_, args); }
  // The same from another current folder; its standard error in error_.
  std::string ToolIn(const std::string& cwd, const std::string& args) {
    const std::string out = dir_ + "/out.txt";
    const std::string err = dir_ + "/err.txt";
    const std::string cmd =
        "cd '" + cwd + "' && '" + tool_ + "' " + args + " > '" + out + "' 2> '" + err + "'";
    const int rc = std::system(cmd.c_str());
    status_ = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::stringstream ss, es;
    ss << std::ifstream(out).rdbuf();
    es << std::ifstream(err).rdbuf();
    error_ = es.str();
    return ss.str();
  }

  std::string tool_;
  std::string dir_;
  std::string error_;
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

TEST_F(DevTool, CompileListsBlocksClassesAndTheHostFunctionsCalled) {
  // Blocks are the script's motions; functions (unlike motions) are no
  // blocks; a class is listed by its name; host functions only when called.
  Write("Script/Main.txt",
        "function int Twice(int $v) { return $v * 2; }\n"
        "motion Zeta() { operate SetConfig_SEVolume(GetConfig_SEVolume()); }\n"
        "motion Alpha() { if (IsPlaying()) { wait 10; } }\n"
        "class CItem { method CItem() { } method Show() { } }\n");
  EXPECT_EQ(Tool("compile Script/Main.txt --names --function IsPlaying"),
            "block Alpha\nblock Zeta\nclass CItem\nmethod CItem.CItem\nmethod CItem.Show\n"
            "function GetConfig_SEVolume\nfunction IsPlaying\nfunction SetConfig_SEVolume\n");
  EXPECT_EQ(status_, 0);

  // A function no host has: the compilation fails with its box.
  const std::string out = Tool("compile Script/Main.txt --names");
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(out.rfind("Sorvane - Sintax Error|", 0), 0u) << out;

  // The adventure layer's commands compile only with its compiler.
  Write("Script/Main.txt", "motion Page() { LogBorder(); WaitVoice(to = \"Text\"); }\n");
  EXPECT_EQ(Tool("compile Script/Main.txt --names --adventure-sub"), "block Page\n");
  EXPECT_EQ(status_, 0);
  Tool("compile Script/Main.txt --names");
  EXPECT_EQ(status_, 1);
  // The two options belong to --names.
  Tool("compile Script/Main.txt --adventure-sub");
  EXPECT_EQ(status_, 2);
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

// Every path argument takes relative and absolute forms: a script named by an
// absolute path runs as the same file named from its folder.
TEST_F(DevTool, ScriptsNamedByAbsolutePaths) {
  Write("Script/Main.txt", "int $n = 1;\nmotion M() { operate $n = 5; }\n");
  const std::string expected = "n=5\nthread=halted\n";
  EXPECT_EQ(Tool("run Script/Main.txt M 1"), expected);
  EXPECT_EQ(Tool("run '" + dir_ + "/Script/Main.txt' M 1"), expected);
  EXPECT_EQ(status_, 0);
  // From another folder: absolute, relative with "..", and under --base.
  EXPECT_EQ(ToolIn("/", "run '" + dir_ + "/Script/Main.txt' M 1"), expected) << error_;
  EXPECT_EQ(ToolIn(dir_ + "/Script", "run ../Script/./Main.txt M 1"), expected) << error_;
  EXPECT_EQ(ToolIn("/", "run --base '" + dir_ + "' Script/Main.txt M 1"), expected) << error_;
  EXPECT_EQ(ToolIn("/", "run --base '" + dir_ + "' '" + dir_ + "/Script/Main.txt' M 1"), expected) << error_;
  Tool("compile '" + dir_ + "/Script/Main.txt'");
  EXPECT_EQ(status_, 0) << error_;

  // A script outside the base folder it was given, and a missing one: the
  // failure in words with the paths.
  Tool("run --base '" + dir_ + "/Script' '" + dir_ + "/Other/Main.txt' M 1");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(error_.find("the script " + dir_ + "/Other/Main.txt is not inside the base folder " + dir_ + "/Script"),
            std::string::npos)
      << error_;
  Tool("compile Script/Missing.txt");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(error_.find("no script " + dir_ + "/Script/Missing.txt (neither in the pack " + dir_ +
                        "/Script.dat nor a loose file)"),
            std::string::npos)
      << error_;
}

// A loose script's folder is packed into a pack that stands in for that
// folder's own; includes and far calls into other folders read their packs
// in the base folder.
TEST_F(DevTool, LooseScriptsReachOtherFoldersPacks) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/Lib'").c_str()), 0);
  Write("Lib/Util.txt", "function int Twice(int $v) { return $v * 2; }\n");
  Write("Lib/Other.txt", "motion Go(int $k = 0) { operate $n = $k * 3; }\n");
  Tool("pack --quiet Lib Lib.dat");
  ASSERT_EQ(status_, 0) << error_;
  // Only the pack is left of that folder.
  ASSERT_EQ(std::system(("rm -rf '" + dir_ + "/Lib'").c_str()), 0);
  Write("Script/Main.txt",
        "#include \"../Lib/Util.txt\"\nint $n = 1;\nint $t;\n"
        "motion M() { operate $t = Twice(21); far_call \"../Lib/Other.txt\", Go(k = 5); }\n");
  EXPECT_EQ(Tool("run Script/Main.txt M 1"), "n=15\nt=42\nthread=halted\n") << error_;
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(Tool("compile Script/Main.txt --dump"),
            "version 100\n"
            "global.M: 30022(k1) 30015 30025(\"Lib\\Other.txt\",Go) 30022(k2)\n"
            "global.Twice(): 30022(k1) 30027 30022(k2)\n"
            "global $n: int = 1\n"
            "global $t: int = 0\n");
  // The temporary pack leaves nothing behind in the base folder.
  EXPECT_FALSE(std::ifstream(dir_ + "/Script.dat").good());
}

// An exception that escapes the script ends the run with a line naming it.
TEST_F(DevTool, RunNamesTheExceptionThatEndedIt) {
  struct Case {
    const char* script;
    const char* expected;
  };
  const Case cases[] = {
      {"int $z = 0;\nint $r = 7;\nmotion M() { operate $r = 1 / $z; }\n", "r=7\nz=0\nexception=OperateException\n"},
      {"vector<int> $v = {1};\nint $r = 7;\nmotion M() { operate $r = $v[3]; }\n",
       "r=7\nv=vector{1}\nexception=OperateException\n"},
  };
  for (const Case& c : cases) {
    Write("Script/Main.txt", c.script);
    const std::string out = Tool("run Script/Main.txt M 1");
    EXPECT_EQ(status_, 1) << c.script;
    EXPECT_EQ(out.rfind(c.expected, 0), 0u) << out;
    EXPECT_NE(out.find("\nthread="), std::string::npos) << out;
    // The fault's text names the script and the line of the statement.
    EXPECT_NE(error_.find("Main.txt"), std::string::npos) << error_;
    EXPECT_NE(error_.find(": 3\n"), std::string::npos) << error_;
  }
}

// The listing shows every layout: a command compiled at run time by name, a
// switch with its case and default offsets, a far call with its script.
TEST_F(DevTool, DumpShowsDeferredCommandsSwitchesAndFarCalls) {
  Write("Script/Main.txt",
        "string $s = \"*\";\n"
        "unpass motion M() { WaitDecor(to = $s); switch (2) { case 1: { wait 1; } case 2: { } default: { wait 2; } } "
        "far_call \"Sub/Next.txt\", Go(); }\n");
  const std::string out = Tool("compile Script/Main.txt --dump");
  EXPECT_EQ(status_, 0) << out;
  EXPECT_NE(out.find("global.M: 30022(k1) 30021(WaitDecor) 30011(1:0,2:2,default:3) 10000(1) 10004(+2) "
                     "10004(+1) 10000(2) 30025(\"Script\\Sub\\Next.txt\",Go) 30022(k2)\n"),
            std::string::npos)
      << out;
}

// eval prints a value's text form: void's is "?".
TEST_F(DevTool, EvalPrintsVoidAsItsTextForm) {
  EXPECT_EQ(Tool("eval 'srand(1)'"), "?\n");
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(Tool("eval '1 + 2'"), "3\n");
}

}  // namespace

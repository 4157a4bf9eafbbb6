// sorvane-dev run --input and stage --input as an author calls them: the
// timed input reaches the script's waits through the key filter, mistakes
// in the file are named by line, a missing file by its path.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Feeds timed input files to the run and stage commands of sorvane-dev and compares what they
// print. SetUp writes a game folder whose Main script waits for a key twice and sets $n to 1, then
// to 2, so the final n tells how many presses got through. Tool runs one command from the folder
// above game, returns its exit code and puts both output streams into out_ and err_, which hold
// only the latest call. Tests that need objects write a Scene.txt beside Main.txt.
class InputTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    dir_ = std::string(tmp ? tmp : "/tmp") + "/input_" + info->name() + "_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/game/Script'").c_str()), 0);
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before any command reads it.
    std::ofstream(dir_ + "/game/Script/Main.txt", std::ios::binary)
        << "int $n = 0;\r\n"
           "motion Main() { WaitKey(); operate $n = 1; WaitKey(); operate $n = 2; }\r\n";
  }
  void TearDown() override {
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  int Tool(const std::string& args) {
    // The time limit turns a command that never ends into a failed test: timeout kills it and
    // gives an exit code other than 0. The output paths contain dir_ and are opened after the cd,
    // so dir_ has to be absolute.
    const std::string cmd = "cd '" + dir_ + "' && timeout 120 '" + tool_ + "' " + args + " > '" + dir_ +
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

TEST_F(InputTool, TimedKeysEndTheWaitsOfRunOncePerPress) {
  // A held key repeats, which is not a new press for the key wait; the
  // second press comes after the release.
  Write("in.txt", "# two presses\n0 keydown 13\n20 keydown 13\n40 keyup 13\n60 keydown 32\n70 keyup 32\n");
  // The press at 0 ends the first wait, the repeat at 20 does nothing, and the press at 60 ends
  // the second, so n is 2 and the script has finished. The plain name in.txt is looked up in the
  // current folder, not in the base folder.
  ASSERT_EQ(Tool("run --base game Script/Main.txt Main 6 --input in.txt"), 0) << err_;
  EXPECT_EQ(out_, "n=2\nthread=halted\n");
  Write("one.txt", "0 keydown 13\n20 keydown 13\n");
  ASSERT_EQ(Tool("run --base game Script/Main.txt Main 6 --input " + dir_ + "/one.txt"), 0) << err_;
  // The key is never released, so its second keydown is a repeat: n stays 1 and the script still
  // waits. The input file is given by its full path this time.
  EXPECT_EQ(out_, "n=1\nthread=waiting\n");
}

TEST_F(InputTool, MistakesAreNamedByLineAndMissingFilesByPath) {
  Write("bad.txt", "0 move 1 2\n10 keydown Return\n");
  EXPECT_EQ(Tool("run --base game Script/Main.txt Main 2 --input bad.txt"), 1);
  EXPECT_EQ(err_, "sorvane-dev run: bad.txt, line 2: keydown needs a virtual key from 1 to 254\n");
  EXPECT_EQ(Tool("stage game Script/Main.txt --frames 2 --input nowhere.txt"), 1);
  // The file is named as it was typed, and the message starts with the command that was run.
  EXPECT_EQ(err_, "sorvane-dev stage: cannot open the input file nowhere.txt\n");
  EXPECT_EQ(Tool("stage --help"), 0);
  EXPECT_NE(out_.find("<ms> ime TEXT"), std::string::npos);
}

TEST_F(InputTool, StageRunsTheSameWithAnInputFile) {
  Write("in.txt", "0 move 10 10\n5 down 10 10\n10 up 10 10\n15 keydown 9\n20 keyup 9\n");
  // Three frames of 10 ms reach past the last input at 20 ms.
  ASSERT_EQ(Tool("stage game Script/Main.txt --frames 3 --frame-ms 10 --input in.txt"), 0) << err_;
  EXPECT_EQ(out_,
            "label Main\n"
            "stage type=3004 pos=0,0 opacity=1 visible=1 depth=0 ops=-\n");
}

TEST_F(InputTool, AThreeDimensionalButtonAndObjectCreatedByAScript) {
  // A stage whose camera makes a scene unit a pixel; the button's face
  // covers 350..450 x 275..325, the object's constructor builds its own
  // child.
  Write("game/Script/Scene.txt",
        "class Btn {\r\n"
        "  method OnButton_Down() { Trace(text = \"down\"); }\r\n"
        "}\r\n"
        "class Obj {\r\n"
        "  method Obj() { Create3DColor(name = \"kid\", w = 10.0, h = 10.0); }\r\n"
        "}\r\n"
        "motion Main() {\r\n"
        "  Create3DStage(name = \"S\");\r\n"
        "  Create3DNode(name = \"S/Camera\", z = -300.0);\r\n"
        "  Create3DButton(name = \"S/B\", class = @Btn());\r\n"
        "  Create3DColor(name = \"S/B/face\", w = 100.0, h = 50.0, hit = \"Normal\");\r\n"
        "  Create3DObject(name = \"S/O\", class = @Obj(), x = 200.0);\r\n"
        "  Enter(to = \"S/B/face,S/B,S/O/kid,S/O,S/Camera,S\", time = 0);\r\n"
        "  WaitKey();\r\n"
        "}\r\n");
  // A click beside the face, then one on it.
  Write("in.txt", "0 move 600 100\n20 down 600 100\n30 up 600 100\n40 move 400 300\n60 down 400 300\n"
                  "80 up 400 300\n");
  // Six frames of 20 ms last beyond the release at 80 ms. The face is centred on 400,300, where
  // the second click lands; the first, at 600,100, misses the face and also the object's small
  // child, which lies level with the face.
  ASSERT_EQ(Tool("stage game Script/Scene.txt --frames 6 --frame-ms 20 --input in.txt"), 0) << err_;
  // Keeps only the event log; the listing of the objects that follows starts with this text.
  const std::string events = out_.substr(0, out_.find("stage type="));
  // The first click leaves no trace. Moving onto the face gives the focus, and then the press and
  // the release each send one event to the button, not to the face that was hit.
  EXPECT_EQ(events,
            "label Main\n"
            "event stage/S/B OnButton_Create\n"
            "event stage/S/B OnButton_Focus\n"
            "focus stage/S/B\n"
            "event stage/S/B OnButton_Down\n"
            "event stage/S/B OnButton_Up\n")
      << out_;
  EXPECT_NE(out_.find("stage/S/B type=2013 "), std::string::npos) << out_;
  EXPECT_NE(out_.find("stage/S/O type=2007 "), std::string::npos) << out_;
  // The constructor named its child just kid, and it is listed below S/O, so names inside the
  // object are relative to it.
  EXPECT_NE(out_.find("stage/S/O/kid type=2010 "), std::string::npos) << out_;
}

TEST_F(InputTool, DeletingTheParentsOfButtonsSendsEachDestroyOnce) {
  // A 2D button under a node, a 3D button under a 3D node; both parents
  // deleted after the first key.
  Write("game/Script/Scene.txt",
        "class Btn {\r\n"
        "}\r\n"
        "motion Main() {\r\n"
        "  CreateNode(name = \"P\");\r\n"
        "  CreateButton(name = \"P/B\", class = @Btn());\r\n"
        "  Create3DStage(name = \"S\");\r\n"
        "  Create3DNode(name = \"S/N\");\r\n"
        "  Create3DButton(name = \"S/N/B\", class = @Btn());\r\n"
        "  Enter(to = \"P/B,P,S/N/B,S/N,S\", time = 0);\r\n"
        "  WaitKey();\r\n"
        "  Delete(to = \"P\");\r\n"
        "  Delete(to = \"S\");\r\n"
        "  WaitKey();\r\n"
        "}\r\n");
  Write("in.txt", "10 keydown 13\n20 keyup 13\n");
  // The one press ends the first wait and both deletes run. No second press follows, so the script
  // is still waiting when the four frames are over.
  ASSERT_EQ(Tool("stage game Script/Scene.txt --frames 4 --frame-ms 20 --input in.txt"), 0) << err_;
  std::vector<std::string> destroyed;
  // Walks through the lines that end in a newline; text after the last newline is not looked at.
  for (size_t at = 0, end; (end = out_.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = out_.substr(at, end - at);
    const std::string tail = " OnButton_Destroy";
    // Checking the length first keeps the subtraction from wrapping around on lines shorter than
    // the tail.
    if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      destroyed.push_back(line);
  }
  // One line per button (the deleted parent has left the tree, so only the
  // end of the path is certain).
  ASSERT_EQ(destroyed.size(), 2u) << out_;
  EXPECT_NE(destroyed[0].find("/B OnButton_Destroy"), std::string::npos) << out_;
  // Both paths end in /B. The missing /N/B marks the 2D button, whose parent P was deleted first,
  // so the order of the two lines is checked as well.
  EXPECT_EQ(destroyed[0].find("/N/B"), std::string::npos) << out_;
  EXPECT_NE(destroyed[1].find("/N/B OnButton_Destroy"), std::string::npos) << out_;
  // The create events came while the parents were still in the tree, so their full paths can be
  // compared.
  EXPECT_NE(out_.find("event stage/P/B OnButton_Create\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("event stage/S/N/B OnButton_Create\n"), std::string::npos) << out_;
}

}  // namespace

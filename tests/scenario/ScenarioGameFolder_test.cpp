// A scenario includes files of the game folder only: once the game has
// started, an "#include" whose name leads out of the folder (climbing above
// it or absolute) stops the compile with the include's Load Error box
// instead of compiling the other file in. (The game's start confines its
// reads for the rest of the program, so these tests have one of their own.)

#include <algorithm>
#include <string>

#include "ScenarioTestSupport.h"
#include "core/ApplicationBase.h"
#include "scenario/ScenarioErrors.h"

namespace {

class ScenarioGameFolder : public ScenarioFixture {
 protected:
  void SetUp() override {
    ScenarioFixture::SetUp();
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "game'").c_str()), 0);
    char name[] = "Sorvane";
    char* argv[] = {name, nullptr};
    StoreStartupArguments(1, argv);
    SetBaseDirectory(platform::EnginePathFromNative(dir_ + "game/"));
    // A file beside the game folder that a scenario might try to reach.
    WritePack("outside", {{"x.txt", CrLfLines({"@wait time=7"})}});
  }
  // Compiles "SC\Main.txt" of the game folder holding the lines.
  bool CompileInGame(std::initializer_list<const char*> lines) {
    WritePack("game/SC", {{"Main.txt", CrLfLines(lines)}, {"Sub.txt", CrLfLines({"@wait time=9"})}});
    return Compile();
  }
};

TEST_F(ScenarioGameFolder, AnIncludeLeadingOutOfTheFolderIsALoadError) {
  // (A scenario's strings take "\\" for a backslash.)
  for (const std::string& line : {std::string("#include \"..\\\\..\\\\outside\\\\x.txt\""),
                                  std::string("#include \"../../outside/x.txt\""),
                                  "#include \"" + dir_ + "outside/x.txt\""}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(CompileInGame({"@wait time=1", line.c_str(), "@wait time=2"}));
    EXPECT_EQ(RecordedCaptions(), (std::vector<std::string>{"Load Error"}));
    EXPECT_EQ(RecordedCodes(),
              (Codes{std::to_string(kSourceScenarioCompiler) + "-" + std::to_string(compiler_line::kIncludeOpenFailed)}));
    ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
    EXPECT_NE(platform::RecordedBoxes()[0].find("[00000002]"), std::string::npos) << platform::RecordedBoxes()[0];
  }
}

TEST_F(ScenarioGameFolder, IncludesInsideTheFolderCompileAsBefore) {
  ASSERT_TRUE(CompileInGame({"#include \"Sub.txt\"", "#include \"../SC/Sub.txt\""}))
      << ::testing::PrintToString(platform::RecordedBoxes());
  // Both compiled in.
  const Codes all = Entries();
  EXPECT_EQ(std::count(all.begin(), all.end(), "Wait 9"), 2) << ::testing::PrintToString(all);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

}  // namespace

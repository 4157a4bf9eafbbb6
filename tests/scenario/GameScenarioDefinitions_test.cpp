// The picture commands over the game's own tables: characters of
// "SVSystem/Char.txt" and definitions of "SVSystem/Object.txt" with their
// named positions.

#include "ScenarioTestSupport.h"
#include "commands/CommandHandlers.h"
#include "game/base/ObjectDefinitions.h"
#include "game/base/SystemTables.h"
#include "scenario/GameScenarioDefinitions.h"

namespace {

class GameTablesFixture : public ScenarioFixture {
 protected:
  void LoadTables() {
    Files system = {
        {"Object.txt",
         "image Sky { src = \"a.png\", y_define = \"High: 10\" }\r\n"
         "char Akane { image Smile { src = \"a.png\", x_define = \"Near: 200\" } }\r\n"},
        {"a.png", "png"},
        {"Char.txt", "\"Akane\", \"Akane\", \"a.png\", \"Message\", \"Message\", \"Cloud\", \"a.png\"\r\n"},
        {"Style.txt", "\"Message\", \"\"\r\n"},
        {"Voice.txt", "\"Akane\", \"Female\"\r\n"},
    };
    for (const char* table : {"Data", "Sound", "Music", "MessageBack", "Episode", "GalleryGraphics",
                              "GalleryMusic", "GalleryScene"}) {
      system.push_back({std::string(table) + ".txt", "// none\r\n"});
    }
    WritePack("SVSystem", system);
    InstallObjectCommandHandlers();
    objects_.Load(Path("SVSystem\\Object.txt"));
    tables_.Load(nullptr, nullptr, &objects_, nullptr, nullptr);
  }

  bool CompileWithTables(const std::string& text) {
    WritePack("SC", {{"Main.txt", text}});
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    module_ = std::make_unique<ProgramModule>();
    GameScenarioDefinitions definitions(&tables_, &objects_);
    try {
      ScenarioParseContext context;
      context.SetDefinitions(&definitions);
      context.Compile(Path("SC\\Main.txt"), module_.get(), nullptr, true);
    } catch (CException&) {
      return false;
    }
    return true;
  }

  ObjectDefinitions objects_;
  SystemTables tables_;
};

TEST_F(GameTablesFixture, CharactersDefinitionsAndNamedPositions) {
  LoadTables();
  ASSERT_TRUE(CompileWithTables("@char name=\"Akane\", obj=\"Smile\", x=\"Near\", time=0\r\n"
                                "@back obj=\"Sky\", y=\"High\", time=0\r\n"
                                "@sprite obj=\"Sky\", y=\"High\", time=0\r\n"));
  EXPECT_EQ(Body(), (std::vector<std::string>{
                        "Char Akane Smile \"Near\" \"Intact\" \"Intact\" \"Default\" \"Default\"",
                        "Back \"Sky\" \"Center\" \"High\" \"Default\" \"Default\"",
                        "Sprite  Sky \"Intact\" \"High\" \"Intact\" \"Default\" \"Default\""}));
  struct Row {
    const char* text;
    const char* code;
  };
  const Row refused[] = {
      {"@char name=\"Ren\"", "80100-322"},
      {"@char name=\"Akane\", obj=\"Frown\"", "80100-335"},
      {"@char name=\"Akane\"", "80100-335"},  // no "Default" entry in her block
      {"@back obj=\"Smile\"", "80100-265"},   // a char block's entry is no top-level definition
      {"@action\r\n-char name=\"Ren\"", "80098-127"},
      {"@flip\r\n-sprite obj=\"Smile\"", "80099-181"},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.text);
    EXPECT_FALSE(CompileWithTables(std::string(row.text) + "\r\n"));
    EXPECT_EQ(RecordedCodes(), (Codes{row.code}));
  }
  // Another definition's named position is no position keyword.
  EXPECT_FALSE(CompileWithTables("@char name=\"Akane\", obj=\"Smile\", y=\"High\"\r\n"));
  EXPECT_EQ(RecordedCodes().size(), 1u);
}

}  // namespace

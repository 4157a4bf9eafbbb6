// The picture commands over the game's own tables: characters of
// "SVSystem/Char.txt" and definitions of "SVSystem/Object.txt" with their
// named positions.

#include "ScenarioTestSupport.h"
#include "commands/CommandHandlers.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/SystemTables.h"
#include "scenario/GameScenarioDefinitions.h"

namespace {

// The music's file has a long name, so that its absolute path is longer
// than any fixed line a listing might cut it to.
const std::string kLongMusic = "theme_" + std::string(150, 'm') + ".ogg";

class GameTablesFixture : public ScenarioFixture {
 protected:
  // With entries, the music, sound, message-back and episode tables and a
  // face block hold one each.
  void LoadTables(bool entries = false) {
    Files system = {
        {"Object.txt",
         std::string("image Sky { src = \"a.png\", y_define = \"High: 10\" }\r\n"
                     "char Akane { image Smile { src = \"a.png\", x_define = \"Near: 200\" } }\r\n") +
             (entries ? "face Akane { image Grin { src = \"a.png\" } }\r\n" : "")},
        {"a.png", "png"},
        {"theme.ogg", "ogg"},
        {kLongMusic, "ogg"},
        {"Char.txt", "\"Akane\", \"Akane\", \"a.png\", \"Message\", \"Message\", \"Cloud\", \"a.png\"\r\n"},
        {"Style.txt", "\"Message\", \"\"\r\n"},
        {"Voice.txt", "\"Akane\", \"Female\"\r\n"},
    };
    if (entries) {
      system.push_back({"Music.txt", "\"Theme\", \"" + kLongMusic + "\"\r\n"});
      system.push_back({"Sound.txt", "\"Click\", \"theme.ogg\"\r\n"});
      system.push_back({"MessageBack.txt", "\"Plain\", \"a.png\"\r\n"});
      system.push_back({"Episode.txt", "\"Ep1\", \"a.png\", \"a.png\"\r\n"});
    }
    for (const char* table : {"Data", "Sound", "Music", "MessageBack", "Episode", "GalleryGraphics",
                              "GalleryMusic", "GalleryScene"}) {
      if (entries && std::string(table) != "Data" && std::string(table).rfind("Gallery", 0) != 0) continue;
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

// The flow, sound, log and message commands over the game's own tables.
TEST_F(GameTablesFixture, MusicSoundsEpisodesMessageBacksAndFaces) {
  LoadTables(true);
  ASSERT_TRUE(CompileWithTables("@bgm sound=\"Theme\"\r\n@se sound=\"Click\"\r\n@log_title id=\"Ep1\"\r\n"
                                "@message_back image=\"Plain\"\r\n@message id=\"Akane\", face=\"Grin\"\r\nx\r\n\\\r\n"))
      << ::testing::PrintToString(RecordedCodes());
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 11u);
  // The table's file in its absolute form (compared without case).
  auto lower = [](std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
  };
  EXPECT_EQ(lower(body[0]), lower("Sound 3 0 [Theme] " + Path("SVSystem\\" + kLongMusic).String() + " 1 0 1 loop 0"));
  EXPECT_EQ(lower(body[1]), lower("Sound 2 0 [Click] " + Path("SVSystem\\theme.ogg").String() + " 1 0 1 once 0"));
  EXPECT_EQ(body[2], "LogTitle Ep1");
  EXPECT_EQ(body[3], "MessageBack [Plain]");
  EXPECT_EQ(body[6], "Face [Akane] [Grin]");
  struct Row {
    const char* text;
    const char* code;
  };
  const Row refused[] = {
      {"@bgm sound=\"Click\"", "80013-238"},  // a Sound entry is no Music entry
      {"@se sound=\"Theme\"", "80013-229"},
      {"@log_title id=\"Ep2\"", "80101-870"},
      {"@message_back image=\"Dark\"", "80101-914"},
      {"@message id=\"Akane\", face=\"Smile\"\r\nx\r\n\\", "80101-559"},  // a char entry is no face entry
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.text);
    EXPECT_FALSE(CompileWithTables(std::string(row.text) + "\r\n"));
    EXPECT_EQ(RecordedCodes(), (Codes{row.code}));
  }
}

}  // namespace

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "gamedata/base/GameData.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/base/game_base_support.h"
#include "gamedata/settings/KeyMap.h"
#include "platform/MessageBox.h"
#include "script/values/ScriptType.h"

namespace {
class GameDataTest : public GameBaseTest {
 protected:
  void SetUp() override {
    GameBaseTest::SetUp();
    ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/UserData'").c_str()), 0);
    Reset();
  }
  void TearDown() override {
    Reset();
    platform::ClearBoxAnswers();
    GameBaseTest::TearDown();
  }
  // What a new run of the program starts with.
  static void Reset() {
    GetShareData().InitFromTables(nullptr);
    GetReadMarks().Clear();
    GetKeyMap().SetDefaults();
  }
  bool Exists(const std::string& rel) { return std::ifstream(native_ + "/" + rel).good(); }
};
}  // namespace

TEST_F(GameDataTest, BootsCountOverRuns) {
  const SystemTables& tables = SystemTables::Instance();
  LoadUserGameData(tables);
  EXPECT_EQ(GetShareData().BootCount, 1u);
  SaveAllGameData();
  for (const char* f : {"UserData/SVShare.dat", "UserData/SVPass.dat", "UserData/SVConfig.ini", "UserData/SVKeyMap.dat"})
    EXPECT_TRUE(Exists(f)) << f;
  Reset();
  LoadUserGameData(tables);
  EXPECT_EQ(GetShareData().BootCount, 2u);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(GameDataTest, DamagedFileIsReportedAndMovedAside) {
  {
    std::ofstream o(native_ + "/UserData/SVKeyMap.dat", std::ios::binary);
    o << "SVKeyMap";  // ends early: 100
  }
  LoadUserGameData(SystemTables::Instance());
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Sorvane - Data Error|", 0), 0u);
  EXPECT_NE(boxes[0].find("-80112-405 [00000064]"), std::string::npos);
  EXPECT_FALSE(Exists("UserData/SVKeyMap.dat"));
  EXPECT_TRUE(Exists("UserData/SVKeyMap.dat.bad"));
}

// Files that cannot be written: one "Save Error" box each, with the game
// data's own code (the settings file's writer shows its own), and every
// file is tried.
// The player's files kept elsewhere through links (a save synced with
// another machine): read where they lead as the game reads (confined to its
// folder), never set aside as damaged nor replaced by a file; written there
// at the end, the links staying links.
TEST_F(GameDataTest, PlayerFilesThatAreLinksAreReadAndWrittenWhereTheyLead) {
  const SystemTables& tables = SystemTables::Instance();
  LoadUserGameData(tables);
  SaveAllGameData();
  const char* const files[] = {"SVShare.dat", "SVPass.dat", "SVConfig.ini", "SVKeyMap.dat"};
  const std::string sync = native_ + "-sync";
  ASSERT_EQ(std::system(("rm -rf '" + sync + "' && mkdir -p '" + sync + "'").c_str()), 0);
  for (const char* f : files) {
    const std::string moved = "mv '" + native_ + "/UserData/" + f + "' '" + sync + "/' && ln -s '" + sync + "/" + f +
                              "' '" + native_ + "/UserData/" + f + "'";
    ASSERT_EQ(std::system(moved.c_str()), 0) << f;
  }
  Reset();
  ConfineReadsToGameFolder(true);
  LoadUserGameData(tables);
  SaveAllGameData();
  Reset();
  LoadUserGameData(tables);
  ConfineReadsToGameFolder(false);
  EXPECT_EQ(GetShareData().BootCount, 3u);
  EXPECT_TRUE(platform::RecordedBoxes().empty()) << platform::RecordedBoxes()[0];
  for (const char* f : files) {
    SCOPED_TRACE(f);
    EXPECT_FALSE(Exists(std::string("UserData/") + f + ".bad"));
    struct stat st;
    ASSERT_EQ(::lstat((native_ + "/UserData/" + f).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat((sync + "/" + f).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
  ASSERT_EQ(std::system(("rm -rf '" + sync + "'").c_str()), 0);
}

TEST_F(GameDataTest, EachFileThatCannotBeWrittenShowsItsSaveError) {
  for (const char* f : {"SVShare.dat", "SVPass.dat", "SVConfig.ini", "SVKeyMap.dat"})
    ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/UserData/" + f + "'").c_str()), 0);
  ResetSaveErrorSuppressionForTesting();
  platform::SetYesNoAnswer(platform::BoxAnswer::No);  // No: the next box shows too
  SaveAllGameData();
  ExpectBoxes({{"Save Error", 80112, 410}, {"Save Error", 80112, 411}, {"Save Error", 80011, 601},
               {"Save Error", 80112, 413}});
  ClearBoxes();
  WriteSheetKeyMap();  // after the settings sheet's OK
  ExpectBoxes({{"Save Error", 80112, 414}});
  platform::SetYesNoAnswer(platform::BoxAnswer::None);
  ResetSaveErrorSuppressionForTesting();
}

TEST_F(GameDataTest, ChangedShareVariablesAskBeforeResetting) {
  ShareData& s = GetShareData();
  s.ShareVariables.Set("gone", Variable(TypeSpec(TypeKind::Int)));
  s.BootCount = 5;
  ASSERT_EQ(s.Write(Path("UserData\\SVShare.dat")), 0);
  Reset();

  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  EXPECT_THROW(LoadUserGameData(SystemTables::Instance()), CException_Internal);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Sorvane|シェアデータファイルを開けません", 0), 0u);

  Reset();
  platform::ClearRecordedBoxes();
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  LoadUserGameData(SystemTables::Instance());
  EXPECT_EQ(GetShareData().BootCount, 1u);  // reset, then this boot
  EXPECT_EQ(GetShareData().ShareVariables.Size(), 0);
}

namespace {
// Every bit of a written player file flipped in turn: whatever the bit, the
// start reads the file as good, as damaged (its "Data Error" box, the file
// set aside as ".bad") or, for the share data, as holding other share
// variables (the question); no value reader's box, and the game goes on
// with share variables the scripts can use.
class FlippedBitTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    Put("SVSystem/Data.txt",
        "share int $I = 7;\r\nshare string $S = \"名前\";\r\nshare float $F = 1.5;\r\n"
        "share variant $V = \"text\";\r\nshare bool $B = true;\r\nplay int $P = 1;\r\n");
    PutEmptyTables();
    WritePacks();
    ASSERT_FALSE(Fails([&] { tables_.LoadData(Path("SVSystem\\Data.txt")); }));
    ClearBoxes();
  }
  // The files a player has after a while: marks, counts, a bound key.
  void WriteGoodFiles() {
    ShareData& s = GetShareData();
    s.InitFromTables(&tables_);
    s.ViewedScenes.insert(2);
    s.SeenDefinitions.insert("def");
    s.SetItemMark("Scenario\\a.txt", 3, 9);
    GetReadMarks().Mark(ReadMarkKey{"Scenario\\a.txt", 1, "Main", 4});
    GetKeyMap().Codes()[16] = 1;
    SaveAllGameData();
    Reset();
  }
  SystemTables tables_;
};
}  // namespace

TEST_F(FlippedBitTest, AFlippedBitInAPlayerFileNeverEndsTheStart) {
  WriteGoodFiles();
  const struct {
    const char* file;
    const char* code;  // of its "Data Error" box
  } kFiles[] = {
      {"UserData/SVKeyMap.dat", "-80112-405 "},
      {"UserData/SVPass.dat", "-80112-406 "},
      {"UserData/SVShare.dat", "-80112-407 "},
  };
  std::map<std::string, std::string> good;
  for (const auto& f : kFiles) {
    std::ifstream in(native_ + "/" + f.file, std::ios::binary);
    good[f.file] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(good[f.file].empty()) << f.file;
  }
  for (const auto& f : kFiles) {
    const std::string& bytes = good[f.file];
    int damaged = 0;
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
      SCOPED_TRACE(std::string(f.file) + " bit " + std::to_string(bit));
      for (const auto& [name, content] : good) std::ofstream(native_ + "/" + name, std::ios::binary) << content;
      std::string flipped = bytes;
      flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
      std::ofstream(native_ + "/" + f.file, std::ios::binary) << flipped;
      std::remove((native_ + "/" + f.file + ".bad").c_str());
      Reset();
      GetShareData().InitFromTables(&tables_);  // as the tables' loader leaves it
      ClearBoxes();
      platform::SetYesNoAnswer(platform::BoxAnswer::Yes);
      ASSERT_FALSE(Fails([&] { LoadUserGameData(tables_); }));
      const auto boxes = platform::RecordedBoxes();
      ASSERT_LE(boxes.size(), 1u);
      if (!boxes.empty() && boxes[0].rfind("Sorvane - Data Error|", 0) == 0) {
        ++damaged;
        EXPECT_NE(boxes[0].find(f.code), std::string::npos) << boxes[0];
        EXPECT_FALSE(Exists(f.file));
        EXPECT_TRUE(Exists(std::string(f.file) + ".bad"));
      } else if (!boxes.empty()) {
        EXPECT_EQ(boxes[0].rfind("Sorvane|シェアデータファイルを開けません", 0), 0u) << boxes[0];
      }
      // The game goes on with the share variables the scripts declare.
      ASSERT_TRUE(GetShareData().ShareVariables.HasSameLayout(tables_.ShareVariableDefinitions()));
      EXPECT_EQ(GetShareData().ShareVariables.Find("I")->Type().Kind(), TypeKind::Int);
    }
    EXPECT_GT(damaged, 0) << f.file;
  }
  platform::SetYesNoAnswer(platform::BoxAnswer::None);
}

/*
 * Checks how the user's saved data is loaded and stored over several runs of the program. The
 * tests write or damage files under UserData, call LoadUserGameData and look at the share data,
 * the recorded message boxes and the files left on disk. Share data, read marks and key map are
 * global objects, so a second run is played within one process by resetting them between loads.
 */
#include <fstream>

#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "game/base/GameData.h"
#include "game/base/ReadMarks.h"
#include "game/base/ShareData.h"
#include "game/base/SystemTables.h"
#include "game/base/game_base_support.h"
#include "game/settings/KeyMap.h"
#include "platform/MessageBox.h"
#include "script/values/ScriptType.h"

namespace {
class GameDataTest : public GameBaseTest {
 protected:
  void SetUp() override {
    GameBaseTest::SetUp();
    // The folder has to exist first, since an ofstream creates a file but not the directories
    // above it.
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
  // Puts the count in memory back, so the 2 below can only come from the saved file.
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
  // 64 in hexadecimal is 100, the code for the early end above.
  EXPECT_NE(boxes[0].find("-80112-405 [00000064]"), std::string::npos);
  EXPECT_FALSE(Exists("UserData/SVKeyMap.dat"));
  EXPECT_TRUE(Exists("UserData/SVKeyMap.dat.bad"));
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
  // Yes drops the stored count of 5, which would otherwise be loaded and become 6.
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  LoadUserGameData(SystemTables::Instance());
  EXPECT_EQ(GetShareData().BootCount, 1u);  // reset, then this boot
  EXPECT_EQ(GetShareData().ShareVariables.Size(), 0);
}

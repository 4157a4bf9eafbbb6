// The game's first scene: the title screen when its script pack reads, the
// frame's empty stage in a folder without that pack, and the "Load Error"
// box that ends the program (naming the pack on standard error) when the
// pack is there but cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/Scene.h"
#include "core/Error.h"
#include "core/Pack.h"
#include "core/Path.h"
#include "game/screens/FirstScene.h"
#include "game/screens/TitleScreen.h"
#include "game_screens_support.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

class FirstSceneTest : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    Put("SVGeneral/Script/Title.txt", "motion Main() { }\r\n");
    Put("SVGeneral/Script/Other.txt", "motion Main() { }\r\n");
  }
  static std::unique_ptr<Scene> First() {
    ClearPackIndex();
    return std::unique_ptr<Scene>(CreateFirstGameScene());
  }
};

TEST_F(FirstSceneTest, TheTitleWhenItsPackReadsTheEmptyStageWithoutThePack) {
  EXPECT_NE(dynamic_cast<EmptyStage*>(First().get()), nullptr);
  WritePacks();
  EXPECT_NE(dynamic_cast<TitleScreen*>(First().get()), nullptr);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(FirstSceneTest, AScriptPackThatCannotBeReadShowsTheLoadErrorBoxNamingThePack) {
  WritePacks();
  const std::string good = Bytes("SVGeneral/Script.dat");
  uint32_t nameLength = 0;
  std::memcpy(&nameLength, good.data() + 12, 4);
  const size_t records = 16 + nameLength + 4;  // after the entry count
  ASSERT_LT(records + 64, good.size());
  struct Case {
    const char* what;
    std::string bytes;  // empty: a folder of that name
    const char* code;   // the look-up code as PackEntryCheck gives it
  } cases[] = {
      {"not a pack", "NOTAPACK" + good.substr(8), "[40000103]"},
      {"cut inside the head", good.substr(0, 10), "[40000104]"},
      {"wrong version", good.substr(0, 8) + std::string("\x63\0\0\0", 4) + good.substr(12), "[40000105]"},
      {"name length beyond 255", good.substr(0, 12) + std::string("\0\1\0\0", 4) + good.substr(16), "[40000106]"},
      {"index cut inside a record", good.substr(0, records + 40), "[4000010A]"},
      {"a folder, not a file", "", "[40000101]"},
  };
  const std::string packNative = platform::NativePath(GetBaseDirectory() + "SVGeneral\\Script.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::system(("rm -rf '" + packNative + "'").c_str()), 0);
    if (c.bytes.empty()) {
      ASSERT_EQ(std::system(("mkdir '" + packNative + "'").c_str()), 0);
    } else {
      SetBytes("SVGeneral/Script.dat", c.bytes);
    }
    ClearBoxes();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Fails([] { First(); }));
    const std::string err = testing::internal::GetCapturedStderr();
    const auto boxes = platform::RecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Sorvane - Load Error|ファイルを開けません\n", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(std::string("-3-474 ") + c.code), std::string::npos) << boxes[0];
    EXPECT_NE(err.find("(in " + packNative + ")"), std::string::npos) << err;
    EXPECT_TRUE(IsFatalErrorShown());
    ResetErrorFlagsForTesting();
  }
}

}  // namespace

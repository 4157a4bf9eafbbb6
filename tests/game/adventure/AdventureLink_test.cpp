// The game's links to the adventure screen: the maker the episode runner
// builds adventure screens with (every flag of the scene request reaches
// the screen) and the screens the adventure menu opens.
#include <gtest/gtest.h>

#include <memory>

#include "game/adventure/AdventureLink.h"
#include "game/backlog/BackLogScreen.h"
#include "gamedata/base/GameScreen.h"
#include "gamedata/base/game_base_support.h"
#include "game/episode/AdventureScreens.h"
#include "game/saveload/SaveLoadScreen.h"
#include "game/screens/ConfigScreen.h"
#include "graphics/PixelBuffer.h"
#include "scenario/AdventureScreen.h"
#include "scenario/SubScreenFactory.h"

namespace {

// Registers the maker and the factory before each test and removes both afterwards. The tests
// fetch them through global getters, so they depend on this set-up having run.
class AdventureLinkTest : public GameBaseTest {
 protected:
  void SetUp() override {
    GameBaseTest::SetUp();
    GameScreen::ResetForTesting();
    Put("SVSystem/Object.txt", "// none\r\n");
    PutEmptyTables();
    WritePacks();
    InstallAdventureScreens();
  }
  void TearDown() override {
    // Null takes the place of the maker and the factory, so neither stays registered for whatever
    // test runs next in the same process.
    RegisterAdventureScreenMaker(nullptr);
    SetSubScreenFactory(nullptr);
    GameScreen::ResetForTesting();
    GameBaseTest::TearDown();
  }
};

TEST_F(AdventureLinkTest, TheMakerBuildsTheScreenOfTheSceneWithItsFlags) {
  AdventureScreenMaker* maker = GetAdventureScreenMaker();
  ASSERT_NE(maker, nullptr);
  AdventureSceneRequest request;
  request.playMode = 2;
  request.script = Path("SVScript/SC/Story.txt");
  request.entry = CommandValue();
  request.isMemory = true;
  // The load lock is set here and the save lock is left alone. The checks below expect true and
  // false, so a maker that swapped the two would fail.
  request.isLoadLock = true;
  request.animatedEntry = false;
  request.ctrlAccelerate = true;
  // The position comes out as StartVersion() and the message value as StartPage(). The values 7
  // and 3 differ so that an exchange of the two shows.
  request.start.position = 7;
  request.start.messageValue = 3;
  request.start.label = "Gate";
  // The unique_ptr owns the screen; the cast pointer below only borrows it and is valid while
  // built lives.
  std::unique_ptr<ScriptScreen> built(maker->Create(request));
  auto* screen = dynamic_cast<AdventureScreen*>(built.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GetClassId(), kAdventureScreenClassId);
  EXPECT_EQ(screen->PlayMode(), 2);
  EXPECT_TRUE(screen->IsMemory);
  EXPECT_FALSE(screen->IsSaveLock);
  EXPECT_TRUE(screen->IsLoadLock);
  EXPECT_FALSE(screen->AnimatedEntry);
  EXPECT_TRUE(screen->CtrlAccelerate);
  EXPECT_EQ(screen->StartVersion(), 7);
  EXPECT_EQ(screen->StartPage(), 3);
  EXPECT_EQ(screen->GetStartLabel(), "Gate");
  EXPECT_EQ(screen->ScriptPath().FileName(), "Story.txt");

  // The carried auto state is static, shared by all adventure screens. It is first set away from
  // its cleared values (true, 8.0), otherwise the checks after the clear would prove nothing.
  AdventureScreen::SetCarriedAuto(true, 8.0f);
  maker->ClearCarriedAuto();
  EXPECT_FALSE(AdventureScreen::IsAutoCarried());
  EXPECT_EQ(AdventureScreen::GetAutoFactor(), 1.0f);
}

TEST_F(AdventureLinkTest, TheMenuOpensTheBacklogSaveLoadAndTheSettings) {
  SubScreenFactory* factory = GetSubScreenFactory();
  ASSERT_NE(factory, nullptr);
  // Makes a new picture on each call, so no two screens share one. The test keeps no pointer and
  // never deletes it.
  auto picture = [] {
    auto* p = new PixelBuffer;
    p->CreateFilled(800, 600, 0xFF000000u);
    return p;
  };
  std::unique_ptr<ScriptScreen> backlog(factory->Create(SubScreenFactory::kBackLog, picture()));
  std::unique_ptr<ScriptScreen> save(factory->Create(SubScreenFactory::kSave, picture()));
  std::unique_ptr<ScriptScreen> load(factory->Create(SubScreenFactory::kLoad, picture()));
  std::unique_ptr<ScriptScreen> config(factory->Create(SubScreenFactory::kConfig, picture()));
  auto* log = dynamic_cast<BackLogScreen*>(backlog.get());
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->HoldsBackground());  // the adventure stage's picture, shown at activation
  // One class serves both saving and loading, so the same cast is expected for both kinds.
  EXPECT_NE(dynamic_cast<SaveLoadScreen*>(save.get()), nullptr);
  EXPECT_NE(dynamic_cast<SaveLoadScreen*>(load.get()), nullptr);
  EXPECT_NE(dynamic_cast<ConfigScreen*>(config.get()), nullptr);
}

}  // namespace

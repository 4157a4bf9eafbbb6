// Ready blocks on a sub-stage: statement by statement when the setting is
// off, collected and applied in one frame when it is on, decisions taken
// while collecting, objects prepared inside a block, and the place of a
// decor built ahead for a command that names its parent.
#include "scriptable_support.h"

#include "decor/ImageBase.h"
#include "script/vm/ScriptServices.h"

using namespace scripttest;

namespace {

const char kReadyScript[] =
    "int $flag = 1;\r\n"
    "class Maker { method Maker() { Trace(text = \"maker\"); CreateImage(name = \"inner\", file = \"Pic/pic.png\"); } }\r\n"
    "motion Plain() { ready(time = 500) { Trace(text = \"r1\"); Trace(text = \"r2\"); } System(text = \"after\"); }\r\n"
    "motion Zero() { ready(time = 0) { Trace(text = \"z1\"); } System(text = \"after\"); }\r\n"
    "motion Images() { ready(time = 500) { CreateImage(name = \"a\", file = \"Pic/pic.png\"); "
    "CreateImage(name = \"b\", file = \"Pic/pic.png\", x = 20); CreateImage(name = \"c\", file = \"Pic/pic.png\", x = 40); } "
    "System(text = \"after\"); }\r\n"
    "motion Choice() { ready(time = 100) { if ($flag == 1) { CreateImage(name = \"yes\", file = \"Pic/pic.png\"); } "
    "else { CreateImage(name = \"no\", file = \"Pic/pic.png\"); } } }\r\n"
    "motion Objects() { ready(time = 100) { CreateObject(name = \"m\", class = @Maker()); } }\r\n"
    "motion Parent() { ready(time = 100) { CreateImage(name = \"kid\", parent = \"grp\", file = \"Pic/pic.png\"); } "
    "CreateImage(name = \"kid2\", parent = \"grp\", file = \"Pic/pic.png\"); }\r\n";

class ReadyQueueTest : public ScriptableTest {
 protected:
  void SetUp() override {
    ScriptableTest::SetUp();
    WriteScript(kReadyScript);
    WritePicture("Pic", "pic.png", 8, 8, 0xFF336699);
  }
  void Readyable(bool on) { GetScriptSystemServices().readyable = on; }
};

TEST_F(ReadyQueueTest, SettingOffRunsTheStatementsOneByOneThenWaits) {
  Readyable(false);
  SubStage* s = AddSubStage("stage", CommandValue("Plain"));
  stage_->Frame(16);  // the block's start ends the pass
  EXPECT_TRUE(Events().empty());
  stage_->Frame(16);
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:r1", "trace:r2"}));
  EXPECT_EQ(s->Thread().Wait(), 500 - 16);
  stage_->Frame(483);
  EXPECT_TRUE(SystemOrders().empty());
  stage_->Frame(1);
  EXPECT_EQ(SystemOrders(), (std::vector<std::string>{"after"}));
}

TEST_F(ReadyQueueTest, AZeroReadyTimeRunsTheStatementsWithoutAWait) {
  Readyable(true);
  AddSubStage("stage", CommandValue("Zero"));
  stage_->Frame(16);
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:z1"}));
  EXPECT_EQ(SystemOrders(), (std::vector<std::string>{"after"}));
}

TEST_F(ReadyQueueTest, ImagesOfABlockAppearTogetherAndTheScriptWaitsTheFullTime) {
  Readyable(true);
  SubStage* s = AddSubStage("stage", CommandValue("Images"));
  stage_->Frame(16);  // collected: pending, nothing attached yet
  EXPECT_TRUE(s->Queue().IsPending());
  EXPECT_EQ(s->Queue().PreloadCount(), 2u);  // one item was preloaded after the update
  EXPECT_EQ(s->FindChild("a"), nullptr);
  int frames = 1;
  while (s->FindChild("a") == nullptr && frames < 100) {
    EXPECT_EQ(s->FindChild("b"), nullptr);
    EXPECT_EQ(s->FindChild("c"), nullptr);
    stage_->Frame(16);
    ++frames;
  }
  // Loading is quick: the batch comes long before the ready time, all three
  // in one frame.
  EXPECT_LT(frames * 16, 500);
  ASSERT_NE(s->FindChild("b"), nullptr);
  ASSERT_NE(s->FindChild("c"), nullptr);
  EXPECT_TRUE(s->FindChild("a")->IsVisible());
  EXPECT_TRUE(static_cast<ImageBase*>(s->FindChild("c"))->HoldsBitmap());
  EXPECT_TRUE(Boxes().empty());
  // The script goes on 500 ms after the block was collected (the end of
  // the first frame).
  int32_t waited = 16 * (frames - 1);
  while (SystemOrders().empty() && waited < 1000) {
    stage_->Frame(1);
    ++waited;
  }
  EXPECT_EQ(waited, 500);
}

TEST_F(ReadyQueueTest, AnIfElseIsDecidedWhileCollecting) {
  Readyable(true);
  SubStage* s = AddSubStage("stage", CommandValue("Choice"));
  stage_->Frame(16);
  ASSERT_TRUE(s->Queue().IsPending());
  s->FindVariable("flag")->Value().SetInt(0);
  for (int i = 0; i < 10; ++i) stage_->Frame(16);
  EXPECT_NE(s->FindChild("yes"), nullptr);
  EXPECT_EQ(s->FindChild("no"), nullptr);
}

TEST_F(ReadyQueueTest, AnObjectBuiltInABlockRunsItsConstructorInTheBatchOnce) {
  Readyable(true);
  SubStage* s = AddSubStage("stage", CommandValue("Objects"));
  stage_->Frame(16);
  ASSERT_TRUE(s->Queue().IsPending());
  // The constructor ran while collecting; its image waits in the batch.
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:maker"}));
  EXPECT_EQ(s->FindChild("m"), nullptr);
  for (int i = 0; i < 10; ++i) stage_->Frame(16);
  auto* m = dynamic_cast<ObjectDecor*>(s->FindChild("m"));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->IsPrepared());
  EXPECT_NE(s->FindChild("m/inner"), nullptr);
  // Its set-up did not start the constructor again.
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:maker"}));
}

TEST_F(ReadyQueueTest, ADecorBuiltAheadLandsUnderTheParentItsCommandNames) {
  Readyable(true);
  SubStage* s = AddSubStage("stage", CommandValue("Parent"));
  AddTile(*s, "grp", 0, 0, 0, 4, 4, 0xFF000000);
  for (int i = 0; i < 12; ++i) stage_->Frame(16);
  // As the same command outside a block: below "grp".
  EXPECT_NE(s->FindChild("grp/kid2"), nullptr);
  EXPECT_NE(s->FindChild("grp/kid"), nullptr);
  EXPECT_EQ(s->FindChild("kid"), nullptr);
}

TEST_F(ReadyQueueTest, ResetDropsAPendingBlock) {
  Readyable(true);
  SubStage* s = AddSubStage("stage", CommandValue("Images"));
  stage_->Frame(16);
  ASSERT_TRUE(s->Queue().IsPending());
  s->Queue().Reset();
  EXPECT_FALSE(s->Queue().IsPending());
  EXPECT_EQ(s->Queue().Batch().EntryCount(), 0);
  for (int i = 0; i < 5; ++i) stage_->Frame(16);
  EXPECT_EQ(s->FindChild("a"), nullptr);
}

}  // namespace

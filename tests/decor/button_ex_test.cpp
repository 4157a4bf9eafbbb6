// ButtonEx: its image children and their fades (through the registered
// opacity operation: a stand-in here; the command library's tests run the
// fades again with the real one), the
// click sound on SYSTEM channel 0 of the virtual output at every press and
// repeat, and the order to its host or to a target.
#include "button_ex_support.h"

using namespace controltest;

namespace {

TEST_F(ButtonExTest, TheImagesStartWithTheNormalLookOnly) {
  ButtonEx* b = AddButtonEx(CommandValue());
  EXPECT_EQ(b->GetTypeId(), 3006);
  EXPECT_DOUBLE_EQ(Opacity(b, "Normal"), 1.0);
  EXPECT_DOUBLE_EQ(Opacity(b, "Highlight"), 0.0);
  EXPECT_DOUBLE_EQ(Opacity(b, "Down"), 0.0);
  EXPECT_DOUBLE_EQ(Opacity(b, "Invalid"), 0.0);
  ExpectHoverFadesTheHighlightIn(b);
}

TEST_F(ButtonExTest, LeavingTurnsTheFadeAround) { ExpectLeavingTurnsTheFadeAround(AddButtonEx(CommandValue())); }

TEST_F(ButtonExTest, APressPlaysTheSoundFlashesDownAndSendsTheOrder) {
  ButtonEx* b = AddButtonEx(CommandValue("Go"));
  MoveTo(150, 120);
  EXPECT_EQ(Down(150, 120), 1);
  ASSERT_EQ(plays_.played.size(), 1u);
  EXPECT_TRUE(SoundPathEquals(Path(plays_.played[0].c_str()), Path("Se\\click.wav")));
  SoundChannel* channel = stage_->GetSoundManager()->System().FindChannel(0);
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->IsPlayingFlag());
  // Without a target the host gets the order as a system order.
  EXPECT_EQ(stage_->log.back(), "System:Go");
  EXPECT_EQ(Trace(), V{"down"});
  ExpectAPressFlashesDown(b);
  Up(150, 120);
}

TEST_F(ButtonExTest, EveryRepeatPlaysAndOrdersAgain) {
  AddButtonEx(CommandValue("Go"), "", 500, 100);
  MoveTo(150, 120);
  Down(150, 120);
  for (int i = 0; i < 10; ++i) stage_->Frame(100);
  Up(150, 120);
  EXPECT_EQ(plays_.played.size(), 6u);
  int orders = 0;
  for (const std::string& l : stage_->log) orders += l == "System:Go";
  EXPECT_EQ(orders, 6);
  EXPECT_EQ(Trace(), (V{"down", "press", "press", "press", "press", "press"}));
}

TEST_F(ButtonExTest, AnOrderWithATargetGoesThereAndAMissingTargetDropsIt) {
  auto* target = new ObjectDecor(0, 0, 0, Path("Script\\Main.txt"), CommandValue("Target"));
  stage_->Add("dest", target);
  ButtonEx* b = AddButtonEx(CommandValue("Go"), "dest");
  Trace();
  b->OnMessage(CommandValue("ButtonPush"));
  EXPECT_EQ(Trace(), (V{"order", "down"}));
  stage_->Root().RemoveChild(b);
  stage_->Frame(16);
  ButtonEx* lost = AddButtonEx(CommandValue("Go"), "nowhere");
  const size_t logged = stage_->log.size();
  lost->OnMessage(CommandValue("ButtonPush"));
  EXPECT_EQ(stage_->log.size(), logged);
}

TEST_F(ButtonExTest, DisableFadesTheInvalidLookInWithoutTheEvent) {
  ButtonEx* b = AddButtonEx(CommandValue());
  Trace();
  ExpectDisableFadesTheInvalidLook(b);
  // The label runs because Disable starts it directly.
  EXPECT_EQ(Trace(), V{"disable"});
}

TEST_F(ButtonExTest, WithoutImagesOrSoundOutputItStillPressesAndOrders) {
  SoundAvailable = false;
  ButtonEx* b = AddButtonEx(CommandValue("Go"), "", 0, 0, false);
  EXPECT_TRUE(b->ChildrenByName().empty());
  b->OnMessage(CommandValue("ButtonPush"));
  EXPECT_TRUE(plays_.played.empty());
  EXPECT_EQ(stage_->log.back(), "System:Go");
}

TEST_F(ButtonExTest, WithoutTheOpacityOperationTheLooksChangeAtOnce) {
  RegisterOpacityOperationFactory(nullptr);
  ButtonEx* b = AddButtonEx(CommandValue());
  b->OnMessage(CommandValue("Disable"));
  EXPECT_DOUBLE_EQ(Opacity(b, "Invalid"), 1.0);
}

}  // namespace

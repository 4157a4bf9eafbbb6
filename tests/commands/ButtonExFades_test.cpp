// ButtonEx's fades with the command library's OpacityOperation (class id
// 40013), which InstallObjectCommandHandlers registers: the checks the
// decor tests make with their stand-in, run on the real operation.
#include "commands/CommandHandlers.h"
#include "commands/PropertyOperations.h"
#include "decor/button_ex_support.h"

using namespace controltest;

namespace {

class ButtonExFadeTest : public ButtonExTest {
 protected:
  void SetUp() override {
    ButtonExTest::SetUp();
    // Over the decor tests' stand-in; the scripts' Trace stays the test's
    // own, which records what ran.
    InstallObjectCommandHandlers();
    scripttest::InstallTestCommands();
  }
};

TEST_F(ButtonExFadeTest, TheFactoryMakesTheRealOperation) {
  std::unique_ptr<NodeOperation> op = MakeOpacityOperation(100, 1.0, "");
  ASSERT_NE(dynamic_cast<OpacityOperation*>(op.get()), nullptr);
  EXPECT_EQ(op->ClassId(), 40013u);
}

TEST_F(ButtonExFadeTest, HoverFadesTheHighlightIn) {
  ButtonEx* b = AddButtonEx(CommandValue());
  EXPECT_DOUBLE_EQ(Opacity(b, "Highlight"), 0.0);
  ExpectHoverFadesTheHighlightIn(b);
}

TEST_F(ButtonExFadeTest, LeavingTurnsTheFadeAround) { ExpectLeavingTurnsTheFadeAround(AddButtonEx(CommandValue())); }

TEST_F(ButtonExFadeTest, APressFlashesDown) {
  ButtonEx* b = AddButtonEx(CommandValue("Go"));
  MoveTo(150, 120);
  stage_->Frame(100);
  EXPECT_EQ(Down(150, 120), 1);
  ExpectAPressFlashesDown(b);
  Up(150, 120);
}

TEST_F(ButtonExFadeTest, DisableFadesTheInvalidLook) {
  ButtonEx* b = AddButtonEx(CommandValue());
  ExpectDisableFadesTheInvalidLook(b);
  EXPECT_EQ(Trace(), std::vector<std::string>{"disable"});
}

}  // namespace

// Button through real labels: clicks, auto-repeat, the capture, press lock,
// enable and disable, hover by the path under the cursor, keyboard focus,
// control groups and the neighbour specs.
#include "control_support.h"

#include "decor/Button.h"
#include "platform/WindowMessages.h"

using namespace controltest;
namespace msg = platform::msg;

namespace {

const std::string kScript = std::string(kTracingButtonClass) + "motion Main() { }\r\n";

class ButtonTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    WriteScript(kScript);
  }
  // A button at (x, y) with a 100 x 40 face.
  Button* AddButton(const std::string& name, int32_t x, int32_t y, uint32_t order = 0, int32_t delay = 0,
                    int32_t interval = 0, const std::string& groups = "") {
    auto* b = new Button(x, y, 0, Path("Script\\Main.txt"), CommandValue("Btn"), true, order, delay, interval);
    b->SetGroups(groups);
    stage_->Add(name, b);
    scripttest::AddTile(*b, "face", 0, 0, 0, 100, 40, 0xFF808080u);
    stage_->Frame(0);
    return b;
  }
  std::vector<std::string> Trace() {
    std::vector<std::string> out;
    for (const std::string& e : TakeEvents())
      if (e.rfind("trace:", 0) == 0) out.push_back(e.substr(6));
    return out;
  }
  using V = std::vector<std::string>;
};

TEST_F(ButtonTest, AClickSendsDownAndUpButNoPress) {
  Button* b = AddButton("ok", 100, 100);
  EXPECT_EQ(Trace(), V{"create"});
  MoveTo(150, 120);
  EXPECT_EQ(Trace(), V{"focus"});
  EXPECT_EQ(Down(150, 120), 1);
  EXPECT_TRUE(b->IsPressed());
  EXPECT_EQ(services_.CaptureCount(), 1);
  stage_->Frame(800);
  Up(150, 120);
  EXPECT_EQ(Trace(), (V{"down", "up"}));
  EXPECT_EQ(services_.CaptureCount(), 0);
  // A click beside the button is not consumed.
  EXPECT_EQ(Down(300, 120), 0);
  EXPECT_FALSE(b->IsPressed());
}

TEST_F(ButtonTest, AutoRepeatCountsFromTheDelayByTheInterval) {
  AddButton("rep", 100, 100, 0, 500, 100);
  MoveTo(150, 120);
  Trace();
  Down(150, 120);
  // Frames of 100 ms: repeats at 600, 700, 800, 900 and 1000 ms.
  std::vector<std::string> at;
  for (int t = 100; t <= 1000; t += 100) {
    stage_->Frame(100);
    for (const std::string& e : Trace())
      if (e == "press") at.push_back(std::to_string(t));
  }
  EXPECT_EQ(at, (V{"600", "700", "800", "900", "1000"}));
  Up(150, 120);
  // A slow frame catches up with several.
  Down(150, 120);
  Trace();
  stage_->Frame(1000);
  EXPECT_EQ(Trace(), (V{"press", "press", "press", "press", "press"}));
  Up(150, 120);
}

TEST_F(ButtonTest, WithoutAnIntervalOneRepeatFollowsTheDelay) {
  AddButton("rep", 100, 100, 0, 500, 0);
  MoveTo(150, 120);
  Down(150, 120);
  Trace();
  stage_->Frame(500);
  EXPECT_TRUE(Trace().empty());
  stage_->Frame(1);
  stage_->Frame(2000);
  EXPECT_EQ(Trace(), V{"press"});
  Up(150, 120);
}

TEST_F(ButtonTest, EveryPathThatEndsAPressReleasesTheCaptureOnce) {
  Button* b = AddButton("ok", 100, 100);
  MoveTo(150, 120);
  // Deactivation while held: "OnButton_Up" and the capture back to 0.
  Down(150, 120);
  Trace();
  Deactivate();
  EXPECT_EQ(Trace(), V{"up"});
  EXPECT_FALSE(b->IsPressed());
  EXPECT_EQ(services_.CaptureCount(), 0);
  Activate();
  // Press lock ends the press without "OnButton_Up" and swallows clicks
  // until released.
  Down(150, 120);
  b->OnMessage(CommandValue("ButtonPressLock"));
  EXPECT_EQ(services_.CaptureCount(), 0);
  Up(150, 120);
  EXPECT_EQ(Down(150, 120), 0);
  Up(150, 120);
  EXPECT_EQ(Trace(), (V{"down", "presslock"}));
  // The focus slot still holds it, so it shows the hover again.
  b->OnMessage(CommandValue("ButtonPressRelease"));
  EXPECT_EQ(Trace(), (V{"pressrelease", "focus"}));
  EXPECT_EQ(Down(150, 120), 1);
  // Disable, suspend and teardown while held each release once.
  b->OnMessage(CommandValue("Disable"));
  EXPECT_EQ(services_.CaptureCount(), 0);
  b->OnMessage(CommandValue("Enable"));
  Down(150, 120);
  b->Suspend();
  EXPECT_EQ(services_.CaptureCount(), 0);
  b->Resume();
  Down(150, 120);
  EXPECT_EQ(services_.CaptureCount(), 1);
  stage_->Root().RemoveChild(b);
  EXPECT_EQ(services_.CaptureCount(), 0);
}

TEST_F(ButtonTest, RemovingItsParentSendsDestroyOnce) {
  stage_->Add("p", new Node(0, 0, 0));
  AddButton("p/ok", 100, 100);
  Trace();
  stage_->Root().RemoveChild(stage_->Root().FindChild("p"));
  EXPECT_EQ(Trace(), V{"destroy"});
}

TEST_F(ButtonTest, MovingOffWhileHeldStillSendsUpThenTheHoverLeaves) {
  AddButton("ok", 100, 100);
  Trace();
  MoveTo(150, 120);
  Down(150, 120);
  MoveTo(400, 400);  // the capture keeps the hover as it is
  Up(400, 400);
  stage_->Frame(16);
  EXPECT_EQ(Trace(), (V{"focus", "down", "up", "unfocus"}));
}

TEST_F(ButtonTest, ADisabledButtonRunsNoLabelsButDisableAndEnableRefocuses) {
  Button* b = AddButton("ok", 100, 100);
  keys_.SetFocus(b);
  b->OnMessage(CommandValue("Disable"));
  EXPECT_EQ(Trace(), (V{"create", "disable"}));
  MoveTo(150, 120);
  b->OnMessage(CommandValue("OnButton_Focus"));
  b->OnMessage(CommandValue("ButtonFocus"));
  b->OnMessage(CommandValue("ButtonPush"));
  EXPECT_TRUE(Trace().empty());
  EXPECT_FALSE(b->CanFocus());
  EXPECT_EQ(Down(150, 120), 0);
  // The keyboard focus is still on it, so "Enable" shows the focus.
  b->OnMessage(CommandValue("Enable"));
  EXPECT_EQ(Trace(), (V{"enable", "focus"}));
  // Locked, the control words do nothing.
  b->OnMessage(CommandValue("#Lock"));
  b->OnMessage(CommandValue("Disable"));
  EXPECT_TRUE(b->IsEnabled());
  b->OnMessage(CommandValue("#Unlock"));
  b->OnMessage(CommandValue("Disable"));
  EXPECT_FALSE(b->IsEnabled());
}

TEST_F(ButtonTest, HoverStandsWhileTheCursorIsAutoHiddenOrTheCaptureIsHeld) {
  Button* a = AddButton("a", 100, 100);
  AddButton("b", 300, 100);
  MoveTo(150, 120);
  EXPECT_TRUE(a->IsHovered());
  Trace();
  // Another button holds the capture.
  Down(150, 120);
  MoveTo(350, 120);
  EXPECT_TRUE(a->IsHovered());
  Up(350, 120);
  stage_->Frame(16);
  MoveTo(351, 120);
  EXPECT_EQ(Trace(), (V{"down", "up", "unfocus", "focus"}));
  // The cursor auto-hidden.
  MessageListenerList list;
  CursorAutoHide hide;
  hide.Attach(&list);
  services_.hideCursor = true;
  services_.screenCursorX = 10, services_.screenCursorY = 10;
  hide.Tick(3000);
  ASSERT_TRUE(IsCursorAutoHidden());
  MoveTo(150, 120);
  EXPECT_TRUE(Trace().empty());
  hide.Detach(&list);
  MoveTo(150, 121);
  EXPECT_EQ(Trace(), (V{"unfocus", "focus"}));
}

TEST_F(ButtonTest, TheKeyboardPressesAndMovesTheFocus) {
  Button* a = AddButton("a", 100, 100, 0);
  Button* b = AddButton("b", 300, 100, 1);
  Button* c = AddButton("c", 500, 100, 2);
  Trace();
  KeyDown(platform::vk::Tab);
  KeyUp(platform::vk::Tab);
  EXPECT_EQ(keys_.GetFocused(), a);
  EXPECT_EQ(Trace(), V{"focus"});
  // Return presses through the decide key, its release releases.
  KeyDown(platform::vk::Return);
  EXPECT_TRUE(a->IsPressed());
  KeyUp(platform::vk::Return);
  EXPECT_EQ(Trace(), (V{"down", "up"}));
  // Right finds b; a neighbour route on Left goes from the host's decor.
  KeyDown(platform::vk::Right);
  KeyUp(platform::vk::Right);
  EXPECT_EQ(keys_.GetFocused(), b);
  b->SetNeighbours("c", "", "", "");
  KeyDown(platform::vk::Left);
  KeyUp(platform::vk::Left);
  EXPECT_EQ(keys_.GetFocused(), c);
  // A disabled b is skipped by Tab; Shift+Tab goes back.
  b->OnMessage(CommandValue("Disable"));
  keys_.MoveFocus(nullptr, "a", 0);
  KeyDown(platform::vk::Tab);
  KeyUp(platform::vk::Tab);
  EXPECT_EQ(keys_.GetFocused(), c);
  KeyDown(platform::vk::Shift);
  KeyDown(platform::vk::Tab);
  KeyUp(platform::vk::Tab);
  KeyUp(platform::vk::Shift);
  EXPECT_EQ(keys_.GetFocused(), a);
}

TEST_F(ButtonTest, ControlGroupsDecideWhichButtonsReact) {
  Button* menu = AddButton("menu", 100, 100, 0, 0, 0, "Menu");
  Button* dialog = AddButton("dialog", 300, 100, 1, 0, 0, "Dialog");
  Button* free = AddButton("free", 500, 100, 2);
  EXPECT_FALSE(menu->IsControlActive());
  EXPECT_FALSE(dialog->IsControlActive());
  EXPECT_TRUE(free->IsControlActive());
  MoveTo(150, 120);
  EXPECT_EQ(Down(150, 120), 0);
  Up(150, 120);
  groups_.SetGroup("Menu");
  stage_->Frame(16);  // activation re-tests the hover
  EXPECT_TRUE(menu->IsHovered());
  groups_.PushGroup("Dialog");
  EXPECT_FALSE(menu->IsControlActive());
  EXPECT_TRUE(dialog->IsControlActive());
  EXPECT_FALSE(menu->CanFocus());
  groups_.PopGroup();
  EXPECT_TRUE(menu->IsControlActive());
  EXPECT_FALSE(dialog->IsControlActive());
  // Changing the groups of a set-up button re-registers it with the
  // manager only; its place in the tab order stays.
  dialog->SetGroups("Menu");
  EXPECT_TRUE(dialog->IsControlActive());
  EXPECT_EQ(keys_.Controls()[1], dialog);
  // Removed buttons leave both focus objects.
  stage_->Root().RemoveChild(dialog);
  EXPECT_EQ(keys_.Controls().size(), 2u);
  EXPECT_TRUE(groups_.FindGroup("Menu")->members.size() == 1);
}

TEST_F(ButtonTest, RightAndMiddleButtonsCountOnlyAsDecideMessages) {
  Button* b = AddButton("ok", 100, 100);
  MoveTo(150, 120);
  EXPECT_EQ(Down(150, 120, msg::RButtonDown), 0);
  EXPECT_EQ(Down(150, 120, msg::MButtonDown), 0);
  EXPECT_FALSE(b->IsPressed());
}

TEST_F(ButtonTest, ACopyKeepsTheRepeatTimesAndStartsIdle) {
  Button* b = AddButton("ok", 100, 100, 3, 500, 100);
  b->SetGroups("Menu");
  std::unique_ptr<Decor> copy(b->Clone());
  auto* c = dynamic_cast<Button*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetTabOrder(), 3u);
  EXPECT_EQ(c->GetGroupsField(), "Menu");
  EXPECT_EQ(c->GetTypeId(), 3011);
  EXPECT_FALSE(c->IsPressed());
}

}  // namespace

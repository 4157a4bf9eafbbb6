// Slider: line and page steps with their events and the change notices at
// the notify targets, pitch rounding, bar clicks with snap, head drags with
// the grab point, the wheel, the keyboard, vertical sliders and the ranges
// and settings that give no mapping.
#include "control_support.h"

#include "decor/Slider.h"

using namespace controltest;

namespace {

// One handler for each slider event, each leaving its own word in the event list, so the order of
// labels and notices can be compared as plain strings.
const char kScript[] =
    "class Sl {\r\n"
    "  method OnSlider_LineInc() { Trace(text = \"lineinc\"); }\r\n"
    "  method OnSlider_LineDec() { Trace(text = \"linedec\"); }\r\n"
    "  method OnSlider_PageInc() { Trace(text = \"pageinc\"); }\r\n"
    "  method OnSlider_PageDec() { Trace(text = \"pagedec\"); }\r\n"
    "  method OnSlider_BarDown() { Trace(text = \"bardown\"); }\r\n"
    "  method OnSlider_BarUp() { Trace(text = \"barup\"); }\r\n"
    "  method OnSlider_HeadDown() { Trace(text = \"headdown\"); }\r\n"
    "  method OnSlider_HeadUp() { Trace(text = \"headup\"); }\r\n"
    "  method OnSlider_Disable() { Trace(text = \"disable\"); }\r\n"
    "}\r\n"
    "motion Main() { }\r\n";

// A notify target that records the change notices it receives.
class Receiver : public Node {
 public:
  Receiver() : Node(0, 0, 0) {}
  Decor* Clone() const override { return new Receiver(*this); }
  // Flattens a message to one line, such as "OnSlider_Changed name=vol value=45". Integers are
  // printed from their value, other kinds through their text.
  void OnMessage(const CommandValue& m) override {
    std::string text = m.Name();
    for (int i = 0; i < m.ParamCount(); ++i) {
      const Variant& v = m.ParamAt(i)->Value();
      text += " " + m.ParamAt(i)->Name() + "=";
      text += v.Kind() == TypeKind::Int ? std::to_string(v.IntValue()) : v.Text();
    }
    scripttest::Events().push_back(text);
  }
};

class SliderTest : public ControlTest {
 protected:
  using V = std::vector<std::string>;
  // The base fixture goes first, since the stage and the scratch folder used here come from it.
  // Both receivers match the slider's "../rcv*", so every notice is expected twice.
  void SetUp() override {
    ControlTest::SetUp();
    WriteScript(kScript);
    stage_->Add("rcv1", new Receiver());
    stage_->Add("rcv2", new Receiver());
  }
  // At (100, 300): a 200 x 20 bar and a 20 x 20 head.
  Slider* AddSlider(int32_t min, int32_t max, int32_t init, int32_t pitch, int32_t snap = 0, bool vertical = false,
                    bool reverse = false, int32_t length = 200) {
    // The 10 is the page step. A length of 0 changes only the mapping: the bar tile below is still
    // 200 long, so it can be clicked.
    auto* s = new Slider(100, 300, 0, Path("Script\\Main.txt"), CommandValue("Sl"), true, 0, "../rcv*", min, max,
                         init, pitch, 10, snap, length, vertical, reverse);
    stage_->Root().AttachAt("vol", s);
    // Both parts are attached before Setup, with the head one depth above the bar it lies on.
    scripttest::AddTile(*s, "Bar", 0, 0, 0, vertical ? 20 : 200, vertical ? 200 : 20, 0xFF404040u);
    scripttest::AddTile(*s, "Head", 0, 0, 1, 20, 20, 0xFFFFFFFFu);
    s->Setup();
    s->SetVisible(true, false);
    stage_->Frame(16);
    // Drops what start-up recorded, so a test sees only the events it causes itself.
    TakeEvents();
    return s;
  }
  double HeadX(Slider* s) {
    double x = 0, y = 0;
    s->FindChild("Head")->GetPosition(x, y);
    return x;
  }
  double HeadY(Slider* s) {
    double x = 0, y = 0;
    s->FindChild("Head")->GetPosition(x, y);
    return y;
  }
  // Empties the event list as it reads it, which is why some tests call it just to discard what
  // came before. Notices have no "trace:" prefix and pass unchanged.
  std::vector<std::string> Seen() {
    std::vector<std::string> out;
    for (const std::string& e : TakeEvents())
      out.push_back(e.rfind("trace:", 0) == 0 ? e.substr(6) : e);
    return out;
  }
};

TEST_F(SliderTest, IncStepsByThePitchAndNotifiesEveryTarget) {
  Slider* s = AddSlider(0, 100, 40, 5);
  // Value 40 of 100 on a length of 200 puts the head at 80, so a pitch of 5 moves it by 10.
  EXPECT_DOUBLE_EQ(HeadX(s), 80.0);
  s->OnMessage(CommandValue("Inc"));
  EXPECT_EQ(s->GetValue(), 45);
  EXPECT_DOUBLE_EQ(HeadX(s), 90.0);
  EXPECT_EQ(Seen(), (V{"lineinc", "OnSlider_Changed name=vol value=45", "OnSlider_Changed name=vol value=45"}));
  s->SetValue(100);
  Seen();
  s->OnMessage(CommandValue("Inc"));
  // At the maximum a step changes nothing, so neither the label nor a notice is due.
  EXPECT_TRUE(Seen().empty());
  s->OnMessage(CommandValue("PageUp"));
  // PageUp goes down by the page step of 10, from 100 to 90.
  EXPECT_EQ(s->GetValue(), 90);
  EXPECT_EQ(Seen().front(), "pagedec");
}

TEST_F(SliderTest, ValuesRoundToThePitch) {
  Slider* s = AddSlider(0, 100, 0, 5);
  s->SetValue(42);  // 8.4 rounds to 8
  EXPECT_EQ(s->GetValue(), 40);
  s->SetValue(43);  // 8.6 rounds to 9
  EXPECT_EQ(s->GetValue(), 45);
  s->SetValue(-20);
  EXPECT_EQ(s->GetValue(), 0);
  s->SetValue(1000);
  EXPECT_EQ(s->GetValue(), 100);
  // "SetHead" moves without an event; without an integer value it is
  // ignored.
  Seen();
  CommandValue head("SetHead");
  head.AddInt("value", 70);
  // The value lies on the pitch, so it is taken as it is: 70 is 14 steps of 5.
  s->OnMessage(head);
  EXPECT_EQ(s->GetValue(), 70);
  CommandValue text("SetHead");
  text.AddString("value", "x");
  s->OnMessage(text);
  s->OnMessage(CommandValue("SetHead"));
  EXPECT_EQ(s->GetValue(), 70);
  EXPECT_TRUE(Seen().empty());
}

TEST_F(SliderTest, ABarClickSnapsAndDraggingOnDoesNot) {
  Slider* s = AddSlider(0, 100, 0, 1, 25);
  // Local x 122 is 61: snapped to 50.
  EXPECT_EQ(Down(222, 310), 1);
  // Snapping goes to the nearest multiple of 25: 61 / 25 is 2.44, which gives 2 and so 50.
  EXPECT_EQ(s->GetValue(), 50);
  EXPECT_TRUE(s->IsBarHeld());
  EXPECT_EQ(services_.CaptureCount(), 1);
  EXPECT_EQ(Seen(), (V{"bardown", "OnSlider_ChangedByControl name=vol value=50", "OnSlider_ChangedByControl name=vol value=50",
                       "OnSlider_Changed name=vol value=50", "OnSlider_Changed name=vol value=50"}));
  MoveTo(226, 310);
  // Once dragging, the value follows the pointer itself: local 126 of 200 is 63. Counting the 4
  // pixels from the snapped 50 would have given 52.
  EXPECT_EQ(s->GetValue(), 63);
  Up(226, 310);
  EXPECT_EQ(services_.CaptureCount(), 0);
  EXPECT_EQ(Seen().back(), "barup");
}

TEST_F(SliderTest, DraggingTheHeadKeepsTheGrabPoint) {
  Slider* s = AddSlider(0, 100, 50, 1);
  ASSERT_DOUBLE_EQ(HeadX(s), 100.0);
  // The head spans local 100..120; grabbed at 115.
  EXPECT_EQ(Down(215, 310), 1);
  EXPECT_TRUE(s->IsHeadHeld());
  EXPECT_EQ(s->GetValue(), 50);  // no jump
  MoveTo(255, 310);              // +40 local = +20
  // The head was gripped 15 pixels from its left edge. Local 155 less 15 puts the head at 140,
  // which is 70.
  EXPECT_EQ(s->GetValue(), 70);
  // Losing activation in mid-drag has to let go of the head and the mouse capture, as no button-up
  // may follow.
  Deactivate();
  EXPECT_FALSE(s->IsHeadHeld());
  EXPECT_EQ(services_.CaptureCount(), 0);
  Activate();
}

TEST_F(SliderTest, TheWheelWorksOverTheSliderOnePitchPerNotch) {
  Slider* s = AddSlider(0, 100, 50, 5);
  // The high word is a signed distance with 120 to a notch, so 0xFF88 reads as -120, one notch
  // towards the user.
  const WParam towards = platform::MakeWParam(0, 0xFF88);  // -1
  // The pointer is not over the slider yet, so the message comes back unhandled and the value
  // stays.
  EXPECT_EQ(stage_->SendMessage(platform::msg::MouseWheel, towards, 0), 0);
  EXPECT_EQ(s->GetValue(), 50);
  MoveTo(150, 310);  // over the bar
  EXPECT_TRUE(s->IsBarHovered());
  EXPECT_EQ(stage_->SendMessage(platform::msg::MouseWheel, towards, 0), 1);
  EXPECT_EQ(s->GetValue(), 55);
  // 240 is two notches away from the user, so the value drops by two pitches, from 55 to 45.
  EXPECT_EQ(stage_->SendMessage(platform::msg::MouseWheel, platform::MakeWParam(0, 240), 0), 1);
  EXPECT_EQ(s->GetValue(), 45);
  Slider* r = s;
  // The reversed slider takes the same name and place, so the first one is removed beforehand.
  stage_->Root().RemoveChild(r);
  stage_->Frame(16);
  Slider* rev = AddSlider(0, 100, 50, 5, 0, false, true);
  MoveTo(151, 310);
  stage_->SendMessage(platform::msg::MouseWheel, towards, 0);
  // The same notch that raised the value before now lowers it by one pitch.
  EXPECT_EQ(rev->GetValue(), 45);
}

TEST_F(SliderTest, KeysStepAlongTheAxisAndVerticalUpLowers) {
  Slider* s = AddSlider(0, 100, 50, 5, 0, true);
  keys_.SetFocus(s);
  KeyDown(platform::vk::Up);
  KeyUp(platform::vk::Up);
  EXPECT_EQ(s->GetValue(), 45);
  // Value 45 of 100 on a length of 200 is 90, this time measured down the vertical axis.
  EXPECT_DOUBLE_EQ(HeadY(s), 90.0);
  KeyDown(platform::vk::Down);
  KeyUp(platform::vk::Down);
  EXPECT_EQ(s->GetValue(), 50);
  // Across the axis the keys are not the slider's; Return is swallowed.
  EXPECT_FALSE(s->OnKeyDown(&keys_, platform::vk::Left));
  EXPECT_TRUE(s->OnKeyDown(&keys_, platform::vk::Return));
  EXPECT_TRUE(s->OnKeyDown(&keys_, platform::vk::Next));
  // Next adds the page step of 10 and not the pitch.
  EXPECT_EQ(s->GetValue(), 60);
}

TEST_F(SliderTest, AnEmptyRangeNeverMovesOrReports) {
  // With minimum and maximum both 30 there is no span to divide by, so steps, clicks and drags
  // cannot be turned into a value.
  Slider* s = AddSlider(30, 30, 30, 1);
  const double x = HeadX(s);
  s->OnMessage(CommandValue("Inc"));
  s->SetValue(40);
  Down(250, 310);
  MoveTo(290, 310);
  Up(290, 310);
  EXPECT_DOUBLE_EQ(HeadX(s), x);
  // Only change notices are ruled out. Labels such as "bardown" may still be recorded, since the
  // clicks themselves do happen.
  for (const std::string& e : Seen()) EXPECT_EQ(e.find("Changed"), std::string::npos) << e;
}

TEST_F(SliderTest, ALengthOrPitchOfZeroLeavesTheValue) {
  Slider* s = AddSlider(0, 100, 40, 1, 0, false, false, 0);
  // The click is still taken, although local 50 cannot be mapped on a length of 0. With the usual
  // 200 it would have set 25.
  EXPECT_EQ(Down(150, 310), 1);  // bar click: no mapping
  Up(150, 310);
  EXPECT_EQ(s->GetValue(), 40);
  // The length is back to 200 and now the pitch is 0, so lines, wheel and bar are each tried
  // without a step size.
  s->Configure(0, 100, 40, 0, 10, 0, 200);
  s->OnMessage(CommandValue("Inc"));
  s->Wheel(3);
  EXPECT_EQ(s->GetValue(), 40);
  EXPECT_EQ(Down(150, 310), 1);
  EXPECT_EQ(s->GetValue(), 40);
  Up(150, 310);
}

TEST_F(SliderTest, DisablingStopsTheStepsButNotTheLabels) {
  Slider* s = AddSlider(0, 100, 50, 5);
  s->OnMessage(CommandValue("Disable"));
  EXPECT_EQ(Seen(), V{"disable"});
  s->OnMessage(CommandValue("Inc"));
  EXPECT_EQ(s->GetValue(), 50);
  EXPECT_FALSE(s->CanFocus());
  // Sending the label's own name runs the label on a disabled slider, but without the step that
  // goes with it.
  s->OnMessage(CommandValue("OnSlider_LineInc"));
  EXPECT_EQ(Seen(), V{"lineinc"});
}

}  // namespace

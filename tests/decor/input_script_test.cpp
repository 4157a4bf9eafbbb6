// The timed input of the headless runners: its format, its errors, a
// player's session (a click, a held key with auto-repeat, committed
// input-method text) reaching a button, the focus handler and an edit, and
// the keyboard mode it keeps as the main window does, so that a button
// focused by Tab keeps the focus while the cursor rests elsewhere.
#include "button_ex_support.h"

#include "decor/Button.h"
#include "decor/Edit.h"
#include "decor/InputScript.h"
#include "platform/KeyState.h"

using namespace controltest;

namespace {

TEST(InputScriptFormat, ParsesEveryEventAndOrdersThemByTime) {
  InputScript s;
  std::string error;
  ASSERT_TRUE(s.Parse("# a session\r\n"
                      "100 down 10 20 right\r\n"
                      "0 move 1 2\n"
                      "\n"
                      "100 up 10 20\n"
                      "200 wheel -2\n"
                      "300 keydown 0x41\n"
                      "310 keyup 65\n"
                      "400 char a b\n"
                      "500 ime \xE6\x97\xA5\xE6\x9C\xAC\n"
                      "600 deactivate\n"
                      "700 activate",
                      &error))
      << error;
  const auto& e = s.Events();
  ASSERT_EQ(e.size(), 10u);
  EXPECT_EQ(e[0].kind, InputScriptEvent::Kind::Move);
  EXPECT_EQ(e[1].kind, InputScriptEvent::Kind::Down);
  EXPECT_EQ(e[1].value, 1);
  EXPECT_EQ(e[2].kind, InputScriptEvent::Kind::Up);
  EXPECT_EQ(e[3].value, -2);
  EXPECT_EQ(e[4].value, 0x41);
  EXPECT_EQ(e[6].text, "a b");
  EXPECT_EQ(e[7].text, "\x93\xFA\x96\x7B");  // code page 932
  EXPECT_EQ(e[9].kind, InputScriptEvent::Kind::Activate);
}

TEST(InputScriptFormat, NamesTheLineOfEveryMistake) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"x move 1 2", "line 1: the time must be milliseconds, not 'x'"},
      {"\n-5 move 1 2", "line 2: the time must be milliseconds, not '-5'"},
      {"10", "line 1: an event is missing after the time"},
      {"10 jump", "line 1: unknown event 'jump'"},
      {"10 move 1", "line 1: move needs X Y"},
      {"10 down 1 2 side", "line 1: the button must be left, right or middle, not 'side'"},
      {"10 keydown 0", "line 1: keydown needs a virtual key from 1 to 254"},
      {"10 keyup", "line 1: keyup needs a virtual key from 1 to 254"},
      {"10 wheel 9999", "line 1: wheel needs a notch count from -273 to 273"},
      {"10 char", "line 1: char needs text"},
      {"10 activate now", "line 1: activate takes no arguments"},
  };
  for (const auto& c : cases) {
    InputScript s;
    std::string error;
    EXPECT_FALSE(s.Parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(s.Events().empty());
  }
  InputScript s;
  std::string error;
  EXPECT_FALSE(s.Load("/nonexistent/input.txt", &error));
  EXPECT_EQ(error, "cannot open the input file /nonexistent/input.txt");
}

const char kScript[] =
    "class Btn {\r\n"
    "  method OnButton_Down() { Trace(text = \"down\"); }\r\n"
    "  method OnButton_Up() { Trace(text = \"up\"); }\r\n"
    "}\r\n"
    "class Ed { }\r\n"
    "motion Main() { }\r\n";

class InputSessionTest : public ControlTest {
 protected:
  void Run(const std::string& text, uint32_t until) {
    InputScript input;
    std::string error;
    ASSERT_TRUE(input.Parse(text, &error)) << error;
    const InputScript::Sender send = [this](uint32_t m, WParam w, LParam l) { return stage_->SendMessage(m, w, l); };
    for (uint32_t t = 0; t <= until; t += 10) {
      input.DeliverUntil(t, send);
      stage_->Frame(10);
    }
  }
};

TEST_F(InputSessionTest, AClickAHeldKeyAndCommittedTextReachTheControls) {
  WriteScript(kScript);
  std::vector<std::string> events;
  SetControlEventObserver([&events](Decor& d, const CommandValue& e) {
    if (e.Name() != "OnButton_Create") events.push_back(d.GetName() + " " + e.Name());
  });
  auto* a = new Button(100, 100, 0, Path("Script\\Main.txt"), CommandValue("Btn"), true, 0, 0, 0);
  stage_->Add("a", a);
  scripttest::AddTile(*a, "face", 0, 0, 0, 100, 40, 0xFF808080u);
  auto* b = new Button(100, 200, 0, Path("Script\\Main.txt"), CommandValue("Btn"), true, 1, 0, 0);
  stage_->Add("b", b);
  scripttest::AddTile(*b, "face", 0, 0, 0, 100, 40, 0xFF808080u);
  auto* e = new Edit(100, 300, 0, 300, 40, Path("Script\\Main.txt"), CommandValue("Ed"));
  e->SetTab(true, 2);
  stage_->Add("e", e);
  Run("0 move 150 120\n"
      "20 down 150 120\n"
      "40 up 150 120\n"
      // Tab held: the first press and two auto-repeats move the focus on.
      "60 keydown 9\n"
      "100 keydown 9\n"
      "140 keydown 9\n"
      "160 keyup 9\n"
      "190 move 150 310\n"
      "200 down 150 310\n"
      "220 up 150 310\n"
      "240 ime \xE6\x97\xA5\xE6\x9C\xAC\n",
      300);
  SetControlEventObserver(nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"a OnButton_Focus", "a OnButton_Down", "a OnButton_Up",
                                              "a OnButton_UnFocus", "b OnButton_Focus", "b OnButton_UnFocus",
                                              "e OnEdit_Focus", "e OnEdit_UnFocus", "a OnButton_Focus",
                                              "a OnButton_UnFocus", "e OnEdit_Focus", "e OnEdit_Begin"}));
  EXPECT_EQ(keys_.GetFocused(), e);
  EXPECT_EQ(e->GetText(), "\x93\xFA\x96\x7B");
  EXPECT_EQ(dynamic_cast<TestEditText*>(e->FindChild("Text"))->markup, "\x93\xFA\x96\x7B");
}

// The device last used, after each event: keys set the keyboard mode,
// button presses and the wheel clear it, a move clears it only when the
// cursor really moved; a release, typed text and the activation leave it.
TEST(InputScriptKeyboardMode, FollowsTheDeviceLastUsed) {
  ScriptSystemServices& services = GetScriptSystemServices();
  const int32_t oldX = services.cursorX, oldY = services.cursorY;
  services.keyboardMode = false;
  services.cursorX = services.cursorY = -1;
  const struct {
    const char* event;
    bool keyboard;
  } steps[] = {
      {"move 600 500", false}, {"keydown 9", true},     {"move 600 500", true},  {"keyup 9", true},
      {"move 601 500", false}, {"keydown 40", true},    {"up 601 500", true},    {"char a", true},
      {"deactivate", true},    {"activate", true},      {"wheel 1", false},      {"keyup 40", true},
      {"down 601 500", false}, {"keydown 13", true},    {"down 601 500 right", false},
  };
  InputScript input;
  std::string text, error;
  for (const auto& step : steps) text += std::string("0 ") + step.event + "\n";
  ASSERT_TRUE(input.Parse(text, &error)) << error;
  const InputScript::Sender ignore = [](uint32_t, WParam, LParam) { return 0; };
  ASSERT_EQ(input.Events().size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    InputScript::Deliver(input.Events()[i], ignore);
    EXPECT_EQ(services.keyboardMode, steps[i].keyboard) << "after " << steps[i].event;
  }
  services.keyboardMode = false;
  services.cursorX = oldX, services.cursorY = oldY;
  platform::ClearKeyStates();
}

class InputKeysTest : public ButtonExTest {
 protected:
  void SetUp() override {
    ButtonExTest::SetUp();
    services_.keyboardMode = false;
  }
  void TearDown() override {
    services_.keyboardMode = false;
    ButtonExTest::TearDown();
  }
  void Run(InputScript& input, uint32_t from, uint32_t until) {
    const InputScript::Sender send = [this](uint32_t m, WParam w, LParam l) { return stage_->SendMessage(m, w, l); };
    for (uint32_t t = from; t <= until; t += 10) {
      input.DeliverUntil(t, send);
      stage_->Frame(10);
    }
  }
};

// The image button fades its highlight in when Tab focuses it; the fade
// makes it test the hover again, and with the cursor resting elsewhere
// that test would take the focus away unless the keys put the input in
// keyboard mode. Return then presses it.
TEST_F(InputKeysTest, ATabbedImageButtonKeepsTheFocusAndReturnPressesIt) {
  ButtonEx* b = AddButtonEx(CommandValue("Go"));
  InputScript input;
  std::string error;
  ASSERT_TRUE(input.Parse("0 move 600 500\n"
                          "100 keydown 9\n"
                          "150 keyup 9\n"
                          "600 keydown 13\n"
                          "650 keyup 13\n"
                          "900 move 610 500\n",
                          &error))
      << error;
  Run(input, 0, 500);
  EXPECT_EQ(keys_.GetFocused(), static_cast<FocusTarget*>(b));
  EXPECT_DOUBLE_EQ(Opacity(b, "Highlight"), 1.0);
  Run(input, 510, 800);
  EXPECT_EQ(stage_->log.back(), "System:Go");
  EXPECT_EQ(Trace(), V{"down"});
  EXPECT_EQ(keys_.GetFocused(), static_cast<FocusTarget*>(b));
  // The mouse moving again hands the hover back to the cursor.
  Run(input, 810, 1200);
  EXPECT_EQ(keys_.GetFocused(), nullptr);
  EXPECT_DOUBLE_EQ(Opacity(b, "Highlight"), 0.0);
}

}  // namespace

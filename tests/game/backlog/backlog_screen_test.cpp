// The backlog on a UI script whose buttons report what reaches them, over a
// log measured by a layout of fixed sizes: the content height, last line
// and slider, the disabled controls of a short log, the entries' places
// (continued messages, speaker pictures, withdrawn entries), scrolling at
// once and over 100 ms, the input table with the over-scroll exit, the
// voice buttons, the voices, the fatal reports, Ctrl and leaving.
#include <gtest/gtest.h>

#include <memory>

#include "core/Pack.h"
#include "core/PackWriter.h"
#include "decor/Button.h"
#include "decor/Slider.h"
#include "game/backlog/BackLogScreen.h"
#include "game/backlog/backlog_font_support.h"
#include "gamedata/base/BackLogLayout.h"
#include "gamedata/base/MessageLog.h"
#include "gamedata/base/PlayData.h"
#include "game/gallery/gallery_screens_support.h"
#include "game/gallery/gallery_script_support.h"
#include "platform/Audio.h"
#include "platform/WindowMessages.h"
#include "sound/SoundDevice.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"
#include "text/StaticTextDecor.h"

namespace {

namespace msg = platform::msg;
namespace vk = platform::vk;
using Log = std::vector<std::string>;

// Text 10 pixels high; every entry is as tall as height says (the next
// one's top is the previous one's bottom); a message's picture is 40 x 40
// at (0, 18).
class FixedLayout : public MessageLogLayout {
 public:
  int32_t MeasureBorder(LogRect& r) override {
    r = {157, 48, 257, 58};
    return height;
  }
  int32_t MeasureHeading(LogRect& r, const std::string&) override {
    r = {38, 48, 138, 58};
    return height;
  }
  int32_t MeasureTextLine(LogRect& r, const std::string&, bool continued) override {
    const int32_t top = continued ? 8 : 16;
    r = {28, top, 528, top + 10};
    return height;
  }
  int32_t MeasureMessage(LogRect& r, const std::vector<std::string>&, const std::string&, const std::string&,
                         bool continued, LogRect& text) override {
    const int32_t top = continued ? 8 : 16;
    text = {106, top, 606, top + 10};
    r = text;
    if (!continued) r.left = 0;
    return height;
  }
  int32_t height = 40;
};

// The backlog with its orders in the screen log.
class TestBackLog : public BackLogScreen {
 public:
  using BackLogScreen::BackLogScreen;
  void OnEvent(const CommandValue& order) override {
    ScreenLog().push_back(OrderText(order));
    BackLogScreen::OnEvent(order);
  }
};

class BackLogScreenTest : public GameScreenTestBase {
 protected:
  void SetUp() override {
    GameScreenTestBase::SetUp();
    SetMessageLogLayout(&layout_);
    std::string script = Reporter("CReporter", {"ButtonDown", "ButtonUp", "Enable", "Disable"});
    script +=
        "class CBar { method CBar() { CreateColor(name = \"Bar\", w = 8, h = 380, color = RGBA(0, 0, 0, 255));"
        " CreateColor(name = \"Head\", w = 8, h = 8, color = RGBA(0, 0, 0, 255)); } }\r\n"
        "class CVoiceButton {\r\n"
        "  int $n = -1; int $bw = 0; int $bh = 0;\r\n"
        "  method CVoiceButton(int $number = -1, int $w = 0, int $h = 0) {\r\n"
        "    operate $n = $number; operate $bw = $w; operate $bh = $h;\r\n"
        "    CreateColor(name = \"Face\", w = $w, h = $h, color = RGBA(0, 0, 0, 64));\r\n"
        "  }\r\n"
        "  method OnButton_Create() { System(order = @VoiceButton(number = $n, w = $bw, h = $bh)); }\r\n"
        "}\r\n"
        "motion Main() {\r\n"
        "  CreateColor(name = \"Log\", x = 150, y = 100, w = " + std::to_string(viewportWidth_) +
        ", h = 400, color = RGBA(255, 255, 255, 255));\r\n"
        "  CreateSlider(name = \"Slider\", x = 700, y = 100, class = @CBar(), max = 10, length = 380);\r\n"
        ;
    for (const char* b : {"Next", "Before", "PageNext", "PageBefore", "Exit"}) {
      script += std::string("  CreateObject(name = \"") + b + "\", class = @CReporter(name = \"" + b + "\"));\r\n";
    }
    script += "}\r\n"
              "motion Enter() { Enter(to = \"Log\", effect = \"Instant\"); System(order = @Action(name = \"Enter\")); }\r\n"
              "motion Exit() { System(order = @Action(name = \"Exit\")); wait 320; }\r\n";
    Put("SVGeneral/Script/BackLog.txt", script);
    Put("SVGeneral/BackLog/BorderScene.png", PngBytes(100, 10));
    for (const char* p : {"SVSystem/p.png", "SVSystem/log_akane.png", "SVSystem/ep.png", "SVGeneral/face.png"}) {
      Put(p, PngBytes(40, 40));
    }
    Put("SVSystem/Voice.txt", "\"Akane\", \"Female\"\r\n");
    Put("SVSystem/Style.txt", "\"Message\", \"\"\r\n\"Text\", \"\"\r\n");
    Put("SVSystem/Char.txt",
        "\"Akane\", \"Akane\", \"p.png\", \"Message\", \"Message\", \"Cloud\", \"log_akane.png\"\r\n");
    Put("SVSystem/Episode.txt", "\"Ep1\", \"p.png\", \"ep.png\"\r\n");
    PutLoose("System.dat", LogFontPack());
    Script("Lower.txt", "motion Main() { wait 100000; }\r\n");
    lower_ = new RecordingScreen("Script/Lower.txt", "Main");
    StartGame(lower_);
    LoadLogFont();
  }
  void TearDown() override {
    GameScreenTestBase::TearDown();
    SetMessageLogLayout(nullptr);
    ClearLogFont();
  }
  // A backlog over the log fill makes (after the game data is loaded).
  TestBackLog* Open(const std::function<void(MessageLog&)>& fill) {
    auto* b = new TestBackLog(nullptr);
    MessageLog& log = GetPlayData().Log;
    log.Clear();
    if (fill) fill(log);
    EXPECT_EQ(lower_->CallSubScreen(b), 0);
    return b;
  }
  // Lines of text until the log's content height (its last Bottom + 50) is
  // height.
  static std::function<void(MessageLog&)> Tall(FixedLayout& layout, int32_t height) {
    return [&layout, height](MessageLog& log) {
      layout.height = height - 100;
      log.AddTextLine("x");
      layout.height = 40;
    };
  }
  static double NodeY(BackLogScreen* b) {
    double x = 0, y = 0;
    b->Stage().FindChild("Log/Node")->GetPosition(x, y);
    return y;
  }
  static Slider* TheSlider(BackLogScreen* b) { return dynamic_cast<Slider*>(b->Stage().FindChild("Slider")); }
  // The spans of the log decor, "kind x,y", in placement order.
  static std::vector<std::string> Spans(BackLogScreen* b) {
    std::vector<std::string> out;
    auto* node = dynamic_cast<StaticTextDecor*>(b->Stage().FindChild("Log/Node"));
    if (node == nullptr) return out;
    for (const auto& [band, spans] : node->Bands()) {
      for (const auto& span : *spans) {
        out.push_back(std::string(span->GetKind() == StaticSpan::kText ? "text " : "image ") +
                      std::to_string(span->x) + "," + std::to_string(span->y));
      }
    }
    return out;
  }
  static CommandValue WithInt(const char* name, const char* key, int32_t v) {
    CommandValue c(name);
    c.AddInt(key, v);
    return c;
  }
  static bool Has(const Log& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  FixedLayout layout_;
  RecordingScreen* lower_ = nullptr;
  int32_t viewportWidth_ = 500;  // of "Log" in BackLog.txt
};

// The same with the log's viewport 560 wide.
class WideBackLogTest : public BackLogScreenTest {
 protected:
  void SetUp() override {
    viewportWidth_ = 560;
    BackLogScreenTest::SetUp();
  }
};

TEST_F(BackLogScreenTest, AnEmptyLogIsOneHundredHighWithItsControlsDisabled) {
  TestBackLog* b = Open(nullptr);
  EXPECT_EQ(b->ContentHeight(), 100);
  EXPECT_FALSE(b->IsScrollable());
  EXPECT_EQ(b->LastLine(), 0);
  EXPECT_EQ(b->CurrentLine(), 0);
  EXPECT_EQ(NodeY(b), 0.0);
  const Log log = TakeLog();
  for (const char* button : {"Next", "Before", "PageNext", "PageBefore"}) {
    EXPECT_TRUE(Has(log, std::string("order:Word who=") + button + " word=Disable")) << button;
  }
  ASSERT_NE(TheSlider(b), nullptr);
  EXPECT_FALSE(TheSlider(b)->IsEnabled());
  EXPECT_TRUE(Has(log, "order:Action name=Enter"));
  EXPECT_EQ(b->GetState(), BackLogScreen::kStateShowing);
  EXPECT_NE(b->Stage().FindChild("OldVision"), nullptr);
}

TEST_F(BackLogScreenTest, TheLastLineFollowsTheContentAndTheViewportHeight) {
  struct Case {
    int32_t content, last;
    bool scrollable;
  };
  // The viewport is 400 high: (content - 400) / 28 + 1 beyond it.
  const Case cases[] = {{400, 0, false}, {401, 1, true}, {427, 1, true}, {428, 2, true}, {1000, 22, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TestBackLog* b = Open(Tall(layout_, c.content));
    EXPECT_EQ(b->ContentHeight(), c.content);
    EXPECT_EQ(b->IsScrollable(), c.scrollable);
    EXPECT_EQ(b->LastLine(), c.last);
    // Opening shows the last line at once.
    EXPECT_EQ(b->CurrentLine(), c.last);
    EXPECT_EQ(NodeY(b), -28.0 * c.last);
    EXPECT_EQ(TheSlider(b)->GetValue(), c.last);
    EXPECT_EQ(TheSlider(b)->IsEnabled(), c.scrollable);
    SendTo(*b, msg::RButtonDown);
    b->OnEvent(CommandValue("Exit"));
    for (int i = 0; i < 8; ++i) Frame(50);
    ASSERT_EQ(manager_.GetCurrentScene(), lower_);
  }
}

TEST_F(BackLogScreenTest, EntriesStandAtTheirPlacesWithOrWithoutTheSpeakersPicture) {
  TestBackLog* b = Open([](MessageLog& log) {
    log.AddSceneHeading("Ep1");
    log.AddMessage("Akane", "Default", "a", 0, "");
    log.AddMessage("Akane", "Default", "b", 0, "");       // continued: 8 lower, no picture
    log.AddMessage("Akane", "face.png", "c", 0, "");      // another face: 16 lower, its picture
    log.AddEntry({"Akane", "Ren"}, "Default", "d", 0, nullptr);  // two names: no picture
    log.AddTextLine("e");
    log.AddTextLine("f");
    log.WithdrawLast();                                   // takes no space
    log.AddMessage("Old", "Default", "g", 0, "");         // a speaker the tables lack: no picture
    log.AddSceneHeading("Old episode");                   // an episode the tables lack: no picture
    log.AddTextLine("h");
    log.AddBorder();
  });
  // Tops: 50, then 40 each.
  EXPECT_EQ(Spans(b), (std::vector<std::string>{"image 38,98",                  // heading, 50 + 48
                                                "text 106,106", "image 0,108",   // 90 + 16, picture 2 lower
                                                "text 106,138",                  // 130 + 8
                                                "text 106,186", "image 0,188",   // 170 + 16
                                                "text 106,226",                  // 210 + 16
                                                "text 28,266",                   // 250 + 16
                                                "text 106,306",                  // 290 + 16
                                                "text 28,386",                   // 330 (no picture), 370 + 16
                                                "image 157,458"}));              // 410 + 48
  EXPECT_EQ(b->ContentHeight(), 450 + 50);
  // The log breaks its lines by the rules the entries were measured with.
  auto* node = dynamic_cast<StaticTextDecor*>(b->Stage().FindChild("Log/Node"));
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->hangingEnabled);
  EXPECT_EQ(node->hangingChars, BackLogLayout::NoLineStart());
  EXPECT_EQ(node->lineRules, &BackLogLayout::LineRules());
}

TEST_F(WideBackLogTest, InAViewportOfAnotherWidthTheTextsAreMeasuredAgainToItsEdge) {
  // The viewport 560 wide: the entries (measured by the fixed layout, 40
  // each) are measured again for it with the log's own rules and the test
  // font (every glyph 10 wide and 20 high at the log's size 20).
  TestBackLog* b = Open([](MessageLog& log) {
    log.AddTextLine(std::string(50, 'x'));                        // 28 + 500: one line in 560, two in 500
    log.AddTextLine("y");                                         // continued
    log.AddMessage("Akane", "Default", std::string(40, 'z'), 0, "");  // 106 + 400: one line in 560
  });
  // Tops: 50; 50 + 16 + 20 = 86; 86 + 8 + 20 = 114; the message's picture
  // (40 high) 18 below its top ends the log at 172.
  EXPECT_EQ(Spans(b), (std::vector<std::string>{"text 28,66", "text 28,94", "text 106,130", "image 0,132"}));
  EXPECT_EQ(b->ContentHeight(), 172 + 50);
  auto* node = dynamic_cast<StaticTextDecor*>(b->Stage().FindChild("Log/Node"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->widthLimit, 560);
}

TEST_F(BackLogScreenTest, HomeEndAndTheSliderScrollAtOnceOrOverOneHundredMs) {
  TestBackLog* b = Open(Tall(layout_, 1000));
  EXPECT_EQ(Press(*b, vk::Home), 1);
  EXPECT_EQ(b->CurrentLine(), 0);
  EXPECT_EQ(NodeY(b), 0.0);
  EXPECT_EQ(TheSlider(b)->GetValue(), 0);
  Log log = TakeLog();
  EXPECT_TRUE(Has(log, "order:Word who=Before word=Disable"));
  EXPECT_TRUE(Has(log, "order:Word who=Next word=Enable"));
  EXPECT_EQ(Press(*b, vk::End), 1);
  EXPECT_EQ(NodeY(b), -28.0 * 22);
  EXPECT_EQ(TheSlider(b)->GetValue(), 22);
  // The slider's "Update": a move over 100 ms.
  TheSlider(b)->SetValue(10);
  TakeLog();
  b->OnEvent(CommandValue("Update"));
  EXPECT_EQ(b->CurrentLine(), 10);
  log = TakeLog();
  EXPECT_TRUE(Has(log, "order:Word who=Before word=Enable"));
  EXPECT_TRUE(Has(log, "order:Word who=Next word=Enable"));
  Frame(50);
  EXPECT_LT(NodeY(b), -280.0);
  EXPECT_GT(NodeY(b), -616.0);
  Frame(50);
  EXPECT_EQ(NodeY(b), -280.0);
  // The wheel away from the player moves the slider.
  EXPECT_EQ(SendTo(*b, msg::MouseWheel, Wheel(2)), 1);
  EXPECT_EQ(TheSlider(b)->GetValue(), 8);
}

TEST_F(BackLogScreenTest, ScrollingPastTheNewestLineLeavesAtTheFirstAttempt) {
  struct Case {
    const char* name;
    std::function<int32_t(BackLogScreen&)> act;
  };
  const Case cases[] = {
      {"wheel toward the player", [](BackLogScreen& b) { return SendTo(b, msg::MouseWheel, Wheel(-1)); }},
      {"Down", [](BackLogScreen& b) { return Press(b, vk::Down); }},
      {"Down repeated", [](BackLogScreen& b) { return Repeat(b, vk::Down); }},
      {"PageDown", [](BackLogScreen& b) { return Press(b, vk::Next); }},
      {"End", [](BackLogScreen& b) { return Press(b, vk::End); }},
      {"Esc", [](BackLogScreen& b) { return Press(b, vk::Escape); }},
      {"F12", [](BackLogScreen& b) { return Press(b, vk::F1 + 11); }},
      {"right button", [](BackLogScreen& b) { return SendTo(b, msg::RButtonDown); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBackLog* b = Open(Tall(layout_, 1000));
    TakeLog();
    EXPECT_EQ(c.act(*b), 1);
    EXPECT_EQ(TakeLog(), (Log{"order:Word who=Exit word=ButtonDown"}));
    b->OnEvent(CommandValue("Exit"));
    for (int i = 0; i < 8; ++i) Frame(50);
    ASSERT_EQ(manager_.GetCurrentScene(), lower_);
  }
  // Above the last line the same input scrolls instead.
  TestBackLog* b = Open(Tall(layout_, 1000));
  Press(*b, vk::Home);
  TakeLog();
  EXPECT_EQ(Press(*b, vk::Down), 1);
  EXPECT_EQ(Press(*b, vk::Next), 1);
  EXPECT_EQ(Press(*b, vk::Up), 1);
  EXPECT_EQ(Press(*b, vk::Prior), 1);
  EXPECT_EQ(Release(*b, vk::Down), 1);
  EXPECT_EQ(Press(*b, vk::Left), 1);
  EXPECT_EQ(Press(*b, 'A'), 0);
  EXPECT_EQ(TakeLog(), (Log{"order:Word who=Next word=ButtonDown", "order:Word who=PageNext word=ButtonDown",
                            "order:Word who=Before word=ButtonDown", "order:Word who=PageBefore word=ButtonDown",
                            "order:Word who=Next word=ButtonUp"}));
}

TEST_F(BackLogScreenTest, HoveringAMessageMakesItsVoiceButtonOnceAndEnterLeavesOnlyWithoutFocus) {
  TestBackLog* b = Open([](MessageLog& log) {
    log.AddTextLine("narration");
    log.AddMessage("Akane", "None", "silent", 0, "");
    log.AddMessage("Akane", "Default", "spoken", 0, "Voice\\a.wav");
  });
  TakeLog();
  // Enter leaves while no control has the focus.
  EXPECT_EQ(Press(*b, vk::Return), 1);
  EXPECT_EQ(TakeLog(), (Log{"order:Word who=Exit word=ButtonDown"}));
  // Not a message, no voices: no button.
  b->OnEvent(WithInt("OnStaticText_FocusText", "data", 0));
  b->OnEvent(WithInt("OnStaticText_FocusText", "data", 1));
  EXPECT_FALSE(b->Stage().ExistsMatching("Log/Node/Voice*"));
  b->OnEvent(WithInt("OnStaticText_FocusText", "data", 2));
  b->OnEvent(WithInt("OnStaticText_FocusText", "data", 2));
  const Log log = TakeLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "order:VoiceButton h=10 number=2 w=500"), 1);
  auto* button = dynamic_cast<Button*>(b->Stage().FindChild("Log/Node/Voice0002"));
  ASSERT_NE(button, nullptr);
  double x = 0, y = 0;
  static_cast<Decor*>(button)->GetPosition(x, y);
  EXPECT_EQ(x, 106.0);
  EXPECT_EQ(y, 130.0 + 16);  // the message text's place
  // The new button has the focus: Enter, Shift and Space are taken without
  // leaving.
  ASSERT_NE(b->FocusKeys().GetFocused(), nullptr);
  EXPECT_EQ(Press(*b, vk::Space), 1);
  EXPECT_EQ(Press(*b, vk::Shift), 1);
  EXPECT_FALSE(Has(TakeLog(), "order:Word who=Exit word=ButtonDown"));
  // An entry the log lacks is fatal.
  EXPECT_TRUE(Fails([&] { b->OnEvent(WithInt("OnStaticText_FocusText", "data", 3)); }));
  ExpectBoxes({{"Internal Error", kSourceBackLog, kLineBackLogFocusIndex}});
}

TEST_F(BackLogScreenTest, PlayVoiceReplaysAMessagesVoicesWithoutAnAdventureScreen) {
  platform::SetVirtualAudioRate(44100);
  SoundAvailable = true;
  SoundDeviceReference device;
  // Voices are read in place: a pack of stored files.
  const std::string wav = SilentWav(500, 11025, 1);
  std::vector<uint8_t> pack;
  ASSERT_TRUE(BuildPack("Voice.dat", {{"a.wav", std::vector<uint8_t>(wav.begin(), wav.end()), false}}, pack));
  PutLoose("Voice.dat", std::string(pack.begin(), pack.end()));
  ClearPackIndex();
  TestBackLog* b = Open([](MessageLog& log) {
    log.AddTextLine("narration");
    log.AddMessage("Akane", "Default", "spoken", 0, "Voice\\a.wav");
  });
  b->OnEvent(WithInt("PlayVoice", "number", 1));
  SoundChannelGroup& voices = manager_.Sound().Voice();
  ASSERT_TRUE(voices.HasChannel(0));
  EXPECT_EQ(voices.FindChannel(0)->GetHandle().GetPath().FileName(), "a.wav");
  EXPECT_TRUE(Fails([&] { b->OnEvent(WithInt("PlayVoice", "number", 0)); }));
  EXPECT_TRUE(Fails([&] { b->OnEvent(WithInt("PlayVoice", "number", 2)); }));
  ExpectBoxes({{"Internal Error", kSourceBackLog, kLineBackLogVoiceKind},
               {"Internal Error", kSourceBackLog, kLineBackLogVoiceIndex}});
  manager_.Shutdown();
}

TEST_F(BackLogScreenTest, CtrlRunsTheScriptThirtyTwoTimesFasterAndExitReturns) {
  TestBackLog* b = Open(nullptr);
  b->OnEvent(CommandValue("Exit"));
  EXPECT_EQ(b->GetState(), 1);
  {
    HeldKey ctrl(vk::Control);
    Frame(9);
    EXPECT_EQ(manager_.GetCurrentScene(), b);
    Frame(1);
  }
  EXPECT_EQ(manager_.GetCurrentScene(), lower_);
  EXPECT_TRUE(Has(TakeLog(), "return:"));
}

}  // namespace

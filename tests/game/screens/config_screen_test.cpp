// The config screen: two menu levels through its action blocks, the
// leave input pressing the level's exit button, Ctrl's speed, the
// background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/ConfigScreen.h"
#include "game_screens_support.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

namespace {

namespace msg = platform::msg;
using Log = std::vector<std::string>;

WParam Wheel(int32_t delta) { return static_cast<WParam>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16; }

// Each block tells the test it ran through the calling screen's log: the
// probe "Tell" receives a control word named after the block.
const char kConfig[] =
    "motion Main() { }\r\n"
    "motion Enter() { Request(to = \"Tell\", order = @Enter()); }\r\n"
    "motion Exit() { Request(to = \"Tell\", order = @Exit()); }\r\n"
    "motion BeginVoiceMenu() { Request(to = \"Tell\", order = @BeginVoiceMenu()); }\r\n"
    "motion EndVoiceMenu() { wait 100; Request(to = \"Tell\", order = @EndVoiceMenu()); }\r\n";

class ConfigScreenTest : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    platform::SetVirtualKeyDown(platform::vk::Control, false);
    Script("Lower.txt", "motion Main() { wait 100000; }\r\n");
    Put("SVGeneral/Script/Config.txt", kConfig);
    lower_ = new RecordingScreen("Script/Lower.txt", "Main");
    Begin(lower_);
  }
  void TearDown() override {
    platform::SetVirtualKeyDown(platform::vk::Control, false);
    GameScreensTest::TearDown();
  }
  ConfigScreen* Push(PixelBuffer* picture = nullptr) {
    auto* s = new ConfigScreen(picture);
    // The probes stand before the screen starts: the entry block tells them.
    AttachProbes(*s, {"Tell", "Exit", "VoiceDetailMenu", "VoiceDetailMenu/Exit"});
    EXPECT_EQ(lower_->CallSubScreen(s), 0);
    return s;
  }
  int32_t Send(ConfigScreen* s, uint32_t message, WParam wParam = 0) { return s->OnMessage(nullptr, message, wParam, 0); }

  RecordingScreen* lower_ = nullptr;
};

TEST_F(ConfigScreenTest, MenuLevelsGoThroughTheirBlocks) {
  ConfigScreen* s = Push();
  EXPECT_EQ(TakeLog(), (Log{"Tell <- Enter"}));
  EXPECT_EQ(s->GetState(), ConfigScreen::kStateMain);
  s->OnEvent(CommandValue("VoiceMenu"));
  EXPECT_EQ(TakeLog(), (Log{"Tell <- BeginVoiceMenu"}));
  EXPECT_EQ(s->GetState(), ConfigScreen::kStateVoiceMenu);
  s->OnEvent(CommandValue("VoiceMenu"));  // already open
  EXPECT_TRUE(TakeLog().empty());
  s->OnEvent(CommandValue("Exit"));  // back to the main settings, through a slow block
  EXPECT_EQ(s->GetState(), 1);
  EXPECT_EQ(Send(s, msg::RButtonDown), 0);  // no level during the change
  Frame(100);
  EXPECT_EQ(TakeLog(), (Log{"Tell <- EndVoiceMenu"}));
  EXPECT_EQ(s->GetState(), ConfigScreen::kStateMain);
  s->OnEvent(CommandValue("Exit"));
  EXPECT_EQ(TakeLog(), (Log{"Tell <- Exit", "return:"}));
}

TEST_F(ConfigScreenTest, LeaveInputPressesTheLevelsExitButton) {
  ConfigScreen* s = Push();
  TakeLog();
  const struct {
    uint32_t message;
    WParam wParam;
    bool taken;
  } cases[] = {
      {msg::RButtonDown, 0, true},
      {msg::MouseWheel, Wheel(-120), true},   // toward the player
      {msg::MouseWheel, Wheel(120), false},   // away
      {msg::MouseWheel, Wheel(-119), false},  // less than a notch
      {msg::KeyFirstPress, platform::vk::Return, true},
      {msg::KeyFirstPress, platform::vk::Space, true},
      {msg::KeyFirstPress, platform::vk::Escape, true},
      {msg::KeyFirstPress, platform::vk::F1 + 11, true},
      {msg::KeyFirstPress, 'A', false},
      {msg::KeyRepeat, platform::vk::Escape, false},  // a held key presses once
      {msg::LButtonDown, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.message) + " " + std::to_string(c.wParam));
    EXPECT_EQ(Send(s, c.message, c.wParam), c.taken ? 1 : 0);
    EXPECT_EQ(TakeLog(), c.taken ? Log{"Exit <- ButtonPush"} : Log{});
  }
  s->OnEvent(CommandValue("VoiceMenu"));
  TakeLog();
  EXPECT_EQ(Send(s, msg::KeyFirstPress, platform::vk::Back), 1);
  EXPECT_EQ(TakeLog(), (Log{"VoiceDetailMenu/Exit <- ButtonPush"}));
}

TEST_F(ConfigScreenTest, TheBackgroundIsThePictureOrOpaqueWhite) {
  ConfigScreen* plain = Push();
  Decor* white = plain->Stage().FindChild("OldVision");
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(static_cast<ColorDecor*>(white)->GetColor(), 0xFFFFFFFFu);
  plain->OnEvent(CommandValue("Exit"));
  Frame(17);

  auto* picture = new PixelBuffer;
  ASSERT_EQ(picture->CreateFilled(800, 600, 0xFF123456u), 0);
  ConfigScreen* shown = Push(picture);
  Decor* old = shown->Stage().FindChild("OldVision");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(dynamic_cast<ColorDecor*>(old), nullptr);
}

TEST_F(ConfigScreenTest, CtrlRunsTheScreen32TimesFaster) {
  ConfigScreen* s = Push();
  s->OnEvent(CommandValue("VoiceMenu"));
  s->OnEvent(CommandValue("Exit"));
  TakeLog();
  platform::SetVirtualKeyDown(platform::vk::Control, true);
  Frame(3);  // 96 ms of the 100 ms block
  EXPECT_TRUE(TakeLog().empty());
  Frame(1);
  EXPECT_EQ(TakeLog(), (Log{"Tell <- EndVoiceMenu"}));
}

}  // namespace

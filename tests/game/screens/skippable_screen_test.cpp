// The skippable screen: its scene runs to its end or is skipped by input
// when allowed, Ctrl accelerates when allowed and never skips then.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/game_screens_support.h"
#include "game/screens/SkippableScreen.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

namespace {

namespace msg = platform::msg;
using Log = std::vector<std::string>;

// The delta sits in the upper 16 bits of the parameter. Going through uint16_t keeps a negative
// delta from filling the bits above: -120 becomes 0xFF88, then 0xFF880000.
WParam Wheel(int32_t delta) { return static_cast<WParam>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16; }

const char kScene[] =
    "motion Main() { wait 1000; }\r\n"
    "motion Quick() { }\r\n"
    "motion Skip() { }\r\n";

// Runs the screen under test on top of a lower screen; the log line "return:" is how the tests see
// that it has ended.
class SkippableScreenTest : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    // The key state is global to the process, so it is cleared here and in TearDown; a Ctrl left
    // down would speed up the next test.
    platform::SetVirtualKeyDown(platform::vk::Control, false);
    // The long wait keeps the lower screen from ending by itself during a test.
    Script("Lower.txt", "motion Main() { wait 100000; }\r\n");
    Script("Scene.txt", kScene);
    lower_ = new RecordingScreen("Script/Lower.txt", "Main");
    Begin(lower_);
  }
  void TearDown() override {
    platform::SetVirtualKeyDown(platform::vk::Control, false);
    GameScreensTest::TearDown();
  }
  // Both permissions are set before the screen starts. The log is emptied last, so a test sees
  // only what happens after the push.
  SkippableScreen* Push(bool skip, bool accel, const char* entry = "Main") {
    auto* s = new SkippableScreen(Path("Script/Scene.txt"), CommandValue(entry));
    s->SetSkipAllowed(skip);
    s->SetCtrlAccelerates(accel);
    EXPECT_EQ(lower_->CallSubScreen(s), 0);
    TakeLog();
    return s;
  }
  int32_t Send(SkippableScreen* s, uint32_t message, WParam wParam = 0) { return s->OnMessage(nullptr, message, wParam, 0); }

  RecordingScreen* lower_ = nullptr;
};

TEST_F(SkippableScreenTest, WithoutSkipTheSceneRunsToItsEnd) {
  SkippableScreen* s = Push(false, true);
  EXPECT_EQ(s->GetState(), SkippableScreen::kStateRunning);
  for (uint32_t m : {msg::LButtonDown, msg::RButtonDown, msg::MButtonDown, msg::KeyFirstPress}) EXPECT_EQ(Send(s, m, 'A'), 0);
  EXPECT_EQ(Send(s, msg::MouseWheel, Wheel(-120)), 0);
  Frame(999);
  EXPECT_TRUE(TakeLog().empty());
  Frame(1);
  EXPECT_EQ(TakeLog(), (Log{"return:"}));
}

TEST_F(SkippableScreenTest, InputSkipsWhenAllowed) {
  const struct {
    const char* name;
    uint32_t message;
    WParam wParam;
  } skips[] = {{"left", msg::LButtonDown, 0},   {"right", msg::RButtonDown, 0}, {"middle", msg::MButtonDown, 0},
               {"wheel", msg::MouseWheel, Wheel(120)}, {"key", msg::KeyFirstPress, 'A'},
               {"Ctrl without acceleration", msg::KeyFirstPress, platform::vk::Control}};
  for (const auto& c : skips) {
    SCOPED_TRACE(c.name);
    // Each case ends its screen, so the next one needs a new screen.
    SkippableScreen* s = Push(true, false);
    EXPECT_EQ(Send(s, c.message, c.wParam), 1);
    EXPECT_EQ(TakeLog(), (Log{"return:"}));  // the "Skip" block ends at once
    Frame(17);
  }
}

TEST_F(SkippableScreenTest, WhatIsTakenWithoutSkipping) {
  SkippableScreen* s = Push(true, true);
  EXPECT_EQ(Send(s, msg::MouseWheel, Wheel(119)), 1);            // less than a notch
  // The same key skips in the test above, where acceleration is off; here it is taken and the
  // scene goes on.
  EXPECT_EQ(Send(s, msg::KeyFirstPress, platform::vk::Control), 1);  // Ctrl accelerates, never skips
  EXPECT_EQ(Send(s, msg::KeyRepeat, 'A'), 0);
  EXPECT_EQ(Send(s, msg::KeyRelease, 'A'), 0);
  EXPECT_EQ(Send(s, msg::MouseMove, 0), 0);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(s->GetState(), SkippableScreen::kStateRunning);
}

TEST_F(SkippableScreenTest, CtrlRunsTheSceneFasterOnlyWhenAllowed) {
  platform::SetVirtualKeyDown(platform::vk::Control, true);
  Push(false, true);
  // Ctrl multiplies time by 32: 31 ms count as 992, short of the scene's 1000, and one more makes
  // 1024.
  Frame(31);  // 992 ms
  EXPECT_TRUE(TakeLog().empty());
  Frame(1);
  EXPECT_EQ(TakeLog(), (Log{"return:"}));
  Frame(17);
  Push(false, false);
  // Without acceleration these are plain 32 ms, far from the end.
  Frame(32);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SkippableScreenTest, ASceneThatEndsAtOnceReturnsAtTheFirstUpdate) {
  SkippableScreen* s = Push(false, false, "Quick");
  EXPECT_TRUE(TakeLog().empty());  // not while it is being started
  EXPECT_EQ(s->GetState(), SkippableScreen::kStateRunning);
  Frame(1);
  EXPECT_EQ(TakeLog(), (Log{"return:"}));
}

TEST_F(SkippableScreenTest, InputDuringTheSkipIsNotTakenTwice) {
  Script("Slow.txt", "motion Main() { wait 1000; }\r\nmotion Skip() { wait 100; }\r\n");
  // Slow.txt is added after SetUp has begun the lower screen, so the packs are written before the
  // new screen is made.
  WritePacks();
  auto* s = new SkippableScreen(Path("Script/Slow.txt"), CommandValue("Main"));
  // With skip and acceleration both allowed, the refused second click and the unhurried block can
  // only come from the skip already running.
  s->SetSkipAllowed(true);
  s->SetCtrlAccelerates(true);
  ASSERT_EQ(lower_->CallSubScreen(s), 0);
  EXPECT_EQ(Send(s, msg::LButtonDown), 1);
  EXPECT_EQ(s->GetState(), 1);  // the "Skip" block runs
  EXPECT_EQ(Send(s, msg::LButtonDown), 0);
  platform::SetVirtualKeyDown(platform::vk::Control, true);  // no acceleration during the block
  // At 32 times the speed the 100 ms block would be over after 4 ms; an empty log after 99 shows
  // normal time.
  Frame(99);
  EXPECT_TRUE(TakeLog().empty());
  Frame(1);
  EXPECT_EQ(TakeLog(), (Log{"return:"}));
}

}  // namespace

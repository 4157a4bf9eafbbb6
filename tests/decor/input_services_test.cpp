// The key message filter, the cursor auto-hide, the cursor position in the
// picture, the wheel notches and the key-state table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decor/InputServices.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "script/vm/ScriptServices.h"

namespace msg = platform::msg;

namespace {

constexpr uint32_t kA = 0x41, kB = 0x42, kF10 = 0x79, kReturn = 0x0D;

// A listener list with the filter in it and a recorder after it; the
// filter's private messages go back through the same list, as the window
// procedure would send them.
class FilterTest : public ::testing::Test {
 protected:
  // Writes each message as hexadecimal number and key, such as 800A:41. It returns 0, so it never
  // affects the result a test reads from Dispatch.
  struct Recorder : MessageListener {
    std::vector<std::string> seen;
    int32_t OnMessage(WindowHandle, uint32_t m, WParam w, LParam) override {
      char text[32];
      std::snprintf(text, sizeof text, "%04X:%02X", m, static_cast<unsigned>(w));
      seen.push_back(text);
      return 0;
    }
  };
  // The sender dispatches into the same list, so a private message travels through it while the
  // raw one is still being handled. The recorder stands after the filter and therefore sees only
  // what the filter lets pass or sends itself.
  void SetUp() override {
    filter_.SetSender([this](WindowHandle w, uint32_t m, WParam wp, LParam lp) { return list_.Dispatch(w, m, wp, lp); });
    filter_.Install(&list_);
    list_.Add(&recorder_, -1);
  }
  int32_t Raw(uint32_t m, WParam w) { return list_.Dispatch(nullptr, m, w, 0); }
  // Keeps the filter's own messages: 800A is a first press, 800B a repeat and 800C a release.
  // Activation messages, which also reach the recorder, drop out.
  std::vector<std::string> Private() const {
    std::vector<std::string> out;
    for (const std::string& s : recorder_.seen)
      if (s.rfind("800", 0) == 0) out.push_back(s);
    return out;
  }

  MessageListenerList list_;
  KeyMessageFilter filter_;
  Recorder recorder_;
};

TEST_F(FilterTest, AHeldKeyPressesOnceRepeatsAndReleasesOnce) {
  EXPECT_EQ(Raw(msg::KeyDown, kA), 1);
  EXPECT_EQ(Raw(msg::KeyDown, kA), 1);
  EXPECT_EQ(Raw(msg::KeyDown, kA), 1);
  EXPECT_EQ(Raw(msg::KeyUp, kA), 1);
  EXPECT_EQ(Private(), (std::vector<std::string>{"800A:41", "800B:41", "800B:41", "800C:41"}));
  // The raw key messages go no further than the filter.
  EXPECT_EQ(recorder_.seen.size(), 4u);
  EXPECT_FALSE(filter_.IsKeyHeld());
}

TEST_F(FilterTest, ASecondKeyRepeatsAndItsReleaseEndsTheHold) {
  Raw(msg::KeyDown, kA);
  // While A is held, another key going down counts as a repeat, not as a first press. Releasing B
  // ends the hold, so the later release of A sends nothing.
  Raw(msg::KeyDown, kB);
  Raw(msg::KeyUp, kB);
  Raw(msg::KeyUp, kA);
  EXPECT_EQ(Private(), (std::vector<std::string>{"800A:41", "800B:42", "800C:42"}));
}

TEST_F(FilterTest, DeactivationWhileHeldReleasesTheHeldKey) {
  const struct {
    uint32_t message;
    WParam wParam;
    bool releases;
  } cases[] = {
      {msg::Activate, platform::MakeWParam(platform::kInactive, 0), true},
      {msg::Activate, platform::MakeWParam(platform::kActive, 1), true},  // minimised
      {msg::Activate, platform::MakeWParam(platform::kActive, 0), false},
      {msg::Activate, platform::MakeWParam(platform::kClickActive, 0), false},
      {msg::ActivateApp, 0, true},
      {msg::ActivateApp, 1, false},
  };
  for (const auto& c : cases) {
    recorder_.seen.clear();
    Raw(msg::KeyDown, kA);
    Raw(msg::KeyDown, kB);  // the held key stays A
    // The activation message itself is not consumed, so the listeners after the filter see it too.
    // The release names A, the key that began the hold, and not B, which went down last.
    EXPECT_EQ(Raw(c.message, c.wParam), 0);
    std::vector<std::string> expected{"800A:41", "800B:42"};
    if (c.releases) expected.push_back("800C:41");
    EXPECT_EQ(Private(), expected) << std::hex << c.message << " " << c.wParam;
    // Ends the hold in the cases that did not release it. Otherwise the next case would begin with
    // a repeat, 800B, instead of 800A.
    Raw(msg::KeyUp, kA);
  }
}

TEST_F(FilterTest, F10IsTheOneSystemKeyFiltered) {
  Raw(msg::SysKeyDown, kReturn);  // Alt+Enter
  EXPECT_TRUE(Private().empty());
  EXPECT_FALSE(filter_.IsKeyHeld());
  Raw(msg::SysKeyDown, kF10);
  // The result is 0 although a release was sent, because no listener consumed it.
  EXPECT_EQ(Raw(msg::SysKeyUp, kF10), 0);
  EXPECT_EQ(Private(), (std::vector<std::string>{"800A:79", "800C:79"}));
}

TEST_F(FilterTest, F10IsConsumedOnlyWhenAListenerConsumedItsPrivateMessage) {
  // Consumes a first press and nothing else, so the result of the raw F10 shows whether the
  // private answer is passed back.
  struct Taker : MessageListener {
    int32_t OnMessage(WindowHandle, uint32_t m, WParam, LParam) override { return m == msg::KeyFirstPress ? 1 : 0; }
  } taker;
  EXPECT_EQ(Raw(msg::SysKeyDown, kF10), 0);
  // Without this release the next F10 would be a repeat, which the taker does not consume.
  Raw(msg::SysKeyUp, kF10);
  list_.Add(&taker, 5);
  EXPECT_EQ(Raw(msg::SysKeyDown, kF10), 1);
  // The taker is local to this test and the list is not, so it must leave before it goes out of
  // scope.
  list_.Remove(&taker);
}

TEST(WheelNotches, TruncateTowardZero) {
  // The high word is signed and one notch is 120: 0xFF88 is -120, hence -1. In the last case -300
  // / 120 is -2.5 and gives -2, where rounding down would give -3.
  EXPECT_EQ(GetWheelNotches(platform::MakeWParam(0, 0xFF88)), -1);
  EXPECT_EQ(GetWheelNotches(platform::MakeWParam(0, 60)), 0);
  EXPECT_EQ(GetWheelNotches(platform::MakeWParam(0, 240)), 2);
  EXPECT_EQ(GetWheelNotches(platform::MakeWParam(0, static_cast<uint16_t>(-300))), -2);
}

TEST(CursorPosition, ClientPointsMapIntoThePicture) {
  int32_t x = -1, y = -1;
  ClientToPicturePoint(800, 600, 2.0, 2.0, 0, 0, &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  // A scale of zero gives the point 0, 0 instead of a division by zero, even though only one of
  // the two scales is zero.
  ClientToPicturePoint(800, 600, 0.0, 2.0, 0, 0, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Shifted by the letterbox, truncated toward zero, not clamped.
  ClientToPicturePoint(10, 5, 1.5, 1.5, 40, 0, &x, &y);
  EXPECT_EQ(x, -20);  // -30 / 1.5
  EXPECT_EQ(y, 3);    // 3.33
}

class CursorAutoHideTest : public ::testing::Test {
 protected:
  // The cursor at 300, 300 lies inside the window, which spans 100 to 906 and 50 to 678, so idle
  // time counts from the first tick.
  void SetUp() override {
    ResetScriptSystemServicesForTesting();
    services_.hideCursor = true;
    services_.windowLeft = 100, services_.windowTop = 50, services_.windowRight = 906, services_.windowBottom = 678;
    services_.screenCursorX = 300, services_.screenCursorY = 300;
    hide_.Attach(&list_);
  }
  void TearDown() override { hide_.Detach(&list_); }
  ScriptSystemServices& services_ = GetScriptSystemServices();
  MessageListenerList list_;
  CursorAutoHide hide_;
};

TEST_F(CursorAutoHideTest, HidesAfter3000MsOverTheWindowAndShowsAtTheNextMouseMessage) {
  // 179 ticks of 16 ms make 2864. The 136 that follow reach exactly 3000, which is already enough
  // to hide.
  for (int i = 0; i < 179; ++i) hide_.Tick(16);  // 2864 ms
  EXPECT_FALSE(hide_.IsHidden());
  hide_.Tick(136);  // 3000
  EXPECT_TRUE(hide_.IsHidden());
  EXPECT_TRUE(IsCursorAutoHidden());
  EXPECT_FALSE(services_.cursorShown);
  // Keys are no activity.
  list_.Dispatch(nullptr, msg::KeyDown, 0x41, 0);
  EXPECT_TRUE(hide_.IsHidden());
  // The message that brings the cursor back is not consumed, so other listeners still get the
  // move.
  EXPECT_EQ(list_.Dispatch(nullptr, msg::MouseMove, 0, 0), 0);
  EXPECT_FALSE(hide_.IsHidden());
  EXPECT_TRUE(services_.cursorShown);
  EXPECT_EQ(hide_.IdleTime(), 0u);
}

TEST_F(CursorAutoHideTest, OutsideTheWindowTheIdleTimeStands) {
  hide_.Tick(2000);
  // Time spent outside neither counts nor resets. The 2000 ms gathered before stay, and 1000 more
  // at x 905, the last column inside, complete the 3000.
  services_.screenCursorX = 906;  // the right edge is outside
  hide_.Tick(5000);
  EXPECT_FALSE(hide_.IsHidden());
  EXPECT_EQ(hide_.IdleTime(), 2000u);
  services_.screenCursorX = 905;
  hide_.Tick(1000);
  EXPECT_TRUE(hide_.IsHidden());
}

TEST_F(CursorAutoHideTest, TheSettingOffNeverHides) {
  services_.hideCursor = false;
  // With the setting off the idle time is not even gathered, so switching it on later starts from
  // 0.
  hide_.Tick(10000);
  EXPECT_FALSE(hide_.IsHidden());
  EXPECT_EQ(hide_.IdleTime(), 0u);
}

TEST_F(CursorAutoHideTest, NonClientMouseAndActivationReset) {
  // Each round hides the cursor again before sending the next message, so every number has to
  // bring it back by itself.
  for (uint32_t m : {0xA0u, 0xA9u, 0x86u, 0x20Au, 0x006u}) {
    hide_.Tick(3000);
    ASSERT_TRUE(hide_.IsHidden());
    list_.Dispatch(nullptr, m, 1, 0);
    EXPECT_FALSE(hide_.IsHidden()) << std::hex << m;
  }
  hide_.Tick(3000);
  // One past 0xA9, which did show the cursor, so this marks the upper end of that range.
  list_.Dispatch(nullptr, 0xAA, 0, 0);
  EXPECT_TRUE(hide_.IsHidden());
}

TEST(KeyState, KeptFromKeyMessagesAndClearedOnDeactivation) {
  platform::ClearKeyStates();
  platform::NoteKeyStateMessage(msg::KeyDown, 0x10);
  platform::NoteKeyStateMessage(msg::SysKeyDown, 0x79);
  EXPECT_TRUE(platform::IsVirtualKeyDown(0x10));
  // The unqualified function gives the same answer as the platform one, here for a key noted
  // through a system key message.
  EXPECT_TRUE(IsVirtualKeyDown(0x79));
  platform::NoteKeyStateMessage(msg::KeyUp, 0x10);
  EXPECT_FALSE(platform::IsVirtualKeyDown(0x10));
  platform::NoteKeyStateMessage(msg::Activate, platform::MakeWParam(platform::kActive, 0));
  EXPECT_TRUE(platform::IsVirtualKeyDown(0x79));
  // Only losing the activation clears the table; gaining it, just above, left the key down. A key
  // released while another window is active sends no release here and would otherwise stay down.
  platform::NoteKeyStateMessage(msg::Activate, platform::MakeWParam(platform::kInactive, 0));
  EXPECT_FALSE(platform::IsVirtualKeyDown(0x79));
  // Numbers outside the range of virtual keys read as not down, so callers need no check of their
  // own.
  EXPECT_FALSE(platform::IsVirtualKeyDown(-1));
  EXPECT_FALSE(platform::IsVirtualKeyDown(300));
}

}  // namespace

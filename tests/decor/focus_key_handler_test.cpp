// The keyboard focus handler through FocusTarget objects of the test's own:
// tab order, Tab and Shift+Tab, the directional search and its score,
// neighbour specs, the pause gate, SetFocus and the saved focus.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "decor/FocusKeyHandler.h"
#include "decor/Node.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "script/vm/ScriptServices.h"

namespace msg = platform::msg;

namespace {

// Every target writes here, so one log shows the order of calls across controls, for example that
// the old control hears its loss before the new one hears its gain. SetUp empties it, because it
// outlives each test.
std::vector<std::string> g_log;

// A focus target whose answers are plain fields, so a test can change can, consumes or the
// position while the target is registered. Each call it receives is logged with its path.
struct Target : FocusTarget {
  Target(std::string p, uint32_t order, double px = 0, double py = 0) : path(std::move(p)), tab(order), x(px), y(py) {}
  uint32_t GetTabOrder() override { return tab; }
  std::string GetPath() override { return path; }
  bool CanFocus() override { return can; }
  void GetPosition(double* ox, double* oy) override { *ox = x, *oy = y; }
  void OnFocusGained() override { g_log.push_back("+" + path); }
  void OnFocusLost() override { g_log.push_back("-" + path); }
  // The call is logged before the answer is given, so a key the handler goes on to use itself,
  // such as Tab, still shows up as offered to the control first.
  bool OnKeyDown(FocusKeyHandler*, int32_t key) override {
    g_log.push_back(path + ":down:" + std::to_string(key));
    return consumes;
  }
  bool OnKeyUp(int32_t key) override {
    g_log.push_back(path + ":up:" + std::to_string(key));
    return false;
  }
  std::string path;
  uint32_t tab;
  double x, y;
  bool can = true;
  bool consumes = false;
};

class FocusHandlerTest : public ::testing::Test {
 protected:
  // The script services and the key-state table are shared by the whole process. Without this
  // reset, an autoPause or a held Shift left by another test would change what Tab does here.
  void SetUp() override {
    ResetScriptSystemServicesForTesting();
    platform::ClearKeyStates();
    g_log.clear();
  }
  void TearDown() override { platform::ClearKeyStates(); }
  // Hands over the entries and leaves the log empty, so each check sees only what happened since
  // the last call. A bare Log() discards the notifications of the preparation steps.
  std::vector<std::string> Log() {
    std::vector<std::string> out;
    out.swap(g_log);
    return out;
  }
  FocusKeyHandler keys_;
};

TEST_F(FocusHandlerTest, TabCyclesThroughTheTabOrderAndSkipsControlsThatCannotFocus) {
  // Registered as C, A, B with tab orders 2, 0, 1, so the sorted list below can only come from the
  // tab order.
  Target c("C", 2), a("A", 0), b("B", 1);
  keys_.AddControl(&c);
  keys_.AddControl(&a);
  keys_.AddControl(&b);
  ASSERT_EQ(keys_.Controls(), (std::vector<FocusTarget*>{&a, &b, &c}));
  // Without focus Tab takes the first.
  EXPECT_TRUE(keys_.OnKeyDown(platform::vk::Tab));
  EXPECT_EQ(keys_.GetFocused(), &a);
  keys_.MoveFocus(nullptr, "C", 0);
  Log();
  // C is last in the order, so Tab wraps round to A. The log shows the whole sequence: C is
  // offered key 9 and declines it, then C loses the focus, then A gains it.
  EXPECT_TRUE(keys_.OnKeyDown(platform::vk::Tab));
  EXPECT_EQ(keys_.GetFocused(), &a);
  EXPECT_EQ(Log(), (std::vector<std::string>{"C:down:9", "-C", "+A"}));
  // The handler learns of Shift from the key-state table, not from a key message. Going backwards
  // from A, the first control, wraps to C.
  platform::SetVirtualKeyDown(platform::vk::Shift, true);
  EXPECT_TRUE(keys_.OnKeyDown(platform::vk::Tab));
  EXPECT_EQ(keys_.GetFocused(), &c);
  platform::SetVirtualKeyDown(platform::vk::Shift, false);
  // A control that cannot take the focus is skipped.
  b.can = false;
  keys_.MoveFocus(nullptr, "A", 0);
  keys_.OnKeyDown(platform::vk::Tab);
  EXPECT_EQ(keys_.GetFocused(), &c);
  // No other control qualifies: the focus stays, even on one that can no
  // longer take it.
  a.can = false;
  c.can = false;
  Log();
  // Tab counts as consumed even though nothing moves, and C is told of neither a loss nor a gain.
  EXPECT_TRUE(keys_.OnKeyDown(platform::vk::Tab));
  EXPECT_EQ(keys_.GetFocused(), &c);
  EXPECT_EQ(Log(), (std::vector<std::string>{"C:down:9"}));
}

TEST_F(FocusHandlerTest, EqualTabOrdersKeepTheirRegistrationOrder) {
  Target a("A", 1), b("B", 1), c("C", 0);
  keys_.AddControl(&a);
  keys_.AddControl(&b);
  // C comes last but has tab order 0, so it goes in front. A and B share order 1 and stay as they
  // were added.
  keys_.AddControl(&c);
  EXPECT_EQ(keys_.Controls(), (std::vector<FocusTarget*>{&c, &a, &b}));
  keys_.RemoveControl(&a);
  EXPECT_EQ(keys_.Controls(), (std::vector<FocusTarget*>{&c, &b}));
}

TEST_F(FocusHandlerTest, DirectionScoreFollowsTheWorkedExample) {
  uint32_t score = 0;
  double d = 0;
  // Directions are in degrees, with 0 to the right, and y grows downwards. The expected scores fit
  // a quarter of the squared distance plus the squared angle off the direction: here 100 * 100 / 4
  // + 0 = 2500.
  ASSERT_TRUE(FocusKeyHandler::DirectionScore(0, 100, 0, &score, &d));
  EXPECT_EQ(score, 2500u);
  // Puts the point at distance 50 and exactly 45 degrees off, which gives 50 * 50 / 4 + 45 * 45 =
  // 625 + 2025 = 2650.
  const double r = 50 / std::sqrt(2.0);
  ASSERT_TRUE(FocusKeyHandler::DirectionScore(0, r, -r, &score, &d));  // up-right
  EXPECT_EQ(score, 2650u);
  // Exactly 90 degrees off is never a candidate; 180 wraps.
  EXPECT_FALSE(FocusKeyHandler::DirectionScore(0, 0, -10, &score, &d));
  EXPECT_FALSE(FocusKeyHandler::DirectionScore(0, -10, 0, &score, &d));
  // A positive y offset lies straight along 270, so only the distance counts: 40 * 40 / 4 = 400.
  ASSERT_TRUE(FocusKeyHandler::DirectionScore(270, 0, 40, &score, &d));  // down
  EXPECT_EQ(score, 400u);
}

TEST_F(FocusHandlerTest, RightPrefersStraightRightAtAHundredToDiagonalAtFifty) {
  const double r = 50 / std::sqrt(2.0);
  // Seen from O, R scores 2500 and D 2650, and the lower score wins although D is only half as far
  // away. L is as near as D but lies 180 degrees off, so it is no candidate.
  Target o("O", 0, 100, 100), right("R", 1, 200, 100), diag("D", 2, 100 + r, 100 - r), left("L", 3, 50, 100);
  for (Target* t : {&o, &right, &diag, &left}) keys_.AddControl(t);
  keys_.MoveFocus(nullptr, "O", 0);
  EXPECT_EQ(keys_.FindInDirection(0), &right);
  Log();
  EXPECT_TRUE(keys_.OnKeyDown(platform::vk::Right));
  EXPECT_EQ(keys_.GetFocused(), &right);
  EXPECT_EQ(Log(), (std::vector<std::string>{"O:down:39", "-O", "+R"}));
  // Nothing lies to the right of R within 90 degrees but nothing: it stays.
  EXPECT_TRUE(keys_.OnKeyDown(platform::vk::Right));
  EXPECT_EQ(keys_.GetFocused(), &right);
  // Without focus an arrow acts as Tab.
  keys_.MoveFocus(nullptr, "", 0);
  EXPECT_TRUE(keys_.OnKeyDown(platform::vk::Up));
  EXPECT_EQ(keys_.GetFocused(), &o);
}

TEST_F(FocusHandlerTest, MoveFocusFollowsTheAlternativesOfASpec) {
  Node root(0, 0, 0);
  // B lies 100 to the right of A, so a search in direction 0 from A finds it.
  Target a("menu/a", 0, 0, 0), b("menu/b", 1, 100, 0);
  keys_.AddControl(&a);
  keys_.AddControl(&b);
  EXPECT_TRUE(keys_.MoveFocus(nullptr, "menu/a", 0));
  EXPECT_EQ(keys_.GetFocused(), &a);
  Log();
  // "." keeps, "" drops (the focused control is told).
  EXPECT_TRUE(keys_.MoveFocus(nullptr, ".", 0));
  EXPECT_EQ(keys_.GetFocused(), &a);
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(keys_.MoveFocus(nullptr, "", 0));
  EXPECT_EQ(keys_.GetFocused(), nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"-menu/a"}));
  keys_.MoveFocus(nullptr, "menu/a", 0);
  // A path no control has, then "*": the directional search decides.
  EXPECT_TRUE(keys_.MoveFocus(nullptr, "menu/zz,*", 0));
  EXPECT_EQ(keys_.GetFocused(), &b);
  // A control that cannot focus makes the next alternative count; all
  // failing changes nothing.
  a.can = false;
  // Alternatives are tried from left to right. The first is refused, then "." succeeds by keeping
  // B, so the result is true without a move.
  EXPECT_TRUE(keys_.MoveFocus(nullptr, "menu/a,.", 180));
  EXPECT_FALSE(keys_.MoveFocus(nullptr, "menu/a,nothing", 180));
  EXPECT_EQ(keys_.GetFocused(), &b);
  // Moving to the focused control itself tells it of the loss and the gain.
  Log();
  EXPECT_TRUE(keys_.MoveFocus(nullptr, "menu/b", 0));
  EXPECT_EQ(Log(), (std::vector<std::string>{"-menu/b", "+menu/b"}));
}

TEST_F(FocusHandlerTest, TheCommandFocusTakesThePathAsItIs) {
  Target a("page/ok", 0);
  keys_.AddControl(&a);
  // This overload takes no direction. An empty path drops the focus here too.
  keys_.MoveFocus(std::string("page/ok"));
  EXPECT_EQ(keys_.GetFocused(), &a);
  keys_.MoveFocus(std::string());
  EXPECT_EQ(keys_.GetFocused(), nullptr);
}

TEST_F(FocusHandlerTest, KeysGoToTheFocusedControlFirstAndShiftAloneIsConsumedOnlyWithFocus) {
  Target a("A", 0);
  keys_.AddControl(&a);
  // With no focused control there is nobody to offer a key to, so Shift and a letter are both left
  // for other listeners.
  EXPECT_FALSE(keys_.OnKeyDown(platform::vk::Shift));
  EXPECT_FALSE(keys_.OnKeyDown(0x41));
  keys_.MoveFocus(nullptr, "A", 0);
  // The target declines the key, so the true result comes from the handler itself.
  EXPECT_TRUE(keys_.OnKeyDown(platform::vk::Shift));
  a.consumes = true;
  Log();
  // A repeat reaches OnKeyDown just as a first press does, and a release reaches OnKeyUp, whose
  // false becomes 0.
  EXPECT_EQ(keys_.OnMessage(nullptr, msg::KeyRepeat, 0x41, 0), 1);
  EXPECT_EQ(keys_.OnMessage(nullptr, msg::KeyRelease, 0x41, 0), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"A:down:65", "A:up:65"}));
  EXPECT_EQ(keys_.OnMessage(nullptr, msg::LButtonDown, 0, 0), 0);
}

TEST_F(FocusHandlerTest, TabDoesNothingWhileInactiveWithAutoPause) {
  Target a("A", 0), b("B", 1);
  keys_.AddControl(&a);
  keys_.AddControl(&b);
  GetScriptSystemServices().autoPause = true;
  // The activation is noted but not consumed. The gate needs both conditions, an inactive window
  // and autoPause, as the steps below show by changing one at a time.
  EXPECT_EQ(keys_.OnMessage(nullptr, msg::Activate, platform::MakeWParam(platform::kInactive, 0), 0), 0);
  EXPECT_FALSE(keys_.IsWindowActive());
  EXPECT_EQ(keys_.OnMessage(nullptr, msg::KeyFirstPress, platform::vk::Tab, 0), 0);
  EXPECT_EQ(keys_.GetFocused(), nullptr);
  // Without auto-pause the keys work while inactive.
  GetScriptSystemServices().autoPause = false;
  EXPECT_EQ(keys_.OnMessage(nullptr, msg::KeyFirstPress, platform::vk::Tab, 0), 1);
  EXPECT_EQ(keys_.GetFocused(), &a);
  // Minimised counts as inactive.
  GetScriptSystemServices().autoPause = true;
  keys_.OnMessage(nullptr, msg::Activate, platform::MakeWParam(platform::kActive, 1), 0);
  EXPECT_EQ(keys_.OnMessage(nullptr, msg::KeyFirstPress, platform::vk::Tab, 0), 0);
  keys_.OnMessage(nullptr, msg::Activate, platform::MakeWParam(platform::kClickActive, 0), 0);
  EXPECT_EQ(keys_.OnMessage(nullptr, msg::KeyFirstPress, platform::vk::Tab, 0), 1);
  // Tab moves on from A, so the presses swallowed while paused left the focus where it was.
  EXPECT_EQ(keys_.GetFocused(), &b);
}

TEST_F(FocusHandlerTest, SetFocusTellsOnlyTheLoserAndRefusesWhatCannotFocus) {
  Target a("A", 0), b("B", 1), stranger("S", 2);
  keys_.AddControl(&a);
  keys_.AddControl(&b);
  // Unlike MoveFocus, SetFocus does not tell the new control that it gained the focus.
  keys_.SetFocus(&a);
  EXPECT_EQ(keys_.GetFocused(), &a);
  EXPECT_TRUE(Log().empty());
  keys_.SetFocus(&b);
  EXPECT_EQ(Log(), (std::vector<std::string>{"-A"}));
  // A refused target does not leave the old focus in place: B is told of its loss and nothing is
  // focused afterwards.
  keys_.SetFocus(&stranger);  // not registered
  EXPECT_EQ(keys_.GetFocused(), nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"-B"}));
  keys_.SetFocus(&a);
  keys_.ClearFocusIf(&b);
  EXPECT_EQ(keys_.GetFocused(), &a);
  keys_.ClearFocusIf(&a);
  EXPECT_EQ(keys_.GetFocused(), nullptr);
  keys_.SetFocus(&a);
  // Removing the focused control drops the focus as well, so no pointer to it stays behind as the
  // focus. Neither this nor ClearFocusIf notifies the control, which the empty log confirms.
  keys_.RemoveControl(&a);
  EXPECT_EQ(keys_.GetFocused(), nullptr);
  EXPECT_TRUE(Log().empty());
}

TEST_F(FocusHandlerTest, SavedFocusReturnsToTheControlWithThatPath) {
  Target a("A", 0), b("B", 1);
  keys_.AddControl(&a);
  keys_.AddControl(&b);
  keys_.SetFocus(&b);
  // Saving also takes the focus away, silently. What is kept is the path, so the control may leave
  // the list and return before RestoreFocus looks it up and forgets the path.
  keys_.SaveFocus();
  EXPECT_EQ(keys_.GetFocused(), nullptr);
  // The control left and came back (a screen handed it over).
  keys_.RemoveControl(&b);
  keys_.AddControl(&b);
  keys_.RestoreFocus();
  EXPECT_EQ(keys_.GetFocused(), &b);
  EXPECT_TRUE(keys_.SavedPath().empty());
  EXPECT_TRUE(Log().empty());
}

TEST_F(FocusHandlerTest, AttachAndDetachEmptyTheList) {
  MessageListenerList list;
  Target a("A", 0);
  keys_.AddControl(&a);
  // Attaching empties the list, so controls must be added after it. A has to be registered again
  // before it can be focused.
  keys_.Attach(&list);
  EXPECT_TRUE(keys_.Controls().empty());
  keys_.AddControl(&a);
  keys_.SetFocus(&a);
  a.consumes = true;
  EXPECT_EQ(list.Dispatch(nullptr, msg::KeyFirstPress, 0x41, 0), 1);
  // Detaching drops the focus and also takes the handler out of the listener list.
  keys_.Detach(&list);
  EXPECT_EQ(keys_.GetFocused(), nullptr);
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace

// The state screen's changes, table-driven against a small UI script whose
// action blocks report what they do: Set, Force, Change (with and without an
// action, quick and slow actions, arguments), the Force variants while a
// change is pending, Push and Pop, and the fatal report of a missing action.
#include <gtest/gtest.h>

#include <functional>

#include "gamedata/base/ScreenReports.h"
#include "screen_support.h"

namespace {

// Main ends at once unless the case starts "Waiting" (Main then waits 50 ms,
// so an action block runs on top of its frame).
const char kScript[] =
    "motion Main() { }\r\n"
    "motion Waiting() { wait 50; System(order = @MainEnd()); }\r\n"
    "motion Quick() { System(order = @Quick()); }\r\n"
    "motion Slow() { System(order = @SlowBegin()); wait 100; System(order = @SlowEnd()); }\r\n"
    "motion Arg(int $v = 0) { if ($v == 7) { System(order = @Seven()); } }\r\n";

using Log = std::vector<std::string>;
using Steps = std::function<void(RecordingScreen&, std::function<void(uint32_t)>)>;

// One row of the table: the steps to run on a screen already in state 100, then everything that
// must be true afterwards.
struct Case {
  const char* name;
  const char* entry;  // "Main", "Waiting" or "" (no script loaded)
  Steps steps;
  // Expected hook and action lines, in order; what the set-up itself logs is thrown away first.
  Log log;
  int32_t state;
  // Stays 0 until a first change completes. A completed change leaves 1 here, because the screen
  // passes through the changing state 1 on its way.
  int32_t previous;
  bool pending;
  size_t stack;
};

CommandValue Action(const char* name) { return CommandValue(name); }

class StateScreenTest : public ScreenTest {};

TEST_F(StateScreenTest, ChangesRunTheirHooksAndActionsAsTheRulesSay) {
  // Arg reports only when $v is 7 and its default is 0, so "order:Seven" proves that the value
  // reached the block. The table's lambda holds this object by reference, so it has to outlive the
  // loop.
  CommandValue seven("Arg");
  seven.AddInt("v", 7);
  const Case cases[] = {
      {"SetState to the current state runs no hook", "Main", [](RecordingScreen& s, auto) { s.SetState(100); }, {},
       100, 0, false, 0},
      {"ForceState to the current state leaves and enters it", "Main",
       [](RecordingScreen& s, auto) { s.ForceState(100); }, {"leave:100", "enter:100 prev=1"}, 100, 1, false, 0},
      {"SetState enters with previous 1", "Main", [](RecordingScreen& s, auto) { s.SetState(200); },
       {"leave:100", "enter:200 prev=1"}, 200, 1, false, 0},
      {"ChangeState with an empty action behaves as SetState", "Main",
       [](RecordingScreen& s, auto) { s.ChangeState(200, CommandValue()); }, {"leave:100", "enter:200 prev=1"}, 200,
       1, false, 0},
      {"an action without a wait ends before ChangeState returns", "Main",
       [](RecordingScreen& s, auto) { s.ChangeStateByName(200, "Quick"); },
       {"leave:100", "order:Quick", "enter:200 prev=1"}, 200, 1, false, 0},
      {"the action's named values are its block's arguments", "Main",
       [&seven](RecordingScreen& s, auto) { s.ChangeState(200, seven); },
       {"leave:100", "order:Seven", "enter:200 prev=1"}, 200, 1, false, 0},
      {"an action with a wait leaves the screen in state 1 until it ends", "Main",
       [](RecordingScreen& s, auto frame) {
         // SlowBegin is reported within this call, then the block waits 100 ms. After 99 ms the
         // state is still 1; one more millisecond ends the block and enters 200.
         s.ChangeStateByName(200, "Slow");
         ScreenLog().push_back("state:" + std::to_string(s.GetState()));
         frame(99);
         ScreenLog().push_back("state:" + std::to_string(s.GetState()));
         frame(1);
       },
       {"leave:100", "order:SlowBegin", "state:1", "state:1", "order:SlowEnd", "enter:200 prev=1"}, 200, 1, false, 0},
      {"while a change is pending every other change is dropped", "Main",
       [](RecordingScreen& s, auto) {
         // No frame is run here, so the change to 200 is still pending at the end: state 1,
         // previous 100. The empty stack shows that the dropped push stored nothing.
         s.ChangeStateByName(200, "Slow");
         s.SetState(300);
         s.ChangeStateByName(300, "Quick");
         s.PushStateByName(300, "Quick");
         s.PopStateByName("Quick");
       },
       {"leave:100", "order:SlowBegin"}, 1, 100, true, 0},
      {"a Force change replaces the pending one", "Main",
       [](RecordingScreen& s, auto frame) {
         // The target 200 is given up and never entered. Quick runs at once on top of the waiting
         // Slow block, but 300 is entered only after Slow has also ended, 100 ms later.
         s.ChangeStateByName(200, "Slow");
         s.ForceChangeStateByName(300, "Quick");
         frame(100);
       },
       {"leave:100", "order:SlowBegin", "leave:1", "order:Quick", "order:SlowEnd", "enter:300 prev=1"}, 300, 1, false,
       0},
      {"ForceState during a pending change enters at once", "Main",
       [](RecordingScreen& s, auto) {
         // With no action to wait for, 300 is entered inside the call, although Slow has not
         // reached its end.
         s.ChangeStateByName(200, "Slow");
         s.ForceState(300);
       },
       {"leave:100", "order:SlowBegin", "leave:1", "enter:300 prev=1"}, 300, 1, false, 0},
      {"an action on top of a running script ends with it", "Waiting",
       [](RecordingScreen& s, auto frame) {
         // Quick reports at once, yet 200 is entered only when the Waiting block below it has
         // finished its 50 ms.
         s.ChangeStateByName(200, "Quick");
         frame(50);
       },
       {"leave:100", "order:Quick", "order:MainEnd", "enter:200 prev=1"}, 200, 1, false, 0},
      {"without a loaded script the action is not run", "",
       [](RecordingScreen& s, auto) { s.ChangeStateByName(200, "Quick"); }, {"leave:100", "enter:200 prev=1"}, 200,
       1, false, 0},
      {"push then pop comes back through the pop's action", "Main",
       [](RecordingScreen& s, auto) {
         s.PushStateByName(200, "Quick");
         ScreenLog().push_back("depth:" + std::to_string(s.StateStack().size()));
         s.PopStateByName("Quick");
       },
       {"leave:100", "order:Quick", "enter:200 prev=1", "depth:1", "leave:200", "order:Quick", "enter:100 prev=1"},
       100, 1, false, 0},
      {"push to the current state is dropped", "Main", [](RecordingScreen& s, auto) { s.PushStateByName(100, "Quick"); },
       {}, 100, 0, false, 0},
      {"pop with an empty stack is dropped", "Main", [](RecordingScreen& s, auto) { s.PopStateByName("Quick"); }, {},
       100, 0, false, 0},
      {"pop to the current state takes it off the stack all the same", "Main",
       [](RecordingScreen& s, auto) {
         // The push stores 100, and SetState goes back to 100 without touching the stack. The pop
         // then finds the current state on top: no hook runs, but the entry is gone.
         s.PushState(200, CommandValue());
         s.SetState(100);
         s.PopState(CommandValue());
       },
       {"leave:100", "enter:200 prev=1", "leave:200", "enter:100 prev=1"}, 100, 1, false, 0},
      {"a change made in the enter hook sees previous 1 again", "Main",
       [](RecordingScreen& s, auto) {
         // The state is already 200 when the hook runs, so the inner change leaves 200. Should the
         // hook run again for 300, its SetState names the current state and does nothing, so it
         // cannot loop.
         s.onEnter = [](RecordingScreen& r) { r.SetState(300); };
         s.SetState(200);
       },
       {"leave:100", "enter:200 prev=1", "leave:200", "enter:300 prev=1"}, 300, 1, false, 0},
  };
  Script("Main.txt", kScript);
  WritePacks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh manager and screen for each row, so no state, stack or running script carries over.
    SceneManager manager;
    auto* screen = new RecordingScreen(*c.entry ? "Script/Main.txt" : "", c.entry);
    manager.Start(screen);
    EXPECT_EQ(screen->GetState(), 0);
    EXPECT_EQ(screen->GetClassId(), 3);
    // Puts the screen in state 100 with previous 0; the log is emptied next, so that a row sees
    // only its own steps.
    screen->ResetState(100);
    TakeLog();
    auto frame = [&manager](uint32_t ms) {
      manager.BeginFrame();
      manager.Update(ms);
    };
    c.steps(*screen, frame);
    EXPECT_EQ(TakeLog(), c.log);
    EXPECT_EQ(screen->GetState(), c.state);
    EXPECT_EQ(screen->GetPreviousState(), c.previous);
    EXPECT_EQ(screen->IsPending(), c.pending);
    EXPECT_EQ(screen->StateStack().size(), c.stack);
    // Comes after the checks, which still read the screen through the raw pointer.
    manager.Shutdown();
  }
}

// The observer hears every state taken, before its enter hook, also one
// entered and left again within the same call, and never the changing
// state 1; with none set, nobody is told.
TEST_F(StateScreenTest, TheObserverHearsEveryStateTaken) {
  Script("Main.txt", kScript);
  auto* screen = new RecordingScreen("Script/Main.txt", "Main");
  Begin(screen);
  SetStateObserver([](StateScreen&, int32_t state) { ScreenLog().push_back("told:" + std::to_string(state)); });
  screen->ResetState(100);
  // Entering 200 moves on to 300 at once, so two states are taken in one call and the observer
  // must hear both.
  screen->onEnter = [](RecordingScreen& r) { r.SetState(300); };
  screen->SetState(200);
  screen->ChangeStateByName(400, "Slow");
  // 50 + 60 ms is more than the 100 ms that Slow waits, so the change to 400 completes in the
  // second frame. No "told:1" may appear before it.
  Frame(50);
  Frame(60);
  // With the observer removed, the change to 500 still logs its hooks but no "told" line.
  SetStateObserver(nullptr);
  screen->SetState(500);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"told:100", "leave:100", "told:200", "enter:200 prev=1",
                                                 "leave:200", "told:300", "enter:300 prev=1", "leave:300",
                                                 "order:SlowBegin", "order:SlowEnd", "told:400",
                                                 "enter:400 prev=1", "leave:400", "enter:500 prev=1"}));
}

TEST_F(StateScreenTest, AnActionTheScriptLacksIsFatal) {
  Script("Main.txt", kScript);
  auto* screen = new RecordingScreen("Script/Main.txt", "Main");
  Begin(screen);
  screen->ResetState(100);
  // The script is loaded but has no block of this name, which ends in the internal box. With no
  // script loaded at all, the table above shows the action being skipped and the change going
  // ahead.
  EXPECT_TRUE(Fails([&] { screen->ChangeStateByName(200, "Missing"); }));
  ExpectBoxes({{"Internal Error", kSourceStateScreen, kLineActionMissing}});
}

}  // namespace

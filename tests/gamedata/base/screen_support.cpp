/*
 * Implements the fixture and the recording screen shared by the screen tests. The recording
 * screen's hooks append one line per event to a global log, and a test drives the scene manager
 * through Begin and Frame, then compares what TakeLog hands back.
 */
#include "screen_support.h"

#include "core/Error.h"
#include "decors/DecorCreateCommands.h"
#include "graphics/Transform2D.h"
#include "platform/MessageBox.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptServices.h"

// One log serves all recording screens, so the order of events between a screen and its sub-screen
// is kept.
std::vector<std::string>& ScreenLog() {
  static std::vector<std::string> log;
  return log;
}

RecordingScreen::RecordingScreen(const std::string& script, const std::string& entry)
    : StateScreen(Path(script), CommandValue(entry)) {}

void RecordingScreen::OnEvent(const CommandValue& order) { ScreenLog().push_back("order:" + order.Name()); }

void RecordingScreen::OnEnterState(int32_t state) {
  ScreenLog().push_back("enter:" + std::to_string(state) + " prev=" + std::to_string(GetPreviousState()));
  if (onEnter) {
    // The hook is taken out and cleared before it runs: if it changes the state, OnEnterState can
    // be entered again and must not call it a second time.
    auto hook = std::move(onEnter);
    onEnter = nullptr;
    hook(*this);
  }
}

void RecordingScreen::OnLeaveState(int32_t state) { ScreenLog().push_back("leave:" + std::to_string(state)); }

void RecordingScreen::OnReturnFromSubScreen(Scene*, const std::string& result) {
  ScreenLog().push_back("return:" + result);
}

void ScreenTest::SetUp() {
  GameBaseTest::SetUp();
  ResetScriptSystemServicesForTesting();
  // Tests reuse script names such as Script/Main.txt, so no program may carry over from the test
  // before.
  ProgramRegistry::Instance().Shutdown();
  InstallDecorCommandHandlers();
  ScreenLog().clear();
  ASSERT_EQ(back_.CreateFilled(800, 600, 0xFF000000u), 0);
}

void ScreenTest::TearDown() {
  // Screens go before the programs they run. Each step catches its own failure, so the base
  // TearDown is still reached.
  try {
    manager_.Shutdown();
  } catch (const CException&) {
  }
  try {
    ProgramRegistry::Instance().Shutdown();
  } catch (const CException&) {
  }
  GameBaseTest::TearDown();
}

void ScreenTest::Begin(ScriptScreen* first) {
  // The packs must be written first, because Start runs the entry block at once.
  WritePacks();
  manager_.Start(first);
}

void ScreenTest::Frame(uint32_t ms) {
  const Transform2D identity;
  manager_.BeginFrame();
  manager_.Update(ms);
  manager_.PrepareDraw(identity);
  manager_.Draw(back_, identity, back_.Bounds());
}

std::vector<std::string> ScreenTest::TakeLog() {
  std::vector<std::string> out;
  out.swap(ScreenLog());
  return out;
}

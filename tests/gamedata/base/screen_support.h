#pragma once
// The screens' fixture: a base folder whose "Script.dat" holds the test's UI
// scripts, the game's command handlers, a scene manager that runs the
// screens, and a screen that records what reaches it.

#include <cstdint>
#include <string>
#include <vector>

#include "app/SceneManager.h"
#include "gamedata/base/StateScreen.h"
#include "game_base_support.h"
#include "graphics/PixelBuffer.h"

// What the recording screens saw, in order: "order:<name>" for each System
// order, "enter:<state> prev=<previous>", "leave:<state>", "return:<result>".
std::vector<std::string>& ScreenLog();

class RecordingScreen : public StateScreen {
 public:
  RecordingScreen(const std::string& script, const std::string& entry);
  void OnEvent(const CommandValue& order) override;
  void OnEnterState(int32_t state) override;
  void OnLeaveState(int32_t state) override;
  void OnReturnFromSubScreen(Scene* from, const std::string& result) override;
  // Called from the enter hook once (then cleared): lets a test change the
  // state from inside the hook.
  std::function<void(RecordingScreen&)> onEnter;
};

class ScreenTest : public GameBaseTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "Script/<name>" into the script pack (written by Begin).
  void Script(const std::string& name, const std::string& text) { Put("Script/" + name, text); }
  // Writes the packs and starts the scene manager with the screen.
  void Begin(ScriptScreen* first);
  // One frame of the main loop over ms: begin, update, prepare, render.
  void Frame(uint32_t ms);
  // The orders logged so far, then the log emptied.
  std::vector<std::string> TakeLog();

  SceneManager manager_;
  PixelBuffer back_;
};

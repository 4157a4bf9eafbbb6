/*
 * Script blocks reach the tests as text: a probe turns each control word into a log line, its
 * parameters' names added after spaces. The fixture resets the game screens' state before and
 * after each test.
 */
#include "game_screens_support.h"

#include "core/Error.h"
#include "gamedata/base/GameScreen.h"
#include "gamedata/base/ScriptScreen.h"
#include "game/episode/EpisodeScreen.h"

void ProbeDecor::OnMessage(const CommandValue& message) {
  std::string text = name_ + " <- " + message.Name();
  for (int i = 0; i < message.ParamCount(); ++i) text += " " + message.ParamAt(i)->Name();
  ScreenLog().push_back(text);
}

void AttachProbes(ScriptScreen& screen, std::initializer_list<const char*> paths) {
  for (const char* path : paths) screen.AttachDecor(path, new ProbeDecor(path));
}

void GameScreensTest::SetUp() {
  ScreenTest::SetUp();
  ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/UserData'").c_str()), 0);
  GameScreen::ResetForTesting();
  Put("SVSystem/Object.txt", "// none\r\n");
  PutEmptyTables();
  RegisterEpisodeRunner();
}

void GameScreensTest::TearDown() {
  try {
    // Shutdown runs before the resets; a CException from it is swallowed so that they still
    // happen.
    manager_.Shutdown();
  } catch (const CException&) {
  }
  GameScreen::ResetForTesting();
  RegisterEpisodeScreenFactory(nullptr);
  ScreenTest::TearDown();
}

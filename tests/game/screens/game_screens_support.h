#pragma once
// The game screens' tests: a game whose first game screen finds its object
// definitions, tables and user-data folder (the process starting afresh for
// each test), the episode runner registered; and a decor that stands where
// a UI script would put a button and writes every control word it receives
// into the screen log ("<name> <- <word>").

#include <string>

#include "decors/ColorDecor.h"
#include "gamedata/base/screen_support.h"

class ProbeDecor : public ColorDecor {
 public:
  explicit ProbeDecor(std::string name) : ColorDecor(0, 0, 0, 10, 10, 0xFF000000u, 1), name_(std::move(name)) {}
  Decor* Clone() const override { return new ProbeDecor(*this); }
  void OnMessage(const CommandValue& message) override;

 private:
  std::string name_;
};

// A probe at each path of the screen's stage (parents first).
void AttachProbes(ScriptScreen& screen, std::initializer_list<const char*> paths);

class GameScreensTest : public ScreenTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

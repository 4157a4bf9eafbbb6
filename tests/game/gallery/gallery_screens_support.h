#pragma once
// What the tests of the gallery, the picture viewer and the backlog share:
// PNG pictures made by the test, window messages sent to a screen, and
// orders of a screen's UI script recorded in the screen log.

#include <cstdint>
#include <string>

#include "script/values/CommandValue.h"

#include "core/MessageListener.h"
#include "gamedata/base/screen_support.h"

// A PNG file of w x h pixels, all of one colour.
std::string PngBytes(int32_t w, int32_t h, uint32_t argb = 0xFF336699u);

// The message as the window would send it to the screen (its hooks, then
// its listeners); the screen's answer.
int32_t SendTo(ScriptScreen& screen, uint32_t message, WParam wParam = 0, LParam lParam = 0);
// wParam of a wheel turn by notches (positive: away from the player).
WParam Wheel(int32_t notches);
// A key press (0x800A), a repeat (0x800B) and a release (0x800C).
int32_t Press(ScriptScreen& screen, uint32_t key);
int32_t Repeat(ScriptScreen& screen, uint32_t key);
int32_t Release(ScriptScreen& screen, uint32_t key);

// "order:<name> <param>=<value>..." of an order (ints and strings shown).
std::string OrderText(const CommandValue& order);

// The game screens' fixture: a fresh run of the program (no game data
// loaded, default settings, empty share data and read marks), a "UserData"
// folder, an empty "SVSystem/Object.txt" and empty tables unless the test
// puts its own before StartGame.
class GameScreenTestBase : public ScreenTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the packs (with the missing tables) and starts the scene manager
  // with the first screen.
  void StartGame(ScriptScreen* first);
  // What a new run of the program starts with.
  static void ResetGameRun();
};

// Holds a key down (through the platform's key table) for its lifetime.
class HeldKey {
 public:
  explicit HeldKey(uint32_t key);
  ~HeldKey();
  HeldKey(const HeldKey&) = delete;
  HeldKey& operator=(const HeldKey&) = delete;

 private:
  uint32_t key_;
};

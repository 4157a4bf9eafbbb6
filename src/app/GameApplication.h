#pragma once
// The game's application: the window's settings, the folders and the
// settings file at start-up, the game manager's run inside the catch chain
// that turns every escaping exception into its box, and the settings file
// at the end.

#include <cstdint>

#include "core/ApplicationBase.h"

class MainWindow;

// A client size for the window (the stored one at start, the one the
// settings sheet gives): each side on its own no larger than the screen
// holds (the whole window, frame and menu bar included, as far as the frame
// is known before the window shows) and no smaller than the game's picture,
// unless the screen is smaller than that. A screen of unknown size changes
// nothing.
void FitClientSizeToScreen(const MainWindow& win, int32_t& width, int32_t& height);

class GameApplication : public ApplicationBase {
 public:
  int32_t Configure(WindowSettings& settings) override;
  int32_t Initialize() override;
  // A close always ends the run, with no question (the question is asked
  // on the system command).
  int32_t QueryClose() override { return 0; }
  void RunLoop() override;
  // Stores the window's place and size and writes "UserData/Config.ini";
  // once per run (the end of the session may have done it already).
  int32_t Shutdown() override;

 private:
  bool shutDown_ = false;
};

// The program's entry after the platform is set up: single instance, the
// application's run inside the entry's catch chain. 0 in every case.
int RunGameProgram();

#pragma once
// The application object: owns the main window, runs the fixed start-up
// and shut-down sequence around the game's main loop, and is the first
// receiver of window messages after the window itself.

#include <cstdint>

#include "core/AppRegistry.h"
#include "core/MainWindow.h"
#include "core/MessageListener.h"

class ApplicationBase : public MessageListener {
 public:
  ApplicationBase();
  ~ApplicationBase() override;
  ApplicationBase(const ApplicationBase&) = delete;
  ApplicationBase& operator=(const ApplicationBase&) = delete;

  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  // The game's main loop; runs until the running flag is cleared.
  virtual void RunLoop() = 0;
  virtual int32_t Configure(WindowSettings& settings);
  virtual int32_t Initialize() { return 0; }
  virtual int32_t QueryClose() { return 0; }
  virtual int32_t Shutdown() { return 0; }

  // The whole life of the program's window: 0, or 1 (configure), 2 (window),
  // 3 (initialise) when a step failed.
  int32_t Run();
  void StopRunning() { running_ = false; }
  bool IsRunning() const { return running_; }
  MainWindow& GetMainWindow() { return mainWindow_; }

 private:
  MainWindow mainWindow_;
  bool running_ = false;
};

// Handles every pending event and posted message of the running
// application's window; answers the running flag.
bool PumpMessages();

// Whether the program has been asked to end, for a loop that keeps it from
// its main loop (a script that runs on after the InfiniteLoop box): handles
// the running window's own events (its close box, the end of the session;
// not the player's input, nor posted messages) and sees a termination
// signal. True once the main loop would stop; false without an application
// and without such a request.
bool ProgramEndRequested();

// Keeps the program's start-up arguments (never parsed), sets the base
// directory to the program's own folder and confines the reads of game data
// to it (ConfineReadsToGameFolder, core/File.h).
void StoreStartupArguments(int argc, char** argv);
int StartupArgumentCount();

// Listeners of the running application's main window.
void AddWindowMessageListener(MessageListener* listener, int32_t priority);
void RemoveWindowMessageListener(MessageListener* listener);

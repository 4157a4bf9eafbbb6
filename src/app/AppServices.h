#pragma once
// The script machine's view of the running game: the main window's active
// flag, the auto-pause and ready-block settings, the cursor in picture
// coordinates, the Shift key, ending the run and the frame clock's
// reset-timing request, and whether an idle cursor hides. Installed for the life of the game's run.

#include "script/vm/ScriptServices.h"

class ApplicationBase;

class AppServices : public ScriptSystemServices {
 public:
  explicit AppServices(ApplicationBase& app);
  ~AppServices() override;
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  bool IsWindowActive() override;
  bool IsAutoPause() override;
  bool IsReadyable() override;
  void GetCursorPosition(int32_t& x, int32_t& y) override;
  bool IsShiftDown() override;
  void StopApplication() override;
  void RequestResetTiming() override;
  bool IsHideCursor() override;

 private:
  ApplicationBase& app_;
};

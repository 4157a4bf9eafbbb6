#pragma once
// What the script machine needs of the application frame and the input
// layer: the window-active flag, the auto-pause and ready-block settings,
// the cursor position in the logical picture, the Shift key, ending the
// main loop and the frame clock's reset-timing request. The application
// installs its own answers (SetScriptSystemServices); until then the
// defaults below answer (the running application's window state, both
// settings off, a cursor and a Shift key that tests set).

#include <cstdint>

class ScriptSystemServices {
 public:
  virtual ~ScriptSystemServices() = default;
  virtual bool IsWindowActive();
  virtual bool IsAutoPause() { return autoPause; }
  virtual bool IsReadyable() { return readyable; }
  virtual void GetCursorPosition(int32_t& x, int32_t& y) {
    x = cursorX;
    y = cursorY;
  }
  virtual bool IsShiftDown() { return shiftDown; }
  // Clears the application's running flag (the statement quit).
  virtual void StopApplication();
  // The next frame counts 17 ms.
  virtual void RequestResetTiming() { resetTimingRequested = true; }

  // State of the default answers.
  bool windowActive = true;
  bool autoPause = false;
  bool readyable = false;
  int32_t cursorX = -1;
  int32_t cursorY = -1;
  bool shiftDown = false;
  bool resetTimingRequested = false;
  bool stopRequested = false;
};

// The installed services (the defaults when none is installed).
ScriptSystemServices& GetScriptSystemServices();
// Null puts the defaults back. The caller keeps ownership.
void SetScriptSystemServices(ScriptSystemServices* services);
// Tests: a fresh default object.
void ResetScriptSystemServicesForTesting();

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

  // ---- Input, for the controls and the input services of the decor
  // library. With a running application the defaults answer from its main
  // window; without one (tests, headless tools) from the fields below. ----
  // The setting IsHideCursor (the cursor hides itself when idle).
  virtual bool IsHideCursor() { return hideCursor; }
  // The main window's counted mouse capture.
  virtual void CaptureMouse();
  virtual void ReleaseMouse();
  virtual int32_t CaptureCount();
  // Whether some window holds the mouse capture now.
  virtual bool IsMouseCaptured();
  // True after keyboard input until the mouse moves or a button goes down.
  virtual bool IsKeyboardMode();
  // Shows or hides the cursor over the main window.
  virtual void ShowCursor(bool show);
  // Whether the key is held now (the platform's key-state table).
  virtual bool IsVirtualKeyDown(int32_t key);
  // The input method of the main window on or off.
  virtual void SetInputMethodEnabled(bool enabled);
  virtual bool IsInputMethodEnabled();
  // Where the input method shows its composition: the caret's top-left in
  // the picture and the font height; the default maps them into the main
  // window's client area for the platform.
  virtual void SetInputMethodCaret(int32_t x, int32_t y, int32_t fontHeight);
  // The cursor in screen coordinates and the main window's outer rectangle
  // (frame included); false when there is no window.
  virtual bool GetCursorScreenPosition(int32_t& x, int32_t& y);
  virtual bool GetWindowOuterRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);

  // State of the default answers.
  bool windowActive = true;
  bool autoPause = false;
  bool readyable = false;
  int32_t cursorX = -1;
  int32_t cursorY = -1;
  bool shiftDown = false;
  bool resetTimingRequested = false;
  bool stopRequested = false;
  bool hideCursor = false;
  int32_t captureCount = 0;
  bool keyboardMode = false;
  bool cursorShown = true;
  bool inputMethodEnabled = true;
  // Screen-coordinate cursor and window rectangle of the default answers.
  int32_t screenCursorX = 0;
  int32_t screenCursorY = 0;
  int32_t windowLeft = 0, windowTop = 0, windowRight = 800, windowBottom = 600;
};

// The installed services (the defaults when none is installed).
ScriptSystemServices& GetScriptSystemServices();
// Null puts the defaults back. The caller keeps ownership.
void SetScriptSystemServices(ScriptSystemServices* services);
// Tests: a fresh default object.
void ResetScriptSystemServicesForTesting();

/*
 * Gives the script machine its default answers about the window, the mouse and the input method.
 * Methods that need the main window look up the application at each call and forward to its
 * window; without an application they read and write plain fields, so a headless run gets back
 * what it set. Callers reach the object through GetScriptSystemServices, which prefers the
 * installed one.
 */
#include "script/vm/ScriptServices.h"

#include "core/AppRegistry.h"
#include "core/ApplicationBase.h"
#include "core/MainWindow.h"
#include "platform/InputMethod.h"
#include "platform/KeyState.h"

namespace {
ScriptSystemServices& Defaults() {
  // Built on the first call, so the order in which files initialise their statics does not matter.
  static ScriptSystemServices defaults;
  return defaults;
}
// Not owned: the object must outlive its installation, or null be set first.
ScriptSystemServices* g_installed = nullptr;
}  // namespace

bool ScriptSystemServices::IsWindowActive() {
  if (ApplicationBase* app = GetApplication()) return app->GetMainWindow().IsActive();
  return windowActive;
}

void ScriptSystemServices::StopApplication() {
  // Set with or without an application; here the field is not just a fallback.
  stopRequested = true;
  if (ApplicationBase* app = GetApplication()) app->StopRunning();
}

namespace {
MainWindow* AppWindow() {
  ApplicationBase* app = GetApplication();
  return app != nullptr ? &app->GetMainWindow() : nullptr;
}
}  // namespace

void ScriptSystemServices::CaptureMouse() {
  if (MainWindow* w = AppWindow()) return w->CaptureMouse();
  ++captureCount;
}

void ScriptSystemServices::ReleaseMouse() {
  if (MainWindow* w = AppWindow()) return w->ReleaseMouse();
  // Stops at 0, so an unmatched release does not swallow the next capture: release then capture
  // gives 1.
  if (captureCount > 0) --captureCount;
}

int32_t ScriptSystemServices::CaptureCount() {
  if (MainWindow* w = AppWindow()) return w->CaptureCount();
  return captureCount;
}

bool ScriptSystemServices::IsMouseCaptured() {
  if (MainWindow* w = AppWindow()) {
    if (w->CaptureCount() > 0) return true;
    // A count of 0 does not settle it, as the platform window may hold the capture itself.
    platform::Window* window = w->Window();
    return window != nullptr && window->HasMouseCapture();
  }
  return captureCount > 0;
}

bool ScriptSystemServices::IsKeyboardMode() {
  if (MainWindow* w = AppWindow()) return w->IsKeyboardMode();
  return keyboardMode;
}

void ScriptSystemServices::ShowCursor(bool show) {
  if (MainWindow* w = AppWindow()) return w->ShowCursor(show);
  cursorShown = show;
}

bool ScriptSystemServices::IsVirtualKeyDown(int32_t key) { return platform::IsVirtualKeyDown(key); }

void ScriptSystemServices::SetInputMethodEnabled(bool enabled) {
  if (MainWindow* w = AppWindow()) {
    if (platform::Window* window = w->Window()) window->SetInputMethodEnabled(enabled);
    return;
  }
  inputMethodEnabled = enabled;
}

bool ScriptSystemServices::IsInputMethodEnabled() {
  if (MainWindow* w = AppWindow()) {
    platform::Window* window = w->Window();
    return window != nullptr && window->IsInputMethodEnabled();
  }
  return inputMethodEnabled;
}

void ScriptSystemServices::SetInputMethodCaret(int32_t x, int32_t y, int32_t fontHeight) {
  platform::ImeArea area;
  area.x = x, area.y = y, area.fontHeight = fontHeight;
  if (MainWindow* w = AppWindow()) {
    double sx = 1.0, sy = 1.0;
    int32_t ox = 0, oy = 0;
    w->ClientToPicture(sx, sy, ox, oy);
    // The product is cut to a whole number before the offset is added: x 101, scale 1.5 and offset
    // 10 give 151 + 10 = 161.
    area.x = static_cast<int>(x * sx) + ox;
    area.y = static_cast<int>(y * sy) + oy;
    area.fontHeight = static_cast<int>(fontHeight * sy);
  }
  // Without an application the area goes out in picture coordinates, unmapped.
  platform::SetImeArea(area);
}

bool ScriptSystemServices::GetCursorScreenPosition(int32_t& x, int32_t& y) {
  if (MainWindow* w = AppWindow()) {
    platform::Window* window = w->Window();
    // On false the caller's x and y keep their old values.
    if (window == nullptr) return false;
    int sx = 0, sy = 0;
    window->CursorPos(sx, sy);
    x = sx, y = sy;
    return true;
  }
  x = screenCursorX, y = screenCursorY;
  return true;
}

bool ScriptSystemServices::GetWindowOuterRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
  if (MainWindow* w = AppWindow()) {
    platform::Window* window = w->Window();
    if (window == nullptr) return false;
    platform::WindowRect r = window->OuterRect();
    left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    return true;
  }
  left = windowLeft, top = windowTop, right = windowRight, bottom = windowBottom;
  return true;
}

ScriptSystemServices& GetScriptSystemServices() { return g_installed != nullptr ? *g_installed : Defaults(); }

void SetScriptSystemServices(ScriptSystemServices* services) { g_installed = services; }

void ResetScriptSystemServicesForTesting() {
  g_installed = nullptr;
  // Assigned in place, so references handed out earlier stay valid and see the fresh fields.
  Defaults() = ScriptSystemServices();
}

#include "app/AppServices.h"

#include "app/GameTiming.h"
#include "app/settings/SystemConfig.h"
#include "core/ApplicationBase.h"
#include "core/MainWindow.h"

AppServices::AppServices(ApplicationBase& app) : app_(app) { SetScriptSystemServices(this); }

AppServices::~AppServices() {
  if (&GetScriptSystemServices() == this) SetScriptSystemServices(nullptr);
}

bool AppServices::IsWindowActive() { return app_.GetMainWindow().IsActive(); }
bool AppServices::IsAutoPause() { return GetSystemConfig().IsAutoPause(); }
bool AppServices::IsReadyable() { return GetSystemConfig().IsReadyable(); }
bool AppServices::IsHideCursor() { return GetSystemConfig().IsHideCursor(); }

void AppServices::GetCursorPosition(int32_t& x, int32_t& y) {
  MainWindow& w = app_.GetMainWindow();
  platform::Window* window = w.Window();
  if (!window) {
    x = y = -1;
    return;
  }
  int sx = 0, sy = 0, ox = 0, oy = 0;
  window->CursorPos(sx, sy);
  window->ClientOrigin(ox, oy);
  double scaleX = 1.0, scaleY = 1.0;
  int32_t shiftX = 0, shiftY = 0;
  w.ClientToPicture(scaleX, scaleY, shiftX, shiftY);
  if (scaleX == 0.0 || scaleY == 0.0) {
    x = y = -1;
    return;
  }
  x = static_cast<int32_t>((sx - ox - shiftX) / scaleX);
  y = static_cast<int32_t>((sy - oy - shiftY) / scaleY);
}

bool AppServices::IsShiftDown() { return platform::IsShiftDown(); }

void AppServices::StopApplication() {
  stopRequested = true;
  app_.StopRunning();
}

void AppServices::RequestResetTiming() { resetTiming = true; }

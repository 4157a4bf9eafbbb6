/*
 * Registers itself as the script system's services on construction, then answers queries from the
 * main window, the system settings or the platform. StopApplication and RequestResetTiming instead
 * raise inherited flags, the former also telling the application to stop.
 */
#include "app/AppServices.h"

#include "app/GameTiming.h"
#include "app/settings/SystemConfig.h"
#include "core/ApplicationBase.h"
#include "core/MainWindow.h"

AppServices::AppServices(ApplicationBase& app) : app_(app) { SetScriptSystemServices(this); }

AppServices::~AppServices() {
  // Clears the registration only while it still names this object, so services installed later
  // stay in place.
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
  if (!w.CursorToPicture(x, y)) x = y = -1;
}

bool AppServices::IsShiftDown() { return platform::IsShiftDown(); }

void AppServices::StopApplication() {
  stopRequested = true;
  app_.StopRunning();
}

void AppServices::RequestResetTiming() { resetTiming = true; }

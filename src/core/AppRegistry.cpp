// The record of the running application and its main window.
#include "core/AppRegistry.h"

namespace {
ApplicationBase* g_application = nullptr;
WindowHandle g_mainWindow = nullptr;
}  // namespace

void SetApplication(ApplicationBase* application, WindowHandle mainWindow) {
  g_application = application;
  g_mainWindow = application ? mainWindow : nullptr;
}

void ClearApplication() {
  g_application = nullptr;
  g_mainWindow = nullptr;
}

ApplicationBase* GetApplication() { return g_application; }

WindowHandle GetMainWindowHandle() { return g_application ? g_mainWindow : nullptr; }

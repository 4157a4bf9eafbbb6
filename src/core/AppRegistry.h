#pragma once
// The process-wide record of the running application object and its main
// window. Null outside the application's run. Main thread only.

class ApplicationBase;

// Opaque main-window handle of the platform layer (null: no owner window).
using WindowHandle = void*;

void SetApplication(ApplicationBase* application, WindowHandle mainWindow);
void ClearApplication();
ApplicationBase* GetApplication();
WindowHandle GetMainWindowHandle();

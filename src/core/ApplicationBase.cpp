/*
 * Takes the application from start-up to shut-down and links its window to the rest of the
 * program. Run creates and registers the window, publishes the application through SetApplication,
 * then calls RunLoop and Shutdown. The free functions find the window through GetApplication, so
 * they work only between SetApplication and ClearApplication. The running flag joins the parts: a
 * close message clears it, and PumpMessages and ProgramEndRequested report it.
 */
#include "core/ApplicationBase.h"

#include "core/File.h"
#include "core/Path.h"
#include "platform/SystemServices.h"

using namespace platform;

namespace {
int g_argc = 0;
char** g_argv = nullptr;
}  // namespace

void StoreStartupArguments(int argc, char** argv) {
  g_argc = argc;
  // Only the pointer is kept, so the argument array must outlive its use.
  g_argv = argv;
  SetBaseDirectory(GetProgramDirectory());
  // The game reads its data from its own folder only.
  ConfineReadsToGameFolder(true);
}

int StartupArgumentCount() { return g_argc; }

void AddWindowMessageListener(MessageListener* listener, int32_t priority) {
  // Without a published application the listener is dropped silently, not kept for later.
  if (ApplicationBase* app = GetApplication()) app->GetMainWindow().Listeners().Add(listener, priority);
}

void RemoveWindowMessageListener(MessageListener* listener) {
  if (ApplicationBase* app = GetApplication()) app->GetMainWindow().Listeners().Remove(listener);
}

ApplicationBase::ApplicationBase() = default;
ApplicationBase::~ApplicationBase() = default;

int32_t ApplicationBase::Configure(WindowSettings& settings) {
  settings.title = "Application";
  settings.className = "APPLICATION";
  settings.width = 800;
  settings.height = 600;
  // Without kStyleVisible here, the window waits for Show, which Run calls after Initialize has
  // succeeded.
  settings.style = kStyleCaption | kStyleSysMenu | kStyleMinimizeBox;
  return 0;
}

int32_t ApplicationBase::Run() {
  running_ = true;
  WindowSettings settings;
  settings.title.clear();
  settings.className.clear();
  settings.width = 640;
  settings.height = 480;
  settings.style = kStyleVisible | kStyleCaption | kStyleSysMenu | kStyleMinimizeBox;
  if (Configure(settings) != 0) return 1;
  if (mainWindow_.Create(settings) != 0) return 2;
  if (Initialize() != 0) return 3;
  mainWindow_.Show(true);
  mainWindow_.Register();
  // This must come before the listener is added, because AddWindowMessageListener looks the
  // application up.
  SetApplication(this, mainWindow_.Handle());
  AddWindowMessageListener(this, 0);
  // Whatever the loop or the shut-down throw, the application is forgotten
  // before the exception leaves Run.
  struct Forget {
    ApplicationBase* app;
    bool armed = true;
    ~Forget() {
      if (!armed) return;
      // The listener goes first: after ClearApplication its window could no longer be found.
      RemoveWindowMessageListener(app);
      ClearApplication();
    }
  } forget{this};
  RunLoop();
  Shutdown();
  // Sent while this object is still a listener, so that OnMessage can answer Destroy by posting
  // Quit.
  if (platform::Window* w = mainWindow_.Window()) w->Send(msg::Destroy, 0, 0);
  RemoveWindowMessageListener(this);
  ClearApplication();
  // The clean-up is done by now, so the guard must not repeat it.
  forget.armed = false;
  return 0;
}

int32_t ApplicationBase::OnMessage(WindowHandle window, uint32_t message, WParam wParam,
                                   LParam lParam) {
  switch (message) {
    case msg::Destroy:
      if (window) ToWindow(window)->Post(msg::Quit, 0, 0);
      return 0;
    case msg::Close:
      // A non-zero QueryClose refuses the close. Otherwise only the flag falls, and Run destroys
      // the window once the loop and Shutdown are over.
      if (QueryClose() == 0) running_ = false;
      return 1;
    default: return 0;
  }
}

bool PumpMessages() {
  ApplicationBase* app = GetApplication();
  if (!app) return false;
  if (platform::Window* w = app->GetMainWindow().Window()) w->Pump();
  // Read after pumping, so a close handled in this very call already counts.
  return app->IsRunning();
}

bool ProgramEndRequested() {
  if (platform::TerminationRequested()) return true;
  ApplicationBase* app = GetApplication();
  if (!app) return false;
  if (platform::Window* w = app->GetMainWindow().Window()) w->ProcessWindowEvents();
  // Asked again because a termination request may arrive while the events are handled.
  return !app->IsRunning() || platform::TerminationRequested();
}

#include "script/vm/ScriptServices.h"

#include "core/AppRegistry.h"
#include "core/ApplicationBase.h"

namespace {
ScriptSystemServices& Defaults() {
  static ScriptSystemServices defaults;
  return defaults;
}
ScriptSystemServices* g_installed = nullptr;
}  // namespace

bool ScriptSystemServices::IsWindowActive() {
  if (ApplicationBase* app = GetApplication()) return app->GetMainWindow().IsActive();
  return windowActive;
}

void ScriptSystemServices::StopApplication() {
  stopRequested = true;
  if (ApplicationBase* app = GetApplication()) app->StopRunning();
}

ScriptSystemServices& GetScriptSystemServices() { return g_installed != nullptr ? *g_installed : Defaults(); }

void SetScriptSystemServices(ScriptSystemServices* services) { g_installed = services; }

void ResetScriptSystemServicesForTesting() {
  g_installed = nullptr;
  Defaults() = ScriptSystemServices();
}

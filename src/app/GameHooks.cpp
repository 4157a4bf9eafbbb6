/*
 * Keeps the steps that higher areas register and hands them to the game manager on request. The
 * register functions fill one shared record, and the functions in game_hooks read or run it,
 * skipping what is empty. Registering twice replaces the earlier step.
 */
#include "app/GameHooks.h"

#include "app/settings/SystemConfig.h"

namespace {
struct Hooks {
  DefinitionLoader loaders[static_cast<int>(DefinitionFile::kCount)];
  std::function<void()> memoryProbe;
  std::function<void()> cleanup[static_cast<int>(CleanupStep::kCount)];
  FirstSceneFactory firstScene;
  SettingsSheetRun settings;
};
// Built on the first call, so a registration made during static initialisation already finds it
// ready.
Hooks& H() {
  static Hooks h;
  return h;
}
}  // namespace

const char* DefinitionFilePath(DefinitionFile file) {
  switch (file) {
    case DefinitionFile::kBalloonPadding: return "System\\BalloonPadding.def";
    case DefinitionFile::kFont: return "System\\Font.def";
    case DefinitionFile::kTextStyle: return "System\\TextStyle.def";
    default: return "";
  }
}

void RegisterDefinitionLoader(DefinitionFile file, DefinitionLoader loader) {
  H().loaders[static_cast<int>(file)] = std::move(loader);
}
void RegisterMemoryProbe(std::function<void()> probe) { H().memoryProbe = std::move(probe); }
void RegisterCleanupStep(CleanupStep step, std::function<void()> action) {
  H().cleanup[static_cast<int>(step)] = std::move(action);
}
void RegisterFirstScene(FirstSceneFactory factory) { H().firstScene = std::move(factory); }
void RegisterSettingsSheet(SettingsSheetRun sheet) { H().settings = std::move(sheet); }
void ClearGameHooks() { H() = Hooks(); }

namespace game_hooks {
const DefinitionLoader* Loader(DefinitionFile file) {
  const DefinitionLoader& l = H().loaders[static_cast<int>(file)];
  // A loader with only one of its two functions is still returned, so callers test each before
  // calling it.
  return l.load || l.clear ? &l : nullptr;
}
void RunMemoryProbe() {
  if (H().memoryProbe) H().memoryProbe();
}
void RunCleanupSteps() {
  // Array order is the order of CleanupStep.
  for (auto& step : H().cleanup)
    if (step) step();
}
bool HasFirstScene() { return static_cast<bool>(H().firstScene); }
// Null also when nothing is registered; HasFirstScene tells that from a failed factory.
Scene* CreateFirstScene() { return H().firstScene ? H().firstScene() : nullptr; }
const SettingsSheetRun* SettingsSheet() { return H().settings.run ? &H().settings : nullptr; }
}  // namespace game_hooks

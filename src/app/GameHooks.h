#pragma once
// Registration points of the game manager: the start-up and clean-up steps
// that belong to higher areas (text, balloons, game screens). The
// application frame never links those areas; each exposes its steps and the
// program (or a test) registers them here before the game manager runs.
// Every step is optional: an unregistered one is skipped.

#include <cstdint>
#include <functional>
#include <memory>

class Path;
class Scene;
class SystemConfig;

// The engine's definition files, loaded in this order by LoadData (each
// only when its folder's pack holds it).
enum class DefinitionFile : int {
  kBalloonPadding = 0,  // "System/BalloonPadding.def"
  kFont = 1,            // "System/Font.def"
  kTextStyle = 2,       // "System/TextStyle.def"
  kCount = 3,
};
const char* DefinitionFilePath(DefinitionFile file);

struct DefinitionLoader {
  std::function<void()> clear;             // empties its table (may be null)
  std::function<void(const Path&)> load;   // reads the file into it
};
void RegisterDefinitionLoader(DefinitionFile file, DefinitionLoader loader);

// The text rasterizer's one-time physical-memory probe (SetupDisplay).
void RegisterMemoryProbe(std::function<void()> probe);

// Clean-up after the screens are gone, in order: animation definitions no
// longer used, then the font tables and the glyph cache, then the text
// styles. Each registered step runs once per Cleanup.
enum class CleanupStep : int {
  kAnimationDefinitions = 0,
  kFonts = 1,       // bitmap fonts, font definitions, glyph cache
  kTextStyles = 2,
  kCount = 3,
};
void RegisterCleanupStep(CleanupStep step, std::function<void()> action);

// The first screen (the title screen). Null answer: the allocation failed.
// Unregistered: an empty stage with a live menu.
using FirstSceneFactory = std::function<Scene*()>;
void RegisterFirstScene(FirstSceneFactory factory);

// The game's settings sheet, run modally over the working copies of the
// settings; it answers 1 on OK and then applies and writes its own game
// files (SVConfig.ini, SVKeyMap.dat), reporting their failures. The engine
// settings are applied and written by the game manager.
struct SettingsSheetRun {
  // Runs the sheet; `system` is the engine-settings block to edit.
  std::function<int32_t(struct SystemConfigBlock& system)> run;
  // After OK and the engine settings: the sheet's own blocks and files.
  std::function<void()> applyAndWrite;
};
void RegisterSettingsSheet(SettingsSheetRun sheet);

// Forgets every registration (tests).
void ClearGameHooks();

// Used by the game manager.
namespace game_hooks {
const DefinitionLoader* Loader(DefinitionFile file);
void RunMemoryProbe();
void RunCleanupSteps();
bool HasFirstScene();
Scene* CreateFirstScene();
const SettingsSheetRun* SettingsSheet();
}  // namespace game_hooks

#include "game/screens/FirstScene.h"

#include <cstdint>

#include "app/GameManager.h"
#include "app/Scene.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Pack.h"
#include "core/Path.h"
#include "game/screens/TitleScreen.h"

namespace {
// The step of the game manager that makes the first scene.
constexpr int kLineFirstScene = 474;
// The pack reader's look-up code for a pack file it could not open
// (256 + its load code 1).
constexpr int32_t kLookupPackNotOpened = 257;
}  // namespace

Scene* CreateFirstGameScene() {
  const Path title("SVGeneral\\Script\\Title.txt");
  const int32_t lookup = LookupPackEntry(title);
  if (lookup == 0) return new TitleScreen();
  // No such entry in a pack that reads: the title screen's compiler reads
  // the pre-tokenised twin, or shows its own box.
  if (lookup == 768) return new TitleScreen();
  if (lookup == kLookupPackNotOpened && GetPathAttributes(Path(PackPathOf(title))) == kInvalidPathAttributes)
    return new EmptyStage();
  // The entry and its pack named on the box's copy on standard error; the
  // code as PackEntryCheck gives it.
  NoteFileOpenedForReading(title, true, true);
  ShowLoadErrorAndExit(kSourceGameManager, kLineFirstScene, static_cast<uint32_t>(lookup) | 0x40000000u);
}

// The game's screens above the scenario engine, registered with the game
// screens below them and with the application frame.
#include "app/GameHooks.h"
#include "app/Scene.h"
#include "core/File.h"
#include "core/Path.h"
#include "game/episode/EpisodeScreen.h"
#include "game/gallery/GalleryScreen.h"
#include "game/program/ProgramSteps.h"
#include "game/screens/TitleScreen.h"

void RegisterGameScreens() {
  RegisterEpisodeRunner();
  RegisterGalleryWithTitle();
  // The game starts at its title. A folder that holds no game (no title
  // script in its packs) keeps the frame's empty stage with its menu, as
  // before any game screen existed, instead of failing on the first file
  // it lacks.
  RegisterFirstScene([]() -> Scene* {
    if (!PackEntryExists(Path("SVGeneral\\Script\\Title.txt"))) return new EmptyStage();
    return new TitleScreen();
  });
}

// The game's screens above the scenario engine, registered with the game
// screens below them and with the application frame.
#include "app/GameHooks.h"
#include "game/episode/EpisodeScreen.h"
#include "game/gallery/GalleryScreen.h"
#include "game/program/ProgramSteps.h"
#include "game/screens/FirstScene.h"

void RegisterGameScreens() {
  RegisterEpisodeRunner();
  RegisterGalleryWithTitle();
  // The game starts at its title (or, in a folder that holds no game, the
  // frame's empty stage).
  RegisterFirstScene(CreateFirstGameScene);
}

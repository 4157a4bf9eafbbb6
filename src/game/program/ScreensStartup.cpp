// The game's screens in the program: the title is the first screen, and a
// new or loaded game runs in an episode screen on the episode file the
// game screen names.
#include "app/GameHooks.h"
#include "core/Path.h"
#include "game/base/GameScreen.h"
#include "game/episode/EpisodeScreen.h"
#include "game/program/ProgramSteps.h"
#include "game/screens/TitleScreen.h"

void RegisterGameScreens() {
  RegisterFirstScene([] { return new TitleScreen(); });
  RegisterEpisodeScreenFactory([](const Path& episode) -> ScriptScreen* { return new EpisodeScreen(episode); });
}

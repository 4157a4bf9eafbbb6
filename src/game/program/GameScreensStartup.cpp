// The game's screens above the scenario engine, registered with the game
// screens below them.
#include "game/episode/EpisodeScreen.h"
#include "game/program/ProgramSteps.h"

void RegisterGameScreens() { RegisterEpisodeRunner(); }

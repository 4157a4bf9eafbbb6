#pragma once
// The registrations the program makes before the game runs: each higher
// area's steps in the application frame's start-up and clean-up.

// Font.def, TextStyle.def, the rasterizer's memory probe, the font and style
// tables at clean-up.
void RegisterTextStartupSteps();

// BalloonPadding.def at start-up; the animation definitions no decor
// holds, freed at clean-up.
void RegisterDrawnDecorSteps();

// The game's settings sheet (settings menu), writing SVConfig.ini and
// SVKeyMap.dat after OK.
void RegisterGameSettingsSheet();

// The game's screens above the scenario engine: the title as the first
// screen (when the game folder has one) and the episode runner that
// continues a loaded game, the gallery the title opens.
void RegisterGameScreens();

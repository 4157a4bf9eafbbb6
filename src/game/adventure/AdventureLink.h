#pragma once
// How the game reaches the adventure screen: the maker the episode runner
// builds adventure screens with, and the screens the adventure screen's
// menu opens (the backlog, save and load, the settings). The game program and
// sorvane-dev install both at start-up.

// Registers the adventure screen maker with the episode runner and the
// sub-screen factory of the adventure screen's menu.
void InstallAdventureScreens();

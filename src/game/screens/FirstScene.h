#pragma once
// The game's first scene: the title screen on "SVGeneral/Script/Title.txt".

class Scene;

// The title screen when the game folder has its script pack. A folder with
// no pack "SVGeneral/Script.dat" at all holds no game: the frame's empty
// stage with its menu, as before any game screen existed. A pack that is
// there but cannot be read (a damaged head or index, a pack the reads may
// not follow out of the game folder) shows the "Load Error" box that ends
// the program, naming the pack on standard error, as every other pack the
// game needs does.
Scene* CreateFirstGameScene();

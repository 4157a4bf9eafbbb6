/*
 * Registers a factory that makes a new gallery screen per call.
 */
#include "game/gallery/GalleryScreen.h"
#include "game/program/ProgramSteps.h"
#include "game/screens/TitleScreen.h"

void RegisterGalleryScreens() {
  RegisterGalleryScreen([]() -> ScriptScreen* { return new GalleryScreen(); });
}

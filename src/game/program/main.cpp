// The game program. It reads no command-line options.
//
// The entry sets up the platform (the Qt window and dialogs, SDL sound),
// keeps the arguments without reading them, registers the steps of the
// higher areas with the application frame and runs the game: single
// instance, the application and its game manager, each inside its catch
// chain (app/GameApplication.h).

#include "app/GameApplication.h"
#include "app/MainMenu.h"
#include "commands/CommandHandlers.h"
#include "core/ApplicationBase.h"
#include "game/adventure/AdventureLink.h"
#include "game/program/ProgramSteps.h"
#include "graphics/display/DisplayDevice.h"
#include "platform/Platform.h"
#include "platform/SystemServices.h"
#include "platform/qt/QtPlatform.h"
#include "platform/sdl/SdlAudio.h"
#include "render3d/Commands3D.h"

int main(int argc, char** argv) {
  platform::qt::Install(argc, argv);
  // Real sound through SDL; headless runs keep the virtual output.
  if (!platform::IsHeadless()) platform::InstallSdlAudio();
  platform::InstallTerminationHandler();
  StoreStartupArguments(argc, argv);
  RegisterApplicationResources();
  InstallDisplayScaling();
  RegisterTextStartupSteps();
  RegisterDrawnDecorSteps();
  // Every command handler scripts compile against: the 3D ones with those
  // they build on (object commands, drawn decors).
  InstallRender3DCommandHandlers();
  RegisterGameSettingsSheet();
  RegisterGameScreens();
  // The adventure screen for the episode runner, and the screens its menu
  // opens.
  InstallAdventureScreens();
  const int code = RunGameProgram();
  platform::qt::Uninstall();
  return code;
}

// The drawn decors' steps: their Create commands (with the command
// library's object commands) join the script compiler's command maps, and
// in the game manager's clean-up animation definitions that no decor holds
// any more are freed once the screens are gone.
#include "app/GameHooks.h"
#include "decors/AnimationDefinition.h"
#include "decors/DecorCreateCommands.h"
#include "game/program/ProgramSteps.h"

void RegisterDrawnDecorSteps() {
  InstallDecorCommandHandlers();
  RegisterCleanupStep(CleanupStep::kAnimationDefinitions, [] { GetAnimationDefinitionCache().PurgeUnused(); });
}

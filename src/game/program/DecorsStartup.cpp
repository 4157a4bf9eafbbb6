// The drawn decors' step in the game manager's clean-up: animation
// definitions that no decor holds any more are freed once the screens are
// gone.
#include "app/GameHooks.h"
#include "decors/AnimationDefinition.h"
#include "game/program/ProgramSteps.h"

void RegisterDrawnDecorSteps() {
  RegisterCleanupStep(CleanupStep::kAnimationDefinitions, [] { GetAnimationDefinitionCache().PurgeUnused(); });
}

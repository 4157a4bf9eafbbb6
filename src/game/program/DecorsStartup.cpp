// The drawn decors' steps in the game manager: the balloon padding table
// loaded with the other definition files, and at clean-up the animation
// definitions that no decor holds any more, freed once the screens are gone.
#include "app/GameHooks.h"
#include "core/Path.h"
#include "decors/AnimationDefinition.h"
#include "decors/balloon/BalloonNames.h"
#include "game/program/ProgramSteps.h"

void RegisterDrawnDecorSteps() {
  RegisterDefinitionLoader(DefinitionFile::kBalloonPadding,
                           DefinitionLoader{[] { ClearBalloonPaddingDefinitions(); },
                                            [](const Path& path) { LoadBalloonPaddingDefinitions(path); }});
  RegisterCleanupStep(CleanupStep::kAnimationDefinitions, [] { GetAnimationDefinitionCache().PurgeUnused(); });
}

// The drawn decors' steps: their Create commands (with the command
// library's object commands) join the script compiler's command maps; the
// balloon padding table is loaded with the other definition files; and in
// the game manager's clean-up animation definitions that no decor holds any
// more are freed once the screens are gone.
#include "app/GameHooks.h"
#include "core/Path.h"
#include "decors/AnimationDefinition.h"
#include "decors/DecorCreateCommands.h"
#include "decors/balloon/BalloonNames.h"
#include "game/program/ProgramSteps.h"

void RegisterDrawnDecorSteps() {
  InstallDecorCommandHandlers();
  RegisterDefinitionLoader(DefinitionFile::kBalloonPadding,
                           DefinitionLoader{[] { ClearBalloonPaddingDefinitions(); },
                                            [](const Path& path) { LoadBalloonPaddingDefinitions(path); }});
  RegisterCleanupStep(CleanupStep::kAnimationDefinitions, [] { GetAnimationDefinitionCache().PurgeUnused(); });
}

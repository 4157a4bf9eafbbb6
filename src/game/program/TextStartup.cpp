// The text area's steps in the game manager's start-up and clean-up: the
// font definitions and text styles loaded with the other definition files,
// the rasterizer's memory probe, and the font tables, glyph cache and text
// styles emptied at the end; the text area's factories and command
// handlers installed.
#include "app/GameHooks.h"
#include "core/Path.h"
#include "game/program/ProgramSteps.h"
#include "text/FontDefinitions.h"
#include "text/GlyphCache.h"
#include "text/RasterFont.h"
#include "text/TextCommands.h"
#include "text/TextStyle.h"

void RegisterTextStartupSteps() {
  // The Edit control's text child and the text decors' Create commands.
  InstallTextCommandHandlers();
  RegisterDefinitionLoader(DefinitionFile::kFont,
                           DefinitionLoader{[] { FontDefinitionTable::Instance().Clear(); },
                                            [](const Path& path) { LoadFontDefinitions(path); }});
  RegisterDefinitionLoader(DefinitionFile::kTextStyle,
                           DefinitionLoader{nullptr, [](const Path& path) {
                                              LoadTextStyles(TextStyleTable::Instance(), path);
                                            }});
  RegisterMemoryProbe([] { DetectLargeMemory(); });
  RegisterCleanupStep(CleanupStep::kFonts, [] {
    RasterFontCache::Instance().Clear();
    FontDefinitionTable::Instance().Clear();
    GlyphCache::Instance().Clear();
  });
  RegisterCleanupStep(CleanupStep::kTextStyles, [] { TextStyleTable::Instance().Clear(); });
}

#pragma once
// The one place where the adventure layers compile an object-script file
// they run (the adventure sub-script, the files a mode-1 scene calls into):
// with the adventure sub-script compiler, whose two extra statements make
// nodes of category 32 (AdventureSubNode, scenario/ScenarioNodes.h) that
// the layers run with themselves as host.

#include "core/Path.h"

class ProgramModule;
class ScriptContext;
class ScriptNameResolver;

// Compiles the file at path into program for a layer (its variables and
// names), with position markers when markers is set.
void CompileAdventureSubProgram(const Path& path, ProgramModule* program, ScriptContext* context,
                                ScriptNameResolver* names, bool markers);

/*
 * Runs a compiler made for this one call over the file, filling a program that the caller creates
 * and keeps.
 */
#include "scenario/AdventureSubScript.h"

#include "scenario/commands/AdventureSubCompiler.h"
#include "script/vm/ProgramModule.h"

void CompileAdventureSubProgram(const Path& path, ProgramModule* program, ScriptContext* context,
                                ScriptNameResolver* names, bool markers) {
  AdventureSubCompiler compiler(context, names);
  compiler.Compile(path, program, markers);
}

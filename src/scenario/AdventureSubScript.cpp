#include "scenario/AdventureSubScript.h"

#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"

void CompileAdventureSubProgram(const Path& path, ProgramModule* program, ScriptContext* context,
                                ScriptNameResolver* names, bool markers) {
  // The screens' owner mode, whatever the layer's own.
  ScriptCompiler compiler(context, names, 500);
  compiler.Compile(path, program, markers);
}

#pragma once
// What the adventure layers share about the adventure sub-script
// ("SVGeneral/Script/AdventureSub.txt" and the files a mode-1 scene calls
// into): the nodes of its two extra statements, which the layers run with
// themselves as host, and the one place where such a file is compiled.

#include <cstdint>

#include "core/Instruction.h"
#include "core/Path.h"
#include "script/vm/Instructions.h"

class ProgramModule;
class ScriptContext;
class ScriptNameResolver;
class SubStage;

// The nodes of the statements the adventure sub-script compiler adds
// (LogBorder, WaitVoice): category 32, run by the layer that reaches them.
class AdventureSubNode : public Instruction {
 public:
  int32_t Category() const final { return kCategoryScenarioA; }
  virtual void Execute(SubStage& host) = 0;
};

// Compiles the object-script file at path into program for a layer (its
// variables and names), with position markers when markers is set.
void CompileAdventureSubProgram(const Path& path, ProgramModule* program, ScriptContext* context,
                                ScriptNameResolver* names, bool markers);

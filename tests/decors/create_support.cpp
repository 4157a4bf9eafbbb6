/*
 * Turns a few script statements into a compiled motion M and reads back what they became. Compile
 * fills the caller's module; Entries, EntryInstructions and Prototype then look M up in it and
 * give an empty or null result when it is not there. Fails does its own compiling and judges the
 * message box that was recorded.
 */
#include "decors/create_support.h"

#include "commands/TreeOperations.h"
#include "core/Error.h"
#include "core/Path.h"
#include "decors/DecorCreateCommands.h"
#include "decors/motion_support.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace createtest {

bool Compile(const std::string& statements, ProgramModule& module, int ownerMode) {
  InstallDecorCommandHandlers();
  // Empties the recorder, so that the first box Fails sees belongs to this compilation.
  motiontest::TakeBoxes();
  try {
    ScriptCompiler compiler(nullptr, nullptr, ownerMode);
    compiler.CompileSource("motion M() { " + statements + " }", Path("Script\\Main.txt"), &module, false);
  } catch (CException&) {
    // The reason is not lost: Fails reads it from the recorded boxes.
    return false;
  }
  return true;
}

std::vector<Instruction*> EntryInstructions(ProgramModule& module) {
  std::vector<Instruction*> out;
  ScriptFunction* m = module.Globals().FindMotion("M");
  if (m == nullptr) return out;
  for (int i = 0; i < m->EntryCount(); ++i) {
    Instruction* in = m->EntryAt(i)->GetInstruction();
    if (in != nullptr && in->ClassId() != 30022) out.push_back(in);  // not the motion's scope nodes
  }
  return out;
}

std::vector<std::string> Entries(ProgramModule& module) {
  std::vector<std::string> out;
  ScriptFunction* m = module.Globals().FindMotion("M");
  if (m == nullptr) return out;
  for (int i = 0; i < m->EntryCount(); ++i) {
    const Instruction* in = m->EntryAt(i)->GetInstruction();
    if (in == nullptr || in->ClassId() == 30022) continue;
    out.push_back(m->EntryAt(i)->TargetRef() + "->" + std::to_string(in->ClassId()));
  }
  return out;
}

Decor* Prototype(ProgramModule& module) {
  for (Instruction* in : EntryInstructions(module)) {
    if (auto* insert = dynamic_cast<InsertChildOperation*>(in)) return const_cast<Decor*>(insert->GetPrototype());
  }
  return nullptr;
}

bool Fails(const std::string& statement, int line, int ownerMode) {
  ProgramModule m;
  if (Compile(statement, m, ownerMode)) return false;
  const std::vector<std::string> boxes = motiontest::TakeBoxes();
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  if (boxes.empty() || boxes.front().rfind("Sorvane - Sintax Error|", 0) != 0) return false;
  return line == 0 || motiontest::HasCode(boxes.front(), 20508, line);
}

}  // namespace createtest

// Compiling statements through the installed object handlers.
#include "commands/CommandHandlers.h"
#include "commands_support.h"
#include "core/Path.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace cmdtest {

bool CompileMotion(const std::string& statements, ProgramModule& module) {
  InstallObjectCommandHandlers();
  // Drops boxes left by earlier work, so those recorded afterwards belong to this compilation.
  TakeBoxes();
  try {
    ScriptCompiler compiler(nullptr, nullptr, 500);
    compiler.CompileSource("motion M() { " + statements + " }", Path("Script\\Main.txt"), &module, false);
  } catch (CException&) {
    // The boxes are left in place on failure, so the caller can still read the reports with
    // TakeBoxes.
    return false;
  }
  return true;
}

std::vector<std::string> EntriesOf(ProgramModule& module) {
  std::vector<std::string> out;
  // Without a motion M, for instance after a failed compile, the list is simply empty.
  ScriptFunction* m = module.Globals().FindMotion("M");
  if (m == nullptr) return out;
  for (int i = 0; i < m->EntryCount(); ++i) {
    const ProgramEntry* e = m->EntryAt(i);
    const Instruction* in = e->GetInstruction();
    if (in == nullptr || in->ClassId() == 30022) continue;  // the motion's scope nodes
    out.push_back(e->TargetRef() + "->" + std::to_string(in->ClassId()));
  }
  return out;
}

Instruction* EntryInstruction(ProgramModule& module, int i) {
  ScriptFunction* m = module.Globals().FindMotion("M");
  if (m == nullptr) return nullptr;
  int seen = 0;
  for (int k = 0; k < m->EntryCount(); ++k) {
    Instruction* in = m->EntryAt(k)->GetInstruction();
    if (in == nullptr || in->ClassId() == 30022) continue;
    // Counts only entries that pass the same filter as in EntriesOf, so i is an index into that
    // list. An i outside it gives nullptr. Change both filters together.
    if (seen++ == i) return in;
  }
  return nullptr;
}

}  // namespace cmdtest

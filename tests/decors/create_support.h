#pragma once
// Compiling Create statements of the drawn decors: a motion of statements
// through the installed handlers, the entries it became, the prototype of
// its insert-child entry and the "Sintax Error" a statement fails with.

#include <string>
#include <vector>

class Decor;
class Instruction;
class ProgramModule;

namespace createtest {

// Compiles "motion M() { statements }" for an owner mode (the recorded
// boxes emptied first); true when it compiled.
bool Compile(const std::string& statements, ProgramModule& module, int ownerMode = 500);
// The entries of M other than its scope nodes, as "target->class id".
std::vector<std::string> Entries(ProgramModule& module);
// Their instructions, in the same order.
std::vector<Instruction*> EntryInstructions(ProgramModule& module);
// The prototype of the first insert-child entry, or null.
Decor* Prototype(ProgramModule& module);
// Whether the statement fails with a "Sintax Error" box naming the Create
// commands' source (20508) and line (line 0: any source and line).
bool Fails(const std::string& statement, int line, int ownerMode = 500);

}  // namespace createtest

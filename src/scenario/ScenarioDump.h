#pragma once
// A readable listing of a compiled scenario: one line per entry of the unit
// "Main" — position, category, class id, class name, "@" and the target
// path when the entry has one, then the fields as name=value in script text
// form (an insert shows its prototype) — then one line per label.

#include <string>

class Instruction;
class ProgramModule;
class ScriptFunction;

// "<class id> <class name> [fields]" of one instruction.
std::string DescribeScenarioInstruction(const Instruction& instruction);
// One line per entry ("\n" after each), then "label <name> <position>".
std::string DumpScenarioUnit(const ScriptFunction& unit);
// The unit "Main" of the program; empty when it has none.
std::string DumpScenarioProgram(const ProgramModule& program);
// Every unit of an object-script program (the global scope's, then each
// class's): "unit <scope>.<name>" ("<name>()" for functions), then its
// entries and labels as above.
std::string DumpScriptProgramUnits(const ProgramModule& program);

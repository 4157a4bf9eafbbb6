#pragma once
// A readable listing of a compiled program (the developer tool's --dump and
// the compiler tests): one line per code unit, "<scope>.<unit>: " and its
// entries, and one line per global or member variable.
//
// Entries are class ids with their fields: a scope node "30022(k1)" or
// "30022(k4,l2)" (kind, level of a scope push or pop), a jump "10004(+1)"
// (relative) or "10004(=5)" (absolute), a conditional jump "30009(3)", a
// wait "10000(100)", a key wait "30007(-1)" (its limit, "?" when it is
// evaluated as the wait begins), a declaration "30023(b)", a label
// "10006(name)", a statement marker "30028(#0)", a call "30024(Sub)", a far
// call "30025(\"Script\Other.txt\",Start)" (its script, below the base folder
// when it lies there, and its unit), a command compiled at run time
// "30021(Move)", a switch "30011(1:3,2:6,default:9)" (each case's value and
// offset, then the default offset), a select "30010(0,3,4)" (the offsets of
// its choices); any other instruction is its bare id. An entry with a target
// path starts with "\"path\"->".

#include <string>

class Instruction;
class ProgramModule;
class ScriptFunction;

std::string DescribeInstruction(const Instruction& instruction);
// The entries of a unit separated by one space.
std::string DescribeUnit(const ScriptFunction& unit);
// Scopes: "global", each class by name, each struct as "struct <name>";
// functions carry "()" after their name. Lines end with "\n".
std::string DumpProgramModule(const ProgramModule& module);

#pragma once
// A readable line for an operation of the command library: its class id,
// its name and its fields ("40003 Move time=500 x=\"Center\" ..."); an
// insert-child entry shows its prototype's type id, constructor arguments
// ("args(...)") and settings ("settings(...)"), the settings every Create
// command gives, then the fields only its kind shows (all as the
// prototype's DescribeConstruction gives them). Other instructions are
// described by the compiler's own listing.

#include <string>

class Instruction;
class Tween;

std::string DescribeCommandOperation(const Instruction& instruction);

// A describer of the operations of a library above the command library
// (the 3D operations): the line for an instruction of its own, else empty.
using OperationDescriber = std::string (*)(const Instruction& instruction);
// Adds one, asked after the command library's own; adding it again changes
// nothing.
void RegisterOperationDescriber(OperationDescriber describer);

// "time=<ms> step=<curve>" of a timed operation's progress.
std::string DescribeTiming(const Tween& progress);

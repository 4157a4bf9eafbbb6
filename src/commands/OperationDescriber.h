#pragma once
// A readable line for an operation of the command library: its class id,
// its name and its fields ("40003 Move time=500 x=\"Center\" ..."); an
// insert-child entry shows its prototype's type id, constructor arguments
// ("args(...)") and settings ("settings(...)"). Other instructions are
// described by the compiler's own listing.

#include <string>

class Instruction;

std::string DescribeCommandOperation(const Instruction& instruction);

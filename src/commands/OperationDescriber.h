#pragma once
// A readable line for an operation of the command library: its class id,
// its name and its fields ("40003 Move time=500 x=\"Center\" ..."). Other
// instructions are described by the compiler's own listing.

#include <cstdint>
#include <string>

class Decor;
class Instruction;

std::string DescribeCommandOperation(const Instruction& instruction);

// The settings of a Create command's prototype that only its own kind
// knows, as "field=value" parts separated by spaces, appended to the
// InsertChild line. The
// areas that own the kinds register them (a later registration for a type
// id replaces the earlier; nullptr removes it).
using PrototypeDescriber = std::string (*)(const Decor& prototype);
void RegisterPrototypeDescriber(int32_t typeId, PrototypeDescriber describer);

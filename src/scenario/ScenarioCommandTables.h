#pragma once
// The four command tables of the scenario language: top-level command
// lines, block command lines, and the "-" lines of "action" and "flip"
// blocks. A name may stand in a table without a handler: it is then known
// there but refused.

#include <map>
#include <string>
#include <vector>

#include "script/values/CommandValue.h"

class CrlfScanner;
class ScriptFunction;
class ScenarioParseContext;

// A top-level or "-" line handler, and a block handler, which reads the
// lines it needs itself and leaves the scanner on the first line after them.
using ScenarioCommandHandler = void (*)(ScenarioParseContext& context, const CommandValue& command,
                                        ScriptFunction& unit);
using ScenarioBlockHandler = void (*)(ScenarioParseContext& context, CrlfScanner& scanner,
                                      const CommandValue& command, ScriptFunction& unit);

enum ScenarioTableId : int {
  kScenarioTopLevel = 0,
  kScenarioBlock = 1,
  kScenarioAction = 2,
  kScenarioFlip = 3,
  kScenarioTableCount = 4,
};

struct ScenarioCommandEntry {
  // Known but refused in its table.
  bool refused = true;
  ScenarioCommandHandler handler = nullptr;  // top-level and "-" lines
  ScenarioBlockHandler block = nullptr;      // block table
};

using ScenarioCommandTable = std::map<std::string, ScenarioCommandEntry>;

// Fills the four tables on its first call; later calls return at once.
void RegisterScenarioCommands();
// Null for a name the table does not know.
const ScenarioCommandEntry* FindScenarioCommand(int table, const std::string& name);
// The names of a table, in its order (sorted).
std::vector<std::string> ScenarioCommandNames(int table);

// Replaces (or gives) the handler of a name. A known name without a
// handler is an "Internal Error" when a line uses it.
void InstallScenarioCommand(int table, const std::string& name, ScenarioCommandHandler handler);
void InstallScenarioBlock(const std::string& name, ScenarioBlockHandler handler);

/*
 * Adds the commands "LogBorder" and "WaitVoice" to the script compiler. Each dispatch override
 * first asks its own table, chosen by the kind of body being compiled, and hands names not found
 * there to the base class. A handler parses the call's parameters and then, unless the compiler
 * only checks, appends its nodes to the block. The tables are built once and shared by all
 * compiler objects.
 */
#include "scenario/commands/AdventureSubCompiler.h"

#include <map>
#include <string>

#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioNodes.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/WaitNodes.h"

namespace {

using namespace adventure_sub_line;

// A name mapped to its handler; a null handler: known but refused.
using StatementTable = std::map<std::string, StatementHandler>;
using CommandTable = std::map<std::string, CommandHandler>;

struct Tables {
  StatementTable motionStatements, methodStatements, constructorStatements, functionStatements;
  CommandTable motionCommands, methodCommands, constructorCommands;
};

int g_fillCount = 0;

// Filled on the first dispatch of any compiler object, kept for the
// process.
const Tables& OwnTables() {
  // A function-local static is initialised once, even when several threads arrive together, so the
  // fill count goes up only once.
  static const Tables tables = [] {
    Tables t;
    t.motionCommands = {{"LogBorder", &AdventureSubCompiler::LogBorder},
                        {"WaitVoice", &AdventureSubCompiler::WaitVoice}};
    t.methodCommands = t.motionCommands;
    // The null entries matter: without them the names would count as unknown and be passed to the
    // base class, while null makes LookUp refuse them in constructors.
    t.constructorCommands = {{"LogBorder", nullptr}, {"WaitVoice", nullptr}};
    ++g_fillCount;
    return t;
  }();
  return tables;
}

// 1: not in the table; 0: compiled by its handler; a known name without a
// handler is refused at the line given.
int LookUp(const StatementTable& table, const std::string& name, ScriptCompiler& compiler, TextScanner& scanner,
           ScriptFunction& block, int line) {
  const auto it = table.find(name);
  if (it == table.end()) return 1;
  if (it->second == nullptr) ScenarioSyntaxError(kSourceAdventureSubCompiler, line);
  it->second(compiler, scanner, block);
  return 0;
}

// The same contract as for statements, with the name taken from the call. The result 1 is no
// error; it tells the dispatcher to try the base class.
int LookUp(const CommandTable& table, const CallArgs& call, ScriptCompiler& compiler, ScriptFunction& block,
           int line) {
  const auto it = table.find(call.Name());
  if (it == table.end()) return 1;
  if (it->second == nullptr) ScenarioSyntaxError(kSourceAdventureSubCompiler, line);
  it->second(compiler, call, block);
  return 0;
}

// The decor action "All" and the sound action "Play" of the combined wait.
constexpr int32_t kDecorAll = 1;
constexpr int32_t kSoundPlay = 2;

}  // namespace

// Returns 0 once its own handler has compiled the statement; otherwise the base class's answer is
// passed on unchanged. The other dispatchers work the same way, each with its own error line for a
// refused name.
int AdventureSubCompiler::DispatchMotionStatement(const std::string& name, TextScanner& scanner,
                                                  ScriptFunction& block) {
  if (LookUp(OwnTables().motionStatements, name, *this, scanner, block, kMotionStatement) == 0) return 0;
  return ScriptCompiler::DispatchMotionStatement(name, scanner, block);
}

int AdventureSubCompiler::DispatchMethodStatement(const std::string& name, TextScanner& scanner,
                                                  ScriptFunction& block) {
  if (LookUp(OwnTables().methodStatements, name, *this, scanner, block, kMethodStatement) == 0) return 0;
  return ScriptCompiler::DispatchMethodStatement(name, scanner, block);
}

int AdventureSubCompiler::DispatchConstructorStatement(const std::string& name, TextScanner& scanner,
                                                       ScriptFunction& block) {
  if (LookUp(OwnTables().constructorStatements, name, *this, scanner, block, kConstructorStatement) == 0) return 0;
  return ScriptCompiler::DispatchConstructorStatement(name, scanner, block);
}

int AdventureSubCompiler::DispatchFunctionStatement(const std::string& name, TextScanner& scanner,
                                                    ScriptFunction& block) {
  if (LookUp(OwnTables().functionStatements, name, *this, scanner, block, kFunctionStatement) == 0) return 0;
  return ScriptCompiler::DispatchMethodStatement(name, scanner, block);
}

// The own table is asked before the base class, so an entry here takes precedence over a base
// command of the same name.
int AdventureSubCompiler::DispatchMotionCommand(const CallArgs& call, ScriptFunction& block) {
  if (LookUp(OwnTables().motionCommands, call, *this, block, kMotionCommand) == 0) return 0;
  return ScriptCompiler::DispatchMotionCommand(call, block);
}

int AdventureSubCompiler::DispatchMethodCommand(const CallArgs& call, ScriptFunction& block) {
  if (LookUp(OwnTables().methodCommands, call, *this, block, kMethodCommand) == 0) return 0;
  return ScriptCompiler::DispatchMethodCommand(call, block);
}

int AdventureSubCompiler::DispatchConstructorCommand(const CallArgs& call, ScriptFunction& block) {
  if (LookUp(OwnTables().constructorCommands, call, *this, block, kConstructorCommand) == 0) return 0;
  return ScriptCompiler::DispatchConstructorCommand(call, block);
}

void AdventureSubCompiler::LogBorder(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  compiler.ParseNamedParams(call, {});
  // Tested after the parameters are parsed, so a checking pass still goes through them but leaves
  // the block unchanged.
  if (compiler.CheckOnly()) return;
  block.AppendInstruction(new LogNode(101, "", ""));
}

void AdventureSubCompiler::WaitVoice(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to)});
  // Returning before the statement marker is closed keeps the close and open calls paired: either
  // both run or neither does.
  if (compiler.CheckOnly()) return;
  // One resumable position: the decor and the voices finish, a key is
  // pressed, then the voices are dealt with.
  compiler.CloseStatementMarker(block);
  auto* wait = new WaitTimeNode();
  wait->SetDecorCondition(to, kDecorAll);
  wait->SetSoundCondition("VOICE*", kSoundPlay);
  wait->SetThenWaitKey(true);
  block.AppendInstruction(wait);
  // Must follow the wait node directly, inside the same closed marker, because the voices are
  // dealt with only after the key press.
  block.AppendInstruction(new WaitVoiceNode());
  // Opens the marker again for whatever the block receives next, undoing the close above.
  compiler.OpenStatementMarker(block);
}

// Makes a new compiler of this same class on each call, so code compiled later through the maker
// also knows the commands added here. The lambda captures nothing and so does not depend on the
// lifetime of this object.
DeferredCompilerMaker AdventureSubCompiler::DeferredMaker() const {
  return [](ScriptContext* context, ScriptNameResolver* names, int ownerMode) -> ScriptCompiler* {
    (void)ownerMode;
    return new AdventureSubCompiler(context, names);
  };
}

// 0 until the first dispatch of any compiler object, then 1 for the rest of the process.
int AdventureSubCompiler::TableFillCount() { return g_fillCount; }

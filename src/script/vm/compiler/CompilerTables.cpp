// The statement and command tables of the compile modes, the handlers the
// statement and command libraries install, and the seven dispatchers.

#include <cstdint>
#include <unordered_map>

#include "core/Error.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "script/vm/compiler/Statements.h"

namespace {

struct NameTable {
  std::unordered_map<std::string, bool> handled;  // false: refused
  std::vector<std::string> order;
  // For each first byte, the lengths of the names that begin with it (bit
  // 31 for 31 and longer): most words a body starts with (a type name, a
  // variable) are turned away here without hashing them.
  uint32_t lengthsByFirst[256] = {};
  static uint32_t LengthBit(size_t length) { return 1u << (length < 31 ? length : 31); }
  void Add(const std::string& name, bool withHandler) {
    if (handled.count(name) == 0) order.push_back(name);
    handled[name] = withHandler;
    if (!name.empty()) lengthsByFirst[static_cast<unsigned char>(name[0])] |= LengthBit(name.size());
  }
  bool MayHold(const std::string& name) const {
    return name.empty() || (lengthsByFirst[static_cast<unsigned char>(name[0])] & LengthBit(name.size())) != 0;
  }
};

NameTable g_tables[kTableCount];
bool g_tablesFilled = false;

std::unordered_map<std::string, StatementHandler>& StatementHandlers() {
  static std::unordered_map<std::string, StatementHandler> handlers;
  return handlers;
}
std::unordered_map<std::string, CommandHandler>& CommandHandlers() {
  static std::unordered_map<std::string, CommandHandler> handlers;
  return handlers;
}

// The keywords and where they are accepted: motion (and unpass), method,
// constructor, function. Every keyword is in all four tables.
struct KeywordRow {
  const char* name;
  bool motion, method, constructor, function;
};
const KeywordRow kKeywords[] = {
    {"call", true, true, false, false},   {"far_call", true, false, false, false},
    {"return", true, true, false, true},  {"quit", true, true, false, false},
    {"finish", true, true, false, false}, {"if", true, true, true, true},
    {"for", true, true, true, true},      {"while", true, true, true, true},
    {"do", true, true, true, true},       {"switch", true, true, true, true},
    {"break", true, true, true, true},    {"continue", true, true, true, true},
    {"select", true, false, false, false}, {"operate", true, true, true, false},
    {"ready", true, false, false, false}, {"wait", true, true, false, false},
    {"unpass", true, false, false, false}, {"pass", true, false, false, false},
    {"label", true, false, false, false}, {"WaitKey", true, false, false, false},
};

const char* const kCreators[] = {
    "CreateNode",       "CreateColor",       "CreateImage",        "CreateText",       "CreateBalloon",
    "CreateFrame",      "CreateOutline",     "CreateLine",         "CreateWindow",     "CreateBuffer",
    "CreateMask",       "CreateMovie",       "CreateAnimation",    "CreateAnimationEx", "CreateAnimationEx2",
    "CreateEffect",     "Create3DStage",     "Create3DNode",       "Create3DModel",    "Create3DImage",
    "Create3DObject",   "Create3DButton",    "Create3DColor",      "Create3DAnimation", "Create3DNumber",
    "CreateHit",        "CreateDynamicText", "CreateObject",       "CreateButton",     "CreateButtonEx",
    "CreateScrollBar",  "CreateSlider",      "CreateEdit",         "CreateSubStage",   "CreateSnapshot",
    "CreateNumber",     "CreateCopy",
};
const char* const kDecorOperations[] = {
    "Enter",      "Exit",        "Delete",    "Move",       "Zoom",        "Rotate",     "RotateDirective",
    "Opaque",     "Shake",       "MoveShake", "MoveHermite", "MoveBezier", "MoveBSpline", "MoveHoming",
    "Color",      "Tempo",       "SetHitMode", "SetDepth",  "SetBlend",    "SetSampling", "SetFlip",
    "SetOrigin",  "Rename",      "Request",   "Lock",       "Unlock",      "Transform",  "Transit",
    "UniversalTransit", "MapTransform", "Blur",
};
const char* const kSoundCommands[] = {
    "SoundLoad",  "SoundPlay",   "SoundSyncPlay", "SoundUnsync", "SoundStop",      "SoundClear",
    "SoundPause", "SoundResume", "SoundVolume",   "SoundPan",    "SoundFrequency", "SoundFlow",
};
const char* const kFurtherCommands[] = {
    "System",  "Draw",    "Trace",   "SetSource", "SetChip",         "FlipDirection",    "Move3D",          "Zoom3D",
    "Rotate3D", "TextAdd", "TextClear", "Focus",  "SetControlGroup", "PushControlGroup", "PopControlGroup",
};
const char* const kWaitCommands[] = {"WaitDecor", "WaitSound", "Wait"};

void RegisterStatements(int table, bool KeywordRow::*column) {
  for (const KeywordRow& row : kKeywords) g_tables[table].Add(row.name, row.*column);
}

void RegisterFullCommandTable(int table) {
  for (const char* n : kCreators) g_tables[table].Add(n, true);
  for (const char* n : kDecorOperations) g_tables[table].Add(n, true);
  for (const char* n : kSoundCommands) g_tables[table].Add(n, true);
  for (const char* n : kFurtherCommands) g_tables[table].Add(n, true);
  for (const char* n : kWaitCommands) g_tables[table].Add(n, true);
}

void RegisterMotionStatements() { RegisterStatements(kMotionStatements, &KeywordRow::motion); }
void RegisterMethodStatements() { RegisterStatements(kMethodStatements, &KeywordRow::method); }
void RegisterConstructorStatements() { RegisterStatements(kConstructorStatements, &KeywordRow::constructor); }
void RegisterFunctionStatements() { RegisterStatements(kFunctionStatements, &KeywordRow::function); }
void RegisterMotionCommands() { RegisterFullCommandTable(kMotionCommands); }
void RegisterMethodCommands() { RegisterFullCommandTable(kMethodCommands); }

// A constructor may create decors, load sounds and trace; everything that
// acts on decors, sounds or the screen is refused there. "Blur" and "Wait"
// are not in the table at all.
void RegisterConstructorCommands() {
  NameTable& t = g_tables[kConstructorCommands];
  for (const char* n : kCreators) t.Add(n, std::string(n) != "CreateSnapshot");
  t.Add("SoundLoad", true);
  t.Add("Trace", true);
  for (const char* n : kDecorOperations) {
    if (std::string(n) != "Blur") t.Add(n, false);
  }
  for (const char* n : kSoundCommands) {
    if (std::string(n) != "SoundLoad") t.Add(n, false);
  }
  for (const char* n : kFurtherCommands) {
    if (std::string(n) != "Trace") t.Add(n, false);
  }
  t.Add("WaitDecor", false);
  t.Add("WaitSound", false);
  t.Add("LogTitle", false);
  t.Add("LogSentence", false);
  t.Add("LogVoice", false);
}

void FillTablesOnce() {
  if (g_tablesFilled) return;
  g_tablesFilled = true;
  RegisterMotionStatements();
  RegisterMethodStatements();
  RegisterConstructorStatements();
  RegisterFunctionStatements();
  RegisterMotionCommands();
  RegisterMethodCommands();
  RegisterConstructorCommands();
}

}  // namespace

void InstallStatementHandlers(std::initializer_list<StatementHandlerEntry> handlers) {
  for (const StatementHandlerEntry& e : handlers) InstallStatementHandler(e.name, e.handler);
}

void InstallCommandHandlers(std::initializer_list<CommandHandlerEntry> handlers) {
  for (const CommandHandlerEntry& e : handlers) InstallCommandHandler(e.name, e.handler);
}

void InstallStatementHandler(const std::string& name, StatementHandler handler) {
  if (handler == nullptr) {
    StatementHandlers().erase(name);
  } else {
    StatementHandlers()[name] = handler;
  }
}

void InstallCommandHandler(const std::string& name, CommandHandler handler) {
  if (handler == nullptr) {
    CommandHandlers().erase(name);
  } else {
    CommandHandlers()[name] = handler;
  }
}

StatementHandler FindStatementHandler(const std::string& name) {
  const auto it = StatementHandlers().find(name);
  return it != StatementHandlers().end() ? it->second : BuiltinStatementHandler(name);
}

CommandHandler FindCommandHandler(const std::string& name) {
  const auto it = CommandHandlers().find(name);
  return it != CommandHandlers().end() ? it->second : BuiltinCommandHandler(name);
}

StatementHandler BuiltinStatementHandler(const std::string& name) {
  static const std::unordered_map<std::string, StatementHandler> kBuiltin = {
      {"call", CompileCallStatement},     {"far_call", CompileFarCallStatement},
      {"return", CompileReturnStatement}, {"quit", CompileQuitStatement},
      {"finish", CompileFinishStatement}, {"if", CompileIfStatement},
      {"for", CompileForStatement},       {"while", CompileWhileStatement},
      {"do", CompileDoStatement},         {"switch", CompileSwitchStatement},
      {"break", CompileBreakStatement},   {"continue", CompileContinueStatement},
      {"select", CompileSelectStatement}, {"operate", CompileOperateStatement},
      {"ready", CompileReadyStatement},   {"wait", CompileWaitStatement},
      {"unpass", CompileUnpassStatement}, {"pass", CompilePassStatement},
      {"label", CompileLabelStatement},   {"WaitKey", CompileWaitKeyStatement},
  };
  const auto it = kBuiltin.find(name);
  return it != kBuiltin.end() ? it->second : nullptr;
}

CommandHandler BuiltinCommandHandler(const std::string& name) {
  if (name == "WaitDecor") return CompileWaitDecorCommand;
  if (name == "WaitSound") return CompileWaitSoundCommand;
  if (name == "Wait") return CompileWaitCommand;
  return nullptr;
}

TableAnswer LookUpCompilerTable(int table, const std::string& name) {
  FillTablesOnce();
  if (table < 0 || table >= kTableCount) return kNameAbsent;
  if (!g_tables[table].MayHold(name)) return kNameAbsent;
  const auto it = g_tables[table].handled.find(name);
  if (it == g_tables[table].handled.end()) return kNameAbsent;
  return it->second ? kNameHandled : kNameRefused;
}

const std::vector<std::string>& CompilerTableNames(int table) {
  FillTablesOnce();
  static const std::vector<std::string> kNone;
  return table >= 0 && table < kTableCount ? g_tables[table].order : kNone;
}

int ScriptCompiler::DispatchStatementIn(int table, const std::string& name, TextScanner& scanner,
                                        ScriptFunction& block, int line) {
  switch (LookUpCompilerTable(table, name)) {
    case kNameAbsent: return 1;
    case kNameRefused: ReportCompilerSyntaxError(kSourceCompilerTables, line);
    case kNameHandled: break;
  }
  const StatementHandler handler = FindStatementHandler(name);
  // Accepted by the tables but compiled by nobody: never pass over it.
  if (handler == nullptr) ReportCompilerInternalError(kSourceCompilerTables, line + 1);
  handler(*this, scanner, block);
  return 0;
}

int ScriptCompiler::DispatchCommandIn(int table, const CallArgs& call, ScriptFunction& block, int line) {
  switch (LookUpCompilerTable(table, call.Name())) {
    case kNameAbsent: return 1;
    case kNameRefused: ReportCompilerSyntaxError(kSourceCompilerTables, line);
    case kNameHandled: break;
  }
  const CommandHandler handler = FindCommandHandler(call.Name());
  if (handler == nullptr) ReportCompilerInternalError(kSourceCompilerTables, line + 1);
  handler(*this, call, block);
  return 0;
}

int ScriptCompiler::DispatchMotionStatement(const std::string& name, TextScanner& scanner, ScriptFunction& block) {
  return DispatchStatementIn(kMotionStatements, name, scanner, block, 1010);
}
int ScriptCompiler::DispatchMethodStatement(const std::string& name, TextScanner& scanner, ScriptFunction& block) {
  return DispatchStatementIn(kMethodStatements, name, scanner, block, 1020);
}
int ScriptCompiler::DispatchConstructorStatement(const std::string& name, TextScanner& scanner,
                                                 ScriptFunction& block) {
  return DispatchStatementIn(kConstructorStatements, name, scanner, block, 1030);
}
int ScriptCompiler::DispatchFunctionStatement(const std::string& name, TextScanner& scanner, ScriptFunction& block) {
  return DispatchStatementIn(kFunctionStatements, name, scanner, block, 1040);
}
int ScriptCompiler::DispatchMotionCommand(const CallArgs& call, ScriptFunction& block) {
  return DispatchCommandIn(kMotionCommands, call, block, 1050);
}
int ScriptCompiler::DispatchMethodCommand(const CallArgs& call, ScriptFunction& block) {
  return DispatchCommandIn(kMethodCommands, call, block, 1060);
}
int ScriptCompiler::DispatchConstructorCommand(const CallArgs& call, ScriptFunction& block) {
  return DispatchCommandIn(kConstructorCommands, call, block, 1070);
}

int ScriptCompiler::DispatchStatementForMode(int mode, const std::string& name, TextScanner& scanner,
                                             ScriptFunction& block) {
  switch (mode) {
    case kModeMotion:
    case kModeUnpass: return DispatchMotionStatement(name, scanner, block);
    case kModeMethod: return DispatchMethodStatement(name, scanner, block);
    case kModeConstructor: return DispatchConstructorStatement(name, scanner, block);
    case kModeFunction: return DispatchFunctionStatement(name, scanner, block);
    default: return 1;
  }
}

int ScriptCompiler::DispatchCommandForMode(int mode, const CallArgs& call, ScriptFunction& block) {
  switch (mode) {
    case kModeMotion:
    case kModeUnpass: return DispatchMotionCommand(call, block);
    case kModeMethod: return DispatchMethodCommand(call, block);
    case kModeConstructor: return DispatchConstructorCommand(call, block);
    default: return 1;
  }
}

int ScriptCompiler::ReportSyntaxError(int, int) { ReportCompilerSyntaxError(kSourceCompilerStatements, 9000); }

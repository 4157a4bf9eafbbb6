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

// Holds the names one dispatcher knows. A name is absent, present but refused, or present and
// handled, and the dispatchers act differently on each. A name that should be turned down with a
// syntax error must therefore be added with the handled mark off, since leaving it out makes the
// dispatcher return 1 and lets the caller try the word as something else.
struct NameTable {
  // Per name: kHandled when a handler is to compile it (else it is
  // refused), and for a keyword its number from 1 (its row in kKeywords).
  static constexpr uint8_t kHandled = 0x80;
  // One byte carries both facts. "return" is the third keyword, so its value is 0x83 where it is
  // accepted and 0x03 in the constructor table. Command names have keyword number 0.
  std::unordered_map<std::string, uint8_t> entries;
  // Keeps the order of first registration, which the hash map loses, for CompilerTableNames.
  // Refused names are in it too.
  std::vector<std::string> order;
  // For each first byte and for each last byte, the lengths of the names
  // that begin or end with it (bit 31 for 31 and longer): most words a body
  // starts with (a type name, a variable) are turned away here without
  // hashing them.
  uint32_t lengthsByFirst[256] = {};
  uint32_t lengthsByLast[256] = {};
  // The cap keeps the shift below 32, past which it would be undefined for a 32-bit value. Long
  // names share bit 31, which makes the filter coarser but not wrong, because the map still
  // decides.
  static uint32_t LengthBit(size_t length) { return 1u << (length < 31 ? length : 31); }
  void Add(const std::string& name, bool withHandler, uint8_t keyword = 0) {
    const uint8_t value = static_cast<uint8_t>((withHandler ? kHandled : 0) | keyword);
    auto [it, added] = entries.try_emplace(name, value);
    if (added) {
      order.push_back(name);
    } else {
      // Adding a name again replaces its value but keeps its place in the order, so the last
      // registration decides whether the name is handled.
      it->second = value;
    }
    if (!name.empty()) {
      lengthsByFirst[static_cast<unsigned char>(name.front())] |= LengthBit(name.size());
      lengthsByLast[static_cast<unsigned char>(name.back())] |= LengthBit(name.size());
    }
  }
  // May say yes for a name that is not held, but does not say no for one that is, because Add sets
  // both bits for each name it stores. In the statement tables "int" fails on its first byte, as
  // only "if" begins with 'i'. "case" passes there thanks to "call", then fails on its last byte:
  // the keywords ending in 'e' have 5, 7 or 8 letters.
  bool MayHold(const std::string& name) const {
    // An empty name has no first or last byte to test, so the map has to answer.
    if (name.empty()) return true;
    const uint32_t bit = LengthBit(name.size());
    return (lengthsByFirst[static_cast<unsigned char>(name.front())] & bit) != 0 &&
           (lengthsByLast[static_cast<unsigned char>(name.back())] & bit) != 0;
  }
  // The value of that name, or null.
  const uint8_t* Find(const std::string& name) const {
    if (!MayHold(name)) return nullptr;
    const auto it = entries.find(name);
    return it != entries.end() ? &it->second : nullptr;
  }
};

// Indexed by the table constants. The contents exist only after FillTablesOnce, so a new reader of
// these tables must call that first.
NameTable g_tables[kTableCount];
bool g_tablesFilled = false;

// A local static is built on the first call, so handlers can be installed even while other files'
// static objects are still being initialised.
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
// A row's position gives the keyword its number when the tables are filled, so rows can be
// reordered freely. A new row also needs a handler, built in or installed, or its first use ends
// in an internal error.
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

// These lists feed several tables at once. A name added here becomes handled in the motion, method
// and constructor tables, while one added to the decor, sound or further lists is handled in the
// first two and refused in constructors.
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

constexpr size_t kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];
static_assert(kKeywordCount < NameTable::kHandled, "keyword numbers share a byte with the handled mark");

// Raised whenever a statement handler is installed or removed: the handlers
// remembered for the keywords are good while it stays.
unsigned g_handlerGeneration = 1;
struct RememberedHandler {
  unsigned generation = 0;  // 0: none found yet
  StatementHandler handler = nullptr;
};
// One slot per keyword serves all four statement tables, since a keyword has the same number in
// each of them.
RememberedHandler g_keywordHandlers[kKeywordCount];

// The column picks which flag of each row applies to this table. Keywords with a false flag are
// added as well, so that "select" in a method body is reported as a syntax error and not tried as
// a type or a command.
void RegisterStatements(int table, bool KeywordRow::*column) {
  for (size_t i = 0; i < kKeywordCount; ++i) {
    g_tables[table].Add(kKeywords[i].name, kKeywords[i].*column, static_cast<uint8_t>(i + 1));
  }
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
  // The name is wrapped in a string because comparing two char pointers would compare addresses.
  // "CreateSnapshot" is the one creator refused here.
  for (const char* n : kCreators) t.Add(n, std::string(n) != "CreateSnapshot");
  t.Add("SoundLoad", true);
  t.Add("Trace", true);
  for (const char* n : kDecorOperations) {
    if (std::string(n) != "Blur") t.Add(n, false);
  }
  for (const char* n : kSoundCommands) {
    // Skipping "SoundLoad" is needed, not just tidy: adding it again with false would overwrite
    // the true value set above. The same holds for "Trace" below.
    if (std::string(n) != "SoundLoad") t.Add(n, false);
  }
  for (const char* n : kFurtherCommands) {
    if (std::string(n) != "Trace") t.Add(n, false);
  }
  t.Add("WaitDecor", false);
  t.Add("WaitSound", false);
  // These three names are in no other table, so the motion and method dispatchers answer 1 for
  // them, while here they are refused with a report.
  t.Add("LogTitle", false);
  t.Add("LogSentence", false);
  t.Add("LogVoice", false);
}

// Called at the start of each public lookup and of statement dispatch, so no separate start-up
// call is needed. Later calls return at once.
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

// Entries are installed in list order, so a later entry with the same name wins, and a null
// handler removes an earlier one.
void InstallStatementHandlers(std::initializer_list<StatementHandlerEntry> handlers) {
  for (const StatementHandlerEntry& e : handlers) InstallStatementHandler(e.name, e.handler);
}

void InstallCommandHandlers(std::initializer_list<CommandHandlerEntry> handlers) {
  for (const CommandHandlerEntry& e : handlers) InstallCommandHandler(e.name, e.handler);
}

// An installed handler hides the built-in one of the same name, and passing null brings the
// built-in one back. Installing does not add the name to a table: a handler for a word that no
// table holds is not reached by dispatch.
void InstallStatementHandler(const std::string& name, StatementHandler handler) {
  if (handler == nullptr) {
    StatementHandlers().erase(name);
  } else {
    StatementHandlers()[name] = handler;
  }
  // Must follow every change to the map, or DispatchStatementIn would go on calling a remembered
  // handler that has been replaced or removed.
  ++g_handlerGeneration;
}

// No generation is raised here because command handlers are not remembered; DispatchCommandIn
// looks them up for each command.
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

// Null for a name that is not a keyword. The map is built once, on the first call.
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

// Only the wait commands are built in. Other handled commands, such as "CreateNode", depend on an
// installed handler, and dispatching one without it is an internal error.
CommandHandler BuiltinCommandHandler(const std::string& name) {
  if (name == "WaitDecor") return CompileWaitDecorCommand;
  if (name == "WaitSound") return CompileWaitSoundCommand;
  if (name == "Wait") return CompileWaitCommand;
  return nullptr;
}

// A table number out of range gives the same answer as an unknown name.
TableAnswer LookUpCompilerTable(int table, const std::string& name) {
  FillTablesOnce();
  if (table < 0 || table >= kTableCount) return kNameAbsent;
  const uint8_t* value = g_tables[table].Find(name);
  if (value == nullptr) return kNameAbsent;
  return (*value & NameTable::kHandled) != 0 ? kNameHandled : kNameRefused;
}

// The empty list is static so that the returned reference stays valid for a table number out of
// range too.
const std::vector<std::string>& CompilerTableNames(int table) {
  FillTablesOnce();
  static const std::vector<std::string> kNone;
  return table >= 0 && table < kTableCount ? g_tables[table].order : kNone;
}

// Returns 0 when the statement was compiled and 1 when the name is not in the table. In the second
// case the scanner has not been touched, so ParseStatement can go on and try the word as a type.
// `line` is the number reported for a refused name, and `line` + 1 the one for a missing handler:
// 1010 and 1011 for motion.
int ScriptCompiler::DispatchStatementIn(int table, const std::string& name, TextScanner& scanner,
                                        ScriptFunction& block, int line) {
  FillTablesOnce();
  if (table < 0 || table >= kTableCount) return 1;
  const uint8_t* value = g_tables[table].Find(name);
  if (value == nullptr) return 1;
  if ((*value & NameTable::kHandled) == 0) ReportCompilerSyntaxError(kSourceCompilerTables, line);
  StatementHandler handler = nullptr;
  // Clearing the top bit leaves the row number: 0x83 gives 3, which is slot 2 of the remembered
  // handlers.
  const uint8_t keyword = *value & static_cast<uint8_t>(~NameTable::kHandled);
  if (keyword != 0) {
    // A keyword's handler is looked up once per installation.
    RememberedHandler& remembered = g_keywordHandlers[keyword - 1];
    // The counter starts at 1 and an unused slot holds 0, so the first use of a keyword always
    // looks its handler up. A null result is remembered as well, until the next installation.
    if (remembered.generation != g_handlerGeneration) {
      remembered.handler = FindStatementHandler(name);
      remembered.generation = g_handlerGeneration;
    }
    handler = remembered.handler;
  } else {
    handler = FindStatementHandler(name);
  }
  // Accepted by the tables but compiled by nobody: never pass over it.
  if (handler == nullptr) ReportCompilerInternalError(kSourceCompilerTables, line + 1);
  // ParseStatement has already stepped over the keyword, so the handler starts reading at the
  // token after it.
  handler(*this, scanner, block);
  return 0;
}

// Works on a call whose arguments and semicolon have already been read, so it needs no scanner.
// The result means the same as in DispatchStatementIn.
int ScriptCompiler::DispatchCommandIn(int table, const CallArgs& call, ScriptFunction& block, int line) {
  switch (LookUpCompilerTable(table, call.Name())) {
    case kNameAbsent: return 1;
    // The report does not return, which is why this case has no break.
    case kNameRefused: ReportCompilerSyntaxError(kSourceCompilerTables, line);
    case kNameHandled: break;
  }
  const CommandHandler handler = FindCommandHandler(call.Name());
  if (handler == nullptr) ReportCompilerInternalError(kSourceCompilerTables, line + 1);
  handler(*this, call, block);
  return 0;
}

// The base numbers of the seven dispatchers are ten apart, so the number in a report tells which
// table refused the name or lacked a handler.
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

// Unpass bodies share the motion tables. A mode without tables gives 1, the same answer as an
// unknown name.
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

// Function mode has no case because it has no command table; ParseStatement compiles such lines as
// expression statements before it gets this far.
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

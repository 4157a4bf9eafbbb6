#pragma once
// The compiler's own keyword statements and wait commands. The statement and
// command tables reach them by name (BuiltinStatementHandler,
// BuiltinCommandHandler); a handler installed under the same name replaces
// the built-in one.

#include <cstdint>

#include "script/vm/compiler/ScriptCompiler.h"

class TextScanner;
class ScriptFunction;

// Control flow.
void CompileIfStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileWhileStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileDoStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileForStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileBreakStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileContinueStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileSwitchStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileLabelStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);

// Calls, returns, program ends, operate, pass and unpass.
void CompileCallStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileFarCallStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileReturnStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileQuitStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileFinishStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileOperateStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompilePassStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileUnpassStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);

// Waits and ready.
void CompileWaitStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileWaitKeyStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileReadyStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);
void CompileWaitDecorCommand(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block);
void CompileWaitSoundCommand(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block);
void CompileWaitCommand(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block);

// select.
void CompileSelectStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block);

// Loop markers of a finished loop body: "pop" becomes the pop of the scopes
// of popLevel and above, the break and continue markers at index i become
// jumps by breakBase - i and continueBase - i.
void ResolveLoopMarkers(ScriptFunction& body, int32_t popLevel, int32_t breakBase, int32_t continueBase);
// "Sintax Error" when the block still holds a break or continue marker (a
// switch case or a select choice, which take them for themselves).
void RejectLoopMarkers(const ScriptFunction& block, int sourceFileId, int line);

// The decor and sound action codes of the wait commands by name; 0 for a
// name outside the table.
int32_t DecorWaitActionCode(const std::string& name);
int32_t SoundWaitActionCode(const std::string& name);

#pragma once
// The small commands of the script library: System (an order to the
// screen), Draw (end the pass so the frame is drawn), TextAdd and
// TextClear, Trace (accepted and ignored), FlipDirection, Focus and the
// three control-group commands. Each appends exactly one entry, or none
// for Trace, and nothing while only checking.

class CallArgs;
class ScriptCompiler;
class ScriptFunction;

void CompileSystemCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileDrawCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileTextAddCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileTextClearCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileTraceCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileFlipDirectionCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileFocusCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSetControlGroupCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompilePushControlGroupCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompilePopControlGroupCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

// Installs the handlers above (called by InstallObjectCommandHandlers).
void InstallSystemCommandHandlers();

#pragma once
// The compile-time handlers of the thirty-one object commands that move,
// scale, turn, fade, colour, blur, transform, delete, rename and address
// decors. Each reads its named arguments, checks its keywords ("Sintax
// Error" with the handlers' source id and a line per check) and appends one
// entry; in check-only mode it appends nothing.

class CallArgs;
class ScriptCompiler;
class ScriptFunction;

// Installs the thirty-one handlers into the compiler's command maps and
// registers the opacity operation for the controls' fades. The game's
// start-up, the developer tool's script commands and the tests call it
// before compiling; calling it again changes nothing.
void InstallObjectCommandHandlers();

// The handlers by name (tests call them through the compiler).
void CompileEnterCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileExitCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileDeleteCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileMoveCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileZoomCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileRotateCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileRotateDirectiveCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileOpaqueCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileShakeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileMoveShakeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileMoveHermiteCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileMoveBezierCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileMoveBSplineCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileMoveHomingCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileColorCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileTempoCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSetHitModeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSetDepthCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSetBlendCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSetSamplingCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSetFlipCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSetOriginCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileRenameCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileRequestCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileLockCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileUnlockCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileTransformCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileTransitCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileUniversalTransitCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileMapTransformCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileBlurCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

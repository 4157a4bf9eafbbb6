#pragma once
// The Create commands of the drawn decors (and the image decor's SetSource
// and SetChip commands): image, animation, movie, number,
// mask, snapshot and copy; colour, buffer, line, window, outline, frame and
// effect (the balloon's lives beside it). Each takes the common parameters of the command library's Create
// sequence, builds its prototype and ends with FinishCreate2D.

class CallArgs;
class ScriptCompiler;
class ScriptFunction;

void CompileCreateImageCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateAnimationCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateAnimationExCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateAnimationEx2Command(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateMovieCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateNumberCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateMaskCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateSnapshotCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateCopyCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateColorCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateBufferCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateLineCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateWindowCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateOutlineCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateFrameCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateEffectCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

// The image decor's two picture commands: SetSource appends the rectangle
// {x, y, x + w, y + h}, SetChip the cell (x, y), each addressed to "to".
void CompileSetSourceCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSetChipCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

// Installs the eighteen handlers above and, through
// InstallBalloonCommandHandlers, the balloon's CreateBalloon into the compiler's command maps (the
// object handlers of the command library too, so one call readies a
// compiler for every 2D kind). Calling it again changes nothing.
void InstallDecorCommandHandlers();

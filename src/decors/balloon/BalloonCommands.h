#pragma once
// CreateBalloon: the Create command of the speech balloon. Beside the
// common 2D parameters it takes the balloon's own (size, shape, tail, seed,
// rim and body, padding, text entry) and those of its embedded text, most
// of them CreateText's with a "text_" prefix.

class CallArgs;
class ScriptCompiler;
class ScriptFunction;

void CompileCreateBalloonCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

// Installs CreateBalloon into the command maps (the entry listing shows
// the balloon's own settings through BalloonDecor::DescribeConstruction).
// Called by InstallDecorCommandHandlers; calling it again changes nothing.
void InstallBalloonCommandHandlers();

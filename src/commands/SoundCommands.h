#pragma once
// The twelve Sound commands: each appends a sound-command node carrying one
// sound operation and the pattern of the channels it applies to
// (SoundUnsync a node of its own). With no sound device they compile to
// nothing, so scripts run silently.

class CallArgs;
class ScriptCompiler;
class ScriptFunction;

// Source-file id of the Sound handlers' "Sintax Error" reports.
enum : int { kSourceSoundCommands = 20511 };

void CompileSoundLoadCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSoundPlayCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSoundSyncPlayCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSoundUnsyncCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSoundStopCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSoundClearCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSoundPauseCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSoundResumeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSoundVolumeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSoundPanCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSoundFrequencyCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileSoundFlowCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

// Installs the twelve handlers (called by InstallObjectCommandHandlers).
void InstallSoundCommandHandlers();

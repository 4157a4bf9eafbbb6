#pragma once
// The text area's part of the script command library and of the lower
// areas' factories: the Edit control's text child and the Create commands
// of the text decors (CreateText, CreateDynamicText).

class CallArgs;
class ScriptCompiler;
class ScriptFunction;

void CompileCreateTextCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateDynamicTextCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

// Registers the Edit control's text-child factory and installs the text
// decors' Create commands into the command maps. The program, sorvane-dev
// and the tests call it; calling it again changes nothing.
void InstallTextCommandHandlers();

/*
 * Compiles the small general commands into instructions or target operations. Each handler parses
 * its parameters first and leaves before allocating when the compiler is only checking, so
 * argument checks run in both modes. Commands that act on decors go through AppendTargetOperation
 * with a path, while the rest append a node of their own. The table at the end binds script names
 * to handlers.
 */
#include "commands/SystemCommands.h"

#include <string>

#include "script/vm/DecorOperations.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/compiler/ScriptCompiler.h"

void CompileSystemCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CommandValue order;
  compiler.ParseNamedParams(call, {Param<kParamCommand>("order", order)});
  // The test comes after parsing on purpose: returning earlier would skip the parameter checks,
  // and returning later would add a node during a checking pass.
  if (compiler.CheckOnly()) return;
  block.AppendInstruction(new SystemOrderNode(order));
}

void CompileDrawCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  compiler.ParseNamedParams(call, {});
  if (compiler.CheckOnly()) return;
  block.AppendInstruction(new DrawNode());
}

void CompileTextAddCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to, text, id;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamString>("text", text),
                                   Param<kParamString>("id", id)});
  if (compiler.CheckOnly()) return;
  // The path text and the operation are handed over separately; this handler does not resolve the
  // path or delete the operation.
  block.AppendTargetOperation(to, new TextAddOperation(text, id));
}

void CompileTextClearCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new TextClearOperation());
}

void CompileTraceCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction&) {
  // Accepted so that scripts may keep their traces; the values are checked
  // and nothing is kept.
  std::string text, sound = "None";
  // Parsing is the whole work here. The block parameter is unnamed because nothing is appended in
  // either mode, so removing this call would also drop the argument checks.
  compiler.ParseNamedParams(call, {Param<kParamString>("text", text), Param<kParamString>("sound", sound)});
}

void CompileFlipDirectionCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  // Omitting target leaves it as ".", and an omitted flip flag counts as false.
  std::string to, target = ".";
  bool flipH = false, flipV = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamString>("target", target),
                                   Param<kParamBool>("flip_h", flipH), Param<kParamBool>("flip_v", flipV)});
  if (compiler.CheckOnly()) return;
  // The 2 is fixed at this point; no script parameter reaches it.
  block.AppendTargetOperation(to, new FlipDirectionOperation(target, 2, flipH, flipV));
}

void CompileFocusCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to)});
  if (compiler.CheckOnly()) return;
  // Focus keeps its path inside the node, unlike the text commands, which pass theirs to
  // AppendTargetOperation.
  block.AppendInstruction(new FocusNode(to));
}

void CompileSetControlGroupCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string group;
  compiler.ParseNamedParams(call, {Param<kParamString>("group", group)});
  if (compiler.CheckOnly()) return;
  block.AppendInstruction(new SetControlGroupNode(group));
}

void CompilePushControlGroupCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string group;
  compiler.ParseNamedParams(call, {Param<kParamString>("group", group)});
  if (compiler.CheckOnly()) return;
  block.AppendInstruction(new PushControlGroupNode(group));
}

void CompilePopControlGroupCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  // Pop names no group, and nothing at compile time pairs it with a push; each call simply yields
  // its own node.
  compiler.ParseNamedParams(call, {});
  if (compiler.CheckOnly()) return;
  block.AppendInstruction(new PopControlGroupNode());
}

void InstallSystemCommandHandlers() {
  // A handler can be reached by script name only through an entry in this table.
  InstallCommandHandlers({
      {"System", CompileSystemCommand},
      {"Draw", CompileDrawCommand},
      {"TextAdd", CompileTextAddCommand},
      {"TextClear", CompileTextClearCommand},
      {"Trace", CompileTraceCommand},
      {"FlipDirection", CompileFlipDirectionCommand},
      {"Focus", CompileFocusCommand},
      {"SetControlGroup", CompileSetControlGroupCommand},
      {"PushControlGroup", CompilePushControlGroupCommand},
      {"PopControlGroup", CompilePopControlGroupCommand},
  });
}

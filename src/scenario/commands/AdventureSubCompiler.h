#pragma once
// The compiler of the adventure sub-script ("SVGeneral/Script/
// AdventureSub.txt"): the object script compiler with two commands of its
// own, LogBorder (a border line in the backlog) and WaitVoice (wait for the
// voices and the decor to finish, then for a key). Its tables are its own:
// the commands never enter the command map every screen's compiler shares.
// In constructors both names are known but refused; in function bodies a
// command is an expression statement, which the base compiler refuses.

#include "script/vm/compiler/ScriptCompiler.h"

class AdventureSubCompiler : public ScriptCompiler {
 public:
  // The screens' owner mode.
  static constexpr int kOwnerMode = 500;

  AdventureSubCompiler(ScriptContext* ownerContext, ScriptNameResolver* ownerNames)
      : ScriptCompiler(ownerContext, ownerNames, kOwnerMode) {}

  int DispatchMotionStatement(const std::string& name, TextScanner& scanner, ScriptFunction& block) override;
  int DispatchMethodStatement(const std::string& name, TextScanner& scanner, ScriptFunction& block) override;
  int DispatchConstructorStatement(const std::string& name, TextScanner& scanner, ScriptFunction& block) override;
  // Falls to the base's method statements, not its function statements.
  int DispatchFunctionStatement(const std::string& name, TextScanner& scanner, ScriptFunction& block) override;
  int DispatchMotionCommand(const CallArgs& call, ScriptFunction& block) override;
  int DispatchMethodCommand(const CallArgs& call, ScriptFunction& block) override;
  int DispatchConstructorCommand(const CallArgs& call, ScriptFunction& block) override;
  // A command with computed arguments runs through this compiler too, so
  // that LogBorder and WaitVoice stay known when they are compiled again.
  DeferredCompilerMaker DeferredMaker() const override;

  // The two commands.
  static void LogBorder(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
  static void WaitVoice(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

  // How many times the process-wide tables were filled (once).
  static int TableFillCount();
};

#pragma once
// The variables the game's first screen offers to gallery conditions: the
// share and play variables of "SVSystem/Data.txt", copied into a script
// context when the tables hand them over. The subcommands that load a
// game's tables give it to SystemTables::Load.

#include "game/base/SystemTables.h"
#include "script/values/ExpressionEval.h"

class TableVariables : public TableDataReceiver {
 public:
  explicit TableVariables(SimpleScriptContext& context) : context_(context) {}
  void TakeVariableDefinitions(SystemTables& tables) override {
    for (const VariableTable* table : {&tables.ShareVariableDefinitions(), &tables.PlayVariableDefinitions()}) {
      for (const auto& [name, variable] : table->Items()) context_.Set(name, variable);
    }
  }

 private:
  SimpleScriptContext& context_;
};

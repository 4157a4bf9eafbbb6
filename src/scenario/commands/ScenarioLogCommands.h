#pragma once
// The scenario commands that write into the backlog outside messages and
// choose the message window's picture.

#include "script/values/CommandValue.h"

class ScriptFunction;
class ScenarioParseContext;

void ScenarioLogTitle(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioLogText(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioLogBorder(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioMessageBack(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);

#pragma once
// The scenario commands that steer the story: jumps, conditions, the end of
// the scenario, expressions, calls into object scripts, inclusion of other
// scenario files, orders to the adventure screen and the clearing of the
// stage.

#include "script/values/CommandValue.h"

class CrlfScanner;
class ScriptFunction;
class ScenarioParseContext;

void ScenarioJump(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
// A block command: reads only its own line.
void ScenarioIf(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                ScriptFunction& unit);
void ScenarioFinish(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioOperate(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioQzr(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioFarCall(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioTrace(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioDisableControl(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioEnableControl(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioBreakShortSkip(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioClear(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);

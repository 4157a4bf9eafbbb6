#pragma once
// The select block: one "-case" line per choice (its label "to" and its
// "text"), compiled into the choice set-up, the choice wait and one short
// branch per case that marks the case taken and jumps to its label.

#include "script/values/CommandValue.h"

class CrlfScanner;
class ScriptFunction;
class ScenarioParseContext;

void ScenarioSelectBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                         ScriptFunction& unit);

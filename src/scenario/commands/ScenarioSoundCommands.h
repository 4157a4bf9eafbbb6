#pragma once
// The scenario's music and sound-effect commands. Music channels are named
// "BGM%d", effect channels "SE%d"; "BGM*" and "SE*" match all of a kind.
// Without usable sound every command still checks its parameters but adds
// nothing to the program.

#include "script/values/CommandValue.h"

class ScriptFunction;
class ScenarioParseContext;

void ScenarioBgm(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioSe(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioBgmVolume(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioSeVolume(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioBgmStop(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioSeStop(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);

// The sound node keeps the piece it replaces on channel ch + this while
// the two cross-fade, so a channel number above INT32_MAX - this is refused.
constexpr int32_t kCrossFadeChannelOffset = 10000;

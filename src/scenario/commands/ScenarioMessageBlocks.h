#pragma once
// The story's text blocks: message (the message window, with speakers,
// voices, face, name plate and log name), text (free text on the stage) and
// balloon (a speech balloon). Each checks every name and file, reads its
// body and becomes one page of its own.

#include "script/values/CommandValue.h"

class CrlfScanner;
class ScriptFunction;
class ScenarioParseContext;

void ScenarioMessageBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                          ScriptFunction& unit);
void ScenarioTextBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                       ScriptFunction& unit);
void ScenarioBalloonBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                          ScriptFunction& unit);

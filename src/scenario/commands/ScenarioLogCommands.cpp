/*
 * Compiles the backlog commands and the choice of the message window's picture. Each handler binds
 * its keys, checks a given name against the scenario's definition tables where it has one, and
 * appends a single node. An unknown name therefore stops the compile instead of reaching the
 * running story. None of them opens or closes a page.
 */
#include "scenario/commands/ScenarioLogCommands.h"

#include "scenario/ScenarioDefinitions.h"
#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParameters.h"
#include "scenario/ScenarioParseContext.h"
#include "script/vm/ProgramModule.h"

namespace {

using namespace handler_line;

}  // namespace

void ScenarioLogTitle(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string id;
  BindCommandParameters(context, command, {Key<kScenarioString>("id", id)});
  // An empty id gets no exemption here, unlike in the other commands: it has to be found among the
  // episodes too.
  if (!context.Tables().HasEpisode(id)) ScenarioSyntaxError(kSourceScenarioHandlers, kLogTitleUnknown);
  unit.AppendInstruction(new LogTitleNode(id));
}

void ScenarioLogText(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string id, text;
  BindCommandParameters(context, command, {Key<kScenarioString>("id", id), Key<kScenarioString>("text", text)});
  // An empty id means a line without a speaker and skips the look-up; the text itself is taken as
  // it is.
  if (!id.empty() && !context.Tables().HasChar(id)) ScenarioSyntaxError(kSourceScenarioHandlers, kLogTextUnknown);
  unit.AppendInstruction(new LogTextNode(id, text));
}

void ScenarioLogBorder(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  BindCommandParameters(context, command, {});
  unit.AppendInstruction(new LogBorderNode());
}

void ScenarioMessageBack(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string image;
  BindCommandParameters(context, command, {Key<kScenarioString>("image", image)});
  // An empty image is passed on without a look-up, so leaving the key out is valid.
  if (!image.empty() && !context.Tables().HasMessageBack(image)) {
    ScenarioSyntaxError(kSourceScenarioHandlers, kMessageBackUnknown);
  }
  unit.AppendInstruction(new MessageBackNode(image));
}

// The message log entries that do not come from a message.

#include "gamedata/base/MessageLog.h"
#include "gamedata/base/PlayData.h"
#include "scenario/nodes/NodeExecutors.h"
#include "scenario/nodes/NodeSteps.h"
#include "script/vm/ScriptHost.h"

// Writes scene headings, lines and borders into the message log of the live play data, without
// showing anything on the stage. The two Execute methods at the end take the script host directly
// and do not pass through the scenario dispatcher.
void ExecuteLogTitleNode(const LogTitleNode& node) { GetPlayData().Log.AddSceneHeading(node.Id()); }

void ExecuteLogTextNode(const LogTextNode& node) {
  MessageLog& log = GetPlayData().Log;
  // Without an id the text becomes a plain line.
  if (node.Id().empty()) {
    log.AddTextLine(node.Text());
  } else {
    log.AddMessage(node.Id(), "Default", node.Text(), 0, std::string());
  }
}

void ExecuteLogBorderNode() { GetPlayData().Log.AddBorder(); }

void ExecuteLogNode(const LogNode& node) {
  // Code 101 is the one accepted here; another value stops the program before the log is touched.
  if (node.Code() != 101) NodeInternalError(kSourceLogNode, 46);
  GetPlayData().Log.AddBorder();
}

void LogNode::Execute(ScriptHost& host) {
  (void)host;
  ExecuteLogNode(*this);
}

void WaitVoiceNode::Execute(ScriptHost& host) { ExecuteWaitVoiceNode(host.GetSoundManager()); }

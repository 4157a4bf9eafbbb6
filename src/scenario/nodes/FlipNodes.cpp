// Flip begin and end around the instant picture commands, delete, the two
// clears, and the call of an adventure sub-script block.

#include <vector>

#include "commands/EnterExit.h"
#include "commands/TreeOperations.h"
#include "decor/Decor.h"
#include "gamedata/settings/GameConfig.h"
#include "scenario/ScenarioParseContext.h"
#include "scenario/nodes/NodeExecutors.h"
#include "scenario/nodes/NodeHost.h"
#include "scenario/nodes/NodeSteps.h"
#include "script/vm/ProgramModule.h"

namespace {

// Runs the nodes that change the scene as a whole, and picks the executor of a scenario node by
// its class id. Flip begin and flip end ask the same question, so neither calls its block while
// the player skips or effects are off. A delete is queued on the work page and runs after the
// node, whereas clearing the space changes the tree during the call. Flips, the general clear and
// sub-script calls are handed to script blocks through the host.
bool FlipsShown(NodeHost& host) { return !host.IsSkipping() && GetGameConfig().IsADVEffect(); }

}  // namespace

void ExecuteFlipBeginNode(NodeHost& host) {
  if (FlipsShown(host)) host.CallBlock(Path(kAdventureSubScript), CommandValue("FlipBegin"));
}

void ExecuteFlipEndNode(const FlipEndNode& node, NodeHost& host) {
  if (!FlipsShown(host)) {
    // The new scene is drawn in the next frame, without a transition.
    host.YieldFrame();
    return;
  }
  // At action speed 10 the factor is 0, so a flip of 500 is passed on with time 0; at other speeds
  // it keeps its 500.
  const double factor = GetGameConfig().ActionSpeed() == 10.0f ? 0.0 : 1.0;
  CommandValue command("FlipEnd");
  command.AddInt("time", static_cast<int32_t>(node.Time() * factor));
  command.AddString("effect", node.Effect());
  command.AddString("step", NodeCurveName(node.Curve()));
  host.CallBlock(Path(kAdventureSubScript), command);
}

void ExecuteDeleteNode(const DeleteNode& node, NodeHost& host) {
  const std::string path = "Space/" + node.Name();
  // Beginning a page empties it, so whatever the node wants to run has to go onto this one page.
  ScriptFunction* page = host.BeginWorkPage();
  if (node.Time() > 0) {
    // The empty name means that nothing takes the child's place, so it fades away over the given
    // time.
    page->AppendTargetOperation(path, new EffectSwapOperation("", static_cast<uint32_t>(node.Time()), node.Curve()));
  } else {
    // With no time to fade, the child is removed by an instruction, still when the page runs and
    // not here.
    page->AppendInstruction(new DeleteOperation(path));
  }
}

void ExecuteClearSpaceNode(const ClearSpaceNode& node, NodeHost& host) {
  Decor* space = host.Root().FindChild("Space");
  // The layer must already have its "Space" child; without it the program stops.
  if (space == nullptr) NodeInternalError(kSourceClearSpaceNode, 18);
  // By name; the walk takes the names first, since removing changes the map.
  std::vector<std::string> names;
  for (const auto& [name, child] : space->ChildrenByName()) {
    const int32_t type = child->GetTypeId();
    // Children of other types stay in the space.
    if (type == 1005 || type == 1006) names.push_back(name);
  }
  for (const std::string& name : names) {
    Decor* child = space->FindChild(name);
    // The name is looked up afresh instead of keeping a pointer from the first walk, so a child
    // that is gone by now is skipped.
    if (child == nullptr) continue;
    if (node.Time() == 0) {
      space->RemoveChild(child);
    } else {
      // The fade is applied directly to the child, without the work page, so several children can
      // start fading within the same node.
      EffectSwapOperation fade("", static_cast<uint32_t>(node.Time()), node.Curve());
      child->ApplyOperation(fade);
    }
  }
}

void ExecuteClearNode(NodeHost& host) {
  CommandValue command("Clear");
  // The block is told about skipping and decides itself what to do with it.
  command.AddBool("skip", host.IsSkipping());
  host.CallBlock(Path(kAdventureSubScript), command);
}

// The record names its own script file here, while the other calls in this file go to the
// adventure sub-script.
void ExecuteUiCallNode(const UiCallNode& node, NodeHost& host) { host.CallBlock(node.File(), node.Command()); }

// The casts below are unchecked, so a class id must belong to the very type it is cast to. A new
// node type needs its id and its cast added together.
bool ExecuteScenarioNode(const AdvNode& node, NodeHost& host) {
  switch (node.ClassId()) {
    case kFlipBeginNodeId:
      ExecuteFlipBeginNode(host);
      return true;
    case kFlipEndNodeId:
      ExecuteFlipEndNode(static_cast<const FlipEndNode&>(node), host);
      return true;
    case kDeleteNodeId:
      ExecuteDeleteNode(static_cast<const DeleteNode&>(node), host);
      return true;
    case kClearSpaceNodeId:
      ExecuteClearSpaceNode(static_cast<const ClearSpaceNode&>(node), host);
      return true;
    case kClearNodeId:
      ExecuteClearNode(host);
      return true;
    case kUiCallNodeId:
      ExecuteUiCallNode(static_cast<const UiCallNode&>(node), host);
      return true;
    case kBackNodeId:
      ExecuteBackNode(static_cast<const BackNode&>(node), host);
      return true;
    case kActionBackNodeId:
      ExecuteActionBackNode(static_cast<const ActionBackNode&>(node), host);
      return true;
    // Characters and sprites share one record type and one executor; the flag made from the class
    // id tells them apart.
    case kCharNodeId:
    case kSpriteNodeId:
      ExecuteFigureNode(static_cast<const FigureNode&>(node), node.ClassId() == kCharNodeId, host);
      return true;
    case kActionCharNodeId:
    case kActionSpriteNodeId:
      ExecuteActionFigureNode(static_cast<const ActionFigureNode&>(node), node.ClassId() == kActionCharNodeId,
                              host);
      return true;
    case kSelectItemNodeId:
      ExecuteSelectItemNode(static_cast<const SelectItemNode&>(node), host);
      return true;
    case kSystemMarkNodeId:
      ExecuteSystemMarkNode(static_cast<const SystemMarkNode&>(node));
      return true;
    case kSoundNodeId:
      // The sound executor gets the manager alone, which may be null, and does not see the rest of
      // the host.
      ExecuteSoundNode(static_cast<const SoundNode&>(node), host.Sounds());
      return true;
    case kLogTitleNodeId:
      ExecuteLogTitleNode(static_cast<const LogTitleNode&>(node));
      return true;
    case kLogTextNodeId:
      ExecuteLogTextNode(static_cast<const LogTextNode&>(node));
      return true;
    case kLogBorderNodeId:
      ExecuteLogBorderNode();
      return true;
    case kMessageNodeId:
      ExecuteMessageNode(static_cast<const MessageNode&>(node), host);
      return true;
    case kTextNodeId:
      ExecuteTextNode(static_cast<const TextNode&>(node), host);
      return true;
    case kFaceNodeId:
      ExecuteFaceNode(static_cast<const FaceNode&>(node), host);
      return true;
    case kMessageBackNodeId:
      ExecuteMessageBackNode(static_cast<const MessageBackNode&>(node), host);
      return true;
    case kBalloonNodeId:
      ExecuteBalloonNode(static_cast<const BalloonNode&>(node), host);
      return true;
    default:
      // An id without a case leaves the host untouched, and the result lets the caller handle the
      // node itself.
      return false;
  }
}

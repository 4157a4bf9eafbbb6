#pragma once
// The executors of the scenario nodes: what running each record does on
// the layer that runs the scenario (a NodeHost). ExecuteScenarioNode
// dispatches by class id; each executor can also be called on its own.

#include "scenario/ScenarioNodes.h"

class NodeHost;
class SoundManager;

// Runs the node's executor; false for a node without one (the page
// markers, which the layer reports itself).
bool ExecuteScenarioNode(const AdvNode& node, NodeHost& host);

// Backgrounds.
void ExecuteBackNode(const BackNode& node, NodeHost& host);
void ExecuteActionBackNode(const ActionBackNode& node, NodeHost& host);
// Characters and sprites, at once and fading.
void ExecuteFigureNode(const FigureNode& node, bool isChar, NodeHost& host);
void ExecuteActionFigureNode(const ActionFigureNode& node, bool isChar, NodeHost& host);
// Flips, deletes and clears.
void ExecuteFlipBeginNode(NodeHost& host);
void ExecuteFlipEndNode(const FlipEndNode& node, NodeHost& host);
void ExecuteDeleteNode(const DeleteNode& node, NodeHost& host);
void ExecuteClearSpaceNode(const ClearSpaceNode& node, NodeHost& host);
void ExecuteClearNode(NodeHost& host);
// A block of the adventure sub-script with a command value.
void ExecuteUiCallNode(const UiCallNode& node, NodeHost& host);
// Choices: one "CSelectItem" object per case at x 400 and the y of
// SelectItemY, each told whether the case was taken before; the mark of a
// case taken.
int32_t SelectItemY(int32_t count, int32_t index);
void ExecuteSelectItemNode(const SelectItemNode& node, NodeHost& host);
void ExecuteSystemMarkNode(const SystemMarkNode& node);
// Music and sound effects; the voices silenced after a message unless
// they are to continue. Both do nothing more without a sound manager.
void ExecuteSoundNode(const SoundNode& node, SoundManager* sounds);
void ExecuteWaitVoiceNode(SoundManager* sounds);
// The message window, free texts, faces and the window's picture; the
// balloon.
void ExecuteMessageNode(const MessageNode& node, NodeHost& host);
void ExecuteTextNode(const TextNode& node, NodeHost& host);
void ExecuteFaceNode(const FaceNode& node, NodeHost& host);
void ExecuteMessageBackNode(const MessageBackNode& node, NodeHost& host);
void ExecuteBalloonNode(const BalloonNode& node, NodeHost& host);
// The x of a balloon placed beside a speaker standing at speakerX: left of
// the middle it starts at the speaker (100 further left when it is 200 or
// wider), else it ends there (100 further right when wide); kept on the
// 800-pixel stage.
int32_t AutoBalloonX(double speakerX, int32_t width);
// The live play data's message log.
void ExecuteLogTitleNode(const LogTitleNode& node);
void ExecuteLogTextNode(const LogTextNode& node);
void ExecuteLogBorderNode();
void ExecuteLogNode(const LogNode& node);

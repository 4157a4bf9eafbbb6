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

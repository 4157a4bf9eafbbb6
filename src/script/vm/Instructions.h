#pragma once
// The abstract bases of the script machine's instructions: script nodes
// (run against their host), control nodes (run against the thread), decor
// operations (applied to decors), blocking nodes (waits the host runs as a
// clone) and the compile-time loop marker. The root Instruction lives in the
// core library because the sound operations derive from it too.

#include <cstdint>

#include "core/Instruction.h"

class ScriptHost;
class ScriptThread;
class DecorObject;

// Categories: how a host runs an entry with an empty target.
enum : int32_t {
  kCategoryLoopMarker = 1,
  kCategoryInstantOperation = 2,
  kCategoryFirstOperation = 2,
  kCategoryTimedOperation = 6,
  kCategoryImageOperation = 11,
  kCategoryTextOperation = 16,
  kCategoryLastDecorOperation = 16,
  kCategoryFirstSound = 17,
  kCategoryLastSound = 20,
  kCategoryBlocking = 23,
  kCategoryScript = 24,
  kCategoryControl = 25,
  kCategoryScenarioA = 32,
  kCategoryScenarioB = 33,
};

// Operation kinds (also the actions of the decor waits).
enum : int32_t {
  kOperationAny = 1,
  kOperationMove = 2,
  kOperationZoom = 3,
  kOperationRotate = 4,
  kOperationOpacity = 5,
  kOperationEffect = 6,
  kOperationTempo = 7,
};

// Class ids of the script machine's own classes.
enum : uint32_t {
  kLoopMarkerId = 1,
  kWaitNodeId = 10000,
  kJumpNodeId = 10004,
  kReturnNodeId = 10005,
  kLabelNodeId = 10006,
  kDrawNodeId = 30004,
  kWaitDecorNodeId = 30005,
  kWaitSoundNodeId = 30006,
  kWaitKeyNodeId = 30007,
  kWaitTimeNodeId = 30008,
  kConditionalJumpNodeId = 30009,
  kSelectNodeId = 30010,
  kSwitchCaseNodeId = 30011,
  kRequestNodeId = 30012,
  kSystemOrderNodeId = 30013,
  kSoundCommandNodeId = 30014,
  kOperateNodeId = 30015,
  kSoundUnsyncNodeId = 30017,
  kIgnoredScriptNodeA = 30019,
  kIgnoredScriptNodeB = 30020,
  kDeferredCommandNodeId = 30021,
  kScopeNodeId = 30022,
  kDeclarationNodeId = 30023,
  kCallNodeId = 30024,
  kFarCallNodeId = 30025,
  kWaitExprNodeId = 30026,
  kReturnValueNodeId = 30027,
  kMarkBeginNodeId = 30028,
  kMarkEndNodeId = 30029,
  kQuitNodeId = 30030,
  kFinishNodeId = 30031,
  kReadyBeginNodeId = 30032,
  kReadyEndNodeId = 30033,
  kFocusNodeId = 30035,
  kLabelJumpNodeId = 30036,
  kLabelBranchNodeId = 30038,
  kSetControlGroupNodeId = 30039,
  kPushControlGroupNodeId = 30040,
  kPopControlGroupNodeId = 30041,
  kMarkNextNodeId = 30044,
  kSetHitModeOperationId = 40014,
  kLockOperationId = 40017,
  kUnlockOperationId = 40018,
  kSetDepthOperationId = 40021,
  kSetBlendOperationId = 40025,
  kSetSamplingOperationId = 40026,
  kSetFlipOperationId = 40027,
  kShakeOperationId = 40030,
  kFlipDirectionOperationId = 50015,
  kTextAddOperationId = 50020,
  kTextClearOperationId = 50021,
};

// Whether a category is one of the decor or sound operation families.
inline bool IsOperationCategory(int32_t category) {
  return category >= kCategoryFirstOperation && category <= kCategoryLastSound;
}

// A statement that acts on its host.
class ScriptNode : public Instruction {
 public:
  int32_t Category() const final { return kCategoryScript; }
  virtual void Execute(ScriptHost& host) = 0;
};

// A statement that acts on the executing thread only.
class ControlNode : public Instruction {
 public:
  int32_t Category() const final { return kCategoryControl; }
  virtual void Execute(ScriptThread& thread) = 0;
};

// An operation applied to a decor (categories 2 to 16).
class NodeOperation : public Instruction {
 public:
  // Reports the operation's kind to the target's script host, so that a
  // running wait can look again.
  virtual void Apply(DecorObject& target);
  virtual int32_t OperationKind() const = 0;
};

// A node the thread waits on. The host never runs the node of a program:
// it runs a clone, which it owns and deletes when the wait ends.
class BlockingNode : public Instruction {
 public:
  Instruction* Clone() const final { return CloneBlocking(); }
  int32_t Category() const final { return kCategoryBlocking; }
  virtual void Begin(ScriptHost& host) = 0;
  virtual void End() = 0;
  virtual void Update(int32_t ms) = 0;
  virtual void OnOperationApplied(int32_t kind) { (void)kind; }
  virtual BlockingNode* CloneBlocking() const = 0;
};

// Placeholder for break, continue and a loop's scope pop while the loop is
// being compiled; the compiler replaces every marker when it closes the
// loop, so a finished program holds none.
class LoopMarkerNode : public Instruction {
 public:
  // The level a scope pop pops to is the loop's, known when it closes.
  enum Kind : int32_t { kBreak = 1, kContinue = 2, kScopePop = 3 };
  explicit LoopMarkerNode(int32_t kind) : kind_(kind) {}
  Instruction* Clone() const override { return new LoopMarkerNode(*this); }
  int32_t Category() const override { return kCategoryLoopMarker; }
  uint32_t ClassId() const override { return kLoopMarkerId; }
  int32_t MarkerKind() const { return kind_; }

 private:
  int32_t kind_;
};

// Source-file ids of the script machine's reports.
enum : int {
  kSourceProgramModule = 20501,
  kSourceScriptThread = 20503,
  kSourceScriptNodes = 20502,
  kSourceWaitNodes = 20505,
  kSourceDecorOperations = 20514,
  kSourceScriptRunner = 20504,
  kSourceHeadlessHost = 20590,
};

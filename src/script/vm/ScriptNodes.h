/*
 * Defines the instructions that a script unit is built from: small objects that take their
 * operands when compiled and act when Execute is called. Control nodes receive the ScriptThread
 * and change its position or waiting time; script nodes receive the ScriptHost and reach
 * variables, sound, focus and the thread through it. Flow is expressed either by numeric offsets,
 * fixed in the node, or by label names that JumpToLabel looks up at run time. Nodes that compute
 * something keep the expression and evaluate it at each run, so one node can serve many passes. A
 * new node type needs its own ClassId and a Clone that leaves both copies independently deletable.
 */
#pragma once
// The script and control nodes of the script machine. Every class has a
// copy constructor; Clone copies all fields, expressions sharing their
// trees, operations cloned. Blocking nodes are in WaitNodes.h.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Path.h"
#include "core/PooledName.h"
#include "script/values/CommandValue.h"
#include "script/values/Expression.h"
#include "script/values/NamedArguments.h"
#include "script/vm/Instructions.h"
#include "script/vm/ScriptHost.h"

// Only declared here, so OperateNode's destructor, which deletes one, has to be defined where the
// type is complete.
class ScalarCode;

// Held by pointer; cloning and deleting it need the full type, which is why SoundCommandNode's
// copy constructor and destructor are not inline.
class SoundOperation;

// ---- Control nodes (category 25) ------------------------------------------

class WaitNode : public ControlNode {
 public:
  // The time is fixed at compile time and reaches the thread unchanged. WaitExprNode is the one
  // that computes its time and raises negative results to 0.
  explicit WaitNode(int32_t ms) : ms_(ms) {}
  Instruction* Clone() const override { return new WaitNode(*this); }
  uint32_t ClassId() const override { return kWaitNodeId; }
  void Execute(ScriptThread& thread) override;
  int32_t Milliseconds() const { return ms_; }

 private:
  int32_t ms_;
};

class JumpNode : public ControlNode {
 public:
  JumpNode(int32_t offset, bool relative) : offset_(offset), relative_(relative ? 1 : 0) {}
  Instruction* Clone() const override { return new JumpNode(*this); }
  uint32_t ClassId() const override { return kJumpNodeId; }
  // Absolute: pc = low 16 bits of the offset; relative: pc += them.
  void Execute(ScriptThread& thread) override;
  // For code that runs a unit with a local counter.
  void ApplyTo(int& counter) const { counter = relative_ ? counter + offset_ : offset_; }
  int32_t Offset() const { return offset_; }
  bool IsRelative() const { return relative_ != 0; }

 private:
  // Kept signed and whole for ApplyTo: counter 10 with a relative -3 gives 7. Execute passes on
  // the low 16 bits alone, so an absolute target has to lie in 0 to 65535 for the two ways to
  // agree.
  int32_t offset_;
  uint8_t relative_;
};

// Returns without a value; ReturnValueNode is the node that carries one.
class ReturnNode : public ControlNode {
 public:
  Instruction* Clone() const override { return new ReturnNode(*this); }
  uint32_t ClassId() const override { return kReturnNodeId; }
  void Execute(ScriptThread& thread) override;
};

// A named place in a unit. Running it does nothing, so a thread that reaches it simply passes over
// it.
class LabelNode : public ControlNode {
 public:
  explicit LabelNode(const std::string& name) : name_(name) {}
  Instruction* Clone() const override { return new LabelNode(*this); }
  uint32_t ClassId() const override { return kLabelNodeId; }
  void Execute(ScriptThread&) override {}
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// ---- Script nodes (category 24) -------------------------------------------

class DrawNode : public ScriptNode {
 public:
  Instruction* Clone() const override { return new DrawNode(*this); }
  uint32_t ClassId() const override { return kDrawNodeId; }
  void Execute(ScriptHost& host) override;
};

// Jumps when the condition is false and falls through when it is true, so the code for the true
// case can follow the node directly. A condition that is not a bool is an error, not a false.
class ConditionalJumpNode : public ScriptNode {
 public:
  ConditionalJumpNode(const Expression& condition, int32_t offset) : condition_(condition), offset_(offset) {}
  Instruction* Clone() const override { return new ConditionalJumpNode(*this); }
  uint32_t ClassId() const override { return kConditionalJumpNodeId; }
  void Execute(ScriptHost& host) override;
  const Expression& Condition() const { return condition_; }
  int32_t Offset() const { return offset_; }

 private:
  Expression condition_;
  // Always a relative step, of which the low 16 bits are used; there is no absolute form as in
  // JumpNode.
  int32_t offset_;
};

// A multi-way jump by relative offsets. It is built with the value alone; the cases and the
// default are added afterwards and have to be complete before the node runs.
class SwitchCaseNode : public ScriptNode {
 public:
  explicit SwitchCaseNode(const Expression& value) : value_(value) {}
  Instruction* Clone() const override { return new SwitchCaseNode(*this); }
  uint32_t ClassId() const override { return kSwitchCaseNodeId; }
  void Execute(ScriptHost& host) override;
  // The order of the calls matters: a second case with an equal value is stored but never chosen,
  // because the search stops at the first match.
  void AddCase(const Variant& value, int32_t offset) { cases_.emplace_back(value, offset); }
  void SetDefaultOffset(int32_t offset) { defaultOffset_ = offset; }
  // The offset for a value: the first equal case's, else the default.
  int32_t OffsetFor(const Variant& value) const;
  const Expression& Value() const { return value_; }
  const std::vector<std::pair<Variant, int32_t>>& Cases() const { return cases_; }
  int32_t DefaultOffset() const { return defaultOffset_; }

 private:
  Expression value_;
  std::vector<std::pair<Variant, int32_t>> cases_;
  // Stays 0 until SetDefaultOffset is called; a value that matches no case then makes a relative
  // jump of 0.
  int32_t defaultOffset_ = 0;
};

// Sends a ready-made order to the decor objects that match the target, starting from the host's
// root. The order is stored by value and not evaluated again, so each run sends the same one.
class RequestNode : public ScriptNode {
 public:
  RequestNode(const std::string& target, const CommandValue& order) : target_(target), order_(order) {}
  Instruction* Clone() const override { return new RequestNode(*this); }
  uint32_t ClassId() const override { return kRequestNodeId; }
  void Execute(ScriptHost& host) override;
  const std::string& Target() const { return target_; }
  const CommandValue& Order() const { return order_; }

 private:
  std::string target_;
  CommandValue order_;
};

// Like RequestNode it holds a finished order, but hands it to the host itself instead of to decor
// objects.
class SystemOrderNode : public ScriptNode {
 public:
  explicit SystemOrderNode(const CommandValue& order) : order_(order) {}
  Instruction* Clone() const override { return new SystemOrderNode(*this); }
  uint32_t ClassId() const override { return kSystemOrderNodeId; }
  void Execute(ScriptHost& host) override;
  const CommandValue& Order() const { return order_; }

 private:
  CommandValue order_;
};

// Applies one sound operation to the channels or groups its target text selects. The node owns the
// operation, hence the written-out copy constructor and destructor.
class SoundCommandNode : public ScriptNode {
 public:
  // Takes the operation over.
  SoundCommandNode(const std::string& targets, SoundOperation* operation);
  SoundCommandNode(const SoundCommandNode& other);
  // A memberwise assignment would leave two nodes holding one operation, and both would delete it.
  SoundCommandNode& operator=(const SoundCommandNode&) = delete;
  ~SoundCommandNode() override;
  Instruction* Clone() const override { return new SoundCommandNode(*this); }
  uint32_t ClassId() const override { return kSoundCommandNodeId; }
  void Execute(ScriptHost& host) override;
  const std::string& Targets() const { return targets_; }
  // Lent, not given: the node still deletes it. Null if the node was built with null, in which
  // case Execute does nothing.
  SoundOperation* Operation() const { return operation_; }

 private:
  std::string targets_;
  SoundOperation* operation_;
};

// Runs an expression for its effect and drops the value. Execute tries three ways in turn, flat
// code, then the tree's discarding run, then the host's evaluation, and the first that takes the
// statement ends it.
class OperateNode : public ScriptNode {
 public:
  // The node keeps the tree alone: its type was checked when compiled.
  explicit OperateNode(ExprHandle expression) : expression_(std::move(expression)) {}
  // A copy makes its own flat code.
  OperateNode(const OperateNode& other) : ScriptNode(other), expression_(other.expression_) {}
  // Assignment would share flat_ between two nodes that both delete it.
  OperateNode& operator=(const OperateNode&) = delete;
  ~OperateNode() override;
  Instruction* Clone() const override { return new OperateNode(*this); }
  uint32_t ClassId() const override { return kOperateNodeId; }
  void Execute(ScriptHost& host) override;
  const ExprHandle& GetExpression() const { return expression_; }

 private:
  ExprHandle expression_;
  // A statement calling a script function, by flat code where it takes
  // the call (ScalarCode::MakeCallStatement), made at its second run;
  // uses reaching 0xFF: none can be made.
  ScalarCode* flat_ = nullptr;
  // Counts runs while there is no flat code. The copy constructor does not take it over, so a copy
  // starts at 0 and makes its code at its own second run.
  uint8_t uses_ = 0;
};

// Ends the sound sync that is active at the moment. It has no operands: the group and channel come
// from the shared sync state, and that channel is put on virtual mute.
class SoundUnsyncNode : public ScriptNode {
 public:
  Instruction* Clone() const override { return new SoundUnsyncNode(*this); }
  uint32_t ClassId() const override { return kSoundUnsyncNodeId; }
  void Execute(ScriptHost& host) override;
};

// The compiler's fields at the time a deferred command was compiled.
struct CommandContext {
  // Held as copies, because the command is compiled long after the compiler that filled these
  // fields has moved on.
  Path scriptPath;
  std::string scriptFolder;  // with a trailing "\"
  std::string baseFolder;
};

class DeferredCommandNode;
class ScriptCompiler;
class ScriptContext;
class ScriptNameResolver;
// Compiles the command of the node with its evaluated arguments and applies
// it (installed by the compiler).
using DeferredCommandRunner = void (*)(ScriptHost& host, const DeferredCommandNode& node);
// Has to be called before the first DeferredCommandNode runs. There is one runner for the whole
// program: a later call replaces it, and null takes it away again.
void SetDeferredCommandRunner(DeferredCommandRunner runner);
// Makes the compiler a deferred command runs through: a compiler with
// commands of its own hands its own maker to the nodes it defers, so that
// the command is compiled again by a compiler that knows it. Null: the
// plain compiler.
using DeferredCompilerMaker = ScriptCompiler* (*)(ScriptContext* context, ScriptNameResolver* names, int ownerMode);

// A command whose compilation waits until its arguments can be evaluated. The node does no work of
// its own: the runner gets it whole and reads the arguments, the context and the maker from it.
class DeferredCommandNode : public ScriptNode {
 public:
  DeferredCommandNode(const CallArgs& args, const CommandContext& context, DeferredCompilerMaker maker = nullptr)
      : args_(args), context_(context), maker_(maker) {}
  Instruction* Clone() const override { return new DeferredCommandNode(*this); }
  uint32_t ClassId() const override { return kDeferredCommandNodeId; }
  // Without an installed runner: "Internal Error".
  void Execute(ScriptHost& host) override;
  const CallArgs& Args() const { return args_; }
  const CommandContext& Context() const { return context_; }
  DeferredCompilerMaker Maker() const { return maker_; }

 private:
  CallArgs args_;
  CommandContext context_;
  DeferredCompilerMaker maker_;
};

// Opens or closes frames and scopes in the host's variable store. Pushes and pops have to balance
// along every path through a unit; the node itself does not check this.
class ScopeNode : public ScriptNode {
 public:
  // Shared uses kind - 1 as a table row and tests the range from kPushFrame to kPopScopes, so the
  // values have to stay consecutive and start at 1.
  enum Kind : int32_t { kPushFrame = 1, kPopFrame = 2, kPushScope = 3, kPopScopes = 4 };
  // Takes any kind unchecked; an unknown one is reported when the node runs. The frame kinds do
  // not use the level.
  ScopeNode(int32_t kind, int32_t level) : kind_(kind), level_(level) {}
  // The one node of that kind and level that every unit may hold (through
  // ProgramEntry::SharedInstruction: it is never deleted), or null for a
  // level beyond the few kept.
  static ScopeNode* Shared(int32_t kind, int32_t level);
  // A clone of a shared node is an ordinary separate object outside the shared table, so it is
  // deleted like any other node.
  Instruction* Clone() const override { return new ScopeNode(*this); }
  uint32_t ClassId() const override { return kScopeNodeId; }
  void Execute(ScriptHost& host) override;
  int32_t ScopeKind() const { return kind_; }
  int32_t Level() const { return level_; }

 private:
  int32_t kind_;
  int32_t level_;
};

// Declares a variable in the host's store at each run. Its start value comes from the initialiser
// if there is one, else from the struct's member variables for a user type, else from the type's
// default.
class DeclarationNode : public ScriptNode {
 public:
  DeclarationNode(std::string_view name, const TypeSpec& type, ExprHandle initialiser)
      : name_(name), nameId_(InternName(name)), type_(type), initialiser_(std::move(initialiser)) {}
  Instruction* Clone() const override { return new DeclarationNode(*this); }
  uint32_t ClassId() const override { return kDeclarationNodeId; }
  void Execute(ScriptHost& host) override;
  const std::string& Name() const { return name_; }
  // Pairs the text with the id interned at construction, so a run need not intern the name again.
  NameRef Ref() const { return NameRef(name_.Str(), nameId_); }
  // The declared type (see PackedType::Ref).
  const TypeSpec& DeclaredType(TypeSpec& scratch) const { return type_.Ref(scratch); }
  // The initial value's expression (its root null when there is none).
  const ExprHandle& Initialiser() const { return initialiser_; }

 private:
  PooledName name_;
  NameId nameId_;
  PackedType type_;
  ExprHandle initialiser_;  // may be empty
};

// Evaluates its arguments and has the host start a label with them, in contrast to LabelJumpNode,
// which moves the current thread and passes nothing.
class CallNode : public ScriptNode {
 public:
  explicit CallNode(const CallArgs& args) : args_(args) {}
  Instruction* Clone() const override { return new CallNode(*this); }
  uint32_t ClassId() const override { return kCallNodeId; }
  void Execute(ScriptHost& host) override;
  const CallArgs& Args() const { return args_; }

 private:
  CallArgs args_;
};

// A call into another script: the path is fixed when compiled, while the arguments are evaluated
// at each run.
class FarCallNode : public ScriptNode {
 public:
  FarCallNode(const CallArgs& args, const Path& script) : args_(args), script_(script) {}
  Instruction* Clone() const override { return new FarCallNode(*this); }
  uint32_t ClassId() const override { return kFarCallNodeId; }
  void Execute(ScriptHost& host) override;
  const CallArgs& Args() const { return args_; }
  const Path& Script() const { return script_; }

 private:
  CallArgs args_;
  Path script_;
};

// The expression has to give an int; a bool or any other kind is an internal error.
class WaitExprNode : public ScriptNode {
 public:
  explicit WaitExprNode(const Expression& ms) : ms_(ms) {}
  Instruction* Clone() const override { return new WaitExprNode(*this); }
  uint32_t ClassId() const override { return kWaitExprNodeId; }
  // A negative value waits 0 ms.
  void Execute(ScriptHost& host) override;

 private:
  Expression ms_;
};

// Execute does nothing, so the value reaches a caller only through code that recognises this node
// and evaluates Value() itself.
class ReturnValueNode : public ScriptNode {
 public:
  // The node keeps the tree alone: its type was checked when compiled.
  explicit ReturnValueNode(const ExprHandle& value) : value_(value) {}
  explicit ReturnValueNode(ExprHandle&& value) : value_(std::move(value)) {}
  Instruction* Clone() const override { return new ReturnValueNode(*this); }
  uint32_t ClassId() const override { return kReturnValueNodeId; }
  void Execute(ScriptHost&) override {}
  const ExprHandle& Value() const { return value_; }

 private:
  ExprHandle value_;
};

// Tells the host that a marked stretch of script begins at this position. The mark nodes change
// neither the thread nor variables themselves; what a mark leads to is up to the host.
class MarkBeginNode : public ScriptNode {
 public:
  explicit MarkBeginNode(const ScriptPosition& position) : position_(position) {}
  Instruction* Clone() const override { return new MarkBeginNode(*this); }
  uint32_t ClassId() const override { return kMarkBeginNodeId; }
  const ScriptPosition& Position() const { return position_; }
  void Execute(ScriptHost& host) override { host.MarkBegin(position_); }

 private:
  ScriptPosition position_;
};

// The counterpart of MarkBeginNode, with a position of its own rather than a link to the beginning
// node.
class MarkEndNode : public ScriptNode {
 public:
  explicit MarkEndNode(const ScriptPosition& position) : position_(position) {}
  Instruction* Clone() const override { return new MarkEndNode(*this); }
  uint32_t ClassId() const override { return kMarkEndNodeId; }
  const ScriptPosition& Position() const { return position_; }
  void Execute(ScriptHost& host) override { host.MarkEnd(position_); }

 private:
  ScriptPosition position_;
};

// Reports a position like the other marks, but passes its four parts one by one, so a change to
// ScriptPosition has to be followed here.
class MarkNextNode : public ScriptNode {
 public:
  explicit MarkNextNode(const ScriptPosition& position) : position_(position) {}
  Instruction* Clone() const override { return new MarkNextNode(*this); }
  uint32_t ClassId() const override { return kMarkNextNodeId; }
  const ScriptPosition& Position() const { return position_; }
  void Execute(ScriptHost& host) override {
    host.MarkNext(position_.script, position_.version, position_.unit, position_.statement);
  }

 private:
  ScriptPosition position_;
};

// Yields, then stops the whole application. FinishNode differs in ending just the host's script.
class QuitNode : public ScriptNode {
 public:
  Instruction* Clone() const override { return new QuitNode(*this); }
  uint32_t ClassId() const override { return kQuitNodeId; }
  void Execute(ScriptHost& host) override;
};

// Yields before stopping the script, the same order as in QuitNode.
class FinishNode : public ScriptNode {
 public:
  Instruction* Clone() const override { return new FinishNode(*this); }
  uint32_t ClassId() const override { return kFinishNodeId; }
  void Execute(ScriptHost& host) override;
};

// Begins a ready phase with a time that is computed at run time and must be an int. Unlike
// WaitExprNode it hands a negative time to the host as it is.
class ReadyBeginNode : public ScriptNode {
 public:
  explicit ReadyBeginNode(const Expression& ms) : ms_(ms) {}
  Instruction* Clone() const override { return new ReadyBeginNode(*this); }
  uint32_t ClassId() const override { return kReadyBeginNodeId; }
  void Execute(ScriptHost& host) override;

 private:
  Expression ms_;
};

// Closes what ReadyBeginNode opened; the state lies in the host, so the two nodes hold no link to
// each other.
class ReadyEndNode : public ScriptNode {
 public:
  Instruction* Clone() const override { return new ReadyEndNode(*this); }
  uint32_t ClassId() const override { return kReadyEndNodeId; }
  void Execute(ScriptHost& host) override { host.EndReady(); }
};

// Moves the key focus to a path given relative to the host's root decor, whose full path is put in
// front when the node runs.
class FocusNode : public ScriptNode {
 public:
  explicit FocusNode(const std::string& path) : path_(path) {}
  Instruction* Clone() const override { return new FocusNode(*this); }
  uint32_t ClassId() const override { return kFocusNodeId; }
  void Execute(ScriptHost& host) override;

 private:
  std::string path_;
};

// Jumps by name: the label is searched for at each run and an unknown one is an internal error
// then, whereas JumpNode carries a number settled beforehand.
class LabelJumpNode : public ScriptNode {
 public:
  explicit LabelJumpNode(const std::string& label) : label_(label) {}
  Instruction* Clone() const override { return new LabelJumpNode(*this); }
  uint32_t ClassId() const override { return kLabelJumpNodeId; }
  void Execute(ScriptHost& host) override;
  const std::string& Label() const { return label_; }

 private:
  std::string label_;
};

// A two-way jump by label names. Either name may be empty: with "a" for true and an empty name for
// false, a false condition just lets the thread go on. A condition that is not a bool is reported
// as a fatal script error, not as an internal one.
class LabelBranchNode : public ScriptNode {
 public:
  LabelBranchNode(const Expression& condition, const std::string& whenTrue, const std::string& whenFalse)
      : condition_(condition), whenTrue_(whenTrue), whenFalse_(whenFalse) {}
  Instruction* Clone() const override { return new LabelBranchNode(*this); }
  uint32_t ClassId() const override { return kLabelBranchNodeId; }
  void Execute(ScriptHost& host) override;
  const Expression& Condition() const { return condition_; }
  const std::string& WhenTrue() const { return whenTrue_; }
  const std::string& WhenFalse() const { return whenFalse_; }

 private:
  Expression condition_;
  std::string whenTrue_;
  std::string whenFalse_;
};

// Hands a group name, fixed when compiled, to the host's control groups; a host that has none
// ignores it, and so do the push and pop nodes.
class SetControlGroupNode : public ScriptNode {
 public:
  explicit SetControlGroupNode(const std::string& group) : group_(group) {}
  Instruction* Clone() const override { return new SetControlGroupNode(*this); }
  uint32_t ClassId() const override { return kSetControlGroupNodeId; }
  void Execute(ScriptHost& host) override;

 private:
  std::string group_;
};

// To be paired with a PopControlGroupNode by the script; neither node checks the balance.
class PushControlGroupNode : public ScriptNode {
 public:
  explicit PushControlGroupNode(const std::string& group) : group_(group) {}
  Instruction* Clone() const override { return new PushControlGroupNode(*this); }
  uint32_t ClassId() const override { return kPushControlGroupNodeId; }
  void Execute(ScriptHost& host) override;

 private:
  std::string group_;
};

// Carries no name, as which group comes back is left to the control groups.
class PopControlGroupNode : public ScriptNode {
 public:
  Instruction* Clone() const override { return new PopControlGroupNode(*this); }
  uint32_t ClassId() const override { return kPopControlGroupNodeId; }
  void Execute(ScriptHost& host) override;
};

// Jumps the host's thread to a label of its current unit (LabelJumpNode,
// LabelBranchNode).
void JumpToLabel(ScriptHost& host, const std::string& label, int line);

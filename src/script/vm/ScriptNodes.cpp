/*
 * Carries out the script machine's nodes: waits and jumps act on the ScriptThread, the rest act
 * through the ScriptHost. A host without a root decor, sound manager, focus handler or control
 * groups turns the nodes that want them into no-ops, while a null thread or variable store is
 * reported as an internal error. Reports carry a fixed number that tells which check failed, and
 * the code after a report relies on it not returning. ConditionalJumpNode and OperateNode first
 * try a shorter way through the host's direct environment and fall back to the host's full
 * evaluation, so both ways have to agree.
 */
#include "script/vm/ScriptNodes.h"

#include "core/Error.h"
#include "script/values/ScalarCode.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/ScriptThread.h"
#include "sound/SoundChannel.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"

namespace {

const char kSintaxCaption[] = "Sintax Error";
const char kSintaxText[] = "スクリプト解析中に不正な処理を行いました";

// Whether an evaluation gave a value (kind 0 is "no value").
bool HasValue(const EvalResult& r) { return r.ScalarKind() != 0 || r.Value().Kind() != TypeKind::None; }

// The line argument is the number to report, not a place in the source. The pointer is
// dereferenced right after the check, so the report must not return.
ScriptThread& ThreadOf(ScriptHost& host, int line) {
  ScriptThread* thread = host.GetThread();
  if (thread == nullptr) ReportInternalError(kSourceScriptNodes, line);
  return *thread;
}

// The int value of an expression; "Internal Error" for anything else.
int32_t EvaluateInt(ScriptHost& host, const Expression& e, int line) {
  EvalResult r;
  host.EvaluateResult(r, e);
  // The kind has to be exactly Int: a bool is refused too, although IntOrBool could read it.
  if (r.ScalarKind() != TypeKind::Int) ReportInternalError(kSourceScriptNodes, line);
  return r.IntOrBool();
}

// Read when a DeferredCommandNode runs, not when it is built, so nodes may be compiled before a
// runner is installed.
DeferredCommandRunner g_deferredRunner = nullptr;

}  // namespace

void SetDeferredCommandRunner(DeferredCommandRunner runner) { g_deferredRunner = runner; }

// ---- Control nodes --------------------------------------------------------

void WaitNode::Execute(ScriptThread& thread) { thread.AddWait(ms_); }

void JumpNode::Execute(ScriptThread& thread) {
  // Going through uint32_t keeps the bit pattern of a negative offset: -3 becomes 0xFFFFFFFD, then
  // 0xFFFD = 65533. Added to a counter that wraps at 65536, that is three steps back.
  const uint16_t value = static_cast<uint16_t>(static_cast<uint32_t>(offset_) & 0xFFFFu);
  if (relative_) {
    thread.JumpBy(value);
  } else {
    thread.Jump(value);
  }
}

void ReturnNode::Execute(ScriptThread& thread) { thread.Return(); }

// ---- Script nodes ---------------------------------------------------------

void DrawNode::Execute(ScriptHost& host) { host.Yield(); }

void ConditionalJumpNode::Execute(ScriptHost& host) {
  if (ScriptEnvironment* env = host.DirectEnvironment()) {
    // A bool computed without an evaluation result: the same value the
    // host's evaluation would give (anything else goes that way and is
    // reported there).
    const ExprNode* root = condition_.Root();
    ScalarValue v;
    if (root != nullptr && root->EvaluateScalar(v, *env, env->VariableGeneration()) && v.kind == TypeKind::Bool) {
      // Zero means false. With a true condition the thread is left untouched and the node is done
      // without the host's evaluation.
      if (v.i == 0) ThreadOf(host, 102).JumpBy(static_cast<uint16_t>(static_cast<uint32_t>(offset_) & 0xFFFFu));
      return;
    }
  }
  // Reached when the host has no direct environment, the expression has no root, or the shortcut
  // gave no bool.
  EvalResult r;
  host.EvaluateResult(r, condition_);
  if (r.ScalarKind() != TypeKind::Bool) ReportInternalError(kSourceScriptNodes, 101);
  if (r.IntOrBool() == 0) {
    ThreadOf(host, 102).JumpBy(static_cast<uint16_t>(static_cast<uint32_t>(offset_) & 0xFFFFu));
  }
}

int32_t SwitchCaseNode::OffsetFor(const Variant& value) const {
  // A linear search in the order of AddCase. With cases (1, 5) and (2, 9) and default 12, the
  // value 2 gives 9 and the value 7 gives 12.
  for (const auto& [caseValue, offset] : cases_) {
    if (VariantEquals(caseValue, value)) return offset;
  }
  return defaultOffset_;
}

void SwitchCaseNode::Execute(ScriptHost& host) {
  Variant v;
  host.Evaluate(v, value_);
  if (v.Kind() == TypeKind::None) ReportInternalError(kSourceScriptNodes, 111);
  // The value is evaluated once and the jump is made in either case, matched or default; the
  // offset is cut to 16 bits as in JumpNode.
  ThreadOf(host, 112).JumpBy(static_cast<uint16_t>(static_cast<uint32_t>(OffsetFor(v)) & 0xFFFFu));
}

void RequestNode::Execute(ScriptHost& host) {
  if (DecorObject* root = host.GetRootDecor()) root->SendToMatching(target_, order_);
}

void SystemOrderNode::Execute(ScriptHost& host) { host.SendSystemOrder(order_); }

SoundCommandNode::SoundCommandNode(const std::string& targets, SoundOperation* operation)
    : targets_(targets), operation_(operation) {}

// Both nodes delete their operation, so the copy needs one of its own; a null operation stays
// null.
SoundCommandNode::SoundCommandNode(const SoundCommandNode& other)
    : ScriptNode(other),
      targets_(other.targets_),
      operation_(other.operation_ != nullptr ? other.operation_->CloneOperation() : nullptr) {}

SoundCommandNode::~SoundCommandNode() { delete operation_; }

void SoundCommandNode::Execute(ScriptHost& host) {
  SoundManager* sounds = host.GetSoundManager();
  // The operation is lent by reference and stays with the node, which can run again.
  if (sounds != nullptr && operation_ != nullptr) sounds->ApplyToTargets(targets_, *operation_);
}

OperateNode::~OperateNode() { delete flat_; }

void OperateNode::Execute(ScriptHost& host) {
  if (ScriptEnvironment* env = host.DirectEnvironment()) {
    const ExprNode* root = expression_.Root();
    // Flat code is tried for calls alone. The 0xFF check also keeps the 8-bit count from wrapping
    // to 0 and starting the attempts again.
    if (root != nullptr && root->Kind() == kExprCall && uses_ != 0xFF) {
      // A call statement run again: by flat code where it takes the call
      // (else, or where the code leaves it, by the trees).
      if (flat_ == nullptr && ++uses_ >= 2 && env->VariableGeneration() != 0) {
        flat_ = ScalarCode::MakeCallStatement(root, *env);
        if (flat_ == nullptr) uses_ = 0xFF;
      }
      if (flat_ != nullptr && flat_->RunCallStatement(*env)) return;
    }
    if (root != nullptr && root->ExecuteDiscarding(*env)) return;
  }
  EvalResult r;
  // Marked before the evaluation, since the value is not wanted here. An expression that gives no
  // value at all is still an error below.
  r.MarkDropped();
  host.EvaluateResult(r, expression_);
  if (!HasValue(r)) ReportInternalError(kSourceScriptNodes, 121);
}

void SoundUnsyncNode::Execute(ScriptHost& host) {
  SoundSyncState& sync = GetSoundSyncState();
  if (!sync.active) return;
  // Cleared before the lookups, so the sync ends even if the manager, group or channel is not
  // found, and a second run returns at once.
  sync.active = false;
  SoundManager* sounds = host.GetSoundManager();
  if (sounds == nullptr) return;
  if (SoundChannelGroup* group = sounds->GroupById(sync.groupId)) {
    if (SoundChannel* channel = group->FindChannel(sync.number)) channel->SetVirtualMute(true);
  }
}

void DeferredCommandNode::Execute(ScriptHost& host) {
  if (g_deferredRunner == nullptr) ReportInternalError(kSourceScriptNodes, 131);
  g_deferredRunner(host, *this);
}

ScopeNode* ScopeNode::Shared(int32_t kind, int32_t level) {
  constexpr int32_t kLevels = 32;
  // Guards the table index below: kinds 1 to 4 and levels 0 to 31 have a shared node, and for
  // others the caller must make its own.
  if (kind < kPushFrame || kind > kPopScopes || level < 0 || level >= kLevels) return nullptr;
  // Never destroyed: programs held by static objects use them to the end.
  static ScopeNode* const* const nodes = [] {
    // Built once, at the first call that passes the check: 4 * 32 = 128 nodes. Kind 3 with level 2
    // sits at (3 - 1) * 32 + 2 = 66.
    auto** table = new ScopeNode*[4 * kLevels];
    for (int32_t k = 0; k < 4; ++k) {
      for (int32_t l = 0; l < kLevels; ++l) table[k * kLevels + l] = new ScopeNode(k + 1, l);
    }
    return table;
  }();
  return nodes[(kind - 1) * kLevels + level];
}

void ScopeNode::Execute(ScriptHost& host) {
  VariableStore* store = host.GetVariables();
  if (store == nullptr) ReportInternalError(kSourceScriptNodes, 141);
  switch (kind_) {
    case kPushFrame: store->PushFrame(); break;
    case kPopFrame: store->PopFrame(); break;
    case kPushScope: store->PushScope(level_); break;
    case kPopScopes: store->PopScopes(level_); break;
    default: ReportInternalError(kSourceScriptNodes, 142);
  }
  // Told after the store has changed, so that the host does not go on with what it knew of the old
  // variables.
  host.OnVariablesChanged();
}

void DeclarationNode::Execute(ScriptHost& host) {
  VariableStore* store = host.GetVariables();
  if (store == nullptr) ReportInternalError(kSourceScriptNodes, 151);
  // Must live as long as the reference below, which may point into it.
  TypeSpec scratch;
  const TypeSpec& type = type_.Ref(scratch);
  Variant value;
  if (initialiser_.Root() != nullptr) {
    host.Evaluate(value, initialiser_);
    if (value.Kind() == TypeKind::None) ReportInternalError(kSourceScriptNodes, 152);
  } else if (type.Kind() == TypeKind::User) {
    // Struct definitions are found through a ScriptContext; with any other host a struct declared
    // without an initialiser ends in error 153.
    auto* context = dynamic_cast<ScriptContext*>(&host);
    StructDefinition* definition = context != nullptr ? context->FindStruct(type.ClassNameKey()) : nullptr;
    if (definition == nullptr) ReportInternalError(kSourceScriptNodes, 153);
    value.SetInstance(type.ClassNameKey(), definition->MemberVariables());
  } else {
    value = DefaultValueOf(type);
  }
  // Declared after the initialiser has run, so that expression cannot see the new variable.
  store->Declare(NameRef(name_.Str(), nameId_), Variable(type, value));
  host.OnVariablesChanged();
}

void CallNode::Execute(ScriptHost& host) {
  CommandValue call;
  // The arguments are evaluated into a fresh command on each run; args_ stays as compiled, so the
  // node can be run again with other variable values.
  args_.EvaluateInto(call, host);
  host.StartLabel(call);
}

void FarCallNode::Execute(ScriptHost& host) {
  CommandValue call;
  args_.EvaluateInto(call, host);
  host.FarCall(script_, call);
}

void WaitExprNode::Execute(ScriptHost& host) {
  int32_t ms = EvaluateInt(host, ms_, 161);
  // A negative time waits nothing (it would otherwise end the program).
  if (ms < 0) ms = 0;
  ThreadOf(host, 162).AddWait(ms);
}

void QuitNode::Execute(ScriptHost& host) {
  host.Yield();
  GetScriptSystemServices().StopApplication();
}

void FinishNode::Execute(ScriptHost& host) {
  host.Yield();
  host.StopScript();
}

void ReadyBeginNode::Execute(ScriptHost& host) { host.BeginReady(EvaluateInt(host, ms_, 171)); }

void FocusNode::Execute(ScriptHost& host) {
  // Works on a copy, as the root's path may differ at the next run. With root path "a/b" the
  // node's "c" becomes "a/b/c"; an empty path is passed on empty, and without a root path the
  // node's own is used as it stands.
  std::string path = path_;
  if (!path.empty()) {
    if (DecorObject* root = host.GetRootDecor()) {
      std::string full = root->GetFullPath();
      if (!full.empty()) path = full + "/" + path;
    }
  }
  if (FocusMover* focus = host.GetFocusKeyHandler()) focus->MoveFocus(path);
}

// Reports use the numbers line to line + 3, so a caller needs four free ones: LabelJumpNode has
// 181 to 184, LabelBranchNode 195 to 198. The label is looked up in the function the thread is now
// in, within the host's current class.
void JumpToLabel(ScriptHost& host, const std::string& label, int line) {
  ScriptThread& thread = ThreadOf(host, line);
  ScriptClass* scope = host.GetCurrentClass();
  if (scope == nullptr) ReportInternalError(kSourceScriptNodes, line + 1);
  ScriptFunction* unit = scope->FindMotion(thread.CurrentFunctionName());
  if (unit == nullptr) ReportInternalError(kSourceScriptNodes, line + 2);
  const int32_t index = unit->FindLabel(label);
  if (index < 0) ReportInternalError(kSourceScriptNodes, line + 3);
  // An absolute jump: the label's index becomes the position, unlike the relative steps of the
  // offset nodes.
  thread.Jump(static_cast<uint16_t>(index));
}

void LabelJumpNode::Execute(ScriptHost& host) { JumpToLabel(host, label_, 181); }

void LabelBranchNode::Execute(ScriptHost& host) {
  EvalResult r;
  host.EvaluateResult(r, condition_);
  if (r.ScalarKind() != TypeKind::Bool) ReportFatalError(kSourceScriptNodes, 191, 0, kSintaxCaption, kSintaxText);
  const std::string& label = r.IntOrBool() != 0 ? whenTrue_ : whenFalse_;
  // An empty name means that this outcome has no jump, and the thread goes on as it was.
  if (label.empty()) return;
  JumpToLabel(host, label, 195);
}

void SetControlGroupNode::Execute(ScriptHost& host) {
  if (ControlGroups* groups = host.GetFocusManager()) groups->SetGroup(group_);
}

void PushControlGroupNode::Execute(ScriptHost& host) {
  if (ControlGroups* groups = host.GetFocusManager()) groups->PushGroup(group_);
}

void PopControlGroupNode::Execute(ScriptHost& host) {
  if (ControlGroups* groups = host.GetFocusManager()) groups->PopGroup();
}

// ---- Defaults of the host interface and the operation base ----------------

EvalResult& ScriptHost::EvaluateResult(EvalResult& result, const ExprHandle& e) {
  // For hosts that implement Evaluate alone: the value goes through a Variant. A host with a
  // direct way to scalars can override this.
  Variant v;
  Evaluate(v, e);
  result.SetValue(std::move(v));
  return result;
}

void ScriptHost::ExecuteEntry(const ProgramEntry& entry) { Execute(entry.TargetRef(), entry.GetInstruction()); }

bool ScriptHost::IsDecideMessageA(int32_t message) { return message == 0x0201; }

bool ScriptHost::IsDecideKeyA(int32_t key) { return key == 13 || key == 32; }

const ScriptWindowState& ScriptHost::GetWindowState() {
  // One default state shared by the hosts that do not override this; the reference stays valid
  // after the call.
  static const ScriptWindowState state;
  return state;
}

void NodeOperation::Apply(DecorObject& target) {
  // The base merely tells the target's host which kind of operation was applied; a target without
  // a host is left alone.
  if (ScriptHost* host = target.GetHostRaw()) host->NotifyOperation(OperationKind());
}

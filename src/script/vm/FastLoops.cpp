#include "script/vm/FastLoops.h"

#include "script/values/ScalarCode.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScalarCalls.h"
#include "script/vm/ScriptHost.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/ScriptThread.h"

namespace {

// Entries of one loop at most.
constexpr int kMaxLoopEntries = 256;

bool g_enabled = true;

// The variables of the frame a loop runs in (those of the host env
// evaluates for), or null.
VariableStore* CallerFrame(ScriptEnvironment& env) { return ScalarCalls::Instance().CallerFrame(env); }

// Whether the calls the code runs itself, nested in one another and in the
// calls under way, stay within the nesting the trees allow (beyond it the
// trees report the calls too deep).
bool CallsFit(const ScalarCode& code) { return ScalarCalls::Instance().MayRun(code.CallNesting()); }

uint16_t Low16(int32_t offset) { return static_cast<uint16_t>(static_cast<uint32_t>(offset) & 0xFFFFu); }

// Where a jump of the entry at pc goes: a thread adds the low 16 bits of
// the offset to its 16-bit counter, a function body's own counter the
// whole offset (false when that leaves the 16 bits the code's pcs hold).
bool JumpTarget(bool body, int pc, int32_t offset, bool relative, uint16_t& out) {
  const int after = pc + 1;
  if (!body) {
    out = relative ? static_cast<uint16_t>(after + Low16(offset)) : Low16(offset);
    return true;
  }
  const int64_t target = relative ? int64_t{after} + offset : int64_t{offset};
  if (target < 0 || target > 0xFFFF) return false;
  out = static_cast<uint16_t>(target);
  return true;
}

// The scope a frame's unit was found in, where a call statement of the
// unit finds the motion it starts (the same program or class); null when
// the frame does not say.
const ScriptClass* ScopeOf(const ScriptFrame& frame) {
  if (frame.cachedProgram != nullptr) return &frame.cachedProgram->Globals();
  if (frame.cachedStamp == 0 && frame.cachedScope != nullptr) return static_cast<const ScriptClass*>(frame.cachedScope);
  return nullptr;
}

// A call statement whose motion the loop runs itself: a call without
// arguments of a motion without parameters whose entries are its frame's
// push, then store statements and entries hosts pass over, then its frame's
// pop, none acting on a decor. Each of its entries is a pass, as the call's
// own; the thread returns from the motion at its end without one.
bool AddCall(ScalarCode& code, uint16_t pc, const CallNode& call, const ScriptClass& scope, ScriptEnvironment& env,
             VariableStore* store) {
  if (call.Args().ParamCount() != 0) return false;
  const ScriptFunction* motion = scope.FindMotion(call.Args().Name());
  if (motion == nullptr || !motion->Parameters().empty()) return false;
  const int count = motion->EntryCount();
  if (count < 2) return false;
  std::vector<const ExprNode*> statements;
  for (int i = 0; i < count; ++i) {
    const ProgramEntry* entry = motion->EntryAt(i);
    if (entry->HasTarget()) return false;
    const Instruction* instruction = entry->GetInstruction();
    const uint32_t id = instruction->ClassId();
    if (i == 0 || i == count - 1) {
      // The frame BindArguments pushed, taken over; and popped.
      const int32_t kind = i == 0 ? ScopeNode::kPushFrame : ScopeNode::kPopFrame;
      if (id != kScopeNodeId || static_cast<const ScopeNode*>(instruction)->ScopeKind() != kind) return false;
      continue;
    }
    if (entry->IsIgnoredByHosts() || id == kLabelNodeId) continue;
    // A scope inside declares nothing here (no declarations are taken),
    // so it changes what no name finds; the frame's own push and pop only
    // come first and last.
    if (id == kScopeNodeId) {
      const int32_t kind = static_cast<const ScopeNode*>(instruction)->ScopeKind();
      if (kind != ScopeNode::kPushScope && kind != ScopeNode::kPopScopes) return false;
      continue;
    }
    if (id != kOperateNodeId) return false;
    statements.push_back(static_cast<const OperateNode*>(instruction)->GetExpression().Root());
  }
  return code.AddCallStep(pc, statements, 1 + count, env, store);
}

// The entries besides stores and jumps: the pushes and pops of scopes of
// the loop's blocks (and of a break or a continue) become passes, and a
// declaration of a plain bool, int, float or string in such a block a
// local of the code's own (ScalarCode::EnterStep). Anything else is left
// to the trees (the loop stops before it, and goes on after it when the
// caller asks again): calls of functions and motions the code does not
// take, values it does not hold (containers, commands, colors, percents,
// long strings), declarations of such values, waits and commands.
void AddEntryLeftToTrees(ScalarCode& code, uint16_t pc, const ProgramEntry& entry, ScriptEnvironment& env) {
  const Instruction* instruction = entry.GetInstruction();
  if (!entry.HasTarget() && entry.Category() == kCategoryScript) {
    if (instruction->ClassId() == kScopeNodeId) {
      const auto* scope = static_cast<const ScopeNode*>(instruction);
      if (scope->ScopeKind() == ScopeNode::kPopScopes) {
        code.AddScopePopStep(pc, scope->Level());
        return;
      }
      if (scope->ScopeKind() == ScopeNode::kPushScope) {
        code.AddScopePushStep(pc, scope->Level());
        return;
      }
    }
    if (instruction->ClassId() == kDeclarationNodeId) {
      const auto* declaration = static_cast<const DeclarationNode*>(instruction);
      TypeSpec scratch;
      if (code.AddDeclarationStep(pc, declaration->Ref(), declaration->DeclaredType(scratch),
                                  declaration->Initialiser().Root(), env)) {
        return;
      }
    }
  }
  code.AddTreeStep(pc);
}

// A switch over an int or a string: where each case and the default go.
// A switch over any other value (a bool, a float, a container) is left to
// the trees: the code compares only ints and texts.
bool AddSwitch(ScalarCode& code, uint16_t pc, const SwitchCaseNode& node, bool body, ScriptEnvironment& env) {
  std::vector<std::pair<const Variant*, uint16_t>> cases;
  for (const auto& [value, offset] : node.Cases()) {
    uint16_t target;
    if (!JumpTarget(body, pc, offset, true, target)) return false;
    cases.emplace_back(&value, target);
  }
  uint16_t otherwise;
  if (!JumpTarget(body, pc, node.DefaultOffset(), true, otherwise)) return false;
  return code.AddSwitchStep(pc, node.Value().Root(), cases, otherwise, env);
}

// Whether the entry at pc is the jump back to head that ends the loop: no
// jump seen before it (reach: the furthest pc one goes to) goes past the
// entry after it. A while's or a for's condition goes to the entry after
// that jump, a break there too; a continue jumps back before it.
bool EndsLoop(const ProgramEntry& entry, uint16_t head, int pcInt, bool body, int& reach) {
  const Instruction* instruction = entry.GetInstruction();
  uint16_t target;
  if (instruction->ClassId() == kSwitchCaseNodeId) {
    const auto* node = static_cast<const SwitchCaseNode*>(instruction);
    for (const auto& [value, offset] : node->Cases()) {
      if (JumpTarget(body, pcInt, offset, true, target) && int{target} > reach) reach = target;
    }
    if (JumpTarget(body, pcInt, node->DefaultOffset(), true, target) && int{target} > reach) reach = target;
    return false;
  }
  if (const auto* branch = dynamic_cast<const ConditionalJumpNode*>(instruction)) {
    if (JumpTarget(body, pcInt, branch->Offset(), true, target) && int{target} > reach) reach = target;
    return false;
  }
  const auto* jump = dynamic_cast<const JumpNode*>(instruction);
  if (jump == nullptr || !JumpTarget(body, pcInt, jump->Offset(), jump->IsRelative(), target)) return false;
  if (target == head) return reach <= pcInt + 1;
  if (int{target} > reach) reach = target;
  return false;
}

// The code of the loop from head, or null when it is not one the code takes.
// body: the unit runs as a function body (ScriptFunction::RunBody), which
// passes over an entry's target and counts jumps in whole ints. calls: the
// scope call statements find their motions in, when the loop may run calls
// of motions itself (null scope: it may not). store: the caller's
// variables (without them the loop runs no call of a script function
// itself; a body's loop asks for them anew on each host that runs it).
std::unique_ptr<ScalarCode> MakeLoop(const ScriptFunction& unit, uint16_t head, ScriptEnvironment& env, bool body,
                                     const ScriptClass* calls = nullptr, VariableStore* store = nullptr) {
  auto code = std::make_unique<ScalarCode>();
  int reach = 0;
  if (store != nullptr) ScalarCalls::Attach(*code, store, body);
  for (int i = 0; i < kMaxLoopEntries; ++i) {
    const int pcInt = int{head} + i;
    if (body && pcInt > 0xFFFF) break;
    const uint16_t pc = static_cast<uint16_t>(pcInt);
    const ProgramEntry* entry = unit.EntryAt(pc);
    if (entry == nullptr) break;
    code->EnterStep(pc);
    if (entry->HasTarget()) {
      code->AddTreeStep(pc);
      continue;
    }
    Instruction* instruction = entry->GetInstruction();
    bool taken = false;
    if (entry->Category() == kCategoryScript) {
      if (entry->IsIgnoredByHosts()) {
        code->AddEmptyStep(pc);
        taken = true;
      } else if (const auto* operate = dynamic_cast<const OperateNode*>(instruction)) {
        taken = code->AddStatementStep(pc, operate->GetExpression().Root(), env) ||
                ScalarCalls::AddCallStatement(*code, pc, operate->GetExpression().Root(), env);
      } else if (const auto* branch = dynamic_cast<const ConditionalJumpNode*>(instruction)) {
        uint16_t falsePc;
        taken = JumpTarget(body, pc, branch->Offset(), true, falsePc) &&
                code->AddBranchStep(pc, branch->Condition().Root(), falsePc, env);
      } else if (instruction->ClassId() == kSwitchCaseNodeId) {
        taken = AddSwitch(*code, pc, *static_cast<const SwitchCaseNode*>(instruction), body, env);
      } else if (calls != nullptr && instruction->ClassId() == kCallNodeId) {
        const auto& call = *static_cast<const CallNode*>(instruction);
        taken = AddCall(*code, pc, call, *calls, env, store) || ScalarCalls::AddMotionCall(*code, pc, call, *calls, env);
      }
    } else if (entry->Category() == kCategoryControl) {
      if (const auto* jump = dynamic_cast<const JumpNode*>(instruction)) {
        uint16_t target;
        taken = JumpTarget(body, pc, jump->Offset(), jump->IsRelative(), target);
        if (taken) code->AddJumpStep(pc, target);
      } else if (dynamic_cast<const LabelNode*>(instruction) != nullptr) {
        code->AddEmptyStep(pc);
        taken = true;
      }
    }
    if (!taken) AddEntryLeftToTrees(*code, pc, *entry, env);
    if (EndsLoop(*entry, head, pcInt, body, reach)) break;
  }
  // A loop whose entries all need the trees has nothing to run.
  if (code->WorkSteps() == 0 || !code->FinishLoop()) return nullptr;
  return code;
}

}  // namespace

void FastLoops::EnableForTesting(bool on) { g_enabled = on; }
bool FastLoops::IsEnabled() { return g_enabled; }

FastLoops::FastLoops() = default;
FastLoops::~FastLoops() = default;

void FastLoops::Clear() {
  loops_.clear();
  last_ = nullptr;
  hasLast_ = false;
}

int32_t FastLoops::Run(ScriptThread& thread, ScriptEnvironment& env, int32_t budget) {
  const ScriptFrame* frame = thread.Current();
  if (!g_enabled || budget <= 0 || frame == nullptr || thread.IsHalted() || thread.IsWaiting()) return 0;
  // Only a unit the frame keeps resolved (the fetch that ran this pass
  // checked it against its source).
  if (frame->cachedUnit == nullptr || frame->cachedScope == nullptr) return 0;
  const Key key{frame->cachedUnit, frame->cachedScope, frame->cachedStamp, frame->pc};
  // The loop run last goes on from any of its entries (after one it left to
  // the trees, or after the passes it was given).
  const bool within = hasLast_ && last_ != nullptr && std::get<0>(lastKey_) == frame->cachedUnit &&
                      std::get<1>(lastKey_) == frame->cachedScope && std::get<2>(lastKey_) == frame->cachedStamp &&
                      last_->HasStepAt(frame->pc);
  if (!within && (!hasLast_ || key != lastKey_)) {
    auto it = loops_.find(key);
    if (it == loops_.end()) {
      // The caller's variables, for the calls the loop runs itself.
      VariableStore* store = CallerFrame(env);
      const ScriptClass* scope = callsInline_ && store != nullptr ? ScopeOf(*frame) : nullptr;
      it = loops_.emplace(key, MakeLoop(*frame->cachedUnit, frame->pc, env, false, scope, store)).first;
    }
    lastKey_ = key;
    last_ = it->second.get();
    hasLast_ = true;
  }
  if (last_ == nullptr || !last_->Prepare(env) || !CallsFit(*last_)) return 0;
  ScriptHost* host = nullptr;
  VariableStore* store = StoreOf(env, *last_, host);
  if (!last_->ScopesAllow(store) || (last_->HasOwnScopes() && store == nullptr)) return 0;
  uint16_t pc = frame->pc;
  int32_t done;
  try {
    done = last_->RunLoop(pc, budget);
  } catch (...) {
    // Out of a called function (the InfiniteLoop box's No): the thread
    // stands after the entry that made the call, as on the trees.
    thread.Jump(static_cast<uint16_t>(last_->CallingPc() + 1));
    throw;
  }
  if (done > 0) thread.Jump(pc);
  // Stopped inside a block of the loop: its scopes and locals as the
  // entries would have left them.
  if (store != nullptr && last_->OpenScopesAt(pc, *store)) host->OnVariablesChanged();
  // Stopped before an entry left to the trees: once the thread has run it,
  // the slice loop asks again.
  if (last_->ResumesAfter(pc)) thread.NoteLoopResume(static_cast<uint16_t>(pc + 1));
  passes_ += done;
  return done;
}

VariableStore* FastLoops::StoreOf(ScriptEnvironment& env, const ScalarCode& code, ScriptHost*& host) {
  // Needed by a loop that pops or pushes scopes only.
  if (code.ScopesAllow(nullptr) && !code.HasOwnScopes()) return nullptr;
  host = dynamic_cast<ScriptHost*>(env.VariableResolver());
  return host != nullptr ? host->GetVariables() : nullptr;
}

BodyLoops::BodyLoops() = default;
BodyLoops::~BodyLoops() = default;

int32_t BodyLoops::Run(const ScriptFunction& unit, int& pc, ScriptEnvironment& env, int32_t budget) {
  return Run(unit, pc, env, budget, nullptr);
}

int32_t BodyLoops::Run(const ScriptFunction& unit, int& pc, ScriptEnvironment& env, int32_t budget,
                       VariableStore* store) {
  resumeAt_ = -1;
  scopesOpened_ = false;
  if (!g_enabled || budget <= 0 || pc < 0 || pc > 0xFFFF) return 0;
  ScalarCode* code = nullptr;
  // The loop run last goes on from any of its entries (after one it left
  // to the trees, or after the passes it was given).
  if (last_ != nullptr && last_->HasStepAt(static_cast<uint16_t>(pc))) {
    code = last_;
  } else {
    bool found = false;
    for (auto& [head, loop] : loops_) {
      if (head == pc) {
        code = loop.get();
        found = true;
        break;
      }
    }
    if (!found) {
      loops_.emplace_back(pc, MakeLoop(unit, static_cast<uint16_t>(pc), env, true, nullptr, CallerFrame(env)));
      code = loops_.back().second.get();
    }
  }
  last_ = code;
  if (code == nullptr || !code->Prepare(env) || !CallsFit(*code) || !code->ScopesAllow(store) ||
      (code->HasOwnScopes() && store == nullptr)) {
    return 0;
  }
  uint16_t at = static_cast<uint16_t>(pc);
  const int32_t done = code->RunLoop(at, budget);
  if (done > 0) pc = at;
  scopesOpened_ = store != nullptr && code->OpenScopesAt(at, *store);
  if (code->ResumesAfter(at)) resumeAt_ = int{at} + 1;
  passes_ += done;
  return done;
}

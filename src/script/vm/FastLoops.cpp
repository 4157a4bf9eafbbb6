#include "script/vm/FastLoops.h"

#include "script/values/ScalarCode.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/ScriptThread.h"

namespace {

// Entries of one loop at most.
constexpr int kMaxLoopEntries = 256;

uint16_t Low16(int32_t offset) { return static_cast<uint16_t>(static_cast<uint32_t>(offset) & 0xFFFFu); }

// The code of the loop from head, or null when it is not one the code takes.
std::unique_ptr<ScalarCode> MakeLoop(const ScriptFunction& unit, uint16_t head, ScriptEnvironment& env) {
  auto code = std::make_unique<ScalarCode>();
  for (int i = 0; i < kMaxLoopEntries; ++i) {
    const uint16_t pc = static_cast<uint16_t>(head + i);
    const ProgramEntry* entry = unit.EntryAt(pc);
    if (entry == nullptr || entry->HasTarget()) break;
    Instruction* instruction = entry->GetInstruction();
    // After this entry the thread's pc is pc + 1; relative jumps add to it.
    const uint16_t after = static_cast<uint16_t>(pc + 1);
    bool taken = false;
    if (entry->Category() == kCategoryScript) {
      if (entry->IsIgnoredByHosts()) {
        code->AddEmptyStep(pc);
        taken = true;
      } else if (const auto* operate = dynamic_cast<const OperateNode*>(instruction)) {
        taken = code->AddStatementStep(pc, operate->GetExpression().Root(), env);
      } else if (const auto* branch = dynamic_cast<const ConditionalJumpNode*>(instruction)) {
        const uint16_t falsePc = static_cast<uint16_t>(after + Low16(branch->Offset()));
        taken = code->AddBranchStep(pc, branch->Condition().Root(), falsePc, env);
      }
    } else if (entry->Category() == kCategoryControl) {
      if (const auto* jump = dynamic_cast<const JumpNode*>(instruction)) {
        const uint16_t target = jump->IsRelative() ? static_cast<uint16_t>(after + Low16(jump->Offset()))
                                                   : Low16(jump->Offset());
        code->AddJumpStep(pc, target);
        taken = true;
      } else if (dynamic_cast<const LabelNode*>(instruction) != nullptr) {
        code->AddEmptyStep(pc);
        taken = true;
      }
    }
    if (!taken) break;
  }
  if (!code->FinishLoop()) return nullptr;
  return code;
}

}  // namespace

FastLoops::FastLoops() = default;
FastLoops::~FastLoops() = default;

void FastLoops::Clear() {
  loops_.clear();
  last_ = nullptr;
  hasLast_ = false;
}

int32_t FastLoops::Run(ScriptThread& thread, ScriptEnvironment& env, int32_t budget) {
  const ScriptFrame* frame = thread.Current();
  if (budget <= 0 || frame == nullptr || thread.IsHalted() || thread.IsWaiting()) return 0;
  // Only a unit the frame keeps resolved (the fetch that ran this pass
  // checked it against its source).
  if (frame->cachedUnit == nullptr || frame->cachedScope == nullptr) return 0;
  const Key key{frame->cachedUnit, frame->cachedScope, frame->cachedStamp, frame->pc};
  if (!hasLast_ || key != lastKey_) {
    auto it = loops_.find(key);
    if (it == loops_.end()) it = loops_.emplace(key, MakeLoop(*frame->cachedUnit, frame->pc, env)).first;
    lastKey_ = key;
    last_ = it->second.get();
    hasLast_ = true;
  }
  if (last_ == nullptr || !last_->Prepare(env)) return 0;
  uint16_t pc = frame->pc;
  const int32_t done = last_->RunLoop(pc, budget);
  if (done > 0) thread.Jump(pc);
  passes_ += done;
  return done;
}

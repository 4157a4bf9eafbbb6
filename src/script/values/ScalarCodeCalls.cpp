// Flat code, calls: script functions' and motions' calls compiled as
// regions, their instances' and members' slots, self calls narrowed and
// linked, and the regions' runners (RunFunction, RunSelfCall, RunMotion).

#include "script/values/ScalarCodeOps.h"

namespace {
int64_t g_callsRun = 0;
int32_t g_callWork = ScalarCode::kCallClockWork;
// Function calls of flat code under way (each a ScriptFunction::Call on
// the trees), and how deep they are known to fit below the trees' limit
// in the present run (beyond the code's own nesting, which was checked
// before it ran).
int g_callLevel = 0;
int g_levelFits = 0;
// Runs of undoable regions under way (Region::undo, and every region run
// inside one), and the elements they stored: where, and the bytes that
// were there (put back, the last first, when a run stops half-way).
int g_undoing = 0;
struct Undo {
  void* place;
  uint64_t bits;
  uint32_t size;
};
std::vector<Undo> g_undo;
// Elements noted at most in one outermost run (past them the run stops
// and the trees run the call).
constexpr size_t kMostUndone = size_t{1} << 20;
// The value is read as a whole (a partial write of the note read back
// whole would stall the store).
template <typename T>
inline bool Note(T* place) {
  if (g_undo.size() >= kMostUndone) [[unlikely]] return false;
  T value;
  std::memcpy(&value, place, sizeof(T));
  uint64_t bits = 0;
  if constexpr (sizeof(T) == 8) {
    std::memcpy(&bits, &value, 8);
  } else if constexpr (sizeof(T) == 4) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    bits = word;
  } else {
    bits = static_cast<uint8_t>(value);
  }
  g_undo.push_back(Undo{place, bits, static_cast<uint32_t>(sizeof(T))});
  return true;
}
void UndoTo(size_t mark) {
  while (g_undo.size() > mark) {
    const Undo& u = g_undo.back();
    if (u.size == 8) {
      std::memcpy(u.place, &u.bits, 8);
    } else if (u.size == 4) {
      const uint32_t word = static_cast<uint32_t>(u.bits);
      std::memcpy(u.place, &word, 4);
    } else {
      *static_cast<uint8_t*>(u.place) = static_cast<uint8_t>(u.bits);
    }
    g_undo.pop_back();
  }
}
}  // namespace

int64_t ScalarCode::CallsRun() { return g_callsRun; }

bool ScalarCode::EmitScriptCall(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  if (callCompiler_ == nullptr) return false;
  uint32_t ref;
  int32_t kind;
  if (!callCompiler_->EmitCall(*this, node, env, ref, kind) || kind == 0) return false;
  out = Operand{ref, kind};
  return true;
}

namespace {
ScalarCallCompiler* g_treeCalls = nullptr;
}  // namespace

void ScalarCode::SetTreeCallCompiler(ScalarCallCompiler* compiler) { g_treeCalls = compiler; }

ScalarCode* ScalarCode::MakeCallValue(const ExprNode* call, ScriptEnvironment& env) {
  if (g_treeCalls == nullptr || call == nullptr || (call->Kind() != kExprCall && call->Kind() != kExprMethodCall) ||
      env.VariableGeneration() == 0) {
    return nullptr;
  }
  VariableStore* frame = g_treeCalls->CallerFrame(env);
  if (frame == nullptr) return nullptr;
  auto code = std::make_unique<ScalarCode>();
  code->SetCallCompiler(g_treeCalls, frame);
  code->anyFrame_ = true;
  if (code->AddValue(call, env) < 0 || code->regions_.empty()) return nullptr;
  bool effects = false, fails = false, hard = false, writes = false;
  code->OpFacts(0, code->ops_.size(), effects, fails, &hard, &writes);
  if (hard || writes) return nullptr;
  if (effects) {
    // Loops only, of calls whose runs stop where a box falls due (the
    // trees then make the call and offer it): each such call undoable, and
    // nothing failing after one.
    for (const Op& op : code->ops_) {
      if ((op.code == kInvoke || op.code == kInvokeMotion) && code->regions_[op.target].effects &&
          !(op.code == kInvoke && code->regions_[op.target].undo)) {
        return nullptr;
      }
    }
    if (code->DrawsBeforeAFailure(0)) return nullptr;
  }
  return code.release();
}

ScalarCode* ScalarCode::MakeCallStatement(const ExprNode* call, ScriptEnvironment& env) {
  if (g_treeCalls == nullptr || call == nullptr || call->Kind() != kExprCall || env.VariableGeneration() == 0) {
    return nullptr;
  }
  VariableStore* frame = g_treeCalls->CallerFrame(env);
  if (frame == nullptr) return nullptr;
  auto code = std::make_unique<ScalarCode>();
  code->SetCallCompiler(g_treeCalls, frame);
  code->anyFrame_ = true;
  uint32_t ref = kNoRef;
  int32_t kind = 0;
  if (!g_treeCalls->EmitCall(*code, call, env, ref, kind) || code->regions_.empty() ||
      code->DrawsBeforeAFailure(0) || code->StoresBeforeAFailure(0)) {
    return nullptr;
  }
  bool effects = false, fails = false, hard = false, writes = false;
  code->OpFacts(0, code->ops_.size(), effects, fails, &hard, &writes);
  if (hard) return nullptr;
  // Element stores and loops only of undoable calls (put back where a run
  // stops half-way: the trees then make the call on what they would see).
  for (const Op& op : code->ops_) {
    if ((op.code == kInvoke || op.code == kInvokeMotion) && code->regions_[op.target].effects &&
        !(op.code == kInvoke && code->regions_[op.target].undo)) {
      return nullptr;
    }
  }
  code->Append(kEnd, kNoRef, kind != 0 ? ref : kNoRef, kNoRef);
  code->pieces_.push_back(Piece{0, ref, kind});
  return code.release();
}

bool ScalarCode::RunCallStatement(ScriptEnvironment& env) {
  ScalarValue out;
  return RunCallValue(env, out);
}

bool ScalarCode::RunCallValue(ScriptEnvironment& env, ScalarValue& out) {
  return callCompiler_->MayRun(nesting_) && Prepare(env) && Run(0, out);
}

int ScalarCode::InstanceSlotFor(const NameRef& name, ScriptEnvironment& env) {
  if (localNames_ != nullptr) {
    for (auto it = localNames_->rbegin(); it != localNames_->rend(); ++it) {
      if (it->first == name) return -1;
    }
  }
  if (memberOf_ >= 0 && MemberSlotFor(name) != -2) return -1;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].instanceOf.empty() || slots_[i].env != calleeEnv_ || slots_[i].name != name) continue;
    if (callee_ && !slots_[i].outside) {
      if (!OutsideFrame(name, calleeEnv_)) return -1;
      slots_[i].outside = true;
    }
    return static_cast<int>(i);
  }
  if (slots_.size() >= kMaxNumbers) return -1;
  if (callee_ && !OutsideFrame(name, calleeEnv_)) return -1;
  Variable* v = nullptr;
  try {
    v = (calleeEnv_ != nullptr ? *calleeEnv_ : env).FindVariable(name);
  } catch (const CException&) {
    return -1;
  }
  if (v == nullptr || v->Type().Kind() != TypeKind::User || v->Value().Instance() == nullptr) return -1;
  slots_.push_back(Slot{name.Text(), TypeKind::User, false, callee_});
  slots_.back().id = name.Id();
  slots_.back().env = calleeEnv_;
  slots_.back().instanceOf = v->Type().ClassNameRef();
  slots_.back().classId = v->Type().ClassNameKey().Id();
  slots_.back().instanceOfId = v->Type().ClassNameKey().Id();
  variables_.push_back(v);
  values_.push_back(&v->Value());
  generation_ = 0;
  return static_cast<int>(slots_.size() - 1);
}

int ScalarCode::MemberSlotFor(const NameRef& name) {
  VariableTable* table = values_[static_cast<size_t>(memberOf_)]->Instance();
  if (table == nullptr) return -1;
  Variable* v = table->Find(name);
  if (v == nullptr) return -2;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].memberOf == memberOf_ && slots_[i].elementKind == 0 && slots_[i].name == name) {
      return static_cast<int>(i);
    }
  }
  const Variant& value = v->Value();
  const int32_t k = value.Kind();
  if (slots_.size() >= kMaxNumbers || !IsScalarKind(k) || !value.Type().IsPlain(k)) return -1;
  slots_.push_back(Slot{name.Text(), k, false});
  slots_.back().id = name.Id();
  slots_.back().memberOf = memberOf_;
  variables_.push_back(v);
  values_.push_back(&v->Value());
  generation_ = 0;
  return static_cast<int>(slots_.size() - 1);
}

Variable* ScalarCode::FindSlot(const Slot& slot, ScriptEnvironment& env) {
  if (slot.memberOf >= 0) {
    // Its instance's slot comes before it, and was found first.
    VariableTable* table = values_[static_cast<size_t>(slot.memberOf)]->Instance();
    return table != nullptr ? table->Find(slot.Ref()) : nullptr;
  }
  try {
    return (slot.env != nullptr ? *slot.env : env).FindVariable(slot.Ref());
  } catch (const CException&) {
    return nullptr;
  }
}

bool ScalarCode::RegionRuns(size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i) {
    const uint16_t code = ops_[i].code;
    // The arithmetic, the number branches, and the ops of calls: what
    // RunFunction and RunMotion run. Strings are not among them: a text op
    // may stop a run half-way, and a call is only ever run whole.
    if (code < kCopyText || (code >= kBranchEqInt && code <= kBranchIf) || code == kJump || code == kEmpty) continue;
    if (code == kInvoke || code == kInvokeMotion || code == kReturn || code == kFallOff || code == kInvokeSelf) continue;
    // A vector's number elements (a function's region only: RunFunction).
    if (code >= kElemLoadInt && code <= kVectorSize) continue;
    return false;
  }
  return true;
}

bool ScalarCode::InvokeHasEffects(const Op& op) const { return regions_[op.target].effects; }
bool ScalarCode::InvokeMayFail(const Op& op) const { return regions_[op.target].fails; }

void ScalarCode::AppendCallOp(CallOp op, uint16_t target) {
  static const uint16_t codes[] = {kEmpty, kJump, kReturn, kFallOff, kInvoke, kInvokeMotion, kCallGuard, kInvokeSelf};
  Append(codes[static_cast<int>(op)], kNoRef, kNoRef, kNoRef);
  ops_.back().target = target;
}

void ScalarCode::AppendMoveInto(uint32_t dst, const Operand& value, size_t first) {
  const bool slot = (dst & kSlotRef) != 0;
  if (slot && value.kind == TypeKind::Bool) {
    // A bool variable keeps a byte.
    Append(kStoreBool, dst, value.ref, kNoRef);
    return;
  }
  if (ops_.size() > first && ops_.back().refs[0] == value.ref && (value.ref & kSlotRef) == 0 &&
      ops_.back().code != kLoadBool) {
    ops_.back().refs[0] = dst;
    return;
  }
  Append(value.kind == TypeKind::Float ? kMoveFloat : kMoveInt, dst, value.ref, kNoRef);
}

void ScalarCode::AppendBranchOn(const Operand& v, size_t first) {
  Op* last = ops_.size() > first ? &ops_.back() : nullptr;
  if (last != nullptr && last->refs[0] == v.ref && IsComparison(last->code)) {
    last->code = BranchOf(last->code);
    last->refs[0] = kNoRef;
  } else {
    Append(kBranchIf, kNoRef, v.ref, kNoRef);
  }
}

bool ScalarCode::DividesByNonZeroConstant(const Op& op) const {
  // A divisor that no op writes is a constant: one that is not 0 cannot fail.
  const uint32_t ref = op.refs[2];
  if ((ref & kSlotRef) != 0 || ref >= cells_.size()) return false;
  for (const Op& other : ops_) {
    if (other.refs[0] == ref) return false;
  }
  return op.code == kDivInt ? cells_[ref].i != 0 : cells_[ref].d != 0.0;
}

void ScalarCode::OpFacts(size_t first, size_t end, bool& effects, bool& fails, bool* hard, bool* writes) const {
  bool hardOnes = false, writeOnes = false;
  auto constantNonZero = [&](const Op& op) { return DividesByNonZeroConstant(op); };
  for (size_t i = first; i < end; ++i) {
    const Op& op = ops_[i];
    const uint32_t dst = op.refs[0];
    if (dst != kNoRef && (dst & kSlotRef) != 0 && !slots_[dst & ~kSlotRef].local) {
      effects = true;
      // Into a vector's element (the element ops), else a variable.
      if (slots_[dst & ~kSlotRef].elementKind != 0 &&
          ((op.code >= kElemStoreInt && op.code <= kElemSubInt) ||
           (op.code >= kElemMemberStoreInt && op.code <= kElemMemberStoreBool))) {
        writeOnes = true;
      } else {
        hardOnes = true;
      }
    }
    switch (op.code) {
      case kRandom:
        effects = true;
        hardOnes = true;
        break;
      case kElemLoadInt:
      case kElemLoadFloat:
      case kElemLoadBool:
      case kElemStoreInt:
      case kElemStoreFloat:
      case kElemStoreBool:
      case kElemAddInt:
      case kElemSubInt:
      case kElemMemberLoadInt:
      case kElemMemberLoadFloat:
      case kElemMemberLoadBool:
      case kElemMemberStoreInt:
      case kElemMemberStoreFloat:
      case kElemMemberStoreBool:
      case kElemBindVector:
      case kElemBindCursor: fails = true; break;
      case kDivInt:
      case kDivFloat:
        if (!constantNonZero(op)) fails = true;
        break;
      case kFallOff: fails = true; break;
      case kCopyText:
      case kAppendText:
      case kConcatText:
      case kEqText:
      case kNeText:
      case kBranchEqText:
      case kBranchNeText: fails = true; break;
      case kInvoke:
      case kInvokeMotion:
        effects = effects || InvokeHasEffects(op);
        fails = fails || InvokeMayFail(op);
        hardOnes = hardOnes || regions_[op.target].hard;
        writeOnes = writeOnes || regions_[op.target].writes;
        break;
      // What the region does is counted where it is made (a call nested
      // too deep is reported where the trees report it).
      case kInvokeSelf: break;
      default: break;
    }
  }
  if (hard != nullptr) *hard = *hard || hardOnes;
  if (writes != nullptr) *writes = *writes || writeOnes;
}

// The branches of a region, as a loop's.
#define SCALAR_BRANCHES(op, next)                                                                         \
  case kBranchEqInt: if (!(SCALAR_INT(op->a) == SCALAR_INT(op->b))) next = op->target; break;             \
  case kBranchNeInt: if (!(SCALAR_INT(op->a) != SCALAR_INT(op->b))) next = op->target; break;             \
  case kBranchGtInt: if (!(SCALAR_INT(op->a) > SCALAR_INT(op->b))) next = op->target; break;              \
  case kBranchLtInt: if (!(SCALAR_INT(op->a) < SCALAR_INT(op->b))) next = op->target; break;              \
  case kBranchGeInt: if (!(SCALAR_INT(op->a) >= SCALAR_INT(op->b))) next = op->target; break;             \
  case kBranchLeInt: if (!(SCALAR_INT(op->a) <= SCALAR_INT(op->b))) next = op->target; break;             \
  case kBranchGtFloat: if (!(SCALAR_FLOAT(op->a) > SCALAR_FLOAT(op->b))) next = op->target; break;        \
  case kBranchLtFloat: if (!(SCALAR_FLOAT(op->a) < SCALAR_FLOAT(op->b))) next = op->target; break;        \
  case kBranchGeFloat: if (!(SCALAR_FLOAT(op->a) >= SCALAR_FLOAT(op->b))) next = op->target; break;       \
  case kBranchLeFloat: if (!(SCALAR_FLOAT(op->a) <= SCALAR_FLOAT(op->b))) next = op->target; break;       \
  case kBranchIf: if (SCALAR_INT(op->a) == 0) next = op->target; break;

// The branches of a function's region, on the ops' own links.
#define SCALAR_BRANCH_LINKS(op, next)                                                                     \
  case kBranchEqInt: if (!(SCALAR_INT(op->a) == SCALAR_INT(op->b))) next = op->targetOp; break;           \
  case kBranchNeInt: if (!(SCALAR_INT(op->a) != SCALAR_INT(op->b))) next = op->targetOp; break;           \
  case kBranchGtInt: if (!(SCALAR_INT(op->a) > SCALAR_INT(op->b))) next = op->targetOp; break;            \
  case kBranchLtInt: if (!(SCALAR_INT(op->a) < SCALAR_INT(op->b))) next = op->targetOp; break;            \
  case kBranchGeInt: if (!(SCALAR_INT(op->a) >= SCALAR_INT(op->b))) next = op->targetOp; break;           \
  case kBranchLeInt: if (!(SCALAR_INT(op->a) <= SCALAR_INT(op->b))) next = op->targetOp; break;           \
  case kBranchGtFloat: if (!(SCALAR_FLOAT(op->a) > SCALAR_FLOAT(op->b))) next = op->targetOp; break;      \
  case kBranchLtFloat: if (!(SCALAR_FLOAT(op->a) < SCALAR_FLOAT(op->b))) next = op->targetOp; break;      \
  case kBranchGeFloat: if (!(SCALAR_FLOAT(op->a) >= SCALAR_FLOAT(op->b))) next = op->targetOp; break;     \
  case kBranchLeFloat: if (!(SCALAR_FLOAT(op->a) <= SCALAR_FLOAT(op->b))) next = op->targetOp; break;     \
  case kBranchIf: if (SCALAR_INT(op->a) == 0) next = op->targetOp; break;

void ScalarCode::JoinRegionOps(std::vector<Op>& ops) {
  const size_t n = ops.size();
  // The links and passes as compiled (an op joined here is read as it was).
  std::vector<uint16_t> next(n), pass(n), target(n);
  for (size_t i = 0; i < n; ++i) {
    next[i] = ops[i].next;
    pass[i] = ops[i].pass;
    target[i] = ops[i].target;
  }
  auto isBranch = [](uint16_t code) { return code >= kBranchEqInt && code <= kBranchIf; };
  for (size_t i = 0; i < n; ++i) {
    Op& op = ops[i];
    // The last op of an entry that goes on to one other way only.
    if (pass[i] != 1 || isBranch(op.code) || op.code == kReturn || op.code == kFallOff || op.branch != 0) continue;
    uint32_t total = 1;
    size_t to = next[i];
    // Entries that do nothing but pass (a jump, a scope's push or pop, a
    // label): their passes are this op's.
    for (int hops = 0; hops < 4 && to < n && to != i && pass[to] == 1 &&
                       (ops[to].code == kJump || ops[to].code == kEmpty);
         ++hops) {
      ++total;
      to = next[to];
    }
    // A comparison that is an entry of its own: decided by this op after
    // its work, as its branch (the comparison reads and changes nothing).
    const bool calls = op.code == kInvoke || op.code == kInvokeSelf || op.code == kInvokeMotion;
    if (to < n && to != i && pass[to] == 1 && ops[to].code >= kBranchEqInt && ops[to].code <= kBranchLeFloat &&
        !calls && !IsSelect(op.code) && op.refs[3] == kNoRef && op.refs[4] == kNoRef) {
      op.branch = ops[to].code;
      op.refs[3] = ops[to].refs[1];
      op.refs[4] = ops[to].refs[2];
      op.target = target[to];
      ++total;
      to = next[to];
    }
    if (total == 1) continue;
    op.pass = static_cast<uint8_t>(total);
    op.next = static_cast<uint16_t>(to);
  }
}

// Kept out of the loops that call it (inlined, its notes' bookkeeping
// would weigh on their own ops).
[[gnu::noinline]] bool ScalarCode::RunFunction(uint16_t region) {
  if (!regions_[region].undo && g_undoing == 0) [[likely]] return RunRegion(region);
  // An undoable run (or one inside it): what it stores into elements is
  // noted, and put back where it stops half-way. A program ended by an
  // exception keeps what was stored, as on the trees.
  const size_t mark = g_undo.size();
  ++g_undoing;
  struct Back {
    ~Back() {
      if (--g_undoing == 0) g_undo.clear();
    }
  } back;
  if (RunRegion(region)) return true;
  UndoTo(mark);
  return false;
}

// A function's entries are counted as ScriptFunction::RunBody counts a
// call's: the box comes before the entry that makes a million, and after
// it the count starts again with that entry. An entry that ends the call
// is never followed by one, so only the others count (pass 1). An op that
// does the entries after its own that do nothing (JoinRegionOps) passes
// for them all: where the box falls among them it comes after them
// instead, which changes nothing they would see, and the count goes on
// from the same entry. The passes are counted down from the nearer of the
// box and the next reading of the clock, and settled there.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("no-if-conversion", "no-if-conversion2")]]
#endif
bool ScalarCode::RunRegion(uint16_t region) {
  // A call nested deeper than the code's own nesting (a function calling
  // itself) is reported where the trees would report the calls too deep.
  const int level = g_callLevel + 1;
  if (level > nesting_ && level > g_levelFits) [[unlikely]] {
    if (!callCompiler_->MayRun(level)) {
      ScriptEnvironment* on = regions_[region].runsIn != nullptr ? regions_[region].runsIn : runEnv_;
      if (on != nullptr) callCompiler_->CallsTooDeep(*on, level);
      return false;
    }
    g_levelFits = level;
  }
  g_callLevel = level;
  const Op* op = regions_[region].ops.data();

  // Entries run, and the calls' work until the next reading of the clock
  // (shared by all of them: a loop calling many short ones reads it too),
  // as of the last settling; since then budget - left more.
  int32_t passes = 0;
  int32_t work = g_callWork;
  int32_t budget = std::min(kCallLoopPasses - 1, work);
  int32_t left = budget;
  ScalarCallCompiler::CallClock clock;
  // work is settled before anything that may throw and at the return;
  // the passes counted down stay in registers.
  struct WorkBack {
    const int32_t& work;
    ~WorkBack() {
      g_callWork = work;
      if (--g_callLevel == 0) g_levelFits = 0;
    }
  } back{work};
  ++g_callsRun;
  for (;;) {
    const Op* next = op->nextOp;
    switch (op->code) {
      SCALAR_ARITHMETIC(op, return false)
      SCALAR_BRANCH_LINKS(op, next)
      case kElemLoadInt: {
        SCALAR_ELEMENT(op, e, a, TypeKind::Int, return false);
        SCALAR_SET_INT(op, e->IntValue());
        break;
      }
      case kElemLoadFloat: {
        SCALAR_ELEMENT(op, e, a, TypeKind::Float, return false);
        SCALAR_SET_FLOAT(op, e->NumberValue());
        break;
      }
      case kElemLoadBool: {
        SCALAR_ELEMENT(op, e, a, TypeKind::Bool, return false);
        SCALAR_SET_INT(op, e->BoolByte());
        break;
      }
      case kElemStoreInt: {
        SCALAR_ELEMENT(op, e, dst, TypeKind::Int, return false);
        if (g_undoing == 0 || !Note(e->IntPlace())) return false;
        *e->IntPlace() = SCALAR_INT(op->a);
        break;
      }
      case kElemStoreFloat: {
        SCALAR_ELEMENT(op, e, dst, TypeKind::Float, return false);
        if (g_undoing == 0 || !Note(e->NumberPlace())) return false;
        *e->NumberPlace() = SCALAR_FLOAT(op->a);
        break;
      }
      case kElemStoreBool: {
        SCALAR_ELEMENT(op, e, dst, TypeKind::Bool, return false);
        uint8_t* place = const_cast<uint8_t*>(e->BoolPlace());
        if (g_undoing == 0 || !Note(place)) return false;
        *place = SCALAR_INT(op->a) != 0 ? 1 : 0;
        break;
      }
      case kElemAddInt:
      case kElemSubInt: {
        SCALAR_ELEMENT(op, e, dst, TypeKind::Int, return false);
        if (g_undoing == 0 || !Note(e->IntPlace())) return false;
        *e->IntPlace() = op->code == kElemAddInt ? Add32(e->IntValue(), SCALAR_INT(op->a))
                                                 : Sub32(e->IntValue(), SCALAR_INT(op->a));
        break;
      }
      case kVectorSize: SCALAR_SET_INT(op, static_cast<int32_t>(static_cast<const Elements*>(op->a)->count)); break;
      case kElemMemberLoadInt: {
        SCALAR_MEMBER(op, e, a, TypeKind::Int, return false);
        SCALAR_SET_INT(op, e->IntValue());
        break;
      }
      case kElemMemberLoadFloat: {
        SCALAR_MEMBER(op, e, a, TypeKind::Float, return false);
        SCALAR_SET_FLOAT(op, e->NumberValue());
        break;
      }
      case kElemMemberLoadBool: {
        SCALAR_MEMBER(op, e, a, TypeKind::Bool, return false);
        SCALAR_SET_INT(op, e->BoolByte());
        break;
      }
      case kElemMemberStoreInt: {
        SCALAR_MEMBER(op, e, dst, TypeKind::Int, return false);
        if (g_undoing == 0 || !Note(e->IntPlace())) return false;
        *e->IntPlace() = SCALAR_INT(op->a);
        break;
      }
      case kElemMemberStoreFloat: {
        SCALAR_MEMBER(op, e, dst, TypeKind::Float, return false);
        if (g_undoing == 0 || !Note(e->NumberPlace())) return false;
        *e->NumberPlace() = SCALAR_FLOAT(op->a);
        break;
      }
      case kElemMemberStoreBool: {
        SCALAR_MEMBER(op, e, dst, TypeKind::Bool, return false);
        uint8_t* place = const_cast<uint8_t*>(e->BoolPlace());
        if (g_undoing == 0 || !Note(place)) return false;
        *place = SCALAR_INT(op->a) != 0 ? 1 : 0;
        break;
      }
      case kInvoke:
      case kInvokeSelf: {
        // The calls inside share the work: settled before, taken after.
        work -= budget - left;
        passes += budget - left;
        budget = left = 0;
        g_callWork = work;
        const bool ran = op->code == kInvoke ? RunFunction(op->target) : RunSelfCall(op->target);
        work = g_callWork;
        budget = left = std::min(kCallLoopPasses - 1 - passes, work);
        if (!ran) return false;
        break;
      }
      case kReturn: work -= budget - left; return true;
      case kFallOff: return false;
      case kJump:
      case kEmpty: break;
      default: return false;  // no op a region holds (RegionRuns)
    }
    if (op->branch != 0) {
      const bool holds = op->branch == kBranchLtInt ? SCALAR_INT(op->joinedA) < SCALAR_INT(op->joinedB)
                                                    : Holds(op->branch, op->joinedA, op->joinedB);
      if (!holds) next = op->targetOp;
    }
    left -= op->pass;
    if (left <= 0) [[unlikely]] {
      passes += budget - left;
      work -= budget - left;
      budget = left = 0;
      if (passes >= kCallLoopPasses - 1) {
        // An undoable run offers no box: the trees run the call again
        // from its start, and offer it where they reach it.
        if (g_undoing > 0) return false;
        // Entries done past the box's (those an op did after it) count
        // from the entry it came before.
        passes -= kCallLoopPasses;
        callCompiler_->OfferLoopBox();
        clock.read = false;
      }
      if (work <= 0) {
        work = kCallClockWork;
        if (g_undoing > 0) {
          if (!callCompiler_->LookAtClockWithoutBox(clock, work)) return false;
        } else if (callCompiler_->LookAtClock(clock, work)) {
          passes = 0;
        }
      }
      budget = left = std::min(kCallLoopPasses - 1 - passes, work);
    }
    op = next;
  }
}

namespace {
// Ops times kept values a region's self calls are narrowed for at most.
constexpr size_t kMostNarrowedCells = size_t{1} << 18;
}  // namespace

void ScalarCode::NarrowSelfCalls(const std::vector<Op>& ops, const void* unit, const std::vector<uint32_t>& kept) {
  const size_t n = ops.size();
  const size_t k = kept.size();
  auto indexOf = [&](uint32_t ref) -> size_t {
    if (ref == kNoRef) return k;
    for (size_t j = 0; j < k; ++j) {
      if (kept[j] == ref) return j;
    }
    return k;
  };
  auto isBranch = [](uint16_t code) { return code >= kBranchEqInt && code <= kBranchIf; };
  auto ownCall = [&](const Op& op) {
    return op.code == kInvokeSelf && op.target < selfCalls_.size() && selfCalls_[op.target].unit == unit;
  };
  // A body too large for the tables (a hostile script's) keeps all.
  if (k == 0 || n * k > kMostNarrowedCells || std::none_of(ops.begin(), ops.end(), ownCall)) return;
  // What each op reads and writes for certain (of kept), and the refs live
  // at its start, found backwards until nothing changes.
  std::vector<std::vector<char>> reads(n, std::vector<char>(k, 0));
  std::vector<size_t> writes(n, k);
  for (size_t i = 0; i < n; ++i) {
    const Op& op = ops[i];
    if (op.code == kInvoke || (op.code == kInvokeSelf && !ownCall(op))) {
      reads[i].assign(k, 1);
      continue;
    }
    for (int r = 1; r < 5; ++r) {
      const size_t j = indexOf(op.refs[r]);
      if (j < k) reads[i][j] = 1;
    }
    if (ownCall(op)) {
      const SelfCall& call = selfCalls_[op.target];
      for (const auto& arg : call.args) {
        const size_t j = indexOf(arg.second);
        if (j < k) reads[i][j] = 1;
      }
      writes[i] = indexOf(call.result);
    } else if (op.code < kCopyText) {
      // The arithmetic, the moves, the built-ins' calls and the selects
      // write the whole of refs[0] whenever they go on.
      writes[i] = indexOf(op.refs[0]);
    }
  }
  std::vector<std::vector<char>> liveIn(n, std::vector<char>(k, 0));
  auto liveOut = [&](size_t i, std::vector<char>& out) {
    out.assign(k, 0);
    const Op& op = ops[i];
    if (op.code == kReturn || op.code == kFallOff) return;
    auto add = [&](size_t to) {
      if (to >= n) return;
      for (size_t j = 0; j < k; ++j) out[j] = static_cast<char>(out[j] | liveIn[to][j]);
    };
    add(op.next);
    if (isBranch(op.code) || op.branch != 0) add(op.target);
  };
  std::vector<char> out;
  int rounds = 0;
  for (bool changed = true; changed;) {
    // Each round carries what is live one loop further out: blocks nest
    // far less deep than this (beyond it, every call keeps all).
    if (++rounds > 64) return;
    changed = false;
    for (size_t i = n; i-- > 0;) {
      liveOut(i, out);
      if (writes[i] < k) out[writes[i]] = 0;
      for (size_t j = 0; j < k; ++j) {
        const char v = static_cast<char>(out[j] | reads[i][j]);
        if (v != liveIn[i][j]) {
          liveIn[i][j] = v;
          changed = true;
        }
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (!ownCall(ops[i])) continue;
    liveOut(i, out);
    if (writes[i] < k) out[writes[i]] = 0;
    SelfCall& call = selfCalls_[ops[i].target];
    call.ownKept = true;
    call.kept.clear();
    for (size_t j = 0; j < k; ++j) {
      if (out[j] != 0) call.kept.push_back(kept[j]);
    }
  }
}

void ScalarCode::LinkSelfCalls() {
  // Refs past the cells and slots (of a statement that was not taken) are
  // never run: they point nowhere.
  auto place = [&](uint32_t ref, uint32_t& size) -> void* {
    size = 0;
    if ((ref & kSlotRef) == 0) {
      if (ref >= cells_.size()) return nullptr;
      size = sizeof(Cell);
      return &cells_[ref];
    }
    const uint32_t slot = ref & ~kSlotRef;
    if (slot >= slots_.size()) return nullptr;
    Variant* value = values_[slot];
    switch (slots_[slot].kind) {
      case TypeKind::Int: size = sizeof(int32_t); return value->IntPlace();
      case TypeKind::Float: size = sizeof(double); return value->NumberPlace();
      case TypeKind::Bool: size = sizeof(uint8_t); return const_cast<uint8_t*>(value->BoolPlace());
      default: return nullptr;
    }
  };
  for (Region& region : regions_) {
    region.keptAt.clear();
    for (uint32_t ref : region.kept) {
      uint32_t size;
      void* at = place(ref, size);
      if (at != nullptr) region.keptAt.emplace_back(at, size);
    }
  }
  for (SelfCall& call : selfCalls_) {
    call.keptAt.clear();
    for (uint32_t ref : call.kept) {
      uint32_t size;
      void* at = place(ref, size);
      if (at != nullptr) call.keptAt.emplace_back(at, size);
    }
    call.argsAt.clear();
    for (const auto& [param, cell] : call.args) {
      uint32_t size, cellSize;
      void* to = place(param, size);
      const void* from = place(cell, cellSize);
      if (to != nullptr && from != nullptr) {
        call.argsAt.push_back(SelfCall::Arg{to, from, slots_[param & ~kSlotRef].kind});
      }
    }
  }
}

namespace {
// A kept value of size bytes (a cell's 8, an int's 4, a bool's 1).
inline void CopyKept(void* to, const void* from, uint32_t size) {
  switch (size) {
    case 8: std::memcpy(to, from, 8); break;
    case 4: std::memcpy(to, from, 4); break;
    default: std::memcpy(to, from, 1); break;
  }
}
}  // namespace

bool ScalarCode::RunSelfCall(uint16_t index) {
  const SelfCall& call = selfCalls_[index];
  const Region& region = regions_[call.region];
  const std::vector<std::pair<void*, uint32_t>>& keptAt = call.ownKept ? call.keptAt : region.keptAt;
  const size_t n = keptAt.size();
  const size_t base = keptTop_;
  if (kept_.size() < base + n) [[unlikely]] {
    const size_t grown = kept_.size() * 2;
    kept_.resize(grown > base + n + 64 ? grown : base + n + 64);
  }
  Cell* kept = kept_.data() + base;
  for (size_t i = 0; i < n; ++i) CopyKept(&kept[i], keptAt[i].first, keptAt[i].second);
  keptTop_ = base + n;
  // Left as it was however the call ends (a box may end the program).
  struct Pop {
    size_t& top;
    size_t to;
    ~Pop() { top = to; }
  } pop{keptTop_, base};
  for (const SelfCall::Arg& arg : call.argsAt) {
    switch (arg.kind) {
      case TypeKind::Float: *static_cast<double*>(arg.param) = *static_cast<const double*>(arg.value); break;
      case TypeKind::Bool: *static_cast<uint8_t*>(arg.param) = *static_cast<const int32_t*>(arg.value) != 0; break;
      default: *static_cast<int32_t*>(arg.param) = *static_cast<const int32_t*>(arg.value); break;
    }
  }
  if (!RunFunction(call.region)) return false;
  Cell value{};
  if (call.kind != 0) value = cells_[region.result];
  // The stack may have grown meanwhile.
  kept = kept_.data() + base;
  for (size_t i = 0; i < n; ++i) CopyKept(keptAt[i].first, &kept[i], keptAt[i].second);
  if (call.kind != 0) cells_[call.result] = value;
  return true;
}

// A motion's entries are passes of the thread, all of them, its last
// included (the caller made sure they fit).
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("no-if-conversion", "no-if-conversion2")]]
#endif
int32_t ScalarCode::RunMotion(uint16_t region) {
  const Op* base = regions_[region].ops.data();
  const Op* op = base;
  int32_t passes = 0;
  ++g_callsRun;
  for (;;) {
    uint16_t next = op->next;
    switch (op->code) {
      SCALAR_ARITHMETIC(op, return -1)
      SCALAR_BRANCHES(op, next)
      case kInvoke:
        if (!RunFunction(op->target)) return -1;
        break;
      case kInvokeMotion: {
        const int32_t inner = RunMotion(op->target);
        if (inner < 0) return -1;
        passes += inner;
        break;
      }
      case kReturn: return passes;
      case kFallOff: return -1;
      case kJump:
      case kEmpty: break;
      default: return -1;  // no op a region holds (RegionRuns)
    }
    passes += op->pass;
    op = base + next;
  }
}


#undef SCALAR_BRANCHES
#undef SCALAR_BRANCH_LINKS

#include "script/vm/ScalarCalls.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/ApplicationBase.h"
#include "core/Error.h"
#include "core/NowMs.h"
#include "script/values/ExprNodes.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/FastLoops.h"
#include "script/vm/LoopWatch.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptHost.h"
#include "script/vm/ScriptNodes.h"

static_assert(ScalarCode::kCallClockWork == kLoopClockWork, "called functions read the clock first after a loop watch's most work");
static_assert(ScalarCode::kCallLoopPasses == ScriptFunction::kInfiniteLoopPasses,
              "a called function's loop counts as ScriptFunction::RunBody does");

namespace {

// Entries of one unit compiled into a region at most, ops of one region
// (numbered in 16 bits), regions of one code (an op names one in 16 bits),
// and ops of all the regions of one code (a unit is compiled again at each
// place it is called from, and a call nested in it with it).
constexpr int kMaxUnitEntries = 4096;
constexpr size_t kMaxRegionOps = 0xF000;
constexpr size_t kMaxRegions = 0xF000;
constexpr size_t kMaxCodeRegionOps = 0x40000;
// A call guard counts a motion call's passes in 16 bits.
constexpr int32_t kMaxMotionPasses = 0xFFFF;

// The units whose bodies are being compiled, outermost first, with the
// deepest nesting of the calls compiled inside each so far (and their
// compilers, set once the body is being made).
std::vector<const ScriptFunction*> g_compiling;
std::vector<int> g_innerNesting;
std::vector<ScalarCalls::UnitCompiler*> g_compilers;

bool IsScalarKind(int32_t k) { return k == TypeKind::Bool || k == TypeKind::Int || k == TypeKind::Float; }

uint16_t Low16(int32_t offset) { return static_cast<uint16_t>(static_cast<uint32_t>(offset) & 0xFFFFu); }

// A plain bool, int or float type: its kind, else 0.
int32_t PlainScalarKind(const TypeSpec& type) {
  const int32_t k = type.Kind();
  return IsScalarKind(k) && type.IsPlain(k) ? k : 0;
}

bool IsScope(const ProgramEntry* entry, int32_t kind) {
  if (entry == nullptr || entry->HasTarget()) return false;
  const Instruction* instruction = entry->GetInstruction();
  return instruction->ClassId() == kScopeNodeId && static_cast<const ScopeNode*>(instruction)->ScopeKind() == kind;
}

// The unit a call of that name (of the struct className's function when
// that is not empty) runs from env, and the environment of its host.
const ScriptFunction* FindUnit(ScriptEnvironment& env, NameRef className, NameRef name,
                               ScriptEnvironment*& runsIn) {
  runsIn = nullptr;
  ScriptNameResolver* resolver = env.FunctionResolver();
  if (resolver == nullptr) return nullptr;
  try {
    const ScriptFunction* unit = className.Id() == 0 ? resolver->FindScriptFunction(name, runsIn)
                                                   : resolver->FindStructFunction(className, name, runsIn);
    return runsIn != nullptr ? unit : nullptr;
  } catch (const CException&) {
    return nullptr;
  }
}

// Whether the parameters' names are all different (a repeated one would be
// one variable for two parameters on the trees).
bool DistinctNames(const std::vector<ScriptParameter>& parameters) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (parameters[i].Name() == parameters[j].Name()) return false;
    }
  }
  return true;
}

}  // namespace

// ---- A unit's body as a region ---------------------------------------------------

// Compiles the entries of a unit in order, each into ops of its own (a
// step), following which of its parameters and locals each entry sees: the
// scope nodes push and pop scopes as the variable store does, a declaration
// makes a variable of the code in the innermost one. Every entry reached
// must be reached with the same scopes whichever way it is reached (as the
// compiler lays blocks out); an entry reached by no way is not compiled.
class ScalarCalls::UnitCompiler {
 public:
  using Op = ScalarCode::Op;
  using Operand = ScalarCode::Operand;
  using CallOp = ScalarCode::CallOp;

  // runsIn: the environment of the host the unit runs on (null: the
  // code's own); memberOf: the slot of the instance whose struct function
  // the unit is (or -1).
  UnitCompiler(ScalarCode& code, const ScriptFunction& unit, bool motion, const ScriptClass* scope,
               ScriptEnvironment& env, ScriptEnvironment* runsIn = nullptr, int memberOf = -1)
      : code_(code),
        unit_(unit),
        motion_(motion),
        scope_(scope),
        env_(env),
        runsIn_(runsIn),
        memberOf_(memberOf),
        count_(unit.EntryCount()) {}

  // The region's number, or -1; params: the slots of the parameters.
  int Build(std::vector<int>& params) {
    if (count_ < 2 || count_ > kMaxUnitEntries || code_.regions_.size() >= kMaxRegions ||
        code_.regionOps_ >= kMaxCodeRegionOps) {
      return -1;
    }
    // Too deep a nesting is left to the trees; a unit being compiled
    // further out is called as such (EmitSelfCall), never compiled again.
    if (g_compiling.size() >= static_cast<size_t>(kMaxNesting)) return -1;
    if (std::find(g_compiling.begin(), g_compiling.end(), &unit_) != g_compiling.end()) return -1;
    // What the region's ops are made of from here on: its own (with those
    // of the regions inside it), kept aside where it calls itself.
    cellMark_ = code_.cells_.size();
    slotMark_ = code_.slots_.size();
    regionMark_ = code_.regions_.size();
    const size_t selfMark = code_.selfCalls_.size();
    struct SelfCallsBack {
      ScalarCode& code;
      size_t mark;
      bool built = false;
      ~SelfCallsBack() {
        if (!built) code.selfCalls_.resize(mark);
      }
    } selfCallsBack{code_, selfMark};
    if (!IsScope(unit_.EntryAt(0), ScopeNode::kPushFrame) || !IsScope(unit_.EntryAt(count_ - 1), ScopeNode::kPopFrame)) {
      return -1;
    }
    if (!DistinctNames(unit_.Parameters())) return -1;
    if (!motion_) {
      TypeSpec scratch;
      const TypeSpec& returns = unit_.ReturnTypeRef(scratch);
      if (!returns.IsPlain(TypeKind::Void)) {
        resultKind_ = PlainScalarKind(returns);
        if (resultKind_ == 0 || !code_.NewCell(resultCell_)) return -1;
      }
    }
    State base;
    base.scopes.emplace_back(-1, 0);
    for (const ScriptParameter& p : unit_.Parameters()) {
      TypeSpec scratch;
      const int32_t k = PlainScalarKind(p.TypeRef(scratch));
      if (k == 0) return -1;
      const int slot = NewLocal(p.Name(), k);
      if (slot < 0) return -1;
      params.push_back(slot);
      base.names.emplace_back(p.Name(), slot);
    }
    params_ = params;

    // The caller's ops and names are put aside while the body is made.
    struct Aside {
      ScalarCode& code;
      std::vector<Op> ops;
      std::vector<ScalarCode::Loaded> loaded;
      const std::vector<std::pair<std::string, int>>* names;
      bool callee;
      ScriptEnvironment* calleeEnv;
      int memberOf;
      bool noCalls;
      bool elements;
      bool pure;
      bool effects;
      bool nested;
      explicit Aside(ScalarCode& c)
          : code(c),
            ops(std::move(c.ops_)),
            loaded(c.loaded_),
            names(c.localNames_),
            callee(c.callee_),
            calleeEnv(c.calleeEnv_),
            memberOf(c.memberOf_),
            noCalls(c.noCalls_),
            elements(c.regionElements_),
            pure(c.regionPure_),
            effects(c.effects_),
            nested(c.nested_) {
        c.ops_.clear();
        c.callee_ = true;
        g_compiling.push_back(nullptr);
        g_innerNesting.push_back(0);
        g_compilers.push_back(nullptr);
      }
      ~Aside() {
        code.ops_ = std::move(ops);
        code.loaded_ = std::move(loaded);
        code.localNames_ = names;
        code.callee_ = callee;
        code.calleeEnv_ = calleeEnv;
        code.memberOf_ = memberOf;
        code.noCalls_ = noCalls;
        code.regionElements_ = elements;
        code.regionPure_ = pure;
        code.effects_ = effects;
        code.nested_ = nested;
        g_compiling.pop_back();
        g_innerNesting.pop_back();
        g_compilers.pop_back();
      }
    } aside(code_);
    code_.calleeEnv_ = runsIn_;
    code_.memberOf_ = memberOf_;
    // What a struct function's calls see differs between hosts.
    code_.noCalls_ = memberOf_ >= 0;
    // A function's entries on the code's own host may read and store
    // vectors' elements (its run is then undone where it stops half-way).
    code_.regionElements_ = !motion_ && memberOf_ < 0 && runsIn_ == nullptr;
    code_.regionPure_ = false;
    // Its statements may store inside their expressions (increments, an
    // assignment's value) wherever they are called from: a run of the
    // region is whole or left to the trees, and what it stores outside
    // its own variables is weighed by its caller (Region::effects).
    code_.effects_ = true;
    g_compiling.back() = &unit_;
    g_compilers.back() = this;

    ScalarCode::Region region;
    if (!CompileEntries(base) || !Link()) return -1;
    if (selfCalled_) {
      // The region's number is the next one: its calls from inside run it.
      for (size_t i = selfMark; i < code_.selfCalls_.size(); ++i) {
        ScalarCode::SelfCall& call = code_.selfCalls_[i];
        if (call.unit == &unit_) call.region = static_cast<uint16_t>(code_.regions_.size());
      }
      region.kept = Kept(selfMark);
      // Its calls of itself in its own ops keep only what the run they
      // interrupt reads after them.
      code_.NarrowSelfCalls(code_.ops_, &unit_, region.kept);
    }
    selfCallsBack.built = true;
    region.effects = effects_;
    region.fails = fails_;
    // A motion's effects are all kept as they are (its runner undoes none).
    region.hard = motion_ ? effects_ : hard_;
    region.writes = writes_;
    region.undo = !motion_ && effects_ && fails_ && !hard_;
    region.ops = std::move(code_.ops_);
    region.result = resultCell_;
    region.kind = resultKind_;
    region.motion = motion_;
    region.maxPasses = maxPasses_;
    region.runsIn = runsIn_;
    // A function's calls are nested one level deeper than the function;
    // a motion is no call of a function.
    region.nesting = g_innerNesting.back() + (motion_ ? 0 : 1);
    const int nesting = region.nesting;
    code_.regionOps_ += region.ops.size();
    code_.regions_.push_back(std::move(region));
    // Noted with the unit that calls this one, or with the code.
    if (g_innerNesting.size() >= 2) {
      int& outer = g_innerNesting[g_innerNesting.size() - 2];
      outer = std::max(outer, nesting);
    } else {
      code_.nesting_ = std::max(code_.nesting_, nesting);
    }
    return static_cast<int>(code_.regions_.size() - 1);
  }

 private:
  // The parameters and locals an entry sees (innermost last) and the
  // scopes they are in: (level, names before it).
  struct State {
    std::vector<std::pair<std::string, int>> names;
    std::vector<std::pair<int32_t, size_t>> scopes;
    bool operator==(const State& other) const { return names == other.names && scopes == other.scopes; }
  };
  enum StepKind { kPlain, kBranch, kJump, kEnd };
  struct Step {
    size_t first = 0;
    StepKind kind = kEnd;
    int target = 0;
    // Passes of a nested motion call in the entry, at most.
    int32_t inner = 0;
    bool reached = false;
  };

  int NewLocal(const std::string& name, int32_t kind) {
    if (code_.slots_.size() >= 0xFFFF) return -1;
    code_.calleeLocals_.push_back(std::make_unique<Variable>(TypeSpec(kind)));
    Variable* v = code_.calleeLocals_.back().get();
    ScalarCode::Slot slot{name, kind, false};
    slot.local = true;
    code_.slots_.push_back(slot);
    code_.variables_.push_back(v);
    code_.values_.push_back(&v->Value());
    return static_cast<int>(code_.slots_.size() - 1);
  }

  // The value a declaration without one starts with.
  bool Default(int32_t kind, Operand& out) {
    uint32_t cell;
    if (!code_.NewCell(cell)) return false;
    if (kind == TypeKind::Float) {
      code_.cells_[cell].d = 0.0;
    } else {
      code_.cells_[cell].i = 0;
    }
    out = Operand{cell, kind};
    return true;
  }

  // Where a jump of the entry at pc goes: a thread adds the low 16 bits of
  // the offset to its 16-bit counter, a function body's counter the whole
  // offset. The end for anything past the last entry (the unit ends
  // there); -1 for the frame's push or before it.
  int Target(int pc, int32_t offset, bool relative) const {
    int64_t t;
    if (motion_) {
      t = relative ? static_cast<uint16_t>(pc + 1 + Low16(offset)) : Low16(offset);
    } else {
      t = relative ? int64_t{pc} + 1 + offset : int64_t{offset};
    }
    if (t < 1) return -1;
    return t >= count_ ? count_ : static_cast<int>(t);
  }

  bool CompileEntries(const State& base) {
    steps_.assign(static_cast<size_t>(count_) + 1, Step{});
    at_.assign(static_cast<size_t>(count_), std::nullopt);
    std::vector<std::optional<State>> jumpedTo(static_cast<size_t>(count_));
    State state = base;
    bool fallsThrough = true;
    for (int pc = 0; pc < count_; ++pc) {
      std::optional<State>& reach = jumpedTo[static_cast<size_t>(pc)];
      if (fallsThrough) {
        if (reach && !(*reach == state)) return false;
      } else if (reach) {
        state = *reach;
      } else {
        // Reached by no way: never run.
        Step& dead = steps_[static_cast<size_t>(pc)];
        dead.first = code_.ops_.size();
        dead.kind = kEnd;
        code_.AppendCallOp(CallOp::kFallOff);
        continue;
      }
      at_[static_cast<size_t>(pc)] = state;
      Step& step = steps_[static_cast<size_t>(pc)];
      step.first = code_.ops_.size();
      step.kind = kPlain;
      if (!CompileEntry(pc, state, step) || code_.ops_.size() == step.first) return false;
      if (code_.ops_.size() > kMaxRegionOps) return false;
      if (step.kind == kBranch || step.kind == kJump) {
        const int t = step.target;
        if (t < count_) {
          if (t <= pc) {
            // Back: a loop, to an entry compiled with the same scopes (a
            // motion's passes must stay bounded).
            if (motion_ || !at_[static_cast<size_t>(t)] || !(*at_[static_cast<size_t>(t)] == state)) return false;
          } else {
            std::optional<State>& to = jumpedTo[static_cast<size_t>(t)];
            if (to && !(*to == state)) return false;
            to = state;
          }
        }
      }
      fallsThrough = step.kind == kPlain || step.kind == kBranch;
    }
    // The end, for jumps past the last entry: the unit returns as at its
    // frame's pop (without that entry's pass).
    Step& end = steps_[static_cast<size_t>(count_)];
    end.first = code_.ops_.size();
    end.kind = kEnd;
    code_.AppendCallOp(!motion_ && resultKind_ != 0 ? CallOp::kFallOff : CallOp::kReturn);
    return true;
  }

  // An entry that is a pass and does nothing here.
  void Empty() { code_.AppendCallOp(CallOp::kEmpty); }

  // Whether an entry's expression stores nothing below its root (an
  // element is read where the tree's operator reads it: a store in between
  // could change it). A statement's root may itself store.
  static bool PureEntry(const Instruction* instruction) {
    const ExprNode* root = nullptr;
    bool statement = false;
    switch (instruction->ClassId()) {
      case kOperateNodeId:
        root = static_cast<const OperateNode*>(instruction)->GetExpression().Root();
        statement = true;
        break;
      case kDeclarationNodeId: root = static_cast<const DeclarationNode*>(instruction)->Initialiser().Root(); break;
      case kConditionalJumpNodeId:
        root = static_cast<const ConditionalJumpNode*>(instruction)->Condition().Root();
        break;
      case kReturnValueNodeId: root = static_cast<const ReturnValueNode*>(instruction)->Value().Root(); break;
      default: return false;
    }
    if (root == nullptr || ScalarCode::HasEffectsBelow(root)) return false;
    return statement || (root->Kind() != kExprIncrement && root->Kind() != kExprAssignment);
  }
  // A motion's last entry of a way through: a pass, then the return.
  void CountedReturn() {
    code_.AppendCallOp(CallOp::kEmpty);
    code_.ops_.back().pass = 1;
    code_.AppendCallOp(CallOp::kReturn);
  }

  bool CompileEntry(int pc, State& state, Step& step) {
    const ProgramEntry* entry = unit_.EntryAt(pc);
    if (entry->HasTarget()) return false;
    const Instruction* instruction = entry->GetInstruction();
    const uint32_t id = instruction->ClassId();
    const size_t first = code_.ops_.size();
    code_.loaded_.clear();
    code_.localNames_ = &state.names;
    // Whether the entry's expression stores below its root (a variable
    // is then read into a copy where the tree's operator reads it).
    code_.regionPure_ = PureEntry(instruction);
    code_.nested_ = !code_.regionPure_;
    if (pc == 0) {
      // The frame the call pushed (ScriptFunction::Call, BindArguments).
      Empty();
      return true;
    }
    if (pc == count_ - 1) {
      // The frame's pop: the unit's end.
      step.kind = kEnd;
      if (motion_) {
        CountedReturn();
      } else {
        // A function that has a value to give and gives none is refused
        // by ScriptFunction::Call.
        code_.AppendCallOp(resultKind_ != 0 ? CallOp::kFallOff : CallOp::kReturn);
      }
      return true;
    }
    if (entry->IsIgnoredByHosts() || id == kLabelNodeId) {
      Empty();
      return true;
    }
    switch (id) {
      case kScopeNodeId: {
        const auto* node = static_cast<const ScopeNode*>(instruction);
        switch (node->ScopeKind()) {
          case ScopeNode::kPushScope: state.scopes.emplace_back(node->Level(), state.names.size()); break;
          case ScopeNode::kPopScopes:
            // Never the frame's own scope.
            if (node->Level() < 0) return false;
            while (state.scopes.size() > 1 && state.scopes.back().first >= node->Level()) {
              state.names.resize(state.scopes.back().second);
              state.scopes.pop_back();
            }
            break;
          case ScopeNode::kPopFrame: {
            // A motion's return: the frame's pop and then the return node.
            const ProgramEntry* next = unit_.EntryAt(pc + 1);
            if (!motion_ || next == nullptr || next->HasTarget() ||
                next->GetInstruction()->ClassId() != kReturnNodeId) {
              return false;
            }
            break;
          }
          default: return false;
        }
        Empty();
        return true;
      }
      case kDeclarationNodeId: {
        const auto* node = static_cast<const DeclarationNode*>(instruction);
        TypeSpec scratch;
        const int32_t k = PlainScalarKind(node->DeclaredType(scratch));
        if (k == 0) return false;
        // The value first: the new variable is seen from the next entry on.
        Operand v;
        if (const ExprNode* init = node->Initialiser().Root()) {
          if (!code_.Emit(init, env_, v) || v.kind != k) return false;
        } else if (!Default(k, v)) {
          return false;
        }
        const int slot = NewLocal(node->Name(), k);
        if (slot < 0) return false;
        code_.AppendMoveInto(static_cast<uint32_t>(slot) | ScalarCode::kSlotRef, v, first);
        state.names.emplace_back(node->Name(), slot);
        return true;
      }
      case kOperateNodeId: {
        const ExprNode* root = static_cast<const OperateNode*>(instruction)->GetExpression().Root();
        if (root == nullptr) return false;
        if (root->Kind() == kExprCall) {
          // A call whose value is dropped.
          uint32_t ref;
          int32_t kind;
          return Instance().EmitCall(code_, root, env_, ref, kind);
        }
        return code_.EmitStore(root, env_);
      }
      case kConditionalJumpNodeId: {
        const auto* node = static_cast<const ConditionalJumpNode*>(instruction);
        Operand v;
        if (!code_.Emit(node->Condition().Root(), env_, v) || v.kind != TypeKind::Bool) return false;
        code_.AppendBranchOn(v, first);
        step.kind = kBranch;
        step.target = Target(pc, node->Offset(), true);
        return step.target > 0;
      }
      case kJumpNodeId: {
        const auto* node = static_cast<const JumpNode*>(instruction);
        code_.AppendCallOp(CallOp::kJump);
        step.kind = kJump;
        step.target = Target(pc, node->Offset(), node->IsRelative());
        return step.target > 0;
      }
      case kReturnValueNodeId: {
        if (motion_ || resultKind_ == 0) return false;
        Operand v;
        const ExprNode* root = static_cast<const ReturnValueNode*>(instruction)->Value().Root();
        if (!code_.Emit(root, env_, v) || v.kind != resultKind_) return false;
        code_.AppendMoveInto(resultCell_, v, first);
        code_.AppendCallOp(CallOp::kReturn);
        step.kind = kEnd;
        return true;
      }
      case kReturnNodeId:
        step.kind = kEnd;
        if (motion_) {
          CountedReturn();
        } else {
          // A bare return of a function with a value: none given.
          code_.AppendCallOp(resultKind_ != 0 ? CallOp::kFallOff : CallOp::kReturn);
        }
        return true;
      case kCallNodeId: {
        if (!motion_ || scope_ == nullptr) return false;
        const int32_t inner = EmitMotion(code_, *static_cast<const CallNode*>(instruction), *scope_, env_);
        if (inner < 0) return false;
        step.inner = inner;
        return true;
      }
      default: return false;
    }
  }

  // Links each step's ops (each to the next, the last to the entry after
  // it or to the jump's target), counts the passes, and finds what the
  // ways through may do.
  bool Link() {
    std::vector<Op>& ops = code_.ops_;
    if (!code_.RegionRuns(0, ops.size())) return false;
    const size_t n = steps_.size();
    auto opAt = [&](int pc) { return static_cast<uint16_t>(steps_[static_cast<size_t>(pc)].first); };
    for (size_t pc = 0; pc < n; ++pc) {
      const Step& s = steps_[pc];
      const size_t end = pc + 1 < n ? steps_[pc + 1].first : ops.size();
      for (size_t j = s.first; j < end; ++j) {
        ops[j].next = static_cast<uint16_t>(j + 1);
        ops[j].pc = 0;
      }
      Op& last = ops[end - 1];
      switch (s.kind) {
        case kPlain:
          last.next = opAt(static_cast<int>(pc) + 1);
          last.pass = 1;
          break;
        case kBranch:
          last.next = opAt(static_cast<int>(pc) + 1);
          last.target = opAt(s.target);
          last.pass = 1;
          break;
        case kJump:
          last.next = opAt(s.target);
          last.pass = 1;
          break;
        case kEnd: break;
      }
    }
    // The ways through from the first entry.
    std::vector<int> todo{0};
    steps_[0].reached = true;
    auto reach = [&](int pc) {
      if (!steps_[static_cast<size_t>(pc)].reached) {
        steps_[static_cast<size_t>(pc)].reached = true;
        todo.push_back(pc);
      }
    };
    while (!todo.empty()) {
      const int pc = todo.back();
      todo.pop_back();
      const Step& s = steps_[static_cast<size_t>(pc)];
      if (s.kind == kPlain || s.kind == kBranch) reach(pc + 1);
      if (s.kind == kBranch || s.kind == kJump) {
        reach(s.target);
        // A loop: the call may run long enough for the InfiniteLoop box.
        if (s.target <= pc) effects_ = true;
      }
    }
    for (size_t pc = 0; pc < n; ++pc) {
      if (!steps_[pc].reached) continue;
      const size_t end = pc + 1 < n ? steps_[pc + 1].first : ops.size();
      code_.OpFacts(steps_[pc].first, end, effects_, fails_, &hard_, &writes_);
    }
    if (motion_) {
      // Every entry is a pass of the thread; the jumps only go forward.
      std::vector<int64_t> from(n, 0);
      for (size_t i = n - 1; i-- > 0;) {
        const Step& s = steps_[i];
        const int64_t own = 1 + s.inner;
        switch (s.kind) {
          case kPlain: from[i] = own + from[i + 1]; break;
          case kBranch: from[i] = own + std::max(from[i + 1], from[static_cast<size_t>(s.target)]); break;
          case kJump: from[i] = own + from[static_cast<size_t>(s.target)]; break;
          case kEnd: from[i] = s.reached ? 1 : 0; break;
        }
        if (from[i] > kMaxMotionPasses) return false;
      }
      maxPasses_ = static_cast<int32_t>(from[0]);
    } else {
      ScalarCode::JoinRegionOps(ops);
    }
    return true;
  }

  // The refs of what a run of the region writes (see Region::kept): the
  // parameters and locals made for it and the regions inside it, the cells
  // their ops write and the values of their self calls.
  std::vector<uint32_t> Kept(size_t selfMark) const {
    const std::vector<ScalarCode::Cell>& cells = code_.cells_;
    std::vector<bool> written(cells.size() > cellMark_ ? cells.size() - cellMark_ : 0, false);
    auto write = [&](uint32_t ref) {
      if (ref >= cellMark_ && ref < cells.size()) written[ref - cellMark_] = true;
    };
    for (const Op& op : code_.ops_) write(op.refs[0]);
    for (size_t r = regionMark_; r < code_.regions_.size(); ++r) {
      for (const Op& op : code_.regions_[r].ops) write(op.refs[0]);
    }
    for (size_t i = selfMark; i < code_.selfCalls_.size(); ++i) write(code_.selfCalls_[i].result);
    std::vector<uint32_t> kept;
    for (size_t s = slotMark_; s < code_.slots_.size(); ++s) {
      if (code_.slots_[s].local) kept.push_back(static_cast<uint32_t>(s) | ScalarCode::kSlotRef);
    }
    for (size_t c = 0; c < written.size(); ++c) {
      if (written[c]) kept.push_back(static_cast<uint32_t>(cellMark_ + c));
    }
    return kept;
  }

 public:
  // A call of this unit from inside its own body (or from a unit compiled
  // inside it) with those arguments: each argument's value into a cell of
  // its own, in turn, then the self call (its value in a cell of the
  // call's). False when the call is not the one the region makes (another
  // host, a struct's function, a motion, other kinds).
  bool EmitSelfCall(const std::vector<const ExprNode*>& args, ScriptEnvironment& env, ScriptEnvironment* runsIn,
                    uint32_t& ref, int32_t& kind) {
    if (motion_ || memberOf_ >= 0 || runsIn != runsIn_ || args.size() != params_.size() ||
        code_.selfCalls_.size() >= 0xFFFF) {
      return false;
    }
    // Its calls may nest too deep: the report names the host's thread.
    ScriptEnvironment& on = runsIn != nullptr ? *runsIn : env;
    if (dynamic_cast<ScriptHost*>(on.VariableResolver()) == nullptr) return false;
    ScalarCode::SelfCall call;
    call.unit = &unit_;
    for (size_t i = 0; i < args.size(); ++i) {
      const size_t first = code_.ops_.size();
      Operand v;
      if (!code_.Emit(args[i], env, v)) return false;
      const uint32_t param = static_cast<uint32_t>(params_[i]);
      if (v.kind != code_.slots_[param].kind) return false;
      uint32_t cell;
      if (!code_.NewCell(cell)) return false;
      code_.AppendMoveInto(cell, v, first);
      call.args.emplace_back(param | ScalarCode::kSlotRef, cell);
    }
    if (resultKind_ != 0 && !code_.NewCell(call.result)) return false;
    call.kind = resultKind_;
    ref = call.result;
    kind = resultKind_;
    code_.AppendCallOp(CallOp::kInvokeSelf, static_cast<uint16_t>(code_.selfCalls_.size()));
    code_.selfCalls_.push_back(std::move(call));
    selfCalled_ = true;
    return true;
  }

 private:
  ScalarCode& code_;
  const ScriptFunction& unit_;
  const bool motion_;
  const ScriptClass* scope_;
  ScriptEnvironment& env_;
  ScriptEnvironment* const runsIn_;
  const int memberOf_;
  const int count_;
  int32_t resultKind_ = 0;
  uint32_t resultCell_ = 0xFFFFFFFFu;
  std::vector<Step> steps_;
  // The scopes each compiled entry was compiled with.
  std::vector<std::optional<State>> at_;
  bool effects_ = false;
  bool fails_ = false;
  int32_t maxPasses_ = 0;
  // The parameters' slots; where the cells, slots and regions made for the
  // region begin; whether it is called from inside.
  std::vector<int> params_;
  size_t cellMark_ = 0;
  size_t slotMark_ = 0;
  size_t regionMark_ = 0;
  bool selfCalled_ = false;
  bool hard_ = false;
  bool writes_ = false;
};

// ---- Call sites -------------------------------------------------------------------

ScalarCalls& ScalarCalls::Instance() {
  static ScalarCalls instance;
  return instance;
}

void ScalarCalls::Attach(ScalarCode& code, VariableStore* frame, bool anyFrame) {
  code.SetCallCompiler(&Instance(), frame);
  code.anyFrame_ = anyFrame;
}

bool ScalarCalls::EmitCall(ScalarCode& code, const ExprNode* node, ScriptEnvironment& env, uint32_t& ref,
                           int32_t& kind) {
  if (node == nullptr || code.store_ == nullptr || code.noCalls_) return false;
  // The names of the call are looked up where it stands: on the host the
  // unit being compiled runs on, or the code's own.
  ScriptEnvironment& names = code.calleeEnv_ != nullptr ? *code.calleeEnv_ : env;
  std::string name, className;
  NameId nameId = 0, classId = 0;
  std::vector<const ExprNode*> args;
  int instance = -1;
  if (node->Kind() == kExprCall) {
    const auto* call = static_cast<const CallExpr*>(node);
    name = call->Name();
    nameId = call->NameNumber();
    for (size_t i = 0; i < call->ArgCount(); ++i) args.push_back(call->Arg(i));
  } else if (node->Kind() == kExprMethodCall) {
    // A struct's function on the instance a variable holds (the target is
    // found before the arguments are computed, as on the trees).
    const auto* call = static_cast<const MethodCallExpr*>(node);
    const ExprNode* target = call->Target();
    if (target == nullptr || target->Kind() != kExprVariable) return false;
    instance = code.InstanceSlotFor(static_cast<const VariableExpr*>(target)->Ref(), env);
    if (instance < 0) return false;
    name = call->Name();
    nameId = call->NameNumber();
    className = code.slots_[static_cast<size_t>(instance)].instanceOf;
    classId = code.slots_[static_cast<size_t>(instance)].instanceOfId;
    for (size_t i = 0; i < call->ArgCount(); ++i) args.push_back(call->Arg(i));
  } else {
    return false;
  }
  ScriptEnvironment* runsIn = nullptr;
  const ScriptFunction* unit = FindUnit(names, NameRef(className, classId), NameRef(name, nameId), runsIn);
  if (unit == nullptr || unit->Parameters().size() != args.size()) return false;
  // The code's own environment is named by none (whichever runs the code).
  if (runsIn == &env) runsIn = nullptr;
  const auto outer = std::find(g_compiling.begin(), g_compiling.end(), unit);
  if (outer != g_compiling.end()) {
    // A unit being compiled further out: its region, run again.
    UnitCompiler* compiler = g_compilers[static_cast<size_t>(outer - g_compiling.begin())];
    if (compiler == nullptr || instance >= 0 || !compiler->EmitSelfCall(args, env, runsIn, ref, kind)) return false;
    code.inlined_.push_back(
        ScalarCode::Inlined{name, unit, LifeWatch(unit->EntriesToken()), code.calleeEnv_, runsIn, className, nameId, classId});
    return true;
  }
  std::vector<int> params;
  const int region = UnitCompiler(code, *unit, false, nullptr, env, runsIn, instance).Build(params);
  if (region < 0) return false;
  // Each argument's value is taken before the next is computed (the trees
  // copy it into the call's record): it goes into its parameter at once.
  for (size_t i = 0; i < params.size(); ++i) {
    const size_t first = code.ops_.size();
    ScalarCode::Operand v;
    if (!code.Emit(args[i], env, v)) return false;
    // ScriptFunction::Call takes exactly the declared type.
    if (v.kind != code.slots_[static_cast<size_t>(params[i])].kind) return false;
    code.AppendMoveInto(static_cast<uint32_t>(params[i]) | ScalarCode::kSlotRef, v, first);
  }
  code.AppendCallOp(ScalarCode::CallOp::kInvoke, static_cast<uint16_t>(region));
  code.inlined_.push_back(
      ScalarCode::Inlined{name, unit, LifeWatch(unit->EntriesToken()), code.calleeEnv_, runsIn, className, nameId, classId});
  const ScalarCode::Region& r = code.regions_[static_cast<size_t>(region)];
  ref = r.result;
  kind = r.kind;
  return true;
}

int32_t ScalarCalls::EmitMotion(ScalarCode& code, const CallNode& node, const ScriptClass& scope,
                                ScriptEnvironment& env) {
  const CallArgs& args = node.Args();
  const ScriptFunction* motion = scope.FindMotion(args.Name());
  if (motion == nullptr || code.noCalls_) return -1;
  std::vector<int> params;
  // A motion runs on the host of the unit that calls it.
  const int region = UnitCompiler(code, *motion, true, &scope, env, code.calleeEnv_).Build(params);
  if (region < 0) return -1;
  const std::vector<ScriptParameter>& declared = motion->Parameters();
  auto parameterOf = [&](const std::string& name) {
    for (size_t i = 0; i < declared.size(); ++i) {
      if (declared[i].Name() == name) return static_cast<int>(i);
    }
    return -1;
  };
  // BindArguments declares every parameter with its default, then stores
  // the arguments in their order into those of their names; the arguments
  // were all evaluated before (CallNode::Execute).
  std::vector<bool> bound(declared.size(), false);
  for (int i = 0; i < args.ParamCount(); ++i) {
    const int p = parameterOf(args.ParamAt(i)->Name());
    if (p >= 0) bound[static_cast<size_t>(p)] = true;
  }
  for (size_t i = 0; i < declared.size(); ++i) {
    if (bound[i]) continue;
    const Variable start = declared[i].MakeVariable();
    const Variant& value = start.Value();
    const int32_t k = code.slots_[static_cast<size_t>(params[i])].kind;
    if (value.Kind() != k || !value.Type().IsPlain(k)) return -1;
    uint32_t cell;
    if (!code.NewCell(cell)) return -1;
    if (k == TypeKind::Float) {
      code.cells_[cell].d = value.NumberValue();
    } else {
      code.cells_[cell].i = k == TypeKind::Int ? value.IntValue() : value.BoolByte();
    }
    code.AppendMoveInto(static_cast<uint32_t>(params[i]) | ScalarCode::kSlotRef, ScalarCode::Operand{cell, k},
                        code.ops_.size());
  }
  for (int i = 0; i < args.ParamCount(); ++i) {
    const NamedArg* arg = args.ParamAt(i);
    const size_t first = code.ops_.size();
    ScalarCode::Operand v;
    if (arg->Expression() == nullptr || !code.Emit(arg->Expression()->Root(), env, v)) return -1;
    // A value no parameter takes is not the motion's business.
    const int p = parameterOf(arg->Name());
    if (p < 0) continue;
    // A value of another type than the parameter's is the trees' report.
    if (v.kind != code.slots_[static_cast<size_t>(params[static_cast<size_t>(p)])].kind) return -1;
    code.AppendMoveInto(static_cast<uint32_t>(params[static_cast<size_t>(p)]) | ScalarCode::kSlotRef, v, first);
  }
  code.AppendCallOp(ScalarCode::CallOp::kInvokeMotion, static_cast<uint16_t>(region));
  return code.regions_[static_cast<size_t>(region)].maxPasses;
}

namespace {

// What a step adder puts back when its entry is refused.
struct Mark {
  size_t ops, cells, slots, calls, regions, inlined;
  int operators;
  size_t selfCalls;
};

}  // namespace

bool ScalarCalls::AddCallStatement(ScalarCode& code, uint16_t pc, const ExprNode* root, ScriptEnvironment& env) {
  if (root == nullptr || root->Kind() != kExprCall || code.callCompiler_ == nullptr) return false;
  const Mark mark{code.ops_.size(),     code.cells_.size(),   code.slots_.size(),      code.calls_.size(),
                  code.regions_.size(), code.inlined_.size(), code.operators_, code.selfCalls_.size()};
  code.loaded_.clear();
  uint32_t ref;
  int32_t kind;
  if (!Instance().EmitCall(code, root, env, ref, kind) || code.DrawsBeforeAFailure(mark.ops) ||
      code.StoresBeforeAFailure(mark.ops)) {
    code.Truncate(mark.ops, mark.cells, mark.slots, mark.operators, mark.calls);
    code.DropRegionsFrom(mark.regions, mark.inlined, mark.selfCalls);
    return false;
  }
  // The entry's last op is the one a loop links onwards.
  code.AppendCallOp(ScalarCode::CallOp::kEmpty);
  code.steps_.push_back(ScalarCode::Step{pc, static_cast<uint32_t>(mark.ops), 0, 0});
  return true;
}

bool ScalarCalls::AddMotionCall(ScalarCode& code, uint16_t pc, const CallNode& call, const ScriptClass& scope,
                                ScriptEnvironment& env) {
  if (code.callCompiler_ == nullptr || code.store_ == nullptr) return false;
  const Mark mark{code.ops_.size(),     code.cells_.size(),   code.slots_.size(),      code.calls_.size(),
                  code.regions_.size(), code.inlined_.size(), code.operators_, code.selfCalls_.size()};
  code.loaded_.clear();
  // The call runs only when the passes left allow its longest way.
  code.AppendCallOp(ScalarCode::CallOp::kCallGuard);
  const int32_t passes = EmitMotion(code, call, scope, env);
  if (passes < 0 || passes + 1 > kMaxMotionPasses || code.DrawsBeforeAFailure(mark.ops)) {
    code.Truncate(mark.ops, mark.cells, mark.slots, mark.operators, mark.calls);
    code.DropRegionsFrom(mark.regions, mark.inlined, mark.selfCalls);
    return false;
  }
  code.ops_[mark.ops].target = static_cast<uint16_t>(passes + 1);
  code.AppendCallOp(ScalarCode::CallOp::kEmpty);
  ScalarCode::Step step{pc, static_cast<uint32_t>(mark.ops), 4, 0};
  step.passes = 1;
  code.steps_.push_back(step);
  return true;
}

const void* ScalarCalls::FindFunction(ScriptEnvironment& env, NameRef className, NameRef name,
                                      ScriptEnvironment*& runsIn) {
  return FindUnit(env, className, name, runsIn);
}

void ScalarCalls::OfferLoopBox() { ScriptFunction::OfferLoopBox(); }

bool ScalarCalls::LookAtClock(CallClock& clock, int32_t& work) {
  // The clock of the watches the call runs inside (LoopWatch).
  return LoopWatch::LookFromFlatCall(clock.read, clock.since, work);
}

bool ScalarCalls::LookAtClockWithoutBox(CallClock& clock, int32_t& work) {
  bool due = false;
  LoopWatch::LookFromFlatCall(clock.read, clock.since, work, false, &due);
  return !due;
}

VariableStore* ScalarCalls::CallerFrame(ScriptEnvironment& env) {
  auto* host = dynamic_cast<ScriptHost*>(env.VariableResolver());
  return host != nullptr ? host->GetVariables() : nullptr;
}

void ScalarCalls::CallsTooDeep(ScriptEnvironment& env, int nesting) {
  if (ScriptFunction::CallDepth() + nesting <= ScriptFunction::kMaxCallDepth) return;
  if (auto* host = dynamic_cast<ScriptHost*>(env.VariableResolver())) ScriptFunction::ReportCallsTooDeepOn(*host);
}

bool ScalarCalls::MayRun(int nesting) {
  return FastLoops::IsEnabled() &&
         (nesting == 0 || ScriptFunction::CallDepth() + nesting <= ScriptFunction::kMaxCallDepth);
}

namespace {
// The trees' calls of script functions are compiled here too.
const bool g_treeCallsInstalled = (ScalarCode::SetTreeCallCompiler(&ScalarCalls::Instance()), true);
}  // namespace

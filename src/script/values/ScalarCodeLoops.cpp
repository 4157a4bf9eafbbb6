// Flat code, loops: the steps of a loop (statements, branches and joined
// conditions, switches, calls, scopes, declarations, entries left to the
// trees) and FinishLoop, which joins and checks them.

#include "script/values/ScalarCodeOps.h"

bool ScalarCode::AddStatementStep(uint16_t pc, const ExprNode* root, ScriptEnvironment& env) {
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  loaded_.clear();
  effects_ = true;
  nested_ = HasEffectsBelow(root);
  const bool emitted = EmitStore(root, env);
  effects_ = nested_ = false;
  if (!emitted || ops_.size() == ops || DrawsBeforeAFailure(ops) || StoresBeforeAFailure(ops)) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return false;
  }
  FoldIncrementCopies(ops);
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops), 0, 0});
  return true;
}

void ScalarCode::FoldIncrementCopies(size_t first) {
  // Only the op at i + 2 may read the copy c (made by op i or i + 1).
  auto readsOnlyThere = [&](uint32_t c, size_t reader) {
    for (size_t j = first; j < ops_.size(); ++j) {
      const Op& o = ops_[j];
      const bool reads = o.refs[1] == c || o.refs[2] == c || o.refs[3] == c || o.refs[4] == c;
      if (reads != (j == reader)) return false;
    }
    return ops_[reader].refs[1] != ops_[reader].refs[2];
  };
  auto isStep = [&](const Op& o) {
    return (o.code == kAddInt || o.code == kSubInt || o.code == kAddFloat) && IsVariableRef(o.refs[0]) &&
           o.refs[1] == o.refs[0] && !IsVariableRef(o.refs[2]);
  };
  auto isCopy = [&](const Op& o, uint32_t var) {
    return (o.code == kMoveInt || o.code == kMoveFloat) && o.refs[1] == var && !IsVariableRef(o.refs[0]) &&
           (o.refs[0] & kTextRef) == 0;
  };
  // A reader that is a plain operator over numbers (no call, nothing that
  // may fail).
  auto plainReader = [&](const Op& o) {
    return o.code >= kAddInt && o.code <= kMoveFloat && o.code != kDivInt && o.code != kDivFloat;
  };
  for (size_t i = first; i + 2 < ops_.size(); ++i) {
    Op& x = ops_[i];
    Op& y = ops_[i + 1];
    Op& reader = ops_[i + 2];
    if (!plainReader(reader)) continue;
    if (isStep(x) && isCopy(y, x.refs[0])) {
      // "++v" then its value: the variable right after the step holds it.
      const uint32_t c = y.refs[0];
      if (!readsOnlyThere(c, i + 2)) continue;
      for (int r = 1; r <= 2; ++r) {
        if (reader.refs[r] == c) reader.refs[r] = x.refs[0];
      }
      ops_.erase(ops_.begin() + static_cast<std::ptrdiff_t>(i + 1));
      linked_ = false;
    } else if (isStep(y) && isCopy(x, y.refs[0])) {
      // "v++" read by the next operator: that operator reads the variable
      // before the step instead, when it neither reads nor stores the
      // variable otherwise (nothing between them may fail).
      const uint32_t c = x.refs[0];
      const uint32_t var = y.refs[0];
      if (!readsOnlyThere(c, i + 2) || reader.refs[0] == var || reader.refs[1] == var || reader.refs[2] == var) {
        continue;
      }
      Op folded = reader;
      for (int r = 1; r <= 2; ++r) {
        if (folded.refs[r] == c) folded.refs[r] = var;
      }
      const Op step = y;
      ops_[i] = folded;
      ops_[i + 1] = step;
      ops_.erase(ops_.begin() + static_cast<std::ptrdiff_t>(i + 2));
      linked_ = false;
    }
  }
}

namespace {
// "&&" and "||" nested in one another that a condition follows as branches.
constexpr int kMostJoinedDepth = 32;

// The comparison that holds where code's does not (ints only: a float
// compared with a NaN holds neither way).
uint16_t NegatedIntComparison(uint16_t code) {
  switch (code) {
    case kEqInt: return kNeInt;
    case kNeInt: return kEqInt;
    case kGtInt: return kLeInt;
    case kLtInt: return kGeInt;
    case kGeInt: return kLtInt;
    default: return kGtInt;  // kLeInt
  }
}
}  // namespace

bool ScalarCode::FoldNot(size_t first, Operand& v) {
  // "!(x < y)" of ints as "x >= y": the comparison's cell is read by the
  // "!" alone (made for it just before). Of floats a comparison with a NaN
  // is false either way, so the "!" stays.
  while (ops_.size() >= first + 2) {
    const Op& negation = ops_.back();
    Op& comparison = ops_[ops_.size() - 2];
    if (negation.code != kNotBool || negation.refs[0] != v.ref || IsVariableRef(v.ref) ||
        comparison.code < kEqInt || comparison.code > kLeInt || comparison.refs[0] != negation.refs[1] ||
        IsVariableRef(comparison.refs[0])) {
      break;
    }
    comparison.code = NegatedIntComparison(comparison.code);
    v.ref = comparison.refs[0];
    ops_.pop_back();
    --operators_;
  }
  return true;
}

bool ScalarCode::IsJoinedCondition(const ExprNode* node) {
  if (node == nullptr || node->Kind() != kExprBinary) return false;
  const int code = static_cast<const BinaryExpr*>(node)->code_;
  return code == 11 || code == 12;
}

bool ScalarCode::PureOps(size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i) {
    const uint16_t code = ops_[i].code;
    // A call of any kind: a call of the function whose region is being
    // made (kInvokeSelf) stores its activation's parameters and locals
    // and may call itself again, however little its region seems to do.
    if (MayFail(code) || code == kRandom || code == kInvoke || code == kInvokeMotion || code == kInvokeSelf ||
        code == kCallGuard || code == kReturn || code == kFallOff || IsVariableRef(ops_[i].refs[0])) {
      return false;
    }
  }
  return true;
}

bool ScalarCode::EmitLeafJump(const ExprNode* node, ScriptEnvironment& env, bool when, std::vector<uint32_t>& jumps) {
  const size_t first = ops_.size();
  Operand v;
  if (!Emit(node, env, v) || !FoldNot(first, v) || v.kind != TypeKind::Bool) return false;
  Op* last = ops_.size() > first ? &ops_.back() : nullptr;
  const bool compares = last != nullptr && last->refs[0] == v.ref && !IsVariableRef(v.ref);
  if (compares && last->code >= kEqInt && last->code <= kLeInt) {
    // The comparison (or its negation) decides the jump itself.
    const uint16_t code = when ? NegatedIntComparison(last->code) : last->code;
    last->code = BranchOf(code);
    last->refs[0] = kNoRef;
  } else if (compares && !when && last->code >= kGtFloat && last->code <= kLeFloat) {
    last->code = BranchOf(last->code);
    last->refs[0] = kNoRef;
  } else {
    Append(when ? kBranchIfSet : kBranchIf, kNoRef, v.ref, kNoRef);
  }
  jumps.push_back(static_cast<uint32_t>(ops_.size() - 1));
  return true;
}

bool ScalarCode::EmitJumps(const ExprNode* node, ScriptEnvironment& env, bool when, std::vector<uint32_t>& jumps,
                           std::vector<uint32_t>& inner, int depth) {
  if (!IsJoinedCondition(node)) return EmitLeafJump(node, env, when, jumps);
  if (depth >= kMostJoinedDepth) return false;
  const auto* b = static_cast<const BinaryExpr*>(node);
  const bool isAnd = b->code_ == 12;
  // The left side decides "&&" when false and "||" when true: a jump to
  // where the whole goes when that is when, else past the right side.
  std::vector<uint32_t> skip;
  if (!EmitJumps(b->Left(), env, !isAnd, when == !isAnd ? jumps : skip, inner, depth + 1)) return false;
  const size_t right = ops_.size();
  // A bool read only on the way through the right side is not there for
  // what comes after it.
  const size_t loads = loaded_.size();
  if (!EmitJumps(b->Right(), env, when, jumps, inner, depth + 1)) return false;
  loaded_.resize(loads);
  if (!PureOps(right, ops_.size())) return false;
  for (uint32_t j : skip) {
    ops_[j].target = static_cast<uint16_t>(ops_.size());
    inner.push_back(j);
  }
  return true;
}

bool ScalarCode::AddBranchStep(uint16_t pc, const ExprNode* condition, uint16_t falsePc, ScriptEnvironment& env) {
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  const bool sideEffects = condition != nullptr && (condition->Kind() == kExprIncrement ||
                                                    condition->Kind() == kExprAssignment || HasEffectsBelow(condition));
  if (IsJoinedCondition(condition) && ops + 2 < kMaxNumbers) {
    loaded_.clear();
    effects_ = true;
    nested_ = sideEffects;
    std::vector<uint32_t> jumps, inner;
    bool ok = EmitJumps(condition, env, false, jumps, inner, 0);
    effects_ = nested_ = false;
    ok = ok && !jumps.empty() && jumps.back() == ops_.size() - 1 && ops_.size() + 2 < kMaxNumbers &&
         !DrawsBeforeAFailure(ops) && !StoresBeforeAFailure(ops);
    if (ok) {
      // The last jump ends the step as a branch's test does; the others
      // land on ops of the step that do its pass and go where it goes.
      const uint32_t lastOp = jumps.back();
      jumps.pop_back();
      const uint32_t end = static_cast<uint32_t>(ops_.size());
      if (!jumps.empty()) {
        const uint32_t landing = static_cast<uint32_t>(ops_.size());
        Append(kJump, kNoRef, kNoRef, kNoRef);
        landings_.push_back(FarJump{landing, falsePc});
        for (uint32_t j : jumps) ops_[j].target = static_cast<uint16_t>(landing);
      }
      bool toEnd = false;
      for (uint32_t j : inner) toEnd = toEnd || ops_[j].target == end;
      if (toEnd) {
        const uint32_t landing = static_cast<uint32_t>(ops_.size());
        Append(kJump, kNoRef, kNoRef, kNoRef);
        landings_.push_back(FarJump{landing, static_cast<uint16_t>(pc + 1)});
        for (uint32_t j : inner) {
          if (ops_[j].target == end) ops_[j].target = static_cast<uint16_t>(landing);
        }
      }
      Step step{pc, static_cast<uint32_t>(ops), 1, falsePc};
      if (lastOp + 1 != ops_.size()) step.last = lastOp;
      steps_.push_back(step);
      return true;
    }
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
  }
  loaded_.clear();
  Operand v;
  effects_ = true;
  nested_ = sideEffects;
  const bool emitted = Emit(condition, env, v) && FoldNot(ops, v);
  effects_ = nested_ = false;
  if (!emitted || v.kind != TypeKind::Bool || DrawsBeforeAFailure(ops) || StoresBeforeAFailure(ops)) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return false;
  }
  Op* last = ops_.size() > ops ? &ops_.back() : nullptr;
  if (last != nullptr && last->refs[0] == v.ref && IsComparison(last->code)) {
    // The comparison decides the jump itself.
    last->code = BranchOf(last->code);
    last->refs[0] = kNoRef;
  } else if (last != nullptr && last->refs[0] == v.ref && (last->code == kEqText || last->code == kNeText)) {
    last->code = last->code == kEqText ? kBranchEqText : kBranchNeText;
    last->refs[0] = kNoRef;
  } else if (last != nullptr && last->refs[0] == v.ref && (last->code == kKeyTextEq || last->code == kKeyTextNe)) {
    last->code = last->code == kKeyTextEq ? kBranchKeyTextEq : kBranchKeyTextNe;
    last->refs[0] = kNoRef;
  } else if (last == nullptr && !IsVariableRef(v.ref) && cells_[v.ref & kIndexBits].i != 0) {
    // A condition that is the constant true ("while (true)"): a pass that
    // goes on, as an entry that does nothing.
    Append(kEmpty, kNoRef, kNoRef, kNoRef);
  } else {
    Append(kBranchIf, kNoRef, v.ref, kNoRef);
  }
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops), 1, falsePc});
  return true;
}

bool ScalarCode::AddSwitchStep(uint16_t pc, const ExprNode* value,
                               const std::vector<std::pair<const Variant*, uint16_t>>& cases, uint16_t defaultPc,
                               ScriptEnvironment& env) {
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  loaded_.clear();
  effects_ = true;
  nested_ = value != nullptr && (value->Kind() == kExprIncrement || value->Kind() == kExprAssignment ||
                                 HasEffectsBelow(value));
  Operand v;
  bool ok = Emit(value, env, v);
  effects_ = nested_ = false;
  ok = ok && (v.kind == TypeKind::Int || v.kind == TypeKind::String) && !DrawsBeforeAFailure(ops) &&
       !StoresBeforeAFailure(ops);
  std::vector<FarJump> jumps;
  std::vector<uint16_t> targets;
  for (const auto& [constant, target] : cases) {
    if (!ok) break;
    targets.push_back(target);
    // (Cases are distinct: one that goes where the default goes may be
    // passed over.)
    if (!constant->Type().IsPlain(v.kind) || target == defaultPc) continue;
    if (jumps.size() >= kMostCases) {
      // A longer chain of comparisons would make one pass take long: such
      // a switch is the trees' (they compare the cases one by one too).
      ok = false;
      break;
    }
    if (v.kind == TypeKind::Int) {
      uint32_t cell;
      ok = NewCell(cell);
      if (!ok) break;
      cells_[cell].i = constant->IntValue();
      Append(kCaseEqInt, kNoRef, v.ref, cell);
    } else {
      uint32_t text;
      ok = NewText(text);
      if (!ok) break;
      texts_[text] = constant->Text();
      Append(kCaseEqText, kNoRef, v.ref, text | kTextRef);
    }
    jumps.push_back(FarJump{static_cast<uint32_t>(ops_.size() - 1), target});
  }
  if (!ok || ops_.size() + 1 >= kMaxNumbers) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return false;
  }
  // No case equal: the default's way, the pass done.
  Append(kJump, kNoRef, kNoRef, kNoRef);
  caseJumps_.insert(caseJumps_.end(), jumps.begin(), jumps.end());
  Step step{pc, static_cast<uint32_t>(ops), 9, defaultPc};
  step.cases = std::move(targets);
  steps_.push_back(std::move(step));
  return true;
}

void ScalarCode::AddJumpStep(uint16_t pc, uint16_t target) {
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops_.size()), 2, target});
  Append(kJump, kNoRef, kNoRef, kNoRef);
}

void ScalarCode::AddEmptyStep(uint16_t pc) {
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops_.size()), 3, 0});
  Append(kEmpty, kNoRef, kNoRef, kNoRef);
}

bool ScalarCode::AddCallStep(uint16_t pc, const std::vector<const ExprNode*>& statements, int passes,
                             ScriptEnvironment& env, VariableStore* store) {
  // An op counts up to 255 passes.
  if (store == nullptr || passes < 1 || passes > 255) return false;
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  store_ = store;
  Append(kCallGuard, kNoRef, kNoRef, kNoRef);
  ops_.back().target = static_cast<uint16_t>(passes);
  callee_ = true;
  bool ok = true;
  for (const ExprNode* root : statements) {
    loaded_.clear();
    if (!EmitStore(root, env)) {
      ok = false;
      break;
    }
  }
  callee_ = false;
  for (size_t i = ops; ok && i < ops_.size(); ++i) {
    if ((ops_[i].code == kDivInt || ops_[i].code == kDivFloat) && !DividesByNonZeroConstant(ops_[i])) ok = false;
    if (ops_[i].code == kInvoke && InvokeMayFail(ops_[i])) ok = false;
  }
  if (!ok) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return false;
  }
  Append(kEmpty, kNoRef, kNoRef, kNoRef);
  Step step{pc, static_cast<uint32_t>(ops), 4, 0};
  step.passes = passes;
  steps_.push_back(step);
  return true;
}

void ScalarCode::EnterStep(uint16_t pc) {
  if (steps_.size() > stepContexts_.size()) return;  // a step added without EnterStep: no own scopes
  if (!steps_.empty()) LeaveStep();
  // The scopes where the entry before leaves them (unless it only jumps),
  // and where the jumps to this entry bring them; the same by nesting.
  Scopes here;
  bool reached = false;
  if (!steps_.empty() && steps_.back().kind != 2 && steps_.back().kind != 9) {
    here = open_;
    reached = true;
  }
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->first != pc) {
      ++it;
      continue;
    }
    if (reached && !(it->second == here)) scopesDisagree_ = true;
    here = it->second;
    reached = true;
    it = pending_.erase(it);
  }
  // An entry nothing but the trees reaches: as the block around it.
  if (reached) open_ = std::move(here);
  stepContexts_.push_back(ContextOf(open_));
}

void ScalarCode::LeaveStep() {
  const Step& last = steps_.back();
  if (last.kind != 1 && last.kind != 2 && last.kind != 9) return;
  auto leaveTo = [&](uint16_t target) {
    const uint16_t index = static_cast<uint16_t>(target - steps_.front().pc);
    if (index < steps_.size()) {
      // Back to an entry already added: its scopes must be these.
      if (!(contexts_[stepContexts_[index]] == open_)) scopesDisagree_ = true;
    } else {
      pending_.emplace_back(target, open_);
    }
  };
  leaveTo(last.target);
  for (uint16_t target : last.cases) leaveTo(target);
}

void ScalarCode::AddScopePushStep(uint16_t pc, int32_t level) {
  // A block of the loop: a scope of that level or above still open here
  // would mean the blocks do not nest as the loop's entries show.
  if (!open_.empty() && open_.back().level >= level) scopesDisagree_ = true;
  open_.push_back(OwnScope{level, {}});
  ownScopes_ = true;
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops_.size()), 7, 0});
  Append(kEmpty, kNoRef, kNoRef, kNoRef);
}

bool ScalarCode::AddDeclarationStep(uint16_t pc, const NameRef& name, const TypeSpec& type,
                                    const ExprNode* initialiser, ScriptEnvironment& env) {
  const int32_t k = type.Kind();
  auto refuse = [&] {
    // The trees declare it: in its block the name is theirs.
    if (!open_.empty()) {
      locals_.push_back(Local{name.Text(), name.Id(), type, 0, kNoRef});
      open_.back().locals.push_back(static_cast<uint32_t>(locals_.size() - 1));
    }
    return false;
  };
  // Only in a block the loop itself pushed.
  if (open_.empty() || !type.IsPlain(k) || !(IsScalarKind(k) || k == TypeKind::String)) return refuse();
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  uint32_t place;
  if (!(k == TypeKind::String ? NewText(place) : NewCell(place))) return refuse();
  const uint32_t ref = place | kLocalRef | (k == TypeKind::String ? kTextRef : 0);
  loaded_.clear();
  effects_ = true;
  nested_ = initialiser != nullptr && (initialiser->Kind() == kExprIncrement ||
                                       initialiser->Kind() == kExprAssignment || HasEffectsBelow(initialiser));
  bool ok = true;
  Operand r;
  if (initialiser != nullptr) {
    // The value the declaration evaluates, of the declared kind.
    ok = Emit(initialiser, env, r) && r.kind == k;
  } else {
    // DefaultValueOf a plain kind: false, 0, 0.0 or "".
    uint32_t zero;
    ok = k == TypeKind::String ? NewText(zero) : NewCell(zero);
    if (ok && k == TypeKind::Float) cells_[zero].d = 0.0;
    if (ok && k != TypeKind::Float && k != TypeKind::String) cells_[zero].i = 0;
    r = Operand{k == TypeKind::String ? (zero | kTextRef) : zero, k};
  }
  effects_ = nested_ = false;
  if (ok) {
    if (k == TypeKind::String) {
      const bool scratch = ops_.size() > ops && ops_.back().code == kConcatText && ops_.back().refs[0] == r.ref;
      Append(scratch ? kMoveText : kCopyText, ref, r.ref, kNoRef);
    } else if (ops_.size() > ops && ops_.back().refs[0] == r.ref && !IsVariableRef(r.ref) &&
               ops_.back().code != kLoadBool) {
      ops_.back().refs[0] = ref;
    } else {
      Append(k == TypeKind::Float ? kMoveFloat : kMoveInt, ref, r.ref, kNoRef);
    }
  }
  if (!ok || DrawsBeforeAFailure(ops) || StoresBeforeAFailure(ops)) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return refuse();
  }
  locals_.push_back(Local{name.Text(), name.Id(), type, k, ref});
  open_.back().locals.push_back(static_cast<uint32_t>(locals_.size() - 1));
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops), 8, 0});
  return true;
}

bool ScalarCode::OpenScopesAt(uint16_t pc, VariableStore& store) const {
  if (steps_.empty() || !ownScopes_) return false;
  const uint16_t index = static_cast<uint16_t>(pc - steps_.front().pc);
  if (index >= steps_.size() || index >= stepContexts_.size()) return false;
  const Scopes& scopes = contexts_[stepContexts_[index]];
  if (scopes.empty()) return false;
  for (const OwnScope& scope : scopes) {
    store.PushScope(scope.level);
    for (uint32_t i : scope.locals) {
      const Local& local = locals_[i];
      const uint32_t at = local.ref & kIndexBits;
      Variant value;
      switch (local.kind) {
        case TypeKind::Bool: value = MakeBoolValue(cells_[at].i != 0); break;
        case TypeKind::Int: value = MakeIntValue(cells_[at].i); break;
        case TypeKind::Float: value = MakeNumberValue(cells_[at].d); break;
        case TypeKind::String: value = MakeStringValue(texts_[at]); break;
        default: continue;  // declared by the trees
      }
      store.Declare(NameRef(local.name, local.id), Variable(local.type, std::move(value)));
    }
  }
  return true;
}

namespace {
int64_t g_treeSteps = 0;
}  // namespace

int64_t ScalarCode::StepsLeftToTrees() { return g_treeSteps; }

void ScalarCode::AddTreeStep(uint16_t pc) {
  ++g_treeSteps;
  Step step{pc, static_cast<uint32_t>(ops_.size()), 5, 0};
  step.passes = 0;
  steps_.push_back(step);
  Append(kExit, kNoRef, kNoRef, kNoRef);
  ops_.back().pc = pc;
}

void ScalarCode::AddScopePopStep(uint16_t pc, int32_t level) {
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops_.size()), 6, 0});
  Append(kEmpty, kNoRef, kNoRef, kNoRef);
  if (level < popLevel_) popLevel_ = level;
  while (!open_.empty() && open_.back().level >= level) open_.pop_back();
}

bool ScalarCode::ScopesAllow(const VariableStore* store) const {
  if (popLevel_ == INT32_MAX) return true;
  return store != nullptr && store->PopsNoScope(popLevel_);
}

bool ScalarCode::HasStepAt(uint16_t pc) const {
  if (steps_.empty()) return false;
  const uint16_t index = static_cast<uint16_t>(pc - steps_.front().pc);
  // Not inside a scope of the loop's own (its locals are not the store's).
  return index < steps_.size() && (index >= stepContexts_.size() || stepContexts_[index] == 0);
}

bool ScalarCode::ResumesAfter(uint16_t pc) const {
  if (!HasStepAt(pc) || !HasStepAt(static_cast<uint16_t>(pc + 1))) return false;
  const size_t index = static_cast<uint16_t>(pc - steps_.front().pc);
  const int next = steps_[index + 1].kind;
  return steps_[index].kind == 5 && (next == 0 || next == 1 || next == 8 || next == 9);
}

int ScalarCode::WorkSteps() const {
  int n = 0;
  for (const Step& s : steps_) n += s.kind == 0 || s.kind == 1 || s.kind == 4 || s.kind == 8 || s.kind == 9;
  return n;
}

uint32_t ScalarCode::ExitFor(uint16_t pc) {
  for (size_t i = 0; i < ops_.size(); ++i) {
    if (ops_[i].code == kExit && ops_[i].pc == pc) return static_cast<uint32_t>(i);
  }
  Append(kExit, kNoRef, kNoRef, kNoRef);
  ops_.back().pc = pc;
  return static_cast<uint32_t>(ops_.size() - 1);
}

uint32_t ScalarCode::OpAtPc(uint16_t pc) {
  const uint16_t index = static_cast<uint16_t>(pc - steps_.front().pc);
  if (index < steps_.size()) return steps_[index].first;
  return ExitFor(pc);
}

bool ScalarCode::FinishLoop() {
  if (steps_.empty()) return false;
  if (steps_.size() == stepContexts_.size()) LeaveStep();
  if (ownScopes_) {
    // Every way out of the loop leaves its own scopes closed.
    for (const auto& [pc, scopes] : pending_) {
      if (!scopes.empty()) scopesDisagree_ = true;
    }
    if (scopesDisagree_ || steps_.size() != stepContexts_.size()) return false;
  }
  bool closes = false;
  for (const Step& s : steps_) {
    if (s.kind == 2 && s.target == steps_.front().pc) closes = true;
  }
  if (!closes) return false;
  const size_t stepOps = ops_.size();
  for (size_t i = 0; i < steps_.size(); ++i) {
    const Step& s = steps_[i];
    const size_t end = i + 1 < steps_.size() ? steps_[i + 1].first : stepOps;
    for (size_t j = s.first; j < end; ++j) {
      ops_[j].pc = s.pc;
      ops_[j].next = static_cast<uint16_t>(j + 1);
    }
    const size_t lastOp = s.last != 0xFFFFFFFFu ? s.last : end - 1;
    Op& last = ops_[lastOp];
    last.pass = static_cast<uint8_t>(s.passes);
    // A call's passes are all left when it starts (its guard), so it never
    // runs in part: its plain form is itself.
    if (s.passes > 1) last.plain = static_cast<uint16_t>(lastOp);
    const uint32_t next = OpAtPc(s.kind == 2 || s.kind == 9 ? s.target : static_cast<uint16_t>(s.pc + 1));
    const uint32_t target = s.kind == 1 ? OpAtPc(s.target) : 0;
    ops_[lastOp].next = static_cast<uint16_t>(next);
    ops_[lastOp].target = static_cast<uint16_t>(target);
  }
  for (const FarJump& landing : landings_) {
    const uint32_t next = OpAtPc(landing.pc);
    ops_[landing.op].pass = 1;
    ops_[landing.op].next = static_cast<uint16_t>(next);
  }
  for (const FarJump& c : caseJumps_) {
    const uint32_t target = OpAtPc(c.pc);
    ops_[c.op].target = static_cast<uint16_t>(target);
  }
  MarkPutOffRemovals();
  PointTextReads(steps_.front().first, stepOps);
  // A statement followed by entries that do nothing (jumps, scope pushes
  // and pops, entries hosts pass over) does them with one op (a pass each),
  // and the comparison they lead to (or that follows it) too when it is an
  // entry of its own. Its plain copy does the statement alone, for the last
  // passes before the end of a run.
  constexpr int kMostJoined = 8;
  auto passive = [&](const Op& o) {
    return (o.code == kJump || o.code == kEmpty) && o.pass == 1 && o.branch == 0 && o.plain == 0;
  };
  auto join = [&](size_t j) {
    uint16_t after = ops_[j].next;
    int joined = 0;
    while (joined < kMostJoined && after < stepOps && after != j && passive(ops_[after])) {
      after = ops_[after].next;
      ++joined;
    }
    const uint16_t code = after < stepOps ? ops_[after].code : 0;
    // A comparison of no pass of its own is the first part of a joined
    // condition (its pass is done where the condition is decided).
    const bool comparison = after < stepOps && code >= kBranchEqInt && code <= kBranchLeFloat && ops_[after].pass <= 1;
    if (joined == 0 && !comparison) return;
    Op plain = ops_[j];
    ops_.push_back(plain);
    Op& op = ops_[j];
    op.plain = static_cast<uint16_t>(ops_.size() - 1);
    op.pass = static_cast<uint8_t>(1 + joined);
    op.next = after;
    const Op compare = ops_[after];
    if (comparison) {
      op.pass = static_cast<uint8_t>(op.pass + compare.pass);
      op.branch = compare.code;
      op.refs[3] = compare.refs[1];
      op.refs[4] = compare.refs[2];
      op.next = compare.next;
      op.target = compare.target;
      if (compare.pass == 0) {
        // The first part of a joined condition, whose other part is a
        // comparison of its own right after it (as "$i < $n && $i >= 0"
        // leaves them): decided by this op too, where the first holds,
        // with the entries that do nothing where it goes on. Where the
        // first does not hold, the second's passes and those after it are
        // given back (thenPass).
        const uint16_t b = compare.next;
        if (b >= stepOps || b == j || ops_[b].code < kBranchEqInt || ops_[b].code > kBranchLeFloat ||
            ops_[b].pass != 1 || ops_[b].branch != 0 || ops_[b].plain != 0) {
          return;
        }
        const Op second = ops_[b];
        op.branch2 = second.code;
        op.refs2[0] = second.refs[1];
        op.refs2[1] = second.refs[2];
        op.target2 = second.target;
        uint16_t then = second.next;
        while (joined < kMostJoined && then < stepOps && then != j && then != b && passive(ops_[then])) {
          then = ops_[then].next;
          ++joined;
          ++op.thenPass2;
        }
        op.thenPass = static_cast<uint8_t>(second.pass + op.thenPass2);
        op.pass = static_cast<uint8_t>(op.pass + op.thenPass);
        op.next = then;
        return;
      }
      // And the entries that do nothing where it goes on when it holds.
      uint16_t then = compare.next;
      while (joined < kMostJoined && then < stepOps && then != j && passive(ops_[then])) {
        then = ops_[then].next;
        ++joined;
        ++op.thenPass;
      }
      op.pass = static_cast<uint8_t>(op.pass + op.thenPass);
      op.next = then;
    }
  };
  for (size_t j = 0; j < stepOps; ++j) {
    if (ops_[j].pass == 1 && ops_[j].code < kBranchEqInt && !IsSelect(ops_[j].code)) join(j);
  }
  // Then an entry that does nothing (a continue's jump, a loop's way back)
  // with the comparison it leads to, over the entries that do nothing on
  // the way.
  for (size_t j = 0; j < stepOps; ++j) {
    if (!passive(ops_[j])) continue;
    uint16_t after = ops_[j].next;
    for (int k = 0; k < kMostJoined && after < stepOps && after != j && passive(ops_[after]); ++k) after = ops_[after].next;
    if (after < stepOps && after != j && ops_[after].code >= kBranchEqInt && ops_[after].code <= kBranchLeFloat &&
        ops_[after].pass <= 1) {
      join(j);
    }
  }
  // And the last op of a condition's arithmetic (no pass of its own) with
  // the comparison right after it that ends the entry's pass, over the
  // entries that do nothing where it goes on when it holds. Its plain copy
  // does the arithmetic alone and goes on to the comparison.
  for (size_t j = 0; j < stepOps; ++j) {
    if (ops_[j].pass != 0 || ops_[j].code >= kBranchEqInt || ops_[j].branch != 0 || IsSelect(ops_[j].code)) continue;
    const uint16_t after = ops_[j].next;
    if (after >= stepOps || after == j) continue;
    const Op compare = ops_[after];
    if (compare.code < kBranchEqInt || compare.code > kBranchLeFloat || compare.pass != 1 || compare.branch != 0) {
      continue;
    }
    Op plain = ops_[j];
    ops_.push_back(plain);
    Op& op = ops_[j];
    op.plain = static_cast<uint16_t>(ops_.size() - 1);
    op.branch = compare.code;
    op.refs[3] = compare.refs[1];
    op.refs[4] = compare.refs[2];
    op.target = compare.target;
    op.pass = 1;
    uint16_t then = compare.next;
    int joined = 0;
    while (joined < kMostJoined && then < stepOps && then != j && then != after && passive(ops_[then])) {
      then = ops_[then].next;
      ++joined;
      ++op.thenPass;
    }
    op.pass = static_cast<uint8_t>(op.pass + op.thenPass);
    op.next = then;
  }
  // And a comparison that is an entry of its own (the right side of a
  // joined condition, a condition after the step of an operate block) with
  // the entries that do nothing where it goes on when it holds: those
  // passes are given back where it does not (kJump as its branch marks it).
  for (size_t j = 0; j < stepOps; ++j) {
    Op& compare = ops_[j];
    if (compare.code < kBranchEqInt || compare.code > kBranchLeFloat || compare.pass != 1 || compare.branch != 0 ||
        compare.plain != 0) {
      continue;
    }
    uint16_t then = compare.next;
    uint8_t joined = 0;
    while (joined < kMostJoined && then < stepOps && then != j && passive(ops_[then])) {
      then = ops_[then].next;
      ++joined;
    }
    if (joined == 0 || compare.target == then) continue;
    Op plain = compare;
    ops_.push_back(plain);
    Op& op = ops_[j];
    op.plain = static_cast<uint16_t>(ops_.size() - 1);
    op.branch = kJump;
    op.thenPass = joined;
    op.pass = static_cast<uint8_t>(1 + joined);
    op.next = then;
  }
  // A joined int comparison is decided by its orders, without a jump.
  for (Op& op : ops_) {
    if (op.branch >= kBranchEqInt && op.branch <= kBranchLeInt) op.selectBy = OrdersOfBranch(op.branch);
  }
  if (ops_.size() >= kMaxNumbers) return false;
  linked_ = false;
  return true;
}

// Flat code, building: cells, slots and pieces, and the emission of
// expressions (leaves, operators, built-in calls, conditionals, stores,
// increments, a loop's locals) as ops.

#include "script/values/ScalarCodeOps.h"

bool ScalarCode::NewCell(uint32_t& cell) {
  if (cells_.size() >= kMaxNumbers) return false;
  cell = static_cast<uint32_t>(cells_.size());
  cells_.push_back(Cell{});
  return true;
}

bool ScalarCode::NewText(uint32_t& text) {
  if (texts_.size() >= kMaxNumbers) return false;
  text = static_cast<uint32_t>(texts_.size());
  texts_.emplace_back();
  linked_ = false;
  return true;
}

void ScalarCode::Append(uint16_t code, uint32_t dst, uint32_t a, uint32_t b) {
  Op op;
  op.code = code;
  op.refs[0] = dst;
  op.refs[1] = a;
  op.refs[2] = b;
  op.refs[3] = kNoRef;
  op.refs[4] = kNoRef;
  ops_.push_back(op);
  linked_ = false;
}

bool ScalarCode::OutsideFrame(const NameRef& name, ScriptEnvironment* in) const {
  VariableStore* frame = in == nullptr ? store_ : (callCompiler_ != nullptr ? callCompiler_->CallerFrame(*in) : nullptr);
  return frame != nullptr && frame->Find(name) == nullptr;
}

int ScalarCode::SlotFor(const NameRef& name, ScriptEnvironment& env) {
  if (localNames_ != nullptr) {
    // A called unit's own parameter or local hides every other variable.
    for (auto it = localNames_->rbegin(); it != localNames_->rend(); ++it) {
      if (it->first == name) return it->second;
    }
  }
  if (memberOf_ >= 0) {
    // Then a called struct function's instance's members.
    const int member = MemberSlotFor(name);
    if (member != -2) return member;
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].local || slots_[i].memberOf >= 0 || !slots_[i].instanceOf.empty() || slots_[i].elementKind != 0 ||
        slots_[i].env != calleeEnv_) {
      continue;
    }
    if (slots_[i].name == name) {
      if (callee_ && !slots_[i].outside) {
        if (!OutsideFrame(name, calleeEnv_)) return -1;
        slots_[i].outside = true;
      }
      return static_cast<int>(i);
    }
  }
  if (slots_.size() >= kMaxNumbers) return -1;
  if (callee_ && !OutsideFrame(name, calleeEnv_)) return -1;
  Variable* v = nullptr;
  try {
    v = (calleeEnv_ != nullptr ? *calleeEnv_ : env).FindVariable(name);
  } catch (const CException&) {
    return -1;
  }
  if (v == nullptr) return -1;
  const Variant& value = v->Value();
  const int32_t k = value.Kind();
  // Strings only in a loop's statements and conditions.
  if (!(IsScalarKind(k) || (k == TypeKind::String && effects_)) || !value.Type().IsPlain(k)) return -1;
  slots_.push_back(Slot{name.Text(), k, false, callee_});
  slots_.back().id = name.Id();
  slots_.back().env = calleeEnv_;
  variables_.push_back(v);
  values_.push_back(&v->Value());
  // Found now, in a generation Prepare compares again.
  generation_ = 0;
  return static_cast<int>(slots_.size() - 1);
}

void ScalarCode::DropRegionsFrom(size_t regions, size_t inlined, size_t selfCalls) {
  // The calls a statement not taken compiled: their regions refer to its
  // slots and cells, which are gone (and may be given to others).
  for (size_t i = regions; i < regions_.size(); ++i) regionOps_ -= regions_[i].ops.size();
  regions_.resize(regions);
  inlined_.resize(inlined);
  selfCalls_.resize(selfCalls);
}

void ScalarCode::Truncate(size_t ops, size_t cells, size_t slots, int operators, size_t calls) {
  // Texts only grow (a statement not taken leaves a few unused).
  calls_.resize(calls);
  ops_.resize(ops);
  cells_.resize(cells);
  slots_.resize(slots);
  variables_.resize(slots);
  values_.resize(slots);
  operators_ = operators;
  linked_ = false;
}

bool ScalarCode::EmitLeaf(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  if (node->Kind() == kExprConstant) {
    const Variant& value = static_cast<const ConstantExpr*>(node)->Value();
    const int32_t k = value.Kind();
    if (k == TypeKind::String && effects_ && value.Type().IsPlain(k)) {
      uint32_t text;
      if (!NewText(text)) return false;
      texts_[text] = value.Text();
      out = Operand{text | kTextRef, k};
      return true;
    }
    if (!IsScalarKind(k) || !value.Type().IsPlain(k)) return false;
    uint32_t cell;
    if (!NewCell(cell)) return false;
    if (k == TypeKind::Float) {
      cells_[cell].d = value.NumberValue();
    } else {
      cells_[cell].i = k == TypeKind::Int ? value.IntValue() : value.BoolByte();
    }
    out = Operand{cell, k};
    return true;
  }
  if (const Local* local = FindLocal(static_cast<const VariableExpr*>(node)->Name())) {
    if (local->kind == 0) return false;
    out = Operand{local->ref, local->kind};
    return true;
  }
  const int slot = SlotFor(static_cast<const VariableExpr*>(node)->Ref(), env);
  if (slot < 0) return false;
  return SlotOperand(slot, out);
}

bool ScalarCode::SlotOperand(int slot, Operand& out) {
  const int32_t k = slots_[static_cast<size_t>(slot)].kind;
  if (k != TypeKind::Bool) {
    // Ints and floats are read where the variable keeps them; a bool is
    // loaded into a cell once.
    out = Operand{static_cast<uint32_t>(slot) | kSlotRef, k};
    return true;
  }
  for (const Loaded& l : loaded_) {
    if (l.slot == static_cast<uint32_t>(slot)) {
      out = Operand{l.cell, k};
      return true;
    }
  }
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(kLoadBool, cell, static_cast<uint32_t>(slot) | kSlotRef, kNoRef);
  loaded_.push_back(Loaded{static_cast<uint32_t>(slot), cell});
  out = Operand{cell, k};
  return true;
}

// The operators' scalar rules (the trees' CombineScalars): anything they
// leave to the general operators gets no code.
bool ScalarCode::EmitBinary(int code, const Operand& l, const Operand& r, Operand& out) {
  if (l.kind != r.kind) return false;
  uint16_t op;
  int32_t kind = TypeKind::Bool;
  if (l.kind == TypeKind::Int) {
    static const uint16_t ops[] = {kAddInt, kSubInt, kMulInt, kDivInt, kEqInt, kNeInt, kGtInt, kLtInt, kGeInt, kLeInt};
    if (code < 1 || code > 10) return false;
    op = ops[code - 1];
    if (code <= 4) kind = TypeKind::Int;
  } else if (l.kind == TypeKind::Float) {
    switch (code) {
      case 1: op = kAddFloat; kind = TypeKind::Float; break;
      case 2: op = kSubFloat; kind = TypeKind::Float; break;
      case 3: op = kMulFloat; kind = TypeKind::Float; break;
      case 4: op = kDivFloat; kind = TypeKind::Float; break;
      case 7: op = kGtFloat; break;
      case 8: op = kLtFloat; break;
      case 9: op = kGeFloat; break;
      case 10: op = kLeFloat; break;
      default: return false;
    }
  } else if (l.kind == TypeKind::Bool) {
    switch (code) {
      case 5: op = kEqInt; break;
      case 6: op = kNeInt; break;
      case 11: op = kOrBool; break;
      case 12: op = kAndBool; break;
      default: return false;
    }
  } else if (l.kind == TypeKind::String) {
    // OpAdd into a scratch text; EqualForOperator's byte comparison.
    if (code == 1) {
      return AppendIntoText(kConcatText, l.ref, r.ref, out);
    }
    if (code != 5 && code != 6) return false;
    if (ComparesKeyInPlace(code, l, r, out)) return true;
    op = code == 5 ? kEqText : kNeText;
  } else {
    return false;
  }
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(op, cell, l.ref, r.ref);
  ++operators_;
  out = Operand{cell, kind};
  return true;
}

bool ScalarCode::ComparesKeyInPlace(int code, const Operand& l, const Operand& r, Operand& out) {
  // l: a scratch text the op p alone writes (a key or an element at a
  // position); the ops after it r's: loads of vector elements into texts
  // and int arithmetic into cells, each of its own (none reads l, writes
  // p's position or a variable, or changes a container: the comparison
  // after them reads the key p would have read).
  if ((l.ref & (kSlotRef | kLocalRef)) != 0 || (l.ref & kTextRef) == 0 || r.ref == l.ref) return false;
  const auto between = [&](const Op& o) {
    return (o.code == kElemLoadText || o.code == kAddInt || o.code == kSubInt || o.code == kMulInt ||
            o.code == kDivInt) &&
           o.refs[0] != l.ref && (o.refs[0] & (kSlotRef | kLocalRef)) == 0;
  };
  size_t p = ops_.size();
  while (p > 0 && between(ops_[p - 1])) --p;
  if (p == 0) return false;
  const Op key = ops_[p - 1];
  if ((key.code != kMapKeyText && key.code != kSetAtText) || key.refs[0] != l.ref) return false;
  for (size_t i = p; i < ops_.size(); ++i) {
    if (ops_[i].refs[0] == key.refs[2]) return false;
    for (int k = 1; k < 5; ++k) {
      if (ops_[i].refs[k] == l.ref) return false;
    }
  }
  uint32_t cell;
  if (!NewCell(cell)) return false;
  // The key op leaves its place; the comparison, after r's loads, reads
  // the key where it is.
  ops_.erase(ops_.begin() + static_cast<std::ptrdiff_t>(p - 1));
  Append(code == 5 ? kKeyTextEq : kKeyTextNe, cell, key.refs[1], key.refs[2]);
  ops_.back().refs[3] = r.ref;
  ops_.back().selectBy = key.code == kSetAtText ? 1 : 0;
  ++operators_;
  out = Operand{cell, TypeKind::Bool};
  return true;
}

bool ScalarCode::IsBuiltinIn(NameRef name, ScriptEnvironment& env) {
  ScriptNameResolver* resolver = env.FunctionResolver();
  try {
    return resolver == nullptr || !resolver->HasFunction(name);
  } catch (const CException&) {
    return false;
  }
}

// A call of a built-in that is a pure function of numbers, over operands
// of the kinds it takes (its type check holds them to those).
bool ScalarCode::EmitCall(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  const auto* call = static_cast<const CallExpr*>(node);
  const ScalarBuiltin* builtin = FindScalarBuiltin(call->name_);
  // Names are the host's a called unit runs on.
  ScriptEnvironment& names = calleeEnv_ != nullptr ? *calleeEnv_ : env;
  const NameRef name(call->name_, call->id_);
  if (builtin == nullptr || !IsBuiltinIn(name, names)) return EmitScriptCall(node, env, out);
  if (calleeEnv_ != nullptr) {
    inlined_.push_back(Inlined{call->name_, nullptr, LifeWatch(), calleeEnv_, nullptr, std::string(), call->id_, 0});
  }
  Operand args[2];
  const size_t count = call->args_.size();
  const size_t wanted = builtin->form == ScalarBuiltin::kConstantFloat ? 0
                        : builtin->form == ScalarBuiltin::kIntIntToInt || builtin->form == ScalarBuiltin::kFloatFloatToFloat
                            ? 2
                            : 1;
  if (count != wanted) return false;
  for (size_t i = 0; i < count; ++i) {
    // An argument that stores would have to be taken as the call takes its
    // values: left to the tree.
    if (nested_ && (HasEffectsBelow(call->args_[i].get()) || call->args_[i]->Kind() == kExprIncrement ||
                    call->args_[i]->Kind() == kExprAssignment)) {
      return false;
    }
    if (!Emit(call->args_[i].get(), env, args[i]) || !IsScalarKind(args[i].kind)) return false;
  }
  auto argsOf = [&](int32_t kind) {
    for (size_t i = 0; i < count; ++i) {
      if (args[i].kind != kind) return false;
    }
    return true;
  };
  uint16_t op;
  int32_t kind;
  switch (builtin->form) {
    case ScalarBuiltin::kIntToInt:
      if (!argsOf(TypeKind::Int)) return false;
      op = builtin->drawsRandom ? kRandom : kCallII;
      kind = TypeKind::Int;
      break;
    case ScalarBuiltin::kIntIntToInt:
      if (!argsOf(TypeKind::Int)) return false;
      op = kCallIII;
      kind = TypeKind::Int;
      break;
    case ScalarBuiltin::kFloatToFloat:
      if (!argsOf(TypeKind::Float)) return false;
      op = kCallFF;
      kind = TypeKind::Float;
      break;
    case ScalarBuiltin::kFloatFloatToFloat:
      if (!argsOf(TypeKind::Float)) return false;
      op = kCallFFF;
      kind = TypeKind::Float;
      break;
    case ScalarBuiltin::kFloatToInt:
      if (!argsOf(TypeKind::Float)) return false;
      op = kCallFI;
      kind = TypeKind::Int;
      break;
    case ScalarBuiltin::kConstantFloat: {
      uint32_t cell;
      if (!NewCell(cell)) return false;
      cells_[cell].d = builtin->constant;
      ++operators_;
      calls_.push_back(CalledName{call->name_, call->id_});
      out = Operand{cell, TypeKind::Float};
      return true;
    }
    case ScalarBuiltin::kConvert: {
      // Bools are held as ints 0 and 1: Int of a bool, and a kind to
      // itself, are the operand as it is.
      const int32_t from = args[0].kind, to = builtin->convertTo;
      calls_.push_back(CalledName{call->name_, call->id_});
      ++operators_;
      if (from == to || (to == TypeKind::Int && from == TypeKind::Bool)) {
        out = Operand{args[0].ref, to};
        return !nested_ || Copied(out);
      }
      if (to == TypeKind::Int && TruncatesLoad(args[0], out)) return true;
      if (to == TypeKind::Float) {
        op = kIntToFloat;  // of an int or a bool
      } else if (to == TypeKind::Int) {
        op = kFloatToInt;
      } else {
        op = from == TypeKind::Float ? kFloatToBool : kIntToBool;
      }
      kind = to;
      uint32_t cell;
      if (!NewCell(cell)) return false;
      Append(op, cell, args[0].ref, kNoRef);
      out = Operand{cell, kind};
      return true;
    }
    default: return false;
  }
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(op, cell, args[0].ref, count > 1 ? args[1].ref : kNoRef);
  Op& added = ops_.back();
  switch (builtin->form) {
    case ScalarBuiltin::kIntToInt: added.fn.ii = builtin->intToInt; break;
    case ScalarBuiltin::kIntIntToInt: added.fn.iii = builtin->intIntToInt; break;
    case ScalarBuiltin::kFloatToFloat: added.fn.ff = builtin->floatToFloat; break;
    case ScalarBuiltin::kFloatFloatToFloat: added.fn.fff = builtin->floatFloatToFloat; break;
    default: added.fn.fi = builtin->floatToInt; break;
  }
  ++operators_;
  calls_.push_back(CalledName{call->name_, call->id_});
  out = Operand{cell, kind};
  return true;
}

bool ScalarCode::DrawsBeforeAFailure(size_t first) const {
  bool draws = false, fails = false, undone = false;
  for (size_t i = first; i < ops_.size(); ++i) {
    const uint16_t code = ops_[i].code;
    const bool invoke = code == kInvoke || code == kInvokeMotion;
    const bool mayFail = OpMayFail(ops_[i]) || (invoke && InvokeMayFail(ops_[i]));
    // An undoable call's stores stay once it has returned: nothing after
    // it may fail (the trees would make the call again).
    if (undone && mayFail) return true;
    draws = draws || code == kRandom;
    fails = fails || mayFail;
    if (invoke) {
      if (code == kInvoke && regions_[ops_[i].target].undo) {
        // Its stores are put back where it fails itself.
        undone = undone || InvokeHasEffects(ops_[i]);
      } else {
        // A called unit's stores and boxes are as visible as a draw.
        draws = draws || InvokeHasEffects(ops_[i]);
      }
    }
  }
  return draws && fails;
}

bool ScalarCode::Emit(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  if (node == nullptr) return false;
  switch (node->Kind()) {
    case kExprConstant:
    case kExprVariable: return EmitLeaf(node, env, out);
    case kExprCall: return EmitCall(node, env, out);
    case kExprIncrement: return EmitIncrement(node, env, out, true);
    case kExprAssignment:
      // The value of an assignment is the value stored, taken at once (an
      // operator after it may see the variable change again).
      return effects_ && EmitStore(node, env, &out) && Copied(out);
    case kExprMethodCall: {
      if (EmitVectorSize(node, env, out)) return true;
      int at = EmitContainerAt(node, env, out);
      if (at < 0) at = EmitContainerMethod(node, env, out);
      return at < 0 ? EmitScriptCall(node, env, out) : at == 1;
    }
    case kExprUnary: {
      const auto* u = static_cast<const UnaryExpr*>(node);
      Operand v;
      if (!Emit(u->operand_.get(), env, v)) return false;
      // UnaryExpr::EvaluateScalar's rules.
      uint16_t op;
      if (u->code_ == 1 && (v.kind == TypeKind::Int || v.kind == TypeKind::Float)) {
        // The tree takes the value here (not the variable).
        out = v;
        return !nested_ || Copied(out);
      }
      if (u->code_ == 2 && v.kind == TypeKind::Int) op = kNegInt;
      else if (u->code_ == 2 && v.kind == TypeKind::Float) op = kNegFloat;
      else if (u->code_ == 3 && v.kind == TypeKind::Bool) op = kNotBool;
      else return false;
      uint32_t cell;
      if (!NewCell(cell)) return false;
      Append(op, cell, v.ref, kNoRef);
      ++operators_;
      out = Operand{cell, v.kind};
      return true;
    }
    case kExprBinary: {
      // The left side's chain by a loop (chains may be long), each right
      // side by recursion (nesting is limited by the parser).
      std::vector<const BinaryExpr*> chain;
      const ExprNode* bottom = node;
      while (bottom != nullptr && bottom->Kind() == kExprBinary) {
        chain.push_back(static_cast<const BinaryExpr*>(bottom));
        bottom = static_cast<const BinaryExpr*>(bottom)->Left();
      }
      Operand acc;
      if (!Emit(bottom, env, acc)) return false;
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Operand r;
        if (!Emit((*it)->Right(), env, r)) return false;
        if (!EmitBinary((*it)->code_, acc, r, acc)) return false;
      }
      out = acc;
      return true;
    }
    case kExprConditional: return EmitConditional(static_cast<const ConditionalExpr*>(node), env, out);
    case kExprIndex: return EmitElementRead(node, env, out);
    case kExprMember: {
      if (static_cast<const MemberExpr*>(node)->target_ &&
          static_cast<const MemberExpr*>(node)->target_->Kind() == kExprIndex) {
        return EmitElementMemberRead(node, env, out);
      }
      const int slot = MemberAccessSlot(node, env);
      return slot >= 0 && SlotOperand(slot, out);
    }
    // An index, a member, a method call, a command or list literal: values
    // the code does not keep (containers, commands, instances). The trees
    // run such an entry.
    default: return false;
  }
}

bool ScalarCode::EmitConditional(const ConditionalExpr* node, ScriptEnvironment& env, Operand& out) {
  // The trees compute the way the condition takes alone: both ways are
  // computed here only where neither can store, draw, call or fail (a
  // division, which may divide by 0, is such a way: "$n != 0 ? $s / $n :
  // 0" stays the trees'), and where nothing in the statement stores (a
  // value taken now could differ from the one the trees read later).
  // Jumps inside an expression would take more than the statements need.
  if (nested_) return false;
  // Nothing in the statement stores, so the condition may be computed
  // after the ways: a comparison it ends with then decides the op itself.
  Operand c, t, e;
  const size_t ways = ops_.size();
  if (!Emit(node->then_.get(), env, t) || !Emit(node->else_.get(), env, e)) return false;
  if (t.kind != e.kind || !(t.kind == TypeKind::Int || t.kind == TypeKind::Bool || t.kind == TypeKind::Float)) {
    return false;
  }
  if (!PureOps(ways, ops_.size())) return false;
  const size_t condition = ops_.size();
  if (!Emit(node->condition_.get(), env, c) || c.kind != TypeKind::Bool) return false;
  uint32_t cell;
  if (!NewCell(cell)) return false;
  const bool isFloat = t.kind == TypeKind::Float;
  const Op* last = ops_.size() > condition ? &ops_.back() : nullptr;
  if (last != nullptr && last->refs[0] == c.ref && !IsVariableRef(c.ref) && IsComparison(last->code)) {
    const bool ints = last->code <= kLeInt;
    const uint16_t by = ints ? OrdersOfBranch(BranchOf(last->code)) : BranchOf(last->code);
    const uint32_t x = last->refs[1], y = last->refs[2];
    ops_.pop_back();
    --operators_;
    Append(ints ? (isFloat ? kSelectFloatBy : kSelectIntBy) : (isFloat ? kSelectFloatByFloat : kSelectIntByFloat), cell,
           t.ref, e.ref);
    ops_.back().refs[3] = x;
    ops_.back().refs[4] = y;
    ops_.back().selectBy = by;
  } else {
    Append(isFloat ? kSelectFloat : kSelectInt, cell, t.ref, e.ref);
    ops_.back().refs[3] = c.ref;
  }
  ++operators_;
  out = Operand{cell, t.kind};
  return true;
}

bool ScalarCode::EmitStore(const ExprNode* root, ScriptEnvironment& env, Operand* stored) {
  if (root != nullptr && root->Kind() == kExprIncrement && stored == nullptr) {
    Operand unused;
    return EmitIncrement(root, env, unused, false);
  }
  if (root != nullptr && root->Kind() == kExprMethodCall && stored == nullptr) {
    const int taken = EmitVectorStatement(root, env);
    if (taken >= 0) return taken == 1;
    return EmitContainerStatement(root, env);
  }
  if (root == nullptr || root->Kind() != kExprAssignment) return false;
  const auto* a = static_cast<const AssignmentExpr*>(root);
  if (a->leftKind_ == kExprIndex) return EmitElementStore(root, env, stored);
  const bool member = a->leftKind_ == kExprMember;
  if (member && a->Left() != nullptr && static_cast<const MemberExpr*>(a->Left())->target_ &&
      static_cast<const MemberExpr*>(a->Left())->target_->Kind() == kExprIndex) {
    return EmitElementMemberStore(root, env, stored);
  }
  if ((a->leftKind_ != kExprVariable && !member) || !a->Right() || a->code_ < 1 || a->code_ > 5) return false;
  if (const Local* local = member ? nullptr : FindLocal(static_cast<const VariableExpr*>(a->Left())->Name())) {
    return EmitLocalStore(root, *local, env, stored);
  }
  const size_t first = ops_.size();
  // The target: declared as a plain int or float and holding one (a
  // variable, or a member of a struct variable).
  const int target =
      member ? MemberAccessSlot(a->Left(), env) : SlotFor(static_cast<const VariableExpr*>(a->Left())->Ref(), env);
  if (target < 0) return false;
  const int32_t k = slots_[static_cast<size_t>(target)].kind;
  // A bool only as a statement's "=" (what AssignWithDeclaredType does with
  // a plain bool), and a string only as a statement's "=" or "+=": the
  // value of such an assignment inside an expression, taken where the tree
  // takes it, would be a copy of the whole text (loops hardly write it).
  const bool boolStore = k == TypeKind::Bool && a->code_ == 1 && stored == nullptr;
  // (AssignWithDeclaredType's SetString and OpAddAssign's append, on a
  // plain string.)
  const bool textStore = k == TypeKind::String && (a->code_ == 1 || a->code_ == 2) && stored == nullptr;
  if ((k != TypeKind::Int && k != TypeKind::Float && !boolStore && !textStore) ||
      !variables_[static_cast<size_t>(target)]->Type().IsPlain(k)) {
    return false;
  }
  slots_[static_cast<size_t>(target)].store = true;
  const uint32_t targetRef = static_cast<uint32_t>(target) | kSlotRef;
  if (stored != nullptr) *stored = Operand{targetRef, k};
  Operand r;
  if (!Emit(a->Right(), env, r) || r.kind != k) return false;
  if (boolStore) {
    Append(kStoreBool, targetRef, r.ref, kNoRef);
    return true;
  }
  return AppendStoreOf(a->code_, targetRef, k, r, first);
}

bool ScalarCode::AppendStoreOf(int code, uint32_t target, int32_t k, const Operand& r, size_t first) {
  if (k == TypeKind::String && ops_.size() > first && ops_.back().code == kElemLoadText &&
      ops_.back().refs[0] == r.ref) {
    // An element alone: appended or copied from where the vector keeps it.
    Op& load = ops_.back();
    load.code = code == 2 ? kElemAppendText : kElemCopyText;
    load.refs[0] = target;
    return true;
  }
  if (k == TypeKind::String) {
    // A concatenation's scratch text is moved, not copied.
    const bool scratch = ops_.size() > first && ops_.back().code == kConcatText && ops_.back().refs[0] == r.ref;
    Append(code == 2 ? kAppendText : (scratch ? kMoveText : kCopyText), target, r.ref, kNoRef);
    ++operators_;
    return true;
  }
  if (code != 1) {
    // "+=" and the others: the operator over the stored value, into it.
    static const int binary[] = {0, 0, 1, 2, 3, 4};
    Operand result;
    if (!EmitBinary(binary[code], Operand{target, k}, r, result)) return false;
    ops_.back().refs[0] = target;
    return true;
  }
  // (A bool's cell is read again by later reads of the bool.)
  if (ops_.size() > first && ops_.back().refs[0] == r.ref && !IsVariableRef(r.ref) && ops_.back().code != kLoadBool) {
    // The right side's last operator stores into the target directly.
    ops_.back().refs[0] = target;
  } else {
    // A local bool's cell holds 0 or 1 as an int.
    Append(k == TypeKind::Float ? kMoveFloat : kMoveInt, target, r.ref, kNoRef);
  }
  return true;
}

bool ScalarCode::EmitIncrement(const ExprNode* node, ScriptEnvironment& env, Operand& out, bool value) {
  // IncrementExpr::Evaluate's in-place path: the variable declared as a
  // plain int or float and holding one (Prepare checks it as a store's).
  // Of an element or a member the trees step the container's value.
  const auto* inc = static_cast<const IncrementExpr*>(node);
  const bool member = inc->operand_ && inc->operand_->Kind() == kExprMember;
  if (!effects_ || inc->code_ < 1 || inc->code_ > 4 || !inc->operand_ ||
      (inc->operand_->Kind() != kExprVariable && !member)) {
    return false;
  }
  int32_t k;
  uint32_t ref;
  if (const Local* local =
          member ? nullptr : FindLocal(static_cast<const VariableExpr*>(inc->operand_.get())->Name())) {
    k = local->kind;
    ref = local->ref;
    if (k != TypeKind::Int && k != TypeKind::Float) return false;
  } else {
    // A member of a struct variable is stepped in place as a variable is.
    const int slot = member ? MemberAccessSlot(inc->operand_.get(), env)
                            : SlotFor(static_cast<const VariableExpr*>(inc->operand_.get())->Ref(), env);
    if (slot < 0) return false;
    k = slots_[static_cast<size_t>(slot)].kind;
    if ((k != TypeKind::Int && k != TypeKind::Float) || !variables_[static_cast<size_t>(slot)]->Type().IsPlain(k)) {
      return false;
    }
    slots_[static_cast<size_t>(slot)].store = true;
    ref = static_cast<uint32_t>(slot) | kSlotRef;
  }
  const bool up = inc->code_ == 1 || inc->code_ == 3;
  const bool before = inc->code_ <= 2;
  uint32_t step;
  if (!NewCell(step)) return false;
  // old + 1 and old - 1 wrapping; a float's old + 1.0 or old + (-1.0).
  if (k == TypeKind::Int) {
    cells_[step].i = 1;
  } else {
    cells_[step].d = up ? 1.0 : -1.0;
  }
  const uint16_t code = k == TypeKind::Float ? kAddFloat : (up ? kAddInt : kSubInt);
  const uint16_t move = k == TypeKind::Int ? kMoveInt : kMoveFloat;
  uint32_t cell = kNoRef;
  if (value && !NewCell(cell)) return false;
  if (value && !before) Append(move, cell, ref, kNoRef);
  Append(code, ref, ref, step);
  ++operators_;
  if (value && before) Append(move, cell, ref, kNoRef);
  out = Operand{value ? cell : ref, k};
  return true;
}

bool ScalarCode::IsVariableRef(uint32_t ref) { return ref != kNoRef && (ref & (kSlotRef | kLocalRef)) != 0; }

bool ScalarCode::Copied(Operand& operand) {
  if (!IsVariableRef(operand.ref) || (operand.kind != TypeKind::Int && operand.kind != TypeKind::Float)) return true;
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(operand.kind == TypeKind::Int ? kMoveInt : kMoveFloat, cell, operand.ref, kNoRef);
  operand.ref = cell;
  return true;
}

bool ScalarCode::IsSelect(uint16_t code) { return code >= kSelectInt && code <= kSelectFloatByFloat; }

bool ScalarCode::AppendIntoCell(uint16_t code, uint32_t a, uint32_t b, int32_t kind, Operand& out) {
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(code, cell, a, b);
  ops_.back().selectBy = static_cast<uint16_t>(kind);
  ++operators_;
  out = Operand{cell, kind};
  return true;
}

bool ScalarCode::AppendIntoText(uint16_t code, uint32_t a, uint32_t b, Operand& out) {
  uint32_t text;
  if (!NewText(text)) return false;
  Append(code, text | kTextRef, a, b);
  ++operators_;
  out = Operand{text | kTextRef, TypeKind::String};
  return true;
}

bool ScalarCode::MayFail(uint16_t code) {
  return code == kDivInt || code == kDivFloat || (code >= kCopyText && code <= kNeText && code != kMoveText) ||
         code == kBranchEqText || code == kBranchNeText ||
         (code >= kElemLoadInt && code <= kMapPut && code != kVectorSize) ||
         (code > kContainerSize && code <= kVectorClear) || code == kElemPointText;
}

bool ScalarCode::OpMayFail(const Op& op) const {
  return MayFail(op.code) && !((op.code == kDivInt || op.code == kDivFloat) && DividesByNonZeroConstant(op));
}

bool ScalarCode::StoresBeforeAFailure(size_t first) const {
  bool stored = false;
  for (size_t i = first; i < ops_.size(); ++i) {
    const uint16_t code = ops_[i].code;
    if (stored && (OpMayFail(ops_[i]) || (code == kInvoke && InvokeMayFail(ops_[i])))) return true;
    // A called unit's parameters and locals are the code's own (the trees
    // make the call again with their own).
    const uint32_t dst = ops_[i].refs[0];
    const bool own = dst != kNoRef && (dst & kSlotRef) != 0 && (dst & ~kSlotRef) < slots_.size() &&
                     slots_[dst & ~kSlotRef].local;
    stored = stored || (IsVariableRef(dst) && !own);
  }
  return false;
}

bool ScalarCode::HasEffectsBelow(const ExprNode* root) {
  std::vector<const ExprNode*> pending;
  auto push = [&](const ExprNode* child) {
    if (child != nullptr) pending.push_back(child);
  };
  auto children = [&](const ExprNode* node) -> bool {
    switch (node->Kind()) {
      case kExprConstant:
      case kExprVariable: return true;
      case kExprUnary: push(static_cast<const UnaryExpr*>(node)->operand_.get()); return true;
      case kExprBinary:
        push(static_cast<const BinaryExpr*>(node)->Left());
        push(static_cast<const BinaryExpr*>(node)->Right());
        return true;
      case kExprCall:
        for (const ExprPtr& arg : static_cast<const CallExpr*>(node)->args_) push(arg.get());
        return true;
      case kExprMethodCall: {
        // As a call: its target and arguments.
        const auto* m = static_cast<const MethodCallExpr*>(node);
        push(m->Target());
        for (size_t i = 0; i < m->ArgCount(); ++i) push(m->Arg(i));
        return true;
      }
      case kExprConditional: {
        const auto* c = static_cast<const ConditionalExpr*>(node);
        push(c->condition_.get());
        push(c->then_.get());
        push(c->else_.get());
        return true;
      }
      case kExprIndex:
        push(static_cast<const IndexExpr*>(node)->base_.get());
        push(static_cast<const IndexExpr*>(node)->index_.get());
        return true;
      case kExprMember: push(static_cast<const MemberExpr*>(node)->target_.get()); return true;
      default: return false;  // what holds anything else is not looked into
    }
  };
  if (root == nullptr) return false;
  switch (root->Kind()) {
    case kExprIncrement: push(static_cast<const IncrementExpr*>(root)->operand_.get()); break;
    case kExprAssignment:
      push(static_cast<const AssignmentExpr*>(root)->Left());
      push(static_cast<const AssignmentExpr*>(root)->Right());
      break;
    default:
      if (!children(root)) return true;
  }
  while (!pending.empty()) {
    const ExprNode* node = pending.back();
    pending.pop_back();
    if (node->Kind() == kExprIncrement || node->Kind() == kExprAssignment) return true;
    if (!children(node)) return true;
  }
  return false;
}

const ScalarCode::Local* ScalarCode::FindLocal(const std::string& name) const {
  if (callee_) return nullptr;
  for (auto scope = open_.rbegin(); scope != open_.rend(); ++scope) {
    for (auto it = scope->locals.rbegin(); it != scope->locals.rend(); ++it) {
      if (locals_[*it].name == name) return &locals_[*it];
    }
  }
  return nullptr;
}

bool ScalarCode::EmitLocalStore(const ExprNode* root, const Local& local, ScriptEnvironment& env, Operand* stored) {
  // What StoreScalar, AssignWithDeclaredType and OpAddAssign do with a
  // variable declared as a plain bool, int, float or string.
  const auto* a = static_cast<const AssignmentExpr*>(root);
  const int32_t k = local.kind;
  const bool statement = stored == nullptr;
  if (k == 0 || (k == TypeKind::String && !(statement && (a->code_ == 1 || a->code_ == 2))) ||
      (k == TypeKind::Bool && !(statement && a->code_ == 1))) {
    return false;
  }
  const uint32_t target = local.ref;
  if (stored != nullptr) *stored = Operand{target, k};
  const size_t first = ops_.size();
  Operand r;
  if (!Emit(a->Right(), env, r) || r.kind != k) return false;
  return AppendStoreOf(a->code_, target, k, r, first);
}

uint32_t ScalarCode::ContextOf(const Scopes& scopes) {
  for (size_t i = 0; i < contexts_.size(); ++i) {
    if (contexts_[i] == scopes) return static_cast<uint32_t>(i);
  }
  contexts_.push_back(scopes);
  return static_cast<uint32_t>(contexts_.size() - 1);
}

int ScalarCode::AddValue(const ExprNode* root, ScriptEnvironment& env) {
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  loaded_.clear();
  Operand v;
  if (!Emit(root, env, v) || DrawsBeforeAFailure(ops)) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return -1;
  }
  Append(kEnd, kNoRef, v.ref, kNoRef);
  pieces_.push_back(Piece{static_cast<uint32_t>(ops), v.ref, v.kind});
  return static_cast<int>(pieces_.size() - 1);
}

int ScalarCode::AddStore(const ExprNode* root, ScriptEnvironment& env) {
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  loaded_.clear();
  if (!EmitStore(root, env) || DrawsBeforeAFailure(ops)) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return -1;
  }
  Append(kEnd, kNoRef, kNoRef, kNoRef);
  pieces_.push_back(Piece{static_cast<uint32_t>(ops), kNoRef, 0});
  return static_cast<int>(pieces_.size() - 1);
}

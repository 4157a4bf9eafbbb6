// Flat code, container elements and struct members: the slots of vectors,
// lists, maps and struct members, the emission of their reads and stores,
// and the elements taken before a run.

#include "script/values/ScalarCodeOps.h"

bool ScalarCode::AccessAllowed() const {
  return effects_ && !callee_ && localNames_ == nullptr && memberOf_ < 0 && calleeEnv_ == nullptr;
}

bool ScalarCode::ElementsAllowed() const {
  if (AccessAllowed()) return !nested_;
  // A called function's entry: one on the code's own host, no struct's.
  return regionElements_ && regionPure_ && callee_ && localNames_ != nullptr && memberOf_ < 0 &&
         calleeEnv_ == nullptr;
}

int ScalarCode::VectorSlotFor(const NameRef& name, ScriptEnvironment& env, bool structs) {
  if (localNames_ != nullptr) {
    // A called unit's own parameter or local hides every other variable.
    for (const auto& local : *localNames_) {
      if (local.first == name) return -1;
    }
  } else if (FindLocal(name) != nullptr) {
    // A name of the loop's own block is not the store's.
    return -1;
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].elementKind != 0 && slots_[i].kind == TypeKind::Vector && slots_[i].name == name &&
        slots_[i].env == nullptr && slots_[i].memberOf < 0 && (slots_[i].elementKind == TypeKind::User) == structs) {
      // A called unit runs in a frame of its own: the name must be one the
      // caller's frame lacks (checked again with the variables).
      if (callee_ && !slots_[i].outside) {
        if (!OutsideFrame(name)) return -1;
        slots_[i].outside = true;
      }
      return static_cast<int>(i);
    }
  }
  if (slots_.size() >= kMaxNumbers) return -1;
  if (callee_ && !OutsideFrame(name)) return -1;
  Variable* v = nullptr;
  try {
    v = env.FindVariable(name);
  } catch (const CException&) {
    return -1;
  }
  if (v == nullptr || v->Value().Vector() == nullptr) return -1;
  // The declared type gives the element's (IndexExpr's reference).
  const TypeSpec& declared = v->Type();
  if (declared.Kind() != TypeKind::Vector || declared.SubTypeCount() < 1) return -1;
  const int32_t k = declared.SubType(0).Kind();
  if (structs) {
    // Instances of a struct the environment knows (their members' declared
    // types are its).
    const std::string& className = declared.SubType(0).ClassNameRef();
    if (k != TypeKind::User || className.empty()) return -1;
    try {
      if (env.FindStruct(declared.SubType(0).ClassNameKey()) == nullptr) return -1;
    } catch (const CException&) {
      return -1;
    }
    elements_.emplace_back();
    const int slot = AddElementSlot(name, TypeKind::Vector, k, v, elements_.size() - 1);
    slots_[static_cast<size_t>(slot)].outside = callee_;
    slots_[static_cast<size_t>(slot)].elementClass = className;
    slots_[static_cast<size_t>(slot)].classId = declared.SubType(0).ClassNameKey().Id();
    return slot;
  }
  if (!(IsScalarKind(k) || k == TypeKind::String) || !declared.SubType(0).IsPlain(k)) return -1;
  // Strings only in a loop's own statements (a called function's runner
  // has no text ops).
  if (callee_ && k == TypeKind::String) return -1;
  elements_.emplace_back();
  const int slot = AddElementSlot(name, TypeKind::Vector, k, v, elements_.size() - 1);
  slots_[static_cast<size_t>(slot)].outside = callee_;
  return slot;
}

int ScalarCode::AddElementSlot(const NameRef& name, int32_t containerKind, int32_t elementKind, Variable* v,
                               size_t elements) {
  slots_.push_back(Slot{name.Text(), containerKind, false});
  slots_.back().id = name.Id();
  slots_.back().elementKind = elementKind;
  slots_.back().elements = static_cast<uint32_t>(elements);
  linked_ = false;
  variables_.push_back(v);
  values_.push_back(&v->Value());
  generation_ = 0;
  return static_cast<int>(slots_.size() - 1);
}

bool ScalarCode::EmitElementRead(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  // The tree's element is a reference read where the operator uses it: a
  // store below the statement's root could change it in between.
  if (!ElementsAllowed()) return false;
  const auto* ix = static_cast<const IndexExpr*>(node);
  if (!ix->base_ || !ix->index_ || !IsContainerTarget(ix->base_.get())) return false;
  // The index first, as the tree evaluates it.
  Operand index;
  if (!Emit(ix->index_.get(), env, index) || index.kind != TypeKind::Int) return false;
  const int vector = ContainerTargetSlot(ix->base_.get(), TypeKind::Vector, env);
  if (vector < 0) return false;
  const int32_t k = slots_[static_cast<size_t>(vector)].elementKind;
  if (k == TypeKind::String) {
    // Into a scratch text (a statement storing it alone takes it from the
    // element itself: AppendStoreOf).
    return AppendIntoText(kElemLoadText, static_cast<uint32_t>(vector) | kSlotRef, index.ref, out);
  }
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(k == TypeKind::Int ? kElemLoadInt : k == TypeKind::Float ? kElemLoadFloat : kElemLoadBool, cell,
         static_cast<uint32_t>(vector) | kSlotRef, index.ref);
  ++operators_;
  out = Operand{cell, k};
  return true;
}

bool ScalarCode::EmitElementStore(const ExprNode* root, ScriptEnvironment& env, Operand* stored) {
  const auto* a = static_cast<const AssignmentExpr*>(root);
  // A statement's store only (the value of an element assignment inside an
  // expression is a reference the tree reads later).
  if (!ElementsAllowed() || stored != nullptr || !a->Right() || a->code_ < 1 || a->code_ > 5) return false;
  const auto* ix = static_cast<const IndexExpr*>(a->Left());
  if (!ix->base_ || !ix->index_ || !IsContainerTarget(ix->base_.get())) return false;
  // The target's index, then the right side (the tree finds its target
  // first).
  Operand index;
  if (!Emit(ix->index_.get(), env, index) || index.kind != TypeKind::Int) return false;
  const int vector = ContainerTargetSlot(ix->base_.get(), TypeKind::Vector, env);
  if (vector < 0) return false;
  const int32_t k = slots_[static_cast<size_t>(vector)].elementKind;
  // A bool by "=" alone (what AssignWithDeclaredType does with a plain
  // bool); the compound operators over ints and floats (StoreScalar); a
  // string element is stored by the trees.
  if ((k == TypeKind::Bool && a->code_ != 1) || k == TypeKind::String) return false;
  const uint32_t vectorRef = static_cast<uint32_t>(vector) | kSlotRef;
  Operand r;
  if (!Emit(a->Right(), env, r) || r.kind != k) return false;
  if (k == TypeKind::Int && (a->code_ == 2 || a->code_ == 3)) {
    // += and -= of an int: one op.
    Append(a->code_ == 2 ? kElemAddInt : kElemSubInt, vectorRef, r.ref, index.ref);
    ++operators_;
    return true;
  }
  Operand value = r;
  if (a->code_ != 1) {
    // The stored element (of the declared kind, else the trees'), the
    // operator over it.
    uint32_t old;
    if (!NewCell(old)) return false;
    Append(k == TypeKind::Int ? kElemLoadInt : kElemLoadFloat, old, vectorRef, index.ref);
    static const int binary[] = {0, 0, 1, 2, 3, 4};
    if (!EmitBinary(binary[a->code_], Operand{old, k}, r, value)) return false;
  }
  Append(k == TypeKind::Int ? kElemStoreInt : k == TypeKind::Float ? kElemStoreFloat : kElemStoreBool, vectorRef,
         value.ref, index.ref);
  ++operators_;
  return true;
}

int ScalarCode::ElementMemberFor(const ExprNode* node, ScriptEnvironment& env, Operand& index, int32_t& kind) {
  // As a vector's element is read (EmitElementRead): not below a store in
  // the same statement.
  if (!ElementsAllowed()) return -1;
  const auto* m = static_cast<const MemberExpr*>(node);
  if (!m->target_ || m->target_->Kind() != kExprIndex) return -1;
  const auto* ix = static_cast<const IndexExpr*>(m->target_.get());
  if (!ix->base_ || !ix->index_ || ix->base_->Kind() != kExprVariable) return -1;
  // The index first, as the tree evaluates it.
  if (!Emit(ix->index_.get(), env, index) || index.kind != TypeKind::Int) return -1;
  const int vector = VectorSlotFor(static_cast<const VariableExpr*>(ix->base_.get())->Ref(), env, true);
  if (vector < 0) return -1;
  // The member as the struct declares it (MemberExpr's reference).
  const Variable* declared = nullptr;
  try {
    StructDefinition* def = env.FindStruct(ClassOf(slots_[static_cast<size_t>(vector)]));
    declared = def != nullptr ? def->MemberVariables().Find(m->Ref()) : nullptr;
  } catch (const CException&) {
    return -1;
  }
  if (declared == nullptr) return -1;
  kind = declared->Type().Kind();
  if (!IsScalarKind(kind) || !declared->Type().IsPlain(kind)) return -1;
  for (size_t i = 0; i < elementMembers_.size(); ++i) {
    if (elementMembers_[i].slot == static_cast<uint32_t>(vector) && elementMembers_[i].name == m->name_) {
      return static_cast<int>(i);
    }
  }
  if (elementMembers_.size() >= kMaxNumbers) return -1;
  elementMembers_.push_back(ElementMembers{static_cast<uint32_t>(vector), m->name_, m->Ref().Id()});
  linked_ = false;
  return static_cast<int>(elementMembers_.size() - 1);
}

bool ScalarCode::EmitElementMemberRead(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  Operand index;
  int32_t k = 0;
  const int record = ElementMemberFor(node, env, index, k);
  if (record < 0) return false;
  uint32_t cell;
  if (!NewCell(cell)) return false;
  const uint32_t vectorRef = elementMembers_[static_cast<size_t>(record)].slot | kSlotRef;
  Append(k == TypeKind::Int ? kElemMemberLoadInt : k == TypeKind::Float ? kElemMemberLoadFloat : kElemMemberLoadBool,
         cell, vectorRef, index.ref);
  ops_.back().selectBy = static_cast<uint16_t>(record);
  ++operators_;
  out = Operand{cell, k};
  return true;
}

bool ScalarCode::EmitVectorSize(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  const auto* call = static_cast<const MethodCallExpr*>(node);
  const ExprNode* target = call->Target();
  if (!ElementsAllowed() || call->Name() != "size" || call->ArgCount() != 0 || target == nullptr ||
      !IsContainerTarget(target)) {
    return false;
  }
  int vector = ContainerTargetSlot(target, TypeKind::Vector, env);
  if (vector < 0 && target->Kind() == kExprVariable) {
    vector = VectorSlotFor(static_cast<const VariableExpr*>(target)->Ref(), env, true);
  }
  if (vector < 0) return false;
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(kVectorSize, cell, static_cast<uint32_t>(vector) | kSlotRef, kNoRef);
  ++operators_;
  out = Operand{cell, TypeKind::Int};
  return true;
}

int ScalarCode::EmitVectorStatement(const ExprNode* root, ScriptEnvironment& env) {
  const auto* call = static_cast<const MethodCallExpr*>(root);
  const ExprNode* target = call->Target();
  const std::string& method = call->Name();
  const bool push = method == "push_back" && call->ArgCount() == 1;
  const bool resize = method == "resize" && call->ArgCount() == 1;
  const bool clear = method == "clear" && call->ArgCount() == 0;
  if ((!push && !resize && !clear) || target == nullptr || !IsContainerTarget(target)) return -1;
  if (!AccessAllowed()) return 0;
  const TypeSpec* declared = ContainerTargetType(target, env);
  // A list's push_back and clear are EmitContainerStatement's.
  if (declared == nullptr || declared->Kind() != TypeKind::Vector) return declared == nullptr ? 0 : -1;
  const int vector = ContainerTargetSlot(target, TypeKind::Vector, env);
  if (vector < 0) return 0;
  const int32_t k = slots_[static_cast<size_t>(vector)].elementKind;
  const uint32_t ref = static_cast<uint32_t>(vector) | kSlotRef;
  if (clear) {
    // (A vector of structs keeps its members' places by element: the
    // trees'.)
    if (!IsScalarKind(k) && k != TypeKind::String) return 0;
    Append(kVectorClear, ref, kNoRef, kNoRef);
    ++operators_;
    return 1;
  }
  if (!IsScalarKind(k)) return 0;
  const ExprNode* arg = call->Arg(0);
  if (resize) {
    // The size is evaluated after the target is found, as the tree does.
    Operand n;
    if (!Emit(arg, env, n) || n.kind != TypeKind::Int) return 0;
    Append(kVectorResize, ref, kNoRef, n.ref);
    ops_.back().selectBy = static_cast<uint16_t>(k);
    ++operators_;
    return 1;
  }
  // The tree appends a copy of the argument's value: a variable's is its
  // own value, plain as long as the variable is checked as a store's
  // target is (no mark on it).
  // (A bool variable is read into a cell: its value is the trees'.)
  if (k == TypeKind::Bool && arg != nullptr && (arg->Kind() == kExprVariable || arg->Kind() == kExprMember)) return 0;
  Operand value;
  if (!Emit(arg, env, value) || value.kind != k) return 0;
  if ((value.ref & kSlotRef) != 0 && (value.ref & ~kSlotRef) < slots_.size()) {
    Slot& read = slots_[value.ref & ~kSlotRef];
    if (read.kind != k || read.elementKind != 0 || !read.instanceOf.empty()) return 0;
    read.store = true;
  }
  Append(kVectorPush, ref, value.ref, kNoRef);
  ops_.back().selectBy = static_cast<uint16_t>(k);
  ++operators_;
  return 1;
}

bool ScalarCode::EmitElementMemberStore(const ExprNode* root, ScriptEnvironment& env, Operand* stored) {
  const auto* a = static_cast<const AssignmentExpr*>(root);
  // A statement's store only (as an element's: EmitElementStore).
  if (stored != nullptr || !a->Right() || a->code_ < 1 || a->code_ > 5) return false;
  // The target first (its index), then the right side.
  Operand index;
  int32_t k = 0;
  const int record = ElementMemberFor(a->Left(), env, index, k);
  if (record < 0) return false;
  // A bool by "=" alone (AssignWithDeclaredType on a plain bool), the
  // operators over ints and floats (StoreScalar).
  if (k == TypeKind::Bool && a->code_ != 1) return false;
  const uint32_t vectorRef = elementMembers_[static_cast<size_t>(record)].slot | kSlotRef;
  Operand r;
  if (!Emit(a->Right(), env, r) || r.kind != k) return false;
  Operand value = r;
  if (a->code_ != 1) {
    uint32_t old;
    if (!NewCell(old)) return false;
    Append(k == TypeKind::Int ? kElemMemberLoadInt : kElemMemberLoadFloat, old, vectorRef, index.ref);
    ops_.back().selectBy = static_cast<uint16_t>(record);
    static const int binary[] = {0, 0, 1, 2, 3, 4};
    if (!EmitBinary(binary[a->code_], Operand{old, k}, r, value)) return false;
  }
  Append(k == TypeKind::Int ? kElemMemberStoreInt : k == TypeKind::Float ? kElemMemberStoreFloat : kElemMemberStoreBool,
         vectorRef, value.ref, index.ref);
  ops_.back().selectBy = static_cast<uint16_t>(record);
  ++operators_;
  return true;
}

Variant* ScalarCode::FindElementMember(ElementMembers& m, uint32_t i) {
  // As MemberExpr finds the member in the instance the element holds.
  VariableTable* table = m.at->data[i].Instance();
  Variable* member = table != nullptr ? table->FindNumber(m.id) : nullptr;
  if (member == nullptr) return nullptr;
  MemberPlace& p = m.places[i];
  p.table = table;
  p.value = &member->Value();
  p.variable = member;
  p.watch.Reset(table->VariablesToken());
  return p.value;
}

int ScalarCode::MemberAccessSlot(const ExprNode* node, ScriptEnvironment& env) {
  if (!AccessAllowed()) return -1;
  const auto* m = static_cast<const MemberExpr*>(node);
  if (!m->target_ || m->target_->Kind() != kExprVariable) return -1;
  const NameRef name = static_cast<const VariableExpr*>(m->target_.get())->Ref();
  if (FindLocal(name) != nullptr) return -1;
  const int instance = InstanceSlotFor(name, env);
  if (instance < 0) return -1;
  // The member as the struct declares it (MemberExpr's reference): its
  // declared type is the one the instance's member holds.
  StructDefinition* def = nullptr;
  try {
    def = env.FindStruct(ClassOf(slots_[static_cast<size_t>(instance)]));
  } catch (const CException&) {
    return -1;
  }
  const Variable* declared = def != nullptr ? def->MemberVariables().Find(m->Ref()) : nullptr;
  if (declared == nullptr) return -1;
  const int saved = memberOf_;
  memberOf_ = instance;
  const int slot = MemberSlotFor(m->Ref());
  memberOf_ = saved;
  if (slot < 0) return -1;
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (!declared->Type().IsPlain(s.kind) || !variables_[static_cast<size_t>(slot)]->Type().IsPlain(s.kind)) return -1;
  return slot;
}

void ScalarCode::TakeElements() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].elementKind == 0) continue;
    if (slots_[i].bound) {
      // Pointed at by its bind op, at each access.
      if (slots_[i].kind == TypeKind::Vector) {
        elements_[slots_[i].elements] = Elements{};
      } else {
        Cursor& c = cursors_[slots_[i].elements];
        c.list = nullptr;
        c.map = nullptr;
        c.set = nullptr;
        c.Forget();
      }
      continue;
    }
    if (slots_[i].kind != TypeKind::Vector) {
      Cursor& c = cursors_[slots_[i].elements];
      c.list = values_[i]->List();
      c.map = values_[i]->Map();
      c.set = values_[i]->Set();
      c.Forget();
      continue;
    }
    Elements& e = elements_[slots_[i].elements];
    ScriptVector* v = values_[i]->Vector();
    const std::vector<Variant>* items = v != nullptr ? &v->Items() : nullptr;
    e.data = items != nullptr ? const_cast<Variant*>(items->data()) : nullptr;
    e.count = items != nullptr ? static_cast<uint32_t>(items->size()) : 0;
    e.vector = v;
    e.value = values_[i];
  }
  // The places of keys found missing are forgotten with them.
  mapMissOf_ = nullptr;
  mapHitOf_ = nullptr;
  textMissOf_ = nullptr;
  // Every bind op finds its element's member again.
  for (Bind& b : binds_) b.boundAt = -1;
  // A place for each element's member (found at its first access).
  for (ElementMembers& m : elementMembers_) {
    // (A record of a statement not taken may outlive its slot.)
    if (m.slot >= slots_.size() || slots_[m.slot].elementKind != TypeKind::User) continue;
    const uint32_t count = elements_[slots_[m.slot].elements].count;
    if (m.places.size() < count) m.places.resize(count);
  }
  // The containers at constant indices, bound now (their places stay empty
  // where there are none).
  for (Bind& b : binds_) {
    if (b.eager && b.place != nullptr && b.members != nullptr && b.members->at != nullptr) {
      BindAt(b, b.indexValue, b.containerKind == TypeKind::Vector);
    }
  }
}

void ScalarCode::TakeVectorAgain(const ScriptVector* vector) {
  // (Two slots may reach one vector: a variable's and a bound one's.)
  for (Elements& e : elements_) {
    if (e.vector != vector) continue;
    e.data = const_cast<Variant*>(vector->Items().data());
    e.count = static_cast<uint32_t>(vector->Items().size());
  }
}

bool ScalarCode::ElementKindTaken(int32_t containerKind, int32_t elementKind) {
  // A set's elements are its keys: ints or strings.
  if (containerKind == TypeKind::Set) return elementKind == TypeKind::Int || elementKind == TypeKind::String;
  return IsScalarKind(elementKind);
}

bool ScalarCode::ContainerHolds(const Variant& value, const TypeSpec& declared, int32_t containerKind,
                                int32_t elementKind, int32_t keyKind) {
  if (declared.Kind() != containerKind || value.Kind() != containerKind) return false;
  switch (containerKind) {
    case TypeKind::Vector:
      return value.Vector() != nullptr && declared.SubTypeCount() >= 1 && declared.SubType(0).IsPlain(elementKind);
    case TypeKind::List:
      return value.List() != nullptr && declared.SubTypeCount() >= 1 && declared.SubType(0).IsPlain(elementKind);
    case TypeKind::Map:
      return value.Map() != nullptr && declared.SubTypeCount() >= 2 && declared.SubType(0).IsPlain(keyKind) &&
             declared.SubType(1).IsPlain(elementKind);
    case TypeKind::Set:
      return value.Set() != nullptr && declared.SubTypeCount() >= 1 && declared.SubType(0).IsPlain(elementKind);
    default: return false;
  }
}

int ScalarCode::ContainerSlotFor(const NameRef& name, int32_t containerKind, ScriptEnvironment& env,
                                 int32_t keyKind) {
  if (FindLocal(name) != nullptr) return -1;
  if (containerKind != TypeKind::Map) keyKind = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].elementKind != 0 && slots_[i].kind == containerKind && slots_[i].name == name &&
        slots_[i].keyKind == keyKind && slots_[i].memberOf < 0) {
      return static_cast<int>(i);
    }
  }
  if (slots_.size() >= kMaxNumbers) return -1;
  Variable* v = nullptr;
  try {
    v = env.FindVariable(name);
  } catch (const CException&) {
    return -1;
  }
  if (v == nullptr) return -1;
  const TypeSpec& declared = v->Type();
  const int element = containerKind == TypeKind::Map ? 1 : 0;
  if (declared.Kind() != containerKind || declared.SubTypeCount() <= element) return -1;
  const int32_t k = declared.SubType(element).Kind();
  if (!ElementKindTaken(containerKind, k) || !ContainerHolds(v->Value(), declared, containerKind, k, keyKind)) {
    return -1;
  }
  cursors_.emplace_back();
  const int slot = AddElementSlot(name, containerKind, k, v, cursors_.size() - 1);
  slots_[static_cast<size_t>(slot)].keyKind = keyKind;
  return slot;
}

int ScalarCode::EmitContainerAt(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  const auto* call = static_cast<const MethodCallExpr*>(node);
  const ExprNode* target = call->Target();
  if (!AccessAllowed() || call->Name() != "at" || call->ArgCount() != 1 || target == nullptr ||
      !IsContainerTarget(target)) {
    return -1;
  }
  const TypeSpec* declared = ContainerTargetType(target, env);
  const int32_t containerKind = declared != nullptr ? declared->Kind() : 0;
  if (containerKind != TypeKind::List && containerKind != TypeKind::Map) return -1;
  // A map of string keys: EmitContainerMethod's.
  if (containerKind == TypeKind::Map && declared->SubTypeCount() >= 1 &&
      declared->SubType(0).Kind() == TypeKind::String) {
    return -1;
  }
  // The argument is evaluated after the target, before the call copies
  // the element: one that stores is the tree's.
  const ExprNode* arg = call->Arg(0);
  if (arg == nullptr || arg->Kind() == kExprIncrement || arg->Kind() == kExprAssignment || HasEffectsBelow(arg)) {
    return 0;
  }
  const int slot = ContainerTargetSlot(target, containerKind, env);
  if (slot < 0) return 0;
  Operand index;
  if (!Emit(arg, env, index) || index.kind != TypeKind::Int) return 0;
  const int32_t k = slots_[static_cast<size_t>(slot)].elementKind;
  uint32_t cell;
  if (!NewCell(cell)) return 0;
  Append(containerKind == TypeKind::List ? kListAt : kMapAt, cell, static_cast<uint32_t>(slot) | kSlotRef, index.ref);
  ops_.back().selectBy = static_cast<uint16_t>(k);
  ++operators_;
  out = Operand{cell, k};
  return 1;
}


bool ScalarCode::EmitMapInsert(const ExprNode* root, ScriptEnvironment& env) {
  const auto* call = static_cast<const MethodCallExpr*>(root);
  const ExprNode* target = call->Target();
  if (!AccessAllowed() || call->Name() != "insert" || call->ArgCount() != 2 || target == nullptr ||
      !IsContainerTarget(target)) {
    return false;
  }
  const TypeSpec* declared = ContainerTargetType(target, env);
  if (declared == nullptr || declared->Kind() != TypeKind::Map) return false;
  // The arguments in order, after the target; one that stores is the
  // tree's.
  for (size_t i = 0; i < 2; ++i) {
    const ExprNode* arg = call->Arg(i);
    if (arg == nullptr || arg->Kind() == kExprIncrement || arg->Kind() == kExprAssignment || HasEffectsBelow(arg)) {
      return false;
    }
  }
  const int slot = ContainerTargetSlot(target, TypeKind::Map, env);
  if (slot < 0) return false;
  const int32_t k = slots_[static_cast<size_t>(slot)].elementKind;
  Operand key, value;
  if (!Emit(call->Arg(0), env, key) || key.kind != TypeKind::Int) return false;
  const size_t before = ops_.size();
  if (!Emit(call->Arg(1), env, value) || value.kind != k) return false;
  // Float(int) as the value: the insert converts the int itself.
  const uint16_t stored = IntToFloatTaken(before, value) ? kPushIntAsFloat : static_cast<uint16_t>(k);
  Append(kMapPut, static_cast<uint32_t>(slot) | kSlotRef, value.ref, key.ref);
  ops_.back().selectBy = stored;
  ++operators_;
  return true;
}

bool ScalarCode::IsContainerTarget(const ExprNode* target) {
  if (target == nullptr) return false;
  if (target->Kind() == kExprVariable) return true;
  if (target->Kind() != kExprMember) return false;
  const auto* m = static_cast<const MemberExpr*>(target);
  if (!m->target_) return false;
  if (m->target_->Kind() == kExprVariable) return true;
  // A member of a vector's element ("$v[i].c").
  if (m->target_->Kind() != kExprIndex) return false;
  const auto* ix = static_cast<const IndexExpr*>(m->target_.get());
  return ix->base_ && ix->index_ && ix->base_->Kind() == kExprVariable;
}

const TypeSpec* ScalarCode::ContainerTargetType(const ExprNode* target, ScriptEnvironment& env) {
  if (!IsContainerTarget(target)) return nullptr;
  const bool member = target->Kind() == kExprMember;
  if (member && !AccessAllowed()) return nullptr;
  const ExprNode* base = member ? static_cast<const MemberExpr*>(target)->target_.get() : target;
  const bool element = base->Kind() == kExprIndex;
  if (element) base = static_cast<const IndexExpr*>(base)->base_.get();
  const auto* variable = static_cast<const VariableExpr*>(base);
  if (FindLocal(variable->Name()) != nullptr) return nullptr;
  try {
    Variable* v = env.FindVariable(variable->Ref());
    if (v == nullptr) return nullptr;
    if (!member) return &v->Type();
    // The member as the variable's class (or its vector's elements' class)
    // declares it (MemberExpr's reference).
    const TypeSpec* holder = &v->Type();
    if (element) {
      if (holder->Kind() != TypeKind::Vector || holder->SubTypeCount() < 1) return nullptr;
      holder = &holder->SubType(0);
    }
    if (holder->Kind() != TypeKind::User) return nullptr;
    StructDefinition* def = env.FindStruct(holder->ClassNameKey());
    const Variable* declared =
        def != nullptr ? def->MemberVariables().Find(static_cast<const MemberExpr*>(target)->Ref()) : nullptr;
    return declared != nullptr ? &declared->Type() : nullptr;
  } catch (const CException&) {
    return nullptr;
  }
}

int ScalarCode::ContainerTargetSlot(const ExprNode* target, int32_t containerKind, ScriptEnvironment& env,
                                    int32_t keyKind) {
  if (!IsContainerTarget(target)) return -1;
  if (target->Kind() == kExprVariable) {
    const NameRef name = static_cast<const VariableExpr*>(target)->Ref();
    return containerKind == TypeKind::Vector ? VectorSlotFor(name, env)
                                             : ContainerSlotFor(name, containerKind, env, keyKind);
  }
  if (static_cast<const MemberExpr*>(target)->target_->Kind() == kExprIndex) {
    return ElementContainerSlot(target, containerKind, env, keyKind);
  }
  return MemberContainerSlot(target, containerKind, env, keyKind);
}

const TypeSpec* ScalarCode::DeclaredMemberContainer(const NameRef& className, const NameRef& member,
                                                    int32_t containerKind, ScriptEnvironment& env, int32_t& k) {
  const Variable* declared = nullptr;
  try {
    StructDefinition* def = env.FindStruct(className);
    declared = def != nullptr ? def->MemberVariables().Find(member) : nullptr;
  } catch (const CException&) {
    return nullptr;
  }
  if (declared == nullptr) return nullptr;
  const TypeSpec& type = declared->Type();
  const int element = containerKind == TypeKind::Map ? 1 : 0;
  if (type.Kind() != containerKind || type.SubTypeCount() <= element) return nullptr;
  k = type.SubType(element).Kind();
  // Plain scalars (and a vector's strings, as a vector variable's).
  if (!(ElementKindTaken(containerKind, k) || (containerKind == TypeKind::Vector && k == TypeKind::String))) {
    return nullptr;
  }
  return &type;
}

int ScalarCode::MemberContainerSlot(const ExprNode* node, int32_t containerKind, ScriptEnvironment& env,
                                    int32_t keyKind) {
  // A loop's own statement (a called unit finds names elsewhere).
  if (!AccessAllowed()) return -1;
  const auto* m = static_cast<const MemberExpr*>(node);
  const NameRef name = static_cast<const VariableExpr*>(m->target_.get())->Ref();
  if (FindLocal(name) != nullptr) return -1;
  const int instance = InstanceSlotFor(name, env);
  if (instance < 0) return -1;
  int32_t k = 0;
  const TypeSpec* declared =
      DeclaredMemberContainer(ClassOf(slots_[static_cast<size_t>(instance)]), m->Ref(), containerKind, env, k);
  if (declared == nullptr) return -1;
  if (containerKind != TypeKind::Map) keyKind = 0;
  const TypeSpec& type = *declared;
  // The instance's member: declared and holding the same container kind
  // (Prepare checks it again whenever it is found anew).
  VariableTable* table = values_[static_cast<size_t>(instance)]->Instance();
  Variable* v = table != nullptr ? table->Find(m->Ref()) : nullptr;
  const int32_t holdsKey = keyKind != 0 ? keyKind : TypeKind::Int;
  if (v == nullptr || !ContainerHolds(v->Value(), type, containerKind, k, holdsKey) ||
      !ContainerHolds(v->Value(), v->Type(), containerKind, k, holdsKey)) {
    return -1;
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].memberOf == instance && slots_[i].elementKind != 0 && slots_[i].kind == containerKind &&
        slots_[i].keyKind == keyKind && slots_[i].name == m->name_) {
      return static_cast<int>(i);
    }
  }
  if (slots_.size() >= kMaxNumbers) return -1;
  size_t elements;
  if (containerKind == TypeKind::Vector) {
    elements_.emplace_back();
    elements = elements_.size() - 1;
  } else {
    cursors_.emplace_back();
    elements = cursors_.size() - 1;
  }
  const int slot = AddElementSlot(m->Ref(), containerKind, k, v, elements);
  // Found through the instance's slot (FindSlot), once per generation.
  slots_[static_cast<size_t>(slot)].memberOf = instance;
  slots_[static_cast<size_t>(slot)].keyKind = keyKind;
  return slot;
}

int ScalarCode::ElementContainerSlot(const ExprNode* node, int32_t containerKind, ScriptEnvironment& env,
                                     int32_t keyKind) {
  // A loop's own statement (as a struct variable's member container).
  if (!AccessAllowed()) return -1;
  const auto* m = static_cast<const MemberExpr*>(node);
  const auto* ix = static_cast<const IndexExpr*>(m->target_.get());
  const ExprNode* at = ix->index_.get();
  // An index that stores is the trees' (they evaluate it where they find
  // the target).
  if (at->Kind() == kExprIncrement || at->Kind() == kExprAssignment || HasEffectsBelow(at)) return -1;
  const NameRef name = static_cast<const VariableExpr*>(ix->base_.get())->Ref();
  if (FindLocal(name) != nullptr) return -1;
  const int vector = VectorSlotFor(name, env, true);
  if (vector < 0) return -1;
  // The member as the elements' class declares it.
  int32_t k = 0;
  const TypeSpec* declared =
      DeclaredMemberContainer(ClassOf(slots_[static_cast<size_t>(vector)]), m->Ref(), containerKind, env, k);
  if (declared == nullptr) return -1;
  if (containerKind != TypeKind::Map) keyKind = 0;
  const TypeSpec& type = *declared;
  if (!type.SubType(containerKind == TypeKind::Map ? 1 : 0).IsPlain(k)) return -1;
  if (containerKind == TypeKind::Map && !type.SubType(0).IsPlain(keyKind != 0 ? keyKind : TypeKind::Int)) return -1;
  Operand index;
  if (!Emit(at, env, index) || index.kind != TypeKind::Int) return -1;
  // The member's record (as ElementMemberFor's).
  int record = -1;
  for (size_t i = 0; i < elementMembers_.size(); ++i) {
    if (elementMembers_[i].slot == static_cast<uint32_t>(vector) && elementMembers_[i].name == m->name_) {
      record = static_cast<int>(i);
      break;
    }
  }
  if (record < 0) {
    if (elementMembers_.size() >= kMaxNumbers) return -1;
    elementMembers_.push_back(ElementMembers{static_cast<uint32_t>(vector), m->name_, m->Ref().Id()});
    record = static_cast<int>(elementMembers_.size() - 1);
  }
  const bool constant = at->Kind() == kExprConstant;
  const int shared = SharedElementSlot(static_cast<uint32_t>(record), containerKind, keyKind, index, constant);
  if (shared >= 0) return shared;
  if (slots_.size() >= kMaxNumbers || binds_.size() >= kMaxNumbers) return -1;
  // A slot of this access's own: another access (at another index, in the
  // same statement too) binds its own.
  size_t elements;
  if (containerKind == TypeKind::Vector) {
    elements_.emplace_back();
    elements = elements_.size() - 1;
  } else {
    cursors_.emplace_back();
    elements = cursors_.size() - 1;
  }
  // (A name no variable has.)
  slots_.push_back(Slot{"[]." + m->name_, containerKind, false});
  Slot& s = slots_.back();
  s.elementKind = k;
  s.elements = static_cast<uint32_t>(elements);
  s.keyKind = keyKind;
  s.bound = true;
  variables_.push_back(nullptr);
  values_.push_back(&unbound_);
  linked_ = false;
  const int slot = static_cast<int>(slots_.size() - 1);
  Bind b;
  b.record = static_cast<uint32_t>(record);
  b.slot = static_cast<uint32_t>(slot);
  b.containerKind = containerKind;
  b.elementKind = k;
  b.keyKind = keyKind != 0 ? keyKind : TypeKind::Int;
  b.constantIndex = constant;
  b.indexValue = constant ? cells_[index.ref & kIndexBits].i : 0;
  b.indexRef = index.ref;
  b.lastOp = ops_.size();
  b.elements = static_cast<uint32_t>(elements);
  b.eager = constant;
  binds_.push_back(b);
  if (b.eager) return slot;
  Append(containerKind == TypeKind::Vector ? kElemBindVector : kElemBindCursor, kNoRef,
         static_cast<uint32_t>(vector) | kSlotRef, index.ref);
  ops_.back().selectBy = static_cast<uint16_t>(binds_.size() - 1);
  return slot;
}

int ScalarCode::SharedElementSlot(uint32_t record, int32_t containerKind, int32_t keyKind, const Operand& index,
                                  bool constant) {
  // At a constant index the record is bound where the elements are taken
  // (Bind::eager) and no access has a bind op. At a variable index every
  // access keeps a bind op of its own (whichever way the loop comes to it,
  // the place is pointed at the element the index names now); what the
  // shared record saves is the search where the index is the one bound
  // last, and a second cursor on one container. An access's ops run after
  // its bind op, in its statement: a shared record's bind op between them
  // must bind the same element, so a variable index is shared only where
  // no op since the record's last bind op may have stored into it (a call
  // may store anywhere).
  const int32_t key = keyKind != 0 ? keyKind : TypeKind::Int;
  for (size_t n = binds_.size(); n-- > 0;) {
    Bind& b = binds_[n];
    if (b.record != record || b.containerKind != containerKind || b.keyKind != key) continue;
    // (A record of a statement not taken may outlive its ops and its
    // slot.)
    if (b.slot >= slots_.size() || !slots_[b.slot].bound || slots_[b.slot].elements != b.elements) continue;
    if (constant != b.constantIndex) continue;
    if (constant) {
      if (cells_[index.ref & kIndexBits].i != b.indexValue) continue;
      // Bound where the elements are taken: no op.
      if (b.eager) return static_cast<int>(b.slot);
    } else {
      if (index.ref != b.indexRef || b.lastOp >= ops_.size() || ops_[b.lastOp].selectBy != n ||
          (ops_[b.lastOp].code != kElemBindVector && ops_[b.lastOp].code != kElemBindCursor)) {
        continue;
      }
      bool stored = false;
      for (size_t i = b.lastOp + 1; i < ops_.size() && !stored; ++i) {
        const uint16_t code = ops_[i].code;
        stored = ops_[i].refs[0] == index.ref || code == kInvoke || code == kInvokeMotion || code == kInvokeSelf ||
                 code == kCallGuard;
      }
      if (stored) continue;
    }
    b.lastOp = ops_.size();
    Append(containerKind == TypeKind::Vector ? kElemBindVector : kElemBindCursor, kNoRef,
           elementMembers_[record].slot | kSlotRef, index.ref);
    ops_.back().selectBy = static_cast<uint16_t>(n);
    return static_cast<int>(b.slot);
  }
  return -1;
}

bool ScalarCode::BindElementContainer(const Op* op) {
  return BindAt(*static_cast<Bind*>(const_cast<void*>(op->a)), SCALAR_INT(op->b), op->code == kElemBindVector);
}

bool ScalarCode::BindAt(Bind& b, int32_t i, bool vector) {
  b.boundAt = -1;
  const Variant* value = ElementMemberOf(b.members, i);
  if (value == nullptr) return false;
  const Variable* variable = b.members->places[static_cast<uint32_t>(i)].variable;
  // A container of the kind its variable declares, with elements of the
  // slot's kind (the ops check each element they reach).
  if (variable == nullptr || !ContainerHolds(*value, variable->Type(), b.containerKind, b.elementKind, b.keyKind)) {
    return false;
  }
  if (vector) {
    Elements& e = *static_cast<Elements*>(b.place);
    ScriptVector* v = const_cast<Variant*>(value)->Vector();
    const std::vector<Variant>& items = v->Items();
    e.data = const_cast<Variant*>(items.data());
    e.count = static_cast<uint32_t>(items.size());
    e.vector = v;
    e.value = value;
    // What the next bind at i keeps (BindsAsBefore).
    b.boundAt = i;
    return true;
  }
  b.boundAt = i;
  // Another container: the cursor starts again.
  Cursor& c = *static_cast<Cursor*>(b.place);
  if (c.list != value->List() || c.map != value->Map() || c.set != value->Set()) {
    c.list = value->List();
    c.map = value->Map();
    c.set = value->Set();
    c.Forget();
  }
  return true;
}

// Flat code, linking: Link (the ops' operands pointed at their places, the
// ways on from op to op, of the loop and of the regions, the self calls
// linked) and Prepare (the variables found and checked before a run).

#include "script/values/ScalarCodeOps.h"

void ScalarCode::Link() {
  textAt_.assign(slots_.size(), nullptr);
  auto place = [&](uint32_t ref) -> void* {
    if (ref == kNoRef) return nullptr;
    if ((ref & kSlotRef) == 0 && (ref & kTextRef) != 0) return &texts_[ref & kIndexBits];
    if ((ref & kSlotRef) == 0) return &cells_[ref & kIndexBits];
    const uint32_t slot = ref & ~kSlotRef;
    // Every op refers to slots that are there (a statement not taken takes
    // its regions with it); nothing is read from past them.
    if (slot >= slots_.size()) return nullptr;
    Variant* value = values_[slot];
    switch (slots_[slot].kind) {
      case TypeKind::Int: return value->IntPlace();
      case TypeKind::Float: return value->NumberPlace();
      case TypeKind::String:
        // A string's text is kept behind its value: Prepare links again
        // when the value holds another text object.
        textAt_[slot] = &value->MutableText();
        return &value->MutableText();
      // The element ops find the container's elements where TakeElements
      // leaves them.
      case TypeKind::Vector: return &elements_[slots_[slot].elements];
      case TypeKind::List:
      case TypeKind::Map:
      case TypeKind::Set: return &cursors_[slots_[slot].elements];
      default: return const_cast<uint8_t*>(value->BoolPlace());
    }
  };
  for (ElementMembers& m : elementMembers_) {
    m.at = m.slot < slots_.size() && slots_[m.slot].elementKind == TypeKind::User
               ? &elements_[slots_[m.slot].elements]
               : nullptr;
  }
  boundVectors_ = false;
  for (const Slot& s : slots_) boundVectors_ = boundVectors_ || (s.bound && s.kind == TypeKind::Vector);
  for (Bind& b : binds_) {
    b.members = b.record < elementMembers_.size() ? &elementMembers_[b.record] : nullptr;
    b.place = nullptr;
    // (A record of a statement not taken may outlive its slot.)
    if (b.slot < slots_.size() && slots_[b.slot].bound && slots_[b.slot].elements == b.elements) {
      const Slot& s = slots_[b.slot];
      if (s.kind == TypeKind::Vector && s.elements < elements_.size()) b.place = &elements_[s.elements];
      if (s.kind != TypeKind::Vector && s.elements < cursors_.size()) b.place = &cursors_[s.elements];
    }
  }
  auto link = [&](Op& op) {
    op.dst = place(op.refs[0]);
    op.a = place(op.refs[1]);
    op.b = place(op.refs[2]);
    op.joinedA = place(op.refs[3]);
    op.joinedB = place(op.refs[4]);
    if (op.branch2 != 0) {
      op.joinedC = place(op.refs2[0]);
      op.joinedD = place(op.refs2[1]);
    }
    // A bind op finds its member and its slot through its record.
    if (op.code == kElemBindVector || op.code == kElemBindCursor) op.a = &binds_[op.selectBy];
    // A member of a vector's struct elements is found through its record.
    if (op.code >= kElemMemberLoadInt && op.code <= kElemMemberStoreBool) {
      if (op.code >= kElemMemberStoreInt) {
        op.dst = &elementMembers_[op.selectBy];
      } else {
        op.a = &elementMembers_[op.selectBy];
      }
    }
  };
  for (Op& op : ops_) {
    link(op);
    // A loop's ways on as the ops themselves (RunLoop).
    op.nextOp = op.next < ops_.size() ? ops_.data() + op.next : nullptr;
    op.targetOp = op.target < ops_.size() ? ops_.data() + op.target : nullptr;
    op.target2Op = op.branch2 != 0 && op.target2 < ops_.size() ? ops_.data() + op.target2 : nullptr;
  }
  // A text pointed at is pointed at for the reader's plain copy too.
  for (Op& op : ops_) {
    if (op.code != kElemPointText || op.nextOp == nullptr) continue;
    const uint16_t plain = op.nextOp->plain;
    op.joinedC = plain != 0 && plain < ops_.size() ? ops_.data() + plain : nullptr;
  }
  for (Region& region : regions_) {
    const size_t n = region.ops.size();
    for (Op& op : region.ops) {
      link(op);
      // A function's region runs on these (RunFunction); a call's target
      // is no op's.
      op.nextOp = op.next < n ? region.ops.data() + op.next : nullptr;
      op.targetOp = op.target < n ? region.ops.data() + op.target : nullptr;
    }
  }
  LinkSelfCalls();
  linked_ = true;
}

bool ScalarCode::Prepare(ScriptEnvironment& env) {
  runEnv_ = &env;
  const uint64_t generation = env.VariableGeneration();
  if (generation == 0) return false;
  const size_t n = slots_.size();
  // A unit called by name is gone (its program with it).
  for (const Inlined& f : inlined_) {
    if (!f.watch.Alive()) return false;
  }
  if (generation != generation_) {
    if (anyFrame_) {
      store_ = callCompiler_->CallerFrame(env);
      if (store_ == nullptr) return false;
    }
    // A call of a script function would reach another unit, or run on
    // another host, or a host function would be called in place of a
    // built-in a called unit calls on its host: checked before the names
    // found on those hosts, and a call before the calls inside it (added
    // before it).
    for (auto it = inlined_.rbegin(); it != inlined_.rend(); ++it) {
      ScriptEnvironment& via = it->via != nullptr ? *it->via : env;
      if (it->unit == nullptr) {
        if (!IsBuiltinIn(it->Name(), via)) return false;
        continue;
      }
      ScriptEnvironment* runsIn = nullptr;
      if (callCompiler_ == nullptr || callCompiler_->FindFunction(via, it->ClassName(), it->Name(), runsIn) != it->unit ||
          (runsIn == &env ? nullptr : runsIn) != it->runsIn) {
        return false;
      }
    }
    // Whether a variable is found at another place than the ops point at
    // (a local made anew in the same place, as a loop's block makes it
    // every turn, needs no new links).
    bool moved = false;
    for (size_t i = 0; i < n; ++i) {
      // A called unit's own variables are the code's; a bound slot has
      // none.
      if (slots_[i].local || slots_[i].bound) continue;
      Variable* v = FindSlot(slots_[i], env);
      if (v == nullptr) return false;
      // A called motion's name the caller's frame has come to hold.
      if (slots_[i].outside && !OutsideFrame(slots_[i].Ref(), slots_[i].env)) return false;
      moved = moved || values_[i] != &v->Value();
      variables_[i] = v;
      values_[i] = &v->Value();
    }
    // A host function of a built-in's name would be called in its place.
    for (const CalledName& called : calls_) {
      if (!IsBuiltinIn(called.Ref(), env)) return false;
    }
    generation_ = generation;
    if (moved) linked_ = false;
  }
  for (size_t i = 0; i < n; ++i) {
    if (slots_[i].local || slots_[i].bound) continue;
    const int32_t k = slots_[i].kind;
    const Variant& value = *values_[i];
    if (slots_[i].elementKind != 0) {
      // Still a container of its kind, declared with elements of that
      // plain kind (the ops check each element they reach).
      if (slots_[i].elementKind == TypeKind::User) {
        // Instances of the class it was declared with.
        const TypeSpec& declared = variables_[i]->Type();
        if (value.Vector() == nullptr || declared.Kind() != TypeKind::Vector || declared.SubTypeCount() < 1 ||
            declared.SubType(0).Kind() != TypeKind::User ||
            declared.SubType(0).ClassNameRef() != slots_[i].elementClass) {
          return false;
        }
        continue;
      }
      if (!ContainerHolds(value, variables_[i]->Type(), k, slots_[i].elementKind,
                          slots_[i].keyKind != 0 ? slots_[i].keyKind : TypeKind::Int)) {
        return false;
      }
      continue;
    }
    if (!slots_[i].instanceOf.empty()) {
      // The target of a struct function's call: an instance of its class.
      if (value.Instance() == nullptr || variables_[i]->Type().Kind() != TypeKind::User ||
          variables_[i]->Type().ClassNameRef() != slots_[i].instanceOf) {
        return false;
      }
      continue;
    }
    if (value.Kind() != k || !value.Type().IsPlain(k)) return false;
    if (k == TypeKind::String && (i >= textAt_.size() || textAt_[i] != &value.Text())) linked_ = false;
    // A store changes the payload alone, as the setter would (a string's
    // text alone).
    if (slots_[i].store && (!(k == TypeKind::String ? value.IsPlainText() : value.IsPlainScalarOf(k)) ||
                            !variables_[i]->Type().IsPlain(k))) {
      return false;
    }
  }
  if (!linked_) Link();
  if (!elements_.empty() || !cursors_.empty()) TakeElements();
  return true;
}

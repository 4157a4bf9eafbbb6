// Flat code, the methods of list, map and set variables a loop's statements call:
// their emission (EmitContainerMethod, EmitContainerStatement) and the
// cursors forgotten after a change. The ops run in RunContainer
// (ScalarCodeRun.cpp); the removals put off until an insert
// (MarkPutOffRemovals) are settled or taken over here.

#include "script/values/ScalarCodeOps.h"

int ScalarCode::MethodSlot(const MethodCallExpr* call, ScriptEnvironment& env, int32_t& containerKind) {
  const ExprNode* target = call->Target();
  // A variable, or a struct variable's member ("$h.c").
  if (!AccessAllowed() || target == nullptr) return -1;
  const TypeSpec* type = ContainerTargetType(target, env);
  if (type == nullptr) return -1;
  const TypeSpec& declared = *type;
  containerKind = declared.Kind();
  int32_t keyKind = TypeKind::Int;
  if (containerKind == TypeKind::Map) {
    if (declared.SubTypeCount() < 2) return -1;
    keyKind = declared.SubType(0).Kind();
    if (keyKind != TypeKind::Int && keyKind != TypeKind::String) return -1;
  } else if (containerKind == TypeKind::Set) {
    if (declared.SubTypeCount() < 1 || !ElementKindTaken(containerKind, declared.SubType(0).Kind())) return -1;
  } else if (containerKind != TypeKind::List) {
    return -1;
  }
  // The arguments run after the target is found, before the method: one
  // that stores is the tree's.
  for (size_t i = 0; i < call->ArgCount(); ++i) {
    const ExprNode* arg = call->Arg(i);
    if (arg == nullptr || arg->Kind() == kExprIncrement || arg->Kind() == kExprAssignment || HasEffectsBelow(arg)) {
      return -1;
    }
  }
  return ContainerTargetSlot(target, containerKind, env, keyKind);
}

int ScalarCode::EmitContainerMethod(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  const auto* call = static_cast<const MethodCallExpr*>(node);
  const std::string& method = call->Name();
  const size_t n = call->ArgCount();
  // The methods taken here; any other is no concern of this code.
  const bool noArgs = method == "size" || method == "front" || method == "back";
  const bool oneArg = method == "IsExist" || method == "at" || method == "key" || method == "value";
  if (!(noArgs && n == 0) && !(oneArg && n == 1)) return -1;
  int32_t containerKind = 0;
  const int slot = MethodSlot(call, env, containerKind);
  if (slot < 0) return -1;
  const Slot& s = slots_[static_cast<size_t>(slot)];
  const int32_t k = s.elementKind;
  const int32_t keyKind = s.keyKind;
  const bool list = containerKind == TypeKind::List;
  const uint32_t ref = static_cast<uint32_t>(slot) | kSlotRef;
  if (containerKind == TypeKind::Set) return EmitSetMethod(method, ref, k, n == 1 ? call->Arg(0) : nullptr, env, out);
  uint16_t code;
  int32_t kind = k;
  Operand arg{kNoRef, 0};
  if (n == 1 && (!Emit(call->Arg(0), env, arg))) return 0;
  if (method == "size") {
    code = kContainerSize;
    kind = TypeKind::Int;
  } else if (method == "front" || method == "back") {
    if (!list) return 0;
    code = method == "front" ? kListFront : kListBack;
  } else if (list) {
    // A list's at is EmitContainerAt's; IsExist, key and value are no
    // list's.
    return 0;
  } else if (method == "IsExist") {
    if (arg.kind != keyKind) return 0;
    code = keyKind == TypeKind::Int ? kMapHasInt : kMapHasText;
    kind = TypeKind::Bool;
  } else if (method == "at") {
    // An int key's is EmitContainerAt's.
    if (keyKind != TypeKind::String || arg.kind != TypeKind::String) return 0;
    code = kMapAtText;
  } else {
    if (arg.kind != TypeKind::Int) return 0;
    if (method == "key" && keyKind == TypeKind::String) {
      // Into a scratch text.
      return AppendIntoText(kMapKeyText, ref, arg.ref, out) ? 1 : 0;
    }
    if (method == "key") {
      code = kMapKeyAt;
      kind = TypeKind::Int;
    } else {
      code = kMapValueAt;
    }
  }
  return AppendIntoCell(code, ref, arg.ref, kind, out) ? 1 : 0;
}

int ScalarCode::EmitSetMethod(const std::string& method, uint32_t ref, int32_t k, const ExprNode* argNode,
                              ScriptEnvironment& env, Operand& out) {
  if (method != "size" && method != "IsExist" && method != "at") return 0;
  if ((method == "size") != (argNode == nullptr)) return 0;
  Operand arg{kNoRef, 0};
  if (argNode != nullptr && !Emit(argNode, env, arg)) return 0;
  uint16_t code;
  int32_t kind;
  if (method == "size") {
    code = kContainerSize;
    kind = TypeKind::Int;
  } else if (method == "IsExist") {
    if (arg.kind != k) return 0;
    code = k == TypeKind::Int ? kSetHasInt : kSetHasText;
    kind = TypeKind::Bool;
  } else {
    if (arg.kind != TypeKind::Int) return 0;
    if (k == TypeKind::String) {
      // Into a scratch text.
      return AppendIntoText(kSetAtText, ref, arg.ref, out) ? 1 : 0;
    }
    code = kSetAtInt;
    kind = TypeKind::Int;
  }
  return AppendIntoCell(code, ref, arg.ref, kind, out) ? 1 : 0;
}

bool ScalarCode::EmitContainerStatement(const ExprNode* root, ScriptEnvironment& env) {
  const auto* call = static_cast<const MethodCallExpr*>(root);
  const std::string& method = call->Name();
  const size_t n = call->ArgCount();
  int32_t containerKind = 0;
  const int slot = MethodSlot(call, env, containerKind);
  if (slot < 0) return false;
  const Slot& s = slots_[static_cast<size_t>(slot)];
  const int32_t k = s.elementKind;
  const int32_t keyKind = s.keyKind;
  const uint32_t ref = static_cast<uint32_t>(slot) | kSlotRef;
  if (n == 0 && method == "clear") {
    Append(containerKind == TypeKind::List ? kListClear : kContainerClear, ref, kNoRef, kNoRef);
    ++operators_;
    return true;
  }
  if (containerKind == TypeKind::Set) {
    if (n != 1 || (method != "insert" && method != "erace")) return false;
    Operand arg;
    if (!Emit(call->Arg(0), env, arg)) return false;
    if (method == "erace") {
      if (arg.kind != TypeKind::Int) return false;
      Append(kSetErase, ref, kNoRef, arg.ref);
    } else {
      if (arg.kind != k) return false;
      Append(k == TypeKind::Int ? kSetInsertInt : kSetInsertText, ref, arg.ref, kNoRef);
    }
    ++operators_;
    return true;
  }
  if (containerKind == TypeKind::List) {
    if (n == 1 && method == "erace") {
      Operand at;
      if (!Emit(call->Arg(0), env, at) || at.kind != TypeKind::Int) return false;
      Append(kListErase, ref, kNoRef, at.ref);
      ++operators_;
      return true;
    }
    if (n == 0 && (method == "pop_front" || method == "pop_back")) {
      Append(method == "pop_front" ? kListPopFront : kListPopBack, ref, kNoRef, kNoRef);
      ++operators_;
      return true;
    }
    if (n != 1 || (method != "push_back" && method != "push_front")) return false;
    Operand value;
    const size_t before = ops_.size();
    if (!Emit(call->Arg(0), env, value) || value.kind != k) return false;
    // Float(int) as the argument: the push converts the int itself.
    const uint16_t pushed = IntToFloatTaken(before, value) ? kPushIntAsFloat : static_cast<uint16_t>(k);
    Append(method == "push_back" ? kListPushBack : kListPushFront, ref, value.ref, kNoRef);
    ops_.back().selectBy = pushed;
    ++operators_;
    return true;
  }
  // A map: the key first, as the tree evaluates the arguments.
  if (method == "insert" && n == 2) {
    if (keyKind == TypeKind::Int) return EmitMapInsert(root, env);
    Operand key, value;
    if (!Emit(call->Arg(0), env, key) || key.kind != TypeKind::String) return false;
    const size_t before = ops_.size();
    if (!Emit(call->Arg(1), env, value) || value.kind != k) return false;
    // Float(int) as the value: the insert converts the int itself.
    const uint16_t stored = IntToFloatTaken(before, value) ? kPushIntAsFloat : static_cast<uint16_t>(k);
    Append(kMapInsertText, ref, value.ref, key.ref);
    ops_.back().selectBy = stored;
    ++operators_;
    return true;
  }
  if (method == "erace" && n == 1) {
    Operand key;
    if (!Emit(call->Arg(0), env, key) || key.kind != keyKind) return false;
    Append(keyKind == TypeKind::Int ? kMapEraseInt : kMapEraseText, ref, kNoRef, key.ref);
    ++operators_;
    return true;
  }
  return false;
}

void ScalarCode::SettleRemoval() {
  // The entry's erase (a clear's, of the only one, too).
  const void* of = pendingOf_;
  pendingOf_ = nullptr;
  if (pendingIsSet_) {
    static_cast<ScriptSet*>(const_cast<void*>(of))->RemoveAt(pendingPosition_, spareElement_, spareTextElement_);
  } else if (pendingEntry_->first.IsPlainText()) {
    static_cast<ScriptMap*>(const_cast<void*>(of))->EraseTextAt(pendingEntry_, spareTextEntry_);
  } else {
    static_cast<ScriptMap*>(const_cast<void*>(of))->EraseAt(pendingEntry_, spareEntry_);
  }
  ForgetCursors(of);
}

namespace {

// The value an insert of a cell's value of kind selectBy stores (a plain
// value of that kind; kPushIntAsFloat: an int cell's as a float), made in
// place over v, a plain number (which owns nothing).
void PutInserted(Variant& v, uint16_t selectBy, const void* at) {
  RemakePlain(v, StoredKind(selectBy), 0);
  if (selectBy == kPushIntAsFloat) {
    *v.NumberPlace() = static_cast<double>(SCALAR_INT(at));
  } else if (selectBy == TypeKind::Float) {
    *v.NumberPlace() = SCALAR_FLOAT(at);
  } else if (selectBy == TypeKind::Int) {
    *v.IntPlace() = SCALAR_INT(at);
  } else {
    *const_cast<uint8_t*>(v.BoolPlace()) = SCALAR_INT(at) != 0 ? 1 : 0;
  }
}

// Whether a key is k (an int key that number, a string key that text).
[[gnu::always_inline]] inline bool SameKey(const Variant& key, IntKey k) {
  return key.IsPlainScalarOf(TypeKind::Int) && key.IntValue() == k.number;
}
[[gnu::always_inline]] inline bool SameKey(const Variant& key, TextKey k) {
  return key.IsPlainText() && SameText(key.Text(), k.text);
}

// Where key k (IntKey or TextKey) orders among the entries of tree other
// than at: at itself when k is its key or orders between its neighbours;
// else, in a small tree (small), the entries from at's neighbour on to
// that place each moved one place towards at (swap: two entries' contents
// swapped, so that at's content goes along to the place), and the place,
// now holding at's content. end(), with nothing moved, where another
// entry holds k, or the tree is not small.
template <typename Tree, typename Key, typename KeyOf, typename Swap>
typename Tree::const_iterator MoveToKey(const Tree& tree, typename Tree::const_iterator at, Key k, bool small,
                                        KeyOf key, Swap swap) {
  const KeyOrder less;
  if (SameKey(key(at), k)) return at;
  auto place = at;
  if (at != tree.begin() && !less(key(Before(at)), k)) {
    // Before it.
    if (!small) return tree.end();
    while (place != tree.begin()) {
      const auto before = Before(place);
      if (less(key(before), k)) break;
      if (!less(k, key(before))) {
        // Held: everything back.
        while (place != at) {
          const auto after = After(place);
          swap(place, after);
          place = after;
        }
        return tree.end();
      }
      swap(before, place);
      place = before;
    }
    return place;
  }
  for (;;) {
    const auto after = After(place);
    if (after == tree.end() || less(k, key(after))) return place;
    if (!small) return tree.end();
    if (!less(key(after), k)) {
      while (place != at) {
        const auto before = Before(place);
        swap(before, place);
        place = before;
      }
      return tree.end();
    }
    swap(place, after);
    place = after;
  }
}

}  // namespace

namespace {

// Key k written into an entry's key (or a set's element) that held
// another: a plain int, or a plain string's text rewritten in place.
void PutKey(Variant& v, IntKey k) { RemakePlain(v, TypeKind::Int, static_cast<uint32_t>(k.number)); }
void PutKey(Variant& v, TextKey k) { CopyText(v.MutableText(), k.text); }

}  // namespace

template <typename Key>
ScriptMap::Entries::const_iterator ScalarCode::MapOverRemoval(ScriptMap* map, Key k) {
  const auto at = pendingEntry_;
  const auto end = map->Items().end();
  // A text index knows each entry by its key: with one, only the same key
  // back.
  if (map->IndexBytes() != 0 && !SameKey(at->first, k)) return end;
  const bool small = map->Size() <= static_cast<int>(Cursor::kShort) && map->IndexBytes() == 0;
  const auto place = MoveToKey(
      map->Items(), at, k, small, [](ScriptMap::Entries::const_iterator e) -> const Variant& { return e->first; },
      [](ScriptMap::Entries::const_iterator a, ScriptMap::Entries::const_iterator b) {
        const_cast<Variant&>(a->first).Swap(const_cast<Variant&>(b->first));
        const_cast<Variant&>(a->second).Swap(const_cast<Variant&>(b->second));
      });
  if (place == end) return end;
  pendingOf_ = nullptr;
  if (place != at || !SameKey(place->first, k)) {
    // Keys in other entries: what was found under keys is found again.
    PutKey(const_cast<Variant&>(place->first), k);
    ForgetCursors(map);
  }
  return place;
}

bool ScalarCode::PutOverRemoval(const Op* op) {
  Cursor& c = *static_cast<Cursor*>(op->dst);
  auto* map = const_cast<ScriptMap*>(c.map);
  const int32_t k = SCALAR_INT(op->b);
  if (map == nullptr || map != pendingOf_) {
    SettleRemoval();
    return false;
  }
  const auto place = MapOverRemoval(map, IntKey{k});
  if (place == map->Items().end()) {
    SettleRemoval();
    return false;
  }
  // The value as the insert makes it (the entry's own is a plain number,
  // which owns nothing).
  PutInserted(const_cast<Variant&>(place->second), op->selectBy, op->a);
  c.found = true;
  c.at = k;
  c.mapAt = place;
  return true;
}

bool ScalarCode::TextPutOverRemoval(const Op* op) {
  Cursor& c = *static_cast<Cursor*>(op->dst);
  auto* map = const_cast<ScriptMap*>(c.map);
  const std::string& text = SCALAR_TEXT(op->b);
  // (The entry put off has a plain string key: the erase's or the clear's
  // check.)
  if (map == nullptr || map != pendingOf_ || text.size() > kFlatTextBytes) {
    SettleRemoval();
    return false;
  }
  // The same key back (an erase and insert of one key): the value stored
  // there, without looking for its place.
  auto place = pendingEntry_;
  if (SameText(place->first.Text(), text)) [[likely]] {
    pendingOf_ = nullptr;
  } else {
    place = MapOverRemoval(map, TextKey{text});
    if (place == map->Items().end()) {
      SettleRemoval();
      return false;
    }
  }
  PutInserted(const_cast<Variant&>(place->second), op->selectBy, op->a);
  c.textFound = true;
  c.textAt = place;
  return true;
}

template <typename Key>
bool ScalarCode::SetOverRemoval(Cursor& c, ScriptSet* set, Key k) {
  const int32_t n = set->Size();
  const int32_t from = pendingPosition_;
  const KeyOrder less;
  if (c.shortMade && c.shortCount == static_cast<uint32_t>(n) && set->IndexBytes() == 0) {
    // The elements by position in the short table: MoveToKey's moves
    // without steps through the tree. (Each entry keeps its position:
    // the tables stay.)
    const auto at = [&c](int32_t p) -> Variant& { return *const_cast<Variant*>(c.shortAt[p]); };
    int32_t p = from;
    if (!SameKey(at(p), k)) {
      if (p + 1 < n && less(at(n - 1), k)) {
        // Past the last element (ascending inserts): the ones after it
        // each one place back, without comparing each.
        for (; p + 1 < n; ++p) at(p).Swap(at(p + 1));
      }
      while (p + 1 < n && less(at(p + 1), k)) {
        at(p).Swap(at(p + 1));
        ++p;
      }
      while (p == from && p > 0 && less(k, at(p - 1))) {
        at(p).Swap(at(p - 1));
        --p;
      }
      // Held by another element: everything back, the removal made.
      const bool held = (p + 1 < n && !less(k, at(p + 1))) || (p > 0 && !less(at(p - 1), k));
      if (held) {
        for (; p < from; ++p) at(p).Swap(at(p + 1));
        for (; p > from; --p) at(p).Swap(at(p - 1));
        return false;
      }
      PutKey(at(p), k);
    }
    pendingOf_ = nullptr;
    return true;
  }
  const auto at = set->ElementAt(from);
  if (set->IndexBytes() != 0 && !SameKey(*at, k)) return false;
  const bool small = n <= static_cast<int>(Cursor::kShort) && set->IndexBytes() == 0;
  const auto place = MoveToKey(
      set->Items(), at, k, small, [](ScriptSet::Elements::const_iterator e) -> const Variant& { return *e; },
      [](ScriptSet::Elements::const_iterator a, ScriptSet::Elements::const_iterator b) {
        const_cast<Variant&>(*a).Swap(const_cast<Variant&>(*b));
      });
  if (place == set->Items().end()) return false;
  pendingOf_ = nullptr;
  if (place != at || !SameKey(*place, k)) PutKey(const_cast<Variant&>(*place), k);
  return true;
}

bool ScalarCode::InsertOverRemoval(const Op* op) {
  Cursor& c = *static_cast<Cursor*>(op->dst);
  auto* set = const_cast<ScriptSet*>(c.set);
  if (set == nullptr || set != pendingOf_ || !SetOverRemoval(c, set, IntKey{SCALAR_INT(op->a)})) {
    SettleRemoval();
    return false;
  }
  return true;
}

bool ScalarCode::TextInsertOverRemoval(const Op* op) {
  Cursor& c = *static_cast<Cursor*>(op->dst);
  auto* set = const_cast<ScriptSet*>(c.set);
  const std::string& text = SCALAR_TEXT(op->a);
  if (set == nullptr || set != pendingOf_ || text.size() > kFlatTextBytes ||
      !SetOverRemoval(c, set, TextKey{text})) {
    SettleRemoval();
    return false;
  }
  return true;
}

void ScalarCode::MarkPutOffRemovals() {
  // (Before the joins: every op's next is the op run after it, a jump's
  // its target; a joined op's plain copy keeps the mark.)
  const size_t n = ops_.size();
  for (size_t e = 0; e < n; ++e) {
    Op& removal = ops_[e];
    if (removal.code != kMapEraseInt && removal.code != kMapEraseText && removal.code != kContainerClear &&
        removal.code != kSetErase) {
      continue;
    }
    size_t x = removal.next;
    for (int walked = 0; walked < 32 && x < n && x != e; ++walked) {
      const Op& o = ops_[x];
      const bool insert =
          o.code == kMapPut || o.code == kSetInsertInt || o.code == kMapInsertText || o.code == kSetInsertText;
      if (insert && o.refs[0] == removal.refs[0]) {
        removal.selectBy = kPutsOff;
        break;
      }
      // Numbers computed, jumps and entries that do nothing, the size of
      // the same container, a vector's string element read into a cell
      // (the key the insert takes, say; a vector holds no set or map):
      // nothing else reads or changes a container (another slot may reach
      // the same one), calls, branches or leaves.
      const bool numbers = o.code <= kMoveFloat || (o.code >= kIntToFloat && o.code <= kStoreBool);
      const bool passes = o.code == kJump || o.code == kEmpty;
      const bool size = o.code == kContainerSize && o.refs[1] == removal.refs[0];
      const bool text = o.code == kElemLoadText;
      if (o.branch != 0 || !(numbers || passes || size || text)) break;
      x = o.next;
    }
  }
}

void ScalarCode::PointTextReads(size_t from, size_t to) {
  // (Before the joins, after MarkPutOffRemovals, which takes the loads as
  // they were.)
  const auto reads = [](const Op& o, uint32_t ref) {
    int n = 0;
    for (int r = 1; r < 5; ++r) n += o.refs[r] == ref;
    return n + (o.refs2[0] == ref) + (o.refs2[1] == ref);
  };
  for (size_t i = from; i < to; ++i) {
    Op& load = ops_[i];
    const uint32_t text = load.refs[0];
    // A scratch text, the load no step's last op (no pass, no plain copy).
    if (load.code != kElemLoadText || (text & (kSlotRef | kLocalRef)) != 0 || (text & kTextRef) == 0 ||
        load.pass != 0 || load.plain != 0 || load.next >= to) {
      continue;
    }
    const Op& reader = ops_[load.next];
    uint16_t field = 0;
    switch (reader.code) {
      case kMapHasText:
      case kMapAtText:
      case kMapInsertText:
      case kMapEraseText:
      case kSetHasText: field = reader.refs[2] == text ? 2 : 0; break;
      case kSetInsertText: field = reader.refs[1] == text ? 1 : 0; break;
      case kKeyTextEq:
      case kKeyTextNe:
      case kBranchKeyTextEq:
      case kBranchKeyTextNe: field = reader.refs[3] == text ? 3 : 0; break;
      default: break;
    }
    // The reader of the same entry reads it once, and no other op reads or
    // writes it.
    if (field == 0 || reader.pc != load.pc || reader.refs[0] == text || reads(reader, text) != 1) continue;
    bool alone = true;
    for (size_t o = 0; o < ops_.size() && alone; ++o) {
      if (o != i && o != load.next && (ops_[o].refs[0] == text || reads(ops_[o], text) != 0)) alone = false;
    }
    if (!alone) continue;
    load.code = kElemPointText;
    load.selectBy = field;
  }
}

bool ScalarCode::OnlyMadeByTheLastOp(const Operand& value) const {
  if (ops_.empty() || (value.ref & (kSlotRef | kTextRef | kLocalRef)) != 0 || ops_.back().refs[0] != value.ref) {
    return false;
  }
  // No other op writes the cell (the ways of a conditional each write its
  // value's) or reads it.
  for (size_t i = 0; i < ops_.size(); ++i) {
    for (int r = i + 1 == ops_.size() ? 1 : 0; r < 5; ++r) {
      if (ops_[i].refs[r] == value.ref) return false;
    }
  }
  return true;
}

bool ScalarCode::IntToFloatTaken(size_t before, Operand& value) {
  if (value.kind != TypeKind::Float || ops_.size() <= before || ops_.back().code != kIntToFloat ||
      !OnlyMadeByTheLastOp(value)) {
    return false;
  }
  value.ref = ops_.back().refs[1];
  ops_.pop_back();
  return true;
}

bool ScalarCode::TruncatesLoad(const Operand& value, Operand& out) {
  if (value.kind != TypeKind::Float || !OnlyMadeByTheLastOp(value)) return false;
  Op& load = ops_.back();
  const uint16_t code = load.code;
  if ((code != kListAt && code != kListFront && code != kListBack && code != kMapAt && code != kMapAtText &&
       code != kMapValueAt) ||
      load.selectBy != TypeKind::Float) {
    return false;
  }
  load.selectBy = kLoadFloatAsInt;
  out = Operand{value.ref, TypeKind::Int};
  return true;
}

void ScalarCode::ForgetCursors(const void* container) {
  ForgetPlaces(container);
  for (Cursor& c : cursors_) {
    if (c.list != container && c.map != container && c.set != container) continue;
    c.Forget();
  }
}

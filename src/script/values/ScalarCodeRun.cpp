// Flat code, running: Run (a piece), RunLoop (a loop's ops, with their
// bodies expanded in place from ScalarCodeOps.h), the cursors' ways to a
// list's or a map's element, and RunAccess (the element ops kept apart).

#include "script/values/ScalarCodeOps.h"

// The cursors' ways to an element (the runner's own, kept inline): a short
// list or map (Cursor::kShort elements at the most, a map's keys ints one
// after another) has its elements in a table, made at the run's first
// access, so that an element is one look-up wherever the last one was;
// others go from the element reached last, the one after it, the first,
// else by a search.
void ScalarCode::MakeShortTable(Cursor& c) {
  c.shortMade = true;
  c.shortCount = 0;
  if (c.list != nullptr) {
    if (c.list->Size() < 0 || static_cast<uint32_t>(c.list->Size()) > Cursor::kShort) return;
    uint32_t n = 0;
    for (const Variant& v : c.list->Items()) c.shortAt[n++] = &v;
    c.shortFrom = 0;
    c.shortCount = n;
  } else if (c.set != nullptr) {
    if (c.set->Size() < 0 || static_cast<uint32_t>(c.set->Size()) > Cursor::kShort) return;
    uint32_t n = 0;
    for (const Variant& v : c.set->Items()) c.shortAt[n++] = &v;
    c.shortFrom = 0;
    c.shortCount = n;
  } else if (c.map != nullptr) {
    const ScriptMap::Entries& entries = c.map->Items();
    if (entries.empty() || entries.size() > Cursor::kShort) return;
    int64_t from = 0;
    uint32_t n = 0;
    for (const auto& [key, value] : entries) {
      if (key.Kind() != TypeKind::Int) return;
      if (n == 0) from = key.IntValue();
      if (key.IntValue() != from + n) return;
      c.shortAt[n++] = &value;
    }
    c.shortFrom = static_cast<int32_t>(from);
    c.shortCount = n;
  }
}

[[gnu::always_inline]] inline const Variant* ScalarCode::ListElement(Cursor& c, int32_t i) {
  if (static_cast<uint32_t>(i) < c.shortCount) [[likely]] return c.shortAt[i];
  if (!c.shortMade) {
    if (c.shortArmed) {
      MakeShortTable(c);
      if (static_cast<uint32_t>(i) < c.shortCount) return c.shortAt[i];
    } else {
      c.shortArmed = true;
    }
  }
  if (c.list == nullptr || i < 0 || i >= c.list->Size()) [[unlikely]] return nullptr;
  if (c.found && i >= c.at) [[likely]] {
    // From the one reached last (a loop's next position, or the same).
    std::advance(c.listAt, i - c.at);
  } else {
    c.listAt = std::next(c.list->Items().begin(), i);
  }
  c.found = true;
  c.at = i;
  return &*c.listAt;
}

const Variant* ScalarCode::SetPositionFound(Cursor& c, int32_t i) {
  if (static_cast<uint32_t>(i) < c.shortCount) return c.shortAt[i];
  if (i < 0 || i >= c.set->Size()) return nullptr;
  if (!c.shortMade) {
    if (c.shortArmed) {
      MakeShortTable(c);
      if (static_cast<uint32_t>(i) < c.shortCount) return c.shortAt[i];
    } else {
      c.shortArmed = true;
    }
  }
  return c.set->At(i);
}

[[gnu::always_inline]] inline const Variant* ScalarCode::MapElement(Cursor& c, int32_t k) {
  {
    const uint32_t i = static_cast<uint32_t>(k) - static_cast<uint32_t>(c.shortFrom);
    if (i < c.shortCount) [[likely]] return c.shortAt[i];
  }
  if (!c.shortMade) {
    if (c.shortArmed) {
      MakeShortTable(c);
      const uint32_t i = static_cast<uint32_t>(k) - static_cast<uint32_t>(c.shortFrom);
      if (i < c.shortCount) return c.shortAt[i];
    } else {
      c.shortArmed = true;
    }
  }
  // The table holds every entry of the map: a key outside it is missing.
  if (c.shortCount != 0 || c.map == nullptr) [[unlikely]] return nullptr;
  if (c.found) [[likely]] {
    if (k == c.at) return &c.mapAt->second;
    // The next key in the map's order, when it is k (an int key k is
    // found there alone).
    if (c.at != INT32_MAX && k == c.at + 1) {
      const auto end = c.map->Items().end();
      if (c.mapAt == LastOf(c.map->Items())) {
        // Past the last key (keys put in ascending order): missing, its
        // place the end, for kMapPut's insert (PutNewKey).
        mapMissOf_ = c.map;
        mapMissKey_ = k;
        mapMissAt_ = end;
        return nullptr;
      }
      const auto next = After(c.mapAt);
      if (next != c.map->Items().end() && next->first.Kind() == TypeKind::Int && next->first.IntValue() == k) {
        c.mapAt = next;
        c.at = k;
        return &next->second;
      }
    }
  }
  // A key just found missing or erased, the map unchanged since; any key
  // of an empty map (its place the end).
  if (mapMissOf_ == c.map && mapMissKey_ == k) return nullptr;
  if (c.map->Size() == 0) {
    mapMissOf_ = c.map;
    mapMissKey_ = k;
    mapMissAt_ = c.map->Items().end();
    return nullptr;
  }
  return SearchMap(c, k);
}

[[gnu::always_inline]] inline void ScalarCode::ForgetCursorsOf(Cursor& own, const void* container) {
  if (cursors_.size() != 1) {
    ForgetCursors(container);
    return;
  }
  // The op's own cursor is the only one.
  ForgetPlaces(container);
  own.Forget();
}

const Variant* ScalarCode::SearchMap(Cursor& c, int32_t k) {
  // A key just found missing (or erased) in this map, unchanged since:
  // its place is known.
  if (mapMissOf_ == c.map && mapMissKey_ == k) return nullptr;
  const ScriptMap::Entries& entries = c.map->Items();
  // The first key (a loop starting over).
  auto it = entries.begin();
  if (it == entries.end() || it->first.Kind() != TypeKind::Int || it->first.IntValue() != k) {
    it = c.map->LocateInt(k, &mapMissAt_);
    if (it == entries.end()) {
      // Kept for kMapPut's insert of that key (PutNewKey).
      mapMissOf_ = c.map;
      mapMissKey_ = k;
      return nullptr;
    }
  }
  c.found = true;
  c.at = k;
  c.mapAt = it;
  return &it->second;
}

// The entry under a string key of a cursor's map: the one found last by
// this cursor (an iteration's IsExist, at and insert of one key look it up
// once; every change that moves or removes entries forgets it,
// ForgetCursors) or the one after it, else the map's search.
[[gnu::always_inline]] inline ScriptMap::Entries::const_iterator ScalarCode::MapTextEntry(
    Cursor& c, const std::string& key, ScriptMap::Entries::const_iterator* hint) {
  if (c.textFound && SameText(c.textAt->first.Text(), key)) [[likely]] return c.textAt;
  return MapTextSearch(c, key, hint);
}

ScriptMap::Entries::const_iterator ScalarCode::MapTextSearch(Cursor& c, const std::string& key,
                                                             ScriptMap::Entries::const_iterator* hint) {
  if (c.textFound) {
    // The entry after it (keys gone through in their order; the last
    // entry's step to the end would climb the whole tree), where no text
    // index answers at once (a step in a large tree may wait for memory).
    if (!c.map->TextIndexed() && c.textAt != LastOf(c.map->Items())) {
      const auto next = After(c.textAt);
      if (SameText(next->first.Text(), key)) {
        c.textAt = next;
        return next;
      }
    }
  }
  if (textMissOf_ == c.map && SameText(textMissKey_, key)) {
    // Erased just before, the map unchanged since.
    if (hint != nullptr) *hint = textMissAt_;
    return c.map->Items().end();
  }
  if (!c.map->TextIndexed() && c.map->PastLastText(key)) {
    // A key past the last (keys put in ascending order, or looked for
    // past those held): missing, for an insert its place the end, without
    // the search (which would make the index, whose upkeep a table filled
    // in order does not need). With an index made, its probe answers
    // first (a key stored again mostly is there).
    if (hint != nullptr) *hint = c.map->Items().end();
    return c.map->Items().end();
  }
  const auto it = c.map->FindText(key, hint);
  c.textFound = it != c.map->Items().end();
  if (c.textFound) c.textAt = it;
  return it;
}

[[gnu::always_inline]] inline bool ScalarCode::MapTextLoad(const Op* op) {
  Cursor& c = *static_cast<Cursor*>(const_cast<void*>(op->a));
  const std::string& key = SCALAR_TEXT(op->b);
  if (c.map == nullptr || key.size() > kFlatTextBytes) [[unlikely]] return false;
  const auto it = MapTextEntry(c, key);
  const bool found = it != c.map->Items().end();
  if (op->code == kMapHasText) {
    SCALAR_SET_INT(op, found ? 1 : 0);
    return true;
  }
  // A missing key is the trees' report.
  if (!found) [[unlikely]] return false;
  SCALAR_LOAD_ELEMENT(op, it->second, [[unlikely]] return false);
  return true;
}

[[gnu::always_inline]] inline bool ScalarCode::BindsAsBefore(const Op* op) {
  Bind& b = *static_cast<Bind*>(const_cast<void*>(op->a));
  // What a bind finds can change only where other code than this code's
  // own ops runs: the trees (a run starts with every bind forgotten,
  // TakeElements) or a call (TakeElements after it). No op of the code
  // replaces an element's instance or a member's container or changes the
  // length of a vector of structs (their ops take plain values alone, and
  // an undoable call's region only reads and stores plain elements and
  // members), so the same index finds the same member holding the same
  // container.
  if (SCALAR_INT(op->b) != b.boundAt) return false;
  if (op->code == kElemBindVector) {
    // Another access's op may have grown or cleared the vector.
    Elements& e = *static_cast<Elements*>(b.place);
    const std::vector<Variant>& items = e.vector->Items();
    e.data = const_cast<Variant*>(items.data());
    e.count = static_cast<uint32_t>(items.size());
  }
  return true;
}

namespace {
// An element or key e into the op's cell of the op's kind (bool, int or
// float), when e holds a plain value of that kind; else false (the trees').
template <typename Op>
[[gnu::always_inline]] inline bool LoadPlain(const Op* op, const Variant& e) {
  const int32_t k = op->selectBy;
  if (!e.IsPlainScalarOf(k)) return false;
  if (k == TypeKind::Float) {
    SCALAR_SET_FLOAT(op, e.NumberValue());
  } else {
    SCALAR_SET_INT(op, k == TypeKind::Int ? e.IntValue() : e.BoolByte());
  }
  return true;
}
}  // namespace

bool ScalarCode::Run(int piece, ScalarValue& out) {
  const Piece& p = pieces_[static_cast<size_t>(piece)];
  for (const Op* op = ops_.data() + p.start;; ++op) {
    switch (op->code) {
      SCALAR_ARITHMETIC(op, return false)
      case kInvoke:
        callingPc_ = 0;
        if (!RunFunction(op->target)) return false;
        break;
      default:  // kEnd
        out.kind = p.kind;
        if (p.kind == 0) {
          out.i = 0;
        } else if (p.kind == TypeKind::Float) {
          out.d = SCALAR_FLOAT(op->a);
        } else {
          out.i = SCALAR_INT(op->a);
        }
        return true;
    }
  }
}

int32_t ScalarCode::RunLoop(uint16_t& pc, int32_t budget) {
  const int32_t passes = RunLoopOps(pc, budget);
  // A removal put off when the run stopped before its insert (the trees,
  // or the next run, go on from there) is made now. (No op between a
  // removal and its insert throws: MarkPutOffRemovals admits none that
  // calls out; a string element's copy that fails to allocate ends the
  // game, the application's memory report. A guard's unwinding cleanup here cost the growing inserts'
  // loops a tenth, by where the runner's code then lay.)
  if (pendingOf_ != nullptr) [[unlikely]] SettleRemoval();
  return passes;
}

// The branches stay jumps (a loop's conditions nearly always go the same
// way): a conditional move would make every op wait for the comparison.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("no-if-conversion", "no-if-conversion2")]]
#endif
int32_t ScalarCode::RunLoopOps(uint16_t& pc, int32_t budget) {
  const uint16_t index = static_cast<uint16_t>(pc - steps_.front().pc);
  if (index >= steps_.size() || budget <= 0) return 0;
  const Op* base = ops_.data();
  const Op* op = base + steps_[index].first;
  // Passes still allowed (> 0 at the top of the loop).
  int32_t left = budget;
  for (;;) {
    // A joined op with fewer passes left than it does: its plain copy (an
    // op of one pass or none always has enough).
    if (op->pass > left) [[unlikely]] op = base + op->plain;
    const Op* next = op->nextOp;
    switch (op->code) {
      SCALAR_ARITHMETIC(op, {
        pc = op->pc;
        return budget - left;
      })
      SCALAR_ELEMENTS(op, {
        pc = op->pc;
        return budget - left;
      })
      case kMapHasText:
      case kMapAtText:
        if (!MapTextLoad(op)) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        break;
      case kElemPointText:
        if (!PointElementText(op)) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        break;
      case kElemLoadText:
      case kElemCopyText: {
        // A string element into a text (its buffer kept: CopyText).
        const Variant* e = ElementOf(op->a, SCALAR_INT(op->b));
        if (e == nullptr || !e->IsPlainText() || e->Text().size() > kFlatTextBytes) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        CopyText(SCALAR_DST_TEXT(op), e->Text());
        break;
      }
      case kElemBindVector:
      case kElemBindCursor:
        if (BindsAsBefore(op)) [[likely]] break;
        if (!RunAccess(op)) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        break;
      case kElemAppendText:
      case kVectorPush:
        // Out of the way of the loop's own ops.
        if (!RunAccess(op)) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        break;
// An op run by a function of its own: false leaves the entry to the trees.
#define SCALAR_RUN_OR_LEAVE(code, run)   \
  case code:                             \
    if (!(run)) [[unlikely]] {           \
      pc = op->pc;                       \
      return budget - left;              \
    }                                    \
    break;
      SCALAR_RUN_OR_LEAVE(kListPushBack, RunListChange<kListPushBack>(op))
      SCALAR_RUN_OR_LEAVE(kListPushFront, RunListChange<kListPushFront>(op))
      SCALAR_RUN_OR_LEAVE(kListPopFront, RunListChange<kListPopFront>(op))
      SCALAR_RUN_OR_LEAVE(kListPopBack, RunListChange<kListPopBack>(op))
      SCALAR_RUN_OR_LEAVE(kListErase, RunListChange<kListErase>(op))
      SCALAR_RUN_OR_LEAVE(kListClear, RunListChange<kListClear>(op))
      SCALAR_RUN_OR_LEAVE(kMapEraseInt, MapEraseInt(op))
      SCALAR_RUN_OR_LEAVE(kSetErase, SetErase(op))
      SCALAR_RUN_OR_LEAVE(kSetInsertInt, SetInsertInt(op))
      // (A list's clear is kListClear.)
      SCALAR_RUN_OR_LEAVE(kContainerClear, ClearKeyed(op))
#undef SCALAR_RUN_OR_LEAVE
      case kContainerSize: {
        const Cursor& c = *static_cast<const Cursor*>(op->a);
        // (An entry whose removal is put off counted out.)
        const int32_t n = c.list != nullptr  ? c.list->Size()
                          : c.map != nullptr ? c.map->Size() - (c.map == pendingOf_ ? 1 : 0)
                          : c.set != nullptr ? c.set->Size() - (c.set == pendingOf_ ? 1 : 0)
                                             : -1;
        if (n < 0) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        SCALAR_SET_INT(op, n);
        break;
      }
      case kSetHasInt: {
        const Cursor& c = *static_cast<const Cursor*>(op->a);
        if (c.set == nullptr) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        SCALAR_SET_INT(op, c.set->ContainsInt(SCALAR_INT(op->b)) ? 1 : 0);
        break;
      }
      case kSetAtInt: {
        // Past either end: the element type's default, the trees'.
        Cursor& c = *static_cast<Cursor*>(const_cast<void*>(op->a));
        const Variant* e = c.set != nullptr ? SetPositionFound(c, SCALAR_INT(op->b)) : nullptr;
        if (e == nullptr || !LoadPlain(op, *e)) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        break;
      }
      case kListFront:
      case kListBack:
      case kMapHasInt:
      case kMapKeyAt:
      case kMapValueAt:
      case kMapInsertText:
      case kMapEraseText:
      case kMapKeyText:
      case kSetHasText:
      case kSetAtText:
      case kSetInsertText:
        if (!RunContainer(op)) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        break;
      case kKeyTextEq:
      case kKeyTextNe:
      case kBranchKeyTextEq:
      case kBranchKeyTextNe: {
        bool equal;
        if (!KeyTextEquals(op, equal)) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        const bool holds = equal == (op->code == kKeyTextEq || op->code == kBranchKeyTextEq);
        if (op->code == kKeyTextEq || op->code == kKeyTextNe) {
          SCALAR_SET_INT(op, holds ? 1 : 0);
        } else if (!holds) {
          next = op->targetOp;
        }
        break;
      }
      case kVectorResize:
      case kVectorClear:
        if (!RunVectorChange(op)) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        break;
      case kBranchEqInt: if (!(SCALAR_INT(op->a) == SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchNeInt: if (!(SCALAR_INT(op->a) != SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchGtInt: if (!(SCALAR_INT(op->a) > SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchLtInt: if (!(SCALAR_INT(op->a) < SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchGeInt: if (!(SCALAR_INT(op->a) >= SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchLeInt: if (!(SCALAR_INT(op->a) <= SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchGtFloat: if (!(SCALAR_FLOAT(op->a) > SCALAR_FLOAT(op->b))) next = op->targetOp; break;
      case kBranchLtFloat: if (!(SCALAR_FLOAT(op->a) < SCALAR_FLOAT(op->b))) next = op->targetOp; break;
      case kBranchGeFloat: if (!(SCALAR_FLOAT(op->a) >= SCALAR_FLOAT(op->b))) next = op->targetOp; break;
      case kBranchLeFloat: if (!(SCALAR_FLOAT(op->a) <= SCALAR_FLOAT(op->b))) next = op->targetOp; break;
      case kBranchIf: if (SCALAR_INT(op->a) == 0) next = op->targetOp; break;
      case kBranchIfSet: if (SCALAR_INT(op->a) != 0) next = op->targetOp; break;
      case kCaseEqInt:
        if (SCALAR_INT(op->a) == SCALAR_INT(op->b)) {
          // The switch's pass, then its case.
          next = op->targetOp;
          if (--left <= 0) [[unlikely]] {
            pc = next->pc;
            return budget - left;
          }
          op = next;
          continue;
        }
        break;
      case kCaseEqText:
        if (TextEquals(SCALAR_TEXT(op->a), SCALAR_TEXT(op->b))) {
          next = op->targetOp;
          if (--left <= 0) [[unlikely]] {
            pc = next->pc;
            return budget - left;
          }
          op = next;
          continue;
        }
        break;
      case kBranchEqText:
      case kBranchNeText: {
        const std::string& x = SCALAR_TEXT(op->a);
        const std::string& y = SCALAR_TEXT(op->b);
        if (x.size() == y.size() && x.size() > 16 * kFlatTextBytes) {
          pc = op->pc;
          return budget - left;
        }
        if (TextEquals(x, y) != (op->code == kBranchEqText)) next = op->targetOp;
        break;
      }
      case kExit: pc = op->pc; return budget - left;
      case kCallGuard:
        if (left < op->target) {
          pc = op->pc;
          return budget - left;
        }
        break;
      case kInvoke:
        // A function the trees would call: run again by them from the
        // entry's start when it meets what only they run (the entry was
        // taken only if nothing outside the code changed by then).
        callingPc_ = op->pc;
        if (!RunFunction(op->target)) {
          pc = op->pc;
          return budget - left;
        }
        // An undoable run offers no box (nothing but its own ops ran).
        if ((!elements_.empty() || !cursors_.empty()) && !regions_[op->target].undo) [[unlikely]] TakeElements();
        break;
      case kInvokeMotion: {
        // A motion the thread would enter: its entries are passes too.
        callingPc_ = op->pc;
        const int32_t passes = RunMotion(op->target);
        if (passes < 0) {
          pc = op->pc;
          return budget - left;
        }
        left -= passes;
        if (!elements_.empty() || !cursors_.empty()) [[unlikely]] TakeElements();
        break;
      }
      case kJump:
      case kEmpty:
      case kEnd: break;
      default: __builtin_unreachable();
    }
    if (op->pass != 0) {
      if (op->branch != 0) [[unlikely]] {
        if (op->branch == kJump) {
          // A comparison of its own that went its other way: the entries
          // after it that do nothing were not passed.
          if (next == op->targetOp) left += op->thenPass;
        } else {
          // The loops' usual "<" as it stands, the other int comparisons
          // by their orders: no table's jump, which mispredicts where a
          // turn takes a different way from the turn before.
          const bool holds = op->branch == kBranchLtInt ? SCALAR_INT(op->joinedA) < SCALAR_INT(op->joinedB)
                             : op->selectBy != 0
                                 ? Orders(op->selectBy, SCALAR_INT(op->joinedA), SCALAR_INT(op->joinedB))
                                 : Holds(op->branch, op->joinedA, op->joinedB);
          if (!holds) {
            next = op->targetOp;
            left += op->thenPass;
          } else if (op->branch2 != 0) {
            const bool second = op->branch2 == kBranchLtInt ? SCALAR_INT(op->joinedC) < SCALAR_INT(op->joinedD)
                                                            : Holds(op->branch2, op->joinedC, op->joinedD);
            if (!second) {
              next = op->target2Op;
              left += op->thenPass2;
            }
          }
        }
      }
      left -= op->pass;
      if (left <= 0) [[unlikely]] {
        pc = next->pc;
        return budget - left;
      }
    }
    op = next;
  }
}

bool ScalarCode::RunAccess(const Op* op) {
  switch (op->code) {
    case kElemBindVector:
    case kElemBindCursor: return BindElementContainer(op);
    SCALAR_ACCESS(op, return false)
    default: break;
  }
  return true;
}

namespace {

// A plain value of kind k (bool, int or float) from a cell or a variable,
// as the trees pass it to a method.
Variant ScalarArgument(int32_t k, const void* at) {
  if (k == kPushIntAsFloat) return MakeNumberValue(static_cast<double>(SCALAR_INT(at)));
  if (k == TypeKind::Float) return MakeNumberValue(SCALAR_FLOAT(at));
  if (k == TypeKind::Int) return MakeIntValue(SCALAR_INT(at));
  return MakeBoolValue(SCALAR_INT(at) != 0);
}

// The payload of a plain value of kind k (bool, int or float) from a cell
// or a variable (Variant::PlainTag's).
uint64_t PlainRaw(int32_t k, const void* at) {
  uint64_t raw = 0;
  if (k == kPushIntAsFloat) {
    const double d = SCALAR_INT(at);
    std::memcpy(&raw, &d, sizeof(double));
  } else if (k == TypeKind::Float) {
    std::memcpy(&raw, at, sizeof(double));
  } else if (k == TypeKind::Int) {
    raw = static_cast<uint32_t>(SCALAR_INT(at));
  } else {
    raw = SCALAR_INT(at) != 0 ? 1 : 0;
  }
  return raw;
}

// Stores a cell's value of kind k into a plain element of that kind.
void StoreScalar(Variant& e, int32_t k, const void* at) {
  if (k == kPushIntAsFloat) {
    *e.NumberPlace() = static_cast<double>(SCALAR_INT(at));
  } else if (k == TypeKind::Float) {
    *e.NumberPlace() = SCALAR_FLOAT(at);
  } else if (k == TypeKind::Int) {
    *e.IntPlace() = SCALAR_INT(at);
  } else {
    *const_cast<uint8_t*>(e.BoolPlace()) = SCALAR_INT(at) != 0 ? 1 : 0;
  }
}

}  // namespace

bool ScalarCode::PutNewKey(const Op* op) {
  Cursor& c = *static_cast<Cursor*>(op->dst);
  auto* map = const_cast<ScriptMap*>(c.map);
  // What passes the limit is the trees' (their report).
  if (map == nullptr || map->Size() + int64_t{1} > kMaxScriptElements) return false;
  const int32_t k = SCALAR_INT(op->b);
  // Where SearchMap's miss of this key in this map would put it (the map
  // unchanged since: kMapPut comes here straight from that miss), else
  // where a search puts it. A plain key and value made in place (the
  // trees' insert stores copies of the same).
  ScriptMap::Entries::const_iterator at;
  if (mapMissOf_ == map && mapMissKey_ == k) {
    at = mapMissAt_;
  } else if (const auto found = map->LocateInt(k, &at); found != map->Items().end()) {
    // Present after all: the value stored, as kMapPut stores it.
    auto& e = const_cast<Variant&>(found->second);
    if (!e.IsPlainScalarOf(StoredKind(op->selectBy))) return false;
    StoreScalar(e, op->selectBy, op->a);
    return true;
  }
  at = map->InsertPlainAt(at, k, StoredKind(op->selectBy), PlainRaw(op->selectBy, op->a), spareEntry_);
  ForgetCursorsOf(c, map);
  // The op's cursor keeps the new entry (the next key is found after it),
  // and so does the code for the other statements' cursors.
  c.found = true;
  c.at = k;
  c.mapAt = at;
  mapHitOf_ = map;
  mapHitKey_ = k;
  mapHitAt_ = at;
  return true;
}

bool ScalarCode::MapEraseInt(const Op* op) {
  Cursor& c = *static_cast<Cursor*>(op->dst);
  auto* map = const_cast<ScriptMap*>(c.map);
  if (map == nullptr) return false;
  // The entry: the one the cursor found last, or the one the last new key
  // went to, under that key or the one after it (keys erased in order),
  // else the map's search; a key the map lacks: nothing changes.
  const int32_t k = SCALAR_INT(op->b);
  const auto end = map->Items().end();
  auto at = end;
  // (The entry found last under key `from`, where found.)
  const auto near = [&](bool found, int32_t from, ScriptMap::Entries::const_iterator entry) {
    if (!found || at != end) return;
    if (from == k) {
      at = entry;
    } else if (from != INT32_MAX && k == from + 1 && entry != LastOf(map->Items())) {
      const auto next = After(entry);
      if (next->first.Kind() == TypeKind::Int && next->first.IntValue() == k) at = next;
    }
  };
  near(c.found, c.at, c.mapAt);
  near(mapHitOf_ == map, mapHitKey_, mapHitAt_);
  if (at == end) {
    at = map->LocateInt(k);
    if (at == end) return true;
  }
  if (op->selectBy == kPutsOff && at->first.IsPlainScalarOf(TypeKind::Int) && IsPlainNumber(at->second)) {
    // Put off until the insert after it; the cursor on the entry.
    if (pendingOf_ != nullptr) [[unlikely]] SettleRemoval();
    PutOff(map, false, 0, at);
    c.found = true;
    c.at = k;
    c.mapAt = at;
    return true;
  }
  const auto next = map->EraseAt(at, spareEntry_);
  ForgetCursorsOf(c, map);
  // Where an insert of that key back goes (SearchMap, PutNewKey).
  mapMissOf_ = map;
  mapMissKey_ = k;
  mapMissAt_ = next;
  return true;
}

bool ScalarCode::SetErase(const Op* op) {
  Cursor& c = *static_cast<Cursor*>(op->dst);
  auto* set = const_cast<ScriptSet*>(c.set);
  if (set == nullptr) return false;
  if (op->selectBy == kPutsOff) {
    // Put off until the insert after it.
    if (pendingOf_ != nullptr) [[unlikely]] SettleRemoval();
    const int32_t i = SCALAR_INT(op->b);
    if (i >= 0 && i < set->Size() && PlainKey(*SetPosition(c, i))) {
      PutOff(set, true, i);
      return true;
    }
  }
  // Past either end: nothing (RemoveAt's).
  const int before = set->Size();
  set->RemoveAt(SCALAR_INT(op->b), spareElement_, spareTextElement_);
  if (set->Size() != before) ForgetCursorsOf(c, set);
  return true;
}

bool ScalarCode::SetInsertInt(const Op* op) {
  if (pendingOf_ != nullptr && InsertOverRemoval(op)) return true;
  Cursor& c = *static_cast<Cursor*>(op->dst);
  auto* set = const_cast<ScriptSet*>(c.set);
  // What passes the limit is the trees' (their report), an equal element
  // present or not, as Insert checks.
  if (set == nullptr || set->Size() + int64_t{1} > kMaxScriptElements) return false;
  // An equal element present: nothing changes. The int made in place.
  if (set->InsertInt(SCALAR_INT(op->a), spareElement_)) ForgetCursorsOf(c, set);
  return true;
}

bool ScalarCode::ClearKeyed(const Op* op) {
  Cursor& c = *static_cast<Cursor*>(op->dst);
  // A single entry of plain numbers: its removal put off until the insert
  // after it.
  if (op->selectBy == kPutsOff) {
    if (pendingOf_ != nullptr) [[unlikely]] SettleRemoval();
    if (c.set != nullptr && c.set->Size() == 1 && PlainKey(*c.set->Items().begin())) {
      PutOff(c.set, true, 0);
      return true;
    }
    if (c.map != nullptr && c.map->Size() == 1) {
      const auto at = c.map->Items().begin();
      if (PlainKey(at->first) && IsPlainNumber(at->second)) {
        PutOff(c.map, false, 0, at);
        return true;
      }
    }
  }
  if (c.set != nullptr) {
    auto* set = const_cast<ScriptSet*>(c.set);
    set->Clear(spareElement_, spareTextElement_);
    ForgetCursorsOf(c, set);
    return true;
  }
  if (c.map == nullptr) return false;
  auto* map = const_cast<ScriptMap*>(c.map);
  map->Clear(spareEntry_, spareTextEntry_);
  ForgetCursorsOf(c, map);
  return true;
}

bool ScalarCode::PointElementText(const Op* op) {
  // The next op (and its plain copy) reads the element's text where it
  // stands: nothing runs between, and only that op reads it.
  const Variant* e = ElementOf(op->a, SCALAR_INT(op->b));
  if (e == nullptr || !e->IsPlainText()) return false;
  const std::string* text = &e->Text();
  for (const void* reader : {static_cast<const void*>(op->nextOp), op->joinedC}) {
    if (reader == nullptr) continue;
    Op& r = *static_cast<Op*>(const_cast<void*>(reader));
    (op->selectBy == 1 ? r.a : op->selectBy == 2 ? r.b : r.joinedA) = text;
  }
  return true;
}

bool ScalarCode::KeyTextEquals(const Op* op, bool& equal) {
  // Past either end, a key not a plain string or longer than the text ops
  // take: the trees' (as kMapKeyText's and kSetAtText's).
  Cursor& c = *static_cast<Cursor*>(const_cast<void*>(op->a));
  const Variant* key;
  if (op->selectBy == 0) {
    if (c.map == nullptr) return false;
    const auto it = c.map->EntryAt(SCALAR_INT(op->b));
    if (it == c.map->Items().end()) return false;
    key = &it->first;
  } else {
    if (c.set == nullptr) return false;
    key = SetPosition(c, SCALAR_INT(op->b));
    if (key == nullptr) return false;
  }
  if (!key->IsPlainText() || key->Text().size() > kFlatTextBytes) return false;
  equal = SameText(key->Text(), SCALAR_TEXT(op->joinedA));
  return true;
}

template <uint16_t Code>
bool ScalarCode::RunListChange(const Op* op) {
  Cursor& c = *static_cast<Cursor*>(op->dst);
  auto* list = const_cast<ScriptList*>(c.list);
  if (list == nullptr) [[unlikely]] return false;
  // A push's value: a plain value is made in place (the element the trees
  // append is a copy of the same), of an int cell as a float where the
  // push does the argument's Float().
  const auto pushed = [op](int32_t& kind) {
    if (op->selectBy != kPushIntAsFloat) {
      kind = op->selectBy;
      return PlainRaw(kind, op->a);
    }
    kind = TypeKind::Float;
    const double d = SCALAR_INT(op->a);
    uint64_t raw;
    std::memcpy(&raw, &d, sizeof(raw));
    return raw;
  };
  int32_t kind = 0;
  switch (Code) {
    case kListPushBack: {
      // At the element limit: the trees' report. No entry moves: the
      // cursors keep what they found (a short table's positions are still
      // the list's first ones).
      const uint64_t raw = pushed(kind);
      return list->PushPlain(true, kind, raw);
    }
    case kListPushFront: {
      const uint64_t raw = pushed(kind);
      if (!list->PushPlain(false, kind, raw)) return false;
      break;
    }
    case kListPopFront: list->PopFront(); break;
    case kListPopBack: list->PopBack(); break;
    case kListErase: {
      // Past either end: nothing (RemoveAt's).
      const int32_t i = SCALAR_INT(op->b);
      if (i < 0 || i >= list->Size()) return true;
      const auto next = list->EraseAt(i);
      ForgetListCursors(list);
      // This cursor stands on the element now at i (a read there after the
      // erace, as a loop's next statement does, finds it at once).
      if (next != list->Items().end()) {
        c.found = true;
        c.at = i;
        c.listAt = next;
      }
      return true;
    }
    default: list->Clear(); break;  // kListClear
  }
  ForgetListCursors(list);
  return true;
}

bool ScalarCode::RunVectorChange(const Op* op) {
  Elements& e = *static_cast<Elements*>(op->dst);
  ScriptVector* vector = e.vector;
  if (vector == nullptr) [[unlikely]] return false;
  if (op->code == kVectorClear) {
    vector->Clear();
    TakeVectorAgain(vector);
    return true;
  }
  // kVectorResize. A negative size counts as 0 (Resize's).
  if (e.value == nullptr) [[unlikely]] return false;
  const int32_t n = std::max(SCALAR_INT(op->b), 0);
  const int64_t grows = int64_t{n} - vector->Size();
  const int32_t k = op->selectBy;
  if (grows > 0) {
    // Past the element limit: the trees' report; a long growth: theirs
    // too (a pass stays short).
    if (n > kMaxScriptElements || grows > kFlatGrowth) return false;
    // New places: the element type's default as the trees' resize takes
    // it, from the value's own type: of a plain bool, int or float, that
    // kind's 0, made in place.
    const TypeSpec& type = e.value->Type();
    if (type.SubTypeCount() >= 1 && type.SubType(0).IsPlain(k)) {
      vector->ResizePlain(n, k, 0);
    } else {
      Variant fill = type.SubTypeCount() >= 1 ? DefaultValueOf(type.SubType(0)) : Variant();
      if (fill.Kind() == TypeKind::None) fill = MakeIntValue(0);
      vector->Resize(n, fill);
    }
  } else if (grows < 0) {
    vector->ResizePlain(n, k, 0);
  }
  TakeVectorAgain(vector);
  return true;
}

bool ScalarCode::RunContainer(const Op* op) {
  // The element (or key) e as a cell of the op's kind, when it holds a
  // plain value of that kind; else the trees'.
  const auto load = [op](const Variant& e) {
    const int32_t k = op->selectBy;
    if (!e.IsPlainScalarOf(k)) return false;
    if (k == TypeKind::Float) {
      SCALAR_SET_FLOAT(op, e.NumberValue());
    } else {
      SCALAR_SET_INT(op, k == TypeKind::Int ? e.IntValue() : e.BoolByte());
    }
    return true;
  };
  switch (op->code) {
    case kListFront:
    case kListBack: {
      // An empty list gives the element type's default: the trees'.
      const ScriptList* list = static_cast<const Cursor*>(op->a)->list;
      if (list == nullptr || list->Size() == 0) return false;
      const Variant& e = op->code == kListFront ? list->Items().front() : list->Items().back();
      SCALAR_LOAD_ELEMENT(op, e, return false);
      return true;
    }
    case kMapHasInt: {
      Cursor& c = *static_cast<Cursor*>(const_cast<void*>(op->a));
      if (c.map == nullptr) return false;
      SCALAR_SET_INT(op, MapElement(c, SCALAR_INT(op->b)) != nullptr ? 1 : 0);
      return true;
    }
    case kMapHasText:
    case kMapAtText: return MapTextLoad(op);
    case kMapKeyAt:
    case kMapValueAt: {
      const Cursor& c = *static_cast<const Cursor*>(op->a);
      if (c.map == nullptr) return false;
      // Past either end: the element type's default, the trees'.
      const auto it = c.map->EntryAt(SCALAR_INT(op->b));
      if (it == c.map->Items().end()) return false;
      if (op->code == kMapKeyAt) return load(it->first);
      SCALAR_LOAD_ELEMENT(op, it->second, return false);
      return true;
    }
    case kMapInsertText: {
      // Over an entry whose removal was put off, in place.
      if (pendingOf_ != nullptr && TextPutOverRemoval(op)) return true;
      Cursor& c = *static_cast<Cursor*>(op->dst);
      auto* map = const_cast<ScriptMap*>(c.map);
      const std::string& key = SCALAR_TEXT(op->b);
      if (map == nullptr || key.size() > kFlatTextBytes) return false;
      ScriptMap::Entries::const_iterator hint;
      const auto it = MapTextEntry(c, key, &hint);
      if (it != map->Items().end()) {
        // Over an equal key: the stored value replaced (Insert's copy).
        auto& e = const_cast<Variant&>(it->second);
        if (e.IsPlainScalarOf(StoredKind(op->selectBy))) {
          StoreScalar(e, op->selectBy, op->a);
        } else {
          Variant copy = ScalarArgument(op->selectBy, op->a);
          e.Swap(copy);
        }
        return true;
      }
      if (map->Size() + int64_t{1} > kMaxScriptElements) return false;
      // A new key, where MapTextEntry's search would put it, a plain value
      // made in place (the trees' insert stores a copy of the same).
      const auto at = map->InsertTextPlainAt(hint, key, StoredKind(op->selectBy), PlainRaw(op->selectBy, op->a),
                                             spareTextEntry_);
      ForgetCursorsOf(c, map);
      // The op's cursor keeps the new entry (a read of the key next finds
      // it at once).
      c.textFound = true;
      c.textAt = at;
      return true;
    }
    case kMapEraseText: {
      Cursor& c = *static_cast<Cursor*>(op->dst);
      auto* map = const_cast<ScriptMap*>(c.map);
      if (map == nullptr) return false;
      // The entry (the one the cursor found last under that key, else the
      // map's search); a key the map lacks: nothing changes.
      const std::string& key = SCALAR_TEXT(op->b);
      if (key.size() > kFlatTextBytes) return false;
      const auto at = MapTextEntry(c, key);
      if (at == map->Items().end()) return true;
      if (op->selectBy == kPutsOff && at->first.IsPlainText() && IsPlainNumber(at->second)) {
        // Put off until the insert after it; the cursor on the entry.
        if (pendingOf_ != nullptr) [[unlikely]] SettleRemoval();
        PutOff(map, false, 0, at);
        c.textFound = true;
        c.textAt = at;
        return true;
      }
      // (The key's text kept before its entry leaves.)
      textMissKey_.assign(key);
      const auto next = map->EraseTextAt(at, spareTextEntry_);
      ForgetCursorsOf(c, map);
      textMissOf_ = map;
      textMissAt_ = next;
      return true;
    }
    case kMapKeyText: {
      const Cursor& c = *static_cast<const Cursor*>(op->a);
      if (c.map == nullptr) return false;
      const auto it = c.map->EntryAt(SCALAR_INT(op->b));
      if (it == c.map->Items().end() || !it->first.IsPlainText() || it->first.Text().size() > kFlatTextBytes) {
        return false;
      }
      CopyText(SCALAR_DST_TEXT(op), it->first.Text());
      return true;
    }
    case kSetHasInt:
    case kSetHasText: {
      const Cursor& c = *static_cast<const Cursor*>(op->a);
      if (c.set == nullptr) return false;
      if (op->code == kSetHasText) {
        // Looked up by the text itself (Contains' search of a string), no
        // copy into a key.
        const std::string& text = SCALAR_TEXT(op->b);
        if (text.size() > kFlatTextBytes) return false;
        SCALAR_SET_INT(op, c.set->ContainsText(text) ? 1 : 0);
        return true;
      }
      SCALAR_SET_INT(op, c.set->ContainsInt(SCALAR_INT(op->b)) ? 1 : 0);
      return true;
    }
    case kSetAtInt:
    case kSetAtText: {
      Cursor& c = *static_cast<Cursor*>(const_cast<void*>(op->a));
      if (c.set == nullptr) return false;
      // Past either end: the element type's default, the trees'.
      const Variant* e = SetPosition(c, SCALAR_INT(op->b));
      if (e == nullptr) return false;
      if (op->code == kSetAtInt) return load(*e);
      if (!e->IsPlainText() || e->Text().size() > kFlatTextBytes) return false;
      CopyText(SCALAR_DST_TEXT(op), e->Text());
      return true;
    }
    case kSetInsertText: {
      Cursor& c = *static_cast<Cursor*>(op->dst);
      auto* set = const_cast<ScriptSet*>(c.set);
      // What passes the limit is the trees' (their report), an equal
      // element present or not, as Insert checks.
      if (pendingOf_ != nullptr && TextInsertOverRemoval(op)) return true;
      const std::string& text = SCALAR_TEXT(op->a);
      if (set == nullptr || set->Size() + int64_t{1} > kMaxScriptElements || text.size() > kFlatTextBytes) {
        return false;
      }
      // An equal element present: nothing changes. The element made from
      // the text itself (the trees' insert stores a copy of the same).
      if (set->InsertText(text, spareTextElement_)) ForgetCursorsOf(c, set);
      return true;
    }
    default: return false;
  }
}

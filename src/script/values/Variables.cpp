/*
 * Keeps script variables, each a declared type beside its value, in name-ordered tables and in a
 * stack of frames and scopes for running code. A table holds its variables in an ordered map, with
 * a number index and a pointer list beside it, and the three must change together. Operations that
 * add, remove or replace variables also move the process-wide layout count on, so that look-up
 * results kept elsewhere are renewed. Before a table replaces or removes its variables it cuts its
 * lifeline as well. Setters store values through assignment, because that checks the source's kind
 * where copy construction does not.
 */
#include "script/values/Variables.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "script/values/VariableLayout.h"

namespace variable_layout {
std::atomic<uint64_t> g_epoch{1};
}

// ---------------------------------------------------------------------------
// Variable

Variable::Variable(const TypeSpec& type) : type_(type), value_(DefaultValueOf(type)) {}

// The value is assigned rather than copied in the initializer list: only Variant's assignment
// checks the source's kind.
Variable::Variable(const TypeSpec& type, const Variant& value) : type_(type) { value_ = value; }

Variable::Variable(const TypeSpec& type, Variant&& value) : type_(type) {
  // Moving a Variant checks nothing, so the kind check has to be made here first.
  Variant::CheckCopySource(value);
  value_ = std::move(value);
}

Variable& Variable::operator=(const Variable& other) {
  if (this == &other) return *this;
  // The type is copied before the value changes, since other may live inside value_ and go with
  // its old payload. It is stored last, so a refused value leaves the declared type as it was.
  TypeSpec type = other.type_;
  value_ = other.value_;
  type_ = std::move(type);
  return *this;
}

void Variable::Set(const TypeSpec& type, const Variant& value) {
  // type may be a reference into the value that the next step replaces, hence the copy.
  TypeSpec copy = type;
  value_ = value;
  type_ = std::move(copy);
}

bool Variable::Assign(const Variant& value) {
  // A plain variant takes a value of whatever type; otherwise the whole types must match, not just
  // the kinds. An int variable given a float returns false and keeps its value, as nothing is
  // converted.
  if (!type_.IsPlain(TypeKind::Variant) && type_ != value.Type()) return false;
  value_ = value;
  return true;
}

void Variable::Serialize(ByteStream& stream) {
  // The record keeps the declared kind alone.
  int32_t kind = type_.Kind();
  stream.SerializeBytes(&kind, 4);
  if (!stream.IsReading()) {
    value_.Serialize(stream);
    return;
  }
  type_ = TypeSpec(kind);
  value_.Serialize(stream);
  // A container or user type variable would otherwise come back as a plain
  // list, map or nameless instance and no longer take its own values: its
  // value carries the full type it was declared with.
  if ((IsContainerKind(kind) || kind == TypeKind::User) && value_.Kind() == kind) {
    type_ = value_.Type();
    // A declared type carries no lvalue mark, so one that came with the value's type is dropped.
    type_.SetLvalueMark(false);
  }
}

// ---------------------------------------------------------------------------
// VariableTable

VariableTable::VariableTable(const VariableTable& other)
    : Serializable(other), entries_(other.entries_), numbers_(other.numbers_) {
  // The copied numbers_ hold positions, which fit this table too because the names are the same.
  // Pointers would lead into the other table, so slots_ is built from this table's own entries.
  PointSlots();
}

void VariableTable::Renumber() {
  // Builds the index from nothing. If "a" has number 7 and "b" number 3, the positions are 0 and
  // 1, and sorting by number leaves {3,1}, {7,0}.
  numbers_.clear();
  numbers_.reserve(entries_.size());
  int32_t position = 0;
  for (const auto& entry : entries_) numbers_.push_back(NumberedName{InternName(entry.first), position++});
  std::sort(numbers_.begin(), numbers_.end(),
            [](const NumberedName& a, const NumberedName& b) { return a.id < b.id; });
  PointSlots();
}

void VariableTable::PointSlots() {
  slots_.clear();
  slots_.reserve(entries_.size());
  // Map nodes keep their address while other entries come and go, so these pointers hold until
  // their own entry is erased or the map's contents are replaced.
  for (auto& entry : entries_) slots_.push_back(&entry.second);
}

// A name the table has just gained at it: numbered, the later positions
// moved on by one.
void VariableTable::NumberAdded(Entries::iterator it) {
  // Adding "b" to a table of "a" and "c" gives it position 1: "c" moves on from 1 to 2, and the
  // new pointer goes between the two in slots_.
  const int32_t position = static_cast<int32_t>(std::distance(entries_.begin(), it));
  for (NumberedName& n : numbers_) {
    if (n.position >= position) ++n.position;
  }
  const NumberedName added{InternName(it->first), position};
  // The index must stay sorted by number, because FindNumber halves longer ones.
  numbers_.insert(std::upper_bound(numbers_.begin(), numbers_.end(), added,
                                   [](const NumberedName& a, const NumberedName& b) { return a.id < b.id; }),
                  added);
  slots_.insert(slots_.begin() + position, &it->second);
}

VariableTable& VariableTable::operator=(const VariableTable& other) {
  if (this == &other) return *this;
  // Copied first: other may live inside one of this table's values.
  Entries copy(other.entries_);
  std::vector<NumberedName> numbers(other.numbers_);
  // Tokens are cut before the first variable changes, while the copies above already hold all that
  // is needed from other.
  lifeline_.Cut();
  VariableLayoutChanged();
  // With the same names and types, both maps run in the same order, so the values can be moved
  // over pair by pair. The Variable objects and their addresses stay, and the index needs no
  // change.
  if (HasSameLayout(other)) {
    auto from = copy.begin();
    for (auto& entry : entries_) {
      entry.second.Value() = std::move(from->second.Value());
      ++from;
    }
  } else {
    entries_.swap(copy);
    numbers_.swap(numbers);
    // The swap brought in other map nodes, so the pointers are taken again. The old variables are
    // destroyed with the local copy on return.
    PointSlots();
  }
  return *this;
}

VariableTable::~VariableTable() { VariableLayoutChanged(); }

void VariableTable::Release(VariableTable* table) {
  if (table == nullptr) return;
  // Code is still running on the table, so it is only cut off and marked; Unpin deletes it later.
  // The owner must drop its pointer in either case.
  if (table->pins_ > 0) {
    table->lifeline_.Cut();
    VariableLayoutChanged();
    table->released_ = true;
    return;
  }
  delete table;
}

void VariableTable::Unpin(VariableTable* table) {
  // A table that was never released survives its last pin, since its owner still holds it.
  if (--table->pins_ == 0 && table->released_) delete table;
}

Variable* VariableTable::Find(const std::string& name) {
  NoteLookupByText();
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

const Variable* VariableTable::Find(const std::string& name) const {
  NoteLookupByText();
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

Variable& VariableTable::operator[](const std::string& name) {
  auto [it, added] = entries_.try_emplace(name);
  if (added) {
    // Adding a name moves no existing variable, so the lifeline is not cut here as it is in Erase
    // or Clear. Look-ups that found nothing, or another variable, may now end here, so the count
    // moves on.
    VariableLayoutChanged();
    NumberAdded(it);
  }
  return it->second;
}

void VariableTable::Set(const std::string& name, const Variable& variable) {
  // Even a replacement may change the declared type the name finds.
  VariableLayoutChanged();
  auto it = entries_.find(name);
  if (it != entries_.end()) {
    it->second = variable;
  } else {
    // Stored through the variable's assignment, like a replacement.
    Variable copy;
    // The copy is complete before the table is touched, so a value refused here adds no entry.
    copy = variable;
    NumberAdded(entries_.emplace(name, std::move(copy)).first);
  }
}

bool VariableTable::operator==(const VariableTable& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  auto ib = other.entries_.begin();
  // Both maps are in name order, so equal tables must agree pair by pair; no look-up is needed.
  for (auto ia = entries_.begin(); ia != entries_.end(); ++ia, ++ib) {
    if (ia->first != ib->first || !(ia->second == ib->second)) return false;
  }
  return true;
}

bool VariableTable::HasSameLayout(const VariableTable& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  auto ib = other.entries_.begin();
  for (auto ia = entries_.begin(); ia != entries_.end(); ++ia, ++ib) {
    if (ia->first != ib->first || !ia->second.TypeEquals(ib->second)) return false;
  }
  return true;
}

// Walks both tables by position. With reference {a, b} and current {a, c} it compares a, then
// returns 1 at b, with a changed a already in out. Entries of current after the reference's last
// one are not examined, so {a, b} against {a, b, z} can return 0.
int VariableTable::CollectChangedValues(PersistentVariables& out, const VariableTable& current) const {
  out.Clear();
  auto ic = current.entries_.begin();
  for (auto it = entries_.begin(); it != entries_.end(); ++it, ++ic) {
    // A shorter current table ends the walk at its last entry.
    if (ic == current.entries_.end()) return 3;
    if (it->first != ic->first) return 1;
    if (!it->second.TypeEquals(ic->second)) return 2;
    // It is current's value that is collected, not the reference's.
    if (!it->second.ValueEquals(ic->second)) out.Set(it->first, ic->second.Value());
  }
  return 0;
}

void VariableTable::ApplyValues(const PersistentVariables& saved) {
  for (const auto& entry : saved) {
    Variable* v = Find(entry.first);
    // The result of Assign is ignored on purpose: a value whose type no longer fits leaves the
    // variable as it is.
    if (v != nullptr) v->Assign(entry.second);
  }
}

void VariableTable::RestoreDeclaredTypes(const VariableTable& definitions) {
  for (auto& entry : entries_) {
    const Variable* def = definitions.Find(entry.first);
    if (def == nullptr || def->Type().Kind() != entry.second.Type().Kind()) continue;
    // The variable is given its own value back, which Variant's assignment treats as
    // self-assignment, so only the declared type changes.
    entry.second.Set(def->Type(), entry.second.Value());
  }
}

void VariableTable::Serialize(ByteStream& stream) {
  if (stream.IsReading()) {
    lifeline_.Cut();
    VariableLayoutChanged();
    entries_.clear();
    numbers_.clear();
    slots_.clear();
    int32_t count = 0;
    stream.SerializeBytes(&count, 4);
    for (int32_t i = 0; i < count; ++i) {
      std::string name;
      stream.SerializeString(name);
      Variable variable;
      variable.Serialize(stream);
      entries_.insert_or_assign(name, std::move(variable));  // a repeated name replaces
    }
    // The index is built once after the loop, when the positions are final, instead of being
    // shifted for each name read.
    Renumber();
    return;
  }
  int32_t count = static_cast<int32_t>(entries_.size());
  stream.SerializeBytes(&count, 4);
  for (auto& entry : entries_) {
    // Map keys are const, while SerializeString works on a modifiable string for reading and
    // writing alike, so the name is copied.
    std::string name = entry.first;
    stream.SerializeString(name);
    entry.second.Serialize(stream);  // writing changes nothing
  }
}

// ---------------------------------------------------------------------------
// PersistentVariables

void PersistentVariables::Set(const std::string& name, const Variant& value) {
  auto it = entries_.find(name);
  if (it != entries_.end()) {
    it->second = value;
  } else {
    Variant copy;
    // Assigned rather than copy-constructed so that the kind check runs here as it does for a
    // replacement.
    copy = value;
    entries_.emplace(name, std::move(copy));
  }
}

const Variant* PersistentVariables::Find(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

void PersistentVariables::Serialize(ByteStream& stream) {
  if (stream.IsReading()) {
    entries_.clear();
    int32_t count = 0;
    stream.SerializeBytes(&count, 4);
    for (int32_t i = 0; i < count; ++i) {
      std::string name;
      stream.SerializeString(name);
      Variant value;
      value.Serialize(stream);
      entries_.insert_or_assign(name, std::move(value));
    }
    return;
  }
  int32_t count = static_cast<int32_t>(entries_.size());
  stream.SerializeBytes(&count, 4);
  for (auto& entry : entries_) {
    std::string name = entry.first;
    stream.SerializeString(name);
    entry.second.Serialize(stream);
  }
}

// ---------------------------------------------------------------------------
// VariableStore

void VariableStore::NoteFrameFirst() {
  // Sets the lower bound at which Find stops. If the callers hold three entries, a new frame's
  // first scope begins at 3, and entries 0 to 2 stay out of sight.
  if (frames_.empty()) {
    frameFirstEntry_ = count_;
    return;
  }
  const size_t firstScope = frames_.back();
  frameFirstEntry_ = firstScope < scopes_.size() ? scopes_[firstScope].first : count_;
}

void VariableStore::PushFrame() {
  // The frame holding the bound arguments is already in place, so only the mark is used up;
  // nothing moved, and the layout count stays.
  if (reuse_) {
    reuse_ = false;
    return;
  }
  // The index is recorded before the scope is added, so it names the scope about to be pushed.
  frames_.push_back(scopes_.size());
  scopes_.push_back(Scope{-1, count_});
  NoteFrameFirst();
  VariableLayoutChanged();
}

void VariableStore::ReuseNextFramePush() {
  if (reuse_) ReportInternalError(kSourceVariables, kLineReuseTwice);
  reuse_ = true;
}

void VariableStore::PopFrame() {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePopFrameNone);
  // The frame's base scope has level -1, so this level takes it along with the nested ones. A
  // frame whose scopes are already gone is reported inside PopScopes.
  PopScopes(-1);
  frames_.pop_back();
  NoteFrameFirst();
  VariableLayoutChanged();
}

void VariableStore::PushScope(int level) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePushScopeNone);
  scopes_.push_back(Scope{level, count_});
  NoteFrameFirst();
  VariableLayoutChanged();
}

void VariableStore::ReleaseEntries(size_t first) {
  while (count_ > first) {
    // The variable is destroyed and an empty one built at the same address. The block and its
    // place in variables_ stay for the next declaration.
    Variable& v = *variables_[--count_];
    // The value goes now, as it would with its scope.
    v.~Variable();
    new (&v) Variable();
  }
}

void VariableStore::PopScopes(int level) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePopScopesNone);
  const size_t frameFirst = frames_.back();
  if (scopes_.size() <= frameFirst) ReportInternalError(kSourceVariables, kLinePopScopesEmpty);
  VariableLayoutChanged();
  // With levels -1, 0, 1, 2 in the frame, PopScopes(1) removes 2 and 1. The first lower level ends
  // the loop, and the frame's own start keeps it out of the caller's scopes.
  while (scopes_.size() > frameFirst && scopes_.back().level >= level) {
    ReleaseEntries(scopes_.back().first);
    scopes_.pop_back();
  }
  NoteFrameFirst();
}

bool VariableStore::PopsNoScope(int level) const {
  // The first two conditions are those under which PopScopes would report an error instead.
  return !frames_.empty() && scopes_.size() > frames_.back() && scopes_.back().level < level;
}

size_t VariableStore::FindInInnermost(NameId id) const {
  // Reads scopes_.back(), so callers must first make sure that the current frame has a scope.
  for (size_t i = count_; i > scopes_.back().first; --i) {
    if (ids_[i - 1] == id) return i - 1;
  }
  return kNoEntry;
}

void VariableStore::AddEntry(NameId id, Variable&& variable) {
  // The arrays grow only when count_ reaches a new peak. After five entries have shrunk to two,
  // the next declaration reuses block 2.
  if (count_ == variables_.size()) variables_.push_back(std::make_unique<Variable>());
  if (count_ == ids_.size()) ids_.push_back(0);
  ids_[count_] = id;
  // Made anew in the entry's block from the declared one (a move, which
  // cannot fail).
  Variable& slot = *variables_[count_];
  slot.~Variable();
  new (&slot) Variable(std::move(variable));
  ++count_;
}

void VariableStore::Declare(const NameRef& name, const Variable& variable) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLineDeclareNone);
  // A frame whose scopes have all been popped has nowhere to put the variable, so the declaration
  // is dropped without a report.
  if (scopes_.size() <= frames_.back()) return;
  // Stored as the variable's assignment would store it (the same check).
  Variant::CheckCopySource(variable.Value());
  VariableLayoutChanged();
  // Only the innermost scope counts as a redeclaration, which keeps the variable's address and
  // replaces its type and value. A name from an outer scope gets a new entry that hides it.
  const size_t found = FindInInnermost(name.Id());
  if (found != kNoEntry) {
    *variables_[found] = variable;
    return;
  }
  Variable copy(variable);
  AddEntry(name.Id(), std::move(copy));
}

void VariableStore::Declare(const NameRef& name, Variable&& variable) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLineDeclareNone);
  if (scopes_.size() <= frames_.back()) return;
  // Checked before anything changes, because the move into the new entry makes no check of its
  // own.
  Variant::CheckCopySource(variable.Value());
  VariableLayoutChanged();
  const size_t found = FindInInnermost(name.Id());
  if (found != kNoEntry) {
    *variables_[found] = variable;
    return;
  }
  AddEntry(name.Id(), std::move(variable));
}

bool VariableStore::IsDeclaredInInnermostScope(const NameRef& name) const {
  if (frames_.empty() || scopes_.size() <= frames_.back()) return false;
  return FindInInnermost(name.Id()) != kNoEntry;
}

int VariableStore::InnermostScopeSize() const {
  if (frames_.empty() || scopes_.size() <= frames_.back()) return 0;
  return static_cast<int>(count_ - scopes_.back().first);
}

int VariableStore::ScopeCount() const {
  return frames_.empty() ? 0 : static_cast<int>(scopes_.size() - frames_.back());
}

void VariableStore::Clear() {
  reuse_ = false;
  // Values go while scopes_ and frames_ still stand; the blocks themselves are kept for reuse.
  ReleaseEntries(0);
  scopes_.clear();
  frames_.clear();
  NoteFrameFirst();
  VariableLayoutChanged();
}

VariableStore::~VariableStore() { VariableLayoutChanged(); }

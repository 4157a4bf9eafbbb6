#include "script/values/Variables.h"

#include <new>
#include <utility>

#include "script/values/NameKeys.h"
#include "script/values/VariableLayout.h"

namespace variable_layout {
std::atomic<uint64_t> g_epoch{1};
}

// ---------------------------------------------------------------------------
// Variable

Variable::Variable(const TypeSpec& type) : type_(type), value_(DefaultValueOf(type)) {}

Variable::Variable(const TypeSpec& type, const Variant& value) : type_(type) { value_ = value; }

Variable::Variable(const TypeSpec& type, Variant&& value) : type_(type) {
  Variant::CheckCopySource(value);
  value_ = std::move(value);
}

Variable& Variable::operator=(const Variable& other) {
  if (this == &other) return *this;
  TypeSpec type = other.type_;
  value_ = other.value_;
  type_ = std::move(type);
  return *this;
}

void Variable::Set(const TypeSpec& type, const Variant& value) {
  TypeSpec copy = type;
  value_ = value;
  type_ = std::move(copy);
}

bool Variable::Assign(const Variant& value) {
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
    type_.SetLvalueMark(false);
  }
}

// ---------------------------------------------------------------------------
// VariableTable

VariableTable& VariableTable::operator=(const VariableTable& other) {
  if (this == &other) return *this;
  // Copied first: other may live inside one of this table's values.
  Entries copy(other.entries_);
  lifeline_.Cut();
  VariableLayoutChanged();
  if (HasSameLayout(other)) {
    auto from = copy.begin();
    for (auto& entry : entries_) {
      entry.second.Value() = std::move(from->second.Value());
      ++from;
    }
  } else {
    entries_.swap(copy);
  }
  return *this;
}

VariableTable::~VariableTable() { VariableLayoutChanged(); }

void VariableTable::Release(VariableTable* table) {
  if (table == nullptr) return;
  if (table->pins_ > 0) {
    table->lifeline_.Cut();
    VariableLayoutChanged();
    table->released_ = true;
    return;
  }
  delete table;
}

void VariableTable::Unpin(VariableTable* table) {
  if (--table->pins_ == 0 && table->released_) delete table;
}

Variable* VariableTable::Find(const std::string& name) {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

const Variable* VariableTable::Find(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

Variable& VariableTable::operator[](const std::string& name) {
  auto [it, added] = entries_.try_emplace(name);
  if (added) VariableLayoutChanged();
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
    copy = variable;
    entries_.emplace(name, std::move(copy));
  }
}

bool VariableTable::operator==(const VariableTable& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  auto ib = other.entries_.begin();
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

int VariableTable::CollectChangedValues(PersistentVariables& out, const VariableTable& current) const {
  out.Clear();
  auto ic = current.entries_.begin();
  for (auto it = entries_.begin(); it != entries_.end(); ++it, ++ic) {
    // A shorter current table ends the walk at its last entry.
    if (ic == current.entries_.end()) return 3;
    if (it->first != ic->first) return 1;
    if (!it->second.TypeEquals(ic->second)) return 2;
    if (!it->second.ValueEquals(ic->second)) out.Set(it->first, ic->second.Value());
  }
  return 0;
}

void VariableTable::ApplyValues(const PersistentVariables& saved) {
  for (const auto& entry : saved) {
    Variable* v = Find(entry.first);
    if (v != nullptr) v->Assign(entry.second);
  }
}

void VariableTable::RestoreDeclaredTypes(const VariableTable& definitions) {
  for (auto& entry : entries_) {
    const Variable* def = definitions.Find(entry.first);
    if (def == nullptr || def->Type().Kind() != entry.second.Type().Kind()) continue;
    entry.second.Set(def->Type(), entry.second.Value());
  }
}

void VariableTable::Serialize(ByteStream& stream) {
  if (stream.IsReading()) {
    lifeline_.Cut();
    VariableLayoutChanged();
    entries_.clear();
    int32_t count = 0;
    stream.SerializeBytes(&count, 4);
    for (int32_t i = 0; i < count; ++i) {
      std::string name;
      stream.SerializeString(name);
      Variable variable;
      variable.Serialize(stream);
      entries_.insert_or_assign(name, std::move(variable));  // a repeated name replaces
    }
    return;
  }
  int32_t count = static_cast<int32_t>(entries_.size());
  stream.SerializeBytes(&count, 4);
  for (auto& entry : entries_) {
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

void VariableStore::PushFrame() {
  if (reuse_) {
    reuse_ = false;
    return;
  }
  frames_.push_back(scopes_.size());
  scopes_.push_back(Scope{-1, count_});
  VariableLayoutChanged();
}

void VariableStore::ReuseNextFramePush() {
  if (reuse_) ReportInternalError(kSourceVariables, kLineReuseTwice);
  reuse_ = true;
}

void VariableStore::PopFrame() {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePopFrameNone);
  PopScopes(-1);
  frames_.pop_back();
  VariableLayoutChanged();
}

void VariableStore::PushScope(int level) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePushScopeNone);
  scopes_.push_back(Scope{level, count_});
  VariableLayoutChanged();
}

void VariableStore::ReleaseEntries(size_t first) {
  while (count_ > first) {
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
  while (scopes_.size() > frameFirst && scopes_.back().level >= level) {
    ReleaseEntries(scopes_.back().first);
    scopes_.pop_back();
  }
}

bool VariableStore::PopsNoScope(int level) const {
  return !frames_.empty() && scopes_.size() > frames_.back() && scopes_.back().level < level;
}

size_t VariableStore::FindInInnermost(const std::string& name) const {
  return name_keys::FindName(keys_.data(), names_, scopes_.back().first, count_, name);
}

void VariableStore::AddEntry(const std::string& name, Variable&& variable) {
  if (count_ == names_.size()) {
    names_.emplace_back();
    keys_.emplace_back();
    variables_.push_back(std::make_unique<Variable>());
  }
  names_[count_].assign(name);
  keys_[count_] = name_keys::NameKey(names_[count_]);
  // Made anew in the entry's block from the declared one (a move, which
  // cannot fail).
  Variable& slot = *variables_[count_];
  slot.~Variable();
  new (&slot) Variable(std::move(variable));
  ++count_;
}

void VariableStore::Declare(const std::string& name, const Variable& variable) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLineDeclareNone);
  if (scopes_.size() <= frames_.back()) return;
  // Stored as the variable's assignment would store it (the same check).
  Variant::CheckCopySource(variable.Value());
  VariableLayoutChanged();
  const size_t found = FindInInnermost(name);
  if (found != name_keys::kNone) {
    *variables_[found] = variable;
    return;
  }
  Variable copy(variable);
  AddEntry(name, std::move(copy));
}

void VariableStore::Declare(const std::string& name, Variable&& variable) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLineDeclareNone);
  if (scopes_.size() <= frames_.back()) return;
  Variant::CheckCopySource(variable.Value());
  VariableLayoutChanged();
  const size_t found = FindInInnermost(name);
  if (found != name_keys::kNone) {
    *variables_[found] = variable;
    return;
  }
  AddEntry(name, std::move(variable));
}

Variable* VariableStore::Find(const std::string& name) {
  if (frames_.empty()) return nullptr;
  const size_t firstScope = frames_.back();
  const size_t first = firstScope < scopes_.size() ? scopes_[firstScope].first : count_;
  // Newest first: a name declared again in an inner scope hides the outer
  // one, and within a scope a name is held once.
  const size_t found = name_keys::FindName(keys_.data(), names_, first, count_, name);
  return found != name_keys::kNone ? variables_[found].get() : nullptr;
}

bool VariableStore::IsDeclaredInInnermostScope(const std::string& name) const {
  if (frames_.empty() || scopes_.size() <= frames_.back()) return false;
  return FindInInnermost(name) != name_keys::kNone;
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
  ReleaseEntries(0);
  scopes_.clear();
  frames_.clear();
  VariableLayoutChanged();
}

VariableStore::~VariableStore() { VariableLayoutChanged(); }

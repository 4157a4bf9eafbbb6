#include "script/values/Variables.h"

#include <utility>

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

std::unique_ptr<VariableStore::Scope> VariableStore::NewScope(int level) {
  std::unique_ptr<Scope> scope;
  if (spareScopes_.empty()) {
    scope = std::make_unique<Scope>();
  } else {
    scope = std::move(spareScopes_.back());
    spareScopes_.pop_back();
  }
  scope->level = level;
  return scope;
}

void VariableStore::PushFrame() {
  if (reuse_) {
    reuse_ = false;
    return;
  }
  std::unique_ptr<Frame> frame;
  if (spareFrames_.empty()) {
    frame = std::make_unique<Frame>();
  } else {
    frame = std::move(spareFrames_.back());
    spareFrames_.pop_back();
  }
  frame->push_back(NewScope(-1));
  frames_.push_back(std::move(frame));
  VariableLayoutChanged();
}

void VariableStore::ReuseNextFramePush() {
  if (reuse_) ReportInternalError(kSourceVariables, kLineReuseTwice);
  reuse_ = true;
}

void VariableStore::PopFrame() {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePopFrameNone);
  PopScopes(-1);
  spareFrames_.push_back(std::move(frames_.back()));
  frames_.pop_back();
  VariableLayoutChanged();
}

void VariableStore::PushScope(int level) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePushScopeNone);
  frames_.back()->push_back(NewScope(level));
  VariableLayoutChanged();
}

void VariableStore::PopScopes(int level) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePopScopesNone);
  Frame& frame = *frames_.back();
  if (frame.empty()) ReportInternalError(kSourceVariables, kLinePopScopesEmpty);
  VariableLayoutChanged();
  while (!frame.empty() && frame.back()->level >= level) {
    frame.back()->variables.clear();
    spareScopes_.push_back(std::move(frame.back()));
    frame.pop_back();
  }
}

bool VariableStore::PopsNoScope(int level) const {
  return !frames_.empty() && !frames_.back()->empty() && frames_.back()->back()->level < level;
}

void VariableStore::Declare(const std::string& name, const Variable& variable) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLineDeclareNone);
  Frame& frame = *frames_.back();
  if (frame.empty()) return;
  // Stored as the variable's assignment would store it (the same check).
  Variant::CheckCopySource(variable.Value());
  VariableLayoutChanged();
  auto& vars = frame.back()->variables;
  auto [it, added] = vars.try_emplace(name, variable);
  if (!added) it->second = variable;
}

void VariableStore::Declare(const std::string& name, Variable&& variable) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLineDeclareNone);
  Frame& frame = *frames_.back();
  if (frame.empty()) return;
  Variant::CheckCopySource(variable.Value());
  VariableLayoutChanged();
  auto& vars = frame.back()->variables;
  auto [it, added] = vars.try_emplace(name, std::move(variable));
  if (!added) it->second = variable;
}

Variable* VariableStore::Find(const std::string& name) {
  if (frames_.empty()) return nullptr;
  Frame& frame = *frames_.back();
  for (auto it = frame.rbegin(); it != frame.rend(); ++it) {
    auto found = (*it)->variables.find(name);
    if (found != (*it)->variables.end()) return &found->second;
  }
  return nullptr;
}

bool VariableStore::IsDeclaredInInnermostScope(const std::string& name) const {
  if (frames_.empty() || frames_.back()->empty()) return false;
  return frames_.back()->back()->variables.count(name) != 0;
}

int VariableStore::InnermostScopeSize() const {
  if (frames_.empty() || frames_.back()->empty()) return 0;
  return static_cast<int>(frames_.back()->back()->variables.size());
}

int VariableStore::ScopeCount() const { return frames_.empty() ? 0 : static_cast<int>(frames_.back()->size()); }

void VariableStore::Clear() {
  reuse_ = false;
  frames_.clear();
  VariableLayoutChanged();
}

VariableStore::~VariableStore() { VariableLayoutChanged(); }

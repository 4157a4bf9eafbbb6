#include "script/vm/compiler/CompileScopes.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/Error.h"
#include "script/values/NameKeys.h"

using name_keys::FindLongName;
using name_keys::FindShortName;
using name_keys::kKeyBytes;
using name_keys::kNone;
using name_keys::NameKey;

// The process-wide variable layout count (VariableLayoutChanged) is not
// moved by declarations and scopes here: the only look-ups that reach these
// variables are the compiler's own (ScriptCompiler::FindVariable), and the
// compiler answers no variable generation, so that nothing found through it
// is remembered. The count moves when the scopes end or are cleared.
CompileScopes::~CompileScopes() { VariableLayoutChanged(); }

size_t CompileScopes::FrameFirstEntry() const {
  const size_t firstScope = frames_.back();
  return firstScope < scopes_.size() ? scopes_[firstScope].first : count_;
}

void CompileScopes::PushFrame() {
  frames_.push_back(scopes_.size());
  scopes_.push_back(Scope{-1, count_});
}

void CompileScopes::PopFrame() {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePopFrameNone);
  PopScopes(-1);
  frames_.pop_back();
}

void CompileScopes::PushScope(int level) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePushScopeNone);
  scopes_.push_back(Scope{level, count_});
}

void CompileScopes::PopScopes(int level) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePopScopesNone);
  const size_t frameFirst = frames_.back();
  if (scopes_.size() <= frameFirst) ReportInternalError(kSourceVariables, kLinePopScopesEmpty);
  while (scopes_.size() > frameFirst && scopes_.back().level >= level) {
    // The entries stay for reuse (a declaration there assigns them anew).
    count_ = scopes_.back().first;
    scopes_.pop_back();
  }
}

size_t CompileScopes::FindInInnermost(const std::string& name, uint64_t key) const {
  const size_t first = scopes_.back().first;
  return name.size() <= kKeyBytes ? FindShortName(keys_.data(), first, count_, key)
                                  : FindLongName(keys_.data(), names_, first, count_, name, key);
}

void CompileScopes::Place(Variable& slot, Variable&& variable) noexcept {
  // The entry's variable is made anew from the declared one, as a new
  // declaration makes it (a move, which cannot fail, in the old one's
  // place).
  slot.~Variable();
  new (&slot) Variable(std::move(variable));
}

Variable& CompileScopes::AddEntry(const std::string& name, uint64_t key) {
  if (count_ == names_.size()) {
    names_.emplace_back();
    keys_.emplace_back();
    variables_.push_back(std::make_unique<Variable>());
  }
  names_[count_].assign(name);
  keys_[count_] = key;
  return *variables_[count_++];
}

void CompileScopes::Declare(const std::string& name, const Variable& variable) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLineDeclareNone);
  if (scopes_.size() <= frames_.back()) return;
  // Stored as the variable's assignment would store it (the same check).
  Variant::CheckCopySource(variable.Value());
  const uint64_t key = NameKey(name);
  const size_t found = FindInInnermost(name, key);
  if (found != kNone) {
    *variables_[found] = variable;
    return;
  }
  Variable copy(variable);
  Place(AddEntry(name, key), std::move(copy));
}

void CompileScopes::Declare(const std::string& name, Variable&& variable) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLineDeclareNone);
  if (scopes_.size() <= frames_.back()) return;
  Variant::CheckCopySource(variable.Value());
  const uint64_t key = NameKey(name);
  const size_t found = FindInInnermost(name, key);
  if (found != kNone) {
    *variables_[found] = variable;
    return;
  }
  Place(AddEntry(name, key), std::move(variable));
}

void CompileScopes::DeclareDefault(const std::string& name, const TypeSpec& type) {
  // A void default is no value: the check of a declared variable reports it.
  if (type.IsPlain(TypeKind::Void)) {
    Declare(name, Variable(type));
    return;
  }
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLineDeclareNone);
  if (scopes_.size() <= frames_.back()) return;
  const uint64_t key = NameKey(name);
  const size_t found = FindInInnermost(name, key);
  if (found != kNone) {
    *variables_[found] = Variable(type);
    return;
  }
  Variable& slot = AddEntry(name, key);
  slot.~Variable();
  try {
    new (&slot) Variable(type);
  } catch (...) {
    // Nothing declared, as when the variable could not be made beforehand.
    new (&slot) Variable();
    --count_;
    throw;
  }
}

Variable* CompileScopes::Find(const std::string& name) {
  if (frames_.empty()) return nullptr;
  const size_t first = FrameFirstEntry();
  const uint64_t key = NameKey(name);
  // Newest first: a name declared again in an inner scope hides the outer
  // one, and within a scope a name is held once.
  const size_t found = name.size() <= kKeyBytes ? FindShortName(keys_.data(), first, count_, key)
                                                : FindLongName(keys_.data(), names_, first, count_, name, key);
  return found != kNone ? variables_[found].get() : nullptr;
}

bool CompileScopes::IsDeclaredInInnermostScope(const std::string& name) const {
  if (frames_.empty() || scopes_.size() <= frames_.back()) return false;
  return FindInInnermost(name, NameKey(name)) != kNone;
}

int CompileScopes::InnermostScopeSize() const {
  if (frames_.empty() || scopes_.size() <= frames_.back()) return 0;
  return static_cast<int>(count_ - scopes_.back().first);
}

void CompileScopes::Clear() {
  count_ = 0;
  scopes_.clear();
  frames_.clear();
  VariableLayoutChanged();
}

#include "script/vm/compiler/CompileScopes.h"

#include <new>
#include <utility>

#include "core/Error.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool SameName(const std::string& a, const std::string& b) {
  // Names are short: compared here rather than through a call.
  const size_t n = a.size();
  if (n != b.size()) return false;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

CompileScopes::~CompileScopes() { VariableLayoutChanged(); }

size_t CompileScopes::FrameFirstEntry() const {
  const size_t firstScope = frames_.back();
  return firstScope < scopes_.size() ? scopes_[firstScope].first : count_;
}

void CompileScopes::PushFrame() {
  frames_.push_back(scopes_.size());
  scopes_.push_back(Scope{-1, count_});
  VariableLayoutChanged();
}

void CompileScopes::PopFrame() {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePopFrameNone);
  PopScopes(-1);
  frames_.pop_back();
  VariableLayoutChanged();
}

void CompileScopes::PushScope(int level) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePushScopeNone);
  scopes_.push_back(Scope{level, count_});
  VariableLayoutChanged();
}

void CompileScopes::PopScopes(int level) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLinePopScopesNone);
  const size_t frameFirst = frames_.back();
  if (scopes_.size() <= frameFirst) ReportInternalError(kSourceVariables, kLinePopScopesEmpty);
  VariableLayoutChanged();
  while (scopes_.size() > frameFirst && scopes_.back().level >= level) {
    // The entries stay for reuse (a declaration there assigns them anew).
    count_ = scopes_.back().first;
    scopes_.pop_back();
  }
}

size_t CompileScopes::FindInInnermost(const std::string& name) const {
  const size_t first = scopes_.back().first;
  for (size_t i = count_; i > first; --i) {
    if (SameName(names_[i - 1], name)) return i - 1;
  }
  return kNone;
}

void CompileScopes::Place(Variable& slot, Variable&& variable) noexcept {
  // The entry's variable is made anew from the declared one, as a new
  // declaration makes it (a move, which cannot fail, in the old one's
  // place).
  slot.~Variable();
  new (&slot) Variable(std::move(variable));
}

Variable& CompileScopes::AddEntry(const std::string& name) {
  if (count_ == names_.size()) {
    names_.emplace_back();
    variables_.push_back(std::make_unique<Variable>());
  }
  names_[count_].assign(name);
  return *variables_[count_++];
}

void CompileScopes::Declare(const std::string& name, const Variable& variable) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLineDeclareNone);
  if (scopes_.size() <= frames_.back()) return;
  // Stored as the variable's assignment would store it (the same check).
  Variant::CheckCopySource(variable.Value());
  VariableLayoutChanged();
  const size_t found = FindInInnermost(name);
  if (found != kNone) {
    *variables_[found] = variable;
    return;
  }
  Variable copy(variable);
  Place(AddEntry(name), std::move(copy));
}

void CompileScopes::Declare(const std::string& name, Variable&& variable) {
  if (frames_.empty()) ReportInternalError(kSourceVariables, kLineDeclareNone);
  if (scopes_.size() <= frames_.back()) return;
  Variant::CheckCopySource(variable.Value());
  VariableLayoutChanged();
  const size_t found = FindInInnermost(name);
  if (found != kNone) {
    *variables_[found] = variable;
    return;
  }
  Place(AddEntry(name), std::move(variable));
}

Variable* CompileScopes::Find(const std::string& name) {
  if (frames_.empty()) return nullptr;
  const size_t first = FrameFirstEntry();
  // Newest first: a name declared again in an inner scope hides the outer
  // one, and within a scope a name is held once.
  for (size_t i = count_; i > first; --i) {
    if (SameName(names_[i - 1], name)) return variables_[i - 1].get();
  }
  return nullptr;
}

bool CompileScopes::IsDeclaredInInnermostScope(const std::string& name) const {
  if (frames_.empty() || scopes_.size() <= frames_.back()) return false;
  return FindInInnermost(name) != kNone;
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

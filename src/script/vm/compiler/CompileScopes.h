#pragma once
// The compiler's variables while it reads a unit: frames (one per unit
// being compiled) of nested scopes, each holding the locals declared in it.
// The answers of a VariableStore used the same way (a VariableStore is what
// runs the compiled code), kept as one list of declarations searched from
// the newest: a unit's few names are found by a short scan rather than
// through a tree per scope, a scope ends by cutting the list, and the
// entries of ended scopes are used again (no allocation per declaration
// once the deepest unit has been read).
//
// A variable found stays at its address until its scope ends.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/values/Variables.h"

class CompileScopes {
 public:
  CompileScopes() = default;
  CompileScopes(const CompileScopes&) = delete;
  CompileScopes& operator=(const CompileScopes&) = delete;
  ~CompileScopes();

  // A new frame with one scope of level -1.
  void PushFrame();
  void PopFrame();
  void PushScope(int level);
  // Pops innermost scopes while their level is >= level.
  void PopScopes(int level);
  // Into the innermost scope of the current frame (a name already there
  // takes the new variable); nothing when the frame has no scope left.
  void Declare(const std::string& name, const Variable& variable);
  void Declare(const std::string& name, Variable&& variable);
  // Declare(name, Variable(type)) with the variable made in its entry's
  // place (no copy or move of it).
  void DeclareDefault(const std::string& name, const TypeSpec& type);
  // Innermost scope first, within the current frame.
  Variable* Find(const std::string& name);
  bool IsDeclaredInInnermostScope(const std::string& name) const;
  int InnermostScopeSize() const;
  void Clear();

 private:
  struct Scope {
    int level;
    size_t first;  // its first entry
  };
  // Where the current frame's entries begin (its first scope's first).
  size_t FrameFirstEntry() const;
  // The index of the innermost scope's entry with that name (its key
  // given), or npos.
  size_t FindInInnermost(const std::string& name, uint64_t key) const;
  // A new entry of that name; its variable is set by the caller (Place).
  Variable& AddEntry(const std::string& name, uint64_t key);
  static void Place(Variable& slot, Variable&& variable) noexcept;

  // The live entries, oldest first: names beside the variables (which keep
  // their addresses: each has its own block, kept for reuse), and beside
  // each name its key (its length and first seven bytes: a name of seven
  // bytes or fewer is equal to another exactly when their keys are), which
  // a search compares first.
  std::vector<std::string> names_;
  std::vector<uint64_t> keys_;
  std::vector<std::unique_ptr<Variable>> variables_;
  size_t count_ = 0;
  std::vector<Scope> scopes_;   // every frame's, outermost first
  std::vector<size_t> frames_;  // each frame's first scope in scopes_
};

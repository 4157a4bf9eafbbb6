#pragma once
// Script variables (a declared type with a value), the name-to-variable
// tables of instances, objects, programs and saved data, the local variable
// store of running code (frames of nested scopes) and the persistent
// name-to-value map of the play data.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/values/Lifeline.h"
#include "script/values/NameIds.h"
#include "script/values/VariableLayout.h"
#include "script/values/Variant.h"

class Variable : public Serializable {
 public:
  // Declared kind 0, empty value.
  Variable() = default;
  // The default of the type: the int 0 for plain variant, the empty value
  // for plain void, Variant(type) otherwise.
  explicit Variable(const TypeSpec& type);
  Variable(const TypeSpec& type, const Variant& value);
  // Takes the value over, after the check a copy would make.
  Variable(const TypeSpec& type, Variant&& value);
  Variable(const Variable& other) = default;
  Variable(Variable&& other) noexcept = default;
  Variable& operator=(const Variable& other);

  void Set(const TypeSpec& type, const Variant& value);
  // Typed store: when the declared type is plain variant or equals the
  // value's type, assigns and returns true; otherwise changes nothing.
  bool Assign(const Variant& value);

  const TypeSpec& Type() const { return type_; }
  const Variant& Value() const { return value_; }
  Variant& Value() { return value_; }

  bool TypeEquals(const Variable& other) const { return type_ == other.type_; }
  bool ValueEquals(const Variable& other) const { return VariantEquals(value_, other.value_); }
  bool operator==(const Variable& other) const { return TypeEquals(other) && ValueEquals(other); }
  bool operator!=(const Variable& other) const { return !(*this == other); }

  // Record: the declared kind alone (4 bytes), then the value record.
  // Loading rebuilds the full declared type of a container or user type from
  // its value's type when the kinds agree (the record keeps the kind alone).
  void Serialize(ByteStream& stream) override;

 private:
  TypeSpec type_;
  Variant value_;
};

class PersistentVariables;

class VariableTable : public Serializable {
 public:
  using Entries = std::map<std::string, Variable>;  // byte order, prefix first
  VariableTable() = default;
  VariableTable(const VariableTable& other);
  ~VariableTable() override;
  // Replaces the variables. A table of the same names and declared types
  // (an instance given another instance of its class) keeps its Variable
  // objects and only takes the values, so that code running on the table
  // (a struct function's own members) never holds a released variable.
  VariableTable& operator=(const VariableTable& other);

  bool Contains(const std::string& name) const { return entries_.count(name) != 0; }
  // By text: where tables are read, written and compiled against.
  Variable* Find(const std::string& name);
  const Variable* Find(const std::string& name) const;
  Variable* Find(const char* name) { return Find(std::string(name)); }
  const Variable* Find(const char* name) const { return Find(std::string(name)); }
  // By number: what running code uses.
  Variable* Find(const NameRef& name) { return FindNumber(name.Id()); }
  const Variable* Find(const NameRef& name) const { return FindNumber(name.Id()); }
  Variable* FindNumber(NameId id) const {
    // Most tables hold a few names: a short scan; longer ones are halved.
    const NumberedName* first = numbers_.data();
    const NumberedName* last = first + numbers_.size();
    if (numbers_.size() > 8) {
      while (last - first > 8) {
        const NumberedName* mid = first + (last - first) / 2;
        if (mid->id < id) first = mid + 1; else last = mid + 1;
      }
    }
    for (; first != last; ++first) {
      if (first->id == id) return slots_[first->position];
    }
    return nullptr;
  }
  // Inserts a new Variable() under a missing name.
  Variable& operator[](const std::string& name);
  void Set(const std::string& name, const Variable& variable);
  void Erase(const std::string& name) {
    lifeline_.Cut();
    VariableLayoutChanged();
    if (entries_.erase(name) != 0) Renumber();
  }
  void Clear() {
    lifeline_.Cut();
    VariableLayoutChanged();
    entries_.clear();
    numbers_.clear();
    slots_.clear();
  }
  int Size() const { return static_cast<int>(entries_.size()); }
  const Entries& Items() const { return entries_; }

  bool operator==(const VariableTable& other) const;
  bool operator!=(const VariableTable& other) const { return !(*this == other); }
  // Same names and declared types pair by pair (values ignored).
  bool HasSameLayout(const VariableTable& other) const;

  // Compares this table (the reference) with current: 0 after collecting
  // the values that differ into out; 1 when a name differs at a position, 2
  // when a declared type does; 3 when current has fewer entries (what was
  // collected before stays in out).
  int CollectChangedValues(PersistentVariables& out, const VariableTable& current) const;
  // Stores each saved value into the variable of the same name
  // (Variable::Assign); unknown names and values that do not fit are skipped.
  void ApplyValues(const PersistentVariables& saved);
  // Gives each variable whose declared kind equals the definition's the
  // definition's full declared type (element types, class name): what a
  // record cannot carry.
  void RestoreDeclaredTypes(const VariableTable& definitions);

  void Serialize(ByteStream& stream) override;

  // Alive while the table keeps the variables it has (no assignment,
  // removal, loading or release since).
  LifeToken* VariablesToken() { return lifeline_.Token(); }

  // An instance whose struct function runs is pinned: released meanwhile
  // (its owner cleared or replaced), it is only marked and cut off, and goes
  // with its last pin, so that the running code never touches freed
  // variables. Release is how a value gives up the instance it owns.
  void Pin() { ++pins_; }
  // The last pin of a released table deletes it.
  static void Unpin(VariableTable* table);
  static void Release(VariableTable* table);
  bool IsReleased() const { return released_; }

 private:
  // Each name's number beside its position in name order, ordered by
  // number, and the variable at each position.
  struct NumberedName {
    NameId id;
    int32_t position;
  };
  // Numbers every name again (by text: where names come and go).
  void Renumber();
  // The variables at their positions (no text: a copy's own variables).
  void PointSlots();
  void NumberAdded(Entries::iterator it);

  Entries entries_;
  std::vector<NumberedName> numbers_;
  std::vector<Variable*> slots_;
  Lifeline lifeline_;
  int32_t pins_ = 0;
  bool released_ = false;
};

class PersistentVariables : public Serializable {
 public:
  using Entries = std::map<std::string, Variant>;
  void Clear() { entries_.clear(); }
  void Set(const std::string& name, const Variant& value);
  const Variant* Find(const std::string& name) const;
  int Size() const { return static_cast<int>(entries_.size()); }
  const Entries& Items() const { return entries_; }
  Entries::const_iterator begin() const { return entries_.begin(); }
  Entries::const_iterator end() const { return entries_.end(); }

  void Serialize(ByteStream& stream) override;

 private:
  Entries entries_;
};

// Report sites of the variable code (source file kSourceVariables).
enum : int {
  kLineReuseTwice = 301,
  kLinePopFrameNone = 311,
  kLinePushScopeNone = 321,
  kLinePopScopesNone = 331,
  kLinePopScopesEmpty = 332,
  kLineDeclareNone = 341,
};

// Local variables of running code: a stack of call frames, each a stack of
// nested scopes. Only the current frame is ever searched.
class VariableStore {
 public:
  VariableStore() = default;
  VariableStore(const VariableStore&) = delete;
  VariableStore& operator=(const VariableStore&) = delete;
  virtual ~VariableStore();

  // With the reuse mark set: clears it and does nothing else. Otherwise a
  // new frame with one scope of level -1.
  void PushFrame();
  // The next PushFrame takes over the current frame (bound arguments). A
  // mark already set is an internal error.
  void ReuseNextFramePush();
  void PopFrame();
  void PushScope(int level);
  // Pops innermost scopes while their level is >= level.
  void PopScopes(int level);
  // Whether PopScopes(level) would pop no scope and report nothing: the
  // current frame's innermost scope lies below that level.
  bool PopsNoScope(int level) const;
  void Declare(const NameRef& name, const Variable& variable);
  // The same, taking the variable over.
  void Declare(const NameRef& name, Variable&& variable);
  // The current frame's newest entry of that name: a frame holds a few
  // names, compared by number from the newest (an inner scope's name hides
  // an outer one's; entries below the frame's first are a caller's).
  Variable* Find(const NameRef& name) {
    const NameId id = name.Id();
    const NameId* ids = ids_.data();
    for (size_t i = count_; i > frameFirstEntry_; --i) {
      if (ids[i - 1] == id) return variables_[i - 1].get();
    }
    return nullptr;
  }
  bool IsDeclaredInInnermostScope(const NameRef& name) const;
  int InnermostScopeSize() const;
  void Clear();

  int FrameCount() const { return static_cast<int>(frames_.size()); }
  // Scopes of the current frame (0 without a frame).
  int ScopeCount() const;
  bool IsReuseMarked() const { return reuse_; }

 private:
  struct Scope {
    int level;
    size_t first;  // its first entry
  };
  static constexpr size_t kNoEntry = static_cast<size_t>(-1);
  // The innermost scope's entry of that name, or kNoEntry.
  size_t FindInInnermost(NameId id) const;
  // A new entry of that name holding variable (moved in).
  void AddEntry(NameId id, Variable&& variable);
  // Empties the entries from first on (their values released, newest
  // first); the entries stay for reuse.
  void ReleaseEntries(size_t first);
  // The current frame's first entry, after frames or scopes changed.
  void NoteFrameFirst();

  // The live entries of every frame, oldest first: each variable in a block
  // of its own that keeps its address while its scope lives and is used
  // again after, beside its name's number; no tree per scope and no
  // allocation per declaration once the deepest frame has run.
  std::vector<NameId> ids_;
  std::vector<std::unique_ptr<Variable>> variables_;
  size_t count_ = 0;
  // The current frame's first entry (count_ while it has no scope, and
  // without a frame: nothing is found).
  size_t frameFirstEntry_ = 0;
  std::vector<Scope> scopes_;   // every frame's, outermost first
  std::vector<size_t> frames_;  // each frame's first scope in scopes_
  bool reuse_ = false;
};

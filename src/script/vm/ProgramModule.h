#pragma once
// Compiled programs: a module of definition scopes (the globals, classes,
// structs) whose executable members are code units, each a flat indexed
// list of entries {target decor path, instruction}. Modules are filled by
// one compilation and never changed afterwards; threads keep their program
// counters in their own frames.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/PooledName.h"
#include "script/values/CommandValue.h"
#include "script/values/NameIds.h"
#include "script/values/ScriptEnvironment.h"
#include "script/values/Variables.h"
#include "script/vm/Instructions.h"
#include "script/vm/SourcePlaces.h"

class BodyLoops;
class ScriptHost;

class ProgramEntry {
 public:
  // Takes the instruction over.
  ProgramEntry(const std::string& target, Instruction* instruction)
      : instruction_(instruction),
        target_(target.empty() ? 0 : InternTarget(target)),
        category_(static_cast<int16_t>(instruction != nullptr ? instruction->Category() : 0)),
        ignored_(IgnoredByHosts(instruction)),
        shared_(false) {}
  // An instruction that many entries hold alike and none owns (it lives as
  // long as the process; see ScopeNode::Shared).
  struct SharedInstruction {
    Instruction* instruction;
  };
  explicit ProgramEntry(SharedInstruction shared) : ProgramEntry(std::string(), shared.instruction) { shared_ = true; }
  // A copy clones the instruction; a move takes it over.
  ProgramEntry(const ProgramEntry& other);
  ProgramEntry(ProgramEntry&& other) noexcept;
  ProgramEntry& operator=(const ProgramEntry&) = delete;
  ProgramEntry& operator=(ProgramEntry&& other) noexcept;
  // Not virtual: units hold their entries by value (16 bytes each).
  ~ProgramEntry();

  std::string Target() const { return TargetRef(); }
  const std::string& TargetRef() const { return TargetText(target_); }
  bool HasTarget() const { return target_ != 0; }
  Instruction* GetInstruction() const { return instruction_; }
  // The instruction's category (a constant of its class), kept so that the
  // host's dispatch needs no call.
  int32_t Category() const { return category_; }
  // A script node of the two classes every host passes over (kept, so that
  // the dispatch asks no class id).
  bool IsIgnoredByHosts() const { return ignored_; }

 private:
  static bool IgnoredByHosts(const Instruction* instruction) {
    if (instruction == nullptr || instruction->Category() != kCategoryScript) return false;
    const uint32_t id = instruction->ClassId();
    return id == kIgnoredScriptNodeA || id == kIgnoredScriptNodeB;
  }
  // Decor paths are kept once for the whole process, each under a number
  // from 1 (the pool only grows: its size follows the scripts' vocabulary
  // of paths, not their length). 0 is the empty path.
  static uint32_t InternTarget(const std::string& target);
  static const std::string& TargetText(uint32_t number);

  Instruction* instruction_;
  // Most entries act on no decor: 0, else the path's number in the pool.
  uint32_t target_;
  int16_t category_;
  bool ignored_;
  // The instruction is not the entry's own (neither deleted nor cloned).
  bool shared_;
};

// A unit's parameter: its name, declared type and the value it starts with
// when a call gives none. Most start with their type's default, which is
// made when needed rather than kept.
class ScriptParameter {
 public:
  // Starting with the type's default.
  ScriptParameter(std::string_view name, const TypeSpec& type)
      : name_(name), id_(InternName(name)), type_(type) {}
  ScriptParameter(std::string_view name, const TypeSpec& type, const Variant& value)
      : name_(name), id_(InternName(name)), type_(type), value_(std::make_unique<Variant>(value)) {}
  ScriptParameter(const ScriptParameter& other)
      : name_(other.name_),
        id_(other.id_),
        type_(other.type_),
        value_(other.value_ != nullptr ? std::make_unique<Variant>(*other.value_) : nullptr) {}
  ScriptParameter(ScriptParameter&& other) noexcept = default;
  ScriptParameter& operator=(const ScriptParameter& other) {
    if (this != &other) *this = ScriptParameter(other);
    return *this;
  }
  ScriptParameter& operator=(ScriptParameter&& other) noexcept = default;

  const std::string& Name() const { return name_; }
  // The name as a call declares it (by number).
  NameRef Ref() const { return NameRef(name_.Str(), id_); }
  // A copy of the declared type (a plain one takes no allocation).
  TypeSpec Type() const { return type_.Get(); }
  // The declared type without a copy (see PackedType::Ref).
  const TypeSpec& TypeRef(TypeSpec& scratch) const { return type_.Ref(scratch); }
  // The variable a call into the unit starts with.
  Variable MakeVariable() const {
    TypeSpec scratch;
    const TypeSpec& type = type_.Ref(scratch);
    return value_ != nullptr ? Variable(type, *value_) : Variable(type);
  }

 private:
  PooledName name_;
  NameId id_;
  PackedType type_;
  std::unique_ptr<Variant> value_;  // null: the type's default
};

class ScriptFunction {
 public:
  ScriptFunction();
  ScriptFunction(const ScriptFunction& other);
  ScriptFunction& operator=(const ScriptFunction& other);
  virtual ~ScriptFunction();

  // Building.
  void AppendInstruction(Instruction* instruction);
  void AppendTargetOperation(const std::string& target, Instruction* instruction);
  // A ScopeNode of that kind and level (the one units share when there is
  // one).
  void AppendScope(int32_t kind, int32_t level);
  void AppendEntry(ProgramEntry* entry);
  void ReplaceEntry(int index, Instruction* instruction);
  void RemoveLastEntry();
  void MoveEntriesTo(ScriptFunction& other);
  // A parameter starting with the variable's value.
  void AddParameter(const std::string& name, const Variable& variable);
  void AddParameter(ScriptParameter&& parameter);
  // Room for exactly this many parameters (a unit's list is known whole).
  void ReserveParameters(size_t count) { parameters_.reserve(count); }
  void SetReturnType(const TypeSpec& type) { returnType_ = PackedType(type); }
  void SetLabel(const std::string& name, int32_t index);
  void ClearParameters();
  void Clear();
  // The unit is complete: the room its list kept for more entries is given
  // back (a unit is never changed once built).
  void FinishEntries() {
    entries_.shrink_to_fit();
    places_.Pack();
  }

  // Reading.
  int EntryCount() const { return static_cast<int>(entries_.size()); }
  // Null at or past the end; a negative index is an "Internal Error".
  ProgramEntry* EntryAt(int index) const {
    if (index < 0) ReportNegativeIndex();
    if (index >= static_cast<int>(entries_.size())) return nullptr;
    // Hosts run the entries of a unit they only read (an entry offers only
    // const operations): the pointer is as it was when entries were
    // allocated one by one.
    return const_cast<ProgramEntry*>(&entries_[static_cast<size_t>(index)]);
  }
  int32_t FindLabel(const std::string& name) const;
  bool HasLabel(const std::string& name) const { return labels_ != nullptr && labels_->count(name) != 0; }
  const std::map<std::string, int32_t>& Labels() const { return labels_ != nullptr ? *labels_ : NoLabels(); }
  TypeSpec ReturnType() const { return returnType_.Get(); }
  // The return type without a copy (see PackedType::Ref).
  const TypeSpec& ReturnTypeRef(TypeSpec& scratch) const { return returnType_.Ref(scratch); }
  const std::vector<ScriptParameter>& Parameters() const { return parameters_; }
  // Where the entry at index was written ({0, 0} when not known: a unit
  // built outside the compiler, an index out of range).
  EntrySource SourceOf(int index) const;
  // The index of an entry of this unit, or -1 for any other pointer.
  int IndexOf(const ProgramEntry* entry) const;

  // Compile-time check of a call; a copy of the return type.
  TypeSpec CheckArguments(const std::vector<TypeSpec>& argTypes) const;
  // Binds a command value's named values when a thread enters the unit.
  void BindArguments(ScriptHost& host, const CommandValue& arguments) const;
  // Runs the unit to its end and returns its result.
  Variant Call(ScriptHost& host, const std::vector<Variant>& arguments) const;

  // Entries of the body's loops that calls have run in one go (BodyLoops).
  int64_t LoopPassesRun() const;
  // Alive while the unit exists with the entries it has now (flat code
  // that runs the unit's body itself holds it).
  LifeToken* EntriesToken() const { return lifeline_.Token(); }
  // Calls of Call under way (the nesting ReportCallsTooDeep limits).
  static int CallDepth();
  // The report of a call on host beyond kMaxCallDepth (flat code that runs
  // calls itself makes it where the call would).
  [[noreturn]] static void ReportCallsTooDeepOn(ScriptHost& host);
  // A call's loop has run kInfiniteLoopPasses entries: the InfiniteLoop
  // box, and the program's end when it was asked for meanwhile (thrown).
  static void OfferLoopBox();

  // Nesting of synchronous calls beyond which a call is a "Script Error".
  static constexpr int kMaxCallDepth = 256;
  // Passes of one call's loop after which the InfiniteLoop box is offered.
  static constexpr int kInfiniteLoopPasses = 1000000;

 private:
  void DeleteEntries();
  void ReserveFirstEntries();
  void ReserveFirstParameters();
  [[noreturn]] static void ReportNegativeIndex();
  static const std::map<std::string, int32_t>& NoLabels();
  // at: the index of the entry being run (for the place of a fault).
  void RunBody(ScriptHost& host, VariableStore& frames, Variant& result, int& at) const;
  // The entries changed: loops made from them are forgotten.
  void ForgetLoops();
  // An entry was appended: its place (CurrentEntrySource).
  void NoteSource();

  std::vector<ScriptParameter> parameters_;
  // The entries themselves, not pointers to them: a unit is built once by
  // the compiler and never changed while it runs.
  std::vector<ProgramEntry> entries_;
  // The place of each entry, when the compiler gave any.
  EntryPlaces places_;
  // Most units have no label: the map is made with the first.
  std::unique_ptr<std::map<std::string, int32_t>> labels_;
  PackedType returnType_;
  // The loops of the body as calls run them, made at the first call that
  // jumps back (a unit's own, never copied).
  mutable std::unique_ptr<BodyLoops> bodyLoops_;
  mutable Lifeline lifeline_;
};

class ScriptClass : public StructDefinition {
 public:
  ScriptClass() = default;
  ScriptClass(const ScriptClass& other);
  ScriptClass& operator=(const ScriptClass& other);
  ~ScriptClass() override;

  bool HasMotion(const std::string& name) const { return motions_.count(name) != 0; }
  ScriptFunction* FindMotion(const std::string& name) const;
  // Takes the unit over (replacing and deleting one of the same name).
  void SetMotion(const std::string& name, ScriptFunction* unit);
  // By the name's number (a text given is numbered first: a look-up by
  // text, for compile-time checks).
  ScriptFunction* FindFunction(NameId id) const { return functionIds_.Find(id); }
  ScriptFunction* FindFunction(NameRef name) const { return functionIds_.Find(name.Id()); }
  void SetFunction(const std::string& name, ScriptFunction* unit);
  // A new empty function of that name (owned by the scope), or null when the
  // scope has a function of that name already (one search of the names).
  ScriptFunction* AddFunction(const std::string& name);
  // The entry at pc of the motion of that name (null past its end); a name
  // without a motion is an "Internal Error".
  ProgramEntry* GetMotionEntry(const std::string& name, int pc) const;
  VariableTable& Variables() { return variables_; }
  const VariableTable& Variables() const { return variables_; }
  const std::map<std::string, ScriptFunction*>& Motions() const { return motions_; }
  const std::map<std::string, ScriptFunction*>& Functions() const { return functions_; }
  // Deletes every unit and clears the variables.
  void Clear();

  // StructDefinition.
  const VariableTable& MemberVariables() const override { return variables_; }
  bool CheckFunctionCall(TypeSpec& result, const std::string& name,
                         const std::vector<TypeSpec>& argTypes) const override;

 private:
  void CopyFrom(const ScriptClass& other);

  std::map<std::string, ScriptFunction*> motions_;
  std::map<std::string, ScriptFunction*> functions_;
  // The same functions by their names' numbers.
  NameIndex<ScriptFunction> functionIds_;
  VariableTable variables_;
};

class ScriptStruct : public ScriptClass {
 public:
  ScriptStruct() = default;
  ScriptStruct(const ScriptStruct&) = default;
  ~ScriptStruct() override = default;
};

class ProgramModule {
 public:
  ProgramModule() = default;
  ProgramModule(const ProgramModule&) = delete;
  ProgramModule& operator=(const ProgramModule&) = delete;
  virtual ~ProgramModule();

  ScriptClass& Globals() { return globals_; }
  const ScriptClass& Globals() const { return globals_; }
  ScriptClass* FindClass(const std::string& name) const;
  // By the name's number (a text given is numbered first: a look-up by
  // text, for compile-time checks).
  ScriptStruct* FindStruct(NameId id) const { return structIds_.Find(id); }
  ScriptStruct* FindStruct(NameRef name) const { return structIds_.Find(name.Id()); }
  // Take the scope over under a new name.
  void SetClass(const std::string& name, ScriptClass* scope);
  void SetStruct(const std::string& name, ScriptStruct* scope);
  // Every class and struct by name (owned by the module).
  const std::map<std::string, ScriptClass*>& Classes() const { return classes_; }
  const std::map<std::string, ScriptStruct*>& Structs() const { return structs_; }
  // The script version: the number of the file's "#version" directive, 100
  // when there was none.
  static constexpr int32_t kDefaultVersion = 100;
  int32_t Version() const { return version_; }
  void SetVersion(int32_t version) { version_ = version; }

 private:
  ScriptClass globals_;
  std::map<std::string, ScriptClass*> classes_;
  std::map<std::string, ScriptStruct*> structs_;
  NameIndex<ScriptStruct> structIds_;
  int32_t version_ = kDefaultVersion;
};

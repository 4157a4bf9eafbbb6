#pragma once
// Command values: a name with an ordered list of named parameters. Script
// values of kind command, and the event and message objects of the engine.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "script/values/NativeFunction.h"
#include "script/values/Variant.h"

class Expression;

// A named item of a parameter list: a literal value here, a compiled
// argument expression for call arguments.
class NamedItem {
 public:
  virtual ~NamedItem() = default;
  virtual bool IsExpression() const = 0;
  virtual const std::string& Name() const = 0;
  virtual const TypeSpec& Type() const = 0;
  virtual const Variant& Value() const = 0;
  // The argument expression, or null for a literal value.
  virtual const ::Expression* Expression() const = 0;
};

class NamedItemList {
 public:
  virtual ~NamedItemList() = default;
  virtual const std::string& Name() const = 0;
  virtual int ParamCount() const = 0;
  // The i-th item; the caller passes i below ParamCount().
  virtual const NamedItem* ParamAt(int i) const = 0;
};

class NamedValue : public NamedItem, public Serializable {
 public:
  NamedValue() = default;
  NamedValue(const std::string& name, const Variant& value) : name_(name), value_(value) {}
  NamedValue(const NamedValue& other) = default;

  bool IsExpression() const override { return false; }
  const std::string& Name() const override { return name_; }
  const TypeSpec& Type() const override { return value_.Type(); }
  const Variant& Value() const override { return value_; }
  const ::Expression* Expression() const override { return nullptr; }
  Variant& MutableValue() { return value_; }

  void Serialize(ByteStream& stream) override;

 private:
  std::string name_;
  Variant value_;
};

// Kind codes of CommandValue::BindParams entries.
enum BindKind : int {
  kBindEnd = 1,
  kBindBool = 2,      // bool
  kBindInt = 3,       // int32_t
  kBindFloat = 4,     // float (from a float value)
  kBindPercent = 5,   // float (the percent number, not scaled)
  kBindColor = 6,     // uint32_t 0xAARRGGBB
  kBindString = 7,    // std::string
  kBindCommand = 8,   // CommandValue
  kBindAny = 9,       // Variant
};

// The target type of each kind code; Bind<kind>(name, target) only compiles
// with a target of that type.
template <int Kind> struct BindTarget;
template <> struct BindTarget<kBindBool> { using Type = bool; };
template <> struct BindTarget<kBindInt> { using Type = int32_t; };
template <> struct BindTarget<kBindFloat> { using Type = float; };
template <> struct BindTarget<kBindPercent> { using Type = float; };
template <> struct BindTarget<kBindColor> { using Type = uint32_t; };
template <> struct BindTarget<kBindString> { using Type = std::string; };
template <> struct BindTarget<kBindCommand> { using Type = CommandValue; };
template <> struct BindTarget<kBindAny> { using Type = Variant; };

// One entry of the typed CommandValue::BindParams: a kind code, a parameter
// name and the native variable (holding its default) the value goes to.
struct BindEntry {
  int kind;
  const char* name;
  void* target;
};

template <int Kind>
BindEntry Bind(const char* name, typename BindTarget<Kind>::Type& target) {
  return BindEntry{Kind, name, &target};
}

// Report sites of the command value code (source file kSourceCommandValue).
enum : int {
  kLineBindMismatch = 120,  // + the entry's kind code: the failed kind check
  kLineBindRethrow = 160,   // the binder's own second report
  kLineParamMissing = 201,  // "Param" without such a parameter
  kLineParamNameIndex = 211,
  kLineParamValueIndex = 221,
  kLineAddTooLarge = 231,  // ours: "Add" past the limits of ValueLimits.h
};

class CommandValue : public NamedItemList, public MethodHost, public Serializable {
 public:
  CommandValue() = default;
  CommandValue(const char* name) : name_(name) {}  // NOLINT: events are made from literals
  explicit CommandValue(const std::string& name) : name_(name) {}
  CommandValue(const CommandValue& other);
  CommandValue& operator=(const CommandValue& other);
  ~CommandValue() override;

  const std::string& Name() const override { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  int ParamCount() const override { return static_cast<int>(params_.size()); }
  const NamedValue* ParamAt(int i) const override { return params_[static_cast<size_t>(i)].get(); }
  NamedValue* MutableParamAt(int i) { return params_[static_cast<size_t>(i)].get(); }

  void AddInt(const std::string& name, int32_t v);
  void AddFloat(const std::string& name, float v);
  void AddString(const std::string& name, const std::string& v);
  void AddBool(const std::string& name, bool v);
  void AddCommand(const std::string& name, const CommandValue& v);
  void AddValue(const std::string& name, const Variant& v);

  // The first parameter of that name (byte for byte), or null.
  const NamedValue* FindParam(const std::string& name) const;
  void ClearParams();

  // "@Name(a=1, b=\"x\")".
  std::string ToString() const;

  // Name, then each parameter's name and value, then the parameter count:
  // -1, 0 or 1.
  static int Compare(const CommandValue& a, const CommandValue& b);
  static bool Less(const CommandValue& a, const CommandValue& b);
  static bool LessOrEqual(const CommandValue& a, const CommandValue& b);
  bool operator==(const CommandValue& other) const;
  bool operator!=(const CommandValue& other) const { return !(*this == other); }

  // Reads named parameters into native variables: entries of (kind code,
  // name, target address) closed by kBindEnd. Each parameter, in order, goes
  // into the first entry of its name; a value of another kind than the entry
  // asks for is a fatal "Sintax Error". Targets hold their defaults before.
  void BindParams(int kind, ...) const;
  // The same with typed entries (Bind<kind>(name, target)), so that a
  // target of the wrong type does not compile:
  //   command.BindParams({Bind<kBindInt>("vertex", vertex), Bind<kBindFloat>("depth", depth)});
  void BindParams(std::initializer_list<BindEntry> entries) const;

  void Invoke(Variant& result, const CallRecord& call) override;
  void Serialize(ByteStream& stream) override;

 private:
  std::string name_;
  std::vector<std::unique_ptr<NamedValue>> params_;
};

// A plain command value holding a copy.
Variant MakeCommandValue(const CommandValue& command);

// The script methods of command values ("Name", "Param", "ParamName",
// "ParamValue", "Add").
FunctionMap& CommandMethodRegistry();
void RegisterCommandMethods(FunctionMap& registry);
TypeSpec& CheckCommandMethod(TypeSpec& result, const std::string& method, const std::vector<TypeSpec>& argTypes,
                             const TypeSpec* targetType);

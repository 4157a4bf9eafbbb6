#pragma once
// Script-callable native functions: the call record, the function object
// interface, the name registries and the argument checkers. The command
// value and container methods are families of these; the built-ins and the
// host function tables register theirs the same way.

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/values/NameIds.h"
#include "script/values/Variant.h"

// A call by name with evaluated arguments, in call order.
struct CallRecord {
  std::string name;
  std::vector<Variant> args;
  // The name's number when the caller has it (0: not given; Id numbers the
  // text then, a look-up by text).
  NameId id = 0;
  NameId Id() const { return id != 0 ? id : InternName(name); }
};

// The method-call interface of command values and containers.
class MethodHost {
 public:
  virtual ~MethodHost() = default;
  // Runs the method named by the call; an unknown name gives the empty value.
  virtual void Invoke(Variant& result, const CallRecord& call) = 0;
};

class NativeFunction {
 public:
  virtual ~NativeFunction() = default;
  // The result type for arguments of these types; throws CException_Operate
  // (empty message) when they do not fit. targetType is the type of the
  // value whose method is checked (containers read their element types).
  virtual TypeSpec& Check(TypeSpec& result, const std::vector<TypeSpec>& argTypes,
                          const TypeSpec* targetType) = 0;
  virtual bool HasSideEffect() = 0;
  // The body; args hold values of exactly the checked kinds.
  virtual Variant& Call(Variant& result, void* owner, const std::vector<Variant>& args) = 0;
};

// One function family: name (byte-wise, case-sensitive) to function object.
// The registrar runs once, on the first operation that needs the registry.
class FunctionMap {
 public:
  using Registrar = void (*)(FunctionMap&);
  explicit FunctionMap(Registrar registrar = nullptr) : registrar_(registrar) {}
  FunctionMap(const FunctionMap&) = delete;
  FunctionMap& operator=(const FunctionMap&) = delete;

  void Add(const std::string& name, std::unique_ptr<NativeFunction> function);
  // By the name's number (a text given is numbered first: a look-up by
  // text).
  bool Has(NameId id) { return Find(id) != nullptr; }
  bool Has(NameRef name) { return Find(name.Id()) != nullptr; }
  NativeFunction* Find(NameRef name) { return Find(name.Id()); }
  NativeFunction* Find(NameId id) {
    EnsureFilled();
    return byNumber_.Find(id);
  }
  // The object's Check, or a type of kind 0 for an unknown name.
  TypeSpec& Check(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes,
                  const TypeSpec* targetType);
  // False (out untouched) for an unknown name.
  bool HasSideEffect(const std::string& name, bool& out);
  // The object's Call with the call's argument values, or the empty value
  // for an unknown name (found by the call's number).
  Variant& Invoke(Variant& result, void* owner, const CallRecord& call);
  // Names in registry order (byte order).
  std::vector<std::string> Names();
  void EnsureFilled();

 private:
  Registrar registrar_;
  bool filled_ = false;
  std::map<std::string, std::unique_ptr<NativeFunction>> functions_;
  NameIndex<NativeFunction> byNumber_;
};

// A function object built from callables, for families of small functions.
class LambdaFunction : public NativeFunction {
 public:
  using CheckFn = std::function<TypeSpec(const std::vector<TypeSpec>&, const TypeSpec*)>;
  using CallFn = std::function<Variant(void*, const std::vector<Variant>&)>;
  LambdaFunction(CheckFn check, bool sideEffect, CallFn call)
      : check_(std::move(check)), call_(std::move(call)), sideEffect_(sideEffect) {}
  TypeSpec& Check(TypeSpec& result, const std::vector<TypeSpec>& argTypes, const TypeSpec* targetType) override;
  bool HasSideEffect() override { return sideEffect_; }
  Variant& Call(Variant& result, void* owner, const std::vector<Variant>& args) override;

 private:
  CheckFn check_;
  CallFn call_;
  bool sideEffect_;
};

// Exactly the listed kinds, each a plain type of that kind (200 accepts any
// type); the list ends with 0. Throws CException_Operate (empty message).
void CheckArgumentKinds(const std::vector<TypeSpec>& argTypes, int kind, ...);
void CheckArgumentKindList(const std::vector<TypeSpec>& argTypes, std::initializer_list<int> kinds);
// Exactly the listed types by type equality (plain variant accepts any).
void CheckArgumentTypes(const std::vector<TypeSpec>& argTypes, std::initializer_list<TypeSpec> expected);

/*
 * Lets a test compile or evaluate one line of script text against variables, structs and host
 * functions it sets up by hand. The context answers name lookups and the resolver answers calls,
 * while EvalText and Compiles reduce the outcome to a string or bool that is easy to compare. Call
 * records in the resolver accumulate for its lifetime, whereas recorded message boxes are cleared
 * before each EvalText or Compiles run.
 */
#pragma once
// Helpers shared by the expression tests: a variable context, a host
// function resolver, and one-line compile-and-evaluate.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/Error.h"
#include "platform/MessageBox.h"
#include "script/values/CommandValue.h"
#include "script/values/Containers.h"
#include "script/values/Expression.h"
#include "script/values/ExpressionEval.h"
#include "script/values/ScriptEnvironment.h"

// A struct definition: member variables and functions with fixed checks.
class TestStruct : public StructDefinition {
 public:
  const VariableTable& MemberVariables() const override { return members; }
  // An unknown name returns false and leaves result untouched; a known name with wrong arguments
  // throws instead. Types must compare equal, as no conversion is tried.
  bool CheckFunctionCall(TypeSpec& result, const std::string& name,
                         const std::vector<TypeSpec>& argTypes) const override {
    auto it = functions.find(name);
    if (it == functions.end()) return false;
    // Must precede the loop, which indexes the declared list by the call's argument count and
    // would run past its end on a longer call.
    if (argTypes.size() != it->second.second.size()) throw CException_Operate();
    for (size_t i = 0; i < argTypes.size(); ++i) {
      if (argTypes[i] != it->second.second[i]) throw CException_Operate();
    }
    result = it->second.first;
    return true;
  }
  VariableTable members;
  // Maps a name to its return type and parameter types; one entry per name, so no overloads.
  std::map<std::string, std::pair<TypeSpec, std::vector<TypeSpec>>> functions;
};

class TestContext : public SimpleScriptContext {
 public:
  // The pointer refers into the map and stays valid while other structs are added, until its entry
  // is erased.
  StructDefinition* FindStruct(NameRef name) override {
    auto it = structs.find(name.Text());
    return it == structs.end() ? nullptr : &it->second;
  }
  void Declare(const std::string& name, const Variant& value) {
    Set(name, Variable(value.Type(), value));
  }
  void DeclareTyped(const std::string& name, const TypeSpec& type, const Variant& value) {
    Set(name, Variable(type, value));
  }
  // The name must already be declared, because the lookup result is dereferenced directly.
  const Variant& Value(const std::string& name) { return Find(name)->Value(); }
  std::map<std::string, TestStruct> structs;
};

// Host functions: "abs" (hiding the built-in; gives 1000 + x), "hostf"
// (int -> int, no side effect), "hostvoid" (side effect), and methods of
// user classes that add 1 to the member "n" and return it.
class TestResolver : public ScriptNameResolver {
 public:
  bool HasFunction(NameRef name) override {
    return name.Text() == "abs" || name.Text() == "hostf" || name.Text() == "hostvoid";
  }
  TypeSpec& CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) override {
    if (!HasFunction(name)) {
      result = TypeSpec();
      return result;
    }
    if (name == "hostvoid") {
      if (!argTypes.empty()) throw CException_Operate();
      result = TypeSpec(TypeKind::Void);
      return result;
    }
    if (argTypes.size() != 1 || !argTypes[0].IsPlain(TypeKind::Int)) throw CException_Operate();
    result = TypeSpec(TypeKind::Int);
    return result;
  }
  // The return value says whether the name is known; the side effect itself goes to out. For "abs"
  // it returns true with out false.
  bool HasSideEffect(const std::string& name, bool& out) override {
    if (!HasFunction(name)) return false;
    out = name == "hostvoid";
    return true;
  }
  Variant& CallFunction(Variant& result, const CallRecord& call) override {
    ++calls;
    if (call.name == "hostvoid") {
      result = MakeVoidValue();
    } else {
      // Relies on CheckFunction having required exactly one int: abs(-5) gives 995.
      result = MakeIntValue(1000 + call.args[0].IntValue());
    }
    return result;
  }
  // Ignores the method name and arguments. The instance must hold "n": if it is 4, 5 is stored and
  // returned.
  Variant& CallMethod(Variant& result, VariableTable* instance, NameRef className,
                      const CallRecord& call) override {
    lastClass = className.Text();
    Variable* n = instance->Find("n");
    n->Value() = MakeIntValue(n->Value().IntValue() + 1);
    result = MakeIntValue(n->Value().IntValue());
    (void)call;
    return result;
  }
  int calls = 0;
  std::string lastClass;
};

// Compiles text in env; the empty expression when it fails.
inline Expression CompileIn(ScriptEnvironment& env, const std::string& text) {
  Expression e;
  // Failure shows up as a null Root(), which Compiles tests.
  env.CompileExpressionText(e, text, false);
  return e;
}

// The display outcome ("value text", or "COMPILE-FAIL", or the exception class).
inline std::string EvalText(ScriptEnvironment& env, const std::string& text) {
  platform::ClearRecordedBoxes();
  ExpressionEvalOutcome o = EvaluateExpressionForDisplay(env, text);
  switch (o.status) {
    case ExpressionEvalOutcome::kValue: return o.text;
    case ExpressionEvalOutcome::kCompileFail: return "COMPILE-FAIL";
    default: return o.text;
  }
}

inline std::string EvalText(const std::string& text) {
  // A fresh environment per call keeps variables from carrying over between expressions.
  ScriptEnvironment env(nullptr, nullptr);
  return EvalText(env, text);
}

inline bool Compiles(ScriptEnvironment& env, const std::string& text) {
  platform::ClearRecordedBoxes();
  return CompileIn(env, text).Root() != nullptr;
}

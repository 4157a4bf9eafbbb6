#pragma once
// Compiling and evaluating one expression text for display: what the
// developer tool's "eval" prints, so that people and tests can check the
// language quickly.

#include <string>

#include "script/values/ScriptEnvironment.h"

struct ExpressionEvalOutcome {
  enum Status { kValue, kCompileFail, kException } status = kValue;
  // kValue: the value's text form; kCompileFail: the environment's error
  // text (line breaks shown as " / ", a trailing one dropped); kException:
  // the exception's class name.
  std::string text;
};

ExpressionEvalOutcome EvaluateExpressionForDisplay(ScriptEnvironment& env, const std::string& text);

// A variable table that serves as the context of such evaluations (the
// developer tool, tests, benchmarks).
class SimpleScriptContext : public ScriptContext {
 public:
  SimpleScriptContext() : generation_(NewVariableGeneration()) {}
  Variable* FindVariable(const NameRef& name) override { return variables_.Find(name); }
  Variable* FindOuterVariable(const NameRef&) override { return nullptr; }
  StructDefinition* FindStruct(NameRef) override { return nullptr; }
  int OwnerMode() override { return 0; }
  uint64_t VariableGeneration() override { return generation_; }

  // Declares the name or assigns the existing variable in place.
  void Set(const std::string& name, const Variable& variable) { variables_.Set(name, variable); }
  Variable* Find(const std::string& name) { return variables_.Find(name); }
  void Erase(const std::string& name) {
    variables_.Erase(name);
    generation_ = NewVariableGeneration();
  }
  const VariableTable& Variables() const { return variables_; }

 private:
  VariableTable variables_;
  uint64_t generation_;
};

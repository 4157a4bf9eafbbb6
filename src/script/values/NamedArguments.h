#pragma once
// Named call arguments: the compiled form of a command's "(name = expression,
// ...)" list, kept by statement and command nodes and evaluated at run time
// into a command value through the host that runs it.

#include <memory>
#include <string>
#include <vector>

#include "script/values/CommandValue.h"
#include "script/values/Expression.h"

// What evaluating call arguments needs of a script host: one expression
// evaluated in an environment over the host. The script hosts implement it.
class ScriptExpressionHost {
 public:
  virtual ~ScriptExpressionHost() = default;
  // The value of e; an "Internal Error" report when the host cannot run it
  // or the value is absent.
  virtual Variant& EvaluateExpression(Variant& result, const Expression& e) = 0;
};

class NamedArg : public NamedItem {
 public:
  NamedArg(const std::string& name, const ::Expression& expr) : name_(name), expr_(expr) {}
  NamedArg(const NamedArg& other) = default;

  bool IsExpression() const override { return true; }
  const std::string& Name() const override { return name_; }
  const TypeSpec& Type() const override { return expr_.type; }
  // An argument has no literal value: the empty value.
  const Variant& Value() const override;
  const ::Expression* Expression() const override { return &expr_; }

 private:
  std::string name_;
  ::Expression expr_;
};

class CallArgs : public NamedItemList {
 public:
  CallArgs() = default;
  explicit CallArgs(const char* name) : name_(name) {}
  CallArgs(const CallArgs& other);
  CallArgs& operator=(const CallArgs& other);
  // One constant expression per parameter of the command value, in order.
  explicit CallArgs(const CommandValue& value);
  ~CallArgs() override = default;

  const std::string& Name() const override { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  int ParamCount() const override { return static_cast<int>(args_.size()); }
  const NamedArg* ParamAt(int i) const override { return args_[static_cast<size_t>(i)].get(); }

  // Appends (names are not checked for repetition here).
  void AddArg(const std::string& name, const ::Expression& expr);
  void ClearArgs() { args_.clear(); }

  // out := this name with the evaluated arguments in list order.
  void EvaluateInto(CommandValue& out, ScriptExpressionHost& host) const;

 private:
  std::string name_;
  std::vector<std::unique_ptr<NamedArg>> args_;
};

/*
 * Holds a call's arguments as named expressions and turns them into a command value at run time.
 * The list comes from AddArg or from an existing command value, whose parameters become constant
 * expressions; EvaluateInto then runs each expression through the host and appends the result.
 */
#include "script/values/NamedArguments.h"

#include "core/Error.h"
#include "script/values/ExprNodes.h"
#include "script/values/ScriptEnvironment.h"

namespace {
enum : int { kLineAbsentArgument = 501 };
}  // namespace

const Variant& NamedArg::Value() const {
  static const Variant empty;
  return empty;
}

CallArgs::CallArgs(const CallArgs& other) : NamedItemList(), name_(other.name_) {
  args_.reserve(other.args_.size());
  for (const auto& a : other.args_) args_.push_back(std::make_unique<NamedArg>(*a));
}

// Copies first, then swaps, so an exception while copying leaves this list as it was.
CallArgs& CallArgs::operator=(const CallArgs& other) {
  if (this != &other) {
    CallArgs copy(other);
    name_.swap(copy.name_);
    args_.swap(copy.args_);
  }
  return *this;
}

CallArgs::CallArgs(const CommandValue& value) : name_(value.Name()) {
  for (int i = 0; i < value.ParamCount(); ++i) {
    const NamedValue* p = value.ParamAt(i);
    TypeSpec type = p->Value().Type();
    type.SetLvalueMark(false);
    AddArg(p->Name(), ::Expression(type, new ConstantExpr(p->Value())));
  }
}

void CallArgs::AddArg(const std::string& name, const ::Expression& expr) {
  args_.push_back(std::make_unique<NamedArg>(name, expr));
}

// Empties out before evaluating, so an exception partway leaves it without the arguments from the
// failing one on.
void CallArgs::EvaluateInto(CommandValue& out, ScriptExpressionHost& host) const {
  out.SetName(name_);
  out.ClearParams();
  for (const auto& a : args_) {
    Variant value;
    host.EvaluateExpression(value, *a->Expression());
    if (value.Kind() == TypeKind::None) ReportInternalError(kSourceNamedArguments, kLineAbsentArgument);
    out.AddValue(a->Name(), value);
  }
}

/*
 * Compiles one expression text, evaluates it and reduces the outcome to a status and a display
 * string.
 */
#include "script/values/ExpressionEval.h"

#include "core/Error.h"
#include "script/values/Expression.h"

ExpressionEvalOutcome EvaluateExpressionForDisplay(ScriptEnvironment& env, const std::string& text) {
  ExpressionEvalOutcome outcome;
  try {
    Expression e;
    env.CompileExpressionText(e, text, false);
    // No tree means compilation failed without throwing; evaluation is skipped.
    if (e.Root() == nullptr) {
      std::string error = env.LastError();
      while (!error.empty() && error.back() == '\n') error.pop_back();
      // Every trailing break is already gone, so "a\nb\n\n" shows as "a / b".
      std::string shown;
      for (char c : error) {
        if (c == '\n') shown += " / ";
        else shown += c;
      }
      outcome.status = ExpressionEvalOutcome::kCompileFail;
      outcome.text = shown;
      return outcome;
    }
    Variant value;
    env.Evaluate(value, e);
    outcome.status = ExpressionEvalOutcome::kValue;
    if (value.Kind() == TypeKind::None) outcome.text = "(no value)";
    else outcome.text = value.ToString();  // void's text form is "?"
  } catch (const CException& ex) {
    // Covers compilation as well as evaluation; exceptions of unrelated types still reach the
    // caller.
    outcome.status = ExpressionEvalOutcome::kException;
    outcome.text = ex.GetName();
  }
  return outcome;
}

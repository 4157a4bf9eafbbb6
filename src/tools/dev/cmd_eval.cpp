// sorvane-dev eval: compiles one script expression in a default environment
// (the built-in functions, plus any variables given with --var) and prints
// the value's text form, the compile error, or the exception's class name.
#include <cstdio>
#include <string>
#include <vector>

#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "script/values/ExpressionEval.h"
#include "script/values/LiteralParser.h"
#include "tools/dev/DevCommand.h"

namespace {

// Run prints this text to stderr on some usage errors, and the registrar receives it as help. The
// output forms it lists are those of the switch at the end of Run, so the two have to change
// together.
const char kUsage[] =
    "usage: sorvane-dev eval [--var NAME=LITERAL]... '<expression>'\n"
    "\n"
    "Compiles the expression in a default environment (the built-in functions and\n"
    "the variables given with --var, each declared with the type of its literal\n"
    "value, e.g. --var x=5 --var f=1.5 --var s='\"ab\"') and evaluates it.\n"
    "\n"
    "Prints the value's text form (a string in double quotes), or\n"
    "  COMPILE-FAIL: <error>   when the text does not compile (a syntax error\n"
    "                          prints the box's caption and text instead)\n"
    "  <ExceptionClass>        when the evaluation throws (e.g. OperateException).\n"
    "Exit code: 0 for a value, 1 for a failure, 2 for a usage error.\n";

// Expressions, values and boxes are held in code page 932; this turns them into UTF-8 at the
// moment of printing.
std::string ShowText(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

// A recorded box "Sorvane - caption|text" on one line: "caption: first line
// of the text (code)".
std::string OneLineBox(const std::string& record) {
  // For "Sorvane - Error|Bad token\r\nCode: 12" the caption loses its prefix, the first line is
  // "Bad token" and the code is "12", which gives "Error: Bad token (12)". A record without a bar
  // is taken as a caption alone.
  const size_t bar = record.find('|');
  std::string caption = record.substr(0, bar);
  const std::string prefix = "Sorvane - ";
  if (caption.compare(0, prefix.size(), prefix) == 0) caption.erase(0, prefix.size());
  std::string first, code;
  if (bar != std::string::npos) {
    size_t pos = bar + 1;
    // When no line end is left, end is set to the record's size and pos moves one past it, which
    // ends the loop. The last line is thus read even without a line end.
    while (pos <= record.size()) {
      size_t end = record.find('\n', pos);
      if (end == std::string::npos) end = record.size();
      std::string line = record.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // This stays open until a line with text comes, so blank lines at the start are skipped. If
      // several lines start with "Code: ", the last one counts.
      if (first.empty()) first = line;
      if (line.compare(0, 6, "Code: ") == 0) code = line.substr(6);
      pos = end + 1;
    }
  }
  std::string out = caption + ": " + first;
  if (!code.empty()) out += " (" + code + ")";
  return out;
}

// NAME=LITERAL into a variable of the literal's type.
bool DeclareVariable(SimpleScriptContext& context, const std::string& decl) {
  // The split is at the first "=", so a string literal may hold more of them. A missing name is
  // refused.
  const size_t eq = decl.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  const std::string name = platform::Utf8ToCp932(decl.substr(0, eq));
  const std::string literal = platform::Utf8ToCp932(decl.substr(eq + 1));
  static OperatorTable table;
  table.RegisterDefaults();
  FreeFormScanner scanner(literal, false);
  scanner.SetOperatorTable(table);
  Variant value;
  try {
    ParseValueExpression(scanner, value, true, false);
  } catch (const CException&) {
    return false;
  }
  // The literal has to use up the whole text. Without this test a valid value followed by leftover
  // text would be accepted and the rest silently dropped.
  if (!scanner.IsAtEnd()) return false;
  // The variable's declared type is taken from the parsed value, so x=5 and x="5" declare
  // variables of different types.
  TypeSpec type = value.Type();
  context.Set(name, Variable(type, value));
  return true;
}

// Declares the variables while it reads the arguments, then evaluates the one expression and turns
// the outcome into output and an exit code. Since evaluation starts after the loop, a --var may
// also stand behind the expression.
int Run(const std::vector<std::string>& args) {
  SimpleScriptContext context;
  std::string expression;
  bool haveExpression = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--var") {
      // The bounds test comes first, so args[i + 1] is read only when it exists. The index moves
      // past the declaration only after it was accepted.
      if (i + 1 >= args.size() || !DeclareVariable(context, args[i + 1])) {
        std::fprintf(stderr, "sorvane-dev eval: --var needs NAME=LITERAL with a valid literal\n");
        return 2;
      }
      // Any word other than --var is taken as the expression, even one with a leading dash, so "-5
      // + 3" needs no special form.
      ++i;
    } else if (!haveExpression) {
      expression = platform::Utf8ToCp932(args[i]);
      haveExpression = true;
    } else {
      std::fprintf(stderr, "sorvane-dev eval: one expression only\n%s", kUsage);
      return 2;
    }
  }
  if (!haveExpression) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // Cleared after the --var literals are parsed, so the last box looked up below comes from the
  // expression.
  platform::ClearRecordedBoxes();
  ScriptEnvironment env(&context, nullptr);
  const ExpressionEvalOutcome outcome = EvaluateExpressionForDisplay(env, expression);
  switch (outcome.status) {
    case ExpressionEvalOutcome::kValue:
      std::printf("%s\n", ShowText(outcome.text).c_str());
      return 0;
    case ExpressionEvalOutcome::kCompileFail: {
      std::string error = outcome.text;
      const std::vector<std::string> boxes = platform::RecordedBoxes();
      // An error text from the evaluation wins. Only when it is empty, as for a syntax error, is
      // the last recorded box used in its place.
      if (error.empty() && !boxes.empty()) error = OneLineBox(boxes.back());
      std::printf("COMPILE-FAIL: %s\n", ShowText(error).c_str());
      return 1;
    }
    case ExpressionEvalOutcome::kException:
    // An unexpected status is treated like an exception and cannot end as a success. The class
    // name goes to stdout and the box to stderr, so stdout holds just the one line.
    default: {
      const std::vector<std::string> boxes = platform::RecordedBoxes();
      std::printf("%s\n", outcome.text.c_str());
      if (!boxes.empty()) std::fprintf(stderr, "%s\n", ShowText(OneLineBox(boxes.back())).c_str());
      return 1;
    }
  }
}

// Makes Run available as "eval" when the program's static objects are constructed.
const DevCommandRegistrar kRegistrar({"eval", "compile and evaluate one script expression", kUsage, &Run});

}  // namespace

// Statements that move between code units or leave them (call, far_call,
// return, quit, finish), the expression statement operate, and pass and
// unpass, which switch statement markers on and off for a block.

#include <utility>

#include "core/TextScanner.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "script/vm/compiler/Statements.h"

namespace {

[[noreturn]] void Syntax(int line) { ReportCompilerSyntaxError(kSourceCompilerCalls, line); }

bool NextIsSymbol(TextScanner& scanner, const char* symbol) {
  return scanner.PeekIsSymbol(symbol);
}

// "()" after pass and unpass: an argument list that must be empty.
void ExpectEmptyArguments(ScriptCompiler& c, TextScanner& scanner, const char* name) {
  CallArgs args;
  c.ParseArgumentList(scanner, name, args);
  if (args.ParamCount() != 0) Syntax(24);
}

// Keeps a mode for the length of a block and restores the previous one.
class ModeGuard {
 public:
  ModeGuard(ScriptCompiler& c, int mode) : compiler_(c), kept_(c.Mode()) { c.SetMode(mode); }
  ~ModeGuard() { compiler_.SetMode(kept_); }
  ModeGuard(const ModeGuard&) = delete;
  ModeGuard& operator=(const ModeGuard&) = delete;

 private:
  ScriptCompiler& compiler_;
  int kept_;
};

}  // namespace

void CompileCallStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.CloseStatementMarker(block);
  std::string unit;
  if (scanner.ReadToken(unit) != kTokenIdentifier) Syntax(45);
  CallArgs args;
  c.ParseArgumentList(scanner, unit, args);
  c.ExpectSemicolon(scanner);
  // The unit and its parameters are checked once the whole script is read
  // (the unit may be defined further down).
  c.AddCallCheck(args);
  block.AppendInstruction(new CallNode(args));
  c.OpenStatementMarker(block);
}

void CompileFarCallStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.CloseStatementMarker(block);
  Path script;
  c.ParseScriptPath(scanner, script);
  if (scanner.ExpectSymbol(",") != 0) Syntax(60);
  std::string unit;
  if (scanner.ReadToken(unit) != kTokenIdentifier) Syntax(62);
  CallArgs args;
  c.ParseArgumentList(scanner, unit, args);
  c.ExpectSemicolon(scanner);
  block.AppendInstruction(new FarCallNode(args, script));
  c.OpenStatementMarker(block);
}

void CompileReturnStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.CloseStatementMarker(block);
  // Inside a function the declared type decides; an operate block of a
  // motion or method (also function mode) has no declared type and returns
  // from its unit.
  const TypeSpec& declared = c.ReturnType();
  if (c.Mode() == kModeFunction && declared.Kind() != TypeKind::None) {
    if (declared.IsPlain(TypeKind::Void)) {
      c.ExpectSemicolon(scanner);
      block.AppendInstruction(new ReturnNode);
      return;
    }
    if (NextIsSymbol(scanner, ";")) Syntax(82);
    Expression value;
    c.ParseExpression(scanner, value);
    if (!declared.IsPlain(TypeKind::Variant) && !(value.type == declared)) Syntax(85);
    c.ExpectSemicolon(scanner);
    block.AppendInstruction(new ReturnValueNode(std::move(value)));
    return;
  }
  c.ExpectSemicolon(scanner);
  block.AppendScope(ScopeNode::kPopFrame, 0);
  block.AppendInstruction(new ReturnNode);
}

void CompileQuitStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.CloseStatementMarker(block);
  c.ExpectSemicolon(scanner);
  block.AppendInstruction(new QuitNode);
}

void CompileFinishStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.CloseStatementMarker(block);
  c.ExpectSemicolon(scanner);
  block.AppendInstruction(new FinishNode);
}

void CompileOperateStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  if (NextIsSymbol(scanner, "{")) {
    scanner.Skip();
    ModeGuard function(c, kModeFunction);
    c.CompileStatementList(scanner, block);
    return;
  }
  c.CompileExpressionStatement(scanner, block);
}

void CompilePassStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  ExpectEmptyArguments(c, scanner, "pass");
  c.CloseStatementMarker(block);
  {
    ModeGuard motion(c, kModeMotion);
    c.CompileBlock(scanner, block);
  }
  c.OpenStatementMarker(block);
}

void CompileUnpassStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  std::string next;
  if (scanner.Peek(next) == kTokenIdentifier &&
      (next == "if" || next == "while" || next == "for" || next == "do" || next == "switch")) {
    scanner.Skip();
    ModeGuard unpass(c, kModeUnpass);
    StatementHandler handler = FindStatementHandler(next);
    if (handler == nullptr) ReportCompilerInternalError(kSourceCompilerCalls, 134);
    handler(c, scanner, block);
    return;
  }
  ExpectEmptyArguments(c, scanner, "unpass");
  c.CloseStatementMarker(block);
  {
    ModeGuard unpass(c, kModeUnpass);
    c.CompileBlock(scanner, block);
  }
  c.OpenStatementMarker(block);
}

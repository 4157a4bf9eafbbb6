// One statement of a body: a nested block, a keyword of the mode, a local
// declaration, a command (deferred when an argument is not constant) or, in
// function bodies, an expression statement.

#include "core/Error.h"
#include "core/TextScanner.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

[[noreturn]] void Syntax(int line) { ReportCompilerSyntaxError(kSourceCompilerStatements, line); }

bool UsesStatementTables(int mode) { return mode >= kModeMotion && mode <= kModeUnpass; }

}  // namespace

int ScriptCompiler::ParseStatement(TextScanner& scanner, ScriptFunction& block) {
  const ScanPosition start = scanner.GetPosition();
  // The statement's entries are placed on the line of its first token,
  // whatever it is (a word, or the symbol an expression statement begins
  // with) and whatever lines the statement goes on over: a text scanner
  // and a token set tell the same line for it.
  StatementLineScope place(scanner);
  std::string word;
  // Looked at first and taken only where the statement does not begin with
  // it: an expression statement reads its first token from the peek.
  const int kind = scanner.Peek(word);
  if (kind == kScanEnd) return 2;
  if (IsTokenEndOrError(kind)) Syntax(24);
  place.Set(scanner.PeekedLine());
  if (kind == kTokenSymbol) {
    if (word == "}") {
      scanner.Skip();
      return 1;
    }
    if (word == "{") {
      scanner.Skip();
      CompileStatementList(scanner, block);
      return 0;
    }
    if (mode_ != kModeFunction) Syntax(31);
    CompileExpressionStatement(scanner, block);
    CheckUnitSize(block);
    return 0;
  }
  if (kind != kTokenIdentifier) {
    if (mode_ != kModeFunction) Syntax(38);
    CompileExpressionStatement(scanner, block);
    CheckUnitSize(block);
    return 0;
  }
  scanner.Skip();
  if (UsesStatementTables(mode_) && DispatchStatementForMode(mode_, word, scanner, block) == 0) {
    CheckUnitSize(block);
    return 0;
  }
  TypeSpec type;
  ParseType(type, scanner, word, false);
  if (type.Kind() != TypeKind::None) {
    CompileLocalDeclaration(scanner, block, type);
    CheckUnitSize(block);
    return 0;
  }
  if (mode_ == kModeFunction) {
    scanner.SetPosition(start);
    CompileExpressionStatement(scanner, block);
    CheckUnitSize(block);
    return 0;
  }
  CallArgs args;
  bool allConstant = true;
  ParseArgumentList(scanner, word, args, &allConstant);
  ExpectSemicolon(scanner);
  MergeBaseInstruction(args);
  const bool kept = checkOnly_;
  checkOnly_ = !allConstant;
  const int dispatched = DispatchCommandForMode(mode_, args, block);
  checkOnly_ = kept;
  if (dispatched != 0) Syntax(70);
  if (!allConstant) block.AppendInstruction(new DeferredCommandNode(args, CurrentCommandContext(), DeferredMaker()));
  CheckUnitSize(block);
  return 0;
}

void ScriptCompiler::CompileExpressionStatement(TextScanner& scanner, ScriptFunction& block) {
  Expression e;
  ParseExpression(scanner, e);
  ExpectSemicolon(scanner);
  block.AppendInstruction(new OperateNode(std::move(e)));
}

ScriptCompiler* ScriptCompiler::MakeForDeferred(const DeferredCommandNode& node, ScriptContext* context,
                                                ScriptNameResolver* names) {
  const int mode = context != nullptr ? context->OwnerMode() : 500;
  if (node.Maker() != nullptr) return node.Maker()(context, names, mode);
  return new ScriptCompiler(context, names, mode);
}

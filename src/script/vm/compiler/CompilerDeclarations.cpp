// Compile-time expressions, constants, script paths and the declarations of
// locals, members and globals.

#include <utility>

#include "core/Error.h"
#include "core/TextScanner.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

[[noreturn]] void Syntax(int line) { ReportCompilerSyntaxError(kSourceCompilerDeclarations, line); }

}  // namespace

// An expression without a root means nothing was compiled; it is refused here, so callers can rely
// on a root whenever this returns.
Expression& ScriptCompiler::ParseExpression(TextScanner& scanner, Expression& out) {
  ScriptEnvironment& env = environment_;
  env.CompileExpression(out, scanner, false);
  if (out.Root() == nullptr) Syntax(21);
  return out;
}

// The type must be exactly bool, with no conversion from numbers: a condition of type int is
// refused even when its value is 1.
Expression& ScriptCompiler::ParseCondition(TextScanner& scanner, Expression& out) {
  if (scanner.ExpectSymbol("(") != 0) Syntax(26);
  ParseExpression(scanner, out);
  if (!out.type.IsPlain(TypeKind::Bool)) Syntax(28);
  if (scanner.ExpectSymbol(")") != 0) Syntax(29);
  return out;
}

Variant& ScriptCompiler::EvaluateConstant(Variant& out, const Expression& e) {
  ScriptEnvironment& env = environment_;
  Variant value;
  env.Evaluate(value, e);
  out = std::move(value);  // an absent value (kind 0) cannot be copied
  return out;
}

Variant& ScriptCompiler::ParseConstantValue(TextScanner& scanner, Variant& out) {
  // No variable resolver: a name of a variable does not compile here.
  ScriptEnvironment env(nullptr, this);
  Expression e;
  env.CompileExpression(e, scanner, false);
  if (e.Root() == nullptr) Syntax(46);
  // Constness is checked before the evaluation, so Evaluate only sees expressions that need
  // nothing from run time.
  if (!e.IsConstant()) Syntax(47);
  Variant value;
  env.Evaluate(value, e);
  out = std::move(value);
  // A value of kind None is refused, so a caller such as ReadParameterList can test the value's
  // type straight away.
  if (out.Kind() == TypeKind::None) Syntax(51);
  return out;
}

Path& ScriptCompiler::ParseScriptPath(TextScanner& scanner, Path& out) {
  std::string text;
  if (scanner.ReadString(text) != kScanOk) Syntax(57);
  out = Path(CombinePath(baseFolder_, text));
  return out;
}

// Without a "=" the initialiser is left as the caller passed it, so callers pass an empty one and
// test its root. The type is changed in place: for int $a[][] it goes from int to a vector of int,
// then to a vector of that.
void ScriptCompiler::ParseDeclarator(TextScanner& scanner, std::string& name, Expression& initialiser,
                                     TypeSpec& type) {
  if (scanner.ExpectSymbol("$") != 0) Syntax(64);
  if (scanner.ReadIdentifier(name) != kScanOk) Syntax(65);
  ParseArraySuffix(scanner, type);
  if (scanner.PeekIsSymbol("=")) {
    scanner.Skip();
    ParseExpression(scanner, initialiser);
  }
  if (scanner.ExpectSymbol(";") != 0) Syntax(72);
}

void ScriptCompiler::CompileLocalDeclaration(TextScanner& scanner, ScriptFunction& block, const TypeSpec& declared) {
  TypeSpec type = declared;
  std::string name;
  Expression initialiser;
  ParseDeclarator(scanner, name, initialiser, type);
  if (type.IsPlain(TypeKind::Void)) Syntax(80);
  // Only the innermost scope is searched, so a local may hide one of the same name in an outer
  // scope.
  if (variables_.IsDeclaredInInnermostScope(name)) Syntax(81);
  if (initialiser.Root() != nullptr && !IsAssignableType(type, initialiser.type)) Syntax(82);
  // This comes after the initialiser was compiled, so the new variable is not yet declared while
  // its own initialiser is read. It must also stay before the next line, which moves the type
  // away.
  variables_.DeclareDefault(name, type);
  block.AppendInstruction(new DeclarationNode(name, std::move(type), std::move(initialiser)));
}

// Unlike a local, which appends a DeclarationNode to its block, a member gets its value here,
// during compilation, and the table stores the result.
void ScriptCompiler::ParseMemberDeclaration(TextScanner& scanner, VariableTable& table, const TypeSpec& declared) {
  TypeSpec type = declared;
  std::string name;
  Expression initialiser;
  ParseDeclarator(scanner, name, initialiser, type);
  if (type.IsPlain(TypeKind::Void)) Syntax(92);
  if (table.Contains(name)) Syntax(93);
  Variant value;
  if (initialiser.Root() != nullptr) {
    EvaluateConstant(value, initialiser);
    if (!IsAssignableType(type, value.Type())) Syntax(97);
  } else if (type.Kind() == TypeKind::User) {
    // ParseTypeName gives the kind User only to names FindStruct knows, so a missing struct here
    // is an internal error rather than a mistake in the script.
    ScriptStruct* definition = module_ != nullptr ? module_->FindStruct(type.ClassName()) : nullptr;
    if (definition == nullptr) ReportCompilerInternalError(kSourceCompilerDeclarations, 100);
    value.SetInstance(type.ClassName(), definition->Variables());
  } else {
    value = DefaultValueOf(type);
  }
  // The variable is made with the declared type, which need not equal the value's own type:
  // IsAssignableType has only accepted the pair.
  table.Set(name, Variable(type, value));
}

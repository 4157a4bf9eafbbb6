/*
 * Turns script text or tokens into type-checked expressions, evaluates them, and resolves the
 * names they use. Compiling parses a tree, type-checks it against this environment and hands it to
 * an Expression; a failure leaves an empty Expression and its text in lastError_. Evaluation tries
 * an expression's flat code first and walks the tree when that cannot run. Function look-ups ask
 * the host's resolver before the built-in registry, while variables and structs come from the
 * host's context alone.
 */
#include "script/values/ScriptEnvironment.h"

#include <memory>
#include <new>
#include <utility>

#include "core/Error.h"
#include "script/values/Expression.h"
#include "script/values/ExpressionParser.h"
#include "script/values/ScalarCode.h"

namespace {

// Once a memory has handed out a few pieces and its last is nearly used up,
// the next trees go to a new one: a tree that is kept while the others are
// released keeps little memory with it.
constexpr int kNodeMemoryPieces = 4;
constexpr size_t kNodeMemoryNearlyUsedUp = 1024;

// Type-checks a parsed tree; on failure the error text names the tree. The
// tree's nodes were made in memory when there is one.
Expression& FinishCompile(Expression& out, ExprNode* tree, ExprNodeMemory* memory, ScriptEnvironment& env,
                          std::string& lastError) {
  // Owns the tree until the check has passed, so an exception of another type that leaves this
  // function disposes of it too.
  std::unique_ptr<ExprNode, ExprNodeDeleter> root(tree);
  try {
    TypeSpec type = root->TypeCheck(env);
    if (memory != nullptr) {
      out = Expression(std::move(type), root.release(), *memory);
    } else {
      out = Expression(std::move(type), root.release());
    }
  } catch (const CException& e) {
    // The text is built while root still holds the tree, and it replaces what the parser left in
    // lastError.
    lastError = root->ToString() + "\n" + e.Message();
    out = Expression();
  }
  return out;
}

}  // namespace

ScriptEnvironment::~ScriptEnvironment() {
  if (nodeMemory_ != nullptr) {
    nodeMemory_->EndLeafSharing();
    nodeMemory_->DropShare();
  }
}

ExprNodeMemory* ScriptEnvironment::NodeMemory() {
  if (!shareNodes_) return nullptr;
  // Both conditions must hold: with 4 pieces and 1023 bytes left the next tree starts a new
  // memory, with 3 pieces or with 1024 bytes left it stays in the current one.
  if (nodeMemory_ != nullptr && nodeMemory_->PieceCount() >= kNodeMemoryPieces &&
      nodeMemory_->BytesLeftInPiece() < kNodeMemoryNearlyUsedUp) {
    nodeMemory_->EndLeafSharing();
    nodeMemory_->DropShare();
    nodeMemory_ = nullptr;
  }
  if (nodeMemory_ == nullptr) nodeMemory_ = ExprNodeMemory::Create();
  return nodeMemory_;
}

Expression& ScriptEnvironment::CompileExpression(Expression& out, TextScanner& tokens, bool allowSingleQuoted) {
  ExpressionParser parser(allowSingleQuoted);
  // Asked once per tree, before parsing: a second call could switch to a new memory, and
  // FinishCompile must get the one the nodes were made in.
  ExprNodeMemory* memory = NodeMemory();
  ExprNode* tree = memory != nullptr ? parser.Parse(tokens, *memory) : parser.Parse(tokens);
  // Copied on success as well, so the text of an earlier compilation does not linger.
  parser.CopyErrorText(lastError_);
  if (tree == nullptr) {
    out = Expression();
    return out;
  }
  return FinishCompile(out, tree, memory, *this, lastError_);
}

Expression& ScriptEnvironment::CompileExpressionText(Expression& out, const std::string& text,
                                                     bool allowSingleQuoted) {
  ExpressionParser parser(allowSingleQuoted);
  // Parsed without node memory even in an environment that shares nodes, hence the plain delete
  // below and the null memory given to FinishCompile.
  ExprNode* tree = parser.ParseText(text);
  parser.CopyErrorText(lastError_);
  if (tree == nullptr) {
    out = Expression();
    return out;
  }
  // The parser can return a tree although it stopped before the end of the text; such a tree is
  // discarded, since the whole text must be one expression.
  if (parser.ErrorCode() == ExpressionParser::kStoppedEarly) {
    delete tree;
    lastError_ += "\n" + text;
    out = Expression();
    return out;
  }
  return FinishCompile(out, tree, nullptr, *this, lastError_);
}

namespace {
// Report site of this file (source file kSourceScriptEnvironment): ours.
constexpr int kLineOutOfMemory = 501;
}  // namespace

EvalResult& ScriptEnvironment::EvaluateResult(EvalResult& out, const ExprHandle& e) {
  if (e.Root() == nullptr) throw CException_Operate();
  ScalarValue v;
  if (RunFlatCode(e, v)) {
    if (v.kind == TypeKind::Int) out.SetInt(v.i);
    else if (v.kind == TypeKind::Float) out.SetNumber(v.d);
    else out.SetBool(v.i != 0);
    return out;
  }
  try {
    e.Root()->Evaluate(out, *this);
  } catch (const std::bad_alloc&) {
    ReportFatalError(kSourceScriptEnvironment, kLineOutOfMemory, 0, "Script Error",
                     "スクリプト処理中に不正な処理を行いました\nメモリが足りません");
  }
  return out;
}

bool ScriptEnvironment::RunFlatCode(const ExprHandle& e, ScalarValue& out) {
  // Run is reached only after Prepare has succeeded. On false the callers ignore out and evaluate
  // the tree instead.
  ScalarCode* code = e.FlatCode(*this);
  return code != nullptr && code->Prepare(*this) && code->Run(0, out);
}

Variant& ScriptEnvironment::Evaluate(Variant& out, const ExprHandle& e) {
  ScalarValue v;
  // A null root skips the flat code and falls through to EvaluateResult, which throws for it.
  if (e.Root() != nullptr && RunFlatCode(e, v)) {
    // What the evaluation result's MoveValueTo would store.
    if (v.kind == TypeKind::Int) out.SetInt(v.i);
    else if (v.kind == TypeKind::Float) out.SetNumber(v.d);
    else out.SetBool(v.i != 0);
    return out;
  }
  EvalResult r;
  EvaluateResult(r, e);
  r.MoveValueTo(out);
  return out;
}

Variant& ScriptEnvironment::CallMethod(Variant& result, VariableTable* instance, NameRef className,
                                       const CallRecord& call) {
  // Methods have no built-in fallback, so a call without a resolver is an error.
  if (functionResolver_ == nullptr) throw CException_Operate();
  return functionResolver_->CallMethod(result, instance, className, call);
}

Variant& ScriptEnvironment::CallFunction(Variant& result, const CallRecord& call) {
  const NameRef name(call.name, call.Id());
  // A host function hides a built-in of the same name.
  if (functionResolver_ != nullptr && functionResolver_->HasFunction(name)) {
    return functionResolver_->CallFunction(result, call);
  }
  NativeFunction* f = BuiltinFunctionRegistry().Find(name.Id());
  if (f == nullptr) throw CException_Operate();
  return f->Call(result, this, call.args);
}

TypeSpec& ScriptEnvironment::CheckFunction(TypeSpec& result, const std::string& name,
                                           const std::vector<TypeSpec>& argTypes) {
  if (functionResolver_ != nullptr) {
    TypeSpec t;
    functionResolver_->CheckFunction(t, name, argTypes);
    // Kind None means the host does not know the name, and the built-ins are asked next. If the
    // host knows it but the arguments do not fit, its exception ends the check here. The caller's
    // result is written only on success.
    if (t.Kind() != TypeKind::None) {
      result = t;
      return result;
    }
  }
  TypeSpec t;
  BuiltinFunctionRegistry().Check(t, name, argTypes, nullptr);
  if (t.Kind() == TypeKind::None) throw CException_Operate();
  result = t;
  return result;
}

bool ScriptEnvironment::HasSideEffect(const std::string& name, bool& out) {
  if (functionResolver_ != nullptr && functionResolver_->HasFunction(name)) {
    return functionResolver_->HasSideEffect(name, out);
  }
  return BuiltinFunctionRegistry().HasSideEffect(name, out);
}

Variable* ScriptEnvironment::FindVariable(const NameRef& name) {
  return variableResolver_ != nullptr ? variableResolver_->FindVariable(name) : nullptr;
}

StructDefinition* ScriptEnvironment::FindStruct(NameRef name) {
  return variableResolver_ != nullptr ? variableResolver_->FindStruct(name) : nullptr;
}

Variant ScriptEnvironment::DeclaredValueOf(const TypeSpec& type) {
  if (type.Kind() == TypeKind::User) {
    // A user type unknown to the context falls through to the type's plain default.
    if (StructDefinition* definition = FindStruct(type.ClassNameKey())) {
      Variant value;
      value.SetInstance(type.ClassNameKey(), definition->MemberVariables());
      return value;
    }
  }
  return DefaultValueOf(type);
}


uint64_t NewVariableGeneration() {
  static uint64_t next = 0;
  // Incremented before it is returned, so the first number is 1 and 0 stays free to mean that
  // nothing may be remembered.
  return ++next;
}

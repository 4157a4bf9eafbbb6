#pragma once
// The environment an expression is compiled and evaluated in: it connects
// the expression to its host's variables, user types and functions, with the
// built-in functions behind the host's own.

#include <cstdint>
#include <string>
#include <vector>

#include "script/values/NameIds.h"
#include "script/values/NativeFunction.h"
#include "script/values/Variables.h"

class EvalResult;
class ExprHandle;
class ScriptFunction;
class Expression;
class ExprNodeMemory;
struct ScalarValue;
class TextScanner;

// What the expression checker needs of a user struct or class definition.
// The program modules implement it for their struct and class scopes.
class StructDefinition {
 public:
  virtual ~StructDefinition() = default;
  // The member variables with their declared types.
  virtual const VariableTable& MemberVariables() const = 0;
  // The result type of a call of the scope's function of that name (not a
  // motion or method) with arguments of these types. False when the scope
  // has no such function; throws CException_Operate when the arguments do
  // not fit.
  virtual bool CheckFunctionCall(TypeSpec& result, const std::string& name,
                                 const std::vector<TypeSpec>& argTypes) const = 0;
};

// Variables and user types of a script's host (the compiler, every host).
class ScriptContext {
 public:
  virtual ~ScriptContext() = default;
  virtual Variable* FindVariable(const NameRef& name) = 0;
  // The look-up in the host's owner (used by the compiler).
  virtual Variable* FindOuterVariable(const NameRef& name) = 0;
  // By the name's number (a text given is numbered first: a look-up by
  // text).
  virtual StructDefinition* FindStruct(NameRef name) = 0;
  virtual int OwnerMode() = 0;
  // Lets expressions remember where a variable was found. 0 (the default)
  // means FindVariable may answer differently at any time and nothing is
  // remembered. Otherwise a number, unique among all contexts of the
  // process (NewVariableGeneration), that the context replaces whenever any
  // name could come to mean another variable object (a variable removed,
  // a scope pushed or popped, a name shadowed); while it is unchanged every
  // Variable it gave out stays where it is.
  virtual uint64_t VariableGeneration() { return 0; }
};

// A new number for ScriptContext::VariableGeneration (never 0, never reused).
uint64_t NewVariableGeneration();

// Function names of a script's host.
class ScriptNameResolver {
 public:
  virtual ~ScriptNameResolver() = default;
  // The look-ups of code that runs take the name's number (NameRef), and
  // so do the tables behind them; a text given here is numbered first (a
  // look-up by text).
  virtual bool HasFunction(NameRef name) = 0;
  // Kind 0 for a name the resolver does not know; throws CException_Operate
  // when it knows the name and the arguments do not fit.
  virtual TypeSpec& CheckFunction(TypeSpec& result, const std::string& name,
                                  const std::vector<TypeSpec>& argTypes) = 0;
  // Whether the name is known; out gets the side-effect flag when it is.
  virtual bool HasSideEffect(const std::string& name, bool& out) = 0;
  // The function of the call's name (CallRecord::Id).
  virtual Variant& CallFunction(Variant& result, const CallRecord& call) = 0;
  virtual Variant& CallMethod(Variant& result, VariableTable* instance, NameRef className,
                              const CallRecord& call) = 0;
  // The script function that CallFunction runs for that name
  // (ScriptFunction::Call), and the environment of the host that runs it
  // (this one's, or its owner's), where every name outside the call's own
  // frame means what it means outside that host's current frame; null when
  // a call of the name does anything else, or the host cannot tell. Flat
  // code runs only such functions itself (ScalarCalls); it asks again
  // whenever a name may have come to mean something else.
  virtual const ScriptFunction* FindScriptFunction(NameRef name, ScriptEnvironment*& host) {
    (void)name;
    host = nullptr;
    return nullptr;
  }
  // The same for CallMethod of the function of that name of the struct
  // class on an instance: the call's own frame sees the instance's members
  // first, then what the host's current frame sees outside it; null also
  // while the host runs a struct's function itself (whose instance the
  // current frame sees).
  virtual const ScriptFunction* FindStructFunction(NameRef className, NameRef name, ScriptEnvironment*& host) {
    (void)className, (void)name;
    host = nullptr;
    return nullptr;
  }
};

class ScriptEnvironment {
 public:
  // How the nodes of the trees compiled here are made: one by one, or in
  // memory shared by these trees (ExprNodeMemory), for an environment whose
  // trees live and die together, such as a compilation's.
  enum NodeAllocation : int { kNodesOneByOne, kNodesShared };

  // Either may be null; with both null only the built-ins are reachable.
  ScriptEnvironment(ScriptContext* variables, ScriptNameResolver* functions,
                    NodeAllocation nodes = kNodesOneByOne)
      : shareNodes_(nodes == kNodesShared), functionResolver_(functions), variableResolver_(variables) {}
  ScriptEnvironment(const ScriptEnvironment&) = delete;
  ScriptEnvironment& operator=(const ScriptEnvironment&) = delete;
  virtual ~ScriptEnvironment();

  // One expression from a token source (left at the first token after it).
  Expression& CompileExpression(Expression& out, TextScanner& tokens, bool allowSingleQuoted);
  // A text that must hold exactly one expression.
  Expression& CompileExpressionText(Expression& out, const std::string& text, bool allowSingleQuoted);
  const std::string& LastError() const { return lastError_; }
  Variant& Evaluate(Variant& out, const ExprHandle& e);
  // The expression's root into a result record. Both are where the engine
  // enters a script's computation: memory that runs out inside it
  // (std::bad_alloc) ends with the "Script Error" box, not an abort.
  EvalResult& EvaluateResult(EvalResult& out, const ExprHandle& e);

  virtual Variant& CallMethod(Variant& result, VariableTable* instance, NameRef className, const CallRecord& call);
  virtual Variant& CallFunction(Variant& result, const CallRecord& call);
  virtual TypeSpec& CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes);
  virtual bool HasSideEffect(const std::string& name, bool& out);
  virtual Variable* FindVariable(const NameRef& name);
  virtual StructDefinition* FindStruct(NameRef name);
  // What a declaration of the type holds here: for a user struct or class
  // known to the environment a new instance with the definition's members
  // and their defaults, else the type's default (DefaultValueOf).
  Variant DeclaredValueOf(const TypeSpec& type);
  // The variable context's generation (see ScriptContext), or 0 when
  // variable look-ups are not to be remembered.
  uint64_t VariableGeneration() {
    return cacheVariables_ && variableResolver_ != nullptr ? variableResolver_->VariableGeneration() : 0;
  }

  ScriptNameResolver* FunctionResolver() const { return functionResolver_; }
  ScriptContext* VariableResolver() const { return variableResolver_; }

 protected:
  // An environment that answers FindVariable itself calls this in its
  // constructor, so that expressions never bypass it.
  void DisableVariableCache() { cacheVariables_ = false; }

 private:
  // The node memory for the next tree (null when nodes are made one by one).
  ExprNodeMemory* NodeMemory();
  // The value of the expression by its flat code (ExprHandle::FlatCode);
  // false when it has none or the code cannot run now.
  bool RunFlatCode(const ExprHandle& e, ScalarValue& out);

  bool cacheVariables_ = true;
  bool shareNodes_;
  // The memory trees are being made in (this environment's share of it).
  ExprNodeMemory* nodeMemory_ = nullptr;
  ScriptNameResolver* functionResolver_;
  ScriptContext* variableResolver_;
  std::string lastError_;
};

// The 64 built-in functions (filled on first use by RegisterBuiltinFunctions).
FunctionMap& BuiltinFunctionRegistry();
void RegisterBuiltinFunctions(FunctionMap& registry);

// Source-file ids of the reports made from the expression code.
enum : int {
  kSourceScriptEnvironment = 20117,
  kSourceBuiltinFunctions = 20118,
  kSourceLiteralParser = 20119,
  kSourceExpressionParser = 20126,
  kSourceNamedArguments = 20129,
};

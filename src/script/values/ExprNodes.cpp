/*
 * Gives the expression nodes of a script their behaviour: they print themselves as text, check
 * their types against a ScriptEnvironment, and compute their value into an EvalResult. TypeCheck
 * works bottom-up through the ...ResultType rules and an lvalue mark that says whether a type
 * belongs to a place that can be stored to. Unary, binary and variable-assignment nodes first try
 * a scalar pass, which carries ints, floats and bools in a ScalarValue and returns false to
 * decline; the general path then evaluates the operands afresh as EvalResults and uses the Op
 * functions. Results may be references into variables, vectors or instances, so they are rechecked
 * once other script code has run. Nodes remember lookups, mostly tied to the environment's
 * VariableGeneration, and Evaluate writes these memories without locking although it is const, so
 * one tree must not be evaluated by two threads at once.
 */
#include "script/values/ExprNodes.h"

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "script/values/CommandValue.h"
#include "script/values/Containers.h"
#include "script/values/Operators.h"
#include "script/values/ScalarCode.h"
#include "script/values/ScriptEnvironment.h"

namespace {

[[noreturn]] void Refuse() { throw CException_Operate(); }
// Operand types that break an operator's rule throw a different exception class from a malformed
// node or a failed lookup, so a handler can tell the two apart.
[[noreturn]] void RefuseOperands() { throw CException_Variant(); }
[[noreturn]] void RefuseZeroDivisor() { throw CException_Operate(kCauseDivisionByZero); }
[[noreturn]] void RefuseIndex() { throw CException_Operate(kCauseIndexOutOfRange); }

// Percent counts as numeric for the type rules, but the scalar paths below handle just Int, Float
// and Bool; percent arithmetic goes through the Op functions.
bool IsNumericKind(int32_t k) { return k == TypeKind::Int || k == TypeKind::Float || k == TypeKind::Percent; }


// Joins text pieces (appending, which also keeps g++ 12's -Wrestrict quiet
// about "literal" + temporary string).
std::string Cat(std::initializer_list<std::string_view> parts) {
  // The lengths are summed first so that the appends fit in one allocation. The views may point
  // into temporary strings made inside the caller's braces: those live until the full call
  // expression ends, and out is complete by then.
  size_t n = 0;
  for (std::string_view p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (std::string_view p : parts) out.append(p.data(), p.size());
  return out;
}

// A missing node leaves an empty text but keeps its comma, so the positions stay countable: a,
// null, b gives "a,,b". An empty list gives an empty string.
std::string JoinTexts(const std::vector<ExprPtr>& nodes) {
  std::string out;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i != 0) out += ",";
    if (nodes[i]) out += nodes[i]->ToString();
  }
  return out;
}

// The codes start at 1, hence the shift by one: code 5 reads tokens[4], "==". The order of this
// table must match the switches in CheckTypes, EvaluateFast, CombineScalars and Apply. Any other
// code gives null, which ToString turns into an empty text.
const char* BinaryToken(int code) {
  static const char* const tokens[] = {"+", "-", "*", "/", "==", "!=", ">", "<", ">=", "<=", "||", "&&"};
  return (code >= 1 && code <= 12) ? tokens[code - 1] : nullptr;
}

// Numbered separately from the binary operators: 4 is "*=" here but "/" in BinaryToken.
// StoreScalar, EvaluateGeneral and AssignmentExpr::TypeCheck switch on the same numbers.
const char* AssignToken(int code) {
  static const char* const tokens[] = {"=", "+=", "-=", "*=", "/="};
  return (code >= 1 && code <= 5) ? tokens[code - 1] : nullptr;
}

// Two's-complement arithmetic, inline for the fast paths (the same results
// as the value operators' helpers).
inline int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Signed overflow is undefined in C++, so the work is done on unsigned values, which wrap: the
// smallest int minus 1 gives 2147483647.
inline int32_t Sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// Keeps the low 32 bits of the product: 65536 * 65536 gives 0.
inline int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// Subtracting from an unsigned zero keeps the smallest int defined: its negation wraps back to
// itself, where a plain minus would overflow.
inline int32_t Neg32(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// The divisor is not 0; the smallest int divided by -1 stays itself.
inline int32_t Div32(int32_t a, int32_t b) { return b == -1 ? Neg32(a) : a / b; }

// Looks at the value's own kind, so it serves before a division as well as for a constant divisor
// at check time. Negative zero compares equal to 0.0 and counts as zero. Kinds that are not
// numeric answer false and are left to the operator or the type rules.
bool IsZeroDivisor(const Variant& v) {
  switch (v.Kind()) {
    case TypeKind::Int: return v.IntValue() == 0;
    case TypeKind::Float:
    case TypeKind::Percent: return v.NumberValue() == 0.0;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Operator rules

TypeSpec AdditionResultType(const TypeSpec& left, const TypeSpec& right) {
  // No conversion between kinds takes place: an Int plus a Float is refused, as is a String plus
  // an Int. Equal types are required first, so looking at the left kind alone is enough
  // afterwards.
  if (left != right) RefuseOperands();
  const int32_t k = left.Kind();
  if (!IsNumericKind(k) && k != TypeKind::String) RefuseOperands();
  // The result keeps the operands' full type but is a computed value, not a place, so the mark is
  // cleared. Otherwise something like (a+b)=c could pass the check for an assignment target.
  TypeSpec t = left;
  t.SetLvalueMark(false);
  return t;
}

// Same rule as addition without String, which can be joined but not subtracted, multiplied or
// divided.
TypeSpec ArithmeticResultType(const TypeSpec& left, const TypeSpec& right) {
  if (left != right || !IsNumericKind(left.Kind())) RefuseOperands();
  TypeSpec t = left;
  t.SetLvalueMark(false);
  return t;
}

// Wider than the ordering rule: bools, colors, strings and commands can be compared for equality
// though not ordered. Containers and user class instances fall to the default and are refused even
// when both types agree.
TypeSpec EqualityResultType(const TypeSpec& left, const TypeSpec& right) {
  if (left != right) RefuseOperands();
  switch (left.Kind()) {
    case TypeKind::Bool:
    case TypeKind::Int:
    case TypeKind::Float:
    case TypeKind::Percent:
    case TypeKind::Color:
    case TypeKind::String:
    case TypeKind::Command: return TypeSpec(TypeKind::Bool);
    default: RefuseOperands();
  }
}

TypeSpec OrderingResultType(const TypeSpec& left, const TypeSpec& right) {
  if (left != right || !IsNumericKind(left.Kind())) RefuseOperands();
  return TypeSpec(TypeKind::Bool);
}

TypeSpec LogicalResultType(const TypeSpec& left, const TypeSpec& right) {
  if (left != right || left.Kind() != TypeKind::Bool) RefuseOperands();
  return TypeSpec(TypeKind::Bool);
}

TypeSpec NotResultType(const TypeSpec& operand) {
  if (operand.Kind() != TypeKind::Bool) RefuseOperands();
  return TypeSpec(TypeKind::Bool);
}

TypeSpec NumericUnaryResultType(const TypeSpec& operand) {
  if (!IsNumericKind(operand.Kind())) RefuseOperands();
  TypeSpec t = operand;
  t.SetLvalueMark(false);
  return t;
}

// Unlike the operators, assignment does not ask for equal types: IsAssignableType decides. The
// None and Void refusals come first, so a target without a usable type or a source without a value
// is refused whatever that function would say. The result is the target's type, not the source's.
TypeSpec AssignmentResultType(const TypeSpec& target, const TypeSpec& source) {
  const int32_t k = target.Kind();
  if (k == TypeKind::None || k == TypeKind::Void) RefuseOperands();
  if (source.Kind() == TypeKind::None) RefuseOperands();
  // A user class or struct target takes an instance of the same class (the
  // run-time store replaces the instance's variables).
  if (!IsAssignableType(target, source)) RefuseOperands();
  TypeSpec t = target;
  t.SetLvalueMark(false);
  return t;
}

// ---------------------------------------------------------------------------
// ConstantExpr

std::string ConstantExpr::ToString() const { return value_.ToString(); }

// A literal is not a place to store to, so its type leaves here unmarked and an assignment to it
// fails the type check.
TypeSpec ConstantExpr::TypeCheck(ScriptEnvironment&) const {
  TypeSpec t = value_.Type();
  t.SetLvalueMark(false);
  return t;
}

// The three scalar kinds are written straight into the result; other kinds go in as a copy, so
// what is done to the result leaves the node's own value as it was for the next evaluation.
EvalResult& ConstantExpr::Evaluate(EvalResult& result, ScriptEnvironment&) const {
  switch (value_.Kind()) {
    case TypeKind::Int: result.SetInt(value_.IntValue()); break;
    case TypeKind::Float: result.SetNumber(value_.NumberValue()); break;
    case TypeKind::Bool: result.SetBool(value_.BoolValue()); break;
    default: result.SetValue(Variant(value_)); break;
  }
  return result;
}

// Reads the value without an environment, since a constant depends on nothing outside the node.
// False means the kind has no scalar form, and out is then untouched.
inline bool ConstantExpr::FetchScalar(ScalarValue& out) const {
  switch (value_.Kind()) {
    case TypeKind::Int: out.kind = TypeKind::Int; out.i = value_.IntValue(); return true;
    case TypeKind::Float: out.kind = TypeKind::Float; out.d = value_.NumberValue(); return true;
    case TypeKind::Bool: out.kind = TypeKind::Bool; out.i = value_.BoolByte(); return true;
    default: return false;
  }
}

bool ConstantExpr::EvaluateScalar(ScalarValue& out, ScriptEnvironment&, uint64_t) const {
  return FetchScalar(out);
}

// ---------------------------------------------------------------------------
// VariableExpr

TypeSpec VariableExpr::TypeCheck(ScriptEnvironment& env) const {
  Variable* v = env.FindVariable(Ref());
  if (v == nullptr) Refuse();
  TypeSpec t = v->Type();
  t.SetLvalueMark(true);
  return t;
}

// Looks the variable up by name at most once per generation. A generation of 0 means that nothing
// may be remembered: it can be stored below but is refused by this test, so the lookup runs again.
// The remembered pointer is good just as long as the environment changes its generation whenever a
// name could lead to another variable or a variable could go away.
[[gnu::always_inline]] inline Variable* VariableExpr::Find(ScriptEnvironment& env, uint64_t generation) const {
  if (generation != 0 && generation == cachedGeneration_) return cached_;
  Variable* v = env.FindVariable(Ref());
  // A failed lookup is not remembered, so a variable declared later is found even if the
  // generation stays the same.
  if (v != nullptr) {
    cachedGeneration_ = generation;
    cached_ = v;
  }
  return v;
}

// Goes by the kind of the stored value, not by the declared type, which may be wider. A missing
// variable gives false instead of throwing: the caller then takes the general path, where Evaluate
// refuses it.
[[gnu::always_inline]] inline bool VariableExpr::FetchScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const {
  Variable* v = Find(env, generation);
  if (v == nullptr) return false;
  const Variant& value = v->Value();
  switch (value.Kind()) {
    case TypeKind::Int: out.kind = TypeKind::Int; out.i = value.IntValue(); return true;
    case TypeKind::Float: out.kind = TypeKind::Float; out.d = value.NumberValue(); return true;
    case TypeKind::Bool: out.kind = TypeKind::Bool; out.i = value.BoolByte(); return true;
    default: return false;
  }
}

bool VariableExpr::EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const {
  return FetchScalar(out, env, generation);
}

// Gives a reference to the variable's storage together with its declared type, and copies nothing.
// Assignments, increments, members and method calls rely on this to reach the stored value itself.
EvalResult& VariableExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  Variable* v = Find(env, env.VariableGeneration());
  if (v == nullptr) Refuse();
  result.SetReference(v->Type(), &v->Value());
  return result;
}

// ---------------------------------------------------------------------------
// IndexExpr

IndexExpr::IndexExpr(ExprNode* base, ExprNode* index) : base_(base), index_(index) {
  // base_ and index_ own the nodes they are given; NoteChild is handed the same raw pointers and
  // takes no ownership from them here.
  NoteChild(base);
  NoteChild(index);
}

std::string IndexExpr::ToString() const {
  return (base_ ? base_->ToString() : std::string()) + "[" + (index_ ? index_->ToString() : std::string()) + "]";
}

// The index must be a plain Int and the base a Vector with a known element type. The element takes
// its mark from the base: v[0] can be assigned when v is a variable, while an element of an
// unmarked base, such as a method call's result, cannot.
TypeSpec IndexExpr::TypeCheck(ScriptEnvironment& env) const {
  if (!base_ || !index_) Refuse();
  const TypeSpec base = base_->TypeCheck(env);
  const TypeSpec index = index_->TypeCheck(env);
  if (!index.IsPlain(TypeKind::Int)) Refuse();
  if (base.Kind() != TypeKind::Vector || base.SubTypeCount() < 1) Refuse();
  TypeSpec t = base.SubType(0);
  t.SetLvalueMark(base.HasLvalueMark());
  return t;
}

bool IndexExpr::HasSideEffect(ScriptEnvironment& env) const {
  return (base_ && base_->HasSideEffect(env)) || (index_ && index_->HasSideEffect(env));
}

// The index is evaluated before the base. Code run by the index may grow or replace the vector, so
// the vector is looked up afterwards and the element pointer is taken last.
EvalResult& IndexExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  if (!base_ || !index_) Refuse();
  EvalResult indexResult;
  index_->Evaluate(indexResult, env);
  if (indexResult.ScalarKind() != TypeKind::Int) Refuse();
  const int32_t index = indexResult.IntOrBool();
  EvalResult baseResult;
  base_->Evaluate(baseResult, env);
  const Variant& base = baseResult.Value();
  ScriptVector* vector = base.Vector();
  if (vector == nullptr) Refuse();
  Variant* element = vector->At(index);
  if (element == nullptr) RefuseIndex();
  // An element of a stored vector is handed out as a guarded reference: the token, the vector and
  // the index go with it so that a later Recheck can deal with changes to the vector. An element
  // of a temporary vector must be copied, because the vector belongs to baseResult and goes away
  // when this method returns.
  if (baseResult.IsReference()) {
    // Stands in as the element type when the base's type names none. It is static, and the other
    // choice belongs to baseResult's type, so neither is a temporary of this expression.
    static const TypeSpec kVariantType(TypeKind::Variant);
    const TypeSpec& declared = baseResult.Type();
    result.SetGuardedReference(declared.SubTypeCount() > 0 ? declared.SubType(0) : kVariantType, element,
                               vector->ElementsToken(), vector, index);
  } else {
    result.SetValue(Variant(*element));
  }
  return result;
}

// ---------------------------------------------------------------------------
// CallExpr

void CallExpr::AddArgument(ExprNode* node) {
  NoteChild(node);
  args_.emplace_back(node);
}

std::string CallExpr::ToString() const { return name_ + "(" + JoinTexts(args_) + ")"; }

// Arguments are checked as values: their marks are cleared so that a variable and a literal of the
// same type look alike to CheckFunction. That call fills in the result type from the name and the
// argument types.
TypeSpec CallExpr::TypeCheck(ScriptEnvironment& env) const {
  if (name_.empty()) Refuse();
  std::vector<TypeSpec> types;
  types.reserve(args_.size());
  for (const ExprPtr& a : args_) {
    if (!a) Refuse();
    TypeSpec t = a->TypeCheck(env);
    t.SetLvalueMark(false);
    types.push_back(std::move(t));
  }
  TypeSpec result;
  env.CheckFunction(result, name_, types);
  return result;
}

// The arguments are asked first and one with a side effect settles the answer. Otherwise the
// environment decides by the function's name; flag starts as false, so a name for which it sets
// nothing counts as free of side effects.
bool CallExpr::HasSideEffect(ScriptEnvironment& env) const {
  for (const ExprPtr& a : args_) {
    if (a && a->HasSideEffect(env)) return true;
  }
  bool flag = false;
  env.HasSideEffect(name_, flag);
  return flag;
}

// Lends the node's own call record so that repeated calls reuse its argument buffer. The record
// can be lent once at a time: when a script function reaches the same call node again through
// recursion, the outer call is still using its arguments, so the inner one gets a record of its
// own.
ReusedCall::Lease::Lease(ReusedCall& owner, const std::string& name, NameId id) {
  if (!owner.busy_) {
    owner.busy_ = true;
    owner_ = &owner;
    record_ = &owner.record_;
    // A node's name never changes: set at its first call.
    if (record_->id == 0) {
      record_->name = name;
      record_->id = id;
    }
  } else {
    // A null owner_ marks the private record. The destructor then leaves the shared record and its
    // busy flag alone, as they belong to an outer call still in progress; fresh_ frees the private
    // record.
    owner_ = nullptr;
    fresh_ = std::make_unique<CallRecord>();
    fresh_->name = name;
    fresh_->id = id;
    record_ = fresh_.get();
  }
}

ReusedCall::Lease::~Lease() {
  if (owner_ != nullptr) {
    // The values go now, as a record made for the call would have let them
    // go; the buffer stays.
    owner_->record_.args.clear();
    owner_->busy_ = false;
  }
}

namespace {

// Evaluates a call's arguments into args (emptied first), in order; false
// when one has no value (the call then gives the empty value).
bool EvaluateArguments(const std::vector<ExprPtr>& nodes, std::vector<Variant>& args, ScriptEnvironment& env) {
  // The buffer may be a reused one, so it is emptied before filling. A missing argument node
  // throws, while an argument without a value stops the loop: the arguments after it are not
  // evaluated, and the caller skips the call.
  args.clear();
  args.reserve(nodes.size());
  for (const ExprPtr& a : nodes) {
    if (!a) Refuse();
    EvalResult r;
    a->Evaluate(r, env);
    if (r.Value().Kind() == TypeKind::None) return false;
    // The value is moved or copied into args here, so args holds Variants of its own rather than
    // the reference that evaluating a variable gives.
    args.push_back(r.TakeValue());
  }
  return true;
}

}  // namespace

namespace {

// A call's value by its flat code, made at the call's second evaluation
// (one evaluated once, as most are, is not worth the work); uses reaching
// 0xFF: none can be made.
bool CallValue(const ExprNode* call, ScalarCode*& flat, uint8_t& uses, ScalarValue& out, ScriptEnvironment& env,
               uint64_t generation) {
  // flat and uses are members of the calling node, passed by reference so that function and method
  // calls share this code. Once flat is set it stays for the node's lifetime and uses no longer
  // changes.
  if (flat == nullptr) {
    // With uses at 0 the first evaluation raises it to 1 and declines; the second raises it to 2
    // and goes on to make the code. A generation of 0 returns before the count, so such
    // evaluations do not bring the making any nearer.
    if (generation == 0 || uses == 0xFF || ++uses < 2) return false;
    flat = ScalarCode::MakeCallValue(call, env);
    if (flat == nullptr) {
      // Records the failure for good. Without it uses would stay at 2, and each later evaluation
      // would try to make the code again.
      uses = 0xFF;
      return false;
    }
  }
  return flat->RunCallValue(env, out);
}

}  // namespace

// flat_ is a raw owning pointer, made by CallValue on this node's behalf; it is null if the call
// never got that far, and deleting null does nothing.
CallExpr::~CallExpr() { delete flat_; }

bool CallExpr::EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const {
  return CallValue(this, flat_, flatUses_, out, env, generation);
}

// Calls by name: the arguments first, then a function of the environment's resolver if it has one
// of that name, else a built-in. The lease covers the evaluation of the arguments as well as the
// call, so a nested run of this same node cannot overwrite call.args. An argument without a value
// makes the whole call give the empty value.
EvalResult& CallExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  ReusedCall::Lease lease(call_, name_, id_);
  CallRecord& call = lease.Record();
  if (!EvaluateArguments(args_, call.args, env)) {
    result.SetValue(Variant());
    return result;
  }
  Variant value;
  // The arguments may have called code that changed what names mean: the
  // generation is read after them.
  const uint64_t generation = env.VariableGeneration();
  // The shortcut holds just for the generation and environment in which the last lookup ended at a
  // built-in. A new generation may mean that a script function now hides it, so the resolver is
  // asked again. Generation 0 does not match, even if it was stored.
  if (generation != 0 && generation == builtinGeneration_ && &env == builtinEnv_ && builtin_ != nullptr) {
    // What ScriptEnvironment::CallFunction does for a built-in.
    builtin_->Call(value, &env, call.args);
  } else {
    ScriptNameResolver* resolver = env.FunctionResolver();
    // The resolver comes before the registry, so a script function hides a built-in of the same
    // name. The remembered built-in is dropped in that case, or the shortcut above could bring it
    // back.
    if (resolver != nullptr && resolver->HasFunction(NameRef(name_, id_))) {
      builtin_ = nullptr;
      builtinGeneration_ = 0;
      resolver->CallFunction(value, call);
    } else {
      NativeFunction* f = BuiltinFunctionRegistry().Find(id_);
      if (f == nullptr) throw CException_Operate();
      // Remembered before the call runs, with the generation read before it. If the built-in
      // itself changes the generation, the next evaluation sees a mismatch and looks the name up
      // again.
      builtin_ = f;
      builtinEnv_ = &env;
      builtinGeneration_ = generation;
      f->Call(value, &env, call.args);
    }
  }
  result.SetValue(std::move(value));
  return result;
}

// ---------------------------------------------------------------------------
// CommandLiteralExpr

void CommandLiteralExpr::SetArgument(const std::string& name, ExprNode* node) {
  // The node is owned from here on. A name given twice keeps the last node: reset frees the one
  // stored earlier.
  NoteChild(node);
  args_[name].reset(node);
}

std::string CommandLiteralExpr::ToString() const {
  std::string out = "@" + name_ + "(";
  bool first = true;
  for (const auto& entry : args_) {
    if (!first) out += ",";
    first = false;
    out += entry.first + "=" + (entry.second ? entry.second->ToString() : std::string());
  }
  return out + ")";
}

// An argument without a node makes the literal not constant; a literal with no arguments is
// constant.
bool CommandLiteralExpr::IsConstant() const {
  for (const auto& entry : args_) {
    if (!entry.second || !entry.second->IsConstant()) return false;
  }
  return true;
}

bool CommandLiteralExpr::HasSideEffect(ScriptEnvironment& env) const {
  for (const auto& entry : args_) {
    if (entry.second && entry.second->HasSideEffect(env)) return true;
  }
  return false;
}

// Each argument is checked for its own errors, but its type is dropped: which argument types a
// command accepts is not decided here. The result is Command whatever the arguments are.
TypeSpec CommandLiteralExpr::TypeCheck(ScriptEnvironment& env) const {
  if (name_.empty()) Refuse();
  for (const auto& entry : args_) {
    if (entry.first.empty() || !entry.second) Refuse();
    entry.second->TypeCheck(env);
  }
  return TypeSpec(TypeKind::Command);
}

// Builds the command anew at each evaluation, as argument values may differ from one to the next.
// An argument that gives no value makes the whole literal the empty value, and the command built
// so far is discarded.
EvalResult& CommandLiteralExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  CommandValue command(name_);
  for (const auto& entry : args_) {
    if (!entry.second) Refuse();
    EvalResult r;
    entry.second->Evaluate(r, env);
    if (r.Value().Kind() == TypeKind::None) {
      result.SetValue(Variant());
      return result;
    }
    command.AddValue(entry.first, r.Value());
  }
  result.SetValue(MakeCommandValue(command));
  return result;
}

// ---------------------------------------------------------------------------
// ListLiteralExpr

void ListLiteralExpr::Add(ExprNode* node) {
  NoteChild(node);
  elements_.emplace_back(node);
}

std::string ListLiteralExpr::ToString() const { return Cat({"{", JoinTexts(elements_), "}"}); }

// An empty list is constant, and a missing element makes the list not constant.
bool ListLiteralExpr::IsConstant() const {
  for (const ExprPtr& e : elements_) {
    if (!e || !e->IsConstant()) return false;
  }
  return true;
}

bool ListLiteralExpr::HasSideEffect(ScriptEnvironment& env) const {
  for (const ExprPtr& e : elements_) {
    if (e && e->HasSideEffect(env)) return true;
  }
  return false;
}

// Finds a common element type: equal types give a vector of that type, differing ones a vector of
// Variant. So {1,2} is a vector of Int, {1,"a"} a vector of Variant, and an empty list keeps the
// Variant it starts with.
TypeSpec ListLiteralExpr::TypeCheck(ScriptEnvironment& env) const {
  TypeSpec element(TypeKind::Variant);
  bool first = true;
  bool mixed = false;
  for (const ExprPtr& e : elements_) {
    if (!e) Refuse();
    TypeSpec t = e->TypeCheck(env);
    t.SetLvalueMark(false);
    if (first) {
      element = t;
      first = false;
    } else if (!mixed && t != element) {
      // The loop goes on after a mismatch instead of returning, so that errors in the remaining
      // elements are still reported. The first element's type stays in element until the end,
      // where the flag replaces it.
      mixed = true;
    }
  }
  if (mixed) element = TypeSpec(TypeKind::Variant);
  return TypeSpec::Container(TypeKind::Vector, element);
}

// Evaluates the elements in order into a new vector. As with call arguments, an element without a
// value ends the work: the elements after it do not run and the whole list becomes the empty
// value.
EvalResult& ListLiteralExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  ScriptVector vector;
  for (const ExprPtr& e : elements_) {
    if (!e) Refuse();
    EvalResult r;
    e->Evaluate(r, env);
    if (r.Value().Kind() == TypeKind::None) {
      result.SetValue(Variant());
      return result;
    }
    vector.PushBack(r.Value());
  }
  Variant value;
  value.SetVector(vector);
  result.SetValue(std::move(value));
  return result;
}

// ---------------------------------------------------------------------------
// MemberExpr

MemberExpr::MemberExpr(ExprNode* target, const std::string& name)
    : target_(target), name_(name), id_(InternName(name)) {
  NoteChild(target);
}

std::string MemberExpr::ToString() const { return (target_ ? target_->ToString() : std::string()) + "." + name_; }

bool MemberExpr::HasSideEffect(ScriptEnvironment& env) const { return target_ && target_->HasSideEffect(env); }

// The target must be a user class instance that is also a place. A variable qualifies, and so does
// a member, since the result is marked too; this is what lets a.b.c be checked link by link and
// then assigned to. A method call's result carries no mark, so a member cannot be taken straight
// from it.
TypeSpec MemberExpr::TypeCheck(ScriptEnvironment& env) const {
  if (!target_) Refuse();
  const TypeSpec t = target_->TypeCheck(env);
  if (t.IsPlain(TypeKind::Void)) Refuse();
  if (t.Kind() != TypeKind::User) Refuse();
  if (!t.HasLvalueMark()) Refuse();
  StructDefinition* def = env.FindStruct(t.ClassNameRef());
  if (def == nullptr) Refuse();
  const Variable* member = def->MemberVariables().Find(Ref());
  if (member == nullptr) Refuse();
  TypeSpec result = member->Type();
  result.SetLvalueMark(true);
  return result;
}

// Finds the member in two tables: the class definition gives the declared type, the instance gives
// the stored value. Both lookups, and that of the definition itself, are remembered under separate
// conditions, because a loop over many objects changes the instance while the class stays the
// same.
EvalResult& MemberExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  if (!target_) Refuse();
  EvalResult target;
  target_->Evaluate(target, env);
  if (!target.IsReference()) Refuse();
  if (target.Type().Kind() != TypeKind::User) Refuse();
  const uint64_t generation = env.VariableGeneration();
  StructDefinition* def = def_;
  // The remembered definition needs the same nonzero generation and environment, and its variable
  // table must still be alive: the watch set below covers that table, so def_ is not followed
  // after the table has gone.
  if (generation == 0 || generation != defGeneration_ || &env != defEnv_ || !declaredWatch_.Alive()) {
    def = env.FindStruct(target.Type().ClassNameKey());
    if (def == nullptr) Refuse();
    def_ = def;
    defEnv_ = &env;
    defGeneration_ = generation;
  }
  const VariableTable& members = def->MemberVariables();
  const Variable* declared = declared_;
  // The table's address alone does not prove it is the same table, since a new one may be made
  // where an old one was freed. The watch on the old table's token tells the two apart.
  if (&members != declaredIn_ || !declaredWatch_.Alive()) {
    declared = members.Find(Ref());
    if (declared == nullptr) Refuse();
    // The token is made on first demand; the table's variables are not
    // changed by it.
    declaredWatch_.Reset(const_cast<VariableTable&>(members).VariablesToken());
    declaredIn_ = &members;
    declared_ = declared;
  }
  // The instance is taken from the target afresh at each evaluation, because the variable may hold
  // another object by now.
  VariableTable* instance = target.ref->Instance();
  if (instance == nullptr) Refuse();
  LifeToken* token = instance->VariablesToken();
  Variable* member = member_;
  // Same test as for the definition, but per object: with two objects used in turn the member is
  // looked up each time, while repeated use of one object reuses the pointer. Generation plays no
  // part, as the pointer depends on this instance's table alone.
  if (instance != memberIn_ || !memberWatch_.Alive()) {
    member = instance->Find(Ref());
    if (member == nullptr) Refuse();
    memberWatch_.Reset(token);
    memberIn_ = instance;
    member_ = member;
  }
  // The declared type goes with the instance's storage, so a store through this reference follows
  // the class's declaration. The token lets Recheck notice that the table of variables has gone;
  // there is no vector or index to find the place by.
  result.SetGuardedReference(declared->Type(), &member->Value(), token, nullptr, 0);
  return result;
}

// ---------------------------------------------------------------------------
// MethodCallExpr

MethodCallExpr::MethodCallExpr(ExprNode* target, const std::string& name)
    : target_(target), name_(name), id_(InternName(name)) {
  NoteChild(target);
}

void MethodCallExpr::AddArgument(ExprNode* node) {
  NoteChild(node);
  args_.emplace_back(node);
}

std::string MethodCallExpr::ToString() const {
  return (target_ ? target_->ToString() : std::string()) + "." + name_ + "(" + JoinTexts(args_) + ")";
}

// The target has to be a place, because a method may change it. Arguments are checked as values,
// then the target's kind picks the method rules: built-in ones for commands and containers, the
// class definition for user types. The result is unmarked, so a.f()=x is refused by the assignment
// check.
TypeSpec MethodCallExpr::TypeCheck(ScriptEnvironment& env) const {
  if (!target_) Refuse();
  const TypeSpec t = target_->TypeCheck(env);
  if (t.IsPlain(TypeKind::Void)) Refuse();
  if (!t.HasLvalueMark()) Refuse();
  if (name_.empty()) Refuse();
  std::vector<TypeSpec> types;
  types.reserve(args_.size());
  for (const ExprPtr& a : args_) {
    if (!a) Refuse();
    TypeSpec at = a->TypeCheck(env);
    at.SetLvalueMark(false);
    types.push_back(std::move(at));
  }
  TypeSpec result;
  switch (t.Kind()) {
    case TypeKind::Command: CheckCommandMethod(result, name_, types, &t); break;
    case TypeKind::Vector: CheckVectorMethod(result, name_, types, t); break;
    case TypeKind::List: CheckListMethod(result, name_, types, t); break;
    case TypeKind::Set: CheckSetMethod(result, name_, types, t); break;
    case TypeKind::Map: CheckMapMethod(result, name_, types, t); break;
    case TypeKind::User: {
      StructDefinition* def = env.FindStruct(t.ClassNameRef());
      if (def == nullptr) Refuse();
      if (!def->CheckFunctionCall(result, name_, types)) Refuse();
      break;
    }
    default: Refuse();
  }
  // A command value or container has no method of a name its check does not
  // know: refused here rather than failing when the script runs.
  if (result.Kind() == TypeKind::None) Refuse();
  result.SetLvalueMark(false);
  return result;
}

// Same ownership as in CallExpr: CallValue makes the flat code and this node frees it.
MethodCallExpr::~MethodCallExpr() { delete flat_; }

bool MethodCallExpr::EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const {
  return CallValue(this, flat_, flatUses_, out, env, generation);
}

namespace {

// The container a value holds, as its registry's methods take it (null for
// a value of another kind).
void* ContainerOwner(const Variant& value, ScriptContainer*& container) {
  // The returned address is that of the ScriptContainer base, not of the derived class: the value
  // of each assignment is container itself, which then converts to void*. Code that turns the
  // void* back has to go through the same type.
  switch (value.Kind()) {
    case TypeKind::Vector: return container = value.Vector();
    case TypeKind::List: return container = value.List();
    case TypeKind::Set: return container = value.Set();
    case TypeKind::Map: return container = value.Map();
    default: container = nullptr; return nullptr;
  }
}

// The default stands for Map without a check. That holds because Evaluate asks just after
// ContainerOwner gave an owner, which limits the kind to these four.
FunctionMap& MethodRegistryOf(int32_t containerKind) {
  switch (containerKind) {
    case TypeKind::Vector: return VectorMethodRegistry();
    case TypeKind::List: return ListMethodRegistry();
    case TypeKind::Set: return SetMethodRegistry();
    default: return MapMethodRegistry();
  }
}

}  // namespace

// Evaluates the target, then the arguments, then calls by what the target is: a container's
// registry method, a command's method through InvokeMethod, or a user class method through the
// environment. An argument without a value gives the empty value and no method runs.
EvalResult& MethodCallExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  if (!target_) Refuse();
  EvalResult target;
  target_->Evaluate(target, env);
  // Taken after the target and before the arguments. An argument that leads back to this same node
  // finds the record busy and works with one of its own.
  ReusedCall::Lease lease(call_, name_, id_);
  CallRecord& call = lease.Record();
  if (!EvaluateArguments(args_, call.args, env)) {
    result.SetValue(Variant());
    return result;
  }
  // Tested after the arguments, so their side effects have already happened when a target that is
  // not a place is refused.
  if (!target.IsReference()) Refuse();
  // The arguments ran after the target was found: it may be gone.
  target.Recheck();
  Variant value;
  if (target.Type().Kind() != TypeKind::User) {
    if (target.ref->GetMethodHost() == nullptr) Refuse();
    ScriptContainer* container = nullptr;
    void* owner = ContainerOwner(*target.ref, container);
    if (owner == nullptr) {
      target.ref->InvokeMethod(value, call, &env);
    } else {
      // What Variant::InvokeMethod does, with the method found once.
      const int32_t kind = target.ref->Kind();
      // The name is fixed for the node, so the kind alone decides which method is meant. A null
      // answer is remembered too: an unknown name is searched for once per kind and then gives the
      // empty value. A target that changes from a Vector to a List brings a new search.
      if (kind != methodKind_) {
        method_ = MethodRegistryOf(kind).Find(id_);
        methodKind_ = kind;
      }
      if (method_ != nullptr) {
        // The container learns its element types for the length of the call.
        struct OwnerTypeScope {
          ScriptContainer* c;
          ~OwnerTypeScope() {
            c->SetOwnerType(nullptr);
            c->SetCallEnvironment(nullptr);
          }
        } scope{container};
        // The scope object already exists here, so both settings are undone when the method throws
        // as well as when it returns. The pointer set here must not stay behind: it leads into the
        // target, which need not outlive the container's other holders.
        container->SetOwnerType(&target.ref->Type());
        container->SetCallEnvironment(&env);
        method_->Call(value, owner, call.args);
      }
      // An unknown name gives the empty value (as the registry's Invoke).
    }
  } else {
    VariableTable* instance = target.ref->Instance();
    if (instance == nullptr) Refuse();
    // The class is taken from the target's type as it came with the reference, and the instance
    // supplies the variables the method works on.
    env.CallMethod(value, instance, target.Type().ClassNameKey(), call);
  }
  result.SetValue(std::move(value));
  return result;
}

// ---------------------------------------------------------------------------
// IncrementExpr

IncrementExpr::IncrementExpr(int code, ExprNode* operand) : code_(code), operand_(operand) { NoteChild(operand); }

std::string IncrementExpr::ToString() const {
  if (!operand_) return std::string();
  const std::string x = operand_->ToString();
  switch (code_) {
    case 1: return "(++" + x + ")";
    case 2: return "(--" + x + ")";
    case 3: return "(" + x + "++)";
    case 4: return "(" + x + "--)";
    default: return std::string();
  }
}

// Needs a place, since the new value is stored back. The mark is cleared before the numeric rule
// is applied, so the result of x++ is a value and (x++)++ is refused.
TypeSpec IncrementExpr::TypeCheck(ScriptEnvironment& env) const {
  if (!operand_) Refuse();
  TypeSpec t = operand_->TypeCheck(env);
  if (!t.HasLvalueMark()) Refuse();
  t.SetLvalueMark(false);
  return NumericUnaryResultType(t);
}

// Steps the stored value through the reference. Ints and floats are handled here; Percent, and a
// stored value whose kind differs from the declared one, go to the Op functions, which also get
// the declared type.
EvalResult& IncrementExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  if (!operand_) Refuse();
  EvalResult r;
  operand_->Evaluate(r, env);
  if (!r.IsReference()) Refuse();
  {
    // Ints and floats stepped in place without building values (the same
    // results as the value operators).
    const int32_t k = r.Type().Kind();
    Variant& stored = *r.ref;
    // Odd codes count up and even ones down, while 3 and 4 are the forms written after the
    // operand. With x at 5, x++ stores 6 and gives 5, and ++x stores 6 and gives 6.
    const bool up = code_ == 1 || code_ == 3;
    const bool returnOld = code_ == 3 || code_ == 4;
    // An unknown code must not reach the in-place step: up would be false and it would count down.
    // It goes on to the switch below, which refuses it.
    if (code_ >= 1 && code_ <= 4 && stored.Kind() == k) {
      if (k == TypeKind::Int) {
        const int32_t old = stored.IntValue();
        // Wraps at the ends of the range: from 2147483647 a step up stores -2147483648, and the
        // form that returns the old value still gives 2147483647.
        const int32_t now = up ? Add32(old, 1) : Sub32(old, 1);
        stored.SetInt(now);
        result.SetInt(returnOld ? old : now);
        return result;
      }
      if (k == TypeKind::Float) {
        const double old = stored.NumberValue();
        const double now = old + (up ? 1 : -1);
        stored.SetNumber(now);
        result.SetNumber(returnOld ? old : now);
        return result;
      }
    }
  }
  switch (code_) {
    case 1: result.SetValue(OpPreIncrement(r.Type(), *r.ref)); break;
    case 2: result.SetValue(OpPreDecrement(r.Type(), *r.ref)); break;
    case 3: result.SetValue(OpPostIncrement(r.Type(), *r.ref)); break;
    case 4: result.SetValue(OpPostDecrement(r.Type(), *r.ref)); break;
    default: Refuse();
  }
  return result;
}

// ---------------------------------------------------------------------------
// UnaryExpr

UnaryExpr::UnaryExpr(int code, ExprNode* operand) : code_(code), operand_(operand) { NoteChild(operand); }

std::string UnaryExpr::ToString() const {
  if (!operand_) return std::string();
  const std::string x = operand_->ToString();
  switch (code_) {
    case 1: return "(+" + x + ")";
    case 2: return "(-" + x + ")";
    case 3: return "(!" + x + ")";
    default: return std::string();
  }
}

bool UnaryExpr::HasSideEffect(ScriptEnvironment& env) const { return operand_ && operand_->HasSideEffect(env); }

TypeSpec UnaryExpr::TypeCheck(ScriptEnvironment& env) const {
  if (!operand_) Refuse();
  TypeSpec t = operand_->TypeCheck(env);
  t.SetLvalueMark(false);
  switch (code_) {
    case 1:
    case 2: return NumericUnaryResultType(t);
    case 3: return NotResultType(t);
    default: Refuse();
  }
}

// Works on the operand's scalar in place in out. On false out may already hold the operand's
// value, so a caller must not read it then. Plus accepts ints and floats unchanged; minus on a
// bool and "!" on a number are declined and left to the Op functions.
bool UnaryExpr::EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const {
  if (!operand_ || !operand_->EvaluateScalar(out, env, generation)) return false;
  switch (code_) {
    case 1: return out.kind != TypeKind::Bool;
    case 2:
      if (out.kind == TypeKind::Int) out.i = Neg32(out.i);
      else if (out.kind == TypeKind::Float) out.d = -out.d;
      else return false;
      return true;
    case 3:
      if (out.kind != TypeKind::Bool) return false;
      out.i = out.i == 0 ? 1 : 0;
      return true;
    default: return false;
  }
}

// Tries the scalar pass first. If it declines, the operand is evaluated again from the start, so a
// scalar pass that gives up must not have left effects behind.
EvalResult& UnaryExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  if (!operand_) Refuse();
  {
    ScalarValue v;
    if (EvaluateScalar(v, env, env.VariableGeneration())) {
      if (v.kind == TypeKind::Int) result.SetInt(v.i);
      else if (v.kind == TypeKind::Float) result.SetNumber(v.d);
      else result.SetBool(v.i != 0);
      return result;
    }
  }
  EvalResult r;
  operand_->Evaluate(r, env);
  // An operand can decline the scalar pass and still turn out to be an int, float or bool here, so
  // the same shortcuts are tried on the full result before a Variant is built.
  const int32_t k = r.ScalarKind();
  if (code_ == 2 && k == TypeKind::Int) {
    result.SetInt(Neg32(r.IntOrBool()));
    return result;
  }
  if (code_ == 2 && k == TypeKind::Float) {
    result.SetNumber(-r.Number());
    return result;
  }
  if (code_ == 3 && k == TypeKind::Bool) {
    result.SetBool(r.IntOrBool() == 0);
    return result;
  }
  const Variant& v = r.Value();
  switch (code_) {
    case 1: result.SetValue(OpPlus(v)); break;
    case 2: result.SetValue(OpNegate(v)); break;
    case 3: result.SetValue(OpNot(v)); break;
    default: Refuse();
  }
  return result;
}

// ---------------------------------------------------------------------------
// ChildPair

namespace {
// Affects pairs made after it is set. Existing pairs keep their form, because the form is recorded
// in the low bit of their own word.
bool g_farChildren = false;
// The near form's reach in units of 8 bytes: 31 bits for the first child
// (beside the form bit), 32 for the second.
constexpr int64_t kFirstReach = int64_t{1} << 30;
// One bit more than the first child has: that makes units from -2^31 up to 2^31 - 1, or 16 GiB to
// either side, against 8 GiB for the first child.
constexpr int64_t kSecondReach = int64_t{1} << 31;
}  // namespace

void ChildPair::SetFarForTesting(bool far) { g_farChildren = far; }

// Expresses a child as its distance from this pair in steps of 8 bytes. A child 64 bytes above
// gives 8, one 48 bytes below gives -6. False means the distance has no near form and out is not
// written. Because the distance starts at this pair's own address, the word is meaningless if
// copied to another address.
bool ChildPair::Units(const ExprNode* node, int64_t limit, int64_t& out) const {
  if (node == nullptr) {
    out = 0;
    return true;
  }
  const auto here = reinterpret_cast<uintptr_t>(this);
  const auto there = reinterpret_cast<uintptr_t>(node);
  // The distance as a signed number (the unsigned difference wraps).
  const uintptr_t diff = there - here;
  // A distance that is not a multiple of 8 would lose its low bits in the shift and lead to a
  // wrong address.
  if ((diff & 7) != 0) return false;
  // A whole number of units: the shift divides exactly.
  const int64_t units = static_cast<int64_t>(static_cast<intptr_t>(diff)) >> 3;
  // Zero is the code for a null child, so a real node at distance zero cannot be stored this way.
  // The range is half open, as in two's complement: -limit fits and limit does not.
  if (units == 0 || units < -limit || units >= limit) return false;
  out = units;
  return true;
}

// Packs both children into one 64-bit word if both are near enough; otherwise the word holds the
// address of a heap array of the two pointers. The pair owns the children in either form.
ChildPair::ChildPair(ExprNode* first, ExprNode* second) {
  int64_t a = 0, b = 0;
  if (!g_farChildren && Units(first, kFirstReach, a) && Units(second, kSecondReach, b)) {
    // The first child's units move up one bit, which leaves bit 0 clear as the mark of the near
    // form; the second child's fill the upper half. Units 8 and -6 give a low half of 16 and a
    // high half of 0xFFFFFFFA. The casts to 32 bits keep a negative first child from spilling its
    // sign into the second one's half.
    word_ = static_cast<uint64_t>(static_cast<uint32_t>(a) << 1) |
            (static_cast<uint64_t>(static_cast<uint32_t>(b)) << 32);
    return;
  }
  auto** far = new ExprNode*[2]{first, second};
  static_assert(alignof(ExprNode*) >= 2, "the low bit tells the forms apart");
  word_ = reinterpret_cast<uint64_t>(far) | 1;
}

// The array goes last: in the far form the children's addresses are read out of it.
ChildPair::~ChildPair() {
  ExprNodeDeleter()(First());
  ExprNodeDeleter()(Second());
  if (IsFar()) delete[] Far();
}

// Hands the first child to the caller, who must then free it, and leaves null in its place so that
// the destructor does not free it a second time.
ExprNode* ChildPair::TakeFirst() {
  ExprNode* first = First();
  if (IsFar()) {
    Far()[0] = nullptr;
  } else {
    // Clearing the low half sets the first child's units to 0, which means null, and keeps bit 0
    // clear, so the word is still in the near form. The second child's half is untouched.
    word_ &= ~uint64_t{0xFFFFFFFF};
  }
  return first;
}

// ---------------------------------------------------------------------------
// AssignmentExpr

AssignmentExpr::AssignmentExpr(int code, ExprNode* left, ExprNode* right)
    : code_(code), children_(left, right) {
  NoteChild(left);
  NoteChild(right);
  // The kinds are kept beside the children so that evaluation can choose a path and cast without a
  // virtual call. They must match the nodes, since the static_casts in Evaluate and RightScalar
  // rely on them.
  leftKind_ = left != nullptr ? left->Kind() : 0;
  rightKind_ = right != nullptr ? right->Kind() : 0;
}

std::string AssignmentExpr::ToString() const {
  const char* op = AssignToken(code_);
  if (!Left() || !Right() || op == nullptr) return std::string();
  return Cat({"(", Left()->ToString(), op, Right()->ToString(), ")"});
}

bool AssignmentExpr::IsConstant() const { return Left() && Right() && Left()->IsConstant() && Right()->IsConstant(); }

// The left side has to be a place; after that test both marks are cleared. The compound operators
// obey the rules of their binary counterparts, so "+=" joins strings while "-=" takes numbers
// alone. The rule functions are called for their refusals, and the result is the target's type.
TypeSpec AssignmentExpr::TypeCheck(ScriptEnvironment& env) const {
  if (!Left() || !Right()) Refuse();
  TypeSpec left = Left()->TypeCheck(env);
  TypeSpec right = Right()->TypeCheck(env);
  if (!left.HasLvalueMark()) Refuse();
  left.SetLvalueMark(false);
  right.SetLvalueMark(false);
  switch (code_) {
    case 1: AssignmentResultType(left, right); break;
    case 2: AdditionResultType(left, right); break;
    case 3:
    case 4:
    case 5: ArithmeticResultType(left, right); break;
    default: Refuse();
  }
  return left;
}

namespace {

// "=", "+=", "-=", "*=" and "/=" of an int or float into a place declared as
// a plain int or float, without building values: the same stores and results
// as AssignWithDeclaredType and the value operators. False (nothing changed)
// for everything else, a division by zero among them, which the value
// operators then do or refuse.
// r is the right side's value, of a plain type.
// out: an EvalResult, or DroppedResult when the value is not wanted.
template <class Out>
[[gnu::always_inline]] inline bool StoreScalar(int code, const TypeSpec& declared, Variant& target, const ScalarValue& r, Out& out) {
  // The target must be declared exactly Int or Float. A place declared as Variant, for instance,
  // declines here even if it holds an int, and AssignWithDeclaredType deals with it.
  const int32_t k = declared.Kind();
  if ((k != TypeKind::Int && k != TypeKind::Float) || !declared.IsPlain(k)) return false;
  // No conversion is attempted: a float stored into an int place declines.
  if (r.kind != k) return false;
  // The compound operators require the stored value to be of the declared
  // kind; "=" replaces whatever is stored.
  if (code != 1 && target.Kind() != k) return false;
  if (k == TypeKind::Int) {
    const int32_t y = r.i;
    int32_t x;
    switch (code) {
      case 1: x = y; break;
      case 2: x = Add32(target.IntValue(), y); break;
      case 3: x = Sub32(target.IntValue(), y); break;
      case 4: x = Mul32(target.IntValue(), y); break;
      case 5:
        // Declining before anything is stored keeps the promise that false means nothing changed,
        // and lets the general path deal with the zero.
        if (y == 0) return false;
        x = Div32(target.IntValue(), y);
        break;
      default: return false;
    }
    // Reached with a finished result, so the place and out receive the same value. For x at 7, x
    // /= 2 stores 3 and also gives 3.
    target.SetInt(x);
    out.SetInt(x);
    return true;
  }
  const double y = r.d;
  double x;
  switch (code) {
    case 1: x = y; break;
    case 2: x = target.NumberValue() + y; break;
    case 3: x = target.NumberValue() - y; break;
    case 4: x = target.NumberValue() * y; break;
    case 5:
      if (y == 0.0) return false;
      x = target.NumberValue() / y;
      break;
    default: return false;
  }
  target.SetNumber(x);
  out.SetNumber(x);
  return true;
}

// The result of a store whose value an expression statement drops.
struct DroppedResult {
  // Shaped like the two setters of EvalResult that StoreScalar uses, so the template serves both
  // cases and the dropped result costs nothing.
  void SetInt(int32_t) {}
  void SetNumber(double) {}
};

// The plain scalar value of an evaluation result (false when it is not one).
inline bool PlainScalarOf(const EvalResult& r, ScalarValue& out) {
  // A kind of 0 stands for no plain scalar; out's numbers are then left unset and must not be
  // read.
  out.kind = r.PlainScalarKind();
  if (out.kind == TypeKind::Float) out.d = r.Number();
  else if (out.kind != 0) out.i = r.IntOrBool();
  return out.kind != 0;
}

}  // namespace

// Gives the right side as a scalar of a plain type, which StoreScalar requires. Constants and
// variables may hold values of types that are not plain, so those two cases test it themselves;
// that is why the variable case does not simply call FetchScalar.
[[gnu::always_inline]] inline bool AssignmentExpr::RightScalar(const ExprNode* right, ScalarValue& out,
                                                                ScriptEnvironment& env, uint64_t generation) const {
  switch (rightKind_) {
    case kExprConstant: {
      const auto* c = static_cast<const ConstantExpr*>(right);
      return c->Value().Type().IsPlain(c->Value().Kind()) && c->FetchScalar(out);
    }
    case kExprVariable: {
      const Variable* v = static_cast<const VariableExpr*>(right)->Find(env, generation);
      if (v == nullptr) return false;
      const Variant& value = v->Value();
      if (!value.Type().IsPlain(value.Kind())) return false;
      switch (value.Kind()) {
        case TypeKind::Int: out.kind = TypeKind::Int; out.i = value.IntValue(); return true;
        case TypeKind::Float: out.kind = TypeKind::Float; out.d = value.NumberValue(); return true;
        case TypeKind::Bool: out.kind = TypeKind::Bool; out.i = value.BoolByte(); return true;
        default: return false;
      }
    }
    default:
      // Operator results are always of a plain type.
      return right->EvaluateScalar(out, env, generation);
  }
}

// Takes the short way for a variable target: the variable and the right side's scalar are fetched,
// then stored at once. The right side is read in full before the store, so x = x + 1 sees the old
// x. If either step declines, nothing has been stored and EvaluateGeneral starts over.
EvalResult& AssignmentExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  const ExprNode* right = Right();
  if (leftKind_ == kExprVariable && right != nullptr) {
    // A variable target and a right side computed without side effects:
    // the store needs no evaluation results at all.
    const uint64_t generation = env.VariableGeneration();
    if (Variable* v = static_cast<const VariableExpr*>(Left())->Find(env, generation)) {
      ScalarValue y;
      if (RightScalar(right, y, env, generation) && StoreScalar(code_, v->Type(), v->Value(), y, result)) {
        return result;
      }
    }
  }
  return EvaluateGeneral(result, env);
}

bool AssignmentExpr::ExecuteDiscarding(ScriptEnvironment& env) const {
  // Evaluate's first path, without its result.
  const ExprNode* right = Right();
  // False here, as at the end, means that no store was made, so the statement still has to be
  // carried out through Evaluate. True means it is done, and running it again would apply a
  // compound operator twice.
  if (leftKind_ != kExprVariable || right == nullptr) return false;
  const uint64_t generation = env.VariableGeneration();
  Variable* v = static_cast<const VariableExpr*>(Left())->Find(env, generation);
  if (v == nullptr) return false;
  ScalarValue y;
  DroppedResult dropped;
  return RightScalar(right, y, env, generation) && StoreScalar(code_, v->Type(), v->Value(), y, dropped);
}

// Handles the remaining targets, such as elements and members, and the values the scalar store
// declines. The target is found before the right side runs, which fixes the order of side effects:
// in v[i++] = i the index is stepped first.
EvalResult& AssignmentExpr::EvaluateGeneral(EvalResult& result, ScriptEnvironment& env) const {
  if (!Left() || !Right()) Refuse();
  EvalResult l;
  Left()->Evaluate(l, env);
  EvalResult r;
  Right()->Evaluate(r, env);
  if (!l.IsReference()) Refuse();
  // The right side ran after the target was found: it may have grown,
  // emptied or replaced the vector or instance that holds the target.
  l.Recheck();
  {
    ScalarValue y;
    // The same store as in the first path, now for places reached through a reference. It declines
    // before changing anything, so the Op functions below start from the untouched value.
    if (PlainScalarOf(r, y) && StoreScalar(code_, l.Type(), *l.ref, y, result)) return result;
  }
  const Variant& v = r.Value();
  switch (code_) {
    case 1: result.SetValue(AssignWithDeclaredType(l.Type(), *l.ref, v)); break;
    case 2:
      if (result.IsDropped()) {
        // The statement drops the value: the stored value itself answers
        // (a copy of a long string at every append would make building one
        // quadratic).
        AddAssignInPlace(l.Type(), *l.ref, v);
        result.SetReference(l.Type(), l.ref);
      } else {
        result.SetValue(OpAddAssign(l.Type(), *l.ref, v));
      }
      break;
    case 3: result.SetValue(OpSubtractAssign(l.Type(), *l.ref, v)); break;
    case 4: result.SetValue(OpMultiplyAssign(l.Type(), *l.ref, v)); break;
    case 5: result.SetValue(OpDivideAssign(l.Type(), *l.ref, v)); break;
    default: Refuse();
  }
  return result;
}

// ---------------------------------------------------------------------------
// BinaryExpr

namespace {
// A chain of binary operators up to this long is walked by recursion through
// its left children (the fast paths); a longer one by loops.
constexpr int kRecursiveSpine = 32;
}  // namespace

// The operators are most of a compiled program's nodes: their small fields
// share the base's 8 bytes after the virtual table pointer.
static_assert(sizeof(void*) != 8 || (sizeof(BinaryExpr) == 24 && sizeof(AssignmentExpr) == 24));

// Counts in spine_ how long the chain of operators down the left side is. A chain like a+b+c+...
// leans left, so its length, not its visible nesting, decides how deep recursion would go.
// Operators on the right side are not counted.
BinaryExpr::BinaryExpr(int code, ExprNode* left, ExprNode* right) : code_(code), children_(left, right) {
  leftKind_ = left != nullptr ? left->Kind() : 0;
  rightKind_ = right != nullptr ? right->Kind() : 0;
  if (leftKind_ == kExprBinary) {
    const int below = static_cast<const BinaryExpr*>(left)->spine_;
    // Stops at 0xFFFF instead of wrapping to 0, which would send a very long chain down the
    // recursive path. Beyond that the number is too low, but it is used just to compare with
    // kRecursiveSpine and to reserve space.
    spine_ = static_cast<uint16_t>(below < 0xFFFF ? below + 1 : below);
    NoteLoopChild(left);
  } else {
    NoteChild(left);
  }
  NoteChild(right);
}

BinaryExpr::~BinaryExpr() {
  // Each node of the chain is released after its left side was taken from
  // it, so no destructor reaches more than one level down the chain.
  ExprPtr next(children_.TakeFirst());
  // For ((a+b)+c), next starts as (a+b). Its left side a is taken out, then assigning to next
  // frees the (a+b) node together with b. The loop stops at a, which next frees on the way out.
  while (next && next->Kind() == kExprBinary) {
    ExprPtr below(static_cast<BinaryExpr*>(next.get())->children_.TakeFirst());
    next = std::move(below);
  }
}

// Lists the chain from this node downwards, so nodes[0] is this node and the last entry is the
// deepest operator. The return value is that operator's left operand, which may be null. Walking
// the list backwards gives the order of evaluation.
const ExprNode* BinaryExpr::Spine(std::vector<const BinaryExpr*>& nodes) const {
  nodes.clear();
  nodes.reserve(static_cast<size_t>(spine_));
  const ExprNode* node = this;
  while (node != nullptr && node->Kind() == kExprBinary) {
    const auto* b = static_cast<const BinaryExpr*>(node);
    nodes.push_back(b);
    node = b->Left();
  }
  return node;
}

std::string BinaryExpr::ToString() const {
  const char* op = BinaryToken(code_);
  if (!Left() || !Right() || op == nullptr) return std::string();
  if (spine_ <= kRecursiveSpine) return Cat({"(", Left()->ToString(), op, Right()->ToString(), ")"});
  // "((a+b)+c)": every opening parenthesis of the chain comes first.
  std::vector<const BinaryExpr*> nodes;
  const ExprNode* bottom = Spine(nodes);
  // One opening parenthesis per operator, written before the bottom operand. For ((a+b)+c) that is
  // "((", then "a", then "+b)" and "+c)" as the list is walked from its deepest node.
  std::string out(nodes.size(), '(');
  out += bottom != nullptr ? bottom->ToString() : std::string();
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    const char* token = BinaryToken((*it)->code_);
    if (!(*it)->Right() || token == nullptr) return std::string();
    out += token;
    out += (*it)->Right()->ToString();
    out += ')';
  }
  return out;
}

// Both forms give the same answer: constant if the bottom operand and each right side are. The
// loop need not go in order, since a single failure decides it.
bool BinaryExpr::IsConstant() const {
  if (spine_ <= kRecursiveSpine) return Left() && Right() && Left()->IsConstant() && Right()->IsConstant();
  std::vector<const BinaryExpr*> nodes;
  const ExprNode* bottom = Spine(nodes);
  if (bottom == nullptr || !bottom->IsConstant()) return false;
  for (const BinaryExpr* n : nodes) {
    if (!n->Right() || !n->Right()->IsConstant()) return false;
  }
  return true;
}

// The loop asks the bottom operand and then the right sides from the top down; the order differs
// from the recursion, but an "or" over the same operands comes out the same.
bool BinaryExpr::HasSideEffect(ScriptEnvironment& env) const {
  if (spine_ <= kRecursiveSpine) {
    return (Left() && Left()->HasSideEffect(env)) || (Right() && Right()->HasSideEffect(env));
  }
  std::vector<const BinaryExpr*> nodes;
  const ExprNode* bottom = Spine(nodes);
  if (bottom != nullptr && bottom->HasSideEffect(env)) return true;
  for (const BinaryExpr* n : nodes) {
    if (n->Right() && n->Right()->HasSideEffect(env)) return true;
  }
  return false;
}

// The operands' lvalue marks take no part: the rules compare types without
// them, and every result they give is without one.
TypeSpec BinaryExpr::CheckTypes(const TypeSpec& left, const TypeSpec& right, ScriptEnvironment& env) const {
  switch (code_) {
    case 1: return AdditionResultType(left, right);
    case 2:
    case 3: return ArithmeticResultType(left, right);
    case 4: {
      TypeSpec result = ArithmeticResultType(left, right);
      // A constant right side can be a whole subtree, so it is evaluated, not just inspected:
      // dividing by (2-2) is refused here. Divisors that are not constant are tested at run time.
      // The types were checked just before, so a wrongly typed divisor is reported as that.
      if (Right()->IsConstant()) {
        // A constant divisor is known now: dividing by zero is refused here.
        EvalResult r;
        Right()->Evaluate(r, env);
        if (IsZeroDivisor(r.Value())) Refuse();
      }
      return result;
    }
    case 5:
    case 6: return EqualityResultType(left, right);
    case 7:
    case 8:
    case 9:
    case 10: return OrderingResultType(left, right);
    case 11:
    case 12: return LogicalResultType(left, right);
    default: Refuse();
  }
}

// Checks operands before operators, from left to right. For long chains the loop carries the type
// so far from the bottom upwards and applies each node's rule to it and to its right side, as the
// recursion would, without using stack for each level.
TypeSpec BinaryExpr::TypeCheck(ScriptEnvironment& env) const {
  if (!Left() || !Right()) Refuse();
  if (spine_ <= kRecursiveSpine) {
    TypeSpec left = Left()->TypeCheck(env);
    TypeSpec right = Right()->TypeCheck(env);
    return CheckTypes(left, right, env);
  }
  std::vector<const BinaryExpr*> nodes;
  const ExprNode* bottom = Spine(nodes);
  if (bottom == nullptr) Refuse();
  TypeSpec type = bottom->TypeCheck(env);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    const BinaryExpr* n = *it;
    if (!n->Left() || !n->Right()) Refuse();
    TypeSpec right = n->Right()->TypeCheck(env);
    type = n->CheckTypes(type, right, env);
  }
  return type;
}

namespace {

// The arithmetic, comparisons and logic of bools, ints and floats computed
// without building values; false leaves the general operators to do the
// work (float equality, which compares in single precision, among them).
bool EvaluateFast(int code, const EvalResult& l, const EvalResult& r, EvalResult& out) {
  // The operands must be scalars of one kind; mixed kinds are not converted here but left to the
  // Op functions.
  const int32_t k = l.ScalarKind();
  if (k == 0 || k != r.ScalarKind()) return false;
  if (k == TypeKind::Int) {
    const int32_t x = l.IntOrBool(), y = r.IntOrBool();
    switch (code) {
      case 1: out.SetInt(Add32(x, y)); return true;
      case 2: out.SetInt(Sub32(x, y)); return true;
      case 3: out.SetInt(Mul32(x, y)); return true;
      case 4:
        // Throws instead of declining: both operands have been evaluated in full, so there is no
        // later path that has to report the zero. CombineScalars, by contrast, declines.
        if (y == 0) RefuseZeroDivisor();
        out.SetInt(Div32(x, y));
        return true;
      case 5: out.SetBool(x == y); return true;
      case 6: out.SetBool(x != y); return true;
      case 7: out.SetBool(x > y); return true;
      case 8: out.SetBool(x < y); return true;
      case 9: out.SetBool(x >= y); return true;
      case 10: out.SetBool(x <= y); return true;
      default: return false;
    }
  }
  if (k == TypeKind::Float) {
    const double x = l.Number(), y = r.Number();
    switch (code) {
      case 1: out.SetNumber(x + y); return true;
      case 2: out.SetNumber(x - y); return true;
      case 3: out.SetNumber(x * y); return true;
      case 4:
        if (y == 0.0) RefuseZeroDivisor();
        out.SetNumber(x / y);
        return true;
      case 7: out.SetBool(x > y); return true;
      case 8: out.SetBool(x < y); return true;
      case 9: out.SetBool(x >= y); return true;
      case 10: out.SetBool(x <= y); return true;
      default: return false;
    }
  }
  // Bools.
  const bool x = l.IntOrBool() != 0, y = r.IntOrBool() != 0;
  switch (code) {
    // Equality compares the stored numbers as they are, while "||" and "&&" work on x and y, which
    // were tested against zero.
    case 5: out.SetBool(l.IntOrBool() == r.IntOrBool()); return true;
    case 6: out.SetBool(l.IntOrBool() != r.IntOrBool()); return true;
    case 11: out.SetBool(x || y); return true;
    case 12: out.SetBool(x && y); return true;
    default: return false;
  }
}

// The same over two scalars; false for what needs the general operators.
[[gnu::always_inline]] inline bool CombineScalars(int code, const ScalarValue& a, const ScalarValue& b, ScalarValue& out) {
  // Must agree with EvaluateFast in each case it accepts, because either one may compute the same
  // expression. Float equality is left out here too. On false, out may have a kind but no value,
  // and callers must drop it.
  if (a.kind != b.kind) return false;
  if (a.kind == TypeKind::Int) {
    const int32_t x = a.i, y = b.i;
    // Arithmetic is tried first and keeps the operands' kind. A code that is not arithmetic leaves
    // this switch, the kind becomes Bool, and the second switch tries the comparisons: 3 > 2 gives
    // kind Bool with i at 1.
    out.kind = TypeKind::Int;
    switch (code) {
      case 1: out.i = Add32(x, y); return true;
      case 2: out.i = Sub32(x, y); return true;
      case 3: out.i = Mul32(x, y); return true;
      case 4:
        if (y == 0) return false;  // the general path reports it
        out.i = Div32(x, y);
        return true;
      default: break;
    }
    out.kind = TypeKind::Bool;
    switch (code) {
      case 5: out.i = x == y; return true;
      case 6: out.i = x != y; return true;
      case 7: out.i = x > y; return true;
      case 8: out.i = x < y; return true;
      case 9: out.i = x >= y; return true;
      case 10: out.i = x <= y; return true;
      default: return false;
    }
  }
  if (a.kind == TypeKind::Float) {
    const double x = a.d, y = b.d;
    out.kind = TypeKind::Float;
    switch (code) {
      case 1: out.d = x + y; return true;
      case 2: out.d = x - y; return true;
      case 3: out.d = x * y; return true;
      case 4:
        if (y == 0.0) return false;
        out.d = x / y;
        return true;
      default: break;
    }
    out.kind = TypeKind::Bool;
    switch (code) {
      case 7: out.i = x > y; return true;
      case 8: out.i = x < y; return true;
      case 9: out.i = x >= y; return true;
      case 10: out.i = x <= y; return true;
      default: return false;
    }
  }
  if (a.kind == TypeKind::Bool) {
    out.kind = TypeKind::Bool;
    switch (code) {
      case 5: out.i = a.i == b.i; return true;
      case 6: out.i = a.i != b.i; return true;
      case 11: out.i = (a.i != 0) || (b.i != 0); return true;
      case 12: out.i = (a.i != 0) && (b.i != 0); return true;
      default: return false;
    }
  }
  return false;
}

}  // namespace

namespace {
[[gnu::always_inline]] inline bool ChildScalar(const ExprNode* node, int kind, ScalarValue& out, ScriptEnvironment& env,
                        uint64_t generation) {
  // kind must be the node's own Kind, since the casts rely on it; the payoff is that variables and
  // constants are read without a virtual call. node must not be null, which the callers test.
  switch (kind) {
    case kExprVariable: return static_cast<const VariableExpr*>(node)->FetchScalar(out, env, generation);
    case kExprConstant: return static_cast<const ConstantExpr*>(node)->FetchScalar(out);
    default: return node->EvaluateScalar(out, env, generation);
  }
}
}  // namespace

// Fetches left, then right, then combines. If right declines, left has already been computed and
// the caller will compute it again, so scalar evaluation must not have effects a script could
// notice twice.
[[gnu::always_inline]] inline bool BinaryExpr::ComputeScalar(const ExprNode* left, const ExprNode* right,
                                                              ScalarValue& out, ScriptEnvironment& env,
                                                              uint64_t generation) const {
  if (left == nullptr || right == nullptr) return false;
  ScalarValue a, b;
  if (!ChildScalar(left, leftKind_, a, env, generation) || !ChildScalar(right, rightKind_, b, env, generation)) {
    return false;
  }
  return CombineScalars(code_, a, b, out);
}

// The loop form for long chains: acc starts as the bottom operand and takes in one right side per
// step, from the deepest operator up. A single operand or operator without a scalar form makes the
// whole chain decline, and out is written just on success.
bool BinaryExpr::ComputeScalarChain(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const {
  std::vector<const BinaryExpr*> nodes;
  const ExprNode* bottom = Spine(nodes);
  // The bottom operand is the left child of the deepest operator, so it is that node's leftKind_
  // which describes it, not this node's. The list starts with this node and so is not empty.
  const BinaryExpr* lowest = nodes.back();
  ScalarValue acc;
  if (bottom == nullptr || !ChildScalar(bottom, lowest->leftKind_, acc, env, generation)) return false;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    const BinaryExpr* n = *it;
    ScalarValue b, c;
    if (!n->Right() || !ChildScalar(n->Right(), n->rightKind_, b, env, generation)) return false;
    if (!CombineScalars(n->code_, acc, b, c)) return false;
    acc = c;
  }
  out = acc;
  return true;
}

bool BinaryExpr::EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const {
  // Recursion reaches at most 32 operators down one chain; from 33 on the loop takes over so that
  // generated expressions with thousands of terms do not use up the stack.
  if (spine_ > kRecursiveSpine) [[unlikely]] return ComputeScalarChain(out, env, generation);
  return ComputeScalar(Left(), Right(), out, env, generation);
}

// Applies this node's operator to two finished operands. Keeping it apart from their evaluation
// lets Evaluate and EvaluateChain share it. result must be a different object from l and r, which
// are still being read while it is written.
void BinaryExpr::Apply(const EvalResult& l, const EvalResult& r, EvalResult& result) const {
  if (EvaluateFast(code_, l, r, result)) return;
  const Variant& a = l.Value();
  const Variant& b = r.Value();
  switch (code_) {
    case 1: result.SetValue(OpAdd(a, b)); break;
    case 2: result.SetValue(OpSubtract(a, b)); break;
    case 3: result.SetValue(OpMultiply(a, b)); break;
    case 4:
      // Ints and floats were dealt with in EvaluateFast, so this catches the others, such as a
      // percent of 0, before OpDivide sees them.
      if (IsZeroDivisor(b)) RefuseZeroDivisor();
      result.SetValue(OpDivide(a, b));
      break;
    case 5: result.SetValue(OpEqual(a, b)); break;
    case 6: result.SetValue(OpNotEqual(a, b)); break;
    case 7: result.SetValue(OpGreater(a, b)); break;
    case 8: result.SetValue(OpLess(a, b)); break;
    case 9: result.SetValue(OpGreaterEqual(a, b)); break;
    case 10: result.SetValue(OpLessEqual(a, b)); break;
    case 11: result.SetValue(OpOr(a, b)); break;
    case 12: result.SetValue(OpAnd(a, b)); break;
    default: Refuse();
  }
}

// Tries the scalar pass with the current generation, then falls back to full results. The fallback
// is also what reports errors: a missing variable or a zero divisor merely declines in the scalar
// pass and throws when evaluated here.
EvalResult& BinaryExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  const ExprNode* left = Left();
  const ExprNode* right = Right();
  if (left == nullptr || right == nullptr) Refuse();
  if (spine_ > kRecursiveSpine) [[unlikely]] return EvaluateChain(result, env);
  {
    ScalarValue v;
    if (ComputeScalar(left, right, v, env, env.VariableGeneration())) {
      if (v.kind == TypeKind::Int) result.SetInt(v.i);
      else if (v.kind == TypeKind::Float) result.SetNumber(v.d);
      else result.SetBool(v.i != 0);
      return result;
    }
  }
  // Both sides always run: "&&" and "||" do not short-circuit.
  EvalResult l;
  left->Evaluate(l, env);
  EvalResult r;
  right->Evaluate(r, env);
  // The left result may be a reference, for example to a vector's element, and the right side has
  // run since it was found. It has to be rechecked before Apply reads through it.
  l.Recheck();
  Apply(l, r, result);
  return result;
}

// Runs a long chain without recursion: the scalar loop first, then, if that declines, the same
// walk with full results.
EvalResult& BinaryExpr::EvaluateChain(EvalResult& result, ScriptEnvironment& env) const {
  {
    ScalarValue v;
    if (ComputeScalarChain(v, env, env.VariableGeneration())) {
      if (v.kind == TypeKind::Int) result.SetInt(v.i);
      else if (v.kind == TypeKind::Float) result.SetNumber(v.d);
      else result.SetBool(v.i != 0);
      return result;
    }
  }
  std::vector<const BinaryExpr*> nodes;
  const ExprNode* bottom = Spine(nodes);
  if (bottom == nullptr) Refuse();
  // Left to right, as the recursion would: the bottom operand, then each
  // node's right side and the node's operator over the two.
  EvalResult first, second;
  // Two buffers take turns: one holds the value so far while the other receives the next one,
  // because Apply may not write over its own operand. After the swap the old value's buffer is
  // free to be overwritten.
  EvalResult* acc = &first;
  EvalResult* next = &second;
  bottom->Evaluate(*acc, env);
  // Counts down from the deepest operator to this node at index 0; the decrement inside the test
  // lets an unsigned index stop after 0 without wrapping.
  for (size_t i = nodes.size(); i-- > 0;) {
    const BinaryExpr* n = nodes[i];
    if (!n->Right()) Refuse();
    EvalResult r;
    n->Right()->Evaluate(r, env);
    // Same reason as in Evaluate: the value so far may be a reference, and a right side has just
    // run.
    acc->Recheck();
    // The last step, at index 0, writes straight into the caller's result, which saves moving it
    // there; the swap after it has no effect on what is returned.
    EvalResult& out = i == 0 ? result : *next;
    n->Apply(*acc, r, out);
    std::swap(acc, next);
  }
  return result;
}

// ---------------------------------------------------------------------------
// ConditionalExpr

ConditionalExpr::ConditionalExpr(ExprNode* condition, ExprNode* thenBranch, ExprNode* elseBranch)
    : condition_(condition), then_(thenBranch), else_(elseBranch) {
  NoteChild(condition);
  NoteChild(thenBranch);
  NoteChild(elseBranch);
}

std::string ConditionalExpr::ToString() const {
  if (!condition_ || !then_ || !else_) return std::string();
  return Cat({"(", condition_->ToString(), "?", then_->ToString(), ":", else_->ToString(), ")"});
}

bool ConditionalExpr::HasSideEffect(ScriptEnvironment& env) const {
  return (condition_ && condition_->HasSideEffect(env)) || (then_ && then_->HasSideEffect(env)) ||
         (else_ && else_->HasSideEffect(env));
}

// Both branches are checked although one of them will run, and their types must be equal, as there
// is no conversion to a common type. An Int and a Float branch are refused together.
TypeSpec ConditionalExpr::TypeCheck(ScriptEnvironment& env) const {
  if (!condition_ || !then_ || !else_) Refuse();
  const TypeSpec c = condition_->TypeCheck(env);
  const TypeSpec t = then_->TypeCheck(env);
  const TypeSpec e = else_->TypeCheck(env);
  if (!c.IsPlain(TypeKind::Bool)) Refuse();
  if (t != e) Refuse();
  return t;
}

// Unlike "&&" and "||", this evaluates just the part that is needed: the branch not chosen does
// not run, nor do its side effects. The chosen branch writes into the caller's result directly, so
// if it gives a reference, that is passed on as one.
EvalResult& ConditionalExpr::Evaluate(EvalResult& result, ScriptEnvironment& env) const {
  if (!condition_ || !then_ || !else_) Refuse();
  bool chosen;
  {
    // The inner scope ends the condition's result, and any reference it holds, before the branch
    // runs.
    EvalResult c;
    condition_->Evaluate(c, env);
    if (c.ScalarKind() != TypeKind::Bool) Refuse();
    chosen = c.IntOrBool() != 0;
  }
  return (chosen ? then_ : else_)->Evaluate(result, env);
}

#pragma once
// The thirteen node classes of expression trees: structure, text forms,
// constness, side effects, type checking and evaluation. The language has no
// implicit conversions: operands of an operator have equal types.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/values/NameIds.h"
#include "script/values/Expression.h"
#include "script/values/NativeFunction.h"

class ScalarCode;

class NativeFunction;
class StructDefinition;
class Variable;
class VariableTable;

using ExprPtr = std::unique_ptr<ExprNode, ExprNodeDeleter>;

// A call node's record of its evaluated arguments (and its name, for the
// calls that go by name), kept in the node and filled again at each call
// rather than built anew: no allocation once the first call has sized it.
// A call whose arguments or callee evaluate the same node again (recursion)
// takes a record of its own meanwhile.
class ReusedCall {
 public:
  // The node's record while it is free, else a fresh one; either empty of
  // arguments, and handed back (emptied) when the lease ends.
  class Lease {
   public:
    Lease(ReusedCall& owner, const std::string& name, NameId id);
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    CallRecord& Record() { return *record_; }

   private:
    ReusedCall* owner_;  // null for a fresh record
    CallRecord* record_;
    std::unique_ptr<CallRecord> fresh_;
  };

 private:
  CallRecord record_;
  bool busy_ = false;
};

// The two children of an operator node, owned (released through
// ExprNodeDeleter), in 8 bytes: each as its distance from here in units of 8
// bytes while both lie within a gigabyte or so (nodes made together, in one
// ExprNodeMemory or on one heap, lie close), else both through a pair of
// pointers of their own. Operators are most of a compiled program's nodes.
class ChildPair {
 public:
  ChildPair(ExprNode* first, ExprNode* second);
  ChildPair(const ChildPair&) = delete;
  ChildPair& operator=(const ChildPair&) = delete;
  ~ChildPair();

  ExprNode* First() const {
    if ((word_ & 1) != 0) [[unlikely]] return Far()[0];
    // The low half holds the distance shifted left by one (the bit below
    // tells the two forms apart).
    return At(static_cast<int32_t>(static_cast<uint32_t>(word_)) >> 1);
  }
  ExprNode* Second() const {
    if ((word_ & 1) != 0) [[unlikely]] return Far()[1];
    return At(static_cast<int32_t>(static_cast<uint32_t>(word_ >> 32)));
  }
  // Gives the first child up to the caller, who releases it.
  ExprNode* TakeFirst();
  // Whether the children are held through the pair of pointers.
  bool IsFar() const { return (word_ & 1) != 0; }
  // Makes every pair made after hold its children through the pointers
  // (tests of that form; the near form needs nothing).
  static void SetFarForTesting(bool far);

 private:
  // The node that many units away from here; 0 units is no node.
  ExprNode* At(int32_t units) const {
    if (units == 0) return nullptr;
    return reinterpret_cast<ExprNode*>(reinterpret_cast<uintptr_t>(this) +
                                       static_cast<uintptr_t>(static_cast<intptr_t>(units) * 8));
  }
  ExprNode** Far() const { return reinterpret_cast<ExprNode**>(word_ & ~uint64_t{1}); }
  // Units from here to node in out; false when it is not a whole number
  // of units or too far.
  bool Units(const ExprNode* node, int64_t limit, int64_t& out) const;

  uint64_t word_;
};

// Operator rules of the type check: the result type of an operator for its
// operand types; CException_Variant (empty message) for a pair they refuse.
TypeSpec AdditionResultType(const TypeSpec& left, const TypeSpec& right);
TypeSpec ArithmeticResultType(const TypeSpec& left, const TypeSpec& right);
TypeSpec EqualityResultType(const TypeSpec& left, const TypeSpec& right);
TypeSpec OrderingResultType(const TypeSpec& left, const TypeSpec& right);
TypeSpec LogicalResultType(const TypeSpec& left, const TypeSpec& right);
TypeSpec NotResultType(const TypeSpec& operand);
TypeSpec NumericUnaryResultType(const TypeSpec& operand);
// Target T, source S of "=".
TypeSpec AssignmentResultType(const TypeSpec& target, const TypeSpec& source);

class ConstantExpr final : public ExprNode {
 public:
  explicit ConstantExpr(const Variant& value) : value_(value) {}
  explicit ConstantExpr(Variant&& value) : value_(std::move(value)) {}
  const Variant& Value() const { return value_; }
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override { return true; }
  bool HasSideEffect(ScriptEnvironment&) const override { return false; }
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  int Kind() const override { return kExprConstant; }
  bool EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const override;
  // EvaluateScalar without the virtual call (the operators use it on their
  // leaves).
  bool FetchScalar(ScalarValue& out) const;

 private:
  Variant value_;
};

class VariableExpr final : public ExprNode {
 public:
  explicit VariableExpr(const std::string& name) : name_(name), id_(InternName(name)) {}
  const std::string& Name() const { return name_; }
  // The name as running code looks it up (by its number).
  NameRef Ref() const { return NameRef(name_, id_); }
  std::string ToString() const override { return "$" + name_; }
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override { return false; }
  bool HasSideEffect(ScriptEnvironment&) const override { return false; }
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  int Kind() const override { return kExprVariable; }
  bool EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const override;
  bool FetchScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const;

 private:
  // The assignment's in-place stores find their target directly.
  friend class AssignmentExpr;

  std::string name_;
  NameId id_;
  // Where the variable was found last, while the context's generation says
  // the answer still holds.
  mutable uint64_t cachedGeneration_ = 0;
  mutable Variable* cached_ = nullptr;

  Variable* Find(ScriptEnvironment& env, uint64_t generation) const;
};

class IndexExpr final : public ExprNode {
 public:
  IndexExpr(ExprNode* base, ExprNode* index);
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override { return false; }
  bool HasSideEffect(ScriptEnvironment& env) const override;
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  int Kind() const override { return kExprIndex; }

 private:
  friend class ScalarCode;
  ExprPtr base_;
  ExprPtr index_;
};

class CallExpr final : public ExprNode {
 public:
  explicit CallExpr(const std::string& name) : name_(name), id_(InternName(name)) {}
  ~CallExpr() override;
  void AddArgument(ExprNode* node);
  const std::string& Name() const { return name_; }
  NameId NameNumber() const { return id_; }
  size_t ArgCount() const { return args_.size(); }
  const ExprNode* Arg(size_t i) const { return args_[i].get(); }
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override { return false; }
  bool HasSideEffect(ScriptEnvironment& env) const override;
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  // A call of a script function that computes a bool, int or float and
  // changes nothing else, by its flat code (ScalarCode::MakeCallValue,
  // made at its second evaluation).
  bool EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const override;
  int Kind() const override { return kExprCall; }

 private:
  friend class ScalarCode;
  std::string name_;
  // The name's number: every call looks the function up by it.
  NameId id_;
  std::vector<ExprPtr> args_;
  // The flat code of the call, or null; evaluations before it was made
  // (0xFF: none can be).
  mutable ScalarCode* flat_ = nullptr;
  mutable uint8_t flatUses_ = 0;
  // The built-in the name meant in the environment and variable generation
  // seen last (null: not a built-in there, or not known yet): while both
  // stay, no host function can have come to take the name (the flat code's
  // calls rely on the same), so the built-in is called without asking the
  // host and the registry by name again.
  mutable NativeFunction* builtin_ = nullptr;
  mutable const ScriptEnvironment* builtinEnv_ = nullptr;
  mutable uint64_t builtinGeneration_ = 0;
  mutable ReusedCall call_;
};

// "@" name "(" name "=" expression, ... ")": a command value built at run
// time. Arguments are kept in ascending byte order of their names.
class CommandLiteralExpr final : public ExprNode {
 public:
  explicit CommandLiteralExpr(const std::string& name) : name_(name) {}
  void SetArgument(const std::string& name, ExprNode* node);
  bool HasArgument(const std::string& name) const { return args_.count(name) != 0; }
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override;
  bool HasSideEffect(ScriptEnvironment& env) const override;
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  int Kind() const override { return kExprCommandLiteral; }

 private:
  std::string name_;
  std::map<std::string, ExprPtr> args_;
};

class ListLiteralExpr final : public ExprNode {
 public:
  ListLiteralExpr() = default;
  void Add(ExprNode* node);
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override;
  bool HasSideEffect(ScriptEnvironment& env) const override;
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  int Kind() const override { return kExprListLiteral; }

 private:
  std::vector<ExprPtr> elements_;
};

class MemberExpr final : public ExprNode {
 public:
  MemberExpr(ExprNode* target, const std::string& name);
  // The member's name as running code looks it up (by its number).
  NameRef Ref() const { return NameRef(name_, id_); }
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override { return target_ != nullptr && target_->IsConstant(); }
  bool HasSideEffect(ScriptEnvironment& env) const override;
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  int Kind() const override { return kExprMember; }

 private:
  friend class ScalarCode;
  ExprPtr target_;
  std::string name_;
  NameId id_;
  // The member's declared variable in the definition's table, and the
  // member's variable in the instance's table, found last: each holds while
  // its table keeps the variables it had (its token alive), so that a loop
  // over one instance's member finds it by name once.
  mutable const VariableTable* declaredIn_ = nullptr;
  mutable const Variable* declared_ = nullptr;
  mutable LifeWatch declaredWatch_;
  mutable VariableTable* memberIn_ = nullptr;
  mutable Variable* member_ = nullptr;
  mutable LifeWatch memberWatch_;
  // The struct definition found last, with the environment and variable
  // generation it was found in (0: none): within one generation the target
  // is the same variable or an element of the same declared type, and
  // every code path that brings another program's definitions in (a call,
  // a frame of another script) starts a new generation; the definition's
  // member table staying alive (declaredWatch_) is checked too.
  mutable StructDefinition* def_ = nullptr;
  mutable const ScriptEnvironment* defEnv_ = nullptr;
  mutable uint64_t defGeneration_ = 0;
};

class MethodCallExpr final : public ExprNode {
 public:
  MethodCallExpr(ExprNode* target, const std::string& name);
  NameId NameNumber() const { return id_; }
  ~MethodCallExpr() override;
  void AddArgument(ExprNode* node);
  const ExprNode* Target() const { return target_.get(); }
  const std::string& Name() const { return name_; }
  size_t ArgCount() const { return args_.size(); }
  const ExprNode* Arg(size_t i) const { return args_[i].get(); }
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override { return false; }
  bool HasSideEffect(ScriptEnvironment&) const override { return true; }
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  // A struct's function that computes a bool, int or float and changes
  // nothing else, by its flat code (as CallExpr's).
  bool EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const override;
  int Kind() const override { return kExprMethodCall; }

 private:
  ExprPtr target_;
  std::string name_;
  NameId id_;
  std::vector<ExprPtr> args_;
  mutable ScalarCode* flat_ = nullptr;
  mutable uint8_t flatUses_ = 0;
  // The container method the name means for the container kind called last
  // (null: the kind has no method of that name), found in the kind's
  // registry once rather than by name at every call.
  mutable int32_t methodKind_ = 0;
  mutable NativeFunction* method_ = nullptr;
  mutable ReusedCall call_;
};

class IncrementExpr final : public ExprNode {
 public:
  // 1 prefix "++", 2 prefix "--", 3 suffix "++", 4 suffix "--".
  IncrementExpr(int code, ExprNode* operand);
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override { return operand_ != nullptr && operand_->IsConstant(); }
  bool HasSideEffect(ScriptEnvironment&) const override { return true; }
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  int Kind() const override { return kExprIncrement; }

 private:
  friend class ScalarCode;
  int code_;
  ExprPtr operand_;
};

class UnaryExpr final : public ExprNode {
 public:
  // 1 "+", 2 "-", 3 "!".
  UnaryExpr(int code, ExprNode* operand);
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override { return operand_ != nullptr && operand_->IsConstant(); }
  bool HasSideEffect(ScriptEnvironment& env) const override;
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  int Kind() const override { return kExprUnary; }
  bool EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const override;

 private:
  friend class ScalarCode;
  int code_;
  ExprPtr operand_;
};

class AssignmentExpr final : public ExprNode {
 public:
  // 1 "=", 2 "+=", 3 "-=", 4 "*=", 5 "/=".
  AssignmentExpr(int code, ExprNode* left, ExprNode* right);
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override;
  bool HasSideEffect(ScriptEnvironment&) const override { return true; }
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  int Kind() const override { return kExprAssignment; }
  bool ExecuteDiscarding(ScriptEnvironment& env) const override;

 private:
  friend class ScalarCode;
  // The operator and the children's kinds are bytes, so that they share the
  // base's 8 bytes and the node takes 24.
  int8_t code_;
  int8_t leftKind_ = 0;
  int8_t rightKind_ = 0;
  ChildPair children_;

  ExprNode* Left() const { return children_.First(); }
  ExprNode* Right() const { return children_.Second(); }
  // The right side as a bool, int or float of a plain type, without side
  // effects; false when it is not one.
  bool RightScalar(const ExprNode* right, ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const;
  // Evaluate through evaluation results and the value operators.
  [[gnu::noinline]] EvalResult& EvaluateGeneral(EvalResult& result, ScriptEnvironment& env) const;
};

class BinaryExpr final : public ExprNode {
 public:
  // 1 "+", 2 "-", 3 "*", 4 "/", 5 "==", 6 "!=", 7 ">", 8 "<", 9 ">=",
  // 10 "<=", 11 "||", 12 "&&".
  BinaryExpr(int code, ExprNode* left, ExprNode* right);
  // Releases a long chain of operators from the top without recursion.
  ~BinaryExpr() override;
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override;
  bool HasSideEffect(ScriptEnvironment& env) const override;
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  int Kind() const override { return kExprBinary; }
  bool EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const override;

 private:
  friend class ScalarCode;
  // The operator, the spine and the children's kinds share the base's 8
  // bytes, so that the node takes 24.
  int8_t code_;
  // Binary nodes along the left side, this one included (up to 65535: only
  // compared with a few dozen): a chain longer than a few dozen is walked by
  // loops over its nodes rather than by recursion through the left
  // children.
  uint16_t spine_ = 1;
  // The kinds of the two children, so that constant and variable leaves are
  // read without a virtual call.
  int8_t leftKind_ = 0;
  int8_t rightKind_ = 0;
  ChildPair children_;

  ExprNode* Left() const { return children_.First(); }
  ExprNode* Right() const { return children_.Second(); }
  // EvaluateScalar's work, inline in Evaluate.
  bool ComputeScalar(const ExprNode* left, const ExprNode* right, ScalarValue& out, ScriptEnvironment& env,
                     uint64_t generation) const;
  // The nodes of the left side's chain, this one first, and the operand at
  // its bottom.
  const ExprNode* Spine(std::vector<const BinaryExpr*>& nodes) const;
  [[gnu::noinline, gnu::cold]] bool ComputeScalarChain(ScalarValue& out, ScriptEnvironment& env,
                                                       uint64_t generation) const;
  [[gnu::noinline, gnu::cold]] EvalResult& EvaluateChain(EvalResult& result, ScriptEnvironment& env) const;
  // The operator over the two operands' results (the right one's side
  // effects have run).
  void Apply(const EvalResult& l, const EvalResult& r, EvalResult& result) const;
  // The operator's type rule over the operands' types.
  TypeSpec CheckTypes(const TypeSpec& left, const TypeSpec& right, ScriptEnvironment& env) const;
};

class ConditionalExpr final : public ExprNode {
 public:
  ConditionalExpr(ExprNode* condition, ExprNode* thenBranch, ExprNode* elseBranch);
  std::string ToString() const override;
  TypeSpec TypeCheck(ScriptEnvironment& env) const override;
  bool IsConstant() const override { return false; }
  bool HasSideEffect(ScriptEnvironment& env) const override;
  EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const override;
  int Kind() const override { return kExprConditional; }

 private:
  friend class ScalarCode;
  ExprPtr condition_;
  ExprPtr then_;
  ExprPtr else_;
};

#pragma once
// Compiled expressions: the expression tree node interface, the result of
// evaluating a node, and the Expression handle that shares one tree between
// all its copies.

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/values/Lifeline.h"
#include "script/values/Variant.h"

class ScalarCode;
class ScriptEnvironment;
class ScriptVector;

// What an evaluation gives back: a reference to existing storage (ref set,
// declared pointing at the storage's declared type) or a value of its own.
// A value of its own is held inline when it is a bool, int or float (the
// arithmetic never builds a Variant for those) and as a Variant otherwise;
// Value() gives the Variant either way.
class EvalResult {
 public:
  // Only the few fields that say which form is held are set: the result is
  // built for every node on every evaluation.
  EvalResult() noexcept {}  // NOLINT: no value-initialisation of the storage
  // Value form.
  explicit EvalResult(const Variant& v) { own_.emplace(v); }
  // Reference form.
  EvalResult(const TypeSpec& declared, Variant* storage) : ref(storage), declared_(&declared) {}
  EvalResult(const EvalResult&) = delete;
  EvalResult& operator=(const EvalResult&) = delete;

  // The value of the result: the referenced storage or the own value (an
  // empty value, kind 0, when nothing was set).
  const Variant& Value() const {
    if (ref != nullptr) return *ref;
    if (inlineKind_ != 0) Materialize();
    if (!own_) own_.emplace();
    return *own_;
  }
  bool IsReference() const { return ref != nullptr; }
  // The declared type of the referenced storage; kind 0 for a value.
  const TypeSpec& Type() const { return declared_ != nullptr ? *declared_ : NoType(); }

  // Turns the result into the value form holding v.
  void SetValue(Variant&& v) {
    ref = nullptr;
    declared_ = nullptr;
    inlineKind_ = 0;
    ClearGuard();
    own_.emplace(std::move(v));
  }
  [[gnu::always_inline]] void SetBool(bool b) { SetInline(TypeKind::Bool).i = b ? 1 : 0; }
  [[gnu::always_inline]] void SetInt(int32_t i) { SetInline(TypeKind::Int).i = i; }
  [[gnu::always_inline]] void SetNumber(double d) { SetInline(TypeKind::Float).d = d; }
  // The reference form; declared must outlive the result (it is the type
  // held by a variable, a class definition or an enclosing declared type).
  void SetReference(const TypeSpec& declared, Variant* storage) {
    declared_ = &declared;
    ref = storage;
    inlineKind_ = 0;
    ClearGuard();
  }
  // The reference form of a place inside a vector or an instance, which
  // other code may empty while this result waits (the right side of a store
  // runs after its target was found). token is the owner's (alive while the
  // owner keeps its elements); a vector element is found again by index,
  // since growth may move it.
  void SetGuardedReference(const TypeSpec& declared, Variant* storage, LifeToken* token, ScriptVector* vector,
                           int32_t index) {
    // Watched before the old guard ends: that may be the token's last watch.
    LifeWatch watch(token);
    SetReference(declared, storage);
    guard_ = std::move(watch);
    guardVector_ = vector;
    guardIndex_ = index;
  }
  // Before a reference is used after other code ran: it points at its place
  // again; a place that vanished meanwhile throws CException_Operate.
  void Recheck() {
    if (!guard_.Empty()) RecheckGuard();
  }

  // A bool, int or float value without building a Variant: its kind, or 0
  // when the value is of another kind (use Value() then).
  int32_t ScalarKind() const {
    if (ref != nullptr) return IsScalar(ref->Kind()) ? ref->Kind() : 0;
    if (inlineKind_ != 0) return inlineKind_;
    return own_ && IsScalar(own_->Kind()) ? own_->Kind() : 0;
  }
  // ScalarKind, but 0 also when the value's type carries sub-types (what
  // the typed stores compare against a plain declared type).
  int32_t PlainScalarKind() const {
    if (ref != nullptr) return IsScalar(ref->Kind()) && ref->Type().IsPlain(ref->Kind()) ? ref->Kind() : 0;
    if (inlineKind_ != 0) return inlineKind_;
    return own_ && IsScalar(own_->Kind()) && own_->Type().IsPlain(own_->Kind()) ? own_->Kind() : 0;
  }
  int32_t IntOrBool() const {
    if (ref != nullptr) return ref->Kind() == TypeKind::Bool ? ref->BoolByte() : ref->IntValue();
    if (inlineKind_ != 0) return inline_.i;
    return own_->Kind() == TypeKind::Bool ? own_->BoolByte() : own_->IntValue();
  }
  double Number() const {
    if (ref != nullptr) return ref->NumberValue();
    if (inlineKind_ != 0) return inline_.d;
    return own_->NumberValue();
  }

  // The caller drops the value (an expression statement): a store at the
  // root may then answer with a reference to what it stored rather than a
  // copy of it (a string grown by += is not copied whole).
  void MarkDropped() { dropped_ = true; }
  bool IsDropped() const { return dropped_; }

  // Moves the own value out (copies a referenced one).
  Variant TakeValue();
  // The value into out (moved when it is the result's own).
  void MoveValueTo(Variant& out);

  Variant* ref = nullptr;

 private:
  union Inline {
    int32_t i;
    double d;
  };
  static bool IsScalar(int32_t k) { return k == TypeKind::Bool || k == TypeKind::Int || k == TypeKind::Float; }
  static const TypeSpec& NoType();
  [[gnu::always_inline]] Inline& SetInline(int32_t kind) {
    ref = nullptr;
    declared_ = nullptr;
    inlineKind_ = kind;
    ClearGuard();
    if (own_) own_.reset();
    return inline_;
  }
  void Materialize() const;
  void RecheckGuard();
  // Most results never hold a guard: the release stays out of line.
  [[gnu::always_inline]] void ClearGuard() {
    if (!guard_.Empty()) [[unlikely]] DropGuard();
  }
  [[gnu::noinline]] void DropGuard();

  const TypeSpec* declared_ = nullptr;
  LifeWatch guard_;
  ScriptVector* guardVector_ = nullptr;
  int32_t guardIndex_ = 0;
  mutable int32_t inlineKind_ = 0;
  bool dropped_ = false;
  Inline inline_;
  mutable std::optional<Variant> own_;
};

// Node kind codes.
enum ExprKind : int {
  kExprConstant = 1,
  kExprVariable = 2,
  kExprIndex = 3,
  kExprCall = 4,
  kExprCommandLiteral = 5,
  kExprListLiteral = 6,
  kExprMember = 7,
  kExprMethodCall = 8,
  kExprIncrement = 9,
  kExprUnary = 10,
  kExprAssignment = 11,
  kExprBinary = 12,
  kExprConditional = 13,
};

// A bool, int or float computed without building a value.
struct ScalarValue {
  int32_t kind = 0;  // TypeKind::Bool, Int or Float
  union {
    int32_t i;  // int, and bool as 0 or the stored byte
    double d;
  };
};

class ExprNode {
 public:
  ExprNode() = default;
  ExprNode(const ExprNode&) = delete;
  ExprNode& operator=(const ExprNode&) = delete;
  virtual ~ExprNode() = default;

  // The text form rebuilt from the tree (error texts).
  virtual std::string ToString() const = 0;
  // The static result type; throws a CException when the expression is not valid.
  virtual TypeSpec TypeCheck(ScriptEnvironment& env) const = 0;
  virtual bool IsConstant() const = 0;
  virtual bool HasSideEffect(ScriptEnvironment& env) const = 0;
  virtual EvalResult& Evaluate(EvalResult& result, ScriptEnvironment& env) const = 0;
  virtual int Kind() const = 0;
  // The fast path of arithmetic: computes the node's value when it is a
  // bool, int or float that needs no side effect (constants, variables and
  // operators over them). False when the node cannot; then nothing was
  // changed, and Evaluate does the work (and reports any fault).
  // generation is env.VariableGeneration(), read once by the caller: nothing
  // on this path can change it.
  virtual bool EvaluateScalar(ScalarValue& out, ScriptEnvironment& env, uint64_t generation) const {
    return false;
  }
  // The fast path of an expression statement, whose value is dropped: does
  // what Evaluate would when that needs no evaluation result (a store of a
  // plain bool, int or float into a variable). False when it cannot; then
  // nothing was changed, and Evaluate does the work.
  virtual bool ExecuteDiscarding(ScriptEnvironment& env) const { return false; }

  // Nesting below and including this node (1 for a leaf): how deep the
  // recursion of checking, evaluating and deleting the tree goes. A chain of
  // binary operators adds nothing along its left side, which is walked
  // without recursion (so "1 + 2 + ... + n" stays shallow whatever n). The
  // parser refuses trees nested deeper than kMaxExpressionDepth.
  int Depth() const { return depth_; }

 protected:
  void NoteChild(const ExprNode* child) {
    if (child != nullptr && child->depth_ + 1 > depth_) depth_ = ClampDepth(child->depth_ + 1);
  }
  // A child walked by a loop of this node's, not by recursion.
  void NoteLoopChild(const ExprNode* child) {
    if (child != nullptr && child->depth_ > depth_) depth_ = child->depth_;
  }

 private:
  friend class ExprNodeMemory;
  friend struct ExprNodeDeleter;

  // Far beyond kMaxExpressionDepth, which the parser checks at every node.
  static int16_t ClampDepth(int depth) { return static_cast<int16_t>(depth < 0x7FFF ? depth : 0x7FFF); }

  // The base keeps its fields in 3 bytes beside the virtual table pointer, so
  // that the small fields of the node classes fill the rest of those 8 bytes.
  int16_t depth_ = 1;
  // Made in an ExprNodeMemory rather than with new (see ExprNodeDeleter).
  bool inMemory_ : 1 = false;
  // A leaf held by many trees of its memory, which destroys it (see
  // ExprNodeMemory::ShareLeaf): releasing a tree leaves it alone.
  bool sharedLeaf_ : 1 = false;
};

// Releases a node the way it was made: a node made with new is deleted; a
// node made in an ExprNodeMemory is only destroyed (its memory goes with the
// memory's last share). Nodes own their children through this, so one tree
// may hold both.
struct ExprNodeDeleter {
  void operator()(ExprNode* node) const noexcept {
    if (node == nullptr || node->sharedLeaf_) return;
    if (node->inMemory_) {
      node->~ExprNode();
    } else {
      delete node;
    }
  }
};

// Memory for the nodes of many trees, handed out in order from pieces of
// some kilobytes, so that a node costs no allocation of its own. Each tree
// made in it holds a share, and the memory goes with the last share; so it
// suits trees that live and die together (the trees of one compilation, kept
// in one program).
class ExprNodeMemory {
 public:
  // With one share, the creator's.
  static ExprNodeMemory* Create() { return new ExprNodeMemory; }
  ExprNodeMemory(const ExprNodeMemory&) = delete;
  ExprNodeMemory& operator=(const ExprNodeMemory&) = delete;

  void AddShare() { ++shares_; }
  // Frees the memory with the last share; the nodes made in it must have
  // been released (ExprNodeDeleter) by then.
  void DropShare() {
    if (--shares_ == 0) delete this;
  }

  template <typename Node, typename... Args>
  Node* Make(Args&&... args) {
    static_assert(alignof(Node) <= kAlignment, "node classes are aligned like any allocation");
    Node* node = new (Take(sizeof(Node))) Node(std::forward<Args>(args)...);
    static_cast<ExprNode*>(node)->inMemory_ = true;
    return node;
  }
  // Leaves that many trees hold alike (a variable of one name, a constant of
  // one value) are made once per memory and shared by the trees made in it:
  // the node kept under key, or null.
  ExprNode* SharedLeaf(const std::string& key) const;
  // Keeps node (made here with Make, holding no mutable state that depends
  // on where it sits in a tree) under key for the trees made after. It is
  // destroyed with the memory, never with a tree.
  void ShareLeaf(const std::string& key, ExprNode* node);
  // The same for the commonest leaves, without a key to build: the variable
  // of a name, and a plain int or float constant of a value (kind
  // TypeKind::Int with the int's 32 bits, or TypeKind::Float with the
  // double's 64). A constant of another kind, or a bool or string, is
  // shared through SharedLeaf and ShareLeaf.
  ExprNode* SharedVariable(std::string_view name) const;
  void ShareVariable(std::string_view name, ExprNode* node);
  ExprNode* SharedNumber(int32_t kind, uint64_t bits) const;
  void ShareNumber(int32_t kind, uint64_t bits, ExprNode* node);
  // No tree is made here any more: the table of keys goes (the shared leaves
  // stay until the memory goes).
  void EndLeafSharing();
  // Pieces taken so far, and what is left of the last one.
  int PieceCount() const { return pieceCount_; }
  size_t BytesLeftInPiece() const { return static_cast<size_t>(end_ - free_); }

 private:
  struct Piece;
  // Nodes hold pointers, ints and doubles at most.
  static constexpr size_t kAlignment = alignof(double) > alignof(void*) ? alignof(double) : alignof(void*);
  // A piece begins with its link to the one taken before, padded so that
  // its nodes are aligned.
  static constexpr size_t kPieceHeader = kAlignment;
  static constexpr size_t kPieceBytes = 16384;

  struct LeafTable;

  ExprNodeMemory() = default;
  ~ExprNodeMemory();
  void* Take(size_t size);

  int shares_ = 1;
  Piece* pieces_ = nullptr;
  char* free_ = nullptr;
  char* end_ = nullptr;
  int pieceCount_ = 0;
  // The keys of the shared leaves while trees are made here.
  LeafTable* leafTable_ = nullptr;
  // Every shared leaf, destroyed with the memory.
  std::vector<ExprNode*> sharedLeaves_;
};

constexpr int kMaxExpressionDepth = 400;

// A compiled tree without its static type: what a compiled statement keeps
// (16 bytes). Copies share the tree; the tree goes with the last copy. The
// tree's nodes may have been made in an ExprNodeMemory, of which the handle
// then holds a share.
class ExprHandle {
 public:
  // The empty handle: no tree.
  ExprHandle() = default;
  ExprHandle(const ExprHandle& other);
  // Takes the other's tree; the other becomes the empty handle.
  ExprHandle(ExprHandle&& other) noexcept;
  ExprHandle& operator=(const ExprHandle& other);
  // Trades trees with a temporary; the temporary then releases what this
  // handle held.
  ExprHandle& operator=(ExprHandle&& other) noexcept;
  // An empty handle (most are: what a tree moved out of leaves) has nothing
  // to release.
  ~ExprHandle() {
    if (root_ != nullptr || link_ != 0) Release();
  }

  ExprNode* Root() const { return root_; }
  // The root's answer; false for the empty handle.
  bool IsConstant() const { return root_ != nullptr && root_->IsConstant(); }
  // Copies sharing the tree (the count), for tests and diagnostics.
  int ShareCount() const { return HasShared() ? SharedPart()->count : 1; }
  // The flat code of an operator tree over bool, int and float variables
  // and constants (ScalarCode), shared by the copies; made at the tree's
  // second evaluation. Null for every other tree, and before that.
  ScalarCode* FlatCode(ScriptEnvironment& env) const {
    if (HasShared() && SharedPart()->code != nullptr) return SharedPart()->code;
    return root_ != nullptr && root_->Kind() == kExprBinary ? MakeFlatCode(env) : nullptr;
  }

 protected:
  // Takes the tree (which must not belong to another handle), whose nodes
  // were made in memory when it is given (taking a share of it).
  ExprHandle(ExprNode* root, ExprNodeMemory* memory);
  void SwapTrees(ExprHandle& other) noexcept {
    std::swap(root_, other.root_);
    std::swap(link_, other.link_);
  }

 private:
  // What the copies share: their count, the tree's flat code and the node
  // memory's share.
  struct Shared {
    int count = 1;
    // Evaluations seen before the code was tried, and whether it was.
    int uses = 0;
    bool tried = false;
    ScalarCode* code = nullptr;
    ExprNodeMemory* memory = nullptr;
  };

  bool HasShared() const { return (link_ & 1) != 0; }
  Shared* SharedPart() const { return reinterpret_cast<Shared*>(link_ & ~uintptr_t{1}); }
  ExprNodeMemory* Memory() const {
    return HasShared() ? SharedPart()->memory : reinterpret_cast<ExprNodeMemory*>(link_);
  }
  void Release();
  // The block shared with the copies, made when the first copy is (or the
  // tree is evaluated).
  Shared* SharedBlock() const;
  ScalarCode* MakeFlatCode(ScriptEnvironment& env) const;

  ExprNode* root_ = nullptr;
  // One word for what most trees never need: null, the node memory (its
  // share) while this handle is the tree's only one and the tree was never
  // evaluated (most trees are never copied: they move from the compiler into
  // their node), or the block shared with the copies with its low bit set.
  mutable uintptr_t link_ = 0;
};

// A compiled expression: its tree and its static type.
class Expression : public ExprHandle {
 public:
  // The empty expression: type kind 0, no tree.
  Expression() = default;
  // Takes the tree (which must not belong to another handle).
  Expression(const TypeSpec& type, ExprNode* root) : ExprHandle(root, nullptr), type(type) {}
  Expression(TypeSpec&& type, ExprNode* root) : ExprHandle(root, nullptr), type(std::move(type)) {}
  // Takes the tree, whose nodes were made in memory (taking a share of it).
  Expression(TypeSpec&& type, ExprNode* root, ExprNodeMemory& memory)
      : ExprHandle(root, &memory), type(std::move(type)) {}
  Expression(const Expression& other) = default;
  // Takes the other's tree and type; the other becomes the empty expression.
  Expression(Expression&& other) noexcept : ExprHandle(std::move(other)), type(std::move(other.type)) {
    other.type.Reset();
  }
  Expression& operator=(const Expression& other) {
    if (this == &other) return *this;
    ExprHandle::operator=(other);
    type = other.type;
    return *this;
  }
  // Trades contents with a temporary (no count or type copy); the temporary
  // then releases what this handle held.
  Expression& operator=(Expression&& other) noexcept {
    if (this == &other) return *this;
    SwapTrees(other);
    type.SwapWith(other.type);
    return *this;
  }
  ~Expression() = default;

  TypeSpec type;
};

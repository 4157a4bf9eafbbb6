#include "script/values/Expression.h"

#include <utility>

#include "core/Error.h"
#include "script/values/Containers.h"
#include "script/values/ScalarCode.h"
#include "script/values/ScriptEnvironment.h"

Expression::Expression() : root_(nullptr) {}

Expression::Expression(const TypeSpec& t, ExprNode* root) : type(t), root_(root) {}

Expression::Expression(TypeSpec&& t, ExprNode* root) : type(std::move(t)), root_(root) {}

Expression::Expression(TypeSpec&& t, ExprNode* root, ExprNodeMemory& memory)
    : type(std::move(t)), root_(root), nodeMemory_(&memory) {
  memory.AddShare();
}

Expression::Expression(const Expression& other)
    : type(other.type), shared_(other.SharedBlock()), root_(other.root_), nodeMemory_(other.nodeMemory_) {
  ++shared_->count;
}

Expression::Expression(Expression&& other) noexcept
    : type(std::move(other.type)), shared_(other.shared_), root_(other.root_), nodeMemory_(other.nodeMemory_) {
  other.type.Reset();
  other.shared_ = nullptr;
  other.root_ = nullptr;
  other.nodeMemory_ = nullptr;
}

Expression& Expression::operator=(const Expression& other) {
  if (this == &other) return *this;
  // Take the other's share first, so that assigning between two handles of
  // one tree never lets the count reach 0 on the way.
  Shared* shared = other.SharedBlock();
  ++shared->count;
  Release();
  type = other.type;
  shared_ = shared;
  root_ = other.root_;
  nodeMemory_ = other.nodeMemory_;
  return *this;
}

Expression& Expression::operator=(Expression&& other) noexcept {
  if (this == &other) return *this;
  type.SwapWith(other.type);
  std::swap(shared_, other.shared_);
  std::swap(root_, other.root_);
  std::swap(nodeMemory_, other.nodeMemory_);
  return *this;
}

Expression::~Expression() { Release(); }

Expression::Shared* Expression::SharedBlock() const {
  if (shared_ == nullptr) shared_ = new Shared;
  return shared_;
}

namespace {
// A tree with fewer operators is walked about as fast as its code runs.
constexpr int kFlatCodeOperators = 3;
}  // namespace

ScalarCode* Expression::MakeFlatCode(ScriptEnvironment& env) const {
  // Without a variable generation nothing found may be kept.
  if (env.VariableGeneration() == 0) return nullptr;
  Shared* shared = SharedBlock();
  if (shared->tried) return nullptr;
  // A tree evaluated once (most are) is not worth the work.
  if (++shared->uses < 2) return nullptr;
  shared->tried = true;
  auto* code = new ScalarCode;
  if (code->AddValue(root_, env) < 0 || code->OperatorCount() < kFlatCodeOperators) {
    delete code;
    return nullptr;
  }
  shared->code = code;
  return code;
}

void Expression::Release() {
  if (shared_ == nullptr || --shared_->count == 0) {
    if (shared_ != nullptr) delete shared_->code;
    delete shared_;
    ExprNodeDeleter()(root_);
    if (nodeMemory_ != nullptr) nodeMemory_->DropShare();
  }
  shared_ = nullptr;
  root_ = nullptr;
  nodeMemory_ = nullptr;
}

// ---- ExprNodeMemory ---------------------------------------------------------

struct ExprNodeMemory::Piece {
  Piece* next;
};

ExprNodeMemory::~ExprNodeMemory() {
  while (pieces_ != nullptr) {
    Piece* next = pieces_->next;
    ::operator delete(static_cast<void*>(pieces_));
    pieces_ = next;
  }
}

void* ExprNodeMemory::Take(size_t size) {
  size = (size + kAlignment - 1) / kAlignment * kAlignment;
  if (static_cast<size_t>(end_ - free_) < size) {
    const size_t bytes = size > kPieceBytes ? size : kPieceBytes;
    char* memory = static_cast<char*>(::operator new(kPieceHeader + bytes));
    pieces_ = new (memory) Piece{pieces_};
    free_ = memory + kPieceHeader;
    end_ = free_ + bytes;
    ++pieceCount_;
  }
  void* place = free_;
  free_ += size;
  return place;
}

const TypeSpec& EvalResult::NoType() {
  static const TypeSpec none;
  return none;
}

void EvalResult::DropGuard() { guard_.Reset(nullptr); }

void EvalResult::RecheckGuard() {
  if (!guard_.Alive()) throw CException_Operate();
  if (guardVector_ != nullptr) {
    ref = guardVector_->At(guardIndex_);
    if (ref == nullptr) throw CException_Operate();
  }
}

void EvalResult::Materialize() const {
  Variant v;
  switch (inlineKind_) {
    case TypeKind::Bool: v.SetBool(inline_.i != 0); break;
    case TypeKind::Int: v.SetInt(inline_.i); break;
    case TypeKind::Float: v.SetNumber(inline_.d); break;
    default: break;
  }
  inlineKind_ = 0;
  own_.emplace(std::move(v));
}

Variant EvalResult::TakeValue() {
  if (ref != nullptr) return Variant(*ref);
  if (inlineKind_ != 0) Materialize();
  if (!own_) return Variant();
  Variant v(std::move(*own_));
  own_.reset();
  return v;
}

void EvalResult::MoveValueTo(Variant& out) {
  if (ref == nullptr && inlineKind_ != 0) {
    switch (inlineKind_) {
      case TypeKind::Bool: out.SetBool(inline_.i != 0); return;
      case TypeKind::Int: out.SetInt(inline_.i); return;
      case TypeKind::Float: out.SetNumber(inline_.d); return;
      default: break;
    }
  }
  Variant v = TakeValue();
  out.Swap(v);
}

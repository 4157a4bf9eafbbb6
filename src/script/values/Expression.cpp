#include "script/values/Expression.h"

#include <utility>

Expression::Expression() : root_(nullptr) {}

Expression::Expression(const TypeSpec& t, ExprNode* root) : type(t), root_(root) {}

Expression::Expression(TypeSpec&& t, ExprNode* root) : type(std::move(t)), root_(root) {}

Expression::Expression(const Expression& other) : type(other.type), count_(other.SharedCount()), root_(other.root_) {
  ++*count_;
}

Expression::Expression(Expression&& other) noexcept
    : type(std::move(other.type)), count_(other.count_), root_(other.root_) {
  other.type.Reset();
  other.count_ = nullptr;
  other.root_ = nullptr;
}

Expression& Expression::operator=(const Expression& other) {
  if (this == &other) return *this;
  // Take the other's share first, so that assigning between two handles of
  // one tree never lets the count reach 0 on the way.
  int* count = other.SharedCount();
  ++*count;
  Release();
  type = other.type;
  count_ = count;
  root_ = other.root_;
  return *this;
}

Expression& Expression::operator=(Expression&& other) noexcept {
  if (this == &other) return *this;
  type.SwapWith(other.type);
  std::swap(count_, other.count_);
  std::swap(root_, other.root_);
  return *this;
}

Expression::~Expression() { Release(); }

int* Expression::SharedCount() const {
  if (count_ == nullptr) count_ = new int(1);
  return count_;
}

void Expression::Release() {
  if (count_ == nullptr) {
    delete root_;
  } else if (--*count_ == 0) {
    delete count_;
    delete root_;
  }
  count_ = nullptr;
  root_ = nullptr;
}

const TypeSpec& EvalResult::NoType() {
  static const TypeSpec none;
  return none;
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

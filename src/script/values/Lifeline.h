#pragma once
// Whether storage handed out earlier is still there. A vector or a variable
// table hands out the addresses of its elements (an expression's reference
// to $v[0] or $p.x); when elements leave it (clear, shrink, replacement,
// destruction) it cuts its lifeline, and every token given out before says
// so. A store checks its token after the right side has run: a target that
// vanished in between is refused instead of written.

#include <cstdint>

class LifeToken {
 public:
  bool Alive() const { return alive_; }

 private:
  friend class Lifeline;
  friend class LifeWatch;
  LifeToken() = default;
  void AddWatch() { ++refs_; }
  void Drop() {
    if (--refs_ == 0) delete this;
  }
  int32_t refs_ = 1;  // the lifeline's own share while alive, plus one per watch
  bool alive_ = true;
};

// A share of a token: keeps the token (not the storage) in memory.
class LifeWatch {
 public:
  LifeWatch() = default;
  explicit LifeWatch(LifeToken* token) : token_(token) {
    if (token_ != nullptr) token_->AddWatch();
  }
  LifeWatch(const LifeWatch& other) : LifeWatch(other.token_) {}
  LifeWatch(LifeWatch&& other) noexcept : token_(other.token_) { other.token_ = nullptr; }
  LifeWatch& operator=(const LifeWatch& other) {
    if (this != &other) Reset(other.token_);
    return *this;
  }
  LifeWatch& operator=(LifeWatch&& other) noexcept {
    if (this != &other) {
      Reset(nullptr);
      token_ = other.token_;
      other.token_ = nullptr;
    }
    return *this;
  }
  ~LifeWatch() {
    if (token_ != nullptr) token_->Drop();
  }

  void Reset(LifeToken* token) {
    if (token != nullptr) token->AddWatch();
    if (token_ != nullptr) token_->Drop();
    token_ = token;
  }
  bool Empty() const { return token_ == nullptr; }
  // False for an empty watch.
  bool Alive() const { return token_ != nullptr && token_->Alive(); }

 private:
  LifeToken* token_ = nullptr;
};

// Member of the object whose storage is watched. Copying the object gives
// the copy a lifeline of its own (other storage); the object cuts its own
// when elements leave it.
class Lifeline {
 public:
  Lifeline() = default;
  Lifeline(const Lifeline&) noexcept {}
  Lifeline& operator=(const Lifeline&) noexcept { return *this; }
  ~Lifeline() { Cut(); }

  // The current token (made on first demand): alive until the next Cut.
  LifeToken* Token() {
    if (token_ == nullptr) token_ = new LifeToken;
    return token_;
  }
  // Every token handed out so far dies; the next Token() is a new one.
  void Cut() noexcept {
    if (token_ == nullptr) return;
    token_->alive_ = false;
    token_->Drop();
    token_ = nullptr;
  }

 private:
  LifeToken* token_ = nullptr;
};

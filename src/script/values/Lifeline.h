#pragma once
// Whether storage handed out earlier is still there. A vector or a variable
// table hands out the addresses of its elements (an expression's reference
// to $v[0] or $p.x); when elements leave it (clear, shrink, replacement,
// destruction) it cuts its lifeline, and every token given out before says
// so. A store checks its token after the right side has run: a target that
// vanished in between is refused instead of written.
//
// A token lives while it is watched: when the last watch of a live token
// ends, it is given back and the lifeline makes a new one at the next
// demand (no one can tell the two apart: no watch of the old one is left).
// An owner that handed out its storage once keeps no token for it. Tokens
// are blocks of the entries' pool (a take and a give are a few steps). A
// token is meant to be watched as soon as it is handed out: code holding a
// bare token must not end the last watch of it before watching it itself.

#include <cstdint>
#include <new>

#include "script/values/NodePool.h"

class Lifeline;

class LifeToken {
 public:
  bool Alive() const { return alive_; }

 private:
  friend class Lifeline;
  friend class LifeWatch;
  explicit LifeToken(Lifeline* owner) : owner_(owner) {}
  static LifeToken* Make(Lifeline* owner) { return new (node_pool::Take(sizeof(LifeToken))) LifeToken(owner); }
  void Free() {
    this->~LifeToken();
    node_pool::Give(this, sizeof(LifeToken));
  }
  void AddWatch() { ++refs_; }
  inline void Drop();
  Lifeline* owner_;  // null once cut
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
    if (token_ == nullptr) token_ = LifeToken::Make(this);
    return token_;
  }
  // Every token handed out so far dies; the next Token() is a new one.
  void Cut() noexcept {
    if (token_ == nullptr) return;
    token_->alive_ = false;
    token_->owner_ = nullptr;
    token_->Drop();
    token_ = nullptr;
  }

 private:
  friend class LifeToken;
  LifeToken* token_ = nullptr;
};

inline void LifeToken::Drop() {
  if (--refs_ == 0) {
    Free();
  } else if (refs_ == 1 && owner_ != nullptr) {
    // The last watch of a live token: only the lifeline holds it.
    owner_->token_ = nullptr;
    Free();
  }
}

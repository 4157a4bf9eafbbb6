#pragma once
// A decor remembered without trusting the pointer: it is answered only while
// it still stands in the tree of a given root. A text decor can go without
// telling the layer that remembers it (a balloon's "Text" goes with its
// balloon), so the layers and controllers never follow a pointer they have
// not found again in the tree. The test compares addresses only and never
// reads through a decor that has gone.

#include "decor/Decor.h"

class LiveDecorRef {
 public:
  void Set(Decor* decor) { decor_ = decor; }
  void Clear() { decor_ = nullptr; }
  // Whether the remembered pointer is this one (gone or not).
  bool Is(const Decor* decor) const { return decor_ != nullptr && decor_ == decor; }
  bool IsSet() const { return decor_ != nullptr; }
  // The decor while it stands below root (or is root); null otherwise, and
  // the reference is forgotten then.
  Decor* Get(Decor* root) {
    if (decor_ == nullptr || root == nullptr) return nullptr;
    if (decor_ != root && !root->IsDescendant(decor_)) decor_ = nullptr;
    return decor_;
  }

 private:
  Decor* decor_ = nullptr;
};

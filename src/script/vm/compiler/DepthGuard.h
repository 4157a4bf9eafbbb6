#pragma once
// Raises a nesting counter of the compiler (blocks, types, loops) for the
// length of a scope, and lowers it again also when a report leaves it.

class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

#pragma once
// Where names lead: a process-wide count that moves on whenever any look-up
// of a variable by name could come to find another Variable object, or
// none, anywhere in the process. It moves on when a variable table or a
// local store gains, loses or replaces variables or is destroyed, when a
// script thread's frames change (another program's globals become
// current), when a script cache may serve another program, and when a host
// runs a struct function on an instance (the instance's members come
// first).
//
// A context whose every look-up goes through those (VariableTable,
// VariableStore, ScriptThread, ScriptCache) can answer
// ScriptContext::VariableGeneration with a LayoutGeneration: a generation
// of its own that is replaced whenever the count has moved on, so that the
// expressions it runs keep the variables they found meanwhile.

#include <atomic>
#include <cstdint>

namespace variable_layout {
extern std::atomic<uint64_t> g_epoch;
}

inline uint64_t VariableLayoutEpoch() { return variable_layout::g_epoch.load(std::memory_order_relaxed); }
inline void VariableLayoutChanged() { variable_layout::g_epoch.fetch_add(1, std::memory_order_relaxed); }

uint64_t NewVariableGeneration();

class LayoutGeneration {
 public:
  LayoutGeneration() = default;
  // A copy belongs to another context: its generations are its own.
  LayoutGeneration(const LayoutGeneration&) {}
  LayoutGeneration& operator=(const LayoutGeneration&) {
    Renew();
    return *this;
  }
  // This context's generation: new whenever the count has moved on since
  // the last call, or after Renew.
  uint64_t Current() {
    const uint64_t epoch = VariableLayoutEpoch();
    if (epoch != epoch_ || generation_ == 0) {
      epoch_ = epoch;
      generation_ = NewVariableGeneration();
    }
    return generation_;
  }
  // A change only this context can see (what its owner is): the next
  // Current is a new generation.
  void Renew() { generation_ = 0; }

 private:
  uint64_t epoch_ = 0;
  uint64_t generation_ = 0;
};

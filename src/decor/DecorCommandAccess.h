#pragma once
// What the decor library needs of two operations of the command library,
// which sits above it: the insert-child operation (its prototype decor and
// name, and its one-shot form holding a decor built ahead, which the ready
// queue applies) and the sub-stage's timer (stopped before its time).

#include <cstdint>
#include <string>

class Decor;
class NodeOperation;

// Class ids of the operations the decor library recognises.
enum : uint32_t {
  kInsertChildOperationId = 40000,
  kInsertChildOnceOperationId = 40024,
  kSubStageValueOperationId = 50010,
  kSubStageChildValueOperationId = 50011,
  kSubStageTimerOperationId = 50012,
};

// Category of the sub-stage's own operations.
enum : int32_t { kCategorySubStageOperation = 15 };

// Implemented by the insert-child operation (class id 40000).
class InsertChildAccess {
 public:
  virtual ~InsertChildAccess() = default;
  // The decor every application copies.
  virtual const Decor* GetPrototype() const = 0;
  // The name the copy is attached under.
  virtual const std::string& GetChildName() const = 0;
  // A new one-shot insert-child operation (class id 40024) taking built
  // over: applied to a decor, it attaches built at path below that decor
  // and sets it up, once.
  virtual NodeOperation* MakeOneShot(const std::string& path, Decor* built) const = 0;
};

// Implemented by the one-shot insert-child operation (class id 40024).
class InsertChildOnceAccess {
 public:
  virtual ~InsertChildOnceAccess() = default;
  // The decor it still holds (null once it has been attached).
  virtual Decor* GetBuilt() const = 0;
};

// Implemented by the sub-stage's timer operation (class id 50012).
class SubStageTimer {
 public:
  virtual ~SubStageTimer() = default;
  // Ends the timer before its time: a timer still holding the script
  // re-activates it.
  virtual void Finish(Decor& subStage) = 0;
};

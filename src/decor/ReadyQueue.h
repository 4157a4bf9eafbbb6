#pragma once
// The ready queue of a screen or sub-stage. A ready block ("ready(ms) {...}")
// bracketed by BeginReady and EndReady is, when the setting allows, not run
// statement by statement: the queue fetches the whole block at once, builds
// the decors it creates and prepares the sounds it loads while the block's
// time runs, and applies the batch together when the preparation is done or
// the time is up, so that everything in the block appears in one frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/vm/ProgramModule.h"

class Decor;
class ScriptHost;
class SoundPreloadable;

class ReadyQueue {
 public:
  ReadyQueue() = default;
  ReadyQueue(const ReadyQueue&) = delete;
  ReadyQueue& operator=(const ReadyQueue&) = delete;
  ~ReadyQueue();

  void SetOwner(ScriptHost* owner) { owner_ = owner; }
  // The body of ScriptHost::BeginReady and EndReady.
  void Begin(int32_t ms);
  void End();
  // Called by the owner's runner while a block is pending: the milliseconds
  // of ms the block used.
  uint32_t Step(uint32_t ms);
  // One preload item per call, once per frame.
  void PreloadStep();
  bool IsPending() const { return pending_; }
  bool IsCollecting() const { return collecting_; }
  bool IsPreloading() const { return preloading_; }
  uint32_t ReadyTime() const { return readyTime_; }
  size_t PreloadCount() const { return preload_.size(); }
  const ScriptFunction& Batch() const { return batch_; }
  void Reset();

  // Sorts one entry into a batch (the ready queue's collection and an
  // object's constructor built inside a ready block).
  static void QueueEntry(ScriptHost& host, ScriptFunction& batch, const std::string& prefix,
                         const ProgramEntry& entry);

 private:
  struct PreloadItem {
    Decor* decor = nullptr;
    SoundPreloadable* sound = nullptr;
  };
  void Collect();
  void GatherPreloads();
  // 0 when the item has finished.
  static int StepItem(const PreloadItem& item);
  // Applies the batch through the owner, in order, and empties it.
  void ApplyBatch();

  ScriptHost* owner_ = nullptr;
  bool preloading_ = false;
  std::vector<PreloadItem> preload_;
  ScriptFunction batch_;
  bool pending_ = false;
  bool collecting_ = false;
  uint32_t readyTime_ = 0;
  uint32_t elapsed_ = 0;
};

// One preload step of a decor built for a ready block: an image decor reads
// its deferred pixels (its layers too); 0 when done.
int PreloadDecorStep(Decor& decor);

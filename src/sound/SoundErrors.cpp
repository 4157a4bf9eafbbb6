/*
 * Passes errors from the refill thread to the main thread through a fixed array behind one mutex.
 * Posting appends and taking removes the first match, so entries come out oldest first. Owner
 * numbers start at 1, which leaves 0 free to match every entry.
 */
#include "sound/SoundErrors.h"

#include <atomic>
#include <mutex>

#include "core/Error.h"

namespace {

constexpr size_t kQueueSize = 16;

struct Queue {
  std::mutex mutex;
  PendingSoundError entries[kQueueSize];
  size_t count = 0;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

std::atomic<uint64_t> g_nextOwner{1};

}  // namespace

void PostSoundError(const PendingSoundError& error) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.count < kQueueSize) q.entries[q.count++] = error;
}

bool TakeSoundError(uint64_t owner, PendingSoundError& out) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  for (size_t i = 0; i < q.count; ++i) {
    if (owner != 0 && q.entries[i].owner != owner) continue;
    out = q.entries[i];
    // Closes the gap and keeps the order: taking B from A, B, C leaves A, C.
    for (size_t j = i + 1; j < q.count; ++j) q.entries[j - 1] = q.entries[j];
    --q.count;
    return true;
  }
  return false;
}

void ReportPendingSoundErrors() {
  PendingSoundError e;
  // Copies the entry out and drops the lock first, since the report does not return and would keep
  // the mutex held.
  if (!TakeSoundError(0, e)) return;
  ReportFatalError(e.sourceFile, e.line, e.code, kSoundErrorCaption, kSoundErrorMessage);
}

size_t PendingSoundErrorCount() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  return q.count;
}

void ClearPendingSoundErrorsForTesting() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.count = 0;
}

uint64_t NewSoundErrorOwner() { return g_nextOwner.fetch_add(1); }

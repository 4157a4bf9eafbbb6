#pragma once
// Source-file ids and the shared texts of the sound subsystem's error
// reports, and the queue of errors met on the refill timer's thread.

#include <cstddef>
#include <cstdint>

enum : int {
  kSourceSoundHandle = 10128,
  kSourceSegmentedStreamSound = 10148,
  kSourceStaticSound = 10150,
  kSourceStreamSound = 10152,
  kSourceSilentBuffer = 10154,
};

// Caption and message of every fatal sound report.
extern const char* const kSoundErrorCaption;  // "Sound Error"
extern const char* const kSoundErrorMessage;  // "サウンド処理中に不正な処理を行いました"

// An error a streaming sound met while refilling its ring on the timer
// thread, where no box may be shown. It waits in one process-wide queue
// until the main thread reports it: the sound's own next call, or the sound
// manager's next Update, whichever comes first. An entry outlives the
// sound that posted it, so closing or replacing the sound never drops it,
// and each entry is reported once.
struct PendingSoundError {
  uint64_t owner = 0;  // the posting sound's serial number (never 0)
  int sourceFile = 0;
  int line = 0;
  uint32_t code = 0;
};

// Any thread; allocates nothing. When the queue is full (16 entries) the
// newest error is dropped: the oldest ones end the program first anyway.
void PostSoundError(const PendingSoundError& error);
// Main thread: takes the oldest entry of one owner (owner 0: of anyone).
bool TakeSoundError(uint64_t owner, PendingSoundError& out);
// Main thread: reports the oldest entry as a fatal "Sound Error" (and so
// does not return); nothing when the queue is empty.
void ReportPendingSoundErrors();
size_t PendingSoundErrorCount();
// Tests only: empties the queue.
void ClearPendingSoundErrorsForTesting();
// A new serial number for a sound that may post errors.
uint64_t NewSoundErrorOwner();

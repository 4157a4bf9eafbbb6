/*
 * Plays a long sound through a ring buffer that loops without end while a periodic timer writes
 * new data behind the play cursor. Open fills the ring, Play starts the buffer and the timer, and
 * TimerProc calls Refill for the space that has been heard. ringLock_ keeps ticks and the caller's
 * ring work apart; positionLock_, taken inside it, guards the pair of values from which the
 * elapsed time is computed. Errors met while filling are posted and reported by a later call such
 * as Play or GetElapsed. In clock mode the ring and timer rest and only the clock runs.
 */
#include "sound/StreamSound.h"

#include <cstring>

#include "core/Error.h"
#include "core/NowMs.h"
#include "platform/AudioTimer.h"
#include "platform/Thread.h"
#include "sound/AudioDecoder.h"
#include "sound/SoundErrors.h"

namespace {

StreamSound::TimerStarter& Starter() {
  static StreamSound::TimerStarter starter;
  return starter;
}

// An id of 0 means that no timer was started; StartPlayback relies on this.
uint32_t StartTimer(uint32_t periodMs, std::function<void()> callback) {
  if (Starter()) return Starter()(periodMs, std::move(callback));
  return platform::StartPeriodicTimer(periodMs, std::move(callback));
}

// Takes a lock word by spinning on the atomic exchange, 1 ms between tries
// (a wall-clock sleep: the virtual clock must not move).
void SpinLock(std::atomic<int32_t>& word) {
  while (word.exchange(1, std::memory_order_acquire) != 0) platform::WallSleepMs(1);
}
// The release store pairs with the acquire exchange, so the next holder sees what this one wrote.
void Unlock(std::atomic<int32_t>& word) { word.store(0, std::memory_order_release); }

const StreamSound::ErrorLines kStreamLines = {kSourceStreamSound, 77, 743, 818, 907, 922, 760};

}  // namespace

void StreamSound::SetTimerStarterForTesting(TimerStarter starter) { Starter() = std::move(starter); }

StreamSound::StreamSound() : StreamSound(kStreamLines) {}
StreamSound::StreamSound(const ErrorLines& lines) : lines_(lines) {}

// The timer callback holds a bare pointer to this object, so the timer has to be stopped and a
// running tick finished before the buffer is freed.
StreamSound::~StreamSound() {
  if (buffer_) {
    StopOutput();
    playing_ = false;
    paused_ = false;
  }
  buffer_.reset();
}

// ---- Opening and closing ----------------------------------------------------

bool StreamSound::Open(AudioDecoder* decoder) {
  // An earlier sound is closed first, even if the new decoder is then refused.
  if (open_ || buffer_) Close();
  if (directSound_ == nullptr || decoder == nullptr || decoder->GetFormat() == nullptr) return false;
  if (decoder->GetLengthMs() < kRingMs)
    ReportFatalError(lines_.sourceFile, lines_.shortSound, 0, kSoundErrorCaption, kSoundErrorMessage);
  decoder_ = decoder;
  lengthMs_ = decoder->GetLengthMs();
  const platform::WaveFormat& format = *decoder->GetFormat();
  bytesPerSecondOfFrames_ = static_cast<uint32_t>(format.blockAlign) * format.samplesPerSec;
  ringBytes_ = static_cast<uint64_t>(decoder->GetBytesPerSecond()) * kRingMs / 1000;
  // The ring holds whole sample frames.
  if (format.blockAlign != 0) ringBytes_ -= ringBytes_ % format.blockAlign;
  // Stays in force when the ring size is out of range, so that case shares the error path of a
  // failed creation.
  int32_t r = platform::kAudioErrInvalidParam;
  if (ringBytes_ > 0 && ringBytes_ <= platform::kBufferMaxBytes)
    r = CreateBufferWithFallback(directSound_, format, static_cast<uint32_t>(ringBytes_), &buffer_);
  if (r != platform::kAudioOk) {
    buffer_.reset();
    decoder_ = nullptr;
    ReportFatalError(lines_.sourceFile, lines_.createBuffer, static_cast<uint32_t>(r), kSoundErrorCaption,
                     kSoundErrorMessage);
  }
  timerId_ = 0;
  startTime_ = 0;
  baseElapsed_ = 0;
  endElapsed_ = 0;
  volume_ = 0;
  ResetCursors();
  virtualMute_ = true;
  frequencyChanged_ = false;
  ended_ = false;
  // One error is posted per opening; RecordError drops the others until this is cleared.
  errorPosted_ = false;
  exhausted_ = false;
  hasResumeData_ = false;
  OnRewound();
  // No timer runs yet, so the ring is filled without its lock. The first Play can then start
  // without priming, because prepared_ is set below.
  FillRing(static_cast<uint32_t>(ringBytes_));
  prepared_ = true;
  open_ = true;
  ReportPendingError();
  return true;
}

int StreamSound::Close() {
  Stop();
  // Stop returns early when nothing is playing, so the timer and the buffer are stopped here in
  // any case before the buffer is freed.
  if (buffer_) StopOutput();
  buffer_.reset();
  open_ = false;
  prepared_ = false;
  return 1;
}

// ---- Playing ----------------------------------------------------------------

void StreamSound::Play() {
  ReportPendingError();
  if (!buffer_ || playing_) return;
  // Prime writes the ring without taking its lock, so no tick may be running from here on.
  StopOutput();
  playing_ = true;
  paused_ = false;
  ended_ = false;
  hasResumeData_ = false;
  startTime_ = NowMs();
  baseElapsed_ = 0;
  endElapsed_ = lengthMs_;
  Prime();
  // The filled ring serves one start; once it plays, its content no longer begins at the start of
  // the sound.
  prepared_ = false;
  ReportPendingError();
  if (IsClockMode()) return;
  buffer_->SetVolume(muted_ ? platform::kVolumeMin : volume_);
  StartPlayback();
}

void StreamSound::Stop() {
  // Cleared even when nothing plays: a sound that ran out reports its end time until Stop brings
  // the elapsed time back to 0.
  ended_ = false;
  hasResumeData_ = false;
  if (!buffer_ || !playing_) return;
  StopOutput();
  playing_ = false;
  paused_ = false;
}

void StreamSound::Pause() {
  ReportPendingError();
  if (!buffer_ || !playing_ || paused_) return;
  // Read before paused_ is set, since ElapsedNow answers the old baseElapsed_ for a paused sound.
  baseElapsed_ = ElapsedNow();
  StopOutput();
  // The output has stopped: the play cursor tells which data was next.
  int64_t played = 0;
  // resumeData_ is valid only if all three steps succeed; it is then a byte offset in the data, or
  // -1 for silence.
  hasResumeData_ = ResumesFromData() && PlayedStreamBytes(played) &&
                   DataAtStream(static_cast<uint64_t>(played), resumeData_);
  paused_ = true;
}

void StreamSound::Resume() {
  ReportPendingError();
  if (!buffer_ || !playing_ || !paused_) return;
  startTime_ = NowMs() - baseElapsed_;
  ResumeOutput();
}

void StreamSound::PlayFrom(uint32_t ms) {
  ReportPendingError();
  if (!buffer_) return;
  playing_ = true;
  ended_ = false;
  hasResumeData_ = false;  // a position given in time
  baseElapsed_ = ms;
  // Places the start ms in the past, so that the clock and the position agree from the first
  // moment.
  startTime_ = NowMs() - ms;
  endElapsed_ = lengthMs_;
  // While paused, only the times are noted; Resume goes on from the new baseElapsed_.
  if (paused_) return;
  ResumeOutput();
}

void StreamSound::SetMute(bool mute) {
  ReportPendingError();
  if (mute == muted_) return;
  bool wasClock = IsClockMode();
  muted_ = mute;
  if (!buffer_ || !playing_ || paused_) return;
  if (mute) {
    if (IsClockMode())
      StopOutput();
    else
      buffer_->SetVolume(platform::kVolumeMin);
  } else if (wasClock) {
    // The clock ran on without the ring, so the restart aims at the present time. ElapsedNow then
    // adds the bytes played since the restart to this value.
    baseElapsed_ = NowMs() - startTime_;
    buffer_->SetVolume(volume_);
    Restart();
  } else {
    buffer_->SetVolume(volume_);
  }
}

int StreamSound::SetLoop(bool loop) {
  ReportPendingError();
  if (loop != loop_) {
    // Switching looping off lets the current pass finish.
    if (playing_ && loop_ && lengthMs_ != 0) endElapsed_ = (ElapsedNow() / lengthMs_ + 1) * lengthMs_;
    // Comes after the end time, because ElapsedNow caps its answer by the old flag, and before the
    // rewrite, which reads the new one. At 130000 ms of a 60000 ms sound the end became (2 + 1) *
    // 60000 = 180000.
    loop_ = loop;
    RewriteAfterDataEnd();
  }
  return 0;
}

int StreamSound::SetPan(int pan) { return buffer_ ? buffer_->SetPan(pan) : 1; }

int StreamSound::SetVolume(int volume) {
  if (!buffer_) return 1;
  volume_ = volume;
  if (muted_) return 0;
  return buffer_->SetVolume(volume);
}

int StreamSound::SetFrequency(uint32_t hz) {
  if (!buffer_) return 1;
  int r = buffer_->SetFrequency(hz);
  bool wasClock = IsClockMode();
  // The clock counts at the decoder's own rate, so with any other frequency, or no decoder, the
  // ring must keep running even when muted.
  frequencyChanged_ = decoder_ == nullptr || hz != decoder_->GetFormat()->samplesPerSec;
  if (wasClock != IsClockMode()) UpdateMuteMode();
  return r;
}

int StreamSound::SetVirtualMute(bool on) {
  if (on != virtualMute_) {
    bool wasClock = IsClockMode();
    virtualMute_ = on;
    if (wasClock != IsClockMode()) UpdateMuteMode();
  }
  return 0;
}

// ---- State ------------------------------------------------------------------

bool StreamSound::IsClockMode() const {
  return muted_ && virtualMute_ && !frequencyChanged_ && ClockModeAllowed();
}

bool StreamSound::IsVirtualPlaying() { return IsClockMode(); }

bool StreamSound::IsPlaying() {
  ReportPendingError();
  if (!buffer_ || !playing_ || paused_) return false;
  // A sound that does not end by itself counts as playing until something stops it.
  if (!EndsByItself()) return true;
  return loop_ || ElapsedNow() < endElapsed_;
}

int StreamSound::GetPan() {
  int32_t pan = 0;
  if (buffer_) buffer_->GetPan(&pan);
  return pan;
}

int StreamSound::GetVolume() { return buffer_ ? volume_ : 0; }

uint32_t StreamSound::GetFrequency() {
  uint32_t hz = 0;
  if (buffer_) buffer_->GetFrequency(&hz);
  return hz;
}

uint32_t StreamSound::GetPosition() {
  uint32_t e = GetElapsed();
  return lengthMs_ == 0 ? 0 : e % lengthMs_;
}

uint32_t StreamSound::GetElapsed() {
  ReportPendingError();
  return ElapsedNow();
}

// Leaves pending errors alone, unlike GetElapsed, because Refill calls it with the ring lock held:
// reporting an error stops the output, which would wait for that same lock for ever.
uint32_t StreamSound::ElapsedNow() {
  if (!buffer_) return 0;
  if (ended_) return endElapsed_;
  if (!playing_) return 0;
  if (paused_) return baseElapsed_;
  int64_t e;
  if (IsClockMode()) {
    e = static_cast<uint32_t>(NowMs() - startTime_);
  } else {
    // Both values must come from the same write; a mark from a later one would make the lap count
    // wrong.
    SpinLock(positionLock_);
    uint64_t written = totalWritten_;
    uint32_t mark = writeCursorMark_;
    Unlock(positionLock_);
    uint32_t play = 0;
    if (buffer_->GetCurrentPosition(&play, nullptr) != platform::kAudioOk) play = 0;
    // With a ring of 1000 bytes and 2300 written, the mark is 300. A play cursor at 100 is in lap
    // 2, so 2100 bytes were played; at 700 it is still in lap 1, so 1700 were.
    int64_t laps = static_cast<int64_t>(written / ringBytes_);
    // The play cursor is still one lap behind the writes.
    if (play >= mark) laps -= 1;
    int64_t played = laps * static_cast<int64_t>(ringBytes_) + play;
    e = bytesPerSecondOfFrames_ == 0 ? 0 : played * 1000 / bytesPerSecondOfFrames_ + baseElapsed_;
    if (e < 0) e = 0;
  }
  uint32_t end = endElapsed_;
  // The silence written after the end keeps the cursor moving, but is not counted as elapsed time.
  if (!loop_ && end <= e) return end;
  return static_cast<uint32_t>(e);
}

uint64_t StreamSound::GetTotalWritten() {
  SpinLock(positionLock_);
  uint64_t w = totalWritten_;
  Unlock(positionLock_);
  return w;
}

int StreamSound::GetLevels(uint32_t count, uint16_t* left, uint16_t* right) {
  if (!buffer_) return 1;
  // Keeps a tick from writing the buffer while it is locked for reading.
  LockRing();
  int r = ReadLevels(buffer_.get(), count, left, right);
  Unlock(ringLock_);
  return r;
}

int StreamSound::GetLevel(uint16_t* left, uint16_t* right) { return GetLevels(1, left, right); }

// ---- The ring -----------------------------------------------------------------

void StreamSound::ResetCursors() {
  // Clears the bookkeeping alone. On a ring that has already played, the caller must also set the
  // play cursor to 0, or the two would disagree about what has been heard.
  writeCursor_ = 0;
  streamPos_ = 0;
  dataEndAt_ = -1;
  runFirst_ = 0;
  runCount_ = 0;
  SpinLock(positionLock_);
  totalWritten_ = 0;
  writeCursorMark_ = 0;
  Unlock(positionLock_);
}

void StreamSound::RecordError(int line, uint32_t code) {
  // The exchange lets just the first caller through, whichever thread it is on.
  if (errorPosted_.exchange(true)) return;
  PendingSoundError e;
  e.owner = errorOwner_;
  e.sourceFile = lines_.sourceFile;
  e.line = line;
  e.code = code;
  PostSoundError(e);
}

// Must not be called with the ring lock held, since StopOutput takes it.
void StreamSound::ReportPendingError() {
  PendingSoundError e;
  if (!TakeSoundError(errorOwner_, e)) return;
  // The sound cannot go on: it stops before the report ends the program.
  if (buffer_) StopOutput();
  playing_ = false;
  paused_ = false;
  ReportFatalError(e.sourceFile, e.line, e.code, kSoundErrorCaption, kSoundErrorMessage);
}

// ---- What the ring holds ------------------------------------------------------

void StreamSound::AppendRun(int64_t data, uint32_t bytes) {
  // A run notes which data offset lies at which stream position, with -1 for silence. Stream
  // positions count the bytes written since the last reset and do not wrap with the ring.
  if (bytes == 0) return;
  const uint64_t at = streamPos_;
  streamPos_ += bytes;
  // Runs that lie a whole ring behind the writes have been heard.
  while (runCount_ > 0) {
    const WriteRun& first = runs_[runFirst_];
    // With a ring of 1000 and a write at 2300, a run that ends at 1300 is dropped and one that
    // ends at 1301 stays.
    if (first.at + first.bytes + ringBytes_ > at) break;
    runFirst_ = (runFirst_ + 1) % kRunCapacity;
    --runCount_;
  }
  if (runCount_ > 0) {
    WriteRun& last = runs_[(runFirst_ + runCount_ - 1) % kRunCapacity];
    // Runs join if both are silence or if the data offsets continue: 400 bytes from 5000 followed
    // by data at 5400 is one run, while a jump back to 0 begins a new one. The joined size must
    // fit in 32 bits.
    bool contiguous = last.at + last.bytes == at && static_cast<uint64_t>(last.bytes) + bytes <= 0xFFFFFFFFu &&
                      ((last.data < 0 && data < 0) || (last.data >= 0 && data == last.data + last.bytes));
    if (contiguous) {
      last.bytes += bytes;
      return;
    }
  }
  if (runCount_ == kRunCapacity) {  // the oldest is forgotten
    runFirst_ = (runFirst_ + 1) % kRunCapacity;
    --runCount_;
  }
  runs_[(runFirst_ + runCount_) % kRunCapacity] = WriteRun{at, data, bytes};
  ++runCount_;
}

// Forgets what was written from stream position at onward. With runs 0..500 and 500..800, 600 cuts
// the second to 100 bytes and 500 removes it.
void StreamSound::TruncateRuns(uint64_t at) {
  while (runCount_ > 0) {
    WriteRun& last = runs_[(runFirst_ + runCount_ - 1) % kRunCapacity];
    if (last.at >= at) {
      --runCount_;
      continue;
    }
    if (last.at + last.bytes > at) last.bytes = static_cast<uint32_t>(at - last.at);
    break;
  }
}

bool StreamSound::LastRunIsSilence() const {
  return runCount_ > 0 && runs_[(runFirst_ + runCount_ - 1) % kRunCapacity].data < 0;
}

// Translates a stream position into a data offset: in a run that starts at 2000 with data 8000,
// position 2100 gives 8100. Silence and offsets at or past the end of the data give -1; false
// means that no run covers the position.
bool StreamSound::DataAtStream(uint64_t pos, int64_t& data) const {
  for (size_t i = runCount_; i-- > 0;) {
    const WriteRun& r = runs_[(runFirst_ + i) % kRunCapacity];
    const bool inside = r.at <= pos && pos < r.at + r.bytes;
    // The very end of the writes continues the last run.
    const bool atEnd = i + 1 == runCount_ && pos == r.at + r.bytes;
    if (!inside && !atEnd) continue;
    data = r.data < 0 ? -1 : r.data + static_cast<int64_t>(pos - r.at);
    if (decoder_ != nullptr && data >= decoder_->GetTotalBytes()) data = -1;
    return true;
  }
  return false;
}

// Reads streamPos_ and writeCursor_ without a lock, so the caller must hold the ring lock or have
// stopped the output.
bool StreamSound::PlayedStreamBytes(int64_t& played) const {
  if (!buffer_ || ringBytes_ == 0) return false;
  uint32_t play = 0;
  if (buffer_->GetCurrentPosition(&play, nullptr) != platform::kAudioOk) return false;
  int64_t laps = static_cast<int64_t>(streamPos_ / ringBytes_);
  // As for the elapsed time: at or past the write cursor the play cursor is
  // one lap behind.
  if (play >= writeCursor_) laps -= 1;
  played = laps * static_cast<int64_t>(ringBytes_) + play;
  return played >= 0;
}

// Has to be called before the silence or the next pass is written, as it takes the present stream
// position for the seam.
void StreamSound::MarkDataEnd() {
  // Silence already follows an earlier end: that end stays the mark.
  if (!LastRunIsSilence()) dataEndAt_ = static_cast<int64_t>(streamPos_);
}

void StreamSound::RewindData() {
  MarkDataEnd();
  decoder_->Rewind();
  exhausted_ = false;
  OnRewound();
}

void StreamSound::SeekData(int64_t offset) {
  decoder_->Seek(offset);
  exhausted_ = false;
}

// exhausted_ overrides the decoder's position, which may already lie in a next pass that has been
// taken back.
int64_t StreamSound::DataRemaining() const {
  if (exhausted_) return 0;
  return decoder_->GetTotalBytes() - decoder_->GetPositionBytes();
}

void StreamSound::RewriteAfterDataEnd() {
  if (!buffer_ || !open_ || decoder_ == nullptr) return;
  // A stopped or paused ring is primed again before it plays; the clock
  // mode has no ring running.
  const bool running = playing_ && !paused_ && !IsClockMode();
  // A prepared ring has not started yet, but what it holds after the end of the data also depends
  // on the loop flag.
  if (!running && !prepared_) return;
  // No tick may write between measuring what has been heard and replacing the rest.
  LockRing();
  int64_t played = 0;
  // Looping switched off exactly at the seam lets the pass that starts there
  // play (it is the current one, as the end time says); silence that is
  // about to be heard gives way to the data at once.
  if (dataEndAt_ >= 0 && static_cast<uint64_t>(dataEndAt_) < streamPos_ && PlayedStreamBytes(played) &&
      (loop_ ? dataEndAt_ >= played : dataEndAt_ > played)) {
    // What follows the end of the data (the next pass, or silence) has not
    // been heard yet: it is written again as the new flag wants it.
    const uint32_t n = static_cast<uint32_t>(streamPos_ - static_cast<uint64_t>(dataEndAt_));
    // Adding the ring size first keeps the subtraction from going below zero: with a ring of 1000,
    // a cursor of 300 and n = 200, the cursor goes back to 100.
    writeCursor_ = static_cast<uint32_t>((writeCursor_ + ringBytes_ - n) % ringBytes_);
    streamPos_ = static_cast<uint64_t>(dataEndAt_);
    TruncateRuns(streamPos_);
    SpinLock(positionLock_);
    // Taken back together with the mark, so that ElapsedNow still finds the right lap.
    totalWritten_ -= n;
    writeCursorMark_ = writeCursor_;
    Unlock(positionLock_);
    if (loop_) {
      decoder_->Rewind();
      exhausted_ = false;
      OnRewound();
    } else {
      // The decoder may have read on into the next pass; the flag makes DataRemaining answer 0, so
      // Fill writes silence.
      exhausted_ = true;
      OnDataExhausted();
    }
    FillRing(n);
  }
  Unlock(ringLock_);
}

// Fills the ring from a data offset, or with silence if it is negative. The output must be
// stopped, as nothing here takes the ring lock.
void StreamSound::PrimeAtData(int64_t data) {
  ResetCursors();
  if (data < 0) {
    exhausted_ = true;
    OnDataExhausted();
  } else {
    SeekData(data);
    OnSeekedTo(data);
  }
  buffer_->SetCurrentPosition(0);
  FillRing(static_cast<uint32_t>(ringBytes_));
  prepared_ = false;
}

// Returns the bytes covered, including silence put in for missing data. If the lock fails it
// returns 0 and the cursor stays where it was.
uint32_t StreamSound::WriteBytes(uint32_t n, bool data) {
  if (n == 0 || !buffer_) return 0;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (LockWithRetry(buffer_.get(), writeCursor_, n, &p1, &n1, &p2, &n2) != platform::kAudioOk) return 0;
  uint8_t silence = decoder_->GetSilenceByte();
  bool failed = false;
  void* parts[2] = {p1, p2};
  uint32_t sizes[2] = {n1, n2};
  for (int i = 0; i < 2; ++i) {
    if (parts[i] == nullptr || sizes[i] == 0) continue;
    uint32_t got = 0;
    // After a short read the second part gets silence too, so no later data follows the gap.
    if (data && !failed) {
      got = decoder_->Read(parts[i], sizes[i]);
      if (got > sizes[i]) got = sizes[i];
      if (got < sizes[i]) {
        // A short read: silence in its place, the error for the main thread.
        failed = true;
        RecordError(i == 0 ? lines_.shortRead1 : lines_.shortRead2, static_cast<uint32_t>(decoder_->GetLastError()));
      }
    }
    if (got < sizes[i]) std::memset(static_cast<uint8_t*>(parts[i]) + got, silence, sizes[i] - got);
    // The decoder already stands behind the bytes just read, so subtracting them gives the offset
    // where they began. The data goes in before its silence, as in the buffer.
    if (got > 0) AppendRun(decoder_->GetPositionBytes() - got, got);
    AppendRun(-1, sizes[i] - got);
  }
  uint32_t written = n1 + n2;
  writeCursor_ = static_cast<uint32_t>((writeCursor_ + static_cast<uint64_t>(written)) % ringBytes_);
  buffer_->Unlock(p1, n1, p2, n2);
  return written;
}

uint32_t StreamSound::WriteData(uint32_t n) { return WriteBytes(n, true); }
uint32_t StreamSound::WriteSilence(uint32_t n) { return WriteBytes(n, false); }

uint32_t StreamSound::Fill(uint32_t n) {
  if (n == 0 || ringBytes_ < n || decoder_ == nullptr) return 0;
  uint32_t result = 0;
  int64_t remaining = DataRemaining();
  // The decoder stands beyond its own end: the error is posted and silence keeps the ring defined.
  if (remaining < 0) {
    RecordError(lines_.positionBeyond, static_cast<uint32_t>(remaining));
    result = WriteSilence(n);
  } else if (remaining == 0) {
    if (loop_) {
      RewindData();
      result = WriteData(n);
    } else {
      MarkDataEnd();
      result = WriteSilence(n);
    }
  } else if (remaining >= n) {
    result = WriteData(n);
  } else {
    // The end of the data falls inside this write. With 300 bytes left and n = 1000, 300 are
    // written, then 700 from the start of the data when looping, or 700 of silence.
    uint32_t first = static_cast<uint32_t>(remaining);
    result = WriteData(first);
    // If the first part was not written in full, the cursor is not at the seam, so nothing is
    // added after it.
    if (result == first) {
      if (loop_) {
        RewindData();
        result += WriteData(n - first);
      } else {
        MarkDataEnd();
        result += WriteSilence(n - first);
      }
    }
  }
  // Published together once the bytes are in the buffer, for ElapsedNow on another thread.
  SpinLock(positionLock_);
  totalWritten_ += result;
  writeCursorMark_ = writeCursor_;
  Unlock(positionLock_);
  return result;
}

void StreamSound::Refill() {
  if (EndsByItself() && !loop_ && endElapsed_ <= ElapsedNow()) {
    // The sound has ended: the timer stops itself.
    KillTimer();
    // Stops the buffer directly: StopOutput would wait for the ring lock, which TimerProc holds
    // during this call.
    buffer_->Stop();
    // Set before playing_ is cleared; in the other order a caller could find neither flag set and
    // get an elapsed time of 0.
    ended_ = true;
    playing_ = false;
    return;
  }
  uint32_t play = 0;
  if (buffer_->GetCurrentPosition(&play, nullptr) != platform::kAudioOk) return;
  // The space runs from the write cursor round to the play cursor. In a ring of 1000, write 300
  // and play 700 leave 400, and write 800 and play 100 leave 1000 - 800 + 100 = 300.
  uint64_t free = writeCursor_ <= play ? play - writeCursor_ : ringBytes_ - writeCursor_ + play;
  // Equal cursors mean a full ring, as right after priming.
  if (free == 0) return;
  FillRing(static_cast<uint32_t>(free));
}

void StreamSound::TimerProc() {
  if (!playing_ || !buffer_) return;
  // Space missed by a skipped tick is not lost, because Refill measures the whole gap the next
  // time.
  if (ringLock_.exchange(1, std::memory_order_acquire) != 0) return;  // skip this tick
  Refill();
  Unlock(ringLock_);
}

void StreamSound::LockRing() { SpinLock(ringLock_); }

void StreamSound::KillTimer() {
  // Both the timer and the caller may get here; the exchange gives the id to one of them, so it is
  // killed once.
  uint32_t id = timerId_.exchange(0);
  if (id != 0) platform::KillPeriodicTimer(id);
}

void StreamSound::StopOutput() {
  if (!buffer_) return;
  // Killed before the lock is taken, so that no new tick follows the one being waited for. The
  // caller must not hold the ring lock itself.
  KillTimer();
  LockRing();  // a tick in progress finishes first
  buffer_->Stop();
  Unlock(ringLock_);
}

void StreamSound::Prime() {
  // The ring still holds the beginning from Open, so the first Play skips the decoding.
  if (prepared_) return;
  decoder_->Rewind();
  exhausted_ = false;
  OnRewound();
  ResetCursors();
  buffer_->SetCurrentPosition(0);
  FillRing(static_cast<uint32_t>(ringBytes_));
  prepared_ = true;
}

bool StreamSound::PrimeAt(uint32_t ms) {
  // False tells Restart that nothing is left to play. A looping sound wraps instead: 130000 ms of
  // a 60000 ms sound is 10000.
  if (!loop_ && lengthMs_ <= ms) return false;
  if (loop_ && lengthMs_ != 0) ms %= lengthMs_;
  const platform::WaveFormat& format = *decoder_->GetFormat();
  int64_t offset = static_cast<int64_t>(ms) * format.avgBytesPerSec / 1000;
  // An offset inside a sample frame would mix up the bytes of neighbouring samples, so it is
  // rounded down to a frame.
  if (format.blockAlign != 0) offset = offset / format.blockAlign * format.blockAlign;
  SeekData(offset);
  ResetCursors();
  buffer_->SetCurrentPosition(0);
  FillRing(static_cast<uint32_t>(ringBytes_));
  prepared_ = false;
  return true;
}

void StreamSound::StartPlayback() {
  if (!buffer_ || !playing_) return;
  // Removes a timer left from an earlier start, so that two do not fill the same ring.
  StopOutput();
  // The buffer loops whatever loop_ says, because the ring has to wrap; loop_ decides only what is
  // written into it.
  if (PlayWithRetry(buffer_.get(), platform::kPlayLooping) != platform::kAudioOk) return;
  uint32_t id = StartTimer(kPeriodMs, [this] { TimerProc(); });
  if (id == 0) {
    // Without its refill timer the ring would replay stale data and the
    // sound would count as playing for ever: it stops, and says so.
    buffer_->Stop();
    playing_ = false;
    paused_ = false;
    ReportFatalError(lines_.sourceFile, lines_.timerStart, 0, kSoundErrorCaption, kSoundErrorMessage);
  }
  timerId_ = id;
}

void StreamSound::ResumeOutput() {
  StopOutput();
  // Resume and PlayFrom both come here, and the ring is filled again for the new position, so an
  // earlier preparation no longer counts.
  prepared_ = false;
  paused_ = false;
  if (IsClockMode()) return;
  buffer_->SetVolume(muted_ ? platform::kVolumeMin : volume_);
  Restart();
}

void StreamSound::Restart() {
  StopOutput();
  if (hasResumeData_) {
    // A segmented sound goes on with the data it was paused in.
    hasResumeData_ = false;
    PrimeAtData(resumeData_);
    ReportPendingError();
    StartPlayback();
    return;
  }
  // Measures back from the end time: with a length of 60000, an end of 180000 and 130000 elapsed,
  // the position is 10000.
  uint32_t position = loop_ ? (lengthMs_ == 0 ? 0 : baseElapsed_ % lengthMs_)
                            : baseElapsed_ - endElapsed_ + lengthMs_;
  // Past the end of a non-looping sound (position wrapped below zero or at
  // or beyond the length): nothing is left to play.
  if (!loop_ && baseElapsed_ + lengthMs_ < endElapsed_) position = lengthMs_;
  bool primed = PrimeAt(position);
  // Priming may have met a read error; it is reported before any output starts.
  ReportPendingError();
  if (primed)
    StartPlayback();
  else
    Stop();
}

// Called once a changed frequency or virtual mute has switched clock mode for a muted sound.
// Entering it stops the ring and timer; leaving it restarts the ring, still silent, at the time
// the clock has reached.
void StreamSound::UpdateMuteMode() {
  if (!buffer_ || !playing_ || paused_ || !muted_) return;
  if (IsClockMode()) {
    baseElapsed_ = ElapsedNow();
    StopOutput();
  } else {
    baseElapsed_ = NowMs() - startTime_;
    buffer_->SetVolume(platform::kVolumeMin);
    Restart();
  }
}

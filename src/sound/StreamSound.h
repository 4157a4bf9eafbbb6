#pragma once
// StreamSound: the sound source of long sounds (2000 ms and more). A looping
// buffer of 2000 ms is used as a ring; a periodic 100 ms timer refills, on
// the timer thread, the part the play cursor has passed since the last
// tick. Time is counted from the bytes written and the play cursor, so the
// elapsed time stays exact across loops, pauses and seeks.
//
// Mute modes while the sound runs (playing and not paused):
//   audible        not muted                     buffer at the stored volume
//   silent buffer  muted, virtual mute off or    buffer at -10000
//                  frequency changed
//   clock          muted, virtual mute on,       buffer stopped, no timer;
//                  frequency unchanged           time from the clock
//
// Two lock words guard what both threads touch: the ring lock (the tick
// tries once and skips when it is taken; the main thread spins on it) and
// the position lock (the count of bytes written and its write-cursor mark).
//
// Errors met by a refill on the timer thread are not reported there: the
// tick posts the first one to the queue of sound errors (sound/SoundErrors.h)
// and writes silence; the sound's own next call on the main thread (Play,
// IsPlaying, GetElapsed, ...) or the sound manager's next Update reports it,
// whichever comes first, even after the sound has been closed.
//
// The ring remembers, for the part not yet heard, which data each written
// byte came from. So switching looping on or off takes effect at the very
// end of the data even when the ring already holds what follows it (the
// next pass, or silence), and a segmented sound resumes from the data it
// was paused in.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Audio.h"
#include "sound/SoundErrors.h"
#include "sound/SoundSource.h"

class StreamSound : public SoundSource {
 public:
  static constexpr uint32_t kRingMs = 2000;
  static constexpr uint32_t kPeriodMs = 100;

  StreamSound();
  ~StreamSound() override;

  bool Open(AudioDecoder* decoder) override;
  int Close() override;
  void Play() override;
  void Stop() override;
  void Pause() override;
  void Resume() override;
  void SetMute(bool mute) override;
  void PlayFrom(uint32_t ms) override;
  int SetLoop(bool loop) override;
  int SetPan(int pan) override;
  int SetVolume(int volume) override;
  int SetFrequency(uint32_t hz) override;
  int SetVirtualMute(bool on) override;
  bool IsOpen() override { return open_; }
  bool IsPrepared() override { return prepared_; }
  bool IsPaused() override { return playing_ && paused_; }
  bool IsMuted() override { return muted_; }
  bool IsPlaying() override;
  bool IsLoop() override { return loop_; }
  bool IsVirtualPlaying() override;
  bool IsVirtualMute() override { return virtualMute_; }
  int GetPan() override;
  int GetVolume() override;
  uint32_t GetFrequency() override;
  uint32_t GetLength() override { return lengthMs_; }
  uint32_t GetPosition() override;
  uint32_t GetElapsed() override;
  int GetLevels(uint32_t count, uint16_t* left, uint16_t* right) override;
  int GetLevel(uint16_t* left, uint16_t* right) override;

  // ---- Inspection (tests and the benchmark) -------------------------------
  uint64_t GetRingBytes() const { return ringBytes_; }
  uint64_t GetTotalWritten();
  bool HasTimer() const { return timerId_.load() != 0; }
  platform::AudioBuffer* GetBuffer() const { return buffer_.get(); }
  // One refill tick as the timer runs it (the benchmark drives the ring
  // without a timer).
  void TickForTesting() { TimerProc(); }

  // The timer service; tests replace it to make a timer start fail (a
  // starter answering 0). Null restores the platform's.
  using TimerStarter = std::function<uint32_t(uint32_t periodMs, std::function<void()> callback)>;
  static void SetTimerStarterForTesting(TimerStarter starter);

 public:
  // The source-file id and lines of this class's fatal reports.
  struct ErrorLines {
    int sourceFile;
    int shortSound;      // Open of a sound below 2000 ms
    int createBuffer;    // no buffer with any capability set
    int positionBeyond;  // the decoder's position beyond its total
    int shortRead1;      // the decoder delivered less into the first part
    int shortRead2;      // ... into the second part
    int timerStart;      // the refill timer does not start
  };

 protected:
  explicit StreamSound(const ErrorLines& lines);

  // What the ring is filled with: the plain fill here, the jump-following
  // fill in SegmentedStreamSound.
  virtual uint32_t FillRing(uint32_t n) { return Fill(n); }
  // Called whenever the decoder is rewound to its first byte (priming and
  // looping within a fill).
  virtual void OnRewound() {}
  // Whether the clock mode may apply (never for segmented sounds).
  virtual bool ClockModeAllowed() const { return true; }
  // Whether the sound ends by itself after endElapsed (never for segmented
  // sounds: they keep running until stopped).
  virtual bool EndsByItself() const { return true; }
  // Whether Resume continues from the data position at which the sound was
  // paused rather than from its elapsed time (segmented sounds, whose data
  // does not follow the clock).
  virtual bool ResumesFromData() const { return false; }
  // The fills write silence (loop off) or rewind (loop on) from now on,
  // until the next rewind or seek: the data of the pass has been written.
  virtual void OnDataExhausted() {}
  // The decoder was placed at a data position to resume from.
  virtual void OnSeekedTo(int64_t position) {}

  // The plain fill: data, rewinding a looping sound at its end, silence
  // after the end of a non-looping one; counts the bytes written.
  uint32_t Fill(uint32_t n);
  // Records an error met inside a fill (the first one since the sound was
  // opened is posted).
  void RecordError(int line, uint32_t code);
  // Bytes of data left before the end (0 once the pass is exhausted).
  int64_t DataRemaining() const;
  bool IsDataExhausted() const { return exhausted_; }
  // At the end of the data of a looping sound: back to its first byte.
  void RewindData();
  // A jump within the data.
  void SeekData(int64_t offset);

  AudioDecoder* decoder_ = nullptr;

 private:
  uint32_t WriteData(uint32_t n);
  uint32_t WriteSilence(uint32_t n);
  uint32_t WriteBytes(uint32_t n, bool data);
  void Refill();
  void Prime();
  bool PrimeAt(uint32_t ms);
  void StartPlayback();
  void Restart();
  // Output again from the elapsed time (Resume, PlayFrom): nothing in the
  // clock mode, else the buffer at its volume, primed where the time is.
  void ResumeOutput();
  void StopOutput();
  void UpdateMuteMode();
  void TimerProc();
  void KillTimer();
  bool IsClockMode() const;
  uint32_t ElapsedNow();
  void ResetCursors();
  // Reports an error the timer thread recorded (main thread only).
  void ReportPendingError();
  void LockRing();

  // ---- What the ring holds ----------------------------------------------
  // A stretch of written bytes: from stream offset `at` (bytes written
  // since the last prime), `bytes` long, holding the data from `data` on, or
  // silence (data -1).
  struct WriteRun {
    uint64_t at;
    int64_t data;
    uint32_t bytes;
  };
  static constexpr size_t kRunCapacity = 256;
  void AppendRun(int64_t data, uint32_t bytes);
  void TruncateRuns(uint64_t at);
  bool LastRunIsSilence() const;
  // The data position of the byte at stream offset pos (-1: silence after
  // the end); false when the ring no longer knows it.
  bool DataAtStream(uint64_t pos, int64_t& data) const;
  // The stream offset of the play cursor.
  bool PlayedStreamBytes(int64_t& played) const;
  // The point where the data last ran out is taken.
  void MarkDataEnd();
  // After the loop flag changed: what was written after the end of the
  // data and not yet heard is written again under the new flag.
  void RewriteAfterDataEnd();
  // Fills the ring from a data position (-1: after the end).
  void PrimeAtData(int64_t data);

  ErrorLines lines_;
  std::unique_ptr<platform::AudioBuffer> buffer_;
  uint64_t ringBytes_ = 0;
  uint32_t lengthMs_ = 0;
  uint32_t bytesPerSecondOfFrames_ = 0;  // nBlockAlign x nSamplesPerSec
  std::atomic<uint32_t> timerId_{0};
  std::atomic<int32_t> ringLock_{0};
  uint32_t writeCursor_ = 0;
  std::atomic<uint32_t> startTime_{0};
  std::atomic<uint32_t> baseElapsed_{0};
  std::atomic<uint32_t> endElapsed_{0};
  bool prepared_ = false;
  bool open_ = false;
  std::atomic<bool> playing_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> muted_{false};
  std::atomic<bool> loop_{false};
  std::atomic<bool> virtualMute_{true};
  std::atomic<bool> frequencyChanged_{false};
  // The sound ran to its end by itself: the elapsed time stays at its end.
  std::atomic<bool> ended_{false};
  int32_t volume_ = 0;
  uint64_t totalWritten_ = 0;
  uint32_t writeCursorMark_ = 0;
  std::atomic<int32_t> positionLock_{0};
  const uint64_t errorOwner_ = NewSoundErrorOwner();
  std::atomic<bool> errorPosted_{false};

  // Touched by whoever owns the ring (the tick, or the main thread with the
  // timer stopped or the ring lock held).
  uint64_t streamPos_ = 0;  // bytes written since the last prime
  int64_t dataEndAt_ = -1;  // stream offset where the data last ran out
  bool exhausted_ = false;
  WriteRun runs_[kRunCapacity] = {};
  size_t runFirst_ = 0;
  size_t runCount_ = 0;
  // Where a paused segmented sound resumes (data position, -1 after the
  // end), when known.
  bool hasResumeData_ = false;
  int64_t resumeData_ = 0;
};

#pragma once
// Sound operations: the compiled form of the script's sound commands. The
// script machine keeps each with its target list and hands it to
// SoundManager::ApplyToTargets, which applies it to every matching channel.
// An immediate operation acts on a channel at once; a timed one (volume,
// pan, frequency) is copied into the channel and moves the value from where
// it stands toward its target along an easing curve. Applying an operation
// never changes it (a timed copy does the counting; only a prepared load
// gives up the channel it prepared).
//
// Families (the category of the instruction): 17 immediate, 18 timed
// volume, 19 timed pan, 20 timed frequency.

#include <cstdint>

#include "core/EasingCurves.h"
#include "core/Instruction.h"
#include "core/Path.h"
#include "core/Tween.h"

class ByteStream;
class SoundChannel;

enum : int32_t {
  kSoundFamilyImmediate = 17,
  kSoundFamilyVolume = 18,
  kSoundFamilyPan = 19,
  kSoundFamilyFrequency = 20,
};

enum : uint32_t {
  kSoundPlayId = 20000,
  kSoundStopId = 20001,
  kSoundPauseId = 20002,
  kSoundResumeId = 20003,
  kSoundVolumeId = 20004,
  kSoundPanId = 20005,
  kSoundFrequencyId = 20006,
  kSoundFlowId = 20007,
  kSoundLoadId = 20008,
  kSoundClearId = 20010,
  kSoundLoadPreparedId = 20011,
};

// Flow codes (loop choice), overlap codes and buffer codes.
enum : int32_t {
  kSoundFlowOnce = 1,
  kSoundFlowRepeat = 2,
  kSoundFlowAuto = 3,
  kSoundOverlapReplay = 1,  // SoundLoad: Reload
  kSoundOverlapContinue = 2,
  kSoundOverlapAuto = 3,
  kSoundBufferStatic = 1,
  kSoundBufferStream = 2,
  kSoundBufferAuto = 3,
};

class SoundOperation : public Instruction {
 public:
  Instruction* Clone() const override { return CloneOperation(); }
  virtual SoundOperation* CloneOperation() const = 0;
};

class ImmediateSoundOperation : public SoundOperation {
 public:
  int32_t Category() const override { return kSoundFamilyImmediate; }
  virtual void Execute(SoundChannel& channel) = 0;
};

class TimedSoundOperation : public SoundOperation {
 public:
  TimedSoundOperation(uint32_t durationMs, double target, bool relative, EasingFunction curve);

  // from := the channel's current value; to := target, or from + target.
  virtual void Begin(SoundChannel& channel);
  // Advances by ms and sets the channel's value; true while still running.
  virtual bool Update(SoundChannel& channel, uint32_t ms);
  virtual uint32_t Remaining() const { return tween_.Remaining(); }

  // target, relative, from, to, then the tween's 16 bytes.
  void Serialize(ByteStream& archive) override;

  double GetTarget() const { return target_; }
  bool IsRelative() const { return relative_; }
  double GetFrom() const { return from_; }
  double GetTo() const { return to_; }
  const Tween& GetTween() const { return tween_; }

 protected:
  virtual double ReadValue(SoundChannel& channel) const = 0;
  virtual void WriteValue(SoundChannel& channel, float value) const = 0;
  virtual double Lowest() const { return 0.0; }

  double target_;
  bool relative_;
  double from_ = 0.0;
  double to_ = 0.0;
  Tween tween_;
};

// ---- Immediate operations ------------------------------------------------------

class SoundPlayOperation : public ImmediateSoundOperation {
 public:
  // Volume is clamped to 0..1, pan to -1..1, frequency to 0..1.
  SoundPlayOperation(double volume, double pan, double frequency, int32_t flow, int32_t overlap, bool sync);
  SoundOperation* CloneOperation() const override { return new SoundPlayOperation(*this); }
  uint32_t ClassId() const override { return kSoundPlayId; }
  void Execute(SoundChannel& channel) override;
  void Serialize(ByteStream& archive) override;

  double volume;
  double pan;
  double frequency;
  int32_t flow;
  int32_t overlap;
  bool sync;
};

class SoundStopOperation : public ImmediateSoundOperation {
 public:
  SoundOperation* CloneOperation() const override { return new SoundStopOperation(*this); }
  uint32_t ClassId() const override { return kSoundStopId; }
  void Execute(SoundChannel& channel) override;
};

class SoundPauseOperation : public ImmediateSoundOperation {
 public:
  SoundOperation* CloneOperation() const override { return new SoundPauseOperation(*this); }
  uint32_t ClassId() const override { return kSoundPauseId; }
  void Execute(SoundChannel& channel) override;
};

class SoundResumeOperation : public ImmediateSoundOperation {
 public:
  SoundOperation* CloneOperation() const override { return new SoundResumeOperation(*this); }
  uint32_t ClassId() const override { return kSoundResumeId; }
  void Execute(SoundChannel& channel) override;
};

class SoundFlowOperation : public ImmediateSoundOperation {
 public:
  explicit SoundFlowOperation(int32_t flow) : flow(flow) {}
  SoundOperation* CloneOperation() const override { return new SoundFlowOperation(*this); }
  uint32_t ClassId() const override { return kSoundFlowId; }
  void Execute(SoundChannel& channel) override;
  void Serialize(ByteStream& archive) override;

  int32_t flow;
};

// Does nothing on a channel: the group recognises it and removes the
// channel instead.
class SoundClearOperation : public ImmediateSoundOperation {
 public:
  SoundOperation* CloneOperation() const override { return new SoundClearOperation(*this); }
  uint32_t ClassId() const override { return kSoundClearId; }
  void Execute(SoundChannel&) override {}
};

class SoundLoadPreparedOperation;

class SoundLoadOperation : public ImmediateSoundOperation {
 public:
  SoundLoadOperation(const Path& path, int32_t overlap, int32_t buffer)
      : path(path), overlap(overlap), buffer(buffer) {}
  SoundOperation* CloneOperation() const override { return new SoundLoadOperation(*this); }
  uint32_t ClassId() const override { return kSoundLoadId; }
  void Execute(SoundChannel& channel) override;
  void Serialize(ByteStream& archive) override;
  // The same load, to be opened ahead of time (the buffer choice is not
  // carried over).
  SoundLoadPreparedOperation* MakePrepared() const;

  Path path;
  int32_t overlap;
  int32_t buffer;
};

// Opens a sound ahead of time.
class SoundPreloadable {
 public:
  virtual ~SoundPreloadable() = default;
  virtual int Prepare() = 0;
};

class SoundLoadPreparedOperation : public ImmediateSoundOperation, public SoundPreloadable {
 public:
  SoundLoadPreparedOperation(const Path& path, int32_t overlap) : path(path), overlap(overlap) {}
  // A copy never shares the prepared channel: it holds none and loads by
  // path when it runs.
  SoundLoadPreparedOperation(const SoundLoadPreparedOperation& other);
  SoundLoadPreparedOperation& operator=(const SoundLoadPreparedOperation&) = delete;
  ~SoundLoadPreparedOperation() override;
  SoundOperation* CloneOperation() const override { return new SoundLoadPreparedOperation(*this); }
  uint32_t ClassId() const override { return kSoundLoadPreparedId; }
  void Execute(SoundChannel& channel) override;
  // Path and overlap only.
  void Serialize(ByteStream& archive) override;
  // A channel without group opens the sound now; always 0.
  int Prepare() override;
  SoundChannel* GetPrepared() const { return prepared_; }

  Path path;
  int32_t overlap;

 private:
  SoundChannel* prepared_ = nullptr;
};

// ---- Timed operations ----------------------------------------------------------

class SoundVolumeOperation : public TimedSoundOperation {
 public:
  using TimedSoundOperation::TimedSoundOperation;
  SoundOperation* CloneOperation() const override { return new SoundVolumeOperation(*this); }
  int32_t Category() const override { return kSoundFamilyVolume; }
  uint32_t ClassId() const override { return kSoundVolumeId; }

 protected:
  double ReadValue(SoundChannel& channel) const override;
  void WriteValue(SoundChannel& channel, float value) const override;
};

class SoundPanOperation : public TimedSoundOperation {
 public:
  using TimedSoundOperation::TimedSoundOperation;
  SoundOperation* CloneOperation() const override { return new SoundPanOperation(*this); }
  int32_t Category() const override { return kSoundFamilyPan; }
  uint32_t ClassId() const override { return kSoundPanId; }

 protected:
  double ReadValue(SoundChannel& channel) const override;
  void WriteValue(SoundChannel& channel, float value) const override;
  double Lowest() const override { return -1.0; }
};

class SoundFrequencyOperation : public TimedSoundOperation {
 public:
  using TimedSoundOperation::TimedSoundOperation;
  SoundOperation* CloneOperation() const override { return new SoundFrequencyOperation(*this); }
  int32_t Category() const override { return kSoundFamilyFrequency; }
  uint32_t ClassId() const override { return kSoundFrequencyId; }

 protected:
  double ReadValue(SoundChannel& channel) const override;
  void WriteValue(SoundChannel& channel, float value) const override;
};

// The loop choice of a flow code on a channel: 1 no, 2 yes, 3 yes exactly
// on a BGM channel. Other codes are a fatal "Internal Error" at the line
// given.
bool SoundLoopFromFlow(int32_t flow, const SoundChannel& channel, int sourceFile, int line);

/*
 * Carries out sound operations on a single channel. Immediate operations act within Execute, while
 * timed ones take their start value in Begin and then move it a step with each Update. Plays and
 * loads share one overlap rule that decides whether a sound already there is kept or replaced. A
 * load can also be opened early into a separate channel, which Execute then gives to the group in
 * place of the current one.
 */
#include "sound/SoundOperation.h"

#include "core/ByteStream.h"
#include "core/Error.h"
#include "sound/SoundChannel.h"
#include "sound/SoundManager.h"

namespace {

constexpr int kSourceSoundLoad = 20379;
constexpr int kSourceSoundPlay = 20385;
constexpr int kSourceSoundPrepared = 20387;
constexpr int kSourceSoundFlow = 20391;

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool IsBGM(const SoundChannel& channel) { return channel.GetGroupId() == kSoundGroupBGM; }

// Overlap of a load or play: true when the operation goes ahead on a
// channel where `busy` says the sound is already there.
bool OverlapAllows(int32_t overlap, const SoundChannel& channel, bool busy, int sourceFile, int line) {
  // What counts as busy depends on the caller: a play passes the playing flag, a load passes
  // whether the same path is already open. Auto keeps BGM going but restarts sounds of other
  // groups. The unknown case relies on the report not returning.
  switch (overlap) {
    case kSoundOverlapReplay:
      return true;
    case kSoundOverlapContinue:
      return !busy;
    case kSoundOverlapAuto:
      return IsBGM(channel) ? !busy : true;
    default:
      ReportInternalError(sourceFile, line);
  }
}

}  // namespace

// Shared by the play and flow operations, so the same code gives the same loop choice in both.
bool SoundLoopFromFlow(int32_t flow, const SoundChannel& channel, int sourceFile, int line) {
  switch (flow) {
    case kSoundFlowOnce:
      return false;
    case kSoundFlowRepeat:
      return true;
    case kSoundFlowAuto:
      return IsBGM(channel);
    default:
      ReportInternalError(sourceFile, line);
  }
}

// ---- Timed operations -------------------------------------------------------

TimedSoundOperation::TimedSoundOperation(uint32_t durationMs, double target, bool relative, EasingFunction curve)
    : target_(target), relative_(relative), tween_(durationMs, curve, 1) {}

void TimedSoundOperation::Begin(SoundChannel& channel) {
  from_ = ReadValue(channel);
  // The end value is not clamped here. A channel at 0.6 with a relative target of -0.2 ends at
  // 0.4; at 0.8 with +0.5 it aims for 1.3.
  to_ = relative_ ? from_ + target_ : target_;
}

bool TimedSoundOperation::Update(SoundChannel& channel, uint32_t ms) {
  tween_.Advance(ms);
  // Limits each step rather than the target, so a move from 0.8 to 1.3 reaches 1.0 early and stays
  // there until the tween ends. The last step is also written before false is returned.
  double v = Clamp(tween_.InterpolateReal(from_, to_), Lowest(), 1.0);
  WriteValue(channel, static_cast<float>(v));
  return tween_.IsRunning();
}

void TimedSoundOperation::Serialize(ByteStream& archive) {
  archive.Serialize(target_);
  archive.Serialize(relative_);
  // Both ends are stored so that a half-done change can go on without Begin. Calling it again
  // would add a relative target twice: 0.2 with +0.4, resumed at 0.4, would aim for 0.8 instead of
  // 0.6.
  archive.Serialize(from_);
  archive.Serialize(to_);
  tween_.Serialize(archive);
}

double SoundVolumeOperation::ReadValue(SoundChannel& channel) const { return channel.GetVolume(); }
void SoundVolumeOperation::WriteValue(SoundChannel& channel, float value) const { channel.SetVolume(value); }
double SoundPanOperation::ReadValue(SoundChannel& channel) const { return channel.GetPan(); }
void SoundPanOperation::WriteValue(SoundChannel& channel, float value) const { channel.SetPan(value); }
double SoundFrequencyOperation::ReadValue(SoundChannel& channel) const { return channel.GetFrequency(); }
void SoundFrequencyOperation::WriteValue(SoundChannel& channel, float value) const { channel.SetFrequency(value); }

// ---- Play, stop, pause, resume, flow -------------------------------------------

SoundPlayOperation::SoundPlayOperation(double volume, double pan, double frequency, int32_t flow, int32_t overlap,
                                       bool sync)
    : volume(Clamp(volume, 0.0, 1.0)),
      pan(Clamp(pan, -1.0, 1.0)),
      frequency(Clamp(frequency, 0.0, 1.0)),
      flow(flow),
      overlap(overlap),
      sync(sync) {}

void SoundPlayOperation::Execute(SoundChannel& channel) {
  // Worked out before the overlap test, so an unknown flow code is reported even when the play
  // would be skipped.
  bool loop = SoundLoopFromFlow(flow, channel, kSourceSoundPlay, 102);
  // A refused play changes nothing, so the running sound also keeps its volume, pan, frequency and
  // loop.
  if (!OverlapAllows(overlap, channel, channel.IsPlayingFlag(), kSourceSoundPlay, 127)) return;
  if (channel.IsPlayingFlag()) channel.Stop();
  // Set before PlayEx so that the sound starts with these values.
  channel.SetLoop(loop);
  channel.SetVolume(static_cast<float>(volume));
  channel.SetPan(static_cast<float>(pan));
  channel.SetFrequency(static_cast<float>(frequency));
  channel.PlayEx(sync);
}

void SoundPlayOperation::Serialize(ByteStream& archive) {
  archive.Serialize(volume);
  archive.Serialize(pan);
  archive.Serialize(frequency);
  archive.Serialize(flow);
  archive.Serialize(overlap);
  archive.Serialize(sync);
}

void SoundStopOperation::Execute(SoundChannel& channel) { channel.Stop(); }
void SoundPauseOperation::Execute(SoundChannel& channel) { channel.Pause(); }
void SoundResumeOperation::Execute(SoundChannel& channel) { channel.Resume(); }

void SoundFlowOperation::Execute(SoundChannel& channel) {
  channel.SetLoop(SoundLoopFromFlow(flow, channel, kSourceSoundFlow, 73));
}

void SoundFlowOperation::Serialize(ByteStream& archive) { archive.Serialize(flow); }

// ---- Loads --------------------------------------------------------------------

void SoundLoadOperation::Execute(SoundChannel& channel) {
  // An empty path leaves the channel's present sound alone and never reaches Open, where it would
  // be a fatal report.
  if (path.Empty()) return;
  // Compares paths only: under Continue, a sound that is loaded but stopped is not opened again.
  bool same = SoundPathEquals(channel.GetHandle().GetPath(), path);
  if (!OverlapAllows(overlap, channel, same, kSourceSoundLoad, 85)) return;
  // Only the static code forces a whole buffer; stream and auto both leave the choice to the
  // handle.
  int r = channel.Open(path, buffer == kSoundBufferStatic);
  if (r == 3)
    ShowLoadError(kSourceSoundLoad, 101, 3);
  else if (r != 0)
    ShowLoadErrorAndExit(kSourceSoundLoad, 106, static_cast<uint32_t>(r));
}

void SoundLoadOperation::Serialize(ByteStream& archive) {
  path.Serialize(archive);
  archive.Serialize(overlap);
  archive.Serialize(buffer);
}

// The caller owns the returned operation, which has nothing opened until Prepare runs.
SoundLoadPreparedOperation* SoundLoadOperation::MakePrepared() const {
  return new SoundLoadPreparedOperation(path, overlap);
}

SoundLoadPreparedOperation::SoundLoadPreparedOperation(const SoundLoadPreparedOperation& other)
    : ImmediateSoundOperation(other), SoundPreloadable(other), path(other.path), overlap(other.overlap) {}

SoundLoadPreparedOperation::~SoundLoadPreparedOperation() { delete prepared_; }

int SoundLoadPreparedOperation::Prepare() {
  if (path.Empty()) return 0;
  // Lets Prepare run again without leaking the channel from an earlier call.
  delete prepared_;
  prepared_ = new SoundChannel();
  int r = prepared_->Open(path, false);
  // After code 3 the channel is kept, so Execute adopts it as it is instead of trying the file
  // again.
  if (r == 3)
    ShowLoadError(kSourceSoundPrepared, 123, 3);
  else if (r != 0)
    ShowLoadErrorAndExit(kSourceSoundPrepared, 128, static_cast<uint32_t>(r));
  return 0;
}

void SoundLoadPreparedOperation::Execute(SoundChannel& channel) {
  if (path.Empty()) return;
  bool same = SoundPathEquals(channel.GetHandle().GetPath(), path);
  // When the overlap rule refuses, the prepared channel stays here for a later run or for the
  // destructor.
  if (!OverlapAllows(overlap, channel, same, kSourceSoundPrepared, 70)) return;
  SoundChannelGroup* group = channel.GetGroup();
  // Copies and repeated runs hold no prepared channel, so they open the file in place.
  if (prepared_ == nullptr || group == nullptr) {
    int r = channel.Open(path, false);
    if (r == 3)
      ShowLoadError(kSourceSoundPrepared, 87, 3);
    else if (r != 0)
      ShowLoadErrorAndExit(kSourceSoundPrepared, 92, static_cast<uint32_t>(r));
    return;
  }
  // The group takes the prepared channel under this channel's number; this
  // channel is deleted.
  SoundChannel* prepared = prepared_;
  // Cleared before the handover, so that this operation's destructor cannot delete a channel the
  // group now owns.
  prepared_ = nullptr;
  group->Adopt(channel.GetNumber(), prepared);
}

void SoundLoadPreparedOperation::Serialize(ByteStream& archive) {
  path.Serialize(archive);
  archive.Serialize(overlap);
}

/*
 * Converts linear volume, pan and frequency factors into the units of one sound handle and keeps a
 * told-to-play flag beside the handle's own state. The setters clamp, store and push a value at
 * once, and Open puts the defaults back for the next sound. Timed changes sit in three owned slots
 * that ApplyOperation fills, Update advances and Close frees. One process-wide record names the
 * channel started in sync: StartSync claims it, and EndSync clears it only for the channel it
 * names.
 */
#include "sound/SoundChannel.h"

#include <cfloat>
#include <cmath>

#include "core/Error.h"
#include "core/String.h"
#include "sound/SoundErrors.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"
#include "sound/SoundSettings.h"

namespace {

constexpr int kSourceSoundChannel = 20527;
constexpr int kSourceSoundSync = 20523;

// Clamps to [lo, hi]; a NaN passes unchanged.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// One record for the whole process, so at most one channel is in sync at a time.
SoundSyncState& GetSoundSyncState() {
  static SoundSyncState state;
  return state;
}

int32_t LinearToDirectSoundVolume(float v) {
  // The negated comparison also catches a NaN, which would pass a plain "v <= FLT_EPSILON" test
  // and reach the logarithm.
  if (!(v > FLT_EPSILON)) return -10000;
  // For example, 0.5 gives 2000 x log10(0.5) = -602.06, which is cut to -602.
  long double d = 2000.0L * std::log10(static_cast<long double>(v));
  return static_cast<int32_t>(d);  // truncated toward zero
}

bool SoundPathEquals(const Path& a, const Path& b) {
  return a.SharesBodyWith(b) || a.LowerString() == b.LowerString();
}

void ParseSoundTarget(const std::string& text, int32_t& groupId, int32_t& number) {
  struct Group {
    const char* word;
    int32_t id;
    int line;
  };
  static const Group kGroups[] = {
      {"BGM", kSoundGroupBGM, 443}, {"SE", kSoundGroupSE, 449}, {"VOICE", kSoundGroupVoice, 455},
      {"SYSTEM", kSoundGroupSystem, 461}};
  if (text == "*") {
    groupId = kSoundGroupAll;
    number = -1;
    return;
  }
  // The wildcard forms go first: "SE*" also begins with "SE", and the loop below would try to read
  // its "*" as a number and report an error.
  for (const Group& g : kGroups) {
    if (text == std::string(g.word) + "*") {
      groupId = g.id;
      number = -1;
      return;
    }
  }
  for (const Group& g : kGroups) {
    size_t n = std::char_traits<char>::length(g.word);
    // No group word is the beginning of another, so the table order does not matter here. "BGM12"
    // skips nothing, leaves "12" and gives group 3, number 12.
    if (text.compare(0, n, g.word) != 0) continue;
    uint32_t value = 0;
    // A number beyond the signed range would read as "all channels".
    if (!ParseUnsignedStrict(text.substr(n), value) || value > 0x7FFFFFFFu)
      ReportInternalError(kSourceSoundChannel, g.line);
    groupId = g.id;
    number = static_cast<int32_t>(value);
    return;
  }
  ReportInternalError(kSourceSoundChannel, 465);
}

SoundChannel::SoundChannel() = default;

SoundChannel::~SoundChannel() { Close(); }

int32_t SoundChannel::GetGroupId() const { return group_ ? group_->GetId() : 0; }

void SoundChannel::SetVolume(float v) {
  volume_ = Clamp(v, 0.0f, 1.0f);
  ApplyVolume();
}

void SoundChannel::SetGroupVolume(float v) {
  groupVolume_ = Clamp(v, 0.0f, 1.0f);
  ApplyVolume();
}

void SoundChannel::SetMute(bool mute) {
  mute_ = mute;
  ApplyVolume();
}

void SoundChannel::ApplyVolume() {
  // Both factors are clamped to 0..1, so the result never rises above 0. Two halves multiply to
  // 0.25, which gives -1204.
  int32_t d = LinearToDirectSoundVolume(volume_ * groupVolume_);
  // A silent product mutes the sound (its time keeps running).
  handle_.SetMute(d == -10000 || mute_);
  handle_.SetVolume(d);
}

void SoundChannel::SetPan(float p) {
  pan_ = Clamp(p, -1.0f, 1.0f);
  // The share left after the pan sets the attenuation: a pan of 0.5 leaves 0.5 and gives 602, and
  // -0.5 gives -602. A full pan leaves 0, whose logarithm is not finite, so 10000 is used
  // directly.
  long double a = 1.0L - std::fabs(static_cast<long double>(pan_));
  int32_t attenuation = a <= FLT_EPSILON ? 10000 : static_cast<int32_t>(-2000.0L * std::log10(a));
  handle_.SetPan(pan_ < 0 ? -attenuation : attenuation);
}

int SoundChannel::SetFrequency(float f) {
  frequency_ = Clamp(f, 0.0f, 1.0f);
  const WaveFormatEx* format = handle_.GetFormat();
  if (format == nullptr) return -1;
  // The factor ends at 1, so the rate can only be lowered: 44100 Hz at 0.5 plays at 22050 Hz. A
  // NaN passes Clamp, and converting it to an integer is undefined, hence the test below.
  double hz = static_cast<double>(format->samplesPerSec) * static_cast<double>(frequency_);
  return handle_.SetFrequency(std::isnan(hz) ? 0u : static_cast<uint32_t>(hz));
}

int SoundChannel::Open(const Path& path, bool wholeBuffer) {
  // A handle whose last open failed holds no sound: it is never reused.
  if (handle_.IsOpen() && SoundPathEquals(handle_.GetPath(), path)) {
    bool reuse = false;
    if (!handle_.IsStreaming()) {
      Stop();
      reuse = true;
    } else if (!handle_.IsPlaying() && handle_.IsPrepared()) {
      // A stream that ran out by itself leaves this flag set, and the next PlayEx would then
      // return before starting anything.
      playing_ = false;
      reuse = true;
    }
    if (reuse) {
      // The handle still carries the values of its last use, so the setters are called to push the
      // defaults and not just store them. Group volume and mute are kept.
      SetVolume(1.0f);
      SetPan(0.0f);
      SetFrequency(1.0f);
      return 0;
    }
  }
  // Close frees the timed changes too, so none of them runs on into the new sound.
  Close();
  volume_ = 1.0f;
  frequency_ = 1.0f;
  pan_ = 0.0f;
  playing_ = false;
  EndSync();
  return handle_.Open(path, wholeBuffer);
}

void SoundChannel::PlayEx(bool sync) {
  if (!GetSoundSettings().isSyncable) sync = false;
  volume_ = Clamp(volume_, 0.0f, 1.0f);
  ApplyVolume();
  // A channel already told to play gets its volume refreshed above, but neither the sync record
  // nor the observer is touched a second time.
  if (playing_) return;
  playing_ = true;
  if (sync) {
    // Checked before the record is claimed: a length of 1999 ends the program, 2000 passes.
    if (handle_.GetLength() < 2000)
      ReportFatalError(kSourceSoundSync, 179, 0, kSoundErrorCaption, kSoundErrorMessage);
    StartSync();
  } else {
    // A stream reused by Open can still hold the sync record from its last play, so a plain play
    // gives it up.
    EndSync();
  }
  if (group_) group_->NotifyPlayObserver(handle_.GetPath());
  handle_.Play();
}

void SoundChannel::Stop() {
  handle_.Stop();
  playing_ = false;
  EndSync();
}

void SoundChannel::Pause() {
  handle_.Pause();
  playing_ = false;
  EndSync();
}

void SoundChannel::Resume() {
  handle_.Resume();
  // Takes the handle's answer, so the flag stays clear when nothing resumed. Pause gave up the
  // sync record, and it is not claimed back here.
  playing_ = handle_.IsPlaying();
}

void SoundChannel::DeleteTimed() {
  delete volumeOp_;
  delete panOp_;
  delete frequencyOp_;
  // Nulling the slots lets Close run twice, as it does when the destructor follows an explicit
  // Close, without a double delete.
  volumeOp_ = panOp_ = frequencyOp_ = nullptr;
}

void SoundChannel::Close() {
  handle_.Stop();
  playing_ = false;
  EndSync();
  DeleteTimed();
  handle_.Close();
}

void SoundChannel::StartSync() {
  // The record identifies a channel by group id and number, so a channel without a group cannot
  // claim it. A claim of another channel is overwritten.
  if (!group_) return;
  handle_.SetVirtualMute(false);
  SoundSyncState& s = GetSoundSyncState();
  s.active = true;
  s.groupId = group_->GetId();
  s.number = number_;
  s.lastElapsed = 0;
}

void SoundChannel::EndSync() {
  SoundSyncState& s = GetSoundSyncState();
  // A channel that lost the record to another must not clear the new claim. If group 3, number 1
  // holds it, stopping number 0 of that group returns here.
  if (!group_ || !s.active || s.groupId != group_->GetId() || s.number != number_) return;
  s.active = false;
  handle_.SetVirtualMute(true);
}

// Returns a reference so that the caller can replace the pointer itself. Any unknown family falls
// through to the volume slot, which is why ApplyOperation filters the families first.
TimedSoundOperation*& SoundChannel::SlotFor(int32_t family) {
  if (family == kSoundFamilyPan) return panOp_;
  if (family == kSoundFamilyFrequency) return frequencyOp_;
  return volumeOp_;
}

void SoundChannel::ApplyOperation(SoundOperation& op) {
  int32_t family = op.Category();
  if (family == kSoundFamilyImmediate) {
    if (auto* immediate = dynamic_cast<ImmediateSoundOperation*>(&op)) immediate->Execute(*this);
    // This channel may be gone now.
    return;
  }
  if (family != kSoundFamilyVolume && family != kSoundFamilyPan && family != kSoundFamilyFrequency) return;
  auto* timed = dynamic_cast<TimedSoundOperation*>(&op);
  if (timed == nullptr) return;
  TimedSoundOperation*& slot = SlotFor(family);
  delete slot;
  slot = nullptr;
  // The operation stays with the caller; the slot owns this copy and deletes it.
  auto* copy = static_cast<TimedSoundOperation*>(timed->CloneOperation());
  slot = copy;
  copy->Begin(*this);
  // False means the change is already over, so the slot is emptied at once and no wait sees it as
  // running.
  if (!copy->Update(*this, 0)) {
    delete copy;
    slot = nullptr;
  }
}

void SoundChannel::Update(uint32_t ms) {
  // Loops over the addresses of the slots, so that a finished change can be deleted and its own
  // slot set to null.
  for (TimedSoundOperation** slot : {&volumeOp_, &panOp_, &frequencyOp_}) {
    if (*slot != nullptr && !(*slot)->Update(*this, ms)) {
      delete *slot;
      *slot = nullptr;
    }
  }
}

uint32_t SoundChannel::VolumeRemaining() const { return volumeOp_ ? volumeOp_->Remaining() : 0; }
uint32_t SoundChannel::PanRemaining() const { return panOp_ ? panOp_->Remaining() : 0; }
uint32_t SoundChannel::FrequencyRemaining() const { return frequencyOp_ ? frequencyOp_->Remaining() : 0; }

// Asks the handle and not playing_, which stays set when a sound runs out by itself.
bool SoundChannel::IsBusy(SoundChannel& channel, int32_t action) {
  switch (action) {
    case kSoundActionAny:
      return channel.handle_.IsPlaying() || channel.IsVolumeChanging() || channel.IsPanChanging() ||
             channel.IsFrequencyChanging();
    case kSoundActionPlaying:
      return channel.handle_.IsPlaying();
    case kSoundActionVolume:
      return channel.IsVolumeChanging();
    case kSoundActionPan:
      return channel.IsPanChanging();
    case kSoundActionFrequency:
      return channel.IsFrequencyChanging();
    default:
      ReportInternalError(kSourceSoundChannel, 339);
  }
}

uint32_t SoundChannel::RemainingTime(SoundChannel& channel, int32_t action) {
  switch (action) {
    case kSoundActionAny: {
      if (channel.handle_.IsPlaying()) return kSoundUntilStopped;
      // With nothing playing, the longest change counts: 300, 500 and 0 remaining give 500.
      uint32_t r = channel.VolumeRemaining();
      if (channel.PanRemaining() > r) r = channel.PanRemaining();
      if (channel.FrequencyRemaining() > r) r = channel.FrequencyRemaining();
      return r;
    }
    case kSoundActionPlaying:
      return channel.handle_.IsPlaying() ? kSoundUntilStopped : 0;
    case kSoundActionVolume:
      return channel.VolumeRemaining();
    case kSoundActionPan:
      return channel.PanRemaining();
    case kSoundActionFrequency:
      return channel.FrequencyRemaining();
    default:
      ReportInternalError(kSourceSoundChannel, 406);
  }
}

#pragma once
// SoundChannel: one numbered playback slot of a channel group. It owns one
// SoundHandle and adds what scripts work with: a linear volume, the group's
// volume, a pan and a frequency factor (converted here to hundredths of a
// decibel, pan units and Hz), a mute flag, the playing flag (what the
// channel was told), and three slots of running timed changes.
//
// Also here: the sound-synchronised clock record, the channel tests of the
// script's sound waits, and the target syntax ("BGM0", "SE*", "*").

#include <cstdint>
#include <string>

#include "core/Path.h"
#include "sound/SoundHandle.h"

class SoundChannelGroup;
class SoundOperation;
class TimedSoundOperation;

// Group ids.
enum : int32_t {
  kSoundGroupAll = 1,
  kSoundGroupSE = 2,
  kSoundGroupBGM = 3,
  kSoundGroupVoice = 4,
  kSoundGroupSystem = 5,
};

// Busy actions of the sound waits.
enum : int32_t {
  kSoundActionAny = 1,
  kSoundActionPlaying = 2,
  kSoundActionVolume = 3,
  kSoundActionPan = 4,
  kSoundActionFrequency = 5,
};

// "Until stopped" of RemainingTime.
constexpr uint32_t kSoundUntilStopped = 0xFFFFFFFFu;

// The channel whose sound drives the game clock (a synchronised play).
struct SoundSyncState {
  bool active = false;
  int32_t groupId = 0;
  int32_t number = 0;
  uint32_t lastElapsed = 0;
};
SoundSyncState& GetSoundSyncState();

// 2000 x log10(v) in hundredths of a decibel, truncated toward zero;
// -10000 at or below FLT_EPSILON. No upper clamp.
int32_t LinearToDirectSoundVolume(float v);

// Paths are equal when they share a body or their lower-case absolute forms
// are equal.
bool SoundPathEquals(const Path& a, const Path& b);

// "*" (1, -1), "BGM*" (3, -1), "SE*" (2, -1), "VOICE*" (4, -1), "SYSTEM*"
// (5, -1), or a group word followed by a strict decimal number. Anything
// else is a fatal "Internal Error".
void ParseSoundTarget(const std::string& text, int32_t& groupId, int32_t& number);

class SoundChannel {
 public:
  SoundChannel();
  virtual ~SoundChannel();
  SoundChannel(const SoundChannel&) = delete;
  SoundChannel& operator=(const SoundChannel&) = delete;

  void SetGroup(SoundChannelGroup* group) { group_ = group; }
  SoundChannelGroup* GetGroup() const { return group_; }
  void SetNumber(int32_t number) { number_ = number; }
  int32_t GetNumber() const { return number_; }
  // The owning group's id, 0 without a group.
  int32_t GetGroupId() const;

  void SetVolume(float v);
  void SetGroupVolume(float v);
  void SetMute(bool mute);
  void ApplyVolume();
  void SetPan(float p);
  // -1 without an opened sound.
  int SetFrequency(float f);
  void SetLoop(bool loop) { handle_.SetLoop(loop); }
  void SetVirtualMute(bool on) { handle_.SetVirtualMute(on); }
  void PlayAt(uint32_t ms) { handle_.PlayFrom(ms); }

  // 0 or the handle's open result. The same path reuses a static sound, or
  // a streaming one that is primed and stopped; otherwise it reopens.
  int Open(const Path& path, bool wholeBuffer);
  void PlayEx(bool sync);
  void Play() { PlayEx(false); }
  void Stop();
  void Pause();
  void Resume();
  void Close();
  void StartSync();
  void EndSync();

  // By family: immediate operations run at once; timed ones are copied
  // into their slot (replacing a running one of their kind). An immediate
  // operation may end this channel's life.
  void ApplyOperation(SoundOperation& op);
  void Update(uint32_t ms);

  bool IsVolumeChanging() const { return volumeOp_ != nullptr; }
  bool IsPanChanging() const { return panOp_ != nullptr; }
  bool IsFrequencyChanging() const { return frequencyOp_ != nullptr; }
  uint32_t VolumeRemaining() const;
  uint32_t PanRemaining() const;
  uint32_t FrequencyRemaining() const;

  static bool IsBusy(SoundChannel& channel, int32_t action);
  static uint32_t RemainingTime(SoundChannel& channel, int32_t action);

  float GetPan() const { return pan_; }
  float GetFrequency() const { return frequency_; }
  float GetGroupVolume() const { return groupVolume_; }
  float GetVolume() const { return volume_; }
  bool IsPlayingFlag() const { return playing_; }
  bool IsMuted() const { return mute_; }
  SoundHandle& GetHandle() { return handle_; }
  const SoundHandle& GetHandle() const { return handle_; }

 private:
  TimedSoundOperation*& SlotFor(int32_t family);
  void DeleteTimed();

  float pan_ = 0.0f;
  float frequency_ = 1.0f;
  float groupVolume_ = 1.0f;
  float volume_ = 1.0f;
  bool playing_ = false;
  bool mute_ = false;
  SoundHandle handle_;
  TimedSoundOperation* volumeOp_ = nullptr;
  TimedSoundOperation* panOp_ = nullptr;
  TimedSoundOperation* frequencyOp_ = nullptr;
  int32_t number_ = -1;
  SoundChannelGroup* group_ = nullptr;
};

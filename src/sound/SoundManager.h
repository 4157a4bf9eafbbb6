#pragma once
// Channel groups and the sound manager: the one object through which the
// game plays sound. Four groups (BGM, SE, SYSTEM, VOICE), each a sparse set
// of numbered channels created on first use, with a volume and a mute flag
// from the player's settings that reach every channel of the group. The
// manager mutes everything while the window is inactive (when the auto-mute
// setting is on) and follows the settings-changed message 0x8001.

#include <cstdint>
#include <map>
#include <string>

#include "core/MessageListener.h"
#include "core/Path.h"
#include "sound/SoundChannel.h"
#include "sound/SoundSettings.h"

class SoundOperation;

// Told the path of every sound a channel of the group starts.
class SoundPlayObserver {
 public:
  virtual ~SoundPlayObserver() = default;
  virtual void OnSoundPlay(const Path& path) = 0;
};

struct ChannelEntry {
  SoundChannel* channel = nullptr;  // owned
  int32_t replayGuard = 0;          // ms during which Play is ignored
};

class SoundChannelGroup {
 public:
  static constexpr int32_t kReplayGuardMs = 17;

  explicit SoundChannelGroup(int32_t id);
  virtual ~SoundChannelGroup();
  SoundChannelGroup(const SoundChannelGroup&) = delete;
  SoundChannelGroup& operator=(const SoundChannelGroup&) = delete;

  int32_t GetId() const { return id_; }
  float GetVolume() const { return volume_; }
  bool IsMuted() const { return mute_; }

  // These do nothing (or answer false / null / 0) while sound is not
  // available.
  void Update(uint32_t ms);
  void Clear();
  void SetMute(bool mute);
  void SetVolume(float v);
  bool HasChannel(int32_t number) const;
  SoundChannel* FindChannel(int32_t number) const;
  void StopChannel(int32_t number);
  void CreateChannel(int32_t number);
  void Load(int32_t number, const Path& path);
  void Play(int32_t number, bool loop, float volume, float pan, float frequency);
  void Apply(int32_t number, SoundOperation& op);
  void RemoveChannel(int32_t number);

  // Takes ownership of a channel built elsewhere (a prepared load).
  void Adopt(int32_t number, SoundChannel* channel);
  void SwapChannels(int32_t a, int32_t b);
  void StopNonLooping();
  void RemoveNonLooping();
  void SetObserver(SoundPlayObserver* observer) { observer_ = observer; }
  void NotifyPlayObserver(const Path& path);

  bool IsBusy(int32_t number, int32_t action);
  uint32_t RemainingTime(int32_t number, int32_t action);

  // Channel numbers in ascending order (tests and the manager's walks).
  size_t ChannelCount() const { return channels_.size(); }
  const std::map<int32_t, ChannelEntry*>& Channels() const { return channels_; }

 private:
  void Configure(int32_t number, ChannelEntry& entry);
  void DeleteEntry(std::map<int32_t, ChannelEntry*>::iterator it);

  int32_t id_;
  std::map<int32_t, ChannelEntry*> channels_;
  int32_t replayGuardMs_ = kReplayGuardMs;
  float volume_ = 1.0f;
  bool mute_ = false;
  SoundPlayObserver* observer_ = nullptr;
};

class SoundManager : public MessageListener {
 public:
  SoundManager();
  ~SoundManager() override;
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

  // Becomes a window listener and takes the group volumes and mutes from
  // the settings.
  void ApplyConfig();
  void Shutdown();
  void ClearAll();
  // First reports an error that a streaming sound met on the timer thread
  // (sound/SoundErrors.h), then updates the groups.
  void Update(uint32_t ms);
  void SetPlayObserver(SoundPlayObserver* observer);
  void ClearPlayObserver() { SetPlayObserver(nullptr); }

  void ApplyInGroup(SoundChannelGroup& group, int32_t number, SoundOperation& op);
  void ApplyByGroupId(int32_t groupId, int32_t number, SoundOperation& op);
  bool IsBusyInGroup(int32_t groupId, int32_t number, int32_t action);
  uint32_t RemainingInGroup(int32_t groupId, int32_t number, int32_t action);

  // A comma-separated target list ("SE1,VOICE*", "*").
  void ApplyToTargets(const std::string& targets, SoundOperation& op);
  bool IsBusy(const std::string& targets, int32_t action);
  uint32_t RemainingTime(const std::string& targets, int32_t action);

  SoundChannelGroup& BGM() { return bgm_; }
  SoundChannelGroup& SE() { return se_; }
  SoundChannelGroup& System() { return system_; }
  SoundChannelGroup& Voice() { return voice_; }
  // The group of an id (2 to 5); null for others.
  SoundChannelGroup* GroupById(int32_t id);
  bool IsListening() const { return listening_; }

 private:
  void MuteFromSettings();

  SoundChannelGroup bgm_{kSoundGroupBGM};
  SoundChannelGroup se_{kSoundGroupSE};
  SoundChannelGroup system_{kSoundGroupSystem};
  SoundChannelGroup voice_{kSoundGroupVoice};
  bool listening_ = false;
};

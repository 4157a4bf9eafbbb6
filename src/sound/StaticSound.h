#pragma once
// StaticSound: a sound decoded whole into one buffer (every sound below
// 2000 ms, and any sound opened for a whole buffer). No timer and no ring:
// the mixer loops or stops the buffer by itself; the elapsed time comes
// from the millisecond clock. The mute modes are those of StreamSound.

#include <cstdint>
#include <memory>

#include "platform/Audio.h"
#include "sound/SoundSource.h"

class StaticSound : public SoundSource {
 public:
  StaticSound();
  ~StaticSound() override;

  bool Open(AudioDecoder* decoder) override;
  int Close() override;
  void Play() override;
  void Stop() override;
  void Pause() override;
  void Resume() override;
  void SetMute(bool mute) override;
  void PlayFrom(uint32_t) override {}
  int SetLoop(bool loop) override;
  int SetPan(int pan) override;
  int SetVolume(int volume) override;
  int SetFrequency(uint32_t hz) override;
  int SetVirtualMute(bool on) override;
  bool IsOpen() override { return open_; }
  bool IsPrepared() override { return false; }
  bool IsPaused() override { return playing_ && paused_; }
  bool IsMuted() override { return muted_; }
  bool IsPlaying() override;
  bool IsLoop() override { return loop_; }
  bool IsVirtualPlaying() override { return IsClockMode(); }
  bool IsVirtualMute() override { return virtualMute_; }
  int GetPan() override;
  int GetVolume() override { return buffer_ ? volume_ : 0; }
  uint32_t GetFrequency() override;
  uint32_t GetLength() override { return lengthMs_; }
  uint32_t GetPosition() override;
  uint32_t GetElapsed() override;
  int GetLevels(uint32_t, uint16_t*, uint16_t*) override { return 1; }
  int GetLevel(uint16_t*, uint16_t*) override { return 1; }

  platform::AudioBuffer* GetBuffer() const { return buffer_.get(); }

 private:
  bool IsClockMode() const { return muted_ && virtualMute_ && !frequencyChanged_; }
  bool BufferPlaying() const;
  void Start();
  void Restart();
  void UpdateMuteMode();
  void Load();

  std::unique_ptr<platform::AudioBuffer> buffer_;
  AudioDecoder* decoder_ = nullptr;
  int64_t bufferBytes_ = 0;
  uint32_t lengthMs_ = 0;
  bool loop_ = false;
  uint32_t startTime_ = 0;
  uint32_t baseElapsed_ = 0;
  uint32_t endElapsed_ = 0;
  bool open_ = false;
  bool playing_ = false;
  bool paused_ = false;
  bool muted_ = false;
  bool virtualMute_ = true;
  bool frequencyChanged_ = false;
  int32_t volume_ = 0;
};

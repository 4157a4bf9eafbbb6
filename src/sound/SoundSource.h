#pragma once
// The one interface behind which every playing sound sits (30 operations),
// and NullSound, which stands in wherever no sound is open.
//
// Volumes are in hundredths of a decibel (0 full, -10000 silent), pan from
// -10000 (left) to 10000 (right), frequencies in Hz, times in ms.

#include <cstdint>
#include <memory>

#include "platform/Audio.h"

class AudioDecoder;

class SoundSource {
 public:
  // Takes a reference to the shared sound device for the object's life.
  SoundSource();
  virtual ~SoundSource();
  SoundSource(const SoundSource&) = delete;
  SoundSource& operator=(const SoundSource&) = delete;

  virtual bool Open(AudioDecoder* decoder) = 0;
  virtual int Close() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void SetMute(bool mute) = 0;
  virtual void PlayFrom(uint32_t ms) = 0;
  virtual int SetLoop(bool loop) = 0;
  virtual int SetPan(int pan) = 0;
  virtual int SetVolume(int volume) = 0;
  virtual int SetFrequency(uint32_t hz) = 0;
  virtual int SetVirtualMute(bool on) = 0;
  virtual bool IsOpen() = 0;
  virtual bool IsPrepared() = 0;
  virtual bool IsPaused() = 0;
  virtual bool IsMuted() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsLoop() = 0;
  virtual bool IsVirtualPlaying() = 0;
  virtual bool IsVirtualMute() = 0;
  virtual int GetPan() = 0;
  virtual int GetVolume() = 0;
  virtual uint32_t GetFrequency() = 0;
  virtual uint32_t GetLength() = 0;
  virtual uint32_t GetPosition() = 0;
  virtual uint32_t GetElapsed() = 0;
  // Levels of the next count frames at the play cursor: 0 success, 1 the
  // position is unavailable, 2 the buffer does not lock.
  virtual int GetLevels(uint32_t count, uint16_t* left, uint16_t* right) = 0;
  virtual int GetLevel(uint16_t* left, uint16_t* right) = 0;

  // The output the buffers are created on (copied from the device when the
  // object was built; null without a working device).
  platform::AudioDevice* GetDirectSound() const { return directSound_; }

  // ---- Shared by the buffer classes --------------------------------------

  // The capability sets tried, in order, when a buffer is created.
  static const uint32_t kBufferFlagTries[6];
  // Creates a buffer, dropping capabilities while the output answers that a
  // control is unavailable. Returns the output's result.
  static int32_t CreateBufferWithFallback(platform::AudioDevice* device, const platform::WaveFormat& format,
                                          uint32_t bytes, std::unique_ptr<platform::AudioBuffer>* out);
  // Lock and Play with one Restore-and-retry of a lost buffer.
  static int32_t LockWithRetry(platform::AudioBuffer* buffer, uint32_t offset, uint32_t bytes, void** p1,
                               uint32_t* n1, void** p2, uint32_t* n2);
  static int32_t PlayWithRetry(platform::AudioBuffer* buffer, uint32_t flags);
  // The level of one sample frame: the low 16 bits of twice the absolute
  // sample (8-bit samples as their distance from 128); a mono frame gives
  // both sides the same level. Formats other than 8 or 16 bits in one or
  // two channels leave the outputs untouched (false).
  static bool FrameLevel(const platform::WaveFormat& format, const uint8_t* frame, uint16_t* left,
                         uint16_t* right);
  // Levels of `count` frames at the buffer's play cursor (0, 1 or 2).
  static int ReadLevels(platform::AudioBuffer* buffer, uint32_t count, uint16_t* left, uint16_t* right);

 protected:
  platform::AudioDevice* directSound_ = nullptr;
};

// The source with no buffer: every operation does nothing.
class NullSound : public SoundSource {
 public:
  bool Open(AudioDecoder*) override { return false; }
  int Close() override { return 0; }
  void Play() override {}
  void Stop() override {}
  void Pause() override {}
  void Resume() override {}
  void SetMute(bool) override {}
  void PlayFrom(uint32_t) override {}
  int SetLoop(bool) override { return 1; }
  int SetPan(int) override { return 1; }
  int SetVolume(int) override { return 1; }
  int SetFrequency(uint32_t) override { return 1; }
  int SetVirtualMute(bool) override { return 1; }
  bool IsOpen() override { return false; }
  bool IsPrepared() override { return false; }
  bool IsPaused() override { return false; }
  bool IsMuted() override { return false; }
  bool IsPlaying() override { return false; }
  bool IsLoop() override { return false; }
  bool IsVirtualPlaying() override { return false; }
  bool IsVirtualMute() override { return false; }
  int GetPan() override { return 0; }
  int GetVolume() override { return 0; }
  uint32_t GetFrequency() override { return 0; }
  uint32_t GetLength() override { return 0; }
  uint32_t GetPosition() override { return 0; }
  uint32_t GetElapsed() override { return 0; }
  int GetLevels(uint32_t, uint16_t*, uint16_t*) override { return 1; }
  int GetLevel(uint16_t*, uint16_t*) override { return 1; }
};

#pragma once
// One second of silence kept playing in a looping buffer while the setting
// IsNoiseCut is on, so the output never falls idle between sounds.

#include <cstdint>
#include <memory>

#include "platform/Audio.h"

class SilentBuffer {
 public:
  SilentBuffer() = default;
  virtual ~SilentBuffer();
  SilentBuffer(const SilentBuffer&) = delete;
  SilentBuffer& operator=(const SilentBuffer&) = delete;

  // Creates the buffer (22050 Hz, 16-bit stereo, 88200 bytes, zeros) on the
  // device's output, releasing an old one first. A failure is a fatal
  // "Sound Error". Without an output (no device) nothing is created: false.
  bool Create(platform::AudioDevice* directSound);
  void Play();
  void Stop();
  int Release();

  bool IsCreated() const { return created_ != 0; }
  platform::AudioBuffer* GetBuffer() const { return buffer_.get(); }

 private:
  uint32_t created_ = 0;
  std::unique_ptr<platform::AudioBuffer> buffer_;
};

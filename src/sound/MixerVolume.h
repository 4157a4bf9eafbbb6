#pragma once
// Reads the system's master volume (0..100) and mute switch of one output
// line: the speakers or the wave-out source. Only reads; never changes the
// system's settings. Where the system has no mixer both reads answer false.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/AudioSystemMixer.h"

class MixerVolume {
 public:
  enum : uint32_t { kSpeakers = 1, kWaveOut = 2 };
  // The classic component types of the two lines.
  enum : uint32_t { kComponentSpeakers = 4, kComponentWaveOut = 0x1008 };

  explicit MixerVolume(uint32_t kind);
  virtual ~MixerVolume();
  MixerVolume(const MixerVolume&) = delete;
  MixerVolume& operator=(const MixerVolume&) = delete;

  // The volume as a percentage of the control's range, rounded to the
  // nearest; false when there is no control or the read fails.
  bool GetVolume(uint32_t& out);
  // Non-zero = muted; false when there is no control or the read fails.
  bool GetMute(uint32_t& out);

  bool IsOpen() const { return mixer_ != nullptr; }
  // The mixer's name (UTF-8), empty without a mixer.
  std::string GetName() const;
  uint32_t GetComponentType() const { return componentType_; }

 private:
  bool FindControl(platform::MixerControl control, uint32_t& id);

  uint32_t componentType_ = 0;
  platform::MixerLine line_ = platform::MixerLine::Speakers;
  std::unique_ptr<platform::SystemMixer> mixer_;
  uint32_t volumeMin_ = 0;
  uint32_t volumeMax_ = 0;
  uint32_t volumeControlId_ = 0xFFFFFFFFu;
  uint32_t muteControlId_ = 0xFFFFFFFFu;
};

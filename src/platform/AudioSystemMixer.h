#pragma once
// Reading the system's output volume and mute (never changing them).
//
// A mixer has lines (the speakers output, the wave-out source) with
// controls (volume, mute). The game reads them only for its start-up check
// and diagnosis report. Where the system offers no mixer, OpenSystemMixer
// answers null ("not available"). Headless programs get the virtual mixer,
// which has no device until a test sets its lines.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class MixerLine { Speakers = 1, WaveOut = 2 };
enum class MixerControl { Volume, Mute };

struct MixerControlInfo {
  uint32_t id = 0;
  uint32_t minimum = 0;  // volume bounds; 0 and 1 for a mute switch
  uint32_t maximum = 0;
};

class SystemMixer {
 public:
  virtual ~SystemMixer() = default;
  // The mixer's product name (UTF-8).
  virtual std::string Name() const = 0;
  virtual bool FindControl(MixerLine line, MixerControl control, MixerControlInfo* info) = 0;
  virtual bool ReadControl(uint32_t id, uint32_t* value) = 0;
};

using SystemMixerFactory = std::function<std::unique_ptr<SystemMixer>()>;
void SetSystemMixerFactory(SystemMixerFactory factory);
// Null when the system has no mixer.
std::unique_ptr<SystemMixer> OpenSystemMixer();

// ---- The virtual mixer (headless) ----------------------------------------

// Gives the virtual mixer a device with this line and its controls;
// hasVolume / hasMute false leaves that control out.
void SetVirtualMixerLine(MixerLine line, bool hasVolume, uint32_t minimum, uint32_t maximum, uint32_t value,
                         bool hasMute, uint32_t muted);
// Removes every line and the device itself.
void ClearVirtualMixer();
// Makes reads of existing controls fail (or work again).
void SetVirtualMixerReadFails(bool fails);
// Number of FindControl calls served since the last ClearVirtualMixer.
int VirtualMixerLookups();

}  // namespace platform

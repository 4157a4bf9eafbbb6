/*
 * Hands out a source of volume and mute readings: whatever the installed factory makes, or in a
 * headless program an in-memory mixer. The setters fill one shared state guarded by its mutex. A
 * VirtualMixer object holds no data itself, so a change shows at once through mixers that are
 * already open. A reader first finds a control, which yields its id and range, and then reads the
 * value by that id.
 */
#include "platform/AudioSystemMixer.h"

#include <map>
#include <mutex>

#include "platform/Platform.h"

namespace platform {
namespace {

struct VirtualLine {
  bool hasVolume = false;
  uint32_t minimum = 0, maximum = 0, value = 0;
  bool hasMute = false;
  uint32_t muted = 0;
};

struct VirtualMixerState {
  std::mutex mutex;
  bool present = false;
  bool readFails = false;
  int lookups = 0;
  std::map<int, VirtualLine> lines;
};

VirtualMixerState& VState() {
  static VirtualMixerState s;
  return s;
}

// Control ids: line * 16 + (0 volume, 1 mute).
class VirtualMixer : public SystemMixer {
 public:
  std::string Name() const override { return "Virtual Mixer"; }
  bool FindControl(MixerLine line, MixerControl control, MixerControlInfo* info) override {
    VirtualMixerState& s = VState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Counted before the search, so lookups that find nothing count too.
    ++s.lookups;
    auto it = s.lines.find(static_cast<int>(line));
    if (it == s.lines.end()) return false;
    const VirtualLine& l = it->second;
    if (control == MixerControl::Volume) {
      if (!l.hasVolume) return false;
      info->id = static_cast<uint32_t>(line) * 16;
      info->minimum = l.minimum;
      info->maximum = l.maximum;
    } else {
      if (!l.hasMute) return false;
      info->id = static_cast<uint32_t>(line) * 16 + 1;
      info->minimum = 0;
      info->maximum = 1;
    }
    return true;
  }
  bool ReadControl(uint32_t id, uint32_t* value) override {
    VirtualMixerState& s = VState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only reads fail here; FindControl still succeeds, so a caller can meet a control that exists
    // but cannot be read.
    if (s.readFails) return false;
    auto it = s.lines.find(static_cast<int>(id / 16));
    if (it == s.lines.end()) return false;
    const VirtualLine& l = it->second;
    if (id % 16 == 0 && l.hasVolume) {
      *value = l.value;
      return true;
    }
    if (id % 16 == 1 && l.hasMute) {
      *value = l.muted;
      return true;
    }
    return false;
  }
};

std::mutex g_mixerFactoryMutex;
SystemMixerFactory g_mixerFactory;

}  // namespace

void SetSystemMixerFactory(SystemMixerFactory factory) {
  std::lock_guard<std::mutex> lock(g_mixerFactoryMutex);
  g_mixerFactory = std::move(factory);
}

std::unique_ptr<SystemMixer> OpenSystemMixer() {
  {
    std::lock_guard<std::mutex> lock(g_mixerFactoryMutex);
    // An installed factory wins even in a headless program, and a null from it is returned as it
    // is. It runs with the mutex held, so it must not call SetSystemMixerFactory.
    if (g_mixerFactory) return g_mixerFactory();
  }
  if (!IsHeadless()) return nullptr;
  std::lock_guard<std::mutex> lock(VState().mutex);
  if (!VState().present) return nullptr;
  return std::make_unique<VirtualMixer>();
}

void SetVirtualMixerLine(MixerLine line, bool hasVolume, uint32_t minimum, uint32_t maximum, uint32_t value,
                         bool hasMute, uint32_t muted) {
  VirtualMixerState& s = VState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.present = true;
  // Creates the line on first use; a later call for the same line replaces all its settings.
  VirtualLine& l = s.lines[static_cast<int>(line)];
  l.hasVolume = hasVolume;
  l.minimum = minimum;
  l.maximum = maximum;
  l.value = value;
  l.hasMute = hasMute;
  l.muted = muted;
}

void ClearVirtualMixer() {
  VirtualMixerState& s = VState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.present = false;
  s.readFails = false;
  s.lookups = 0;
  s.lines.clear();
}

void SetVirtualMixerReadFails(bool fails) {
  std::lock_guard<std::mutex> lock(VState().mutex);
  VState().readFails = fails;
}

int VirtualMixerLookups() {
  std::lock_guard<std::mutex> lock(VState().mutex);
  return VState().lookups;
}

}  // namespace platform

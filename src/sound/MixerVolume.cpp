/*
 * Chooses one output line and opens the system mixer on construction. Each read then gets its
 * control through FindControl and asks the mixer for the current value. Volume is scaled to a
 * percentage by the range kept in the object, while mute is passed on as read.
 */
#include "sound/MixerVolume.h"

MixerVolume::MixerVolume(uint32_t kind) {
  // Any kind other than wave-out reads the speakers.
  if (kind == kWaveOut) {
    componentType_ = kComponentWaveOut;
    line_ = platform::MixerLine::WaveOut;
  } else {
    componentType_ = kComponentSpeakers;
    line_ = platform::MixerLine::Speakers;
  }
  mixer_ = platform::OpenSystemMixer();
}

MixerVolume::~MixerVolume() = default;

std::string MixerVolume::GetName() const { return mixer_ ? mixer_->Name() : std::string(); }

bool MixerVolume::FindControl(platform::MixerControl control, uint32_t& id) {
  if (!mixer_) return false;
  // An id other than 0xFFFFFFFF was found by an earlier call, and for volume its range is stored
  // too. A failed lookup leaves the id as it was, so the next read tries again.
  if (id != 0xFFFFFFFFu) return true;
  platform::MixerControlInfo info;
  if (!mixer_->FindControl(line_, control, &info)) return false;
  id = info.id;
  if (control == platform::MixerControl::Volume) {
    volumeMin_ = info.minimum;
    volumeMax_ = info.maximum;
  }
  return true;
}

bool MixerVolume::GetVolume(uint32_t& out) {
  if (!FindControl(platform::MixerControl::Volume, volumeControlId_)) return false;
  uint32_t value = 0;
  if (!mixer_->ReadControl(volumeControlId_, &value)) return false;
  uint32_t range = volumeMax_ - volumeMin_;
  // A control whose range is empty reads as full volume rather than
  // dividing by zero.
  if (volumeMax_ <= volumeMin_) {
    out = 100;
    return true;
  }
  if (value < volumeMin_) value = volumeMin_;
  if (value > volumeMax_) value = volumeMax_;
  // Half the range is added to round to the nearest: 2 in a range of 0 to 3 gives (200 + 1) / 3 =
  // 67.
  out = static_cast<uint32_t>((static_cast<uint64_t>(value - volumeMin_) * 100 + range / 2) / range);
  return true;
}

bool MixerVolume::GetMute(uint32_t& out) {
  if (!FindControl(platform::MixerControl::Mute, muteControlId_)) return false;
  uint32_t value = 0;
  if (!mixer_->ReadControl(muteControlId_, &value)) return false;
  out = value;
  return true;
}

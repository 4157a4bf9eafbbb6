/*
 * Keeps one settings provider and asks it again on every read, falling back to default settings
 * while it is empty.
 */
#include "sound/SoundSettings.h"

#include <utility>

bool SoundAvailable = true;

namespace {
SoundSettingsProvider& Provider() {
  static SoundSettingsProvider provider;
  return provider;
}
}  // namespace

void SetSoundSettingsProvider(SoundSettingsProvider provider) { Provider() = std::move(provider); }

SoundSettings GetSoundSettings() { return Provider() ? Provider()() : SoundSettings(); }

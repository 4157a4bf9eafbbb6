#pragma once
// The player's sound settings as the channel layer reads them. The sound
// area sits below the application frame, so it does not read the settings
// object itself: the frame installs a provider that answers from its
// settings (the defaults below stand until then), and the settings-changed
// message (0x8001) tells the sound manager of changes while the game runs.

#include <cstdint>
#include <functional>

struct SoundSettings {
  bool isAutoMute = false;   // mute everything while the window is inactive
  bool isSyncable = true;    // sound-synchronised plays allowed
  bool isPlaySE = true;
  bool isPlayBGM = true;
  bool isPlayVoice = true;
  bool isPlaySystem = true;
  int32_t seVolume = 100;  // percent, 0..100
  int32_t bgmVolume = 100;
  int32_t voiceVolume = 100;
  int32_t systemVolume = 100;
};

using SoundSettingsProvider = std::function<SoundSettings()>;
// Installs the provider (null: the defaults).
void SetSoundSettingsProvider(SoundSettingsProvider provider);
SoundSettings GetSoundSettings();

// Change codes of the settings-changed message that the sound manager
// follows (wParam; lParam holds the new value).
enum : uint32_t {
  kSoundConfigIsPlaySE = 1021,
  kSoundConfigIsPlayVoice = 1022,
  kSoundConfigIsPlayBGM = 1023,
  kSoundConfigIsPlaySystem = 1024,
  kSoundConfigSEVolume = 1025,
  kSoundConfigVoiceVolume = 1026,
  kSoundConfigBGMVolume = 1027,
  kSoundConfigSystemVolume = 1028,
};

// Whether sound is in use at all: set once at start-up by the application
// frame (the sound setting is on and the device initialised). While false,
// the channel groups create no channels and do nothing.
extern bool SoundAvailable;

/*
 * Connects the sound layer to the engine settings. The provider copies the settings afresh at each
 * call, so changes show up there, while SoundAvailable is worked out once, when the bridge is
 * installed.
 */
#include "app/SoundSettingsBridge.h"

#include "app/settings/SystemConfig.h"
#include "sound/SoundSettings.h"

void InstallSoundSettingsBridge(bool deviceStarted) {
  SetSoundSettingsProvider([] {
    const SystemConfig& c = GetSystemConfig();
    SoundSettings s;
    s.isAutoMute = c.IsAutoMute();
    s.isSyncable = c.IsSyncable();
    s.isPlaySE = c.IsPlaySE();
    s.isPlayBGM = c.IsPlayBGM();
    s.isPlayVoice = c.IsPlayVoice();
    s.isPlaySystem = c.IsPlaySystem();
    s.seVolume = c.GetSEVolume();
    s.bgmVolume = c.GetBGMVolume();
    s.voiceVolume = c.GetVoiceVolume();
    s.systemVolume = c.GetSystemVolume();
    return s;
  });
  SoundAvailable = deviceStarted && GetSystemConfig().IsUseSound();
}

#include <gtest/gtest.h>

#include "app/SoundSettingsBridge.h"
#include "app/settings/SystemConfig.h"
#include "sound/SoundSettings.h"

TEST(SoundSettingsBridge, ChannelsSeeTheEngineSettings) {
  SystemConfig& c = GetSystemConfig();
  c.SetDefaults();
  c.SetBGMVolume(40);
  c.SetSEVolume(70);
  InstallSoundSettingsBridge(true);
  SoundSettings s = GetSoundSettings();
  EXPECT_EQ(s.bgmVolume, 40);
  EXPECT_EQ(s.seVolume, 70);
  EXPECT_EQ(s.voiceVolume, 100);
  EXPECT_TRUE(s.isPlayBGM);
  EXPECT_TRUE(SoundAvailable);
  // Later changes are read through, not copied once.
  c.SetVoiceVolume(10);
  EXPECT_EQ(GetSoundSettings().voiceVolume, 10);
  // Without a started device no sound is in use.
  InstallSoundSettingsBridge(false);
  EXPECT_FALSE(SoundAvailable);
  SetSoundSettingsProvider(nullptr);
  c.SetDefaults();
}

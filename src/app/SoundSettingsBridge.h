#pragma once
// Lets the sound channels read the player's sound settings from the engine
// settings (the sound area sits below the application frame).

// Installs the provider that answers from GetSystemConfig(), and sets
// whether sound is in use at all (the sound setting is on and the device
// started).
void InstallSoundSettingsBridge(bool deviceStarted);

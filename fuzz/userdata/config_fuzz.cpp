// "UserData/SVConfig.ini" read by the game settings with a voice table of
// two characters. Whatever the text, what is read lies in the ranges the
// settings keep, and writing it and reading that back writes the same
// text again.
#include <cstdlib>
#include <string>

#include "gamedata/settings/GameConfig.h"
#include "user_file_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_user::SetUpOnce();
  const VoiceNames voices{"Aki", "Ren"};
  GameConfig config;
  fuzz_user::ExpectQuiet(config.Read(fuzz_user::WriteInput(data, size), &voices), {0});
  const GameSettings& s = config.Settings();
  const bool inRange = s.MessageSpeed >= 0.1f && s.MessageSpeed <= 10.0f && s.ActionSpeed >= 0.1f &&
                       s.ActionSpeed <= 10.0f && s.AutoWait >= 0.0f && s.AutoWait <= 10.0f && s.VoicePlay >= 1 &&
                       s.VoicePlay <= 3 && s.VoiceWait >= 1 && s.VoiceWait <= 3 && s.VoiceMale >= 0.0f &&
                       s.VoiceMale <= 1.0f && s.VoiceFemale >= 0.0f && s.VoiceFemale <= 1.0f &&
                       s.VoiceOther >= 0.0f && s.VoiceOther <= 1.0f && s.VoiceDetail.size() == 2;
  if (!inRange) std::abort();
  const std::string text = config.Serialize();
  GameConfig again;
  fuzz_user::ExpectQuiet(again.Read(fuzz_user::WriteInput(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &voices), {0});
  if (again.Serialize() != text) std::abort();
  return 0;
}

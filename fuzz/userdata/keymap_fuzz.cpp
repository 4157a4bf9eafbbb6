// "UserData/SVKeyMap.dat" read by the key map, from the input's bytes.
#include "gamedata/settings/KeyMap.h"
#include "user_file_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_user::SetUpOnce();
  KeyMap keys;
  fuzz_user::ExpectQuiet(keys.Read(fuzz_user::WriteInput(data, size)), {0, 2, 3, 100});
  return 0;
}

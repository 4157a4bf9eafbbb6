// "UserData/SVShare.dat" read by the game's share data reader. First byte:
// 0 the file's bytes as they stand; 1 a share payload sealed with the
// file's head, check constant and both scrambler passes, so that mutations
// reach the payload's value readers.
#include <vector>

#include "core/ByteStream.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/settings/UserFile.h"
#include "gamedata/settings/UserFileFormat.h"
#include "user_file_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_user::SetUpOnce();
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (data[0] & 1) {
    ByteStream out(ByteStream::kWrite);
    WriteUserFileHead(out, userfile::kShareMagic, userfile::kShareVersion);
    WriteDoubleBlock(out, ScrambleVariant::SwapBytes, userfile::kShareCheck, bytes);
    bytes = out.Buffer();
  }
  ShareData share;
  share.InitFromTables(nullptr);
  fuzz_user::ExpectQuiet(share.Read(fuzz_user::WriteInput(bytes)), {0, 1, 2, 3, 4, 5, 100});
  return 0;
}

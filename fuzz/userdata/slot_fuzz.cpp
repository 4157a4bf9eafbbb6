// "UserData/SVPL%04d.dat" read whole and as a panel's header. First byte:
// 0 the file's bytes as they stand; 1 the input sealed as block 1 before a
// new game's block 2; 2 a new game's block 1 before the input sealed as
// block 2. Sealed means the check constant and both scrambler passes, so
// that mutations reach the value readers of each block.
#include <vector>

#include "core/ByteStream.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/settings/UserFile.h"
#include "gamedata/settings/UserFileFormat.h"
#include "user_file_support.h"

namespace {
// The plain blocks of a new game, as the save writes them.
void NewGameBlocks(std::vector<uint8_t>& b1, std::vector<uint8_t>& b2) {
  PlayData p(false);
  ByteStream one(ByteStream::kWrite, &b1);
  one.Serialize(p.SaveNumber);
  p.SaveTime.Serialize(one);
  uint32_t none = 0;
  one.Serialize(none);
  one.Serialize(none);
  one.Serialize(p.PlayTime);
  p.State.Serialize(one);
  ByteStream two(ByteStream::kWrite, &b2);
  p.SceneStart.Serialize(two);
  two.Serialize(none);
  p.Log.Serialize(two);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_user::SetUpOnce();
  static std::vector<uint8_t> block1, block2;
  if (block1.empty()) NewGameBlocks(block1, block2);
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  const int mode = data[0] % 3;
  if (mode != 0) {
    ByteStream out(ByteStream::kWrite);
    WriteUserFileHead(out, userfile::kPlayMagic, userfile::kPlayVersion);
    WriteDoubleBlock(out, ScrambleVariant::Rotate16, userfile::kPlayCheck, mode == 1 ? bytes : block1);
    WriteDoubleBlock(out, ScrambleVariant::Rotate16, userfile::kPlayCheck, mode == 2 ? bytes : block2);
    bytes = out.Buffer();
  }
  const Path path = fuzz_user::WriteInput(bytes);
  PlayData whole(false);
  fuzz_user::ExpectQuiet(whole.Load(path), {0, 1, 2, 3, 4, 5, PlayData::kRefused, 100});
  PlayData header(false);
  fuzz_user::ExpectQuiet(header.LoadHeader(path), {0, 1, 2, 4, PlayData::kRefused, 100});
  return 0;
}

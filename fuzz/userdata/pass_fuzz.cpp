// "UserData/SVPass.dat" read by the read marks. First byte: 0 the file's
// bytes as they stand; 1 a payload sealed with the file's head and its
// scrambler pass and check value, so that mutations reach the marks.
#include <vector>

#include "core/ByteStream.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/settings/UserFile.h"
#include "gamedata/settings/UserFileFormat.h"
#include "user_file_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_user::SetUpOnce();
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (data[0] & 1) {
    ByteStream out(ByteStream::kWrite);
    WriteUserFileHead(out, userfile::kPassMagic, userfile::kPassVersion);
    WriteCheckedBlock(out, bytes);
    bytes = out.Buffer();
  }
  ReadMarks marks;
  fuzz_user::ExpectQuiet(marks.Load(fuzz_user::WriteInput(bytes)), {0, 2, 3, 4, 5, 100});
  return 0;
}

// Feeds text to the definition-file reader: half the inputs as raw bytes,
// half as sequences of literal words chosen by the input bytes. The first
// byte also picks the slot kinds of each value list, so every store path
// (file checks included) is reached. Every failure must be a report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Error.h"
#include "core/Path.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/vm/DefinitionReader.h"

namespace {

const char* const kWords[] = {
    "1",    "-2",    "+3",   "2.5",  "50%",   "-7.25%", "true", "false", "red",    "clear", "#123",  "#12345678",
    "RGB",  "RGBA",  "(",    ")",    ",",     "=",      "@",    "Fade",  "time",   "\"a\"", "\"\"",  "\"x/y.txt\"",
    "'q'",  "/*",    "*/",   "//",   "\r\n",  " ",      "Name", "{",     "}",      ";",     ":",     "\"",
    "表",   "0",     "01",   "4294967296", "#", ".",    "-",    "%",     "bare",   "\t",
};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

DefinitionSlot SlotFor(int code, bool& b, int32_t& i, float& f, uint32_t& c, std::string& s, CommandValue& cmd,
                       Variant& any, Path& path) {
  switch (code % 12) {
    case 0: return DefinitionSlot::Bool(b);
    case 1: return DefinitionSlot::Int(i);
    case 2: return DefinitionSlot::Float(f);
    case 3: return DefinitionSlot::Percent(f);
    case 4: return DefinitionSlot::Color(c);
    case 5: return DefinitionSlot::String(s);
    case 6: return DefinitionSlot::Command(cmd);
    case 7: return DefinitionSlot::Any(any);
    case 8: return DefinitionSlot::File(path);
    case 9: return DefinitionSlot::OptionalFile(path);
    default: return DefinitionSlot::Drop();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    platform::SetHeadless(true);
    return true;
  }();
  (void)once;
  std::string text;
  const uint8_t mode = size > 0 ? data[0] : 0;
  if (mode & 1) {
    for (size_t i = 1; i < size; ++i) {
      text += kWords[data[i] % kWordCount];
      if (data[i] & 0x80) text += ' ';
    }
  } else if (size > 0) {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  bool b = false;
  int32_t i = 0;
  float f = 0;
  uint32_t c = 0;
  std::string s;
  CommandValue cmd;
  Variant any;
  Path path;
  DefinitionReader reader(text);
  if (mode & 2) reader.SetBasePath("Fuzz");
  int code = mode >> 2;
  // Bounded: each round consumes at least one token or ends.
  for (int round = 0; round < 64 && !reader.IsAtEnd(); ++round) {
    try {
      switch ((code + round) % 5) {
        case 0:
          reader.ReadValues(SlotFor(code + round, b, i, f, c, s, cmd, any, path),
                            SlotFor(code * 7 + round, b, i, f, c, s, cmd, any, path));
          break;
        case 1: reader.ReadBool(b); break;
        case 2: reader.ReadInt(i); break;
        case 3: reader.ReadIdentifier(s); break;
        default: {
          std::string token;
          if (reader.Peek(token) >= 128) reader.Skip();
          reader.AcceptSymbol(",");
          break;
        }
      }
    } catch (const CException&) {
      // Every fault ends in a report and its exception.
    }
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
  }
  return 0;
}

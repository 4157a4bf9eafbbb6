// First byte: 0 Data.def text from words, 1 Data.def raw text, 2 Share.dat
// raw bytes, 3 a Share.dat payload sealed with a right key and check value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ShareFile.h"
#include "app/ShareFormat.h"
#include "app/VariableDefinitions.h"
#include "core/Error.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"

namespace {

const char* const kWords[] = {"share", "play", "int", "float", "string", "bool", "variant", "void", "color",
                              "command", "percent", "$", "=", ";", "A", "B", "1", "0.5", "-2", "\"t\"", "true",
                              "red", "@C()", "50%", "//", "\r\n", " ", "(", ")", "+", "表", "x"};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

VariableDefinitions& Definitions() {
  static VariableDefinitions d = [] {
    VariableDefinitions v;
    const std::string text = "share int $A = 1; share string $B = \"s\"; share variant $C = 0.5;";
    v.Parse(text.data(), static_cast<int32_t>(text.size()));
    return v;
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    platform::SetHeadless(true);
    return true;
  }();
  (void)once;
  if (size == 0) return 0;
  const uint8_t mode = data[0] & 3;
  platform::ClearRecordedBoxes();
  if (mode <= 1) {
    std::string text;
    if (mode == 0) {
      for (size_t i = 1; i < size; ++i) {
        text += kWords[data[i] % kWordCount];
        if (data[i] & 0x80) text += ' ';
      }
    } else {
      text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    VariableDefinitions d;
    try {
      d.Parse(text.data(), static_cast<int32_t>(text.size()));
    } catch (const CException_Internal&) {
      // Ended through its box.
    }
    return 0;
  }
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (mode == 3) {
    // Header, stamp and the fuzzed table, sealed as the writer seals.
    std::vector<uint8_t> plain(share_format::kMagic, share_format::kMagic + 8);
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) plain.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(share_format::kVersion);
    put(share_format::kCheckValue);
    for (int i = 0; i < 9; ++i) put(0);
    plain.insert(plain.end(), bytes.begin(), bytes.end());
    const uint32_t k1 = ScrambleBytes(plain.data() + 12, plain.size() - 12, share_format::kSeed);
    ScrambleBytes(plain.data() + 12, plain.size() - 12, k1);
    put(k1);
    bytes = std::move(plain);
  }
  ShareFile share;
  share.Reset(Definitions());
  try {
    share.ReadBytes(std::move(bytes), Definitions());
  } catch (const CException_Internal&) {
    // A value of an unknown kind inside a sealed table: its internal-error box.
  }
  return 0;
}

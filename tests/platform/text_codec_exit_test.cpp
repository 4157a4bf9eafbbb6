// Text conversions stay usable while the process exits: a static object
// whose destructor converts a path (a temporary folder removed at exit, a
// log line written last) may be destroyed after the conversion's own state
// was first used, and so after that state would be torn down if it were an
// ordinary static. A conversion through torn-down iconv state reads and
// writes freed memory (it corrupted the heap of the pack fuzz replay at
// exit) and returns nothing.
//
// The probe below is built before main, before any conversion, so every
// converter is made after it and, as a plain static, would be destroyed
// before it. Its destructor converts each way and ends the process with
// status 3 when a result is wrong (the test program then fails in ctest).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/TextCodec.h"

namespace {

// "abc" and HIRAGANA LETTER A: CP932 82 A0, UTF-8 E3 81 82, UTF-16LE 42 30.
const std::string kCp932 = "abc\x82\xA0";
const std::string kUtf8 = "abc\xE3\x81\x82";
const std::u16string kUtf16 = u"abc\u3042";

struct ExitProbe {
  bool armed = false;
  ~ExitProbe() {
    if (!armed) return;
    const bool ok = platform::Cp932ToUtf8(kCp932) == kUtf8 && platform::Utf8ToCp932(kUtf8) == kCp932 &&
                    platform::Cp932ToUtf16(kCp932) == kUtf16 && platform::Utf16ToCp932(kUtf16) == kCp932;
    if (!ok) {
      std::fprintf(stderr, "text conversion at exit gave a wrong result\n");
      std::fflush(stderr);
      ::_exit(3);
    }
  }
};

__attribute__((init_priority(101))) ExitProbe g_probe;

TEST(TextCodecAtExit, ConversionsWorkInDestructorsOfStaticsMadeBeforeThem) {
  // The converters are made here, after the probe.
  EXPECT_EQ(platform::Cp932ToUtf8(kCp932), kUtf8);
  EXPECT_EQ(platform::Utf8ToCp932(kUtf8), kCp932);
  EXPECT_EQ(platform::Cp932ToUtf16(kCp932), kUtf16);
  EXPECT_EQ(platform::Utf16ToCp932(kUtf16), kCp932);
  g_probe.armed = true;
}

}  // namespace

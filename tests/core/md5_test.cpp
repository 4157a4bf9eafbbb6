/*
 * Checks MD5 digests against published values, both through the one-shot Md5HexOf and through a
 * context that is initialised, fed text and then read. Further tests pin how a context carries
 * over between Md5String calls and how a progress callback ends a run early. Each context passes
 * through Md5Init before its first text.
 */
#include <gtest/gtest.h>

#include "core/Md5.h"

namespace {

// The context is const here, so a test can read a digest, feed more text and read again.
std::string HexOfContext(const Md5Context& c) {
  uint8_t d[16];
  Md5Digest(c, d);
  return Md5Hex(d);
}

TEST(Md5, PublishedDigests) {
  struct Case {
    std::string text;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Md5HexOf(c.text), c.hex) << c.text;
  Md5Context ctx;
  Md5Init(ctx);
  Md5String(ctx, "abc");
  EXPECT_EQ(HexOfContext(ctx), "900150983cd24fb0d6963f7d28e17f72");
  // 55 and 56 bytes: the padding fits in the block or needs another one.
  EXPECT_EQ(Md5HexOf(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
  EXPECT_EQ(Md5HexOf(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
  EXPECT_EQ(Md5HexOf(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
}

TEST(Md5, StringCallsContinueWithoutResetting) {
  Md5Context ctx;
  Md5Init(ctx);
  Md5String(ctx, "abc");
  Md5String(ctx, "abc");
  std::string second = HexOfContext(ctx);
  // The second call goes on from the state the first one left, yet differs from hashing the joined
  // text.
  EXPECT_NE(second, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_NE(second, Md5HexOf("abcabc"));
  // Deterministic: the pack key tables depend on it.
  Md5Context again;
  Md5Init(again);
  Md5String(again, "abc");
  Md5String(again, "abc");
  EXPECT_EQ(HexOfContext(again), second);
  // An empty text changes nothing.
  Md5String(again, "");
  EXPECT_EQ(HexOfContext(again), second);
}

TEST(Md5, ProgressCallbackCanStop) {
  struct Log {
    std::vector<double> seen;
    int stopAfter;
  } log{{}, 2};
  Md5Context ctx;
  Md5Init(ctx);
  // With stopAfter 2, the first call makes the size 1 and returns 1 to go on; the second returns
  // 0.
  ctx.progress = [](double f, void* arg) {
    auto* l = static_cast<Log*>(arg);
    l->seen.push_back(f);
    return static_cast<int>(l->seen.size()) < l->stopAfter ? 1 : 0;
  };
  ctx.progressArg = &log;
  std::string text(64 * 4, 'x');
  EXPECT_EQ(Md5String(ctx, text.c_str()), -1);
  ASSERT_EQ(log.seen.size(), 2u);
  EXPECT_DOUBLE_EQ(log.seen[0], 0.25);

  log = {{}, 100};
  // Md5Init must keep the callback and its argument, as neither is set again before the full run.
  Md5Init(ctx);
  EXPECT_EQ(Md5String(ctx, text.c_str()), 0);
  EXPECT_EQ(log.seen.back(), 1.0);
  EXPECT_EQ(log.seen.size(), 5u);
}

}  // namespace

#include <gtest/gtest.h>

#include <vector>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"

using namespace platform;

TEST(HeadlessBoxes, RecordsAndAnswersFromQueue) {
  ClearRecordedBoxes();
  QueueBoxAnswer(BoxAnswer::No);
  EXPECT_EQ(ShowBox("A", "first", BoxButtons::YesNo), BoxAnswer::No);
  // Queue empty: the default button answers.
  EXPECT_EQ(ShowBox("B", "second", BoxButtons::YesNo, BoxIcon::None, 1), BoxAnswer::No);
  EXPECT_EQ(ShowBox("C", "third", BoxButtons::YesNoCancel), BoxAnswer::Yes);
  auto boxes = RecordedBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "A|first");
  EXPECT_EQ(boxes[2], "C|third");
}

TEST(VirtualClock, SleepAdvancesTime) {
  ASSERT_TRUE(IsVirtualClock());
  SetVirtualClock(1000);
  SleepMs(17);
  EXPECT_EQ(NowMs(), 1017u);
  AdvanceVirtualClock(0xFFFFFFFFu - 1016u);
  EXPECT_EQ(NowMs(), 0u);  // wraps like a 32-bit millisecond counter
}

// The time-stamp counter of headless runs: readings at the same virtual
// times repeat after a reset, successive readings differ, and the program
// on the real clock still reads the processor's counter.
TEST(VirtualClock, TimeStampRepeatsFromItsStart) {
  ASSERT_TRUE(IsVirtualClock());
  const auto readings = [] {
    SetVirtualClock(250);
    SetVirtualTimeStamp(5000000000ull);
    std::vector<uint64_t> r;
    r.push_back(ReadVirtualTimeStamp());
    r.push_back(ReadTimeStampCounter());
    AdvanceVirtualClock(3);
    r.push_back(ReadVirtualTimeStamp());
    return r;
  };
  const std::vector<uint64_t> first = readings();
  EXPECT_EQ(first, readings());
  // 1,000,000 ticks a millisecond from the start, 1237 more per reading.
  EXPECT_EQ(first[0], 5000000000ull + 250000000ull + 1237u);
  EXPECT_EQ(first[1], static_cast<uint32_t>(5000000000ull + 250000000ull + 2 * 1237u));
  EXPECT_EQ(first[2], 5000000000ull + 253000000ull + 3 * 1237u);
#if defined(__x86_64__)
  UseVirtualClock(false);
  SetVirtualClock(0);
  SetVirtualTimeStamp(0);
  const uint32_t real = ReadTimeStampCounter();
  UseVirtualClock(true);
  EXPECT_NE(real, static_cast<uint32_t>(kVirtualTimeStampStep));
#endif
}

TEST(TextCodec, RoundTripsShiftJis) {
  const std::string utf8 = "ファイルを開けません";  // UTF-8: this file has no CP932 flag
  std::string sjis = Utf8ToCp932(utf8);
  EXPECT_EQ(sjis, "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8A\x4A\x82\xAF\x82\xDC\x82\xB9\x82\xF1");
  EXPECT_EQ(Cp932ToUtf8(sjis), utf8);
  EXPECT_EQ(Utf16ToCp932(Cp932ToUtf16(sjis)), sjis);
  // A lone lead byte at the end is replaced, never read past.
  EXPECT_EQ(Cp932ToUtf8("a\x83"), "a\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToCp932("\xF0\x9F\x98\x80x"), "?x");  // no CP932 form
}

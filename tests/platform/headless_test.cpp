#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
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

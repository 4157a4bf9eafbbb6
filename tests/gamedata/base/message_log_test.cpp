#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "gamedata/base/BackLogLayout.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/base/MessageLog.h"

namespace {
// A layout whose heights follow the text: each measure records its call.
class TestLayout : public MessageLogLayout {
 public:
  // Rectangles are relative to the entry's own top, and the return value is the height the entry
  // takes. The log adds the offset: a border first in the log starts at 50 and ends at 50 + 84 =
  // 134.
  int32_t MeasureBorder(LogRect& r) override {
    calls.push_back("border");
    r = {157, 48, 643, 52};
    return 84;
  }
  int32_t MeasureHeading(LogRect& r, const std::string& name) override {
    calls.push_back("heading " + name);
    r = {38, 48, 400, 80};
    return 112;
  }
  int32_t MeasureTextLine(LogRect& r, const std::string& text, bool continued) override {
    calls.push_back(std::string("line ") + (continued ? "cont" : "new"));
    int32_t top = continued ? 8 : 16;
    // 20 units per started block of 40 bytes, not characters: 39 bytes give 20, 40 bytes give 40.
    r = {28, top, 528, top + 20 * static_cast<int32_t>(1 + text.size() / 40)};
    return r.bottom;
  }
  int32_t MeasureMessage(LogRect& r, const std::vector<std::string>&, const std::string&, const std::string& text,
                         bool continued, LogRect& t) override {
    calls.push_back(std::string("msg ") + (continued ? "cont" : "new"));
    int32_t top = continued ? 8 : 16;
    t = {106, top, 606, top + 20 * static_cast<int32_t>(1 + text.size() / 40)};
    r = t;
    // The comma keeps both assignments under the if. Only a new message widens its rectangle to
    // the left edge; its top stays 16, already above 18.
    if (!continued) r.top = 18 < r.top ? 18 : r.top, r.left = 0;
    return r.bottom;
  }
  std::vector<std::string> calls;
};

class MessageLogTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMessageLogLayout(&layout); }
  // The layout is a member of the fixture, so its pointer must be withdrawn before the fixture is
  // destroyed.
  void TearDown() override { SetMessageLogLayout(nullptr); }
  TestLayout layout;
};
}  // namespace

TEST_F(MessageLogTest, OffsetsHeadingsAndBorders) {
  MessageLog log;
  log.AddBorder();
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_EQ(log.Entry(0).Rect.top, 50 + 48);
  EXPECT_EQ(log.Entry(0).Bottom, 50 + 84);
  log.AddBorder();  // after a border: not added
  EXPECT_EQ(log.Count(), 1u);

  // A heading after a border withdraws it and starts where it started.
  log.AddSceneHeading("Ep1");
  ASSERT_EQ(log.Count(), 2u);
  EXPECT_EQ(log.Entry(0).Kind, MessageLogEntry::kWithdrawn);
  EXPECT_EQ(log.Entry(1).Kind, MessageLogEntry::kHeading);
  EXPECT_EQ(log.Entry(1).Rect.top, 50 + 48);
  EXPECT_EQ(log.Entry(1).Bottom, 50 + 112);

  log.AddSceneHeading("Ep1");  // same name: nothing
  log.AddBorder();             // after a heading: nothing
  EXPECT_EQ(log.Count(), 2u);
  log.AddSceneHeading("Ep2");
  EXPECT_EQ(log.Count(), 3u);
  // Two headings of 112 each; the withdrawn border still counts as an entry but adds no height.
  EXPECT_EQ(log.TotalHeight(), 50 + 224);

  log.TruncateTo(0);
  EXPECT_EQ(log.TotalHeight(), 0);
  // The emptied log has height 0, yet its next entry starts at 50 again and is measured as new,
  // not continued.
  log.AddTextLine("x");
  EXPECT_EQ(log.Entry(0).Rect.top, 50 + 16);
}

TEST_F(MessageLogTest, MessagesIndentAndContinue) {
  MessageLog log;
  log.AddMessage("A", "Default", "「はい」", 0, "v.ogg");
  log.AddMessage("A", "Default", "あいう", 0, "");
  log.AddMessage("A", "None", "x", 0, "");
  log.AddMessage("A", "None", " \"q\"", 0, "");
  log.AddMessage("B", "None", "ab", 0, "");
  ASSERT_EQ(log.Count(), 5u);
  EXPECT_EQ(log.Entry(0).Text, "「はい」");
  EXPECT_EQ(log.Entry(0).Voices, std::vector<std::string>{"v.ogg"});
  EXPECT_EQ(log.Entry(1).Text, "　あいう");
  EXPECT_TRUE(log.Entry(1).Voices.empty());
  EXPECT_EQ(log.Entry(2).Text, "x");
  EXPECT_EQ(log.Entry(3).Text, " \"q\"");
  EXPECT_EQ(log.Entry(4).Text, "　ab");
  // A message continues the one before only when both speaker and face match: the third changes
  // the face, the fifth the speaker.
  EXPECT_EQ(layout.calls, (std::vector<std::string>{"msg new", "msg cont", "msg new", "msg cont", "msg new"}));
  EXPECT_EQ(log.Entry(0).TextRect.top, 50 + 16);
  EXPECT_EQ(log.Entry(1).TextRect.top, log.Entry(0).Bottom + 8);

  // Appending re-measures the last message in place.
  int32_t before = log.Entry(3).Bottom;
  // The indent takes 3 bytes in UTF-8, so the text grows to 3 + 2 + 80 = 85 bytes: three blocks,
  // 60 high. It is still measured as new, hence the 16.
  log.AppendToMessage("B", "None", std::string(80, 'z'), 0);
  ASSERT_EQ(log.Count(), 5u);
  EXPECT_EQ(log.Entry(4).Text, "　ab" + std::string(80, 'z'));
  EXPECT_EQ(log.Entry(4).TextRect.top, before + 16);
  EXPECT_EQ(log.Entry(4).Bottom, before + 16 + 60);
  EXPECT_EQ(log.TotalHeight(), log.Entry(4).Bottom);
  // Another speaker cannot extend the last message, so the text becomes an entry of its own.
  log.AppendToMessage("C", "None", "new", 0);
  EXPECT_EQ(log.Count(), 6u);
}

TEST_F(MessageLogTest, EmptyFaceIsAnInternalError) {
  MessageLog log;
  EXPECT_THROW(log.AddMessage("A", "", "t", 0, ""), CException);
}

TEST_F(MessageLogTest, SerializedFormAndRefusedEntries) {
  MessageLog log;
  log.AddSceneHeading("E");
  log.AddMessage("A", "None", "t", 0, "v");
  log.AddBorder();
  log.WithdrawLast();
  ByteStream out(ByteStream::kWrite);
  log.Serialize(out);
  std::vector<uint8_t>& b = out.Buffer();
  ASSERT_GE(b.size(), 16u);
  // The explicit length 4 is needed because the literal holds zero bytes. A withdrawn entry is
  // written as its kind only, 104 in little-endian order, so it fills the last four bytes.
  EXPECT_EQ(std::string(b.end() - 4, b.end()), std::string("\x68\0\0\0", 4));  // the withdrawn entry alone
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), std::string("\x64\0\0\0", 4));

  MessageLog back;
  ByteStream in(ByteStream::kRead, &b);
  ASSERT_TRUE(back.SerializeChecked(in));
  ASSERT_EQ(back.Count(), 3u);
  EXPECT_EQ(back.Entry(1).Names, std::vector<std::string>{"A"});
  EXPECT_EQ(back.Entry(1).Voices, std::vector<std::string>{"v"});
  EXPECT_EQ(back.Entry(1).TextRect, log.Entry(1).TextRect);
  EXPECT_EQ(back.TotalHeight(), log.TotalHeight());

  // An unknown kind is refused.
  std::vector<uint8_t> bad = b;
  // Turns the low byte of that last kind from 104 into 105. The entries before it are still well
  // formed, yet the refusal leaves none of them in the log.
  bad[bad.size() - 4] = 105;
  ByteStream in2(ByteStream::kRead, &bad);
  EXPECT_FALSE(back.SerializeChecked(in2));
  EXPECT_EQ(back.Count(), 0u);
  // Another format mark reads as an empty log.
  std::vector<uint8_t> other = b;
  // The first byte belongs to the format mark, 100 in a log written now. Unlike a bad kind, a
  // different mark counts as a successful read.
  other[0] = 99;
  ByteStream in3(ByteStream::kRead, &other);
  EXPECT_TRUE(back.SerializeChecked(in3));
  EXPECT_EQ(back.Count(), 0u);
}

TEST(BackLogLayoutMeasures, StylesMarksAndPictures) {
  const FontStyle& s = BackLogLayout::Style(BackLogLayout::kMessageStyle);
  EXPECT_EQ(s.face, "SysLog");
  EXPECT_EQ(s.size, 20);
  EXPECT_EQ(BackLogLayout::Style(100).size, 24);
  EXPECT_EQ(s.color, 0xFF000000u);
  EXPECT_EQ(BackLogLayout::NoLineStart().size(), 7u);
  EXPECT_EQ(BackLogLayout::NoLineStart().count("。"), 1u);
  EXPECT_EQ(BackLogLayout::SpeakerPicture({"A"}, "None"), "");
  // The default face gives a picture only for a single speaker; a face that is a path is returned
  // as it stands.
  EXPECT_EQ(BackLogLayout::SpeakerPicture({"A", "B"}, "Default"), "");
  EXPECT_EQ(BackLogLayout::SpeakerPicture({"A"}, "face/a.png"), "face/a.png");
}

TEST(BackLogLayoutMeasures, ASpeakerOrEpisodeTheTablesLackHasNoPicture) {
  // A save of an older game names them; the log shows no picture for them
  // instead of ending the program.
  SystemTables::Instance().Clear();
  // The tables are one shared instance, so they are emptied first to make every name unknown.
  EXPECT_EQ(BackLogLayout::SpeakerPicture({"Nobody"}, "Default"), "");
  LogRect r;
  EXPECT_EQ(GetBackLogLayout().MeasureHeading(r, "Old episode"), 48 + 32);
  // The heading keeps its height of 80, but its picture rectangle is empty.
  EXPECT_EQ(r.left, r.right);
  EXPECT_EQ(r.top, r.bottom);
}

TEST(BackLogLayoutMeasures, TextLinesMeasureWithTheTextLayout) {
  // The real layout: a longer text wraps into more lines, so it is taller;
  // a continued line starts 8 below the entry's top, a new one 16.
  MessageLog log;
  log.AddTextLine("a");
  log.AddTextLine(std::string(400, 'a'));
  ASSERT_EQ(log.Count(), 2u);
  const MessageLogEntry& first = log.Entry(0);
  const MessageLogEntry& second = log.Entry(1);
  EXPECT_EQ(first.Rect.top, 50 + 16);
  EXPECT_EQ(first.Rect.left, 28);
  EXPECT_GT(first.Rect.bottom, first.Rect.top);
  EXPECT_EQ(second.Rect.top, first.Bottom + 8);
  EXPECT_GT(second.Rect.bottom - second.Rect.top, first.Rect.bottom - first.Rect.top);
  // Text wraps within 500 units from the left edge at 28.
  EXPECT_LE(second.Rect.right, 28 + 500);
}

/*
 * Checks the CP932 string helpers with small literal inputs: character search and extraction,
 * number parsing, formatting, splitting, replacing, case change and rounding. Many cases place a
 * byte that looks like a backslash, comma or letter in the second half of a double-byte character,
 * where it must not be taken for one. Others fix what happens on empty, cut, oversized or
 * out-of-range input. The fatal cases go through the recorded message boxes, which have to be
 * cleared before each one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Error.h"
#include "core/String.h"
#include "platform/MessageBox.h"

namespace {

const std::string kHyo = "\x95\x5C";  // 表: its trail byte is a backslash

TEST(SjisBytes, LeadByteRanges) {
  EXPECT_FALSE(IsSjisLeadByte(0x80));
  EXPECT_FALSE(IsSjisLeadByte(0xA0));
  EXPECT_FALSE(IsSjisLeadByte(0xFD));
  // The cast prints the byte as a number in a failure message; a uint8_t would be printed as a
  // character.
  for (uint8_t b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(IsSjisLeadByte(b)) << int(b);
  EXPECT_FALSE(IsSjisKanjiLeadByte(0x87));
  EXPECT_TRUE(IsSjisKanjiLeadByte(0x88));
  EXPECT_TRUE(IsSjisKanjiLeadByte(0xFC));
}

TEST(SjisSearch, TrailBytesNeverMatch) {
  EXPECT_EQ(FindSjisChar(kHyo + "abc", '\\'), -1);
  // Results are byte offsets, not character counts: one byte for a and two for 表 put the backslash
  // at 3.
  EXPECT_EQ(FindSjisChar("a" + kHyo + "\\", '\\'), 3);
  EXPECT_EQ(RFindSjisChar("\\" + kHyo, '\\'), 0);
  EXPECT_EQ(RFindSjisChar("a\\b\\c", '\\'), 3);
  EXPECT_EQ(FindSjisChar("", 'a'), -1);
  // The offset is counted from the start of the text, not from the position where the search
  // began.
  EXPECT_EQ(FindSjisCharFrom("a,b,c", 2, ','), 3);
  EXPECT_EQ(FindSjisCharFrom("a,b", 3, ','), -1);
  EXPECT_EQ(FindSjisCharFrom("a,b", 99, ','), -1);
  EXPECT_EQ(CountSjisChars("aあb"), 3);
  EXPECT_EQ(CountSjisChars("ab\x82"), 3);  // a lone lead byte counts once
  EXPECT_EQ(CountSjisChars(""), 0);
}

TEST(SjisCharacters, ExtractionAndCodes) {
  // Room for a two-byte character and its terminating zero.
  char buf[3];
  std::string text = "aあ";
  EXPECT_EQ(GetSjisCharAt(text, 0, buf), 1);
  EXPECT_STREQ(buf, "a");
  // The return value is the offset just after the character, so it can serve as the next index: 1
  // plus two bytes gives 3.
  EXPECT_EQ(GetSjisCharAt(text, 1, buf), 3);
  EXPECT_STREQ(buf, "あ");
  uint16_t code = 0;
  EXPECT_EQ(GetSjisCodeAt(text, 1, code), 3);
  EXPECT_EQ(code, 0x82A0);
  EXPECT_EQ(StringFromSjisCode(0x82A0), "あ");
  EXPECT_EQ(StringFromSjisCode('A'), "A");
  EXPECT_EQ(StringFromSjisCode(0x41A0), "\xA0");  // high byte no lead: low byte only
  EXPECT_EQ(StringFromSjisCode(0), "");

  // Here the index counts characters, not bytes, and one past the end gives the last character. If
  // that character is cut short, the result is empty.
  EXPECT_EQ(GetSjisCharByIndex("ab", 5), "b");
  EXPECT_EQ(GetSjisCharByIndex("aあb", 1), "あ");
  EXPECT_EQ(GetSjisCharByIndex("", 0), "");
  EXPECT_EQ(GetSjisCharByIndex("a\x82", 3), "");
  EXPECT_EQ(GetLastSjisChar("abあ"), "あ");
  EXPECT_EQ(GetLastSjisChar("ab\x82"), "");
  EXPECT_EQ(GetLastSjisChar(""), "");
}

TEST(SjisCharacters, OutOfRangeAndCutCharactersAreFatal) {
  struct Case {
    std::string text;
    int index;
    bool code;
    // The number expected in the error code. The four values tell apart an index past the end and
    // a cut character, in each of the two functions, so they are part of the message text and must
    // stay fixed.
    int line;
  } cases[] = {{"ab", 2, false, 534}, {"a\x82", 1, false, 539}, {"ab", 7, true, 557}, {"\x82", 0, true, 562}};
  for (const Case& c : cases) {
    // Each round starts clean, so the single box expected below can only come from this failure.
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    char buf[3];
    uint16_t code;
    if (c.code)
      EXPECT_THROW(GetSjisCodeAt(c.text, c.index, code), CException_Internal);
    else
      EXPECT_THROW(GetSjisCharAt(c.text, c.index, buf), CException_Internal);
    auto boxes = platform::RecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Sorvane - Internal Error|内部で不正な処理を行いました\n", 0), 0u);
    EXPECT_NE(boxes[0].find("Code: KX05-1.0-10196-" + std::to_string(c.line) + " [00000000]"), std::string::npos);
  }
}

TEST(DecimalParsing, StrictLooseAndFraction) {
  uint32_t v = 99;
  EXPECT_TRUE(ParseUnsignedStrict("0", v));
  EXPECT_EQ(v, 0u);
  for (const char* bad : {"007", "", "12a", "-1", " 1"}) EXPECT_FALSE(ParseUnsignedStrict(bad, v)) << bad;
  EXPECT_TRUE(ParseUnsignedStrict("4294967295", v));
  EXPECT_EQ(v, 4294967295u);
  EXPECT_TRUE(ParseUnsignedLoose("12", v));
  EXPECT_EQ(v, 12u);
  // Even the loose form refuses a leading zero and empty text.
  EXPECT_FALSE(ParseUnsignedLoose("01", v));
  EXPECT_FALSE(ParseUnsignedLoose("", v));
  double d = -1;
  EXPECT_TRUE(ParseFractionDigits("25", d));
  // The digits are read as those after a decimal point: 25 means 25 / 100.
  EXPECT_DOUBLE_EQ(d, 0.25);
  EXPECT_TRUE(ParseFractionDigits("0", d));
  EXPECT_DOUBLE_EQ(d, 0.0);
  EXPECT_FALSE(ParseFractionDigits("", d));
}

TEST(DecimalParsing, OverflowIsRefusedNotWrapped) {
  uint32_t v = 7;
  // "SE4294967297" must not name channel SE1.
  EXPECT_FALSE(ParseUnsignedStrict("4294967297", v));
  EXPECT_FALSE(ParseUnsignedStrict("4294967296", v));
  EXPECT_FALSE(ParseUnsignedLoose("4294967297", v));
  // This value does not fit in 64 bits either, so checking a 64-bit total only after the last
  // digit would not be enough.
  EXPECT_FALSE(ParseUnsignedStrict("99999999999999999999999", v));
  EXPECT_EQ(v, 7u);  // untouched on failure
}

TEST(Formatting, BoundedBufferCutsAndTerminates) {
  char buf[4] = {'z', 'z', 'z', 'z'};
  // A negative result reports the cut. Of the four bytes, three hold text and the last is the
  // terminator.
  EXPECT_LT(FormatToBuffer(buf, sizeof buf, "%s", "abcdef"), 0);
  EXPECT_STREQ(buf, "abc");
  char big[16];
  EXPECT_EQ(FormatToBuffer(big, sizeof big, "%d-%s", 42, "x"), 4);
  EXPECT_STREQ(big, "42-x");
  EXPECT_EQ(FormatString("%.2f", 1.5), "1.50");  // '.' whatever the locale
  std::string longText(5000, 'q');
  // Longer results are cut to 4095 characters without an error, so callers must not rely on the
  // full length.
  EXPECT_EQ(FormatString("%s", longText.c_str()).size(), 4095u);
}

TEST(CodeLists, EqualsAndBuild) {
  EXPECT_TRUE(EqualsCharCodes("PNG", 'P', 'N', 'G', 0));
  EXPECT_TRUE(EqualsCharCodes("A", 0x141, 0));  // only the low byte counts
  EXPECT_FALSE(EqualsCharCodes("PN", 'P', 'N', 'G', 0));
  EXPECT_FALSE(EqualsCharCodes("PNGX", 'P', 'N', 'G', 0));
  EXPECT_TRUE(EqualsCharCodes("", 0));
  EXPECT_FALSE(EqualsCharCodes("a", 0));
  EXPECT_EQ(BuildStringFromCharCodes('Q', 'u', 'o', 'r', 0), "Quor");
  EXPECT_EQ(BuildStringFromCharCodes(0), "");
}

// Blanks around a field are removed, while those inside it stay. A delimiter at the end opens no
// further field, so "a," gives one. Text made only of blanks gives one empty field, but empty text
// gives none.
TEST(Splitting, FieldsBlanksAndDelimiters) {
  struct Case {
    std::string text;
    std::vector<std::string> fields;
  } cases[] = {
      {"a, b c ,d", {"a", "b c", "d"}},
      {",a", {"", "a"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a"}},
      {"  \t", {""}},
      {"", {}},
      {"x\x0C\x0D,y", {"x", "y"}},         // 0x0C 0x0D is a blank pair
      {"a\x0C" "b,c", {"a\x0C" "b", "c"}},  // a lone 0x0C belongs to the field
      {kHyo + "," + kHyo + " x", {kHyo, kHyo + " x"}},
      {"\x82\x2C,z", {"\x82\x2C", "z"}},  // trail byte 0x2C is not the delimiter
  };
  for (const Case& c : cases) {
    // The existing element shows that SplitString appends to the list and does not clear it.
    std::vector<std::string> out = {"keep"};
    SplitString(',', c.text, out);
    std::vector<std::string> expected = {"keep"};
    expected.insert(expected.end(), c.fields.begin(), c.fields.end());
    EXPECT_EQ(out, expected) << c.text;
  }
  // A start past the end comes back unchanged. FindFieldEnd returns the text's length when no
  // delimiter follows.
  EXPECT_EQ(SkipBlanksAt("ab", 5), 5u);
  EXPECT_EQ(FindFieldEnd("abc", 1, ','), 3u);
}

TEST(JoinReplace, Basics) {
  EXPECT_EQ(JoinStrings(", ", {"a", "b", "c"}), "a, b, c");
  EXPECT_EQ(JoinStrings(",", {}), "");
  std::string t;
  // No separator is written while the target is still empty, so the list does not begin with a
  // comma.
  AppendWithSeparator(t, ",", "a");
  AppendWithSeparator(t, ",", "b");
  EXPECT_EQ(t, "a,b");
  // Matching runs from the left and does not overlap: the first two letters become b and the third
  // remains.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  // An empty search text matches nothing and leaves the input as it is.
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("ab", "abc", "x"), "ab");
  EXPECT_EQ(ReplaceAll("a.b.c", ".", "\\"), "a\\b\\c");
  // "\x5C" + "a" inside 表a must not match at the trail byte.
  EXPECT_EQ(ReplaceAll(kHyo + "a", "\\a", "X"), kHyo + "a");
  EXPECT_EQ(ReplaceAll("\\a" + kHyo, "\\a", "X"), "X" + kHyo);
}

TEST(CaseAndWide, LowerCaseLeavesDoubleByteAlone) {
  std::string s = "ABC\x82\x60Z";  // Ａ (0x82 0x60) stays
  ToLowerSjis(s);
  EXPECT_EQ(s, "abc\x82\x60z");
  std::string k = "\x83\x41";  // ア: the trail byte 'A' is not a letter here
  ToLowerSjis(k);
  EXPECT_EQ(k, "\x83\x41");
  EXPECT_EQ(WideFromNarrow("aあ"), u"aあ");
  EXPECT_EQ(NarrowFromWide(u"表示"), "表示");
}

// The results agree with floor(x + 0.5): -2.5 becomes -2 and -0.5 becomes 0. NaN and values
// outside the int range give INT32_MIN, so that result can also mean there was no usable number.
TEST(Rounding, HalvesGoUp) {
  EXPECT_EQ(RoundToInt(0.5), 1);
  EXPECT_EQ(RoundToInt(-0.5), 0);
  EXPECT_EQ(RoundToInt(-1.5), -1);
  EXPECT_EQ(RoundToInt(-2.5), -2);
  EXPECT_EQ(RoundToInt(2.4999), 2);
  EXPECT_EQ(RoundToInt(std::nan("")), INT32_MIN);
  EXPECT_EQ(RoundToInt(1e12), INT32_MIN);
  // Odd values move toward zero, so -3 becomes -2. Clearing the lowest bit instead would give -4.
  EXPECT_EQ(RoundDownToEven(-3), -2);
  EXPECT_EQ(RoundDownToEven(7), 6);
  EXPECT_EQ(RoundDownToEven(-4), -4);
}

}  // namespace

// Decor names and path lists, sound channels and patterns, margins, tab
// orders and point lists.

#include <gtest/gtest.h>

#include <functional>

#include "script/values/Variant.h"
#include "script/vm/compiler/ParamFormats.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

// Feeds parameter texts to the checks and parsers of ParamFormats.h: an accepted text must not
// throw, a refused one must throw and show exactly one box, with the caption in kSyntax. Functions
// that only judge a text share ExpectCases and its tables, while those that fill outputs have
// loops of their own that look at the results too. CaptionsOf makes the calls expected to fail,
// returning the captions of the boxes shown and telling through its flag whether the call threw.
const Captions kSyntax = {"Sintax Error"};

struct TextCase {
  const char* text;
  bool accepted;
};

void ExpectCases(const char* what, void (*check)(const std::string&), std::initializer_list<TextCase> cases) {
  for (const TextCase& c : cases) {
    bool threw = false;
    const Captions boxes = CaptionsOf([&] { check(c.text); }, &threw);
    if (c.accepted) {
      EXPECT_FALSE(threw) << what << " \"" << c.text << "\"";
      EXPECT_TRUE(boxes.empty()) << what << " \"" << c.text << "\"";
    } else {
      EXPECT_TRUE(threw) << what << " \"" << c.text << "\"";
      EXPECT_EQ(boxes, kSyntax) << what << " \"" << c.text << "\"";
    }
  }
}

TEST(ParamFormats, DecorNamesAndPathLists) {
  ExpectCases("name", ValidateObjectNameText,
              {{"Back", true}, {"Layer/Back_01.png", true}, {"背景", true}, {"", false}, {"a*", false},
               {"a,b", false}, {"a b", false}, {"a\tb", false}, {"a-b", false},
               // a half-width katakana byte is neither a letter nor a lead byte
               {"a\xB1", false},
               // a lead byte that ends the text has no trail byte
               {"a\x82", false}});
  // Unlike a single name, a list may be empty, hold empty items and use *. A blank passes after a
  // comma ("a, b") but not inside an item ("a b").
  ExpectCases("paths", ValidateTargetPathList,
              {{"", true}, {"a*", true}, {"a,b", true}, {"a, b", true}, {"a,,b", true}, {",a", true},
               {"Back/*.x", true}, {"a b", false}, {"a,b c", false}, {"a\xB1", false}, {"a-b", false}});
}

TEST(ParamFormats, SoundChannelsAndPatterns) {
  // The number is required and takes no leading zero: "BGM0" passes, "BGM" and "BGM01" do not.
  ExpectCases("channel", ValidateSoundChannelText,
              {{"BGM0", true}, {"VOICE12", true}, {"SE1", true}, {"SYSTEM3", true}, {"BGM", false},
               {"BGM01", false}, {"SE-1", false}, {"SE*", false}, {"*", false}, {"VOICE", false},
               {"BGM 1", false}, {"SE1,SE2", false}, {"MUSIC1", false}, {"", false}});
  // Patterns are looser on numbers ("SE007" and a bare "VOICE" pass) but stricter than path lists
  // on commas: the whole text may be empty, an item between two commas may not.
  ExpectCases("patterns", ValidateSoundPatternList,
              {{"", true}, {"*", true}, {"SE*", true}, {"SE007", true}, {"VOICE", true}, {"BGM", true},
               {"BGM1, SE*", true}, {"BGM1,,SE2", false}, {"SE 1", false}, {"SE1x", false}, {"X1", false},
               {"BGM**", false}});
}

TEST(ParamFormats, Margins) {
  struct MarginCase {
    const char* text;
    bool accepted;
    int32_t expected[4];
  };
  // Two numbers fill the slots in pairs, not in turn: "4,8" gives 4, 4, 8, 8. Refused rows leave
  // expected empty because their outputs are not compared.
  const MarginCase cases[] = {
      {"", true, {0, 0, 0, 0}},          {"4,8", true, {4, 4, 8, 8}},
      {" -4 , +8 ", true, {-4, -4, 8, 8}}, {"1,2,3,4", true, {1, 2, 3, 4}},
      {"1,2,3", false, {}},              {"1,2,3,4 x", false, {}},
      {"1 2", false, {}},                {"4", false, {}},
      {"a,b", false, {}},                {"1,2,3;4", false, {}},
  };
  for (const MarginCase& c : cases) {
    // No row expects 9, so a slot the parser leaves unwritten shows up, even for the empty text,
    // which must store four zeros.
    int32_t out[4] = {9, 9, 9, 9};
    bool threw = false;
    const Captions boxes = CaptionsOf([&] { ParseMargins(c.text, out); }, &threw);
    EXPECT_EQ(threw, !c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_TRUE(boxes.empty()) << c.text;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << c.text << " #" << i;
    } else {
      EXPECT_EQ(boxes, kSyntax) << c.text;
    }
  }
}

TEST(ParamFormats, TabOrder) {
  bool valid = false;
  int32_t index = -1;
  ParseTabOrder(MakeIntValue(0), valid, index);
  EXPECT_TRUE(valid);
  EXPECT_EQ(index, 0);
  ParseTabOrder(MakeIntValue(7), valid, index);
  EXPECT_EQ(index, 7);
  // The index still holds 7 from the call before, so the 0 below shows that "Invalid" resets it.
  ParseTabOrder(MakeStringValue("Invalid"), valid, index);
  EXPECT_FALSE(valid);
  EXPECT_EQ(index, 0);
  // Nothing is converted: the text "3", the number 1.0 and true are refused, and "invalid" fails
  // by its case alone.
  for (const Variant& bad : {MakeStringValue("invalid"), MakeStringValue("3"), MakeNumberValue(1.0), MakeBoolValue(true)}) {
    // Set to values a failed parse must not leave, so both outputs are seen to be reset even
    // though the call throws.
    valid = true;
    index = 5;
    bool threw = false;
    EXPECT_EQ(CaptionsOf([&] { ParseTabOrder(bad, valid, index); }, &threw), kSyntax);
    EXPECT_TRUE(threw);
    EXPECT_FALSE(valid);
    EXPECT_EQ(index, 0);
  }
}

TEST(ParamFormats, PointLists) {
  struct PointCase {
    void (*parse)(const std::string&, std::vector<Point>&);
    const char* text;
    int count;  // -1: rejected
  };
  // A Bezier list is one point plus three for each segment, so 4 and 7 pass and 5 fails. Hermite
  // needs at least two pairs of () and {}, a spline at least two () with no comma between them.
  const PointCase cases[] = {
      {ParseBezierPoints, "(0,0)", -1},
      {ParseBezierPoints, "(0,0){1,1}{2,2}", -1},
      {ParseBezierPoints, " (0,0) {1,-1} {2,2} (3,3)", 4},
      {ParseBezierPoints, "(0,0){1,1}{2,2}(3,3){4,4}{5,5}(6,6)", 7},
      {ParseBezierPoints, "(0,0){1,1}{2,2}(3,3){4,4}", -1},
      {ParseBezierPoints, "(0,0)(1,1)(2,2)(3,3)", -1},
      {ParseBezierPoints, "(0,0){1,1}{2,2}(3,3) trailing words", 4},
      {ParseBezierPoints, "(0 0){1,1}{2,2}(3,3)", -1},
      {ParseBezierPoints, "(0,0}{1,1}{2,2}(3,3)", -1},
      {ParseHermitePoints, "(0,0){1,1}(2,2)", -1},
      {ParseHermitePoints, "(0,0){1,1}(2,2){3,3}", 4},
      {ParseHermitePoints, "(0,0){1,1}", -1},
      {ParseSplinePoints, "(0,0)(5,5)", 2},
      {ParseSplinePoints, "(0,0),(5,5)", -1},
      {ParseSplinePoints, "(0,0)", -1},
      {ParseSplinePoints, "", -1},
  };
  for (const PointCase& c : cases) {
    // The point already there would make a count of 4 come out as 5 if a parser appended without
    // clearing.
    std::vector<Point> points = {{9, 9}};
    bool threw = false;
    const Captions boxes = CaptionsOf([&] { c.parse(c.text, points); }, &threw);
    if (c.count < 0) {
      EXPECT_TRUE(threw) << c.text;
      EXPECT_EQ(boxes, kSyntax) << c.text;
    } else {
      EXPECT_FALSE(threw) << c.text;
      EXPECT_EQ(static_cast<int>(points.size()), c.count) << c.text;
    }
  }
  // The table compares only counts; here the values are checked, with () and {} points in one
  // vector in text order.
  std::vector<Point> points;
  ParseBezierPoints("(0,0){1,-1}{2,2}(3,30)", points);
  EXPECT_EQ(points, (std::vector<Point>{{0, 0}, {1, -1}, {2, 2}, {3, 30}}));
}

}  // namespace

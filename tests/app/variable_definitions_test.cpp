// "System/Data.def": declarations into the share and play tables, and the
// one "Sintax Error" box per broken rule, naming the rule's line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/VariableDefinitions.h"
#include "core/Error.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"

namespace {

// What one Parse call left behind: whether it threw, and the message boxes it recorded, in the
// order the platform layer returns them.
struct Outcome {
  bool threw = false;
  std::vector<std::string> boxes;
};

// Clears the recorded boxes and the error flags before parsing, so the outcome belongs to this
// text alone even when a test parses several texts in a row. Only CException_Internal is turned
// into threw; an exception of an unrelated type leaves the helper and fails the test.
Outcome ParseText(VariableDefinitions& d, const std::string& text) {
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  Outcome o;
  try {
    // The length is passed in bytes, so a multi-byte character such as the one in the $Name
    // declaration counts as more than one.
    d.Parse(text.data(), static_cast<int32_t>(text.size()));
  } catch (const CException_Internal&) {
    o.threw = true;
  }
  o.boxes = platform::RecordedBoxes();
  return o;
}

class DataDef : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetHeadless(true); }
};

}  // namespace

TEST_F(DataDef, TypeWordsAreExactAndCaseSensitive) {
  // Code 0 means the word names no type. "Int" and "integer" both give 0 although "int" gives 2,
  // so neither folding case nor matching a prefix would pass.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"bool", 1},      {"int", 2},        {"float", 3},   {"percent", 4}, {"color", 5}, {"string", 6},
      {"command", 100}, {"variant", 200},  {"void", 300},  {"Int", 0},     {"integer", 0}, {"", 0}};
  for (const auto& [word, code] : cases) EXPECT_EQ(TypeCodeOfName(word), code) << word;
}

// The text deliberately mixes a comment line, CRLF endings, a double space after play and two
// declarations on one line. The tables are then searched by name without the leading $.
TEST_F(DataDef, DeclarationsFillTheTwoTables) {
  VariableDefinitions d;
  Outcome o = ParseText(d,
                        "// the engine's variables\r\n"
                        "share int $Cleared = 0;\r\n"
                        "share string $Name = \"表\";\r\n"
                        "play  float $Speed = 1.5;\r\n"
                        "play variant $Any = 0.5;\r\n"
                        "share bool $Seen = true; play color $Tint = red;\r\n");
  EXPECT_FALSE(o.threw);
  EXPECT_TRUE(o.boxes.empty());
  // Cleared, Name and Seen go to share; Speed, Any and Tint go to play. The sizes are asserted
  // first because the lookups below dereference what Find returns.
  ASSERT_EQ(d.Share().Size(), 3);
  ASSERT_EQ(d.Play().Size(), 3);
  EXPECT_EQ(d.Share().Find("Cleared")->Type().Kind(), 2);
  EXPECT_EQ(d.Share().Find("Cleared")->Value().IntValue(), 0);
  EXPECT_EQ(d.Share().Find("Name")->Value().Text(), "表");
  EXPECT_EQ(d.Share().Find("Seen")->Type().Kind(), 1);
  EXPECT_DOUBLE_EQ(d.Play().Find("Speed")->Value().NumberValue(), 1.5);
  // A variant keeps the value's own kind.
  EXPECT_EQ(d.Play().Find("Any")->Type().Kind(), 200);
  // The declared type stays 200 for variant, while the stored 0.5 reports kind 3, the code of
  // float.
  EXPECT_EQ(d.Play().Find("Any")->Value().Kind(), 3);
  EXPECT_EQ(d.Play().Find("Tint")->Value().ColorValue(), 0xFFFF0000u);
  // An empty text: no variables, no box.
  o = ParseText(d, "  // nothing\r\n");
  EXPECT_FALSE(o.threw);
  // The same object held six variables after the first parse, so a sum of 0 shows that Parse
  // replaces the old contents instead of adding to them.
  EXPECT_EQ(d.Share().Size() + d.Play().Size(), 0);
}

TEST_F(DataDef, EachBrokenRuleShowsOneSintaxErrorBoxWithItsLine) {
  // Each number is the line part of the expected report code. For a repeated name it depends on
  // the table that already holds the name, not on the one being declared into: share then play
  // gives 161, play then share gives 163.
  const std::vector<std::pair<std::string, int>> cases = {
      {"share int $A = 1; play int $A = 2;", 161},    // the name is found in share
      {"play int $A = 1; share int $A = 2;", 163},    // ... in play
      {"share int $A = 1; share int $A = 2;", 161},
      {"play int $A = 1; play int $A = 2;", 163},
      {"share int $A = 0.5;", 157},                   // a float for an int
      {"share float $A = 1;", 157},
      {"share void $A = 1;", 153},
      {"share number $A = 1;", 151},
      {"global int $A = 1;", 116},
      {"1 share int $A = 1;", 121},
      {"share 5 $A = 1;", 134},
      {"share int A = 1;", 136},
      {"share int $ = 1;", 138},
      {"share int $A 1;", 140},
      {"share int $A = 1", 146},
      {"share int $A = 1 play", 146},
  };
  for (const auto& [text, line] : cases) {
    VariableDefinitions d;
    Outcome o = ParseText(d, text);
    EXPECT_TRUE(o.threw) << text;
    // Exactly one box is required, so a broken rule must not set off a second report. The
    // assertion also guards boxes[0] below, and a failure here ends the whole test, not just this
    // case.
    ASSERT_EQ(o.boxes.size(), 1u) << text;
    EXPECT_EQ(o.boxes[0].rfind("Sorvane - Sintax Error|スクリプト解析中に不正な処理を行いました", 0), 0u) << o.boxes[0];
    const std::string code = "KX05-1.0-20409-" + std::to_string(line) + " [00000000]";
    EXPECT_NE(o.boxes[0].find(code), std::string::npos) << text << " -> " << o.boxes[0];
  }
}

TEST_F(DataDef, AValueTheConstantParserRefusesShowsOnlyItsOwnBox) {
  VariableDefinitions d;
  Outcome o = ParseText(d, "share int $A = ;");
  EXPECT_TRUE(o.threw);
  ASSERT_FALSE(o.boxes.empty());
  EXPECT_EQ(o.boxes[0].rfind("Sorvane - Sintax Error|", 0), 0u);
  // Every box is searched, not just the first, because the test leaves open how many the constant
  // parser shows.
  for (const std::string& box : o.boxes) EXPECT_EQ(box.find("20409-70"), std::string::npos) << box;
  // Whatever the expression compiler shows, the reader adds no "Script
  // Error" box of its own.
  o = ParseText(d, "share int $A = $B;");
  EXPECT_TRUE(o.threw);
  ASSERT_FALSE(o.boxes.empty());
  for (const std::string& box : o.boxes) EXPECT_EQ(box.find("20409-70"), std::string::npos) << box;
}

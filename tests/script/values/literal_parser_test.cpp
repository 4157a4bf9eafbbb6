// The literal value parser: numbers, percents, colours, strings, command
// literals, signed integers and their syntax errors.
#include <gtest/gtest.h>

#include "ExprTestSupport.h"
#include "ValuesTestSupport.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "script/values/LiteralParser.h"

namespace {

// Feeds short texts to ParseValueExpression, ParseCommandArguments and ParseSignedInteger and
// checks the value that comes out, or the error that is reported. Most tables go through Literal,
// which scans one text and folds either outcome into a single string, so good and bad input sit
// side by side in one table. Each scanner is given the one static operator table before it parses.
// The recorded boxes are state shared between parses, so they are cleared before a parse whose
// boxes are counted.
const OperatorTable& Table() {
  static OperatorTable table;
  table.RegisterDefaults();
  return table;
}

// The literal's text form, or "SYNTAX(line)" after a syntax error; rest gets
// the next token left unread.
std::string Literal(const std::string& text, bool singleQuoted = false, bool bareWord = false,
                    std::string* rest = nullptr) {
  platform::ClearRecordedBoxes();
  FreeFormScanner scanner(text, true);
  scanner.SetOperatorTable(Table());
  Variant v;
  try {
    ParseValueExpression(scanner, v, singleQuoted, bareWord);
  } catch (const CException_Internal&) {
    std::vector<std::string> boxes = platform::RecordedBoxes();
    // A syntax error must record exactly one box; none, or a second one, shows up as "BOXES" and
    // fails the comparison.
    if (boxes.size() != 1) return "BOXES";
    const size_t code = boxes[0].find("20119-");
    if (code == std::string::npos) return "OTHER";
    // The marker is six characters long, so code + 6 is the first of the three digits after it:
    // "20119-133" gives "SYNTAX(133)".
    return "SYNTAX(" + boxes[0].substr(code + 6, 3) + ")";
  }
  // Reached only after a successful parse; on a syntax error the caller's rest keeps what it held.
  if (rest != nullptr) {
    rest->clear();
    scanner.Peek(*rest);
  }
  std::string kind;
  switch (v.Kind()) {
    case TypeKind::Int: kind = "int "; break;
    case TypeKind::Float: kind = "float "; break;
    case TypeKind::Percent: kind = "percent "; break;
    // Colours return from here with eight hex digits, alpha first, so opaque red reads FFFF0000
    // and no ToString form is involved.
    case TypeKind::Color: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%08X", v.ColorValue());
      return std::string("color ") + buf;
    }
    case TypeKind::String: kind = "string "; break;
    case TypeKind::Bool: kind = "bool "; break;
    case TypeKind::Command: kind = "command "; break;
    // A kind not listed gets "? ", which matches no expected value in the tables, so it fails
    // there instead of passing unnoticed.
    default: kind = "? "; break;
  }
  return kind + v.ToString();
}

// A sign may stand apart from its digits, but a leading zero before another digit is refused
// (133), a point needs a digit after it (132), and letters may not follow the digits directly
// (131). "1.05" checks that a zero just after the point keeps its place and the result is not 1.5.
TEST(LiteralParser, Numbers) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"12", "int 12"},
      {"-12", "int -12"},
      {"+ 12", "int 12"},
      {"0", "int 0"},
      {"012", "SYNTAX(133)"},
      {"2147483647", "int 2147483647"},
      {"-2147483648", "int -2147483648"},
      {"12x3", "SYNTAX(131)"},
      {"1.5", "float 1.5"},
      {"-1.5", "float -1.5"},
      {"-0.5", "float -0.5"},
      {"1.05", "float 1.05"},
      {"2.x", "SYNTAX(132)"},
      {"2.", "SYNTAX(132)"},
      {"50%", "percent 50.0%"},
      {"12.5%", "percent 12.5%"},
      {"-5%", "percent -5.0%"},
      {"- x", "SYNTAX(130)"},
      {"12ab", "SYNTAX(131)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Literal(c.text), c.value) << c.text;
  std::string rest;
  // The parser takes one value and stops: the comma is still the next token, as a caller reading a
  // list needs.
  EXPECT_EQ(Literal("10, 20", false, false, &rest), "int 10");
  EXPECT_EQ(rest, ",");
}

// The digits of an int are read in 32-bit unsigned arithmetic and taken as
// signed (nothing is refused, so the int minimum can be written); those of a
// float or percent are read in full. Values worked out by hand: n mod 2^32,
// then as a signed int, then the sign.
TEST(LiteralParser, NumbersBeyondTheIntRange) {
  const struct {
    const char* text;
    int32_t kind;
    int64_t intValue;
    double number;
  } cases[] = {
      {"2147483647", TypeKind::Int, 2147483647, 0},
      {"2147483648", TypeKind::Int, -2147483648LL, 0},  // 0x80000000
      {"-2147483648", TypeKind::Int, -2147483648LL, 0},
      {"-2147483649", TypeKind::Int, 2147483647, 0},  // 0 - 0x80000001
      {"4294967295", TypeKind::Int, -1, 0},
      {"4294967296", TypeKind::Int, 0, 0},
      {"4294967301", TypeKind::Int, 5, 0},
      {"-4294967297", TypeKind::Int, -1, 0},
      // 10^20 - 1 = 23283064365 * 2^32 + 1661992959
      {"99999999999999999999", TypeKind::Int, 1661992959, 0},
      {"3000000000.5", TypeKind::Float, 0, 3000000000.5},
      {"-3000000000.5", TypeKind::Float, 0, -3000000000.5},
      {"4294967296.25", TypeKind::Float, 0, 4294967296.25},
      {"3000000000%", TypeKind::Percent, 0, 3000000000.0},
      {"-3000000000.5%", TypeKind::Percent, 0, -3000000000.5},
      {"12345678901234567890.0", TypeKind::Float, 0, 12345678901234567890.0},
  };
  // Literal is not used here because it compares printed text; these rows compare the stored
  // number exactly.
  for (const auto& c : cases) {
    platform::ClearRecordedBoxes();
    const std::string text = c.text;
    FreeFormScanner scanner(text, true);
    scanner.SetOperatorTable(Table());
    Variant v;
    ASSERT_NO_THROW(ParseValueExpression(scanner, v, false, false)) << c.text;
    ASSERT_EQ(v.Kind(), c.kind) << c.text;
    // Only the column that fits the kind is compared; the other holds a 0 that is not looked at.
    if (c.kind == TypeKind::Int) {
      EXPECT_EQ(v.IntValue(), c.intValue) << c.text;
    } else {
      EXPECT_EQ(v.NumberValue(), c.number) << c.text;
    }
  }
}

// A short colour's digit becomes the high half of its byte, with 0 below it: "#f00" is red F0, not
// FF. Alpha is written last but stored first, so "#12ab" is red 10, green 20, blue A0, alpha B0,
// giving B01020A0; without an alpha digit it is FF. Five or nine digits are refused (122). "Red"
// and 'abc' each appear twice, to show that the bareWord and singleQuoted flags alone decide
// whether they are accepted.
TEST(LiteralParser, ColoursWordsAndStrings) {
  const struct {
    const char* text;
    const char* value;
    bool singleQuoted;
    bool bareWord;
  } cases[] = {
      {"RGB(255, 0, 0)", "color FFFF0000", false, false},
      {"RGB(256, 0, 0)", "SYNTAX(111)", false, false},
      {"RGB(-1, 0, 0)", "SYNTAX(111)", false, false},
      {"RGB(1, 2)", "SYNTAX(110)", false, false},
      {"RGBA(0, 0, 0, 128)", "color 80000000", false, false},
      {"#f00", "color FFF00000", false, false},
      {"#fff", "color FFF0F0F0", false, false},
      {"#0f08", "color 8000F000", false, false},
      {"#ff0000", "color FFFF0000", false, false},
      {"#ff000080", "color 80FF0000", false, false},
      {"#12ab", "color B01020A0", false, false},
      {"#123", "color FF102030", false, false},
      {"#12345", "SYNTAX(122)", false, false},
      {"#123456789", "SYNTAX(122)", false, false},
      {"#ggg", "SYNTAX(121)", false, false},
      {"# \"a\"", "SYNTAX(120)", false, false},
      {"clear", "color 00000000", false, false},
      {"purple", "color FF800080", false, false},
      {"Red", "SYNTAX(103)", false, false},
      {"Red", "string \"Red\"", false, true},
      {"true", "bool true", false, false},
      {"false", "bool false", false, false},
      {"\"a b\"", "string \"a b\"", false, false},
      {"'abc'", "string \"abc\"", true, false},
      {"'abc'", "SYNTAX(102)", false, false},
      {"\"cut\tstring\"", "SYNTAX(101)", false, false},
      {"", "SYNTAX(131)", false, false},
      {";", "SYNTAX(131)", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Literal(c.text, c.singleQuoted, c.bareWord), c.value) << c.text;
}

// The error number tells how far the parse got: 140 for a bad command name, 141 for no opening
// bracket, 142 for a bad argument name, 143 for no equals sign, 144 for a wrong token after a
// value, 145 for text ending after the bracket. A repeated argument name is no error: both are
// kept, in source order.
TEST(LiteralParser, CommandLiterals) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"@Fade()", "command @Fade()"},
      {"@Fade(time=500, alpha=50%)", "command @Fade(time=500, alpha=50.0%)"},
      {"@Fade(a=1, a=2)", "command @Fade(a=1, a=2)"},
      {"@Outer(inner=@Inner(x=1))", "command @Outer(inner=@Inner(x=1))"},
      {"@Fade(a=1; b=2)", "SYNTAX(144)"},
      {"@Fade(a=1 b=2)", "SYNTAX(144)"},
      {"@Fade(a 1)", "SYNTAX(143)"},
      {"@Fade(1=1)", "SYNTAX(142)"},
      {"@Fade", "SYNTAX(141)"},
      {"@Fade(", "SYNTAX(145)"},
      {"@1()", "SYNTAX(140)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Literal(c.text), c.value) << c.text;
  // Nesting beyond the limit is refused instead of exhausting the stack.
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "@A(x=";
  deep += "1";
  // The brackets are closed as often as they were opened, so depth is the only thing left to
  // refuse.
  for (int i = 0; i < 100; ++i) deep += ")";
  EXPECT_EQ(Literal(deep), "SYNTAX(146)");
}

// The text starts at the bracket and the name is passed separately. The target starts with another
// name and an argument, and neither may survive the call.
TEST(LiteralParser, CommandArgumentsReplaceTheOldContent) {
  const std::string text = "(x = 1, y = \"b\")";
  FreeFormScanner scanner(text, false);
  scanner.SetOperatorTable(Table());
  CommandValue out("Old");
  out.AddInt("old", 1);
  ParseCommandArguments(scanner, "New", out, false, false);
  EXPECT_EQ(out.ToString(), "@New(x=1, y=\"b\")");
}

// Digits wrap as in the value parser: 4294967297 is 2^32 + 1 and gives 1, while -4294967295 reads
// its digits as -1 and negates that to 1. "1.5" succeeds with 1, since only the whole part is
// taken.
TEST(LiteralParser, SignedIntegers) {
  const struct {
    const char* text;
    int value;
    bool ok;
  } cases[] = {
      {"5", 5, true},   {"-5", -5, true},  {"+ 7", 7, true}, {"-2147483648", INT32_MIN, true},
      {"x", 0, false},  {"- x", 0, false}, {"1.5", 1, true}, {"2147483648", INT32_MIN, true},
      {"4294967297", 1, true}, {"-4294967295", 1, true},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    FreeFormScanner scanner(text, false);
    scanner.SetOperatorTable(Table());
    int v = 0;
    platform::ClearRecordedBoxes();
    if (c.ok) {
      ParseSignedInteger(scanner, v);
      EXPECT_EQ(v, c.value) << c.text;
    } else {
      EXPECT_THROW(ParseSignedInteger(scanner, v), CException_Internal) << c.text;
      // The boxes were cleared for this row, so the one counted here belongs to this failure.
      EXPECT_EQ(platform::RecordedBoxes().size(), 1u);
    }
  }
}

}  // namespace

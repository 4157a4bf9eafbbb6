// The share and play variable definitions of "SVSystem/Data.txt".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Path.h"
#include "gamedata/base/SystemTables.h"
#include "game_base_support.h"

namespace {

class VariableDefinitionsTest : public GameBaseTest {
 protected:
  // Returns true when the load failed. Tests call this in loops, so every call drops the earlier
  // packs, writes the new text and packs it before loading.
  bool LoadData(const std::string& text) {
    packs_.clear();
    Put("SVSystem/Data.txt", text);
    PutEmptyTables();
    WritePacks();
    // Cleared just before the load, so that ExpectBoxes sees only what this load showed.
    ClearBoxes();
    return Fails([&] { tables_.LoadData(Path("SVSystem\\Data.txt")); });
  }
  // One object serves every load of a test, so a load must not keep names from the one before. The
  // case expecting 508 defines play $x right after a case that defined share $x; a leftover share
  // $x would give 506 instead.
  SystemTables tables_;
};

TEST_F(VariableDefinitionsTest, DefinitionsKeepTheirDeclaredTypesAndValues) {
  ASSERT_FALSE(LoadData(
      "share bool $B = true;\r\nshare int $I = -3;\r\nplay float $F = 1.5;\r\nplay percent $P = 50%;\r\n"
      "share color $C = red;\r\nplay string $S = \"名前\";\r\nshare variant $V = \"text\";\r\n"
      "play int $E = 2 * 3 + 1;\r\n"));
  ExpectBoxes({});
  const VariableTable& share = tables_.ShareVariableDefinitions();
  const VariableTable& play = tables_.PlayVariableDefinitions();
  EXPECT_EQ(share.Find("B")->Type().Kind(), TypeKind::Bool);
  EXPECT_TRUE(share.Find("B")->Value().BoolValue());
  EXPECT_EQ(share.Find("I")->Value().IntValue(), -3);
  EXPECT_EQ(play.Find("F")->Type().Kind(), TypeKind::Float);
  EXPECT_EQ(play.Find("P")->Type().Kind(), TypeKind::Percent);
  // Alpha is the top byte: red is FF alpha, FF red, 00 green and 00 blue.
  EXPECT_EQ(share.Find("C")->Value().ColorValue(), 0xFFFF0000u);
  EXPECT_EQ(play.Find("S")->Value().Text(), "名前");
  // "variant" takes a value of any type and keeps its declared type.
  EXPECT_EQ(share.Find("V")->Type().Kind(), TypeKind::Variant);
  EXPECT_EQ(share.Find("V")->Value().Text(), "text");
  // The value may be a constant expression: 2 * 3 + 1 is worked out while loading and stored as 7.
  EXPECT_EQ(play.Find("E")->Value().IntValue(), 7);
  // The first word of a definition picks its table, and the name is absent from the other one.
  EXPECT_FALSE(play.Contains("B"));
  EXPECT_FALSE(share.Contains("F"));
}

TEST_F(VariableDefinitionsTest, AnEmptyFileGivesTwoEmptyTables) {
  // A file of nothing but comments must load like an empty one, without a box.
  for (const char* text : {"", "// only\r\n/* comments */\r\n"}) {
    ASSERT_FALSE(LoadData(text));
    ExpectBoxes({});
    EXPECT_EQ(tables_.ShareVariableDefinitions().Size(), 0);
    EXPECT_EQ(tables_.PlayVariableDefinitions().Size(), 0);
  }
}

TEST_F(VariableDefinitionsTest, FaultyDefinitionsShowTheirBoxThenTheScriptError) {
  // The number in each case is the last one of the first box's code; it tells the faults apart and
  // is no line of Data.txt. Types are strict: an int is not accepted for a float, nor 1.0 for an
  // int. For a name used twice, the number tells which table already holds it: 506 for share, 508
  // for play, whichever word the second definition has.
  const struct {
    const char* name;
    std::string text;
    int32_t line;
  } cases[] = {
      {"float from an int", "play float $x = 1;", 502},
      {"int from a float", "share int $x = 1.0;", 502},
      {"string from an int", "share string $x = 1;", 502},
      {"capital Share", "Share int $x = 0;", 441},
      {"another word", "local int $x = 0;", 441},
      {"a character that is no token", "`", 425},
      {"a broken string", "\"share\r\n", 446},
      {"a number first", "12", 446},
      {"a string first", "\"share\"", 446},
      {"a symbol first", "; share int $x = 0;", 446},
      {"type word missing", "share $x = 0;", 479},
      {"dollar missing", "share int x = 0;", 481},
      {"name missing", "share int $ = 0;", 483},
      {"equals missing", "share int $x 0;", 485},
      {"semicolon missing", "share int $x = 0\r\nshare int $y = 0;", 491},
      {"unknown type word", "share list $x = 0;", 496},
      {"void", "share void $x = 0;", 498},
      {"play named like a share variable", "share int $x = 0; play int $x = 0;", 506},
      {"share named like a play variable", "play int $x = 0; share int $x = 0;", 508},
      {"share defined twice", "share int $x = 0; share int $x = 1;", 506},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(LoadData(c.text));
    // Two boxes are expected per fault: the first with the case's number, then the same closing
    // one, 453, for the file as a whole.
    ExpectBoxes({{"Sintax Error", 80015, c.line}, {"Script Error", 80015, 453}});
  }
}

TEST_F(VariableDefinitionsTest, AValueThatIsNoConstantFailsInTheValueParser) {
  // $y is a variable, not a constant, so the first box is not one of this loader's 80015 boxes;
  // the closing 453 still follows.
  EXPECT_TRUE(LoadData("share int $x = $y;"));
  // The constant parser's own box, then the file's.
  ExpectBoxes({{"Sintax Error", 0, 0}, {"Script Error", 80015, 453}});
}

}  // namespace

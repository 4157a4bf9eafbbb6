/*
 * Checks how a font script fills the one FontDefinitionTable and how a missing or malformed script
 * is reported. The load tests put a Font.def entry into a pack, call LoadFontDefinitions and query
 * the table, while the grammar test runs ParseFontDefinitions directly over a scanner. The table
 * and the recorded message boxes outlive a test, so the fixture resets them, and the tests that
 * loop over faulty scripts do so again for each case.
 */
#include <gtest/gtest.h>

#include "core/Error.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "platform/MessageBox.h"
#include "text/FontDefinitions.h"
#include "text/text_support.h"

namespace {

class FontDefinitionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texttest::ResetBoxes();
    FontDefinitionTable::Instance().Clear();
  }
  void TearDown() override { FontDefinitionTable::Instance().Clear(); }
};

TEST_F(FontDefinitionsTest, BeforeAnyLoadEveryNameIsKnownAndNoneRaster) {
  FontDefinitionTable& t = FontDefinitionTable::Instance();
  // With no definitions loaded, IsKnown accepts a name that Find has no entry for, so a true
  // result does not mean that Find returns a pointer.
  EXPECT_TRUE(t.IsKnown("Anything"));
  EXPECT_FALSE(t.IsRaster("Anything"));
  EXPECT_EQ(t.Find("Anything"), nullptr);
}

TEST_F(FontDefinitionsTest, EntriesOfBothKindsLoadFromThePack) {
  // An entry is three quoted strings: name, kind and value. No separator is needed between
  // entries: B2 starts right after the closing quote of Ruby's path, so a doubled quote is not an
  // escape.
  texttest::MakeSystemPack("fontdef_kinds",
                           {{"Font.def",
                             "// names\r\n\"Body\" , \"System\", \"ＭＳ 明朝\" /* c */\r\n"
                             "\"Ruby\",\"Custom\",\"System/Ruby.rft\"\"B2\",\"System\",\"x\""}});
  LoadFontDefinitions(Path("System/Font.def"));
  FontDefinitionTable& t = FontDefinitionTable::Instance();
  EXPECT_TRUE(t.IsLoaded());
  ASSERT_NE(t.Find("Body"), nullptr);
  EXPECT_FALSE(t.Find("Body")->raster);
  EXPECT_EQ(t.Find("Body")->face, "ＭＳ 明朝");
  EXPECT_TRUE(t.IsRaster("Ruby"));
  // The kind decides where the third string goes: to file for Custom, with face left empty, and to
  // face for System.
  EXPECT_EQ(t.Find("Ruby")->file.Text(), "System/Ruby.rft");
  EXPECT_TRUE(t.Find("Ruby")->face.empty());
  EXPECT_TRUE(t.IsKnown("B2"));
  EXPECT_FALSE(t.IsKnown("body"));  // bytewise, case-sensitive
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(FontDefinitionsTest, EmptyOrCommentOnlyFileLoadsAndMakesEveryNameUnknown) {
  for (const char* text : {"", "// nothing\r\n/* at all */  \r\n"}) {
    texttest::MakeSystemPack("fontdef_empty", {{"Font.def", text}});
    LoadFontDefinitions(Path("System/Font.def"));
    EXPECT_TRUE(FontDefinitionTable::Instance().IsLoaded());
    // A load that yields no entries still counts as loaded, which turns IsKnown from true for
    // every name to false.
    EXPECT_FALSE(FontDefinitionTable::Instance().IsKnown("G"));
  }
}

TEST_F(FontDefinitionsTest, MissingFileAsksAndLeavesEveryNameKnown) {
  texttest::MakeSystemPack("fontdef_missing", {{"Other.def", "x"}});
  // The answer is queued first because the box is raised during the load.
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  LoadFontDefinitions(Path("System/Font.def"));
  EXPECT_TRUE(texttest::LastBoxIs("Load Error", 10234, 35));
  EXPECT_FALSE(FontDefinitionTable::Instance().IsLoaded());
  EXPECT_TRUE(FontDefinitionTable::Instance().IsKnown("Whatever"));
}

TEST_F(FontDefinitionsTest, EachGrammarFaultReportsItsLine) {
  struct Case {
    const char* text;
    // The number expected in the box. Each script is a single line, so it marks the check that
    // failed, not a place in the script: 68 a name without double quotes, 70 a repeated name, 93
    // an unknown kind.
    int line;
  } cases[] = {
      {"Body, \"System\", \"G\"", 68},
      {"'Body', \"System\", \"G\"", 68},
      {"\"A\", \"System\", \"G\" \"A\", \"System\", \"M\"", 70},
      {"\"A\" \"System\", \"G\"", 72},
      {"\"A\", 'System', \"G\"", 77},
      {"\"A\", \"System\" \"G\"", 79},
      {"\"A\", \"System\", 'G'", 84},
      {"\"A\", \"System\",", 84},
      {"\"A\", \"system\", \"G\"", 93},
      {"\"A\", \"Bitmap\", \"G\"", 93},
  };
  OperatorTable operators;
  operators.RegisterDefaults();
  for (const Case& c : cases) {
    texttest::ResetBoxes();
    // Most scripts define A, so one left over from an earlier case could be reported as a repeat,
    // 70.
    FontDefinitionTable::Instance().Clear();
    std::string text = c.text;
    FreeFormScanner scanner(text, true);
    scanner.SetOperatorTable(operators);
    EXPECT_THROW(ParseFontDefinitions(scanner), CException_Internal) << c.text;
    EXPECT_TRUE(texttest::LastBoxIs("Sintax Error", 10234, c.line)) << c.text << " -> " << texttest::LastBox();
    EXPECT_NE(texttest::LastBox().find("スクリプト解析中に不正な処理を行いました"), std::string::npos);
  }
}

TEST_F(FontDefinitionsTest, LineFeedOnlyFileStopsWithASyntaxErrorInsteadOfLosingFaces) {
  // The same statements as a working CR LF file, with LF alone as line ends.
  // A line end is CR LF, so an LF alone is no blank: the reader must stop at
  // the first statement it cannot read, never read a comment on to the end
  // of the file and leave the faces behind it undefined without a word.
  const std::string crlf =
      "// fonts\r\n\"Ruby\", \"Custom\", \"System/Ruby.rft\"\r\n// body text\r\n\"Body\", \"System\", \"M\"\r\n";
  texttest::MakeSystemPack("fontdef_crlf", {{"Font.def", crlf}});
  // The control: both faces load here, so the failures below come from the line ends alone.
  LoadFontDefinitions(Path("System/Font.def"));
  ASSERT_TRUE(FontDefinitionTable::Instance().IsKnown("Body"));
  ASSERT_TRUE(FontDefinitionTable::Instance().IsKnown("Ruby"));

  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"every line", "// fonts\n\"Ruby\", \"Custom\", \"System/Ruby.rft\"\n// body text\n\"Body\", \"System\", \"M\"\n"},
      {"after a CR LF part", "// fonts\r\n\"Ruby\", \"Custom\", \"System/Ruby.rft\"\r\n// body text\n\"Body\", \"System\", \"M\"\n"},
  };
  for (const Case& c : cases) {
    texttest::ResetBoxes();
    FontDefinitionTable::Instance().Clear();
    texttest::MakeSystemPack("fontdef_lf", {{"Font.def", c.text}});
    EXPECT_THROW(LoadFontDefinitions(Path("System/Font.def")), CException_Internal) << c.name;
    // 68 is the number for a statement that does not begin with a quoted name. The second case
    // expects it too, although its CR LF part is readable.
    EXPECT_TRUE(texttest::LastBoxIs("Sintax Error", 10234, 68)) << c.name << " -> " << texttest::LastBox();
  }
}

}  // namespace

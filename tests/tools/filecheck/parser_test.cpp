// "Check.mdx" syntax: result codes, sections, titles, entries in file order,
// and the quirks of where blanks are skipped.

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/filecheck/CheckListParser.h"
#include "tools/filecheck/filecheck_support.h"

namespace hashwick {
namespace {

using testing_support::ScratchTest;
using testing_support::SjisList;
using testing_support::WriteFile;

struct Parsed {
  int result;
  std::vector<CheckEntry> entries;
  std::string title = "<none>";
};

Parsed Parse(const std::string& text) {
  Parsed p;
  p.result = CheckListParser::ParseText(text, p.entries, &p.title);
  return p;
}

TEST(CheckListParser, ResultCodes) {
  struct Case {
    std::string text;
    int result;
  } cases[] = {
      {"MD5X", 0},
      {"MD5X[CheckCode]\"a.dat\"=\"x\"", 0},
      {"MD5X\r\n[CheckCode]\r\n\"a.dat\" = \"0cc175b9c0f1b6a831c399e269772661\"\r\n", 0},
      {"", 2},
      {"md5x\r\n[CheckCode]\r\n", 2},
      {"MD5 X", 2},
      {"[CheckCode]", 2},
      // Blanks are not skipped after the first word or a section header.
      {"MD5X\r\n", 3},
      {"MD5X\r\n[CheckCode]\r\n", 3},
      {"MD5X\r\n[CheckCode]\r\n// nothing here\r\n", 3},
      // An unquoted name with "." is not a token the list knows.
      {"MD5X\r\n[CheckCode]\r\nfile.dat = \"x\"\r\n", 3},
      // An unquoted digest starting with a digit splits into a number and a
      // further key.
      {"MD5X\r\n[CheckCode]\r\n\"a\" = 0cc175b9c0f1b6a831c399e269772661\r\n", 3},
      // LF line ends.
      {"MD5X\n[CheckCode]\n\"a\" = \"x\"\n", 3},
      {"MD5X\r\n[CheckCode\r\n", 3},
      {"MD5X\r\n[]\r\n", 3},
      {"MD5X\r\n[CheckCode]\r\n\"a\" \"x\"\r\n", 3},
      {"MD5X\r\n[CheckCode]\r\n\"a\" =\r\n", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text).result, c.result) << c.text;
}

TEST(CheckListParser, EntriesInFileOrderAcrossSections) {
  const Parsed p = Parse(SjisList({
      "MD5X",
      "[CheckCode]",
      // "\" in a quoted text escapes the next byte: lists write "\\" or "/".
      "\"Data\\\\a.dat\" = \"11111111111111111111111111111111\" // first",
      "/* between */ 'b.dat' = '22222222222222222222222222222222'",
      "[Other]",
      "Key = \"ignored\"",
      "[CheckCode]",
      "\"データ/ファイル.dat\" = \"33333333333333333333333333333333\"",
      "/* the end */",
  }));
  ASSERT_EQ(p.result, 0);
  ASSERT_EQ(p.entries.size(), 3u);
  EXPECT_EQ(p.entries[0].name, "Data\\a.dat");
  EXPECT_EQ(p.entries[0].digest, "11111111111111111111111111111111");
  EXPECT_EQ(p.entries[1].name, "b.dat");
  // Shift-JIS in the list reaches the dialog as UTF-8.
  EXPECT_EQ(p.entries[2].name, "データ/ファイル.dat");
  EXPECT_EQ(p.title, "<none>");
}

// "ソ" and "表" end in the byte of "\" (83 5C, 95 5C): not an escape.
TEST(CheckListParser, SjisSecondByteBackslashInQuotedName) {
  const Parsed p = Parse(SjisList({"MD5X", "[CheckCode]", "\"ソフト\\\\表.dat\" = \"x\""}));
  ASSERT_EQ(p.result, 0);
  ASSERT_EQ(p.entries.size(), 1u);
  EXPECT_EQ(p.entries[0].name, "ソフト\\表.dat");
}

TEST(CheckListParser, TitleLastWinsEvenWhenInvalidLater) {
  Parsed p = Parse(SjisList({"MD5X", "[Property]", "Title = Game", "Version = 2",
                             "[Property]", "Title = \"ゲーム 体験版\""}));
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.title, "ゲーム 体験版");
  EXPECT_TRUE(p.entries.empty());

  p = Parse(SjisList({"MD5X", "[Property]", "Title = Word", "[CheckCode]", "bad.name = \"x\""}));
  EXPECT_EQ(p.result, 3);
  EXPECT_EQ(p.title, "Word");
  EXPECT_TRUE(p.entries.empty());
}

TEST(CheckListParser, SectionNamesAndKeysAreExact) {
  const Parsed p = Parse(SjisList({"MD5X", "[checkcode]", "\"a\" = \"x\"", "[Property]",
                                   "title = \"lower\""}));
  EXPECT_EQ(p.result, 0);
  EXPECT_TRUE(p.entries.empty());
  EXPECT_EQ(p.title, "<none>");
}

// Damaged lists (flipped bytes, cut short, stray quotes and lead bytes at
// the very end) answer a code and never read outside the text.
TEST(CheckListParser, DamagedListsAnswerACode) {
  const std::string valid = SjisList({"MD5X", "// list", "[Property]", "Title = \"題名\"",
                                      "[CheckCode]", "\"データ/a.dat\" = 'x' /* c */",
                                      "\"b\\\\c.dat\" = \"0123\""});
  ASSERT_EQ(Parse(valid).result, 0);
  uint64_t x = 88172645463325252ull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  const char specials[] = {'"', '\'', '\\', '/', '*', '\r', '\n', '[', ']', '=', '\x81', '\xE0'};
  for (int round = 0; round < 3000; ++round) {
    std::string text = valid;
    const int edits = 1 + int(next() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = size_t(next() % text.size());
      switch (next() % 3) {
        case 0: text[at] = specials[next() % sizeof specials]; break;
        case 1: text[at] = char(next()); break;
        default: text.resize(at); break;
      }
    }
    // Parse a heap copy of exactly the text's length.
    std::unique_ptr<char[]> exact(new char[text.empty() ? 1 : text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    std::vector<CheckEntry> entries;
    std::string title;
    const int result = CheckListParser::ParseText(std::string_view(exact.get(), text.size()),
                                                  entries, &title);
    ASSERT_TRUE(result == 0 || result == 2 || result == 3) << result;
    if (result != 0) {
      ASSERT_TRUE(entries.empty());
    }
  }
}

class CheckListFile : public ScratchTest {};

TEST_F(CheckListFile, ReadsFromTheFolder) {
  std::vector<CheckEntry> entries;
  std::string title;
  EXPECT_EQ(CheckListParser::ReadFile("Check.mdx", dir_, entries, &title), 1);
  WriteFile(Path("Check.mdx"), SjisList({"MD5X", "[CheckCode]", "\"a\" = \"b\""}));
  EXPECT_EQ(CheckListParser::ReadFile("Check.mdx", dir_, entries, &title), 0);
  ASSERT_EQ(entries.size(), 1u);
  // A folder named like the list is not a list.
  EXPECT_EQ(CheckListParser::ReadFile("Sub", dir_, entries, &title), 1);
  std::filesystem::create_directories(Path("Sub"));
  EXPECT_EQ(CheckListParser::ReadFile("Sub", dir_, entries, &title), 1);
  EXPECT_TRUE(entries.empty());
}

TEST_F(CheckListFile, NameLetterCaseFromWindows) {
  WriteFile(Path("CHECK.MDX"), "MD5X");
  std::vector<CheckEntry> entries;
  EXPECT_EQ(CheckListParser::ReadFile("Check.mdx", dir_, entries, nullptr), 0);
}

}  // namespace
}  // namespace hashwick

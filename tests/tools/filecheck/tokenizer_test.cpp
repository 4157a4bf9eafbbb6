// The check list tokenizer: token kinds, blanks and comments, quoted texts
// with their escapes and double-byte characters, punctuation matching.

#include <string>
#include <utility>
#include <vector>

#include "tools/filecheck/TextTokenizer.h"
#include "tools/filecheck/filecheck_support.h"

namespace hashwick {
namespace {

using Tokens = std::vector<std::pair<int, std::string>>;

// Reads tokens up to (and including) the first kind 1 or 2.
Tokens ReadAll(const std::string& text, std::initializer_list<std::string_view> punct = {"=", "[", "]", ""}) {
  TextTokenizer tok(text.data(), text.size());
  tok.RegisterPunctuation(punct);
  Tokens out;
  for (int guard = 0; guard < 100; ++guard) {
    std::string t;
    const int kind = tok.ReadToken(t);
    out.emplace_back(kind, t);
    if (kind == TextTokenizer::kEnd || kind == TextTokenizer::kNothing) break;
  }
  return out;
}

TEST(TextTokenizer, TokenKinds) {
  struct Case {
    std::string text;
    Tokens tokens;
  } cases[] = {
      {"abc 123 _x9 \"q\" 'p' =",
       {{4, "abc"}, {3, "123"}, {4, "_x9"}, {5, "q"}, {6, "p"}, {7, "="}, {1, ""}}},
      // A letter right after digits starts the next token.
      {"12ab34", {{3, "12"}, {4, "ab34"}, {1, ""}}},
      {"", {{1, ""}}},
      {"   \t ", {{1, ""}}},
      // Neither letter, digit, quote nor registered punctuation.
      {"a.b", {{4, "a"}, {2, ""}}},
      // A lone LF is not blank and not registered.
      {"a\nb", {{4, "a"}, {2, ""}}},
      // A CR alone stops the blanks.
      {"a \rb", {{4, "a"}, {2, ""}}},
      // Double-byte characters belong to identifiers, whatever their second byte.
      {"\x83\x5c\x95\x5c_1 x", {{4, "\x83\x5c\x95\x5c_1"}, {4, "x"}, {1, ""}}},
      {"a\x83", {{4, "a\x83"}, {1, ""}}},
      // "[" "]" "=" need no blanks around them.
      {"[Name]k=v", {{7, "["}, {4, "Name"}, {7, "]"}, {4, "k"}, {7, "="}, {4, "v"}, {1, ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.text), c.tokens) << c.text;
}

TEST(TextTokenizer, CommentsAndLines) {
  const std::string text = "a // one\r\nb /* two\r\nthree */ c /* open \r\n";
  TextTokenizer tok(text.data(), text.size());
  std::string t;
  EXPECT_EQ(tok.ReadToken(t), 4);
  EXPECT_EQ(t, "a");
  EXPECT_EQ(tok.ReadToken(t), 4);
  EXPECT_EQ(t, "b");
  EXPECT_EQ(tok.Line(), 2);
  EXPECT_EQ(tok.ReadToken(t), 4);
  EXPECT_EQ(t, "c");
  EXPECT_EQ(tok.Line(), 3);
  // An unclosed block comment runs to the end.
  EXPECT_EQ(tok.ReadToken(t), 1);
  EXPECT_TRUE(tok.AtEnd());
  EXPECT_EQ(tok.Line(), 4);
  // A "/" alone is not a comment.
  EXPECT_EQ(ReadAll("/ x", {"/", ""}), (Tokens{{7, "/"}, {4, "x"}, {1, ""}}));
  // A double-byte character whose second byte is "/" does not open a comment.
  EXPECT_EQ(ReadAll("x /* \x81/* */ y"), (Tokens{{4, "x"}, {4, "y"}, {1, ""}}));
}

TEST(TextTokenizer, QuotedTexts) {
  struct Case {
    std::string text;
    int kind;
    std::string value;
  } cases[] = {
      // Tabs and CR LF are dropped, a CR alone stays.
      {"\"a\tb\r\nc\rd\"", 5, "abc\rd"},
      // "\" takes the next byte literally.
      {"\"a\\\"b\\\\c\"", 5, "a\"b\\c"},
      {"'it\\'s \"x\"'", 6, "it's \"x\""},
      // The second byte of a double-byte character is never "\" or a quote.
      {"\"\x83\x5c\x95\x5c\"", 5, "\x83\x5c\x95\x5c"},
      {"'\x81\x27'", 6, "\x81\x27"},
      // Ended by the text: kept when something was collected...
      {"\"abc", 5, "abc"},
      {"'\x83\"", 6, "\x83\""},
      // ...refused when nothing was, or when it ends on an escape.
      {"\"", 1, ""},
      {"\"ab\\c", 1, "abc"},
      {"\"ab\\", 1, "ab"},
      {"\"\"", 5, ""},
  };
  for (const Case& c : cases) {
    TextTokenizer tok(c.text.data(), c.text.size());
    std::string t;
    EXPECT_EQ(tok.ReadToken(t), c.kind) << c.text;
    if (c.kind != 1 || !t.empty()) {
      EXPECT_EQ(t, c.value) << c.text;
    }
  }
}

TEST(TextTokenizer, PunctuationLongestThenFirst) {
  EXPECT_EQ(ReadAll("===<", {"=", "==", "<", "<=", ""}),
            (Tokens{{7, "=="}, {7, "="}, {7, "<"}, {1, ""}}));
  // Registration stops at the empty text.
  EXPECT_EQ(ReadAll("=[", {"=", "", "["}), (Tokens{{7, "="}, {2, ""}}));
  // Nothing registered: nothing readable.
  EXPECT_EQ(ReadAll("=", {""}), (Tokens{{2, ""}}));
}

TEST(TextTokenizer, PeekRestoresAndExpectConsumes) {
  const std::string text = "// c\r\nMD5X\r\n[";
  TextTokenizer tok(text.data(), text.size());
  tok.RegisterPunctuation({"[", ""});
  std::string t;
  EXPECT_EQ(tok.PeekToken(t), 4);
  EXPECT_EQ(t, "MD5X");
  EXPECT_EQ(tok.Position(), 0u);
  EXPECT_EQ(tok.Line(), 1);
  EXPECT_EQ(tok.Expect("MD5X"), 0);
  EXPECT_EQ(tok.Expect("]"), 2);  // "[" read and refused
  EXPECT_TRUE(tok.AtEnd());
  EXPECT_EQ(tok.Expect("["), 2);  // at the end
}

}  // namespace
}  // namespace hashwick

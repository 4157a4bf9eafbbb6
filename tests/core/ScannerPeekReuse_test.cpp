// A token seen by Peek is taken again by the next read at the same place
// without scanning anew: every reader must answer exactly as if there had
// been no Peek (result, text, cursor and line), and a change of the symbol
// table between the two must be seen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"

namespace {

const OperatorTable& Table() {
  static OperatorTable table;
  table.RegisterDefaults();
  return table;
}

struct Outcome {
  int result;
  std::string text;
  const char* cursor;
  int line;
  bool operator==(const Outcome& o) const {
    return result == o.result && text == o.text && cursor == o.cursor && line == o.line;
  }
};

using Reader = std::function<int(FreeFormScanner&, std::string&)>;

// At every token of the text: one scanner peeks (with Peek, or with
// PeekView when view is set) before reading, the other reads straight away;
// both must end in the same state.
void ExpectSameWithAndWithoutPeek(const std::string& text, const Reader& read, const char* what,
                                  bool view = false) {
  FreeFormScanner peeking(text, true);
  FreeFormScanner plain(text, true);
  peeking.SetOperatorTable(Table());
  plain.SetOperatorTable(Table());
  for (int guard = 0; guard < 200; ++guard) {
    std::string seen;
    std::string_view seenView;
    const int peeked = view ? peeking.PeekView(seenView) : peeking.Peek(seen);
    std::string a = "unchanged", b = "unchanged";
    const int ra = read(peeking, a);
    const int rb = read(plain, b);
    const Outcome oa{ra, a, peeking.Cursor(), peeking.GetLine()};
    const Outcome ob{rb, b, plain.Cursor(), plain.GetLine()};
    ASSERT_TRUE(oa == ob) << what << " in \"" << text << "\" at token " << guard << ": " << ra << " '" << a
                          << "' vs " << rb << " '" << b << "'";
    if (IsTokenEndOrError(peeked)) return;
    // On to the next token when the reader did not take this one.
    if (ra != kScanOk && ra < kTokenInteger) {
      std::string skipped;
      peeking.ReadToken(skipped);
      plain.ReadToken(skipped);
    }
  }
}

TEST(ScannerPeekReuse, EveryReaderAnswersAsWithoutPeek) {
  const std::vector<std::string> texts = {
      "int $x = $a * 2 + $b - 7;\r\n  $y += 3;",
      "  // note\r\n/* block\r\n */ a==b != c <= 800x600 12 \"str\\\"ing\" 'q' x++ --y",
      "f(1, 2.5%, \"a\tb\") { } [ ] @Cmd(x = 1)",
      "\"unterminated",
      "",
      "   \r\n  ",
      "\x82\xA0\x82\xA2 = 5;",
  };
  const std::vector<std::pair<const char*, Reader>> readers = {
      {"ReadToken", [](FreeFormScanner& s, std::string& t) { return s.ReadToken(t); }},
      {"ReadIdentifier", [](FreeFormScanner& s, std::string& t) { return s.ReadIdentifier(t); }},
      {"ReadInteger", [](FreeFormScanner& s, std::string& t) { return s.ReadInteger(t); }},
      {"ReadNumberWord", [](FreeFormScanner& s, std::string& t) { return s.ReadNumberWord(t); }},
      {"ReadSymbol", [](FreeFormScanner& s, std::string& t) { return s.ReadSymbol(t); }},
      {"ReadString", [](FreeFormScanner& s, std::string& t) { return s.ReadString(t); }},
      {"ExpectSymbol =", [](FreeFormScanner& s, std::string&) { return s.ExpectSymbol("="); }},
      {"ExpectSymbol ==", [](FreeFormScanner& s, std::string&) { return s.ExpectSymbol("=="); }},
      {"ExpectSymbol ;", [](FreeFormScanner& s, std::string&) { return s.ExpectSymbol(";"); }},
      {"Peek", [](FreeFormScanner& s, std::string& t) { return s.Peek(t); }},
  };
  for (const std::string& text : texts) {
    for (const auto& [what, read] : readers) {
      ExpectSameWithAndWithoutPeek(text, read, what);
      ExpectSameWithAndWithoutPeek(text, read, what, true);
    }
  }
}

// The texts PeekView is checked on: names that share a beginning with a
// keyword, numbers and words of digits (also at the very end), CRLF and
// lone LF, comments, strings with escapes and with a Shift-JIS character
// whose second byte is a backslash, double-byte names, symbols cut off by
// the end, a broken string; tabs among the blanks, a lone CR, '/' as a
// symbol beside comments, a lead byte at the very end, a byte that is no
// symbol.
const std::vector<std::string>& ViewTexts() {
  static const std::vector<std::string> texts = {
      "int integer in_ intx int2 return returned functionx function",
      "12 800x600 0.5 7% 1.25%12",
      "a\r\nb\r\n\r\nc /* x\r\ny */ d // e\r\nf",
      "a\nb",
      "\"a\\\"b\" 'c\\'' \"\x95\x5c\" \"\x82\xA0\"",
      "\x82\xA0\x82\xA2" "a = $\x95\x5c;",
      "$a+=$b*/$c<=$d<$e==$f=",
      "x +",
      "\"ab\tc\" d",
      "7",
      "",
      "\ta\t+\t 12\tb\t",
      "a \rb\r \r\n c",
      "a /b/=c //d\r\ne /",
      "12_x 3a x1 _",
      "x \x82",
      "a ` b",
  };
  return texts;
}

TEST(ScannerPeekReuse, PeekViewAnswersAsPeek) {
  for (const std::string& text : ViewTexts()) {
    FreeFormScanner copying(text, true);
    FreeFormScanner viewing(text, true);
    copying.SetOperatorTable(Table());
    viewing.SetOperatorTable(Table());
    for (int guard = 0; guard < 100; ++guard) {
      std::string copied = "unchanged";
      std::string_view viewed;
      const int kind = copying.Peek(copied);
      const int viewKind = viewing.PeekView(viewed);
      ASSERT_EQ(kind, viewKind) << "\"" << text << "\" at token " << guard;
      if (IsTokenEndOrError(kind)) {
        EXPECT_TRUE(viewed.empty());
        break;
      }
      EXPECT_EQ(std::string(viewed), copied) << "\"" << text << "\" at token " << guard;
      // A second look at the same place (the remembered answer) says the same.
      std::string_view again;
      EXPECT_EQ(viewing.PeekView(again), kind);
      EXPECT_EQ(again, viewed);
      copying.Skip();
      viewing.Skip();
      ASSERT_EQ(copying.Cursor(), viewing.Cursor() - viewing.TextStart() + copying.TextStart());
      ASSERT_EQ(copying.GetLine(), viewing.GetLine());
    }
  }
}

TEST(ScannerPeekReuse, PeekViewTokensAndLines) {
  // What the language reads: words of letters, digits and '_' (a keyword
  // is a word only when it ends there), numbers, Shift-JIS characters as
  // letters, CRLF counting lines.
  const std::string text =
      "int integer in_ intx\r\nreturn returned 800x600 12.5% \"\x95\x5c\" \x82\xA0\x82\xA2" "a\r\n\r\n+= 7";
  struct Token {
    int kind;
    std::string text;
    int line;  // after reading it
  };
  const std::vector<Token> want = {
      {kTokenIdentifier, "int", 1},      {kTokenIdentifier, "integer", 1}, {kTokenIdentifier, "in_", 1},
      {kTokenIdentifier, "intx", 1},     {kTokenIdentifier, "return", 2},  {kTokenIdentifier, "returned", 2},
      {kTokenNumberWord, "800x600", 2},  {kTokenInteger, "12", 2},         {kTokenSymbol, ".", 2},
      {kTokenInteger, "5", 2},           {kTokenSymbol, "%", 2},           {kTokenString, "\x95\x5c", 2},
      {kTokenIdentifier, "\x82\xA0\x82\xA2" "a", 2}, {kTokenSymbol, "+=", 4}, {kTokenInteger, "7", 4},
  };
  FreeFormScanner s(text, true);
  s.SetOperatorTable(Table());
  for (const Token& t : want) {
    std::string_view got;
    ASSERT_EQ(s.PeekView(got), t.kind) << t.text;
    EXPECT_EQ(std::string(got), t.text);
    s.Skip();
    EXPECT_EQ(s.GetLine(), t.line) << t.text;
  }
  std::string_view rest;
  EXPECT_EQ(s.PeekView(rest), kScanEnd);
  EXPECT_EQ(s.Cursor(), s.TextEnd());
}

TEST(ScannerPeekReuse, PositionsAndLinesDecideWhatIsReused) {
  const std::string text = "a\r\nb";
  FreeFormScanner s(text, true);
  s.SetOperatorTable(Table());
  std::string t;
  ASSERT_EQ(s.Peek(t), kTokenIdentifier);
  EXPECT_EQ(t, "a");
  ASSERT_EQ(s.ReadToken(t), kTokenIdentifier);
  const ScanPosition afterA = s.GetPosition();
  ASSERT_EQ(s.Peek(t), kTokenIdentifier);
  EXPECT_EQ(t, "b");
  EXPECT_EQ(s.GetLine(), 1);  // a peek moves nothing
  // Back at the same cursor with another line number: read anew, and the
  // line count follows the number set.
  s.SetPosition(ScanPosition{afterA.cursor, 7});
  ASSERT_EQ(s.ReadToken(t), kTokenIdentifier);
  EXPECT_EQ(t, "b");
  EXPECT_EQ(s.GetLine(), 8);
  // A status is never reused: the caller's text stays as it was.
  std::string mine = "mine";
  EXPECT_EQ(s.Peek(mine), kScanEnd);
  EXPECT_EQ(s.Peek(mine), kScanEnd);
  EXPECT_EQ(mine, "mine");
}

TEST(ScannerPeekReuse, ASymbolRegisteredAfterThePeekIsSeen) {
  const std::string text = "<=> x";
  FreeFormScanner s(text, true);
  s.SetOperatorTable(Table());
  std::string t;
  ASSERT_EQ(s.Peek(t), kTokenSymbol);
  EXPECT_EQ(t, "<=");
  OperatorTable extra;
  extra.Register("<=>", "");
  ASSERT_EQ(s.Peek(t), kTokenSymbol);
  EXPECT_EQ(t, "<=>");
  EXPECT_EQ(s.ExpectSymbol("<="), kScanMismatch);
  ASSERT_EQ(s.ReadSymbol(t), kScanOk);
  EXPECT_EQ(t, "<=>");
}

}  // namespace

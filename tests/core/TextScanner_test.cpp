// FreeFormScanner, CrlfScanner and the operator table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CrlfScanner.h"
#include "core/Error.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "platform/MessageBox.h"

namespace {

// Checks the scanners token by token: ReadAll drains a scanner into a list of Read records, which
// the tests compare with a written-out list of result, text and line. Scan keeps a text alive
// beside the scanner reading it and gives that scanner the shared default table from Table().
// Expected lists mostly give results as bare numbers: 128 integer, 129 identifier, 130 number
// word, 131 double-quoted string, 132 single-quoted string, 133 symbol, and below those the
// statuses, such as 2 for the end and 5 for a line end.
struct Read {
  int result;
  std::string text;
  int line;
};

// Every ReadToken result up to the end (or the first failure).
template <typename Scanner>
std::vector<Read> ReadAll(Scanner& s) {
  std::vector<Read> out;
  // A failed read consumes nothing, so reading on after it would give the same status forever; the
  // loop stops at the first status, and the guard bounds a scanner that keeps returning tokens
  // without advancing. For CrlfScanner a line end is a status too, so one call gathers one line
  // and the caller must use NextLine before the next.
  for (int guard = 0; guard < 1000; ++guard) {
    std::string t;
    int r = s.ReadToken(t);
    // The text is blanked on a status because a failed read may leave the caller's string as it
    // was; expected lists can then always write "" there.
    out.push_back({r, IsTokenEndOrError(r) ? "" : t, s.GetLine()});
    if (IsTokenEndOrError(r)) break;
  }
  return out;
}

const OperatorTable& Table() {
  // One table lives for the whole run, since the scanners are handed it by reference.
  // RegisterDefaults runs again on each call, which works because repeated registration adds
  // nothing.
  static OperatorTable table;
  table.RegisterDefaults();
  return table;
}

// A scanner together with the text it reads (the scanner never copies it).
template <typename S>
struct Scan {
  // Must stay declared before s: members are built in declaration order, and s is constructed over
  // this string.
  std::string text;
  S s;
  // The scanner is built from the member, not from the parameter t, which has been moved from by
  // then and dies with the constructor.
  explicit Scan(std::string t, bool comments = true) : text(std::move(t)), s(text, comments) {
    s.SetOperatorTable(Table());
  }
  // A copied scanner would still point into the text of the object it was copied from. Deleting
  // the copy also leaves the struct without a move, which would have the same trouble with short
  // strings held inside the object.
  Scan(const Scan&) = delete;
};

// Needed by the comparison of whole vectors; it sits in the same namespace as Read so that
// argument-dependent lookup finds it from inside std::vector's operator==.
bool operator==(const Read& a, const Read& b) {
  return a.result == b.result && a.text == b.text && a.line == b.line;
}
// Lets GoogleTest print a differing list readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& o, const Read& r) {
  return o << "{" << r.result << ", '" << r.text << "', line " << r.line << "}";
}

TEST(OperatorTable, DefaultsAndLongestMatch) {
  const OperatorTable& t = Table();
  OperatorTable other;
  // The listing of t is compared after another object has registered the defaults, so a duplicate
  // entry coming from either object would show up in it.
  other.RegisterDefaults();  // a second call adds nothing
  const std::vector<std::string> multi = {"//", "/*", "*/", "-=", "+=", "*=", "/=", "++",
                                          "--", ">=", "<=", "==", "!=", "&&", "||"};
  EXPECT_EQ(t.MultiByteSymbols(), multi);
  int singles = 0;
  for (int c = 0; c < 256; ++c) singles += t.IsSingleSymbol(static_cast<unsigned char>(c));
  EXPECT_EQ(singles, 25);  // the 25 distinct one-byte symbols of the list
  // A multi-byte symbol does not make its first byte a symbol: "||" is registered, yet '|' alone
  // is not. The case "|x" below expects no match for the same reason.
  for (char c : std::string("|^~'\"`")) EXPECT_FALSE(t.IsSingleSymbol(c)) << c;

  struct Case {
    const char* text;
    const char* symbol;
  } cases[] = {{"==1", "=="}, {"=1", "="},   {">=", ">="}, {"<>", "<"},  {"||x", "||"},
               {"|x", ""},    {"&&", "&&"},  {"&", "&"},   {"/=", "/="}, {"/*", "/*"},
               {"\\n", "\\"}, {"-->", "--"}, {"!", "!"},   {"", ""},     {"a", ""}};
  for (const Case& c : cases) {
    std::string text = c.text, out;
    int n = t.ReadLongestSymbol(text.data(), text.data() + text.size(), out);
    // The return value is the length in bytes, with 0 for no symbol. In "-->" the answer is 2 for
    // "--", and in "<>" it is 1, because "<>" is not registered and only "<" is left.
    EXPECT_EQ(n, static_cast<int>(std::string(c.symbol).size())) << c.text;
    if (n) {
      EXPECT_EQ(out, c.symbol) << c.text;
    }
  }
  // Bounded by the end: "=" at the end of the text is not the start of "==".
  std::string eq = "==";
  std::string out;
  EXPECT_EQ(t.ReadLongestSymbol(eq.data(), eq.data() + 1, out), 1);
  // MatchSymbol asks whether the longest symbol at this place is the given one, not whether the
  // text begins with it. Over "==" the longest is "==", so "=" gives 0; with the end moved one
  // byte forward only "=" is visible and it gives 1.
  EXPECT_EQ(t.MatchSymbol(eq.data(), eq.data() + 2, "="), 0);
  EXPECT_EQ(t.MatchSymbol(eq.data(), eq.data() + 2, "=="), 2);
  EXPECT_EQ(t.MatchSymbol(eq.data(), eq.data() + 1, "="), 1);
  std::string bar = "|";
  EXPECT_EQ(t.MatchSymbol(bar.data(), bar.data() + 1, "|"), 0);  // not a symbol
}

// LongestSymbolLength against a model made from the table's own listing:
// the longest registered multi-byte symbol the text begins with, else one
// byte when that byte is a symbol. Every one- and two-byte text, and every
// multi-byte symbol followed by every byte.
TEST(OperatorTable, LongestSymbolLengthMatchesTheListing) {
  const OperatorTable& t = Table();
  // A slow but obvious version of the rule, using nothing but the table's listing. When the text
  // is shorter than m, compare sees a shorter string and reports a difference, so "=" never counts
  // as "==". The single-byte test comes second because it may only decide when no multi-byte
  // symbol fits.
  const auto model = [&t](const std::string& text) {
    size_t best = 0;
    for (const std::string& m : t.MultiByteSymbols()) {
      if (m.size() > best && text.compare(0, m.size(), m) == 0) best = m.size();
    }
    if (best == 0 && !text.empty() && t.IsSingleSymbol(static_cast<unsigned char>(text[0]))) best = 1;
    return static_cast<int>(best);
  };
  std::vector<std::string> texts;
  for (int a = 0; a < 256; ++a) {
    texts.emplace_back(1, static_cast<char>(a));
    // The braces matter: they make a string of the two listed bytes, while parentheses would take
    // the first value as a repeat count.
    for (int b = 0; b < 256; ++b) texts.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
  }
  for (const std::string& m : t.MultiByteSymbols()) {
    // A third byte must not change the answer: "==" followed by "=" still has length 2. With the
    // fifteen default symbols this adds 3,840 texts to the 256 of one byte and 65,536 of two.
    for (int c = 0; c < 256; ++c) texts.push_back(m + static_cast<char>(c));
  }
  for (const std::string& text : texts) {
    const char* b = text.data();
    const char* e = b + text.size();
    const int want = model(text);
    ASSERT_EQ(t.LongestSymbolLength(b, e), want) << static_cast<int>(static_cast<unsigned char>(text[0]));
    std::string out;
    ASSERT_EQ(t.ReadLongestSymbol(b, e, out), want);
    if (want > 0) {
      ASSERT_EQ(out, text.substr(0, static_cast<size_t>(want)));
    }
  }
}

TEST(OperatorTable, RegisteredSymbolsJoinTheTable) {
  OperatorTable t;
  t.RegisterDefaults();
  // "<" is already a symbol by itself, so "<-" has to win by length. ScannerPeekReuse shows a
  // symbol registered through one table reaching a scanner that holds another, so keep such tests
  // behind those that check the default listing, and pick symbols that other tests' texts do not
  // contain.
  t.Register("<-", "~", "");
  std::string text = "a<-~b", tok;
  FreeFormScanner s(text, true);
  s.SetOperatorTable(t);
  std::vector<Read> got = ReadAll(s);
  std::vector<Read> want = {{kTokenIdentifier, "a", 1}, {kTokenSymbol, "<-", 1}, {kTokenSymbol, "~", 1},
                            {kTokenIdentifier, "b", 1}, {kScanEnd, "", 1}};
  EXPECT_EQ(got, want);
}

TEST(OperatorTable, ALongerSymbolRegisteredLaterStillWins) {
  OperatorTable t;
  t.RegisterDefaults();
  // The shorter symbol is registered first, so a search that took the first fit in order of
  // registration would stop at "%%" in "%%%". For "%%%%" the answer is 3, leaving one "%" for the
  // next read.
  t.Register("%%", "%%%", "");
  struct Case {
    const char* text;
    const char* symbol;
  } cases[] = {{"%%%%", "%%%"}, {"%%%", "%%%"}, {"%%x", "%%"}, {"%x", "%"}};
  for (const Case& c : cases) {
    const std::string text = c.text;
    std::string out;
    EXPECT_EQ(t.ReadLongestSymbol(text.data(), text.data() + text.size(), out),
              static_cast<int>(std::string(c.symbol).size()))
        << c.text;
    EXPECT_EQ(out, c.symbol) << c.text;
    EXPECT_EQ(t.MatchSymbol(text.data(), text.data() + text.size(), c.symbol),
              static_cast<int>(std::string(c.symbol).size()))
        << c.text;
  }
  // Bounded by the end: the shorter one when the longer does not fit.
  const std::string three = "%%%";
  std::string out;
  // The third "%" lies in memory but beyond the end pointer, so reading past the end would give 3
  // here.
  EXPECT_EQ(t.ReadLongestSymbol(three.data(), three.data() + 2, out), 2);
}

TEST(FreeFormScanner, EmptyText) {
  Scan<FreeFormScanner> sScan("");
  FreeFormScanner& s = sScan.s;
  std::string t;
  EXPECT_EQ(s.ReadToken(t), kScanEnd);
  EXPECT_TRUE(s.IsAtEnd());
  EXPECT_EQ(s.GetLine(), 1);
  // A null text with length 0 is a valid empty text: the readers and IsAtEnd must answer without
  // touching the pointer.
  FreeFormScanner n(nullptr, 0, true);
  EXPECT_EQ(n.ReadToken(t), kScanEnd);
  EXPECT_EQ(n.Peek(t), kScanEnd);
  EXPECT_EQ(n.ExpectSymbol(","), kScanEnd);
  EXPECT_TRUE(n.IsAtEnd());
  std::string blanks = "  \t\r\n /* x */ // y";
  Scan<FreeFormScanner> bScan(blanks);
  FreeFormScanner& b = bScan.s;
  // When only blanks and comments are left, a reader of one kind reports the end, not a mismatch,
  // and the skipping is kept: the one CRLF has raised the line to 2.
  EXPECT_EQ(b.ReadString(t), kScanEnd);
  EXPECT_EQ(b.GetLine(), 2);
}

TEST(FreeFormScanner, TokenTable) {
  struct Case {
    const char* text;
    bool comments;
    std::vector<Read> reads;
  } cases[] = {
      {"a//x\r\nb", true, {{129, "a", 1}, {129, "b", 2}, {2, "", 2}}},
      {"a//x\r\nb", false, {{129, "a", 1}, {133, "//", 1}, {129, "x", 1}, {129, "b", 2}, {2, "", 2}}},
      {"x/=1", true, {{129, "x", 1}, {133, "/=", 1}, {128, "1", 1}, {2, "", 1}}},
      {"12ab", true, {{130, "12ab", 1}, {2, "", 1}}},
      {"12 ab", true, {{128, "12", 1}, {129, "ab", 1}, {2, "", 1}}},
      {"12+", true, {{128, "12", 1}, {133, "+", 1}, {2, "", 1}}},
      {"800x600", true, {{130, "800x600", 1}, {2, "", 1}}},
      {"0_a 7", true, {{130, "0_a", 1}, {128, "7", 1}, {2, "", 1}}},
      {"_a1 b_2", true, {{129, "_a1", 1}, {129, "b_2", 1}, {2, "", 1}}},
      {"|", true, {{3, "", 1}}},
      {"||", true, {{133, "||", 1}, {2, "", 1}}},
      {"a\nb", true, {{129, "a", 1}, {3, "", 1}}},  // an LF alone is no line end
      // nor does it end a comment: the comment stops before it, which then
      // reads as no token, rather than running on over the lines behind it
      {"a//x\nb\r\nc", true, {{129, "a", 1}, {3, "", 1}}},
      {"a//x\r\nb//y\nc", true, {{129, "a", 1}, {129, "b", 2}, {3, "", 2}}},
      {"a\rb", true, {{129, "a", 1}, {3, "", 1}}},  // nor a CR alone
      {"/* 1\r\n2\r\n */ c", true, {{129, "c", 3}, {2, "", 3}}},
      {"a /* never closed\r\n", true, {{129, "a", 1}, {2, "", 2}}},
      {"'q' \"d\"", true, {{132, "q", 1}, {131, "d", 1}, {2, "", 1}}},
      {"f(x, y);", true, {{129, "f", 1}, {133, "(", 1}, {129, "x", 1}, {133, ",", 1},
                          {129, "y", 1}, {133, ")", 1}, {133, ";", 1}, {2, "", 1}}},
      {"a-->=b", true, {{129, "a", 1}, {133, "--", 1}, {133, ">=", 1}, {129, "b", 1}, {2, "", 1}}},
  };
  for (const Case& c : cases) {
    Scan<FreeFormScanner> sScan(c.text, c.comments);
  FreeFormScanner& s = sScan.s;
    EXPECT_EQ(ReadAll(s), c.reads) << c.text;
  }
}

// After x the text goes on with "/=1", whose longest symbol is "/=", so asking for "/" is a
// mismatch and must leave the cursor in place for the next line to succeed. The same happens with
// "=" before "==". Once the text is used up the answer is kScanEnd instead of kScanMismatch.
TEST(FreeFormScanner, ExpectSymbolFollowsTheLongestSymbol) {
  Scan<FreeFormScanner> sScan("x/=1 == =");
  FreeFormScanner& s = sScan.s;
  std::string t;
  ASSERT_EQ(s.ReadIdentifier(t), kScanOk);
  EXPECT_EQ(s.ExpectSymbol("/"), kScanMismatch);
  EXPECT_EQ(s.ExpectSymbol("/="), kScanOk);
  EXPECT_EQ(s.ReadInteger(t), kScanOk);
  EXPECT_EQ(s.ExpectSymbol("="), kScanMismatch);
  EXPECT_EQ(s.ExpectSymbol("=="), kScanOk);
  EXPECT_EQ(s.ExpectSymbol("="), kScanOk);
  EXPECT_EQ(s.ExpectSymbol("="), kScanEnd);
}

// The single-kind readers return kScanOk on success, not the token kind. Each mismatch is followed
// by a read that succeeds on the same token, which proves the cursor did not go past it.
// ReadString takes only double quotes and ReadQuoted only single ones.
TEST(FreeFormScanner, ReadersOfOneKindConsumeNothingOnMismatch) {
  Scan<FreeFormScanner> sScan("  abc 12x 34 'q' \"s\" +");
  FreeFormScanner& s = sScan.s;
  std::string t;
  EXPECT_EQ(s.ReadInteger(t), kScanMismatch);
  EXPECT_EQ(s.ReadString(t), kScanMismatch);
  EXPECT_EQ(s.ReadSymbol(t), kScanMismatch);
  EXPECT_EQ(s.ReadNumberWord(t), kScanMismatch);
  EXPECT_EQ(s.ReadIdentifier(t), kScanOk);
  EXPECT_EQ(t, "abc");
  EXPECT_EQ(s.ReadInteger(t), kScanMismatch);  // 12x is a word
  EXPECT_EQ(s.ReadIdentifier(t), kScanMismatch);
  EXPECT_EQ(s.ReadNumberWord(t), kScanOk);
  EXPECT_EQ(t, "12x");
  EXPECT_EQ(s.ReadNumberWord(t), kScanOk);  // a word may be all digits
  EXPECT_EQ(t, "34");
  EXPECT_EQ(s.ReadString(t), kScanMismatch);
  EXPECT_EQ(s.ReadQuoted(t), kScanOk);
  EXPECT_EQ(t, "q");
  EXPECT_EQ(s.ReadQuoted(t), kScanMismatch);
  EXPECT_EQ(s.ReadString(t), kScanOk);
  EXPECT_EQ(t, "s");
  EXPECT_EQ(s.ReadSymbol(t), kScanOk);
  EXPECT_EQ(t, "+");
  EXPECT_EQ(s.ReadSymbol(t), kScanEnd);
}

// Result 4 is a tab or CRLF inside the string, even behind a backslash; result 3 is a text that
// ends before the closing quote. The case with a zero byte gives its length explicitly, five bytes
// with the quotes, since the conversion from a literal alone would stop at the zero.
TEST(FreeFormScanner, QuotedStrings) {
  struct Case {
    std::string text;
    int result;
    std::string value;
  } cases[] = {
      {"\"a\\\"b\"", 0, "a\"b"},           // a, backslash, quote, b
      {"\"a\\\\b\"", 0, "a\\b"},
      {"\"a\\nb\"", 0, "anb"},             // no escapes but the literal character
      {"\"it's\"", 0, "it's"},
      {"\"a\rb\"", 0, "a\rb"},             // a CR alone is kept
      {"\"a\nb\"", 0, "a\nb"},             // so is an LF alone
      {"\"\"", 0, ""},
      {"\"a\tb\"", 4, ""},
      {"\"a\r\nb\"", 4, ""},
      {"\"a\\\tb\"", 4, ""},
      {"\"a\\\r\nb\"", 4, ""},
      {"\"abc", 3, ""},
      {"\"abc\\", 3, ""},
      {std::string("\"a\0b\"", 5), 0, std::string("a\0b", 3)},
      {"\"表示\"", 0, "表示"},              // trail byte 0x5C is no backslash
      {"\"\\表\"", 0, "表"},                // an escaped double-byte character
      {"\"\x81", 3, ""},                   // a lead byte cut by the end
  };
  for (const Case& c : cases) {
    // The two leading blanks make the failure check meaningful: blanks are skipped even when the
    // string is bad, so the cursor must rest at offset 2, neither at 0 nor inside the string.
    Scan<FreeFormScanner> sScan("  " + c.text);
  FreeFormScanner& s = sScan.s;
    std::string t;
    EXPECT_EQ(s.ReadString(t), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(t, c.value) << c.text;
    } else {
      EXPECT_EQ(s.GetPosition().cursor, s.TextStart() + 2) << "cursor stays on the quote: " << c.text;
    }
    // Holds for the broken strings with a CRLF too: a line break met inside a failed string is not
    // counted.
    EXPECT_EQ(s.GetLine(), 1);
  }
  Scan<FreeFormScanner> qScan("'a\\'b' 'x\ty'");
  FreeFormScanner& q = qScan.s;
  std::string t;
  EXPECT_EQ(q.ReadToken(t), kTokenQuoted);
  EXPECT_EQ(t, "a'b");
  EXPECT_EQ(q.ReadToken(t), kScanBrokenString);
}

TEST(FreeFormScanner, ShiftJisText) {
  // 表 is 0x95 0x5C: its trail byte is a backslash.
  Scan<FreeFormScanner> sScan("表示 = \"ソ\"; //表\r\n/*表*/ 予定2 x表");
  FreeFormScanner& s = sScan.s;
  // The ソ in the string also ends in a 0x5C byte; taken as an escape it would swallow the closing
  // quote. The 表 in the line comment ends in one just before the CRLF, which must still end the
  // comment and raise the line to 2.
  std::vector<Read> want = {{129, "表示", 1}, {133, "=", 1}, {131, "ソ", 1}, {133, ";", 1},
                            {129, "予定2", 2}, {129, "x表", 2}, {2, "", 2}};
  EXPECT_EQ(ReadAll(s), want);
  std::string raw = "表示";
  // Guards the encoding of the literals: these tests need them compiled as Shift-JIS, two bytes a
  // character. Saved and compiled as UTF-8, the two characters would take six bytes and the
  // trail-byte cases would test nothing.
  ASSERT_EQ(raw.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x5C);

  // In a block comment a double-byte character is stepped over whole, so a
  // (malformed) trail '*' never closes the comment.
  std::string tricky = "/* \x81*/ still */ z";
  Scan<FreeFormScanner> cScan(tricky);
  FreeFormScanner& c = cScan.s;
  std::vector<Read> cwant = {{129, "z", 1}, {2, "", 1}};
  EXPECT_EQ(ReadAll(c), cwant);
}

TEST(FreeFormScanner, LoneLeadByteAtTheEndNeverPassesTheEnd) {
  for (std::string text : {std::string("ab\x81"), std::string("\x81"), std::string("1\x81"),
                           std::string("// \x81"), std::string("/*\x81")}) {
    Scan<FreeFormScanner> sScan(text);
  FreeFormScanner& s = sScan.s;
    std::vector<Read> all = ReadAll(s);
    EXPECT_EQ(all.back().result, kScanEnd) << text;
    // Compared for equality because stepping two bytes over the lone lead byte would land one past
    // the end, where a plain "reached the end" test could still pass.
    EXPECT_EQ(s.GetPosition().cursor, s.TextEnd()) << text;
  }
  Scan<FreeFormScanner> sScan("ab\x81");
  FreeFormScanner& s = sScan.s;
  std::string t;
  EXPECT_EQ(s.ReadToken(t), kTokenIdentifier);
  // The cut-off lead byte counts as a letter and stays in the name.
  EXPECT_EQ(t, "ab\x81");
}

TEST(FreeFormScanner, PeekThenSkipEqualsReadToken) {
  const std::string text = "  alpha\r\n\r\n  /* c */ 12 \"s\" +=";
  Scan<FreeFormScanner> aScan(text), bScan(text);
  FreeFormScanner& a = aScan.s;
  FreeFormScanner& b = bScan.s;
  // Six rounds for four tokens: the last two run at the end of the text, where Peek, Skip and
  // ReadToken must keep agreeing.
  for (int i = 0; i < 6; ++i) {
    std::string ta, tb;
    int peeked = a.Peek(ta);
    ScanPosition before = a.GetPosition();
    std::string again;
    EXPECT_EQ(a.Peek(again), peeked);  // peeking does not move
    EXPECT_EQ(again, ta);
    EXPECT_EQ(a.GetPosition().cursor, before.cursor);
    a.Skip();
    int read = b.ReadToken(tb);
    EXPECT_EQ(peeked, read) << i;
    EXPECT_EQ(ta, tb) << i;
    // The two scanners read separate copies of the text, so only offsets from the start can be
    // compared, not the pointers.
    EXPECT_EQ(a.GetPosition().cursor - a.TextStart(), b.GetPosition().cursor - b.TextStart()) << i;
    EXPECT_EQ(a.GetLine(), b.GetLine()) << i;
  }
  // Skip without a peek reads a token; after SetPosition elsewhere the memo
  // is not used.
  Scan<FreeFormScanner> sScan("a b c");
  FreeFormScanner& s = sScan.s;
  std::string t;
  ScanPosition start = s.GetPosition();
  s.Peek(t);
  s.ReadToken(t);  // a
  s.ReadToken(t);  // b
  // The remembered peek belongs to the start of the text. Used here by mistake it would put the
  // cursor back behind a, and IsAtEnd would be false.
  s.Skip();        // c, read afresh
  EXPECT_TRUE(s.IsAtEnd());
  s.SetPosition(start);
  s.Skip();  // memo still valid here: jumps past a
  EXPECT_EQ(s.ReadToken(t), kTokenIdentifier);
  EXPECT_EQ(t, "b");
}

TEST(FreeFormScanner, PositionsRestoreCursorAndLine) {
  Scan<FreeFormScanner> sScan("a\r\nb\r\nc");
  FreeFormScanner& s = sScan.s;
  std::string t;
  s.ReadToken(t);
  // Saved right behind a, before the CRLF, so the line is still 1; the read of b passes the CRLF
  // again and must count it again, giving 2.
  ScanPosition p = s.GetPosition();
  s.ReadToken(t);
  s.ReadToken(t);
  EXPECT_EQ(s.GetLine(), 3);
  s.SetPosition(p);
  EXPECT_EQ(s.GetLine(), 1);
  EXPECT_EQ(s.ReadToken(t), kTokenIdentifier);
  EXPECT_EQ(t, "b");
  EXPECT_EQ(s.GetLine(), 2);
  // A position that does not belong to this text is ignored.
  std::string other = "zzz";
  // The whole position is refused, the line number 9 as well as the foreign cursor; taking the
  // line alone would leave the two out of step.
  s.SetPosition(ScanPosition{other.data(), 9});
  EXPECT_EQ(s.GetLine(), 2);
}

TEST(FreeFormScanner, ReadCharacterTakesWholeCharactersWithoutSkipping) {
  Scan<FreeFormScanner> sScan(" あa\r\nb");
  FreeFormScanner& s = sScan.s;
  std::vector<std::string> chars;
  std::string c;
  while (s.ReadCharacter(c) == kScanOk) chars.push_back(c);
  // Blanks are returned like other characters, and CR and LF come as two separate ones, though
  // together they raise the line count by one.
  EXPECT_EQ(chars, (std::vector<std::string>{" ", "あ", "a", "\r", "\n", "b"}));
  EXPECT_EQ(s.GetLine(), 2);
  EXPECT_EQ(s.ReadCharacter(c), kScanEnd);
}

TEST(FreeFormScanner, WithoutOperatorTableNothingIsASymbol) {
  std::string text = "a+b";
  FreeFormScanner s(text, true);
  std::string t;
  EXPECT_EQ(s.ReadToken(t), kTokenIdentifier);
  // With no table '+' belongs to no token kind, so the read fails without consuming it, and
  // ExpectSymbol then reports a mismatch, not the end.
  EXPECT_EQ(s.ReadToken(t), kScanMismatch);
  EXPECT_EQ(s.ExpectSymbol("+"), kScanMismatch);
}

TEST(Scanners, NegativeLengthIsFatal) {
  // Empties the record first, so that the count of two below covers only the boxes of this test.
  platform::ClearRecordedBoxes();
  EXPECT_THROW(FreeFormScanner("x", -1, true), CException_Internal);
  EXPECT_THROW(CrlfScanner("x", -5, true), CException_Internal);
  std::vector<std::string> boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  // A search with rfind from position 0 can match only at the start, so this is a prefix test. The
  // boxes are in the order of the constructor calls, and the differing codes tell the two scanners
  // apart.
  EXPECT_EQ(boxes[0].rfind("Sorvane - Internal Error|内部で不正な処理を行いました", 0), 0u);
  EXPECT_NE(boxes[0].find("Code: KX05-1.0-10281-466 [00000000]"), std::string::npos);
  EXPECT_NE(boxes[1].find("Code: KX05-1.0-10273-439 [00000000]"), std::string::npos);
  ResetErrorFlagsForTesting();
}

// --- CrlfScanner ------------------------------------------------------------

TEST(CrlfScanner, LinesAreBounded) {
  Scan<CrlfScanner> sScan("a b\r\nc");
  CrlfScanner& s = sScan.s;
  std::string t;
  EXPECT_EQ(s.ReadToken(t), kTokenIdentifier);
  EXPECT_EQ(s.ReadToken(t), kTokenIdentifier);
  EXPECT_EQ(t, "b");
  EXPECT_EQ(s.ReadToken(t), kScanEndOfLine);
  EXPECT_EQ(s.ReadToken(t), kScanEndOfLine);  // stays there
  EXPECT_TRUE(s.IsAtEndOfLine());
  EXPECT_TRUE(s.CheckEndOfLine());
  s.NextLine();
  EXPECT_TRUE(s.IsAtLineStart());
  EXPECT_EQ(s.ReadToken(t), kTokenIdentifier);
  EXPECT_EQ(t, "c");
  EXPECT_EQ(s.GetLine(), 2);
  EXPECT_TRUE(s.IsAtEndOfLine());  // at the end of the text
  EXPECT_EQ(s.ReadToken(t), kScanEnd);
  s.NextLine();  // nothing at the end
  EXPECT_EQ(s.GetLine(), 2);
}

TEST(CrlfScanner, BlockCommentAcrossLines) {
  Scan<CrlfScanner> sScan("a /* x\r\nyyy\r\n*/ d\r\n");
  CrlfScanner& s = sScan.s;
  std::string t;
  EXPECT_EQ(s.ReadToken(t), kTokenIdentifier);
  EXPECT_EQ(s.ReadToken(t), kScanEndOfLine);
  EXPECT_TRUE(s.InBlockComment());
  s.NextLine();
  EXPECT_FALSE(s.InBlockComment());
  EXPECT_EQ(s.ReadToken(t), kTokenIdentifier);
  EXPECT_EQ(t, "d");
  EXPECT_EQ(s.GetLine(), 3);
  EXPECT_EQ(s.ReadToken(t), kScanEndOfLine);
  s.NextLine();
  EXPECT_EQ(s.ReadToken(t), kScanEnd);
  EXPECT_EQ(s.GetLine(), 4);

  // Closed on its own line: the line goes on.
  Scan<CrlfScanner> sameScan("a /* x */ b // rest\r\nc");
  CrlfScanner& same = sameScan.s;
  // The line comment ends before the CRLF, so the list closes with the line-end status 5 and c is
  // not reached.
  std::vector<Read> want = {{129, "a", 1}, {129, "b", 1}, {5, "", 1}};
  EXPECT_EQ(ReadAll(same), want);
  // Never closed: NextLine runs to the end of the text.
  Scan<CrlfScanner> openScan("a /*\r\nb\r\nc");
  CrlfScanner& open = openScan.s;
  open.ReadToken(t);
  EXPECT_EQ(open.ReadToken(t), kScanEndOfLine);
  open.NextLine();
  EXPECT_TRUE(open.IsAtEnd());
  EXPECT_EQ(open.ReadToken(t), kScanEnd);
  // The two CRLFs inside the unclosed comment are still counted on the way to the end.
  EXPECT_EQ(open.GetLine(), 3);
  // Comments off: the slashes are symbols.
  Scan<CrlfScanner> offScan("a // b", false);
  CrlfScanner& off = offScan.s;
  std::vector<Read> offWant = {{129, "a", 1}, {133, "//", 1}, {129, "b", 1}, {2, "", 1}};
  EXPECT_EQ(ReadAll(off), offWant);
}

TEST(CrlfScanner, RestOfLineAndMatchesText) {
  Scan<CrlfScanner> sScan("@cmd  rest // not a comment here\r\n*label\r\nlast");
  CrlfScanner& s = sScan.s;
  std::string t;
  // MatchesText only looks: after these three calls ReadSymbol still finds the '@'.
  EXPECT_TRUE(s.MatchesText("@c"));
  EXPECT_TRUE(s.MatchesText(""));
  EXPECT_FALSE(s.MatchesText("@d"));
  EXPECT_EQ(s.ReadSymbol(t), kScanOk);
  EXPECT_EQ(s.ReadIdentifier(t), kScanOk);
  EXPECT_EQ(s.ReadRestOfLine(t), kScanOk);
  EXPECT_EQ(t, "  rest // not a comment here");
  EXPECT_EQ(s.GetLine(), 2);
  EXPECT_TRUE(s.IsAtLineStart());
  EXPECT_TRUE(s.MatchesText("*"));
  EXPECT_EQ(s.ReadRestOfLine(t), kScanOk);
  EXPECT_EQ(t, "*label");
  EXPECT_EQ(s.ReadRestOfLine(t), kScanOk);
  EXPECT_EQ(t, "last");
  EXPECT_TRUE(s.IsAtEnd());
  EXPECT_EQ(s.ReadRestOfLine(t), kScanEnd);
  EXPECT_EQ(s.GetLine(), 3);

  // The end of the text coming first still counts as a match.
  Scan<CrlfScanner> eScan("ab");
  CrlfScanner& e = eScan.s;
  // The text runs out after "ab" without a difference, which is taken as a match; "ax" differs at
  // a byte that is there. A caller needing the full text present must check the length itself.
  EXPECT_TRUE(e.MatchesText("abc"));
  EXPECT_FALSE(e.MatchesText("ax"));
  // Blank lines and an empty last line.
  Scan<CrlfScanner> bScan("\r\n\r\n");
  CrlfScanner& b = bScan.s;
  EXPECT_EQ(b.ReadRestOfLine(t), kScanOk);
  EXPECT_EQ(t, "");
  EXPECT_EQ(b.ReadRestOfLine(t), kScanOk);
  // Two CRLFs give two empty lines. Behind the second nothing is left, so the third call reports
  // the end although the line number has reached 3.
  EXPECT_EQ(b.ReadRestOfLine(t), kScanEnd);
  EXPECT_EQ(b.GetLine(), 3);
}

TEST(CrlfScanner, StringsAndStatuses) {
  Scan<CrlfScanner> sScan("  \"abc\r\n\"");
  CrlfScanner& s = sScan.s;
  std::string t;
  EXPECT_EQ(s.ReadToken(t), kScanBrokenString);
  EXPECT_EQ(s.GetPosition().cursor, s.TextStart() + 2);
  Scan<CrlfScanner> spScan("   ");
  CrlfScanner& sp = spScan.s;
  EXPECT_FALSE(sp.IsAtEnd());  // no skipping
  EXPECT_EQ(sp.ReadToken(t), kScanEnd);
  // The failed read has still skipped the blanks, which is why IsAtEnd changes from false to true.
  EXPECT_TRUE(sp.IsAtEnd());
  // A Peek of the line end gives 5 and leaves the scanner in place.
  Scan<CrlfScanner> pScan("x  \r\ny");
  CrlfScanner& p = pScan.s;
  p.ReadToken(t);
  EXPECT_EQ(p.Peek(t), kScanEndOfLine);
  // Skip may pass the blanks but not the line end, so the next reads report it again. ExpectSymbol
  // gives kScanEndOfLine here as well, which lets a caller tell a missing symbol from a wrong one.
  p.Skip();
  EXPECT_EQ(p.ReadToken(t), kScanEndOfLine);
  EXPECT_EQ(p.ExpectSymbol(","), kScanEndOfLine);
  p.NextLine();
  EXPECT_EQ(p.ReadToken(t), kTokenIdentifier);
  EXPECT_EQ(t, "y");
  // An LF alone is neither blank nor line end.
  Scan<CrlfScanner> lfScan("a\nb");
  CrlfScanner& lf = lfScan.s;
  lf.ReadToken(t);
  EXPECT_EQ(lf.ReadToken(t), kScanMismatch);
  EXPECT_FALSE(lf.IsAtEndOfLine());
}

TEST(CrlfScanner, ScenarioLikeText) {
  // Mixes the two ways of reading on one scanner: MatchesText decides by the first character,
  // command lines are read as tokens and left with NextLine, and the text line is taken raw with
  // ReadRestOfLine, which already moves on to the next line.
  const std::string text =
      "*start\r\n"
      "@bg file=\"bg01\" time=500 // back\r\n"
      "「こんにちは」\r\n"
      "#wait 10\r\n";
  Scan<CrlfScanner> sScan(text);
  CrlfScanner& s = sScan.s;
  std::string t;
  ASSERT_TRUE(s.MatchesText("*"));
  EXPECT_EQ(s.ReadSymbol(t), kScanOk);
  EXPECT_EQ(s.ReadIdentifier(t), kScanOk);
  EXPECT_EQ(t, "start");
  EXPECT_TRUE(s.IsAtEndOfLine());
  s.NextLine();
  std::vector<Read> line2 = ReadAll(s);
  std::vector<Read> want2 = {{133, "@", 2}, {129, "bg", 2}, {129, "file", 2}, {133, "=", 2},
                             {131, "bg01", 2}, {129, "time", 2}, {133, "=", 2}, {128, "500", 2},
                             {5, "", 2}};
  EXPECT_EQ(line2, want2);
  s.NextLine();
  EXPECT_EQ(s.ReadRestOfLine(t), kScanOk);
  EXPECT_EQ(t, "「こんにちは」");
  EXPECT_TRUE(s.MatchesText("#"));
  EXPECT_EQ(s.GetLine(), 4);
}

}  // namespace

// Token sets: TokenStream over "TOKENSET" files and the writer that makes
// them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/FreeFormScanner.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "core/TokenSetWriter.h"
#include "core/TokenStream.h"
#include "platform/FileSystem.h"

namespace {

// A script of the object language as authors write it: CR LF lines,
// comments of both kinds, strings with escapes, Shift-JIS text in
// identifiers, strings and comments.
const std::string kScript =
    "// タイトル画面\r\n"
    "class Title : Screen {\r\n"
    "  /* 初期化\r\n"
    "     (複数行のコメント) */\r\n"
    "  int count = 0;\r\n"
    "  string 表示名 = \"ソフト\\\"表\\\"\";\r\n"
    "  function Main() {\r\n"
    "    CreateImage(\"bg\\\\01\", 800x600, 'A', -12.5);\r\n"
    "    if (count >= 10 && flag != 1) { count += 1; }\r\n"
    "    Move(\"*/button\", 0, 0, 500, \"AccDec2\"); // 移動\r\n"
    "    $x = #y @ z ? a : b % c . d;\r\n"
    "    Say(\"「こんにちは」と彼女は言った。\");\r\n"
    "  }\r\n"
    "}\r\n";

// Builds the reference token list that the stored token set is compared with, by scanning the
// source text directly.
std::vector<Token> ScanWithFreeForm(const std::string& text) {
  OperatorTable table;
  table.RegisterDefaults();
  FreeFormScanner s(text, true);
  s.SetOperatorTable(table);
  std::vector<Token> tokens;
  for (;;) {
    if (s.IsAtEnd()) break;
    Token t;
    t.line = static_cast<uint32_t>(s.GetLine());
    int r = s.ReadToken(t.text);
    // EXPECT records the failure but does not leave the function, so the break on the next line is
    // needed to end the loop on a scan error.
    EXPECT_FALSE(IsTokenEndOrError(r)) << "line " << t.line;
    if (IsTokenEndOrError(r)) break;
    // ReadToken's result is both status and kind: once end and errors are ruled out, it is the
    // value stored in the file.
    t.kind = static_cast<uint8_t>(r);
    tokens.push_back(t);
  }
  return tokens;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Makes the 16 byte header: 8 bytes of magic without a NUL, then version and count, 4 bytes each
// in the machine's own byte order.
std::string Header(const char magic[8], uint32_t version, uint32_t count) {
  std::string h(magic, 8);
  h.append(reinterpret_cast<const char*>(&version), 4);
  h.append(reinterpret_cast<const char*>(&count), 4);
  return h;
}

// Makes one record: 4 bytes of line, 1 byte of kind, the text and a closing NUL. No length is
// stored, so the NUL alone marks where the text ends.
std::string Record(uint32_t line, uint8_t kind, const std::string& text) {
  std::string r(reinterpret_cast<const char*>(&line), 4);
  r.push_back(static_cast<char>(kind));
  r += text;
  r.push_back('\0');
  return r;
}

// The buffer and the stream end with this call, while the tests go on reading ts, so the loaded
// tokens must not depend on either.
int32_t LoadFromBytes(TokenStream& ts, const std::string& bytes) {
  std::vector<uint8_t> b = Bytes(bytes);
  ByteStream s(ByteStream::kRead, &b);
  return ts.LoadTokenSet(s);
}

// A scratch folder set as the base directory; native path with '/'.
std::string Scratch() {
  const char* root = std::getenv("SORVANE_TEST_TMP");
  // An unset or empty variable falls back to /tmp. The process id keeps test programs running side
  // by side out of each other's folder.
  std::string dir = std::string(root && *root ? root : "/tmp") + "/scan_tokens_" + std::to_string(::getpid());
  // The folder is emptied first, so files from an earlier test in this process cannot affect the
  // result.
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  SetBaseDirectory(platform::EnginePathFromNative(dir));
  return dir;
}

void WriteNative(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(TokenSet, WrittenScriptReadsBackAsTheScannerSawIt) {
  // Writer -> pack -> TokenStream, compared with FreeFormScanner on the
  // source, token by token through the TextScanner interface.
  std::vector<uint8_t> tkn;
  std::string error;
  ASSERT_TRUE(TokenSetWriter::Build(kScript, tkn, error)) << error;
  std::string dir = Scratch();
  std::vector<PackInput> files;
  files.push_back({"title.tkn", tkn, true});
  std::vector<uint8_t> pack;
  ASSERT_TRUE(BuildPack("Script.dat", files, pack, &error)) << error;
  WriteNative(dir + "/Script.dat", pack);
  WriteNative(dir + "/title.tkn", tkn);  // a loose twin is not used

  ClearPackIndex();
  TokenStream stream;
  // Loading succeeds only if the folder part leads to Script.dat and the name matches title.tkn in
  // spite of its capital T.
  ASSERT_EQ(stream.LoadTokenSet(Path("Script\\Title.tkn")), TokenStream::kLoaded);
  EXPECT_EQ(stream.Tokens(), ScanWithFreeForm(kScript));
  // Two empty lists would also compare equal, so this makes sure that the comparison above had
  // something to compare.
  ASSERT_GT(stream.Tokens().size(), 80u);

  OperatorTable table;
  table.RegisterDefaults();
  FreeFormScanner source(kScript, true);
  source.SetOperatorTable(table);
  TextScanner* scanners[2] = {&source, &stream};
  for (int i = 0;; ++i) {
    std::string a, b;
    ASSERT_EQ(scanners[0]->IsAtEnd(), scanners[1]->IsAtEnd()) << i;
    // Both scanners are asked for the line before the read, as it describes the next token and the
    // read moves on.
    int la = scanners[0]->GetLine();
    int ra = scanners[0]->ReadToken(a);
    int lb = scanners[1]->GetLine();
    int rb = scanners[1]->ReadToken(b);
    ASSERT_EQ(ra, rb) << "token " << i;
    // Leaves before the text and line checks, which apply to real tokens only: at the end the
    // stream reports line -1, and the source scanner need not agree.
    if (ra == kScanEnd) break;
    EXPECT_EQ(a, b) << "token " << i;
    EXPECT_EQ(la, lb) << "token " << i << " '" << a << "'";
  }

  // Spot checks on what the file holds.
  const std::vector<Token>& t = stream.Tokens();
  EXPECT_EQ(t[0], (Token{2, kTokenIdentifier, "class"}));
  // Returns the first token with this text, or an empty Token when there is none. The 移動 check
  // below relies on that empty Token having kind 0.
  auto find = [&](const std::string& text) {
    for (const Token& k : t)
      if (k.text == text) return k;
    return Token{};
  };
  EXPECT_EQ(find("表示名"), (Token{6, kTokenIdentifier, "表示名"}));
  // In Shift-JIS the second byte of both ソ and 表 is 0x5C, the backslash. A scanner going byte by
  // byte would take it for an escape and spoil the text or the closing quote.
  EXPECT_EQ(find("ソフト\"表\""), (Token{6, kTokenString, "ソフト\"表\""}));
  // The script has two backslashes here; the stored text has one, because escapes are resolved
  // when the set is written and not when it is loaded.
  EXPECT_EQ(find("bg\\01"), (Token{8, kTokenString, "bg\\01"}));
  EXPECT_EQ(find("800x600"), (Token{8, kTokenNumberWord, "800x600"}));
  EXPECT_EQ(find("A"), (Token{8, kTokenQuoted, "A"}));
  EXPECT_EQ(find("*/button"), (Token{10, kTokenString, "*/button"}));
  EXPECT_EQ(find("「こんにちは」と彼女は言った。"), (Token{12, kTokenString, "「こんにちは」と彼女は言った。"}));
  EXPECT_EQ(find("移動").kind, 0);  // comments are not tokens

  // Game assets come from packs only.
  TokenStream loose;
  // The loose title.tkn does lie in the base directory, so this must fail although the file
  // exists. A name missing from an existing pack gives the same code.
  EXPECT_EQ(loose.LoadTokenSet(Path("title.tkn")), TokenStream::kCannotRead);
  EXPECT_EQ(loose.LoadTokenSet(Path("Script\\missing.tkn")), TokenStream::kCannotRead);
}

TEST(TokenSet, DevToolWritesTheSameFile) {
  // The sorvane-dev command, when it has been built in the same build tree
  // (this program is <build>/tests/core/..., the tool <build>/src/tools/dev/).
  char self[4096];
  // readlink adds no NUL, so one byte is held back for the terminator set below. The check on n
  // comes first because a failure returns -1, which would be a bad index.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  std::string exe = self;
  std::string build = exe.substr(0, exe.rfind("/tests/core/"));
  std::string tool = build + "/src/tools/dev/sorvane-dev";
  if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "sorvane-dev not built: " << tool;
  std::string dir = Scratch();
  WriteNative(dir + "/s.txt", Bytes(kScript));
  std::string cmd = "'" + tool + "' tokens '" + dir + "/s.txt' '" + dir + "/s.tkn'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(dir + "/s.tkn", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> expected;
  std::string error;
  ASSERT_TRUE(TokenSetWriter::Build(kScript, expected, error));
  EXPECT_EQ(written, expected);
  // A script that cannot be tokenised fails with status 1 and writes nothing.
  WriteNative(dir + "/bad.txt", Bytes("a = 1;\r\nb | c;\r\n"));
  cmd = "'" + tool + "' tokens '" + dir + "/bad.txt' '" + dir + "/bad.tkn' 2>/dev/null";
  // system returns a wait status rather than the exit code, so the code has to be extracted before
  // it is compared with 1.
  EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
  EXPECT_NE(access((dir + "/bad.tkn").c_str(), F_OK), 0);
}

TEST(TokenSet, FileLayout) {
  std::vector<Token> tokens = {{3, kTokenIdentifier, "ab"}, {4, kTokenString, ""}};
  std::vector<uint8_t> out;
  ASSERT_TRUE(EncodeTokenSet(tokens, out));
  std::string expected = Header("TOKENSET", 100, 2) + Record(3, 129, "ab") + Record(4, 131, "");
  EXPECT_EQ(out, Bytes(expected));
  // 16 bytes of header, then 4 + 1 + 2 + 1 = 8 for "ab" and 4 + 1 + 0 + 1 = 6 for the empty text,
  // 30 in all.
  ASSERT_EQ(out.size(), 16u + 8 + 6);
  // Texts holding a NUL, or kinds outside 128..133, would not read back.
  std::string error;
  // A marker byte: both refused calls below must leave the output exactly as it was.
  out.assign(1, 0xAA);
  // The explicit length 3 is needed, as a string made from the bare literal would end at the NUL
  // and hold only "a".
  EXPECT_FALSE(EncodeTokenSet({{1, kTokenString, std::string("a\0b", 3)}}, out, &error));
  EXPECT_NE(error.find("NUL"), std::string::npos);
  EXPECT_FALSE(EncodeTokenSet({{1, 5, "x"}}, out, &error));
  EXPECT_EQ(out, std::vector<uint8_t>(1, 0xAA));
}

TEST(TokenSet, WriterReportsWhatCannotBeTokenised) {
  struct Case {
    // A std::string rather than a char pointer, because the last case carries a NUL inside its 10
    // bytes.
    std::string text;
    const char* message;
  } cases[] = {
      {"a;\r\nb | c", "line 2: a byte that is no symbol (0x7C)"},
      {"x = \"abc\tdef\";", "line 1: a quoted string is broken by a tab or a line end"},
      {"\r\n\r\n'never closed", "line 3: a quoted string has no closing quote"},
      {std::string("s = \"a\0b\";", 10), "cannot be stored: its text holds a NUL byte"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(TokenSetWriter::Build(c.text, out, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(TokenSetWriter::Build("", out, error));
  // An empty script is valid and gives a bare header with a count of 0.
  EXPECT_EQ(out, Bytes(Header("TOKENSET", 100, 0)));
}

TEST(TokenStream, HeaderErrors) {
  TokenStream ts;
  EXPECT_EQ(LoadFromBytes(ts, Header("TOKENSEX", 100, 0)), TokenStream::kBadMagic);
  EXPECT_EQ(LoadFromBytes(ts, Header("TOKENSET", 101, 0)), TokenStream::kBadVersion);
  // A wrong magic or version comes back as a result code, but input that ends inside the header
  // throws. Here the magic is complete and the version is missing.
  EXPECT_THROW(LoadFromBytes(ts, "TOKENSET"), CException_IO);
  EXPECT_THROW(LoadFromBytes(ts, "TOK"), CException_IO);
  ASSERT_EQ(LoadFromBytes(ts, Header("TOKENSET", 100, 0) + "trailing bytes are ignored"), TokenStream::kLoaded);
  EXPECT_TRUE(ts.IsAtEnd());
  EXPECT_EQ(ts.GetLine(), -1);
  std::string t;
  EXPECT_EQ(ts.ReadToken(t), kScanEnd);
  EXPECT_EQ(ts.Peek(t), kScanEnd);
  // At the end even a comparison reports kScanEnd and not kScanMismatch, so a caller can tell a
  // missing token from a wrong one.
  EXPECT_EQ(ts.ExpectSymbol("+"), kScanEnd);
  EXPECT_EQ(ts.ReadIdentifier(t), kScanEnd);
}

TEST(TokenStream, DamagedRecords) {
  TokenStream ts;
  // Fewer records than counted: the read error passes to the caller and
  // the tokens read so far stay.
  std::string two = Record(1, 129, "a") + Record(2, 128, "5");
  EXPECT_THROW(LoadFromBytes(ts, Header("TOKENSET", 100, 3) + two), CException_IO);
  EXPECT_EQ(ts.Tokens().size(), 2u);
  // A text without its NUL.
  std::string cut = Record(1, 129, "abc");
  // Drops the closing NUL, so the reader runs out of bytes while still looking for the end of the
  // text.
  cut.pop_back();
  EXPECT_THROW(LoadFromBytes(ts, Header("TOKENSET", 100, 1) + cut), CException_IO);
  // An enormous count is not trusted.
  EXPECT_THROW(LoadFromBytes(ts, Header("TOKENSET", 100, 0xFFFFFFFFu) + two), CException_IO);
  // A kind that is no token kind would read as a status: refused.
  EXPECT_EQ(LoadFromBytes(ts, Header("TOKENSET", 100, 2) + Record(1, 129, "a") + Record(1, 5, "x")),
            TokenStream::kBadRecord);
  // The good record before the refused one stays, and the refused one is not added.
  EXPECT_EQ(ts.Tokens().size(), 1u);
}

// Loads seven tokens before each test, with indexes 0 to 6: every kind from 128 to 133 once, and a
// second symbol at the end. The lines are 1, 1, 2, 2, 3, 4 and 5.
struct StreamFixture : ::testing::Test {
  TokenStream ts;
  void SetUp() override {
    std::string body = Record(1, 128, "12") + Record(1, 133, "+=") + Record(2, 129, "x") +
                       Record(2, 130, "3d") + Record(3, 131, "s") + Record(4, 132, "q") +
                       Record(5, 133, "+");
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can count on all seven
    // tokens.
    ASSERT_EQ(LoadFromBytes(ts, Header("TOKENSET", 100, 7) + body), TokenStream::kLoaded);
  }
};

TEST_F(StreamFixture, KindReadersAndPeek) {
  std::string t;
  EXPECT_EQ(ts.ReadIdentifier(t), kScanMismatch);
  // A mismatch uses up nothing. The rest of this test depends on it: each wrong reader is followed
  // by the right one on the same token.
  EXPECT_EQ(ts.Index(), 0u);
  // Peek fills in the text and returns the kind like ReadToken, but leaves the index at 0, so the
  // next read gives "12" again.
  EXPECT_EQ(ts.Peek(t), kTokenInteger);
  EXPECT_EQ(t, "12");
  EXPECT_EQ(ts.Index(), 0u);
  EXPECT_EQ(ts.ReadToken(t), kTokenInteger);
  EXPECT_EQ(ts.ExpectSymbol("+"), kScanMismatch);  // whole-text comparison
  EXPECT_EQ(ts.ExpectSymbol("+="), kScanOk);
  EXPECT_EQ(ts.GetLine(), 2);
  EXPECT_EQ(ts.ReadString(t), kScanMismatch);
  // The readers for one kind return kScanOk, while ReadToken returns the kind itself.
  EXPECT_EQ(ts.ReadIdentifier(t), kScanOk);
  EXPECT_EQ(t, "x");
  EXPECT_EQ(ts.ReadInteger(t), kScanMismatch);
  EXPECT_EQ(ts.ReadNumberWord(t), kScanOk);
  EXPECT_EQ(t, "3d");
  EXPECT_EQ(ts.ReadQuoted(t), kScanMismatch);
  EXPECT_EQ(ts.ReadString(t), kScanOk);
  EXPECT_EQ(ts.ReadSymbol(t), kScanMismatch);
  EXPECT_EQ(ts.ReadQuoted(t), kScanOk);
  EXPECT_EQ(t, "q");
  EXPECT_EQ(ts.GetLine(), 5);
  EXPECT_EQ(ts.ReadSymbol(t), kScanOk);
  EXPECT_EQ(t, "+");
  EXPECT_TRUE(ts.IsAtEnd());
  EXPECT_EQ(ts.GetLine(), -1);
  EXPECT_EQ(ts.ReadSymbol(t), kScanEnd);
}

TEST_F(StreamFixture, PositionsAndSkip) {
  std::string a, b, c;
  ts.ReadToken(a);
  ScanPosition p = ts.GetPosition();
  // For this class the line field of a position holds the token index, not a source line: one
  // token has been read, so it is 1. SetPosition takes it back the same way.
  EXPECT_EQ(p.line, 1);
  EXPECT_EQ(p.cursor, nullptr);
  ts.ReadToken(a);
  ts.ReadToken(b);
  // Two more tokens were read, "+=" into a and "x" into b. Going back to index 1 makes the next
  // read give "+=" again.
  ts.SetPosition(p);
  ts.ReadToken(c);
  EXPECT_EQ(c, a);
  EXPECT_EQ(c, "+=");
  ts.Skip();
  ts.Skip();
  // The reads and the two skips went past indexes 1, 2 and 3, so this one gets "s" at index 4.
  EXPECT_EQ(ts.ReadToken(c), kTokenString);
  // Only two tokens are left, so the last three calls must do nothing and the index must not run
  // past the end.
  for (int i = 0; i < 5; ++i) ts.Skip();  // past the end
  EXPECT_TRUE(ts.IsAtEnd());
  EXPECT_EQ(ts.ReadToken(c), kScanEnd);
  EXPECT_EQ(ts.GetLine(), -1);
  // Loading again replaces the tokens and keeps the index.
  ts.SetPosition(ScanPosition{nullptr, 1});
  ASSERT_EQ(LoadFromBytes(ts, Header("TOKENSET", 100, 2) + Record(9, 129, "p") + Record(9, 129, "q")),
            TokenStream::kLoaded);
  // The index 1 set before loading still holds for the new set, so the read below gives "q" and
  // not "p". A caller that wants the first token must set the position back itself.
  EXPECT_EQ(ts.Index(), 1u);
  EXPECT_EQ(ts.ReadToken(c), kTokenIdentifier);
  EXPECT_EQ(c, "q");
}

}  // namespace

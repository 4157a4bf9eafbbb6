// Drives FreeFormScanner, CrlfScanner and TokenStream with arbitrary input.
// Checks: the cursor never leaves the text, reading to the end always
// finishes, and a token set written from a text reads back as the scanner
// saw the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/CrlfScanner.h"
#include "core/Error.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/TokenSetWriter.h"
#include "core/TokenStream.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Bytes that matter to the scanners, so random input makes real structure.
const char kAlphabet[] = "ab_Z09 \t\r\n\r\n\"'\\/*|=+-<>!&,;{}#@\x81\x95\x5c\x82\xa0\xfc\x00";

// Unmapped bytes go in as they are, NUL included, so the text's length is what bounds it, not a
// terminator.
std::string MakeText(const uint8_t* data, size_t size, bool mapped) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    // The subtraction drops the terminator that the compiler appends to the literal, while the NUL
    // written at its end stays among the choices.
    text.push_back(mapped ? kAlphabet[data[i] % (sizeof kAlphabet - 1)] : static_cast<char>(data[i]));
  }
  return text;
}

template <typename S>
void CheckInside(S& s) {
  // A cursor equal to TextEnd is allowed, since that is where a finished scan rests.
  ScanPosition p = s.GetPosition();
  Check(p.cursor >= s.TextStart() && p.cursor <= s.TextEnd());
  Check(p.line >= 1);
}

// Random operations shared by both text scanners.
template <typename S>
bool CommonOp(S& s, uint8_t op, ScanPosition& saved) {
  std::string t;
  // Remainders 0 to 12 run here, and 13 returns false so that the caller spends the byte on an
  // operation only its own scanner has.
  switch (op % 14) {
    case 0: s.ReadToken(t); break;
    case 1: s.ReadString(t); break;
    case 2: s.ReadQuoted(t); break;
    case 3: s.ReadIdentifier(t); break;
    case 4: s.ReadNumberWord(t); break;
    case 5: s.ReadInteger(t); break;
    case 6: s.ReadSymbol(t); break;
    case 7: s.Peek(t); break;
    case 8: s.ExpectSymbol("=="); break;
    case 9: s.Skip(); break;
    case 10: s.IsAtEnd(); break;
    case 11: saved = s.GetPosition(); break;
    case 12: s.SetPosition(saved); break;
    default: return false;
  }
  return true;
}

void DriveFreeForm(const std::string& text, const uint8_t* ops, size_t nops, bool comments,
                   const OperatorTable& table) {
  FreeFormScanner s(text, comments);
  s.SetOperatorTable(table);
  // Taken before the loop so that a restore with no earlier save goes back to the start of this
  // text.
  ScanPosition saved = s.GetPosition();
  for (size_t i = 0; i < nops; ++i) {
    if (!CommonOp(s, ops[i], saved)) {
      std::string c;
      s.ReadCharacter(c);
    }
    CheckInside(s);
  }
  // Reading to the end finishes: every token read moves the cursor on.
  FreeFormScanner r(text, comments);
  r.SetOperatorTable(table);
  for (size_t n = 0;; ++n) {
    // A token takes at least one byte, so a two-byte text yields at most two tokens before the
    // end. A scanner that stops moving passes the bound and aborts instead of hanging.
    Check(n <= text.size() + 1);
    std::string t;
    if (IsTokenEndOrError(r.ReadToken(t))) break;
  }
}

void DriveCrlf(const std::string& text, const uint8_t* ops, size_t nops, bool comments,
               const OperatorTable& table) {
  CrlfScanner s(text, comments);
  s.SetOperatorTable(table);
  ScanPosition saved = s.GetPosition();
  for (size_t i = 0; i < nops; ++i) {
    if (!CommonOp(s, ops[i], saved)) {
      std::string t;
      // Only bytes with remainder 13 by 14 arrive here, yet each case can be reached: 55, 41, 27,
      // 13 and 69 give 0, 1, 2, 3 and 4.
      switch (ops[i] % 5) {
        case 0: s.NextLine(); break;
        case 1: s.ReadRestOfLine(t); break;
        case 2: s.IsAtEndOfLine(); break;
        case 3: s.MatchesText("//"); break;
        default: s.IsAtLineStart(); break;
      }
    }
    CheckInside(s);
  }
  // Line by line to the end finishes too.
  CrlfScanner r(text, comments);
  r.SetOperatorTable(table);
  // Counts over the whole text and is not reset per line, so tokens read twice on different lines
  // also count against the bound.
  size_t reads = 0;
  while (!r.IsAtEnd()) {
    std::string t;
    while (!IsTokenEndOrError(r.ReadToken(t))) Check(++reads <= text.size() + 1);
    // Taken after the line's tokens are used up, so NextLine itself has to move the cursor or
    // reach the end; otherwise the outer loop would never finish.
    const char* before = r.GetPosition().cursor;
    r.NextLine();
    Check(r.GetPosition().cursor > before || r.IsAtEnd());
  }
}

void DriveTokenSet(const uint8_t* data, size_t size, bool withHeader) {
  std::vector<uint8_t> bytes;
  if (withHeader) {
    const uint8_t header[16] = {'T', 'O', 'K', 'E', 'N', 'S', 'E', 'T', 100, 0, 0, 0,
                                static_cast<uint8_t>(size % 7), 0, 0, 0};
    bytes.assign(header, header + 16);
  }
  bytes.insert(bytes.end(), data, data + size);
  ByteStream stream(ByteStream::kRead, &bytes);
  TokenStream ts;
  try {
    // The result is ignored and an exception swallowed, because the reads below must also survive
    // a stream whose load failed.
    ts.LoadTokenSet(stream);
  } catch (const CException_IO&) {
  }
  std::string t;
  for (size_t i = 0; i < 64; ++i) {
    // Seven is one more than six, so the cases run in turn and the size picks the first: size 8
    // starts at case 2, then 3, 4, 5, 0.
    switch ((i * 7 + size) % 6) {
      case 0: ts.ReadToken(t); break;
      case 1: ts.Peek(t); break;
      case 2: ts.ExpectSymbol("+"); break;
      case 3: ts.ReadIdentifier(t); break;
      case 4: ts.GetLine(); break;
      default: ts.Skip(); break;
    }
  }
}

void RoundTrip(const std::string& text, const OperatorTable& table) {
  std::vector<uint8_t> file;
  std::string error;
  // A text the writer refuses has no token set to compare.
  if (!TokenSetWriter::Build(text, file, error)) return;
  ByteStream stream(ByteStream::kRead, &file);
  TokenStream ts;
  Check(ts.LoadTokenSet(stream) == TokenStream::kLoaded);
  FreeFormScanner s(text, true);
  s.SetOperatorTable(table);
  for (;;) {
    std::string a, b;
    // End and line are compared before the reads, because reading moves both sides on.
    Check(s.IsAtEnd() == ts.IsAtEnd());
    Check(s.IsAtEnd() || s.GetLine() == ts.GetLine());
    int ra = s.ReadToken(a);
    int rb = ts.ReadToken(b);
    Check(ra == rb);
    // Both sides have returned the end here, so their strings are not compared.
    if (ra == kScanEnd) break;
    Check(a == b);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static OperatorTable table;
  table.RegisterDefaults();
  uint8_t mode = data[0];
  // The first two bytes are flags and the rest is halved, an odd byte going to the operations:
  // size 10 gives split 6, text in bytes 2 to 5 and operations in 6 to 9.
  size_t split = 2 + (size - 2) / 2;
  const uint8_t* body = data + 2;
  size_t bodySize = split - 2;
  const uint8_t* ops = data + split;
  size_t nops = size - split;
  std::string text = MakeText(body, bodySize, (mode & 1) != 0);
  bool comments = (data[1] & 1) != 0;
  DriveFreeForm(text, ops, nops, comments, table);
  DriveCrlf(text, ops, nops, comments, table);
  // Takes everything after the first byte, so the second flag byte, text and operations all serve
  // again as token set data.
  DriveTokenSet(data + 1, size - 1, (mode & 2) != 0);
  RoundTrip(text, table);
  return 0;
}

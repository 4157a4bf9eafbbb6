/*
 * Checks and parses the text forms of command parameters: object names, target lists, sound
 * channels, margins, tab order and curve points. The validators walk the bytes themselves,
 * stepping over double-byte characters where names are checked, and return nothing when the text
 * is accepted. The parsers run a scanner with the standard symbols over the text and fill the
 * caller's output. The three curve parsers share one group reader and differ in the brackets they
 * ask for and the number of points they accept. A failed check here ends in a syntax report whose
 * number tells which check it was.
 */
#include "script/vm/compiler/ParamFormats.h"

#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/String.h"
#include "script/values/LiteralParser.h"
#include "script/values/Variant.h"
#include "script/vm/compiler/CompilerErrors.h"

namespace {

[[noreturn]] void Reject(int line) { ReportCompilerSyntaxError(kSourceParamFormats, line); }

// The lead byte ranges of Shift_JIS. Single-byte katakana lie between the two ranges, so
// CheckNameBytes treats them as single bytes and refuses them.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsAsciiLetterOrDigit(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool IsDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }

// Walks a name or path: double-byte characters are stepped over (a lead byte
// at the very end is refused); single bytes must be a letter, a digit or one
// of `extra`.
void CheckNameBytes(const std::string& text, const char* extra, int line) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(c)) {
      if (i + 1 >= n) Reject(line);
      // The second byte is skipped unseen, since it may have the value of an ASCII character.
      ++i;
      continue;
    }
    if (IsAsciiLetterOrDigit(c)) continue;
    bool ok = false;
    for (const char* e = extra; *e != '\0'; ++e) {
      if (static_cast<unsigned char>(*e) == c) ok = true;
    }
    if (!ok) Reject(line);
  }
}

// Matches whole texts only: "BGM1*" is not a pattern, and the pattern list refuses it at the star.
bool IsChannelPattern(const std::string& text) {
  return text == "*" || text == "BGM*" || text == "SE*" || text == "VOICE*" || text == "SYSTEM*";
}

// Length of the group prefix the text begins with, tested in the order BGM,
// SE, VOICE, SYSTEM; 0 when none.
size_t ChannelPrefixLength(const std::string& text) {
  static const char* const kPrefixes[] = {"BGM", "SE", "VOICE", "SYSTEM"};
  for (const char* prefix : kPrefixes) {
    const std::string p(prefix);
    if (text.compare(0, p.size(), p) == 0) return p.size();
  }
  return 0;
}

bool HasByte(const std::string& text, char wanted) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(c)) {
      ++i;
      continue;
    }
    if (text[i] == wanted) return true;
  }
  return false;
}

const OperatorTable& StandardSymbols() {
  static OperatorTable table;
  table.RegisterDefaults();
  return table;
}

void ExpectOrReject(FreeFormScanner& scanner, const char* symbol, int line) {
  if (scanner.ExpectSymbol(symbol) != 0) Reject(line);
}

// Reads groups while the next token is the opening symbol the pattern asks
// for at that position; the list ends quietly at anything else.
void ParsePointGroups(const std::string& text, std::vector<Point>& out, const char* (*openerAt)(size_t)) {
  out.clear();
  FreeFormScanner scanner(text, false);
  scanner.SetOperatorTable(StandardSymbols());
  for (;;) {
    // The number of points read so far is the position of the next group, which decides its
    // bracket.
    const char* opener = openerAt(out.size());
    std::string next;
    // A wrong bracket shows up only in the caller's count. As Bezier points, "(0,0)(1,1)" stops
    // after one group and is then refused for having fewer than four.
    if (scanner.Peek(next) != kTokenSymbol || next != opener) return;
    scanner.Skip();
    Point p;
    int value = 0;
    ParseSignedInteger(scanner, value);
    p.x = value;
    ExpectOrReject(scanner, ",", 93);
    ParseSignedInteger(scanner, value);
    p.y = value;
    ExpectOrReject(scanner, opener[0] == '(' ? ")" : "}", 96);
    out.push_back(p);
  }
}

}  // namespace

void ValidateObjectNameText(const std::string& text) {
  if (text.empty()) Reject(104);
  CheckNameBytes(text, "_/.", 105);
}

// An empty item passes, unlike an empty object name, because there are no bytes to check.
void ValidateTargetPathList(const std::string& text) {
  std::vector<std::string> items;
  SplitString(',', text, items);
  for (const std::string& item : items) CheckNameBytes(item, "_,.*/", 111);
}

// Accepts one channel, a group prefix and a decimal number without leading zeros: "SE0" and "SE12"
// pass, while "SE", "SE01" and "SE*" are refused.
void ValidateSoundChannelText(const std::string& text) {
  if (HasByte(text, ' ') || HasByte(text, ',')) Reject(115);
  if (IsChannelPattern(text)) Reject(116);
  const size_t prefix = ChannelPrefixLength(text);
  if (prefix == 0) Reject(118);
  const std::string rest = text.substr(prefix);
  if (rest.empty()) Reject(120);
  for (char c : rest) {
    if (!IsDigitByte(static_cast<unsigned char>(c))) Reject(122);
  }
  if (rest.size() > 1 && rest[0] == '0') Reject(124);
}

// Looser than a single channel: patterns are allowed, the number may be missing and leading zeros
// are accepted, so "SE" and "SE01" both pass. An empty item has no prefix and is refused.
void ValidateSoundPatternList(const std::string& text) {
  std::vector<std::string> items;
  SplitString(',', text, items);
  for (const std::string& item : items) {
    if (HasByte(item, ' ')) Reject(131);
    if (IsChannelPattern(item)) continue;
    const size_t prefix = ChannelPrefixLength(item);
    if (prefix == 0) Reject(134);
    for (size_t i = prefix; i < item.size(); ++i) {
      if (!IsDigitByte(static_cast<unsigned char>(item[i]))) Reject(136);
    }
  }
}

// Empty text gives four zeros, "4,8" gives 4, 4, 8, 8, and four numbers are taken as they stand.
// Three are refused at the missing third comma. The output is written only after parsing succeeds,
// so a refusal leaves zeros.
void ParseMargins(const std::string& text, int32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (text.empty()) return;
  FreeFormScanner scanner(text, false);
  scanner.SetOperatorTable(StandardSymbols());
  int a = 0;
  int b = 0;
  ParseSignedInteger(scanner, a);
  ExpectOrReject(scanner, ",", 149);
  ParseSignedInteger(scanner, b);
  if (scanner.IsAtEnd()) {
    out[0] = a;
    out[1] = a;
    out[2] = b;
    out[3] = b;
    return;
  }
  int c = 0;
  int d = 0;
  ExpectOrReject(scanner, ",", 160);
  ParseSignedInteger(scanner, c);
  ExpectOrReject(scanner, ",", 162);
  ParseSignedInteger(scanner, d);
  if (!scanner.IsAtEnd()) Reject(164);
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

// Any integer is valid, negative ones included. The string "Invalid" is accepted too and leaves
// `valid` false with index 0.
void ParseTabOrder(const Variant& value, bool& valid, int32_t& index) {
  valid = false;
  index = 0;
  if (value.Kind() == TypeKind::Int) {
    valid = true;
    index = value.IntValue();
    return;
  }
  if (value.Kind() == TypeKind::String && value.Text() == "Invalid") return;
  Reject(180);
}

// The brackets repeat as ( { {, and the list must close with a round group, so 4, 7 or 10 points
// are accepted.
void ParseBezierPoints(const std::string& text, std::vector<Point>& out) {
  ParsePointGroups(text, out, [](size_t i) { return i % 3 == 0 ? "(" : "{"; });
  if (out.size() % 3 != 1) Reject(185);
  if (out.size() < 4) Reject(186);
}

// Round and curly groups alternate in pairs, and at least two pairs are needed: 4, 6 or 8 points
// pass, 5 do not.
void ParseHermitePoints(const std::string& text, std::vector<Point>& out) {
  ParsePointGroups(text, out, [](size_t i) { return i % 2 == 0 ? "(" : "{"; });
  if (out.size() % 2 != 0) Reject(191);
  if (out.size() < 4) Reject(192);
}

void ParseSplinePoints(const std::string& text, std::vector<Point>& out) {
  ParsePointGroups(text, out, [](size_t) { return "("; });
  if (out.size() < 2) Reject(197);
}

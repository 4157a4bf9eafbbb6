/*
 * Reads one literal value from a TextScanner into a Variant: a string, bool, colour, int, float,
 * percent or "@" command with named arguments. ParseValueExpression picks the form by the first
 * token, and the helper for that form reads on from there. ParseCommandArguments calls it again
 * for each argument value, so commands nest, and g_nesting counts how deep. Tokens are consumed as
 * they are read and not put back; where the next one may belong to the caller, it is only peeked
 * at. A mismatch ends in SyntaxError, which does not return.
 */
#include "script/values/LiteralParser.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/String.h"
#include "script/values/ScriptEnvironment.h"

namespace {

const char kSintaxCaption[] = "Sintax Error";
const char kSintaxMessage[] = "スクリプト解析中に不正な処理を行いました";

// Report sites.
enum : int {
  kLineBrokenString = 101,
  kLineSingleQuote = 102,
  kLineBareWord = 103,
  kLineRgbSyntax = 110,
  kLineRgbRange = 111,
  kLineHashToken = 120,
  kLineHashDigit = 121,
  kLineHashCount = 122,
  kLineSignDigits = 130,
  kLineBadToken = 131,
  kLineFraction = 132,
  kLineDigits = 133,
  kLineCommandName = 140,
  kLineCommandOpen = 141,
  kLineCommandParam = 142,
  kLineCommandEquals = 143,
  kLineCommandSeparator = 144,
  kLineCommandStatus = 145,
  kLineNesting = 146,
  kLineSignedInteger = 150,
};

[[noreturn]] void SyntaxError(int line) {
  ReportFatalError(kSourceLiteralParser, line, 0, kSintaxCaption, kSintaxMessage);
}

int g_nesting = 0;

// Counts the command literals being read at this moment. The test comes before the increment: a
// constructor that throws gets no destructor call, so the count must still be untouched then. Once
// built, the guard also takes its step back when an error unwinds through it.
struct NestingGuard {
  NestingGuard() {
    if (g_nesting >= kMaxLiteralNesting) SyntaxError(kLineNesting);
    ++g_nesting;
  }
  ~NestingGuard() { --g_nesting; }
};

// The magnitude of an integer token: its digits in 32-bit unsigned
// arithmetic (a number beyond 4294967295 wraps), so that every int can be
// written, -2147483648 and 2147483648 alike giving the int minimum.
uint32_t ReadDigits(const std::string& digits) {
  // A lone "0" passes, while "07" and an empty text are refused.
  if (digits.empty() || (digits.size() >= 2 && digits[0] == '0')) SyntaxError(kLineDigits);
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') SyntaxError(kLineDigits);
    value = value * 10u + static_cast<uint32_t>(c - '0');
  }
  return value;
}

// The whole part of a float or percent: its digits read in full, as the
// nearest double (3000000000.5 is that number, not a wrapped int plus 0.5).
double ReadWholeDigits(const std::string& digits) {
  // Called for its checks only, the wrapped result is dropped. After it the text is known to be
  // plain digits, so from_chars cannot meet a sign or an exponent.
  ReadDigits(digits);
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars leaves value untouched when out of range, so without this line a huge number would
  // come back as 0.
  if (error == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  if (error != std::errc() || end != digits.data() + digits.size()) SyntaxError(kLineDigits);
  return value;
}

int32_t ApplySign(uint32_t magnitude, bool negative) {
  // The negation is done unsigned, where it is defined for every magnitude: 5 becomes 0xFFFFFFFB,
  // which reads as -5, and 2147483648 stays itself and reads as the int minimum.
  return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint32_t ParseHashColor(TextScanner& scanner) {
  std::string h;
  const int kind = scanner.ReadToken(h);
  // Hex digits reach here under different token kinds depending on their mix of letters and
  // numerals, so three kinds are let through and HexDigit judges each character.
  if (kind != kTokenIdentifier && kind != kTokenNumberWord && kind != kTokenInteger) SyntaxError(kLineHashToken);
  uint32_t d[8] = {};
  // Must come before the loop, since d has room for eight digits.
  if (h.size() > 8) SyntaxError(kLineHashCount);
  for (size_t i = 0; i < h.size(); ++i) {
    const int v = HexDigit(h[i]);
    if (v < 0) SyntaxError(kLineHashDigit);
    d[i] = static_cast<uint32_t>(v);
  }
  switch (h.size()) {
    // In the short forms each digit fills the upper half of its channel and the lower half stays
    // 0: "f80" gives 0xFFF08000.
    case 3: return 0xFF000000u + d[0] * 0x100000u + d[1] * 0x1000u + d[2] * 0x10u;
    case 4: return d[3] * 0x10000000u + d[0] * 0x100000u + d[1] * 0x1000u + d[2] * 0x10u;
    case 6: return 0xFF000000u + ((d[0] << 20) | (d[1] << 16) | (d[2] << 12) | (d[3] << 8) | (d[4] << 4) | d[5]);
    case 8:
      // Alpha is written last but stored in the top byte: "11223344" gives 0x44112233.
      return ((d[6] << 28) | (d[7] << 24)) +
             ((d[0] << 20) | (d[1] << 16) | (d[2] << 12) | (d[3] << 8) | (d[4] << 4) | d[5]);
    default: SyntaxError(kLineHashCount);
  }
}

uint32_t ParseRgbComponents(TextScanner& scanner, int count) {
  int c[4] = {};
  if (scanner.ExpectSymbol("(") != 0) SyntaxError(kLineRgbSyntax);
  for (int i = 0; i < count; ++i) {
    if (i != 0 && scanner.ExpectSymbol(",") != 0) SyntaxError(kLineRgbSyntax);
    // A sign is accepted here, so "-1" is read as a number and then refused by the range test.
    ParseSignedInteger(scanner, c[i]);
    if (c[i] < 0 || c[i] > 255) SyntaxError(kLineRgbRange);
  }
  if (scanner.ExpectSymbol(")") != 0) SyntaxError(kLineRgbSyntax);
  const uint32_t r = static_cast<uint32_t>(c[0]), g = static_cast<uint32_t>(c[1]), b = static_cast<uint32_t>(c[2]);
  const uint32_t a = count == 4 ? static_cast<uint32_t>(c[3]) : 0xFFu;
  // Each component is within 0 to 255, so the sums cannot carry into a neighbour: 255, 128, 0
  // without alpha gives 0xFFFF8000.
  return a * 0x1000000u + r * 0x10000u + g * 0x100u + b;
}

// A number whose sign (and integer digits) were read: "." digits, "%".
void ContinueNumber(TextScanner& scanner, Variant& out, bool negative, const std::string& digits) {
  std::string next;
  // Only peeked, because after a plain int this token belongs to whoever reads next.
  const int kind = scanner.Peek(next);
  if (kind == kTokenSymbol && next == ".") {
    scanner.Skip();
    std::string fraction;
    if (scanner.ReadToken(fraction) != kTokenInteger) SyntaxError(kLineFraction);
    double f = 0.0;
    ParseFractionDigits(fraction, f);
    const double n = ReadWholeDigits(digits);
    // The sign is applied to the finished sum; negating the whole part alone would turn "-1.5"
    // into -0.5.
    const double d = negative ? -(n + f) : n + f;
    std::string after;
    if (scanner.Peek(after) == kTokenSymbol && after == "%") {
      scanner.Skip();
      out.SetPercent(d);
    } else {
      out.SetNumber(d);
    }
    return;
  }
  if (kind == kTokenSymbol && next == "%") {
    scanner.Skip();
    const double n = ReadWholeDigits(digits);
    // The number is passed on as written, not divided by 100: "50%" hands over 50.
    out.SetPercent(negative ? -n : n);
    return;
  }
  out.SetInt(ApplySign(ReadDigits(digits), negative));
}

}  // namespace

bool LookUpColorName(std::string_view word, uint32_t& argb) {
  static const struct {
    const char* name;
    uint32_t argb;
  } kColors[] = {
      {"clear", 0x00000000u},  {"black", 0xFF000000u}, {"gray", 0xFF808080u},   {"silver", 0xFFC0C0C0u},
      {"white", 0xFFFFFFFFu},  {"red", 0xFFFF0000u},   {"lime", 0xFF00FF00u},   {"blue", 0xFF0000FFu},
      {"yellow", 0xFFFFFF00u}, {"aqua", 0xFF00FFFFu},  {"fuchsia", 0xFFFF00FFu}, {"maroon", 0xFF800000u},
      {"green", 0xFF008000u},  {"navy", 0xFF000080u},  {"olive", 0xFF808000u},  {"teal", 0xFF008080u},
      {"purple", 0xFF800080u},
  };
  // The match is exact and case-sensitive, and argb is written only when a name is found.
  for (const auto& c : kColors) {
    if (word == c.name) {
      argb = c.argb;
      return true;
    }
  }
  return false;
}

void ParseValueExpression(TextScanner& scanner, Variant& out, bool allowSingleQuoted, bool allowBareWord) {
  std::string t;
  const int kind = scanner.ReadToken(t);
  switch (kind) {
    case kScanBrokenString: SyntaxError(kLineBrokenString);
    case kTokenString: out.SetString(t); return;
    case kTokenQuoted:
      if (!allowSingleQuoted) SyntaxError(kLineSingleQuote);
      out.SetString(t);
      return;
    case kTokenIdentifier: {
      uint32_t argb = 0;
      // The fixed words are tested before allowBareWord, so "red" is a colour even where bare
      // words are allowed as strings.
      if (t == "true") {
        out.SetBool(true);
      } else if (t == "false") {
        out.SetBool(false);
      } else if (LookUpColorName(t, argb)) {
        out.SetColor(argb);
      } else if (t == "RGB") {
        out.SetColor(ParseRgbComponents(scanner, 3));
      } else if (t == "RGBA") {
        out.SetColor(ParseRgbComponents(scanner, 4));
      } else if (allowBareWord) {
        out.SetString(t);
      } else {
        SyntaxError(kLineBareWord);
      }
      return;
    }
    case kTokenSymbol:
      if (t == "#") {
        out.SetColor(ParseHashColor(scanner));
        return;
      }
      if (t == "+" || t == "-") {
        std::string digits;
        if (scanner.ReadToken(digits) != kTokenInteger) SyntaxError(kLineSignDigits);
        ContinueNumber(scanner, out, t == "-", digits);
        return;
      }
      if (t == "@") {
        std::string name;
        if (scanner.ReadToken(name) != kTokenIdentifier) SyntaxError(kLineCommandName);
        // Taken before the arguments are read, since they may hold further commands, and held
        // until this one is complete.
        NestingGuard guard;
        CommandValue command;
        ParseCommandArguments(scanner, name.c_str(), command, allowSingleQuoted, allowBareWord);
        out.SetCommand(command);
        return;
      }
      SyntaxError(kLineBadToken);
    case kTokenInteger: ContinueNumber(scanner, out, false, t); return;
    default: SyntaxError(kLineBadToken);
  }
}

// Reads an optional sign and digits and looks no further: for "1.5" it gives 1 and leaves the "."
// to the caller. out is written only on success.
void ParseSignedInteger(TextScanner& scanner, int& out) {
  std::string t;
  const int kind = scanner.ReadToken(t);
  if (kind == kTokenSymbol && (t == "+" || t == "-")) {
    std::string digits;
    if (scanner.ReadInteger(digits) != kScanOk) SyntaxError(kLineSignedInteger);
    const bool negative = t == "-";
    out = ApplySign(ReadDigits(digits), negative);
    return;
  }
  if (kind == kTokenInteger) {
    out = ApplySign(ReadDigits(t), false);
    return;
  }
  SyntaxError(kLineSignedInteger);
}

void ParseCommandArguments(TextScanner& scanner, const char* name, CommandValue& out, bool allowSingleQuoted,
                           bool allowBareWord) {
  // Name and parameters are reset first, so a reused CommandValue keeps nothing from before.
  out.SetName(name);
  out.ClearParams();
  if (scanner.ExpectSymbol("(") != 0) SyntaxError(kLineCommandOpen);
  std::string t;
  const int first = scanner.Peek(t);
  if (IsTokenEndOrError(first)) SyntaxError(kLineCommandStatus);
  // The empty list is recognised only here. After a comma a parameter name must follow, so
  // "(a=1,)" is a syntax error.
  if (first == kTokenSymbol && t == ")") {
    scanner.Skip();
    return;
  }
  for (;;) {
    std::string param;
    if (scanner.ReadToken(param) != kTokenIdentifier) SyntaxError(kLineCommandParam);
    if (scanner.ExpectSymbol("=") != 0) SyntaxError(kLineCommandEquals);
    Variant value;
    ParseValueExpression(scanner, value, allowSingleQuoted, allowBareWord);
    out.AddValue(param, value);
    std::string sep;
    const int kind = scanner.ReadSymbol(sep);
    if (kind != kScanOk) SyntaxError(kLineCommandSeparator);
    if (sep == ")") return;
    if (sep != ",") SyntaxError(kLineCommandSeparator);
  }
}

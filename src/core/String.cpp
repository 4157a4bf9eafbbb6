// Shift-JIS string utilities.
#include "core/String.h"

#include <cmath>
#include <cstdarg>

#include "core/Error.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace {
// Callers ask this only at the start of a character: a trail byte can have a lead byte's value, so
// asking in the middle of one would misread the rest of the text.
inline bool Lead(const std::string& s, size_t i) { return IsSjisLeadByte(static_cast<uint8_t>(s[i])); }
const char kInternalCaption[] = "Internal Error";
const char kInternalMessage[] = "内部で不正な処理を行いました";
}  // namespace

// A result of -1 covers bad arguments, a formatting error and cut text. After a cut the buffer
// still holds the beginning of the text; after an error it holds the empty string.
int FormatToBuffer(char* buffer, size_t size, const char* format, ...) {
  if (!buffer || size == 0) return -1;
  va_list args;
  va_start(args, format);
  int n = platform::FormatV(buffer, size, format, args);
  va_end(args);
  buffer[size - 1] = '\0';
  if (n < 0) {
    buffer[0] = '\0';
    return -1;
  }
  // n is the full length without the NUL, so a 10-byte buffer takes at most 9 bytes of text and n
  // = 10 already means a cut.
  if (static_cast<size_t>(n) >= size) return -1;  // cut
  return n;
}

// Unlike FormatToBuffer, this does not tell the caller about a cut: overlong text simply comes
// back shorter. A formatting error gives an empty string.
std::string FormatString(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  int n = platform::FormatV(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return std::string();
  buffer[sizeof buffer - 1] = '\0';
  return std::string(buffer);
}

int FindSjisChar(const std::string& text, char byte) { return FindSjisCharFrom(text, 0, byte); }

// start is a byte index and must lie on a character boundary. A negative start or one past the end
// finds nothing.
int FindSjisCharFrom(const std::string& text, int start, char byte) {
  if (start < 0) return -1;
  size_t i = static_cast<size_t>(start);
  while (i < text.size()) {
    if (Lead(text, i)) {
      i += 2;
      continue;
    }
    if (text[i] == byte) return static_cast<int>(i);
    ++i;
  }
  return -1;
}

// Scans from the front and remembers the latest match, because a byte met from the back cannot be
// told apart as a trail byte or a character of its own.
int RFindSjisChar(const std::string& text, char byte) {
  int found = -1;
  size_t i = 0;
  while (i < text.size()) {
    if (Lead(text, i)) {
      i += 2;
      continue;
    }
    if (text[i] == byte) found = static_cast<int>(i);
    ++i;
  }
  return found;
}

// A lead byte cut off at the end of the text still counts as one character.
int CountSjisChars(const std::string& text) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++count) i += Lead(text, i) ? 2 : 1;
  return count;
}

int GetSjisCharAt(const std::string& text, int index, char buffer[3]) {
  if (index < 0 || static_cast<size_t>(index) >= text.size())
    ReportFatalError(kSourceString, 534, 0, kInternalCaption, kInternalMessage);
  size_t i = static_cast<size_t>(index);
  if (Lead(text, i)) {
    if (i + 1 >= text.size()) ReportFatalError(kSourceString, 539, 0, kInternalCaption, kInternalMessage);
    buffer[0] = text[i];
    buffer[1] = text[i + 1];
    buffer[2] = '\0';
    return index + 2;
  }
  buffer[0] = text[i];
  buffer[1] = '\0';
  return index + 1;
}

// Bytes 0x83 0x41 give the code 0x8341 and the index moves by 2; a one-byte character gives its
// own value and moves by 1. The cast to uint8_t keeps a trail byte of 0x80 or more from being
// sign-extended over the high byte.
int GetSjisCodeAt(const std::string& text, int index, uint16_t& code) {
  if (index < 0 || static_cast<size_t>(index) >= text.size())
    ReportFatalError(kSourceString, 557, 0, kInternalCaption, kInternalMessage);
  size_t i = static_cast<size_t>(index);
  uint8_t b = static_cast<uint8_t>(text[i]);
  if (IsSjisLeadByte(b)) {
    if (i + 1 >= text.size()) ReportFatalError(kSourceString, 562, 0, kInternalCaption, kInternalMessage);
    code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(text[i + 1]));
    return index + 2;
  }
  code = b;
  return index + 1;
}

// Here n counts characters, not bytes. If n is negative or past the end, the last character is
// returned; a cut character met before the n-th one gives an empty string.
std::string GetSjisCharByIndex(const std::string& text, int n) {
  std::string last;
  int k = 0;
  for (size_t i = 0; i < text.size(); ++k) {
    size_t width = Lead(text, i) ? 2 : 1;
    if (i + width > text.size()) return std::string();  // cut character
    std::string ch = text.substr(i, width);
    if (k == n) return ch;
    last = std::move(ch);
    i += width;
  }
  return last;
}

std::string GetLastSjisChar(const std::string& text) {
  std::string last;
  for (size_t i = 0; i < text.size();) {
    size_t width = Lead(text, i) ? 2 : 1;
    if (i + width > text.size()) return std::string();
    last = text.substr(i, width);
    i += width;
  }
  return last;
}

// Reverses GetSjisCodeAt: 0x8341 becomes two bytes and 0x0041 becomes "A". If the high byte is not
// a lead byte it is dropped, and code 0 gives an empty string.
std::string StringFromSjisCode(uint16_t code) {
  if (code == 0) return std::string();
  uint8_t high = static_cast<uint8_t>(code >> 8);
  uint8_t low = static_cast<uint8_t>(code & 0xFF);
  if (IsSjisLeadByte(high)) return std::string{static_cast<char>(high), static_cast<char>(low)};
  return std::string(1, static_cast<char>(low));
}

// The parsers refuse values beyond 32 bits instead of wrapping
// ("SE4294967297" must not become SE1).
bool ParseUnsignedStrict(const std::string& text, uint32_t& out) {
  if (text.empty()) return false;
  // "0" alone passes but "007" is refused, so each number has one accepted spelling. On failure,
  // out keeps its former value.
  if (text.size() >= 2 && text[0] == '0') return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit also keeps the 64-bit value from overflowing on very long texts.
    if (value > 0xFFFFFFFFull) return false;
  }
  out = static_cast<uint32_t>(value);
  return true;
}

// Does not test for digits, so the caller must: a byte counts as its signed code minus '0', and
// "1a" gives 1 * 10 + 49 = 59. The lower bound is there because such bytes can push the value
// below zero.
bool ParseUnsignedLoose(const std::string& text, uint32_t& out) {
  if (text.empty()) return false;
  if (text.size() >= 2 && text[0] == '0') return false;
  int64_t value = 0;
  for (char c : text) {
    value = value * 10 + (static_cast<signed char>(c) - '0');
    if (value > 0xFFFFFFFFll || value < -0xFFFFFFFFll) return false;
  }
  out = static_cast<uint32_t>(value);
  return true;
}

// Takes the digits after a decimal point: "25" gives 2/10 + 5/100 = 0.25 and "05" gives 0.05, so
// leading zeros count. Digits are not checked here either.
bool ParseFractionDigits(const std::string& text, double& out) {
  if (text.empty()) return false;
  double sum = 0.0;
  double power = 1.0;
  for (char c : text) {
    power *= 10.0;
    sum += static_cast<double>(static_cast<signed char>(c) - '0') / power;
  }
  out = sum;
  return true;
}

bool EqualsCharCodes(const std::string& text, int first, ...) {
  va_list args;
  va_start(args, first);
  size_t i = 0;
  bool equal = true;
  // The step to the next argument runs only after a nonzero code, so nothing is read past the
  // closing 0. After a mismatch the walk goes on, with the index test guarding the text.
  for (int code = first;; code = va_arg(args, int)) {
    if (code == 0) {
      equal = equal && i == text.size();
      break;
    }
    if (i >= text.size() || static_cast<uint8_t>(text[i]) != static_cast<uint8_t>(code & 0xFF)) equal = false;
    ++i;
  }
  va_end(args);
  return equal;
}

std::string BuildStringFromCharCodes(int first, ...) {
  std::string out;
  if (first == 0) return out;
  out.push_back(static_cast<char>(first & 0xFF));
  va_list args;
  va_start(args, first);
  for (int code = va_arg(args, int); code != 0; code = va_arg(args, int))
    out.push_back(static_cast<char>(code & 0xFF));
  va_end(args);
  return out;
}

// Blanks are space, tab and the byte pair 0x0C 0x0D, which is skipped as a unit.
size_t SkipBlanksAt(const std::string& text, size_t pos) {
  while (pos < text.size()) {
    char b = text[pos];
    if (b == ' ' || b == '\t') {
      ++pos;
    } else if (b == '\x0C' && pos + 1 < text.size() && text[pos + 1] == '\x0D') {
      pos += 2;
    } else {
      break;  // a lone 0x0C is an ordinary byte
    }
  }
  return pos;
}

size_t FindFieldEnd(const std::string& text, size_t pos, char delimiter) {
  while (pos < text.size()) {
    if (Lead(text, pos)) {
      pos += 2;
      continue;
    }
    char b = text[pos];
    if (b == ' ' || b == '\t' || b == delimiter) return pos;
    if (b == '\x0C' && pos + 1 < text.size() && text[pos + 1] == '\x0D') return pos;
    ++pos;
  }
  // A lead byte cut off at the end moves pos one past the text, so the length is returned instead
  // of pos; SplitString relies on an end within the text.
  return text.size();
}

// Appends the fields to out without clearing it, blanks trimmed around each. With ',' the text "a
// b, c" gives "a b" and "c", "a,,b" gives an empty middle field, and "a," gives only "a". Empty
// text adds nothing, while text of blanks alone adds one empty field.
void SplitString(char delimiter, const std::string& text, std::vector<std::string>& out) {
  const size_t len = text.size();
  if (len == 0) return;
  size_t pos = 0;
  do {
    size_t start = SkipBlanksAt(text, pos);
    pos = start;
    size_t end = pos;
    // FindFieldEnd stops at a blank too, so a blank inside a field only ends the field if the
    // delimiter or the end of the text follows. Otherwise the scan resumes, and end keeps the last
    // stop before the trailing blanks.
    do {
      end = FindFieldEnd(text, pos, delimiter);
      pos = SkipBlanksAt(text, end);
      if (pos < len && text[pos] == delimiter) {
        ++pos;
        break;
      }
    } while (pos < len);
    out.push_back(text.substr(start, end - start));
  } while (pos < len);
}

std::string JoinStrings(const std::string& separator, const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// The separator depends on text being non-empty, so empty items at the beginning leave no
// separator, unlike in JoinStrings.
void AppendWithSeparator(std::string& text, const std::string& separator, const std::string& item) {
  if (!text.empty()) text += separator;
  text += item;
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  const size_t n = from.size();
  // Refusing a longer search text also keeps the unsigned subtraction below from wrapping.
  if (n == 0 || n > text.size()) return text;
  const size_t limit = text.size() - n;
  std::string out;
  size_t i = 0;
  // Inserted text is never searched again, and matches do not overlap: replacing "aa" by "b" in
  // "aaa" gives "ba". The rest, too short for a match, is copied after the loop.
  while (i <= limit) {
    if (text[i] == from[0] && text.compare(i, n, from) == 0) {
      out += to;
      i += n;
    } else if (Lead(text, i) && i + 1 < text.size()) {
      out.append(text, i, 2);
      i += 2;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  if (i < text.size()) out.append(text, i, std::string::npos);
  return out;
}

void ToLowerSjis(std::string& text) {
  for (size_t i = 0; i < text.size();) {
    // Trail bytes can fall in the A-Z range: lowering the second byte of 0x83 0x41 would turn it
    // into a different character.
    if (Lead(text, i)) {
      i += 2;
      continue;
    }
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] + 32);
    ++i;
  }
}

std::string ToLowerSjisCopy(const std::string& text) {
  std::string s = text;
  ToLowerSjis(s);
  return s;
}

std::u16string WideFromNarrow(const std::string& text) { return platform::Cp932ToUtf16(text); }

std::string NarrowFromWide(const std::u16string& text) { return platform::Utf16ToCp932(text); }

int32_t RoundToInt(double x) {
  // 2.5 gives 3 and -2.5 gives -2. The range test below is written negated because NaN fails both
  // comparisons and must not reach the cast, which is undefined for it.
  double v = std::floor(x + 0.5);
  // Out of range and NaN give the processor's "integer indefinite".
  if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double RoundToSingle(double x) {
  volatile float single = static_cast<float>(x);
  return single;
}

// Negative odd numbers move up: 3 gives 2, but -3 gives -2.
int32_t RoundDownToEven(int32_t n) { return n / 2 * 2; }

std::string EscapeMarkupText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsSjisLeadByte(c)) {
      out += text[i];
      // Copies the trail byte along with its lead byte, so it is never tested for escaping; a lead
      // byte at the very end is copied alone.
      if (i + 1 < text.size()) out += text[++i];
      continue;
    }
    if (c == '.' || c == ',' || c == '<' || c == '>' || c == '&' || c == '(' || c == ')') out += '&';
    out += text[i];
  }
  return out;
}

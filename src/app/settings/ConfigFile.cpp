/*
 * Splits settings text into tokens one line at a time, turns tokens into values, and appends
 * values as aligned lines. NextLine must succeed before there is anything to read; Next then
 * consumes the line's tokens and Peek looks without consuming. The value readers share that
 * position and fall back to false or zero on unexpected input instead of failing. The writers only
 * append to the caller's string.
 */
#include "app/settings/ConfigFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/String.h"

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_';
}
}  // namespace

// text_ is a reference, so the caller's string must outlive the scanner.
ConfigScanner::ConfigScanner(const std::string& text) : text_(text) {}

std::vector<ConfigScanner::Token> ConfigScanner::Tokenize(const std::string& line) const {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;  // comment
    Token t;
    size_t start = i;
    // Stepping by two keeps a trail byte from being taken for a letter, digit or symbol. A lead
    // byte that ends the line pushes i one past the end, hence the clamp below.
    if (IsSjisLeadByte(static_cast<uint8_t>(c))) {
      while (i < line.size() && IsSjisLeadByte(static_cast<uint8_t>(line[i]))) i += 2;
      if (i > line.size()) i = line.size();
      t.kind = kWord;
    } else if (IsWordChar(c)) {
      bool digitsOnly = true;
      while (i < line.size() && IsWordChar(line[i])) {
        if (!IsDigit(line[i])) digitsOnly = false;
        ++i;
      }
      // "640" is an integer and "640x" a digit word, which the number readers turn into 0.
      t.kind = IsDigit(c) ? (digitsOnly ? kInteger : kDigitWord) : kWord;
    } else {
      ++i;
      t.kind = kSymbol;
    }
    t.text = line.substr(start, i - start);
    out.push_back(std::move(t));
  }
  return out;
}

bool ConfigScanner::NextLine() {
  while (offset_ < text_.size()) {
    size_t end = text_.find('\n', offset_);
    if (end == std::string::npos) end = text_.size();
    std::string line = text_.substr(offset_, end - offset_);
    offset_ = end + 1;
    // Lines without tokens count too, so the number matches the line's place in the text, starting
    // at 1.
    ++lineNumber_;
    line_ = Tokenize(line);
    pos_ = 0;
    if (!line_.empty()) return true;
  }
  line_.clear();
  pos_ = 0;
  return false;
}

ConfigScanner::Token ConfigScanner::Next() {
  if (pos_ >= line_.size()) return Token{};
  return line_[pos_++];
}

ConfigScanner::Token ConfigScanner::Peek() const {
  if (pos_ >= line_.size()) return Token{};
  return line_[pos_];
}

bool ReadConfigBool(ConfigScanner& scanner) {
  ConfigScanner::Token t = scanner.Next();
  return t.kind == ConfigScanner::kWord && t.text == "true";
}

namespace {
// The early return keeps v from overflowing on long digit runs. The cap lies beyond both 32-bit
// limits, so Saturate still works after negation: "-3000000000" becomes -2147483648.
int64_t ParseDigits(const std::string& digits) {
  int64_t v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v > 0xFFFFFFFFll) return 0xFFFFFFFFll;  // saturate, the sign comes later
  }
  return v;
}
int32_t Saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}
}  // namespace

int32_t ReadConfigInt(ConfigScanner& scanner) {
  ConfigScanner::Token t = scanner.Next();
  if (t.kind == ConfigScanner::kInteger) return Saturate(ParseDigits(t.text));
  if (t.kind == ConfigScanner::kSymbol && (t.text == "+" || t.text == "-")) {
    ConfigScanner::Token n = scanner.Next();
    if (n.kind != ConfigScanner::kInteger) return 0;
    int64_t v = ParseDigits(n.text);
    return Saturate(t.text == "-" ? -v : v);
  }
  return 0;
}

// For "-1.25" the tokens are "-", "1", "." and "25": 1 + 2 * 0.1 + 5 * 0.01 = 1.25, negated at the
// end. A "." without digits behind it gives 0, dropping the integer part as well.
float ReadConfigFloat(ConfigScanner& scanner) {
  bool negative = false;
  ConfigScanner::Token t = scanner.Next();
  if (t.kind == ConfigScanner::kSymbol && (t.text == "+" || t.text == "-")) {
    negative = t.text == "-";
    t = scanner.Next();
  }
  if (t.kind != ConfigScanner::kInteger) return 0.0f;
  double value = static_cast<double>(ParseDigits(t.text));
  ConfigScanner::Token dot = scanner.Peek();
  if (dot.kind == ConfigScanner::kSymbol && dot.text == ".") {
    scanner.Next();
    ConfigScanner::Token f = scanner.Next();
    if (f.kind != ConfigScanner::kInteger) return 0.0f;
    double scale = 0.1;
    for (char c : f.text) {
      value += (c - '0') * scale;
      scale *= 0.1;
    }
  }
  return static_cast<float>(negative ? -value : value);
}

namespace {
void Key(std::string& out, const char* key) {
  out += key;
  // With tab stops every 8 columns, a 10-character key gets 3 - 1 = 2 tabs, moving to column 16
  // and then 24. Keys of 24 characters or more get none.
  int tabs = 3 - static_cast<int>(std::strlen(key)) / 8;
  for (int i = 0; i < tabs; ++i) out += '\t';
  out += "= ";
}
}  // namespace

void WriteConfigBool(std::string& out, const char* key, bool value) {
  Key(out, key);
  out += value ? "true" : "false";
  out += "\r\n";
}

void WriteConfigInt(std::string& out, const char* key, int32_t value) {
  Key(out, key);
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(value));
  out += buf;
  out += "\r\n";
}

void WriteConfigFloat(std::string& out, const char* key, float value) {
  Key(out, key);
  char buf[64];
  // Two decimals are kept, so 0.126 is written as 0.13 and reads back as that.
  std::snprintf(buf, sizeof(buf), "%4.2f", static_cast<double>(value));
  // A toolkit may have switched the C locale: the file always uses ".".
  for (char* p = buf; *p; ++p)
    if (*p == ',') *p = '.';
  out += buf;
  out += "\r\n";
}

void WriteConfigLine(std::string& out, const char* text) {
  out += text;
  out += "\r\n";
}

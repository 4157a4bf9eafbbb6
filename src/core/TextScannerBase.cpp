#include "core/TextScannerBase.h"

TextScannerBase::TextScannerBase(const char* text, int32_t length, bool comments)
    : comments_(comments), start_(text), end_(text + (length > 0 ? length : 0)), cur_(text) {}

const char* TextScannerBase::WordEnd(const char* p) const {
  while (p < end_) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (IsLead(c)) {
      p = NextChar(p);
    } else if (IsLetter(c) || IsDigit(c) || c == '_') {
      ++p;
    } else {
      break;
    }
  }
  return p;
}

int TextScannerBase::ReadToken(std::string& text) {
  int s = BeginToken();
  if (s != kScanOk) return s;
  unsigned char c = static_cast<unsigned char>(*cur_);
  if (c == '"') {
    s = ReadString(text);
    return s == kScanOk ? kTokenString : s;
  }
  if (c == '\'') {
    s = ReadQuoted(text);
    return s == kScanOk ? kTokenQuoted : s;
  }
  if (IsDigit(c)) {
    if (ReadInteger(text) == kScanOk) return kTokenInteger;
    s = ReadNumberWord(text);
    return s == kScanOk ? kTokenNumberWord : s;
  }
  if (IsLetter(c) || c == '_' || IsLead(c)) {
    s = ReadIdentifier(text);
    return s == kScanOk ? kTokenIdentifier : s;
  }
  s = ReadSymbol(text);
  return s == kScanOk ? kTokenSymbol : s;
}

int TextScannerBase::ReadInteger(std::string& text) {
  int s = BeginToken();
  if (s != kScanOk) return s;
  const char* p = cur_;
  while (p < end_ && IsDigit(static_cast<unsigned char>(*p))) ++p;
  if (p == cur_) return kScanMismatch;
  if (p < end_) {
    // 800x600 is one word, not an integer and an identifier.
    unsigned char c = static_cast<unsigned char>(*p);
    if (IsLetter(c) || c == '_' || IsLead(c)) return kScanMismatch;
  }
  text.assign(cur_, p);
  cur_ = p;
  return kScanOk;
}

int TextScannerBase::ReadIdentifier(std::string& text) {
  int s = BeginToken();
  if (s != kScanOk) return s;
  unsigned char c = static_cast<unsigned char>(*cur_);
  if (!(IsLetter(c) || c == '_' || IsLead(c))) return kScanMismatch;
  const char* p = WordEnd(cur_);
  text.assign(cur_, p);
  cur_ = p;
  return kScanOk;
}

int TextScannerBase::ReadNumberWord(std::string& text) {
  int s = BeginToken();
  if (s != kScanOk) return s;
  if (!IsDigit(static_cast<unsigned char>(*cur_))) return kScanMismatch;
  const char* p = WordEnd(cur_);
  text.assign(cur_, p);
  cur_ = p;
  return kScanOk;
}

int TextScannerBase::ReadString(std::string& text) { return ReadQuotedWith('"', text); }

int TextScannerBase::ReadQuoted(std::string& text) { return ReadQuotedWith('\'', text); }

int TextScannerBase::ReadQuotedWith(char quote, std::string& text) {
  int s = BeginToken();
  if (s != kScanOk) return s;
  if (*cur_ != quote) return kScanMismatch;
  text.clear();
  // The cursor stays on the opening quote unless the whole string is read.
  const char* p = cur_ + 1;
  for (;;) {
    if (p >= end_) return kScanMismatch;  // no closing quote
    unsigned char c = static_cast<unsigned char>(*p);
    if (IsLead(c)) {
      if (p + 1 >= end_) return kScanMismatch;
      text.append(p, 2);
      p += 2;
    } else if (c == static_cast<unsigned char>(quote)) {
      cur_ = p + 1;
      return kScanOk;
    } else if (c == '\t' || IsCrLf(p)) {
      return kScanBrokenString;
    } else if (c == '\\') {
      // The next character is taken as it is: \" a quote, \\ a backslash,
      // \n the letter n.
      const char* n = p + 1;
      if (n >= end_) return kScanMismatch;
      if (*n == '\t' || IsCrLf(n)) return kScanBrokenString;
      if (IsLead(static_cast<unsigned char>(*n))) {
        if (n + 1 >= end_) return kScanMismatch;
        text.append(n, 2);
        p = n + 2;
      } else {
        text.push_back(*n);
        p = n + 1;
      }
    } else {
      text.push_back(static_cast<char>(c));  // also a CR without LF
      ++p;
    }
  }
}

int TextScannerBase::ReadSymbol(std::string& text) {
  int s = BeginToken();
  if (s != kScanOk) return s;
  int n = table_ ? table_->ReadLongestSymbol(cur_, end_, text) : 0;
  if (n == 0) return kScanMismatch;
  cur_ += n;
  return kScanOk;
}

int TextScannerBase::ExpectSymbol(const char* symbol) {
  int s = BeginToken();
  if (s != kScanOk) return s;
  int n = table_ ? table_->MatchSymbol(cur_, end_, symbol) : 0;
  if (n == 0) return kScanMismatch;
  cur_ += n;
  return kScanOk;
}

int TextScannerBase::Peek(std::string& text) {
  const char* savedCursor = cur_;
  int32_t savedLine = line_;
  int r = ReadToken(text);
  peekStart_ = savedCursor;
  peekEnd_ = cur_;
  peekEndLine_ = line_;
  peeked_ = true;
  cur_ = savedCursor;
  line_ = savedLine;
  return r;
}

void TextScannerBase::Skip() {
  if (peeked_ && cur_ == peekStart_) {
    cur_ = peekEnd_;
    line_ = peekEndLine_;
    peeked_ = false;
    return;
  }
  std::string dropped;
  ReadToken(dropped);
}

void TextScannerBase::SetPosition(const ScanPosition& position) {
  // A position from another text would let the cursor leave the buffer.
  if (position.cursor >= start_ && position.cursor <= end_) {
    cur_ = position.cursor;
    line_ = position.line;
  }
}

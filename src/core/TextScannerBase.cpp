/*
 * Cuts a text buffer into tokens. A read first lets StartToken pass the blanks, then a Scan reader
 * chosen by the first byte measures the token and moves the cursor only once the whole token is
 * good, so a mismatch leaves the cursor at the token, with the blanks already behind it. The peeks
 * run the same scan, note where the token starts and ends, and put cursor and line back. That memo
 * is tied to cursor, line and symbol table generation, so a later read or Skip at the same place
 * can jump straight to the noted end.
 */
#include "core/TextScannerBase.h"

// A negative length counts as 0, which makes the text empty rather than putting end_ before
// start_.
TextScannerBase::TextScannerBase(const char* text, int32_t length, bool comments)
    : comments_(comments), start_(text), end_(text + (length > 0 ? length : 0)), cur_(text) {}

using scanner_bytes::kStartDigit;
using scanner_bytes::kStartOther;
using scanner_bytes::kStartQuote;
using scanner_bytes::kStartWord;
using scanner_bytes::kTokenStarts;
using scanner_bytes::kWordBytes;

void TextScannerBase::CopyPeekText(std::string& text) const {
  // Quoted contents can differ from the bytes in the buffer, since the quotes and escaping
  // backslashes are dropped, so they need their own copy. Other tokens are still found just before
  // peekEnd_.
  if (peekAnswer_ == kTokenString || peekAnswer_ == kTokenQuoted) {
    text = peekText_;
  } else {
    text.assign(peekEnd_ - peekTextLength_, peekTextLength_);
  }
}

bool TextScannerBase::PeekTextIs(const char* symbol) const {
  // Symbols are a few bytes: compared here rather than through a call.
  const char* text = peekEnd_ - peekTextLength_;
  // With "<=" remembered and "<" asked for, the second round compares the terminating NUL with '='
  // and fails before reading past symbol. The other way round the loop passes and the final test
  // sees '=' instead of the NUL.
  for (size_t i = 0; i < peekTextLength_; ++i) {
    if (symbol[i] != text[i]) return false;  // also where symbol ends first
  }
  return symbol[peekTextLength_] == '\0';
}

// The memo is not cleared when its token is taken: the moved cursor no longer equals peekStart_,
// which is enough to retire it. Going back with SetPosition to the same cursor and line makes it
// usable again.
bool TextScannerBase::TakePeekedToken(int kind, std::string* text) {
  if (!peekAnswerValid_ || peekAnswer_ != kind || peekStart_ != cur_ || peekStartLine_ != line_) return false;
  // A table changed since the peek may split the same bytes into a different symbol, so the
  // remembered end no longer holds.
  if (peekGeneration_ != (table_ != nullptr ? table_->Generation() : 0)) return false;
  if (text != nullptr) CopyPeekText(*text);
  cur_ = peekEnd_;
  line_ = peekEndLine_;
  return true;
}

int TextScannerBase::ReadToken(std::string& text) {
  // Passing the remembered kind back makes the kind test trivially true; position, line and table
  // generation still decide.
  if (peekAnswerValid_ && TakePeekedToken(peekAnswer_, &text)) return peekAnswer_;
  return ScanToken(text);
}

// The Scan readers look at *cur_ without a bounds check, so they may run only after StartToken has
// answered kScanOk.
int TextScannerBase::ScanToken(std::string& text) {
  int s = StartToken();
  if (s != kScanOk) return s;
  // Blanks are behind: the readers of each kind go straight to their bytes.
  unsigned char c = static_cast<unsigned char>(*cur_);
  if (c == '"') {
    s = ScanQuoted('"', text);
    return s == kScanOk ? kTokenString : s;
  }
  if (c == '\'') {
    s = ScanQuoted('\'', text);
    return s == kScanOk ? kTokenQuoted : s;
  }
  if (IsDigit(c)) {
    if (ScanInteger(text) == kScanOk) return kTokenInteger;
    // ScanInteger refused without moving, so the cursor is still on the first digit and the word
    // is read from its start.
    s = ScanNumberWord(text);
    return s == kScanOk ? kTokenNumberWord : s;
  }
  if (IsLetter(c) || c == '_' || IsLead(c)) {
    s = ScanIdentifier(text);
    return s == kScanOk ? kTokenIdentifier : s;
  }
  s = ScanSymbol(text);
  return s == kScanOk ? kTokenSymbol : s;
}

int TextScannerBase::ScanTokenView(std::string_view& text) {
  int s = StartToken();
  if (s != kScanOk) return s;
  // What ScanToken reads, the text left where it is.
  const char* begin = cur_;
  const unsigned char c = static_cast<unsigned char>(*cur_);
  switch (kTokenStarts.kind[c]) {
    case kStartQuote:
      // Unescaped contents go into peekText_, overwriting what an earlier peek kept there, even if
      // the string then proves broken. PeekViewScanned renews or drops the memo after this call.
      s = ScanQuoted(static_cast<char>(c), peekText_);
      if (s != kScanOk) return s;
      text = peekText_;
      return c == '"' ? kTokenString : kTokenQuoted;
    case kStartDigit: {
      const char* p = begin + 1;
      while (p < end_ && IsDigit(static_cast<unsigned char>(*p))) ++p;
      int kind = kTokenInteger;
      if (p < end_ && kTokenStarts.kind[static_cast<unsigned char>(*p)] == kStartWord) {
        // 800x600: one word.
        p = WordEnd(begin);
        kind = kTokenNumberWord;
      }
      cur_ = p;
      text = std::string_view(begin, static_cast<size_t>(p - begin));
      return kind;
    }
    case kStartWord: {
      const char* p = WordEnd(begin);
      cur_ = p;
      text = std::string_view(begin, static_cast<size_t>(p - begin));
      return kTokenIdentifier;
    }
    default: break;
  }
  // No table gives length 0, so a byte that starts no other token is then a mismatch.
  const int n = table_ ? table_->LongestSymbolLength(cur_, end_) : 0;
  if (n == 0) return kScanMismatch;
  cur_ += n;
  text = std::string_view(begin, static_cast<size_t>(n));
  return kTokenSymbol;
}

int TextScannerBase::ReadInteger(std::string& text) {
  if (TakePeekedToken(kTokenInteger, &text)) return kScanOk;
  const int s = StartToken();
  return s != kScanOk ? s : ScanInteger(text);
}

int TextScannerBase::ScanInteger(std::string& text) {
  const char* p = cur_;
  while (p < end_ && IsDigit(static_cast<unsigned char>(*p))) ++p;
  // No digit at the cursor: an integer is never empty.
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
  if (TakePeekedToken(kTokenIdentifier, &text)) return kScanOk;
  const int s = StartToken();
  return s != kScanOk ? s : ScanIdentifier(text);
}

int TextScannerBase::ScanIdentifier(std::string& text) {
  unsigned char c = static_cast<unsigned char>(*cur_);
  if (!(IsLetter(c) || c == '_' || IsLead(c))) return kScanMismatch;
  const char* p = WordEnd(cur_);
  text.assign(cur_, p);
  cur_ = p;
  return kScanOk;
}

// Plain digits are accepted too: "800" succeeds here although ReadToken calls it an integer. The
// memo is not consulted, as it could hold such a token under either kind.
int TextScannerBase::ReadNumberWord(std::string& text) {
  const int s = StartToken();
  return s != kScanOk ? s : ScanNumberWord(text);
}

int TextScannerBase::ScanNumberWord(std::string& text) {
  if (!IsDigit(static_cast<unsigned char>(*cur_))) return kScanMismatch;
  const char* p = WordEnd(cur_);
  text.assign(cur_, p);
  cur_ = p;
  return kScanOk;
}

int TextScannerBase::ReadString(std::string& text) { return ReadQuotedWith('"', text); }

int TextScannerBase::ReadQuoted(std::string& text) { return ReadQuotedWith('\'', text); }

int TextScannerBase::ReadQuotedWith(char quote, std::string& text) {
  const int s = StartToken();
  return s != kScanOk ? s : ScanQuoted(quote, text);
}

// The text is cleared and filled as the scan goes, so after a failure it may hold part of the
// string. With the input "a\"b" the result is a"b and the cursor ends after the last quote.
int TextScannerBase::ScanQuoted(char quote, std::string& text) {
  if (*cur_ != quote) return kScanMismatch;
  text.clear();
  // The cursor stays on the opening quote unless the whole string is read.
  const char* p = cur_ + 1;
  for (;;) {
    if (p >= end_) return kScanMismatch;  // no closing quote
    unsigned char c = static_cast<unsigned char>(*p);
    // This test must come before those for quote and backslash: the second byte of a Shift-JIS
    // character can have the value of a backslash, and taking both bytes together keeps it from
    // being read as an escape.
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
      // A backslash does not carry a string over a line end or a tab.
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
  if (TakePeekedToken(kTokenSymbol, &text)) return kScanOk;
  const int s = StartToken();
  return s != kScanOk ? s : ScanSymbol(text);
}

int TextScannerBase::ScanSymbol(std::string& text) {
  int n = table_ ? table_->ReadLongestSymbol(cur_, end_, text) : 0;
  if (n == 0) return kScanMismatch;
  cur_ += n;
  return kScanOk;
}

int TextScannerBase::ExpectSymbol(const char* symbol) {
  // The symbol the last Peek found here: a match is taken at once (a
  // mismatch still skips the blanks, the long way).
  if (peekAnswerValid_ && peekAnswer_ == kTokenSymbol && PeekTextIs(symbol) && TakePeekedToken(kTokenSymbol, nullptr)) {
    return kScanOk;
  }
  // Blanks passed here stay passed on a mismatch, so trying several symbols in turn skips them
  // only once.
  int s = StartToken();
  if (s != kScanOk) return s;
  int n = table_ ? table_->MatchSymbol(cur_, end_, symbol) : 0;
  if (n == 0) return kScanMismatch;
  cur_ += n;
  return kScanOk;
}

int TextScannerBase::Peek(std::string& text) {
  const char* savedCursor = cur_;
  int32_t savedLine = line_;
  const unsigned generation = table_ != nullptr ? table_->Generation() : 0;
  if (peekAnswerValid_ && peekStart_ == savedCursor && peekStartLine_ == savedLine &&
      peekGeneration_ == generation) {
    // Parsers look at the same token several times before taking it.
    CopyPeekText(text);
    peeked_ = true;
    return peekAnswer_;
  }
  int r = ScanToken(text);
  // Start and end are noted for a status as well, because Skip relies on them even when there is
  // no answer to reuse.
  peekStart_ = savedCursor;
  peekEnd_ = cur_;
  peekEndLine_ = line_;
  peeked_ = true;
  // A status (end, mismatch...) leaves the caller's text as it was: only
  // tokens are kept.
  peekAnswerValid_ = reusePeekAnswers_ && r >= kTokenInteger;
  if (peekAnswerValid_) {
    peekAnswer_ = r;
    peekStartLine_ = savedLine;
    peekGeneration_ = generation;
    if (r == kTokenString || r == kTokenQuoted) {
      peekText_ = text;
    } else {
      // The length alone is enough, since the token's bytes end exactly at peekEnd_; blanks in
      // front of it are not counted.
      peekTextLength_ = text.size();
    }
  }
  cur_ = savedCursor;
  line_ = savedLine;
  return r;
}

int TextScannerBase::PeekView(std::string_view& text) {
  const char* const savedCursor = cur_;
  const int32_t savedLine = line_;
  const unsigned generation = table_ != nullptr ? table_->Generation() : 0;
  peeked_ = true;
  if (peekAnswerValid_ && peekStart_ == savedCursor && peekStartLine_ == savedLine &&
      peekGeneration_ == generation) {
    if (peekAnswer_ == kTokenString || peekAnswer_ == kTokenQuoted) {
      text = peekText_;
    } else {
      text = std::string_view(peekEnd_ - peekTextLength_, peekTextLength_);
    }
    return peekAnswer_;
  }
  // The common case read without moving the cursor and without a call
  // (so that this path needs no frame); anything else the long way.
  const char* end;
  int r;
  if (PeekPlain(text, r, end)) {
    peekStart_ = savedCursor;
    peekEnd_ = end;
    // PeekPlain refuses at a line end, so the token is on the line the cursor was on.
    peekEndLine_ = savedLine;
    // The fields below are filled in either case; without reuse this flag keeps them from being
    // read.
    peekAnswerValid_ = reusePeekAnswers_;
    peekAnswer_ = r;
    peekStartLine_ = savedLine;
    peekGeneration_ = generation;
    peekTextLength_ = text.size();
    return r;
  }
  return PeekViewScanned(text);
}

// The scan moves the real cursor and line, so both are saved first and restored once the end has
// been noted.
int TextScannerBase::PeekViewScanned(std::string_view& text) {
  const char* const savedCursor = cur_;
  const int32_t savedLine = line_;
  const unsigned generation = table_ != nullptr ? table_->Generation() : 0;
  std::string_view found;
  const int r = ScanTokenView(found);
  peekStart_ = savedCursor;
  peekEnd_ = cur_;
  peekEndLine_ = line_;
  peekAnswerValid_ = reusePeekAnswers_ && r >= kTokenInteger;
  if (peekAnswerValid_) {
    peekAnswer_ = r;
    peekStartLine_ = savedLine;
    peekGeneration_ = generation;
    // A quoted string's contents are in peekText_ already.
    peekTextLength_ = found.size();
  }
  cur_ = savedCursor;
  line_ = savedLine;
  // For a status the caller's view is emptied, unlike Peek, which can leave its string alone.
  text = r >= kTokenInteger ? found : std::string_view();
  return r;
}

void TextScannerBase::Skip() {
  // Only peeked_ and the cursor are tested, so this also works for scanners that do not reuse
  // answers. After a peek that gave a status, the noted end lies just behind the blanks, and only
  // those are passed.
  if (peeked_ && cur_ == peekStart_) {
    cur_ = peekEnd_;
    line_ = peekEndLine_;
    peeked_ = false;
    return;
  }
  std::string dropped;
  // The result is ignored: when nothing can be read, Skip reports no failure.
  ReadToken(dropped);
}

void TextScannerBase::SetPosition(const ScanPosition& position) {
  // A position from another text would let the cursor leave the buffer.
  if (position.cursor >= start_ && position.cursor <= end_) {
    // The end of the text is a valid position, where the next read finds nothing more. The line
    // must be restored along with the cursor, as it is counted only while moving forward and the
    // memo compares both.
    cur_ = position.cursor;
    line_ = position.line;
  }
}

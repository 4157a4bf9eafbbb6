#pragma once
// What FreeFormScanner and CrlfScanner share: a cursor over a text buffer
// the caller owns (never copied or freed), the token readers, the peek memo
// and the line count. The two differ only in how blanks are skipped before a
// token (BeginToken) and in IsAtEnd.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/OperatorTable.h"
#include "core/TextScanner.h"

// What the readers know of each byte: inside a word (1 a letter, digit or
// '_', 2 a lead byte of a double-byte character, 0 neither), and what a
// token beginning with it is (a quoted string, a number or word of digits,
// a word, or else a symbol or nothing).
namespace scanner_bytes {
struct WordBytes {
  unsigned char kind[256] = {};
  constexpr WordBytes() {
    for (int c = 0; c < 256; ++c) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') kind[c] = 1;
      if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) kind[c] = 2;
    }
  }
};
inline constexpr WordBytes kWordBytes;
enum : unsigned char { kStartOther = 0, kStartQuote, kStartDigit, kStartWord };
struct TokenStarts {
  unsigned char kind[256] = {};
  constexpr TokenStarts() {
    for (int c = 0; c < 256; ++c) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0x81 && c <= 0x9F) ||
          (c >= 0xE0 && c <= 0xFC)) {
        kind[c] = kStartWord;
      }
      if (c >= '0' && c <= '9') kind[c] = kStartDigit;
      if (c == '"' || c == '\'') kind[c] = kStartQuote;
    }
  }
};
inline constexpr TokenStarts kTokenStarts;
}  // namespace scanner_bytes

class TextScannerBase : public TextScanner {
 public:
  // Must be called before anything that reads symbols (ReadToken, Peek,
  // Skip, ReadSymbol, ExpectSymbol); without a table no byte is a symbol.
  void SetOperatorTable(const OperatorTable& table) {
    table_ = &table;
    peekAnswerValid_ = false;
  }
  bool CommentsEnabled() const { return comments_; }

  int ReadToken(std::string& text) override;
  int ReadString(std::string& text) override;
  int ReadQuoted(std::string& text) override;
  int ReadIdentifier(std::string& text) override;
  int ReadNumberWord(std::string& text) override;
  int ReadInteger(std::string& text) override;
  int ReadSymbol(std::string& text) override;
  int Peek(std::string& text) override;
  // Peek without copying the token: the kind (or status) as Peek gives it,
  // and the token's text as a view that stays valid until the next read
  // from this scanner (empty for a status). Remembered for ReadToken, Skip
  // and the like exactly as a Peek is.
  int PeekView(std::string_view& text);
  bool PeekIsSymbol(const char* symbol) override {
    std::string_view text;
    if (PeekView(text) != kTokenSymbol) return false;
    // Symbols are a few bytes (none holds a NUL): compared here, the end of
    // symbol included.
    size_t i = 0;
    for (; i < text.size(); ++i) {
      if (symbol[i] != text[i]) return false;
    }
    return symbol[i] == '\0';
  }
  TextScannerBase* AsScannerBase() override { return this; }
  // For a reader that takes its tokens one after another (the expression
  // parser): the token after the blanks at the cursor, read as PeekView
  // reads it, when it is a word, a number or a one-byte symbol on the same
  // line (FreeFormScanner); its kind and text, and in end where it ends.
  // Nothing moves and nothing is remembered (TakePlain takes the token).
  // False for anything else: ask PeekView.
  bool PeekPlain(std::string_view& text, int& kind, const char*& end) const {
    using namespace scanner_bytes;
    if (!plainBlanks_) return false;
    const char* p = cur_;
    while (p < end_ && (*p == ' ' || *p == '\t')) ++p;
    if (p >= end_) return false;
    const unsigned char c = static_cast<unsigned char>(*p);
    const char* q;
    switch (kTokenStarts.kind[c]) {
      case kStartWord:
        q = WordEnd(p);
        kind = kTokenIdentifier;
        break;
      case kStartDigit:
        q = p + 1;
        while (q < end_ && IsDigit(static_cast<unsigned char>(*q))) ++q;
        kind = kTokenInteger;
        if (q < end_ && kTokenStarts.kind[static_cast<unsigned char>(*q)] == kStartWord) {
          q = WordEnd(p);  // 800x600: one word
          kind = kTokenNumberWord;
        }
        break;
      case kStartOther:
        // Not a line end or a comment, and no symbol of more bytes.
        if (c == '\r' || c == '/' || table_ == nullptr || table_->ShortSymbolLength(p, end_) != 1) return false;
        q = p + 1;
        kind = kTokenSymbol;
        break;
      default: return false;
    }
    text = std::string_view(p, static_cast<size_t>(q - p));
    end = q;
    return true;
  }
  // Remembers the token PeekPlain found at the cursor as PeekView would
  // have (for whoever reads it next).
  void RememberPlain(int kind, std::string_view text, const char* end) {
    peekStart_ = cur_;
    peekEnd_ = end;
    peekEndLine_ = line_;
    peeked_ = true;
    peekAnswerValid_ = reusePeekAnswers_;
    peekAnswer_ = kind;
    peekStartLine_ = line_;
    peekGeneration_ = table_ != nullptr ? table_->Generation() : 0;
    peekTextLength_ = text.size();
  }
  // Takes the token PeekPlain found (end as it gave it).
  void TakePlain(const char* end) {
    cur_ = end;
    peeked_ = false;
  }
  // Skip, inline where the last peek found the token at the cursor.
  void SkipPeeked() {
    if (peeked_ && cur_ == peekStart_) {
      cur_ = peekEnd_;
      line_ = peekEndLine_;
      peeked_ = false;
      return;
    }
    Skip();
  }
  int ExpectSymbol(const char* symbol) override;
  int32_t GetLine() override { return line_; }
  // The line where the token the last Peek found ends (a token does not
  // go on past its line); the line read to when none was peeked here.
  int32_t PeekedLine() override { return peeked_ && cur_ == peekStart_ ? peekEndLine_ : line_; }
  void Skip() override;
  // Cursor and line only; the peek memo and comment state are untouched.
  ScanPosition GetPosition() override { return ScanPosition{cur_, line_}; }
  void SetPosition(const ScanPosition& position) override;

  // The bounds of the text and the cursor (for readers that look at raw
  // bytes).
  const char* TextStart() const { return start_; }
  const char* TextEnd() const { return end_; }
  const char* Cursor() const { return cur_; }

 protected:
  TextScannerBase(const char* text, int32_t length, bool comments);

  // Skips what comes before a token: 0 when a token may follow, 2 at the end
  // of the text, 5 at the end of the line (CrlfScanner).
  virtual int BeginToken() = 0;
  // Set by a scanner whose BeginToken skips spaces, tabs and CR LF line
  // ends (counting each) and then stops at any byte but '/' and a CR
  // (FreeFormScanner): the readers that scan many tokens skip those blanks
  // themselves and call BeginToken only when a '/' or a CR without LF
  // follows them.
  bool plainBlanks_ = false;
  // BeginToken, with the spaces, tabs and line ends skipped here first when
  // plainBlanks_ is set.
  int StartToken() {
    if (!plainBlanks_) return BeginToken();
    for (;;) {
      while (cur_ < end_ && (*cur_ == ' ' || *cur_ == '\t')) ++cur_;
      if (cur_ >= end_) return kScanEnd;
      if (*cur_ == '/') return BeginToken();
      if (*cur_ != '\r') return kScanOk;
      if (!IsCrLf(cur_)) return BeginToken();
      cur_ += 2;
      ++line_;
    }
  }

  // Character classes: ASCII letters and digits; a Shift-JIS lead byte
  // starts a two-byte character that counts as a letter.
  static bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
  static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
  static bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
  bool IsCrLf(const char* p) const { return p + 1 < end_ && p[0] == '\r' && p[1] == '\n'; }
  // Past the character at p: two bytes for a lead byte (one when it is the
  // very last byte), else one.
  const char* NextChar(const char* p) const { return (IsLead(*p) && p + 1 < end_) ? p + 2 : p + 1; }

  const OperatorTable* table_ = nullptr;
  bool comments_;
  const char* start_;
  const char* end_;
  const char* cur_;
  int32_t line_ = 1;
  bool peeked_ = false;
  const char* peekStart_ = nullptr;
  const char* peekEnd_ = nullptr;
  int32_t peekEndLine_ = 0;
  // The answer of the last Peek that found a token, given again by a Peek at
  // the same place (same cursor, line, table and table contents) without
  // scanning anew. Only for scanners whose reading depends on nothing but
  // the cursor (set by the scanner class).
  bool reusePeekAnswers_ = false;
  bool peekAnswerValid_ = false;
  int peekAnswer_ = 0;
  int32_t peekStartLine_ = 0;
  unsigned peekGeneration_ = 0;
  // The answer's text: a quoted string's contents are kept here; every other
  // token is the text's own bytes, its last peekTextLength_ before peekEnd_.
  std::string peekText_;
  size_t peekTextLength_ = 0;

 private:
  // ReadToken without the look at the peek memo.
  int ScanToken(std::string& text);
  // The same giving the token's text as a view: into the text, or into
  // peekText_ for a quoted string.
  int ScanTokenView(std::string_view& text);
  // PeekView's scan where its inline reading does not apply: the token
  // read by ScanTokenView, remembered, the cursor left where it was.
  [[gnu::noinline]] int PeekViewScanned(std::string_view& text);
  // The text of the remembered answer into text.
  void CopyPeekText(std::string& text) const;
  // Whether the remembered answer (not a quoted string) reads exactly symbol.
  bool PeekTextIs(const char* symbol) const;
  int ReadQuotedWith(char quote, std::string& text);
  // The readers once the blanks before the token are skipped.
  int ScanInteger(std::string& text);
  int ScanIdentifier(std::string& text);
  int ScanNumberWord(std::string& text);
  int ScanSymbol(std::string& text);
  int ScanQuoted(char quote, std::string& text);
  // When the last Peek found a token of this kind exactly here: takes it
  // (text unless null, cursor and line as reading it would give) and
  // answers true.
  bool TakePeekedToken(int kind, std::string* text);
  // Letters, digits, '_' and double-byte characters from p on.
  const char* WordEnd(const char* p) const {
    while (p < end_) {
      const unsigned char kind = scanner_bytes::kWordBytes.kind[static_cast<unsigned char>(*p)];
      if (kind == 1) {
        ++p;
      } else if (kind == 2) {
        p = NextChar(p);
      } else {
        break;
      }
    }
    return p;
  }
};

#pragma once
// The one reading interface of every text format (scripts, definition
// files, settings, segment lists, text mark-up, scenarios): typed tokens and
// small status codes; a scanner never reports an error itself.
//
// Implemented by FreeFormScanner (line ends are blank space), CrlfScanner
// (line-bounded, for the scenario language) and TokenStream (a
// pre-tokenised "TOKENSET" file).

#include <cstdint>
#include <string>

class TextScannerBase;

// What ReadToken and Peek give when a token was read.
enum TokenKind : int {
  kTokenInteger = 128,     // decimal digits
  kTokenIdentifier = 129,  // letter, '_' or double-byte character, then also digits
  kTokenNumberWord = 130,  // a digit followed by letters, digits, '_' or double-byte characters
  kTokenString = 131,      // double-quoted, contents without the quotes
  kTokenQuoted = 132,      // single-quoted, contents without the quotes
  kTokenSymbol = 133,      // a symbol of the OperatorTable
};

// What every other reading operation gives (and ReadToken/Peek on failure).
enum ScanStatus : int {
  kScanOk = 0,              // read; the cursor moved past it
  kScanEnd = 2,             // only blanks and comments remain
  kScanMismatch = 3,        // not of the kind asked for; nothing consumed
  kScanBrokenString = 4,    // a quoted string broken by a tab or a line end
  kScanEndOfLine = 5,       // CrlfScanner only
};

// True for a status other than success (1..99); false for 0 and the kinds.
inline bool IsTokenEndOrError(int result) { return result >= 1 && result <= 99; }

// What GetPosition gives and SetPosition restores. TokenStream keeps its
// token index in `line` and nothing in `cursor`.
struct ScanPosition {
  const char* cursor = nullptr;
  int32_t line = 0;
};

class TextScanner {
 public:
  virtual ~TextScanner() = default;
  // A TokenKind, or a ScanStatus when nothing could be read.
  virtual int ReadToken(std::string& text) = 0;
  virtual int ReadString(std::string& text) = 0;      // double-quoted
  virtual int ReadQuoted(std::string& text) = 0;      // single-quoted
  virtual int ReadIdentifier(std::string& text) = 0;
  virtual int ReadNumberWord(std::string& text) = 0;  // begins with a digit
  virtual int ReadInteger(std::string& text) = 0;     // decimal digits
  virtual int ReadSymbol(std::string& text) = 0;      // the longest symbol
  // Kind or status of the next token, without consuming it.
  virtual int Peek(std::string& text) = 0;
  // 0 (and consumed) when exactly that symbol is next.
  virtual int ExpectSymbol(const char* symbol) = 0;
  // Whether Peek would find exactly that symbol next (nothing consumed).
  virtual bool PeekIsSymbol(const char* symbol) {
    std::string text;
    return Peek(text) == kTokenSymbol && text == symbol;
  }
  virtual int32_t GetLine() = 0;
  virtual bool IsAtEnd() = 0;
  // Consumes the next token.
  virtual void Skip() = 0;
  virtual ScanPosition GetPosition() = 0;
  virtual void SetPosition(const ScanPosition& position) = 0;
  // The scanner as a TextScannerBase when it is one (for readers that take
  // its faster non-virtual calls), else null.
  virtual TextScannerBase* AsScannerBase() { return nullptr; }
  // After a Peek that found a token: the line that token is on (GetLine
  // may tell the line read to, before the blanks in front of it).
  virtual int32_t PeekedLine() { return GetLine(); }
};

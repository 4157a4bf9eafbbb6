#pragma once
// The tokenizer of "Check.mdx": Shift-JIS text, blanks and comments between
// tokens, numbers, identifiers, quoted texts and registered punctuation.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace hashwick {

class TextTokenizer {
 public:
  enum Kind : int {
    kEnd = 1,          // end of the text, nothing read
    kNothing = 2,      // nothing readable at this place
    kNumber = 3,       // ASCII digits
    kIdentifier = 4,   // letter, "_" or double-byte character, then those and digits
    kDoubleQuoted = 5,
    kSingleQuoted = 6,
    kPunctuation = 7,  // longest registered punctuation text
  };

  // The caller keeps the buffer alive.
  TextTokenizer(const char* buffer, size_t length);

  // Appends each text to the punctuation list, stopping at an empty one.
  void RegisterPunctuation(std::initializer_list<std::string_view> texts);

  // Skips spaces, tabs, CR LF pairs, "//" line comments and "/* */" comments.
  void SkipBlanks();

  int ReadToken(std::string& text);
  // Reads a token, then puts the position and the line back.
  int PeekToken(std::string& text);
  // 0 when the next token's text equals `text`, 2 otherwise (the token is
  // consumed either way).
  int Expect(std::string_view text);

  bool AtEnd() const { return pos_ >= end_; }
  size_t Position() const { return static_cast<size_t>(pos_ - begin_); }
  int Line() const { return line_; }

 private:
  int ReadQuoted(std::string& text, char quote, int kind);
  int ReadNumber(std::string& text);
  int ReadIdentifier(std::string& text);
  int ReadPunctuation(std::string& text);
  bool AtCrLf(const char* p) const { return p + 1 < end_ && p[0] == '\r' && p[1] == '\n'; }

  const char* begin_;
  const char* end_;
  const char* pos_;
  int line_ = 1;
  std::vector<std::string> punctuation_;
  std::string scratch_;
};

}  // namespace hashwick

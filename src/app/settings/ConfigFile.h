#pragma once
// Reading and writing the settings files ("UserData/Config.ini" and the
// game's own settings file): lines of a key, tabs up to column 24, "= "
// and a value, ending CR LF, under "//" header comments.

#include <cstdint>
#include <string>
#include <vector>

// The tokens of one settings file, line by line. Comments ("//" to the end
// of the line) and blanks separate tokens; a token is a run of digits (an
// integer), a run of letters, digits and "_" starting with a letter or "_"
// (a word), a run starting with a digit and containing letters (a word
// beginning with a digit), a double-byte character run, or one symbol.
class ConfigScanner {
 public:
  enum Kind { kInteger, kWord, kDigitWord, kSymbol, kEnd };
  struct Token {
    Kind kind = kEnd;
    std::string text;
  };

  explicit ConfigScanner(const std::string& text);
  // Moves to the next line holding a token; false at the end of the text.
  bool NextLine();
  // The next token of the current line (kEnd at its end).
  Token Next();
  Token Peek() const;
  bool AtLineEnd() const { return pos_ >= line_.size(); }
  size_t LineNumber() const { return lineNumber_; }

 private:
  std::vector<Token> Tokenize(const std::string& line) const;
  const std::string& text_;
  size_t offset_ = 0;
  size_t lineNumber_ = 0;
  std::vector<Token> line_;
  size_t pos_ = 0;
};

// Value readers: each reads from the scanner's current position.
// "true" gives true, any other token false.
bool ReadConfigBool(ConfigScanner& scanner);
// An integer token, or "+"/"-" followed by one: its value (saturated to
// 32 bits); anything else 0.
int32_t ReadConfigInt(ConfigScanner& scanner);
// A signed integer part, then "." and fraction digits; single precision.
float ReadConfigFloat(ConfigScanner& scanner);

// Writers append one line "<key><tabs>= <value>\r\n".
void WriteConfigBool(std::string& out, const char* key, bool value);
void WriteConfigInt(std::string& out, const char* key, int32_t value);
void WriteConfigFloat(std::string& out, const char* key, float value);
// "<text>\r\n" (comments, empty lines).
void WriteConfigLine(std::string& out, const char* text);

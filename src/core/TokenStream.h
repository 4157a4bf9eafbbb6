#pragma once
// The TextScanner interface over a pre-tokenised script: a "TOKENSET" file
// holding the tokens FreeFormScanner would have produced, each with its line
// and kind. Symbols are already separated, so no operator table is needed.
//
// File (little-endian, no padding): "TOKENSET", version u32 (100), count
// u32, then count records {line u32, kind u8 (128..133), text bytes + NUL};
// string tokens hold their contents without quotes, escapes resolved.

#include <cstdint>
#include <string>
#include <vector>

#include "core/TextScanner.h"

class ByteStream;
class Path;

struct Token {
  uint32_t line = 0;
  uint8_t kind = 0;  // a TokenKind
  std::string text;

  bool operator==(const Token& o) const = default;
};

namespace token_set {
inline constexpr char kMagic[8] = {'T', 'O', 'K', 'E', 'N', 'S', 'E', 'T'};
inline constexpr uint32_t kVersion = 100;
}  // namespace token_set

class TokenStream : public TextScanner {
 public:
  // Results of LoadTokenSet.
  enum : int32_t {
    kLoaded = 0,
    kCannotRead = 1,
    kBadMagic = 2,
    kBadVersion = 3,
    kBadRecord = 4,  // a record whose kind is not a token kind
  };

  TokenStream() = default;

  // Reads the file from its folder's pack (game assets never come loose).
  // The tokens read replace those held; the index is not changed. A file
  // that ends inside its records throws CException_IO, keeping the tokens
  // read so far.
  int32_t LoadTokenSet(const Path& path);
  // The same from a stream in read mode, from its position.
  int32_t LoadTokenSet(ByteStream& stream);

  const std::vector<Token>& Tokens() const { return tokens_; }
  void SetTokens(std::vector<Token> tokens) { tokens_ = std::move(tokens); }
  uint32_t Index() const { return index_; }

  int ReadToken(std::string& text) override;
  int ReadString(std::string& text) override;
  int ReadQuoted(std::string& text) override;
  int ReadIdentifier(std::string& text) override;
  int ReadNumberWord(std::string& text) override;
  int ReadInteger(std::string& text) override;
  int ReadSymbol(std::string& text) override;
  int Peek(std::string& text) override;
  // Whole-text comparison: "+" does not match a "+=" token.
  int ExpectSymbol(const char* symbol) override;
  // The current token's line (the one peeked at); -1 at the end.
  int32_t GetLine() override;
  bool IsAtEnd() override { return index_ >= tokens_.size(); }
  // Moves on one token, also past the end (reads there still give 2).
  void Skip() override;
  // The index travels in the position's line field.
  ScanPosition GetPosition() override;
  void SetPosition(const ScanPosition& position) override;

 private:
  int ReadKind(int kind, std::string& text);

  uint32_t index_ = 0;
  std::vector<Token> tokens_;
};

// Encodes a token set file. false (out unchanged) when a token's text holds
// a NUL byte or its kind is not a token kind: such a file would not read
// back as written.
bool EncodeTokenSet(const std::vector<Token>& tokens, std::vector<uint8_t>& out,
                    std::string* error = nullptr);

#pragma once
// Authoring side of token sets: tokenises a script source the way the
// script compiler reads it (FreeFormScanner with comments on, the default
// symbols) and writes the "TOKENSET" file TokenStream reads back.

#include <cstdint>
#include <string>
#include <vector>

#include "core/TokenStream.h"

class TokenSetWriter {
 public:
  // Tokenises the text. false at the first place no token can be read (a
  // byte that is no symbol, a broken or unterminated string); error names
  // the line and the cause.
  static bool Tokenize(const char* text, int32_t length, std::vector<Token>& tokens,
                       std::string& error);
  // Tokenises and encodes; false with a message when either fails.
  static bool Build(const std::string& source, std::vector<uint8_t>& out, std::string& error);
};

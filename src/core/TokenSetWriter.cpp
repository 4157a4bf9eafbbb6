/*
 * Turns script text into the bytes of a token set. Build has Tokenize collect the tokens through a
 * scanner, then passes them to EncodeTokenSet; whichever step fails leaves its message in error.
 */
#include "core/TokenSetWriter.h"

#include <cstdio>

#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"

bool TokenSetWriter::Tokenize(const char* text, int32_t length, std::vector<Token>& tokens,
                              std::string& error) {
  // On failure the tokens read before the bad place stay in the vector.
  tokens.clear();
  OperatorTable table;
  table.RegisterDefaults();
  FreeFormScanner scanner(text, length, true);
  scanner.SetOperatorTable(table);
  for (;;) {
    // Blanks and comments first, so the line is the token's own.
    if (scanner.IsAtEnd()) return true;
    // Taken before ReadToken moves the scanner on, so a failure also reports the line where the
    // token starts.
    int32_t line = scanner.GetLine();
    Token t;
    int r = scanner.ReadToken(t.text);
    if (IsTokenEndOrError(r)) {
      char buf[128];
      // A quote still under the cursor tells an unclosed string from a stray byte.
      const char* cause = r == kScanBrokenString ? "a quoted string is broken by a tab or a line end"
                          : (*scanner.Cursor() == '"' || *scanner.Cursor() == '\'')
                              ? "a quoted string has no closing quote"
                              : "a byte that is no symbol";
      std::snprintf(buf, sizeof buf, "line %d: %s (0x%02X)", static_cast<int>(line), cause,
                    static_cast<unsigned char>(*scanner.Cursor()));
      error = buf;
      return false;
    }
    t.line = static_cast<uint32_t>(line);
    t.kind = static_cast<uint8_t>(r);
    tokens.push_back(std::move(t));
  }
}

bool TokenSetWriter::Build(const std::string& source, std::vector<uint8_t>& out, std::string& error) {
  // The scanner's length is a signed 32-bit value; a larger size could turn negative in the cast
  // below.
  if (source.size() > 0x7FFFFFFFu) {
    error = "the source is too large";
    return false;
  }
  std::vector<Token> tokens;
  if (!Tokenize(source.data(), static_cast<int32_t>(source.size()), tokens, error)) return false;
  return EncodeTokenSet(tokens, out, &error);
}

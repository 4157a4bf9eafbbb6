#pragma once
// The line-bounded scanner of the scenario language: no token crosses a
// line end (CR LF), the end of a line is a status of its own (5), and the
// rest of a line can be taken as raw text. The text is the caller's and
// must outlive the scanner.

#include <cstdint>
#include <string>

#include "core/TextScannerBase.h"

class CrlfScanner : public TextScannerBase {
 public:
  // A negative length is a fatal "Internal Error".
  CrlfScanner(const char* text, int32_t length, bool comments);
  CrlfScanner(const std::string& text, bool comments);
  CrlfScanner(std::string&&, bool) = delete;

  // Without skipping anything: the cursor is at the end of the text.
  bool IsAtEnd() override;

  // The cursor is at the first byte of the current line.
  bool IsAtLineStart() const { return cur_ == lineStart_; }
  // After blanks and comments the cursor is at a line end or the text's end.
  bool IsAtEndOfLine();
  bool CheckEndOfLine() { return IsAtEndOfLine(); }
  // The bytes at the cursor begin with the ASCII text (nothing consumed);
  // also true when the text ends first.
  bool MatchesText(const char* text) const;
  // To the start of the next line; a block comment left open is followed to
  // its end first. Blanks on the new line are skipped.
  void NextLine();
  // The rest of the current line as raw text (nothing skipped or
  // interpreted), then on to the next line; 2 at the end of the text.
  int ReadRestOfLine(std::string& text);

  bool InBlockComment() const { return inBlockComment_; }

 protected:
  int BeginToken() override;

 private:
  // Skips blanks and comments without passing a line end; true when it
  // stopped at the end of the line.
  bool SkipBlanksInLine();
  // Past the next CR LF (line counted), or to the end of the text.
  void PastLineEnd();

  bool inBlockComment_ = false;
  const char* lineStart_;
};

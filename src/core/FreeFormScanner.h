#pragma once
// The scanner of every reader except the scenario compiler: line ends count
// as blank space. The text is the caller's and must outlive the scanner.

#include <cstdint>
#include <string>

#include "core/TextScannerBase.h"

class FreeFormScanner : public TextScannerBase {
 public:
  // comments: skip "//" line comments and "/* */" block comments as blanks.
  // A negative length is a fatal "Internal Error".
  FreeFormScanner(const char* text, int32_t length, bool comments);
  // Over the string's bytes (the string must outlive the scanner).
  FreeFormScanner(const std::string& text, bool comments);
  FreeFormScanner(std::string&&, bool) = delete;

  bool IsAtEnd() override;
  // The one character at the cursor (two bytes after a lead byte), without
  // skipping blanks; 2 at the end of the text.
  int ReadCharacter(std::string& text);

 protected:
  int BeginToken() override;

 private:
  void SkipBlanks();
};

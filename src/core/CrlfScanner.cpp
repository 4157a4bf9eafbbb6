/*
 * Moves a cursor through text one line at a time. SkipBlanksInLine stops before a CR LF, and
 * PastLineEnd is the step that crosses it, keeping line_ and lineStart_ in line with the cursor. A
 * block comment that runs over a line end is remembered in inBlockComment_, which NextLine uses to
 * find its close.
 */
#include "core/CrlfScanner.h"

#include "core/Error.h"

namespace {
constexpr int kSourceCrlfScanner = 10273;
}

CrlfScanner::CrlfScanner(const char* text, int32_t length, bool comments)
    : TextScannerBase(text, length, comments), lineStart_(text) {
  if (length < 0) ReportInternalError(kSourceCrlfScanner, 439);
}

CrlfScanner::CrlfScanner(const std::string& text, bool comments)
    : TextScannerBase(text.data(), static_cast<int32_t>(text.size()), comments),
      lineStart_(text.data()) {}

// False means a token or the end of the text, which BeginToken tells apart by comparing cur_ with
// end_.
bool CrlfScanner::SkipBlanksInLine() {
  while (cur_ < end_) {
    unsigned char c = static_cast<unsigned char>(*cur_);
    if (IsLead(c)) return false;
    if (c == ' ' || c == '\t') {
      ++cur_;
    } else if (IsCrLf(cur_)) {
      return true;
    } else if (comments_ && c == '/' && cur_ + 1 < end_ && cur_[1] == '/') {
      // The comment runs to the end of the line: stop at its CR.
      const char* p = cur_ + 2;
      while (p < end_ && !IsCrLf(p)) p = NextChar(p);
      cur_ = p;
      // Also true when the comment ends the text without a CR LF, so BeginToken then reports an
      // end of line first.
      return true;
    } else if (comments_ && c == '/' && cur_ + 1 < end_ && cur_[1] == '*') {
      const char* p = cur_ + 2;
      for (;;) {
        if (p >= end_) {
          // Open to the end of the text.
          inBlockComment_ = true;
          cur_ = p;
          return false;
        }
        if (p[0] == '*' && p + 1 < end_ && p[1] == '/') {
          cur_ = p + 2;
          break;
        }
        if (IsCrLf(p)) {
          // Continues on a later line: NextLine follows it.
          inBlockComment_ = true;
          cur_ = p;
          return true;
        }
        // NextChar steps by whole characters, so the second byte of a two-byte one is not tested
        // as a star or CR.
        p = NextChar(p);
      }
    } else {
      return false;
    }
  }
  return false;
}

int CrlfScanner::BeginToken() {
  if (SkipBlanksInLine()) return kScanEndOfLine;
  return cur_ < end_ ? kScanOk : kScanEnd;
}

bool CrlfScanner::IsAtEnd() { return cur_ >= end_; }

bool CrlfScanner::IsAtEndOfLine() {
  if (SkipBlanksInLine()) return true;
  return cur_ >= end_ || IsCrLf(cur_);
}

bool CrlfScanner::MatchesText(const char* text) const {
  const char* p = cur_;
  for (; *text; ++text, ++p) {
    if (p >= end_) return true;
    if (*p != *text) return false;
  }
  return true;
}

void CrlfScanner::PastLineEnd() {
  const char* p = cur_;
  while (p < end_ && !IsCrLf(p)) p = NextChar(p);
  if (p < end_) {
    // Steps over both CR and LF. On a last line without them, line_ and lineStart_ stay as they
    // are.
    cur_ = p + 2;
    ++line_;
    lineStart_ = cur_;
  } else {
    cur_ = end_;
  }
}

void CrlfScanner::NextLine() {
  if (cur_ >= end_) return;
  PastLineEnd();
  while (inBlockComment_ && cur_ < end_) {
    const char* p = cur_;
    while (p < end_ && !IsCrLf(p) && !(p[0] == '*' && p + 1 < end_ && p[1] == '/')) p = NextChar(p);
    // The loop above stops at a star only if a slash follows, so testing the star is enough.
    if (p < end_ && p[0] == '*') {
      cur_ = p + 2;
      inBlockComment_ = false;
      break;
    }
    cur_ = p;
    // The comment is still open, so its next line is searched too; one never closed takes the
    // cursor to the end of the text.
    PastLineEnd();
  }
  // This may meet another open block comment and set inBlockComment_ again for the next call.
  SkipBlanksInLine();
}

int CrlfScanner::ReadRestOfLine(std::string& text) {
  if (cur_ >= end_) return kScanEnd;
  const char* p = cur_;
  while (p < end_ && !IsCrLf(p)) p = NextChar(p);
  // Copied before PastLineEnd moves cur_. For "a", CR LF, "b", successive calls give "a", then
  // "b", then kScanEnd.
  text.assign(cur_, p);
  PastLineEnd();
  return kScanOk;
}

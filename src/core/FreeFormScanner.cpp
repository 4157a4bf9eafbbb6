#include "core/FreeFormScanner.h"

#include "core/Error.h"

namespace {
constexpr int kSourceFreeFormScanner = 10281;
}

FreeFormScanner::FreeFormScanner(const char* text, int32_t length, bool comments)
    : TextScannerBase(text, length, comments) {
  if (length < 0) ReportInternalError(kSourceFreeFormScanner, 466);
  reusePeekAnswers_ = true;  // blanks and comments keep no state between tokens
  plainBlanks_ = true;
}

FreeFormScanner::FreeFormScanner(const std::string& text, bool comments)
    : TextScannerBase(text.data(), static_cast<int32_t>(text.size()), comments) {
  reusePeekAnswers_ = true;
  plainBlanks_ = true;
}

inline void FreeFormScanner::SkipBlanks() {
  while (cur_ < end_) {
    unsigned char c = static_cast<unsigned char>(*cur_);
    // Only a space, a tab, CR and '/' can start a blank (never a lead byte).
    if (c != ' ' && c != '\t' && c != '\r' && c != '/') return;
    if (c == ' ' || c == '\t') {
      ++cur_;
    } else if (IsCrLf(cur_)) {
      cur_ += 2;
      ++line_;
    } else if (comments_ && c == '/' && cur_ + 1 < end_ && cur_[1] == '/') {
      // To just past the next line end, or to the end of the text. An LF
      // alone is no line end, but the comment stops before it too: read on
      // over it, a file written with LF alone would lose every line behind
      // its first comment without a word; stopped there, the LF reads as no
      // token and the reader reports the line it cannot read.
      const char* p = cur_ + 2;
      while (p < end_ && *p != '\n' && !IsCrLf(p)) p = NextChar(p);
      if (p < end_ && *p == '\r') {
        p += 2;
        ++line_;
      }
      cur_ = p;
    } else if (comments_ && c == '/' && cur_ + 1 < end_ && cur_[1] == '*') {
      // To just past "*/", counting line ends; double-byte characters are
      // stepped over whole so a trail byte never closes the comment.
      const char* p = cur_ + 2;
      for (;;) {
        if (p >= end_) break;
        if (p[0] == '*' && p + 1 < end_ && p[1] == '/') {
          p += 2;
          break;
        }
        if (IsCrLf(p)) {
          p += 2;
          ++line_;
          continue;
        }
        p = NextChar(p);
      }
      cur_ = p;
    } else {
      return;
    }
  }
}

int FreeFormScanner::BeginToken() {
  SkipBlanks();
  return cur_ < end_ ? kScanOk : kScanEnd;
}

bool FreeFormScanner::IsAtEnd() {
  SkipBlanks();
  return cur_ >= end_;
}

int FreeFormScanner::ReadCharacter(std::string& text) {
  if (cur_ >= end_) return kScanEnd;
  const char* p = NextChar(cur_);
  text.assign(cur_, p);
  // Keep the line count right when plain text passes a line end.
  if (*cur_ == '\n' && cur_ > start_ && cur_[-1] == '\r') ++line_;
  cur_ = p;
  return kScanOk;
}

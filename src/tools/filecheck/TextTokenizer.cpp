/*
 * Cuts Shift-JIS text into tokens by moving one cursor, pos_, through the caller's buffer.
 * ReadToken clears the text, skips blanks and comments, and lets the first byte choose the reader
 * that fills the text and moves the cursor on. Punctuation is found only if it was registered
 * before the read. line_ grows only where a CR LF pair is stepped over.
 */
#include "tools/filecheck/TextTokenizer.h"

#include <cstring>

#include "tools/filecheck/ToolPaths.h"

namespace hashwick {
namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

TextTokenizer::TextTokenizer(const char* buffer, size_t length)
    : begin_(buffer), end_(buffer + length), pos_(buffer) {
  // With all three pointers on one empty literal, a null buffer reads as an empty text, whatever
  // length was passed.
  if (buffer == nullptr) end_ = pos_ = begin_ = "";
}

void TextTokenizer::RegisterPunctuation(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) {
    // An empty entry would match at every place without moving the cursor.
    if (t.empty()) break;
    punctuation_.emplace_back(t);
  }
}

void TextTokenizer::SkipBlanks() {
  while (pos_ < end_) {
    const unsigned char c = static_cast<unsigned char>(*pos_);
    if (IsLeadByte(c)) return;
    if (c == ' ' || c == '\t') {
      ++pos_;
    } else if (c == '\r') {
      if (!AtCrLf(pos_)) return;  // a CR alone is not blank
      pos_ += 2;
      ++line_;
    } else if (c == '/' && pos_ + 1 < end_ && pos_[1] == '/') {
      // Line comment: up to and including the line's CR LF.
      pos_ += 2;
      while (pos_ < end_) {
        if (AtCrLf(pos_)) {
          pos_ += 2;
          ++line_;
          break;
        }
        // A lead byte takes its second byte along; as the last byte of the text it is stepped
        // alone, so that pos_ never passes end_.
        pos_ += (IsLeadByte(static_cast<unsigned char>(*pos_)) && pos_ + 1 < end_) ? 2 : 1;
      }
    } else if (c == '/' && pos_ + 1 < end_ && pos_[1] == '*') {
      // Block comment; an unclosed one runs to the end of the text.
      pos_ += 2;
      while (pos_ < end_) {
        if (*pos_ == '*' && pos_ + 1 < end_ && pos_[1] == '/') {
          pos_ += 2;
          break;
        }
        if (AtCrLf(pos_)) {
          pos_ += 2;
          ++line_;
          continue;
        }
        pos_ += (IsLeadByte(static_cast<unsigned char>(*pos_)) && pos_ + 1 < end_) ? 2 : 1;
      }
    } else {
      return;
    }
  }
}

int TextTokenizer::ReadToken(std::string& text) {
  text.clear();
  if (pos_ >= end_) return kEnd;
  SkipBlanks();
  // Skipping blanks may have used up the text, and the next line reads a byte.
  if (pos_ >= end_) return kEnd;
  const unsigned char c = static_cast<unsigned char>(*pos_);
  if (c == '"') return ReadQuoted(text, '"', kDoubleQuoted);
  if (c == '\'') return ReadQuoted(text, '\'', kSingleQuoted);
  if (IsDigit(c)) return ReadNumber(text);
  if (IsAsciiLetter(c) || c == '_' || IsLeadByte(c)) return ReadIdentifier(text);
  return ReadPunctuation(text);
}

// Reading moves only pos_ and line_, so restoring these two is enough; `text` keeps the token.
int TextTokenizer::PeekToken(std::string& text) {
  const char* savedPos = pos_;
  const int savedLine = line_;
  const int kind = ReadToken(text);
  pos_ = savedPos;
  line_ = savedLine;
  return kind;
}

// The kind is tested first because the end of the text also leaves scratch_ empty, which would
// equal an empty `text`. Quoted tokens match by their content, without the quotes.
int TextTokenizer::Expect(std::string_view text) {
  const int kind = ReadToken(scratch_);
  if (kind == kEnd || kind == kNothing) return 2;
  return scratch_ == text ? 0 : 2;
}

// Tabs and CR LF pairs inside the quotes are dropped, so a text broken over two lines comes out
// joined. A closed empty pair of quotes still answers `kind`.
int TextTokenizer::ReadQuoted(std::string& text, char quote, int kind) {
  ++pos_;  // the opening quote
  bool endedOnEscape = false;
  while (pos_ < end_) {
    const unsigned char c = static_cast<unsigned char>(*pos_);
    if (c == static_cast<unsigned char>(quote)) {
      ++pos_;
      return kind;
    }
    // Stays true only when an escape was the last thing read: unclosed "ab answers `kind`, while
    // unclosed "ab\c answers kEnd with abc in `text`.
    endedOnEscape = false;
    if (c == '\t') {
      ++pos_;
    } else if (c == '\r' && AtCrLf(pos_)) {
      pos_ += 2;
      ++line_;
    } else if (c == '\\') {
      // The next byte is taken as it is; a quote so escaped does not close.
      ++pos_;
      endedOnEscape = true;
      if (pos_ < end_) text += *pos_++;
    } else if (IsLeadByte(c)) {
      // A double-byte character is copied whole: its second byte may be
      // "\" or a quote and must not act as one.
      text += *pos_++;
      if (pos_ < end_) text += *pos_++;
    } else {
      text += static_cast<char>(c);
      ++pos_;
    }
  }
  // The text ended before the closing quote: keep what was collected.
  if (text.empty() || endedOnEscape) return kEnd;
  return kind;
}

// Stops at the first non-digit: 12ab gives the number 12, then the identifier ab.
int TextTokenizer::ReadNumber(std::string& text) {
  while (pos_ < end_ && IsDigit(static_cast<unsigned char>(*pos_))) text += *pos_++;
  return text.empty() ? kNothing : kNumber;
}

int TextTokenizer::ReadIdentifier(std::string& text) {
  while (pos_ < end_) {
    const unsigned char c = static_cast<unsigned char>(*pos_);
    if (IsLeadByte(c)) {
      text += *pos_++;
      if (pos_ < end_) text += *pos_++;
    } else if (IsAsciiLetter(c) || IsDigit(c) || c == '_') {
      text += *pos_++;
    } else {
      break;
    }
  }
  return text.empty() ? kNothing : kIdentifier;
}

// With "<" and "<=" registered, "<=" is taken whole in whichever order they were added.
int TextTokenizer::ReadPunctuation(std::string& text) {
  const std::string* best = nullptr;
  const size_t left = static_cast<size_t>(end_ - pos_);
  for (const std::string& p : punctuation_) {
    if (p.size() <= left && std::memcmp(pos_, p.data(), p.size()) == 0 &&
        (best == nullptr || p.size() > best->size())) {
      best = &p;
    }
  }
  // The cursor stays put here, so a caller that loops until kEnd must also stop on kNothing.
  if (best == nullptr) return kNothing;
  text = *best;
  pos_ += best->size();
  return kPunctuation;
}

}  // namespace hashwick

/*
 * Serves stored tokens in order through the scanner interface and converts them to and from their
 * file form. All reads share one cursor, index_; the reads for a given kind and ExpectSymbol move
 * it only on a match, so a caller can try one kind after another. EncodeTokenSet writes the record
 * layout that LoadTokenSet reads, so the two must change together.
 */
#include "core/TokenStream.h"

#include <cstdio>
#include <cstring>

#include "core/ByteStream.h"
#include "core/File.h"
#include "core/Path.h"

namespace {
// Relies on the token kinds being consecutive values from kTokenInteger to kTokenSymbol.
bool IsKind(int kind) { return kind >= kTokenInteger && kind <= kTokenSymbol; }
}  // namespace

int32_t TokenStream::LoadTokenSet(const Path& path) {
  ByteStream stream(ByteStream::kRead);
  if (stream.LoadFromFile(path, false) != 0) return kCannotRead;
  return LoadTokenSet(stream);
}

int32_t TokenStream::LoadTokenSet(ByteStream& stream) {
  char magic[8];
  stream.SerializeBytes(magic, 8);
  if (std::memcmp(magic, token_set::kMagic, 8) != 0) return kBadMagic;
  uint32_t version = 0;
  stream.Serialize(version);
  if (version != token_set::kVersion) return kBadVersion;
  uint32_t count = 0;
  stream.Serialize(count);
  // Cleared only after the header checks, so a wrong magic or version leaves the held tokens in
  // place. A bad kind further on leaves the records read before it.
  tokens_.clear();
  // The count is not trusted for a reservation: a damaged count ends with
  // the stream's read error long before memory runs out.
  for (uint32_t i = 0; i < count; ++i) {
    Token t;
    stream.Serialize(t.line);
    stream.Serialize(t.kind);
    stream.SerializeString(t.text);
    if (!IsKind(t.kind)) return kBadRecord;
    tokens_.push_back(std::move(t));
  }
  return kLoaded;
}

int TokenStream::ReadToken(std::string& text) {
  if (IsAtEnd()) return kScanEnd;
  const Token& t = tokens_[index_++];
  text = t.text;
  return t.kind;
}

// A mismatch changes neither text nor index_. With a symbol at index 4, ReadInteger gives
// kScanMismatch and stays at 4; ReadSymbol then returns the text and moves to 5.
int TokenStream::ReadKind(int kind, std::string& text) {
  if (IsAtEnd()) return kScanEnd;
  const Token& t = tokens_[index_];
  if (t.kind != kind) return kScanMismatch;
  text = t.text;
  ++index_;
  return kScanOk;
}

int TokenStream::ReadString(std::string& text) { return ReadKind(kTokenString, text); }
int TokenStream::ReadQuoted(std::string& text) { return ReadKind(kTokenQuoted, text); }
int TokenStream::ReadIdentifier(std::string& text) { return ReadKind(kTokenIdentifier, text); }
int TokenStream::ReadNumberWord(std::string& text) { return ReadKind(kTokenNumberWord, text); }
int TokenStream::ReadInteger(std::string& text) { return ReadKind(kTokenInteger, text); }
int TokenStream::ReadSymbol(std::string& text) { return ReadKind(kTokenSymbol, text); }

int TokenStream::Peek(std::string& text) {
  if (IsAtEnd()) return kScanEnd;
  const Token& t = tokens_[index_];
  text = t.text;
  return t.kind;
}

int TokenStream::ExpectSymbol(const char* symbol) {
  if (IsAtEnd()) return kScanEnd;
  const Token& t = tokens_[index_];
  if (t.kind != kTokenSymbol || t.text != symbol) return kScanMismatch;
  ++index_;
  return kScanOk;
}

int32_t TokenStream::GetLine() {
  if (IsAtEnd()) return -1;
  return static_cast<int32_t>(tokens_[index_].line);
}

void TokenStream::Skip() {
  // Stops at the largest value, since wrapping to 0 would start the script again.
  if (index_ != UINT32_MAX) ++index_;
}

ScanPosition TokenStream::GetPosition() {
  ScanPosition p;
  p.line = static_cast<int32_t>(index_);
  return p;
}

void TokenStream::SetPosition(const ScanPosition& position) {
  // Not checked against the token count: an index past the end simply reads as the end.
  index_ = static_cast<uint32_t>(position.line);
}

bool EncodeTokenSet(const std::vector<Token>& tokens, std::vector<uint8_t>& out, std::string* error) {
  // Every token is checked before any byte is written. A NUL inside a text would end it early on
  // reading, and the rest would be taken for the next record.
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (!IsKind(t.kind) || t.text.find('\0') != std::string::npos) {
      if (error) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "token %zu (line %u) cannot be stored: %s", i, t.line,
                      IsKind(t.kind) ? "its text holds a NUL byte" : "unknown kind");
        *error = buf;
      }
      return false;
    }
  }
  if (tokens.size() > UINT32_MAX) {
    if (error) *error = "too many tokens";
    return false;
  }
  std::vector<uint8_t> bytes;
  ByteStream stream(ByteStream::kWrite, &bytes);
  stream.WriteBytes(token_set::kMagic, 8);
  uint32_t version = token_set::kVersion;
  uint32_t count = static_cast<uint32_t>(tokens.size());
  stream.Serialize(version).Serialize(count);
  for (const Token& t : tokens) {
    // Serialize works in both directions through a non-const reference, so the const token's
    // fields are copied first.
    uint32_t line = t.line;
    uint8_t kind = t.kind;
    std::string text = t.text;
    stream.Serialize(line).Serialize(kind).SerializeString(text);
  }
  // Swapped in only once complete, which keeps out untouched on the failures above.
  out.swap(bytes);
  return true;
}

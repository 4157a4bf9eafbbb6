#include "core/OperatorTable.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {
struct SymbolData {
  std::vector<std::string> multi;
  // Indices into multi of the symbols that begin with each byte, longest
  // first and in registration order among equally long ones (so a lookup
  // only looks at the few candidates, and the first that matches is the
  // answer).
  std::vector<uint32_t> byFirst[256];
  bool single[256] = {};
  // For each first byte, the second bytes of the multi-byte symbols that
  // begin with it: a text whose second byte is not among them begins with
  // no multi-byte symbol (most "+", "=" and "<" are followed by a blank).
  uint64_t secondBytes[256][4] = {};
  bool defaultsRegistered = false;
};

SymbolData& Data() {
  static SymbolData data;
  return data;
}

}  // namespace

// Counts the registrations for OperatorTable::Generation.
struct OperatorTableRegistrar {
  static void Count() { ++OperatorTable::generation_; }
};

namespace {

void Add(const char* symbol) {
  size_t n = std::strlen(symbol);
  OperatorTableRegistrar::Count();
  if (n == 1) {
    Data().single[static_cast<unsigned char>(symbol[0])] = true;
  } else if (n > 1) {
    SymbolData& data = Data();
    std::vector<uint32_t>& candidates = data.byFirst[static_cast<unsigned char>(symbol[0])];
    // After every candidate at least as long.
    auto at = candidates.begin();
    while (at != candidates.end() && data.multi[*at].size() >= n) ++at;
    candidates.insert(at, static_cast<uint32_t>(data.multi.size()));
    const unsigned char second = static_cast<unsigned char>(symbol[1]);
    data.secondBytes[static_cast<unsigned char>(symbol[0])][second >> 6] |= uint64_t{1} << (second & 63);
    data.multi.emplace_back(symbol);
  }
}

// Among the multi-byte symbols that match completely before `end`, the
// longest (the first registered among equals); null when none matches.
const std::string* LongestMulti(const char* text, const char* end) {
  if (text >= end) return nullptr;
  const SymbolData& data = Data();
  const std::vector<uint32_t>& candidates = data.byFirst[static_cast<unsigned char>(*text)];
  const size_t avail = static_cast<size_t>(end - text);
  for (uint32_t index : candidates) {
    const std::string& s = data.multi[index];
    const size_t n = s.size();
    if (n > avail) continue;
    // The first byte is equal by construction.
    size_t i = 1;
    while (i < n && text[i] == s[i]) ++i;
    if (i == n) return &s;
  }
  return nullptr;
}
}  // namespace

void OperatorTable::RegisterDefaults() {
  if (Data().defaultsRegistered) return;
  Data().defaultsRegistered = true;
  Register(",", "(", ")", "{", "}", "[", "]", ";", ":", "//", "/*", "*/", "+", "-", "*", "/", "=",
           "-=", "+=", "*=", "/=", "++", "--", ">=", ">", "<=", "<", "==", "!=", "&&", "||", "!",
           "$", "&", "%", ".", "#", "@", "?", "\\", "");
}

void OperatorTable::Register(const char* symbol, ...) {
  va_list args;
  va_start(args, symbol);
  for (const char* s = symbol; s && *s; s = va_arg(args, const char*)) Add(s);
  va_end(args);
}

int OperatorTable::ReadLongestSymbol(const char* text, const char* end, std::string& out) const {
  if (text >= end) return 0;
  static const SymbolData& data = Data();
  const unsigned char first = static_cast<unsigned char>(*text);
  // Most symbols ("$", ";", "(", ")") begin no longer one: nothing more to try.
  if (!data.byFirst[first].empty()) {
    if (const std::string* m = LongestMulti(text, end)) {
      out.assign(m->data(), m->size());
      return static_cast<int>(m->size());
    }
  }
  if (data.single[first]) {
    out.assign(1, *text);
    return 1;
  }
  return 0;
}

int OperatorTable::LongestSymbolLength(const char* text, const char* end) const {
  if (text >= end) return 0;
  static const SymbolData& data = Data();
  const unsigned char first = static_cast<unsigned char>(*text);
  bool mayBeMulti = false;
  if (text + 1 < end) {
    const unsigned char second = static_cast<unsigned char>(text[1]);
    mayBeMulti = ((data.secondBytes[first][second >> 6] >> (second & 63)) & 1) != 0;
  }
  if (mayBeMulti) {
    if (const std::string* m = LongestMulti(text, end)) return static_cast<int>(m->size());
  }
  return data.single[first] ? 1 : 0;
}

int OperatorTable::MatchSymbol(const char* text, const char* end, const char* wanted) const {
  // Whatever matches begins with the text's first byte.
  if (text >= end || wanted[0] == '\0' || *text != wanted[0]) return 0;
  size_t n = std::strlen(wanted);
  if (const std::string* m = LongestMulti(text, end)) {
    return (m->size() == n && std::memcmp(m->data(), wanted, n) == 0) ? static_cast<int>(n) : 0;
  }
  if (n == 1 && text < end && *text == wanted[0] &&
      Data().single[static_cast<unsigned char>(*text)]) {
    return 1;
  }
  return 0;
}

const std::vector<std::string>& OperatorTable::MultiByteSymbols() const { return Data().multi; }

bool OperatorTable::IsSingleSymbol(unsigned char c) const { return Data().single[c]; }

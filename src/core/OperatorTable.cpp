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
  bool defaultsRegistered = false;
};

SymbolData& Data() {
  static SymbolData data;
  return data;
}

}  // namespace

// Counts the registrations for OperatorTable::Generation and keeps the
// table's inline copies.
struct OperatorTableRegistrar {
  static void Count() { ++OperatorTable::generation_; }
  static void MarkSingle(unsigned char c) { OperatorTable::single_[c] = true; }
  static void MarkSecondByte(unsigned char first, unsigned char second) {
    OperatorTable::secondBytes_[first][second >> 6] |= uint64_t{1} << (second & 63);
  }
};

namespace {

void Add(const char* symbol) {
  size_t n = std::strlen(symbol);
  OperatorTableRegistrar::Count();
  if (n == 1) {
    Data().single[static_cast<unsigned char>(symbol[0])] = true;
    OperatorTableRegistrar::MarkSingle(static_cast<unsigned char>(symbol[0]));
  } else if (n > 1) {
    SymbolData& data = Data();
    std::vector<uint32_t>& candidates = data.byFirst[static_cast<unsigned char>(symbol[0])];
    // After every candidate at least as long.
    auto at = candidates.begin();
    while (at != candidates.end() && data.multi[*at].size() >= n) ++at;
    candidates.insert(at, static_cast<uint32_t>(data.multi.size()));
    OperatorTableRegistrar::MarkSecondByte(static_cast<unsigned char>(symbol[0]),
                                           static_cast<unsigned char>(symbol[1]));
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

int OperatorTable::LongestWithMulti(const char* text, const char* end) const {
  if (const std::string* m = LongestMulti(text, end)) return static_cast<int>(m->size());
  return Data().single[static_cast<unsigned char>(*text)] ? 1 : 0;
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

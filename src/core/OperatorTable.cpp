#include "core/OperatorTable.h"

#include <cstdarg>
#include <cstring>

namespace {
struct SymbolData {
  std::vector<std::string> multi;
  bool single[256] = {};
  bool defaultsRegistered = false;
};

SymbolData& Data() {
  static SymbolData data;
  return data;
}

void Add(const char* symbol) {
  size_t n = std::strlen(symbol);
  if (n == 1) {
    Data().single[static_cast<unsigned char>(symbol[0])] = true;
  } else if (n > 1) {
    Data().multi.emplace_back(symbol);
  }
}

// Among the multi-byte symbols that match completely before `end`, the
// longest (the first registered among equals); null when none matches.
const std::string* LongestMulti(const char* text, const char* end) {
  const std::string* best = nullptr;
  size_t avail = text < end ? static_cast<size_t>(end - text) : 0;
  for (const std::string& s : Data().multi) {
    if (s.size() > avail) continue;
    if (std::memcmp(text, s.data(), s.size()) != 0) continue;
    if (!best || s.size() > best->size()) best = &s;
  }
  return best;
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
  if (const std::string* m = LongestMulti(text, end)) {
    out = *m;
    return static_cast<int>(m->size());
  }
  if (text < end && Data().single[static_cast<unsigned char>(*text)]) {
    out.assign(1, *text);
    return 1;
  }
  return 0;
}

int OperatorTable::MatchSymbol(const char* text, const char* end, const char* wanted) const {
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

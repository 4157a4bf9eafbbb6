#include "decor/DecorPath.h"

#include <cstdint>

#include "core/String.h"

void SplitFirst(const std::string& path, std::string* head, std::string* rest) {
  // "/" is never a trail byte of a double-byte character, but the search
  // steps by character all the same.
  const int slash = FindSjisChar(path, '/');
  if (slash < 0) {
    *head = path;
    rest->clear();
    return;
  }
  *head = path.substr(0, static_cast<size_t>(slash));
  *rest = path.substr(static_cast<size_t>(slash) + 1);
}

bool PathMatches(const std::string& prefix, const std::string& path) {
  if (prefix.empty()) return false;
  if (path.size() < prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

namespace {
// Bytes of the character at i: 2 for a lead byte with a byte after it.
size_t CharLength(const std::string& s, size_t i) {
  return IsSjisLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
}
}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& text) {
  if (pattern.empty() || text.empty()) return false;
  if (pattern == "*") return true;
  size_t p = 0, t = 0;
  size_t starP = std::string::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      const size_t pl = CharLength(pattern, p);
      const size_t tl = CharLength(text, t);
      if (pl == tl && pattern.compare(p, pl, text, t, tl) == 0) {
        p += pl;
        t += tl;
        continue;
      }
    }
    if (starP == std::string::npos) return false;
    // Resume one character after the position the last "*" took over.
    starT += CharLength(text, starT);
    t = starT;
    p = starP;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

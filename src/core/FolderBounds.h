#pragma once
// Whether a name stays inside a folder, by the names alone: the rule the
// engine's file layer keeps game data to (a name read from the game's own
// files may not lead out of the game folder) and the one Hashwick keeps a
// check list to. Header only and free of any library, so that both the
// engine and the file checker (a program of its own) use this one copy.
//
// The names are given as their owners spell them (the engine: "\" and
// Shift-JIS; Hashwick: "/" and UTF-8), already made absolute with "." and
// ".." folded as far as they fold: a "." or ".." component still there is a
// name that climbs or cannot be placed, and is refused.

#include <string_view>

namespace folder_bounds {

// True when `path` names something strictly inside `folder` (the folder
// itself is not inside it). `separator` is the one separator both use;
// `is_lead(byte)` tells the first byte of a double-byte character, whose
// second byte is never taken for a separator (pass a test that is always
// false for names in UTF-8, where no ASCII byte lies inside a character).
template <class IsLead>
bool IsStrictlyInside(std::string_view path, std::string_view folder, char separator, IsLead is_lead) {
  if (folder.empty()) return false;
  size_t base = folder.size();
  const bool folder_ends = folder.back() == separator;
  if (!folder_ends) ++base;
  if (path.size() <= base) return false;
  if (path.substr(0, folder.size()) != folder) return false;
  if (!folder_ends && path[folder.size()] != separator) return false;
  if (path[base] == separator) return false;  // a doubled separator right after the folder
  // Every component below the folder once more: "." and ".." left by the
  // folding (or that it never saw) lead nowhere inside.
  size_t start = base;
  for (size_t i = base; i <= path.size();) {
    if (i < path.size() && is_lead(static_cast<unsigned char>(path[i]))) {
      i += 2;
      continue;
    }
    if (i >= path.size() || path[i] == separator) {
      const std::string_view component = path.substr(start, (i < path.size() ? i : path.size()) - start);
      if (component == "." || component == "..") return false;
      start = i + 1;
    }
    ++i;
  }
  return true;
}

}  // namespace folder_bounds

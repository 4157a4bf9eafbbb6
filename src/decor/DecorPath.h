#pragma once
// The string side of decor paths: "/"-separated child names, ".." for the
// parent at the front, "." for the decor itself; patterns add "*" (any run
// of characters within one name) and "," (alternatives). Shift-JIS aware:
// a double-byte character is always one unit.

#include <string>

// head = the text before the first "/", rest = the text after it; without
// "/" the head is the whole path and the rest is empty.
void SplitFirst(const std::string& path, std::string* head, std::string* rest);
// Whether path names the decor at prefix or one below it: false for an
// empty prefix; true for the prefix itself or the prefix followed by "/".
bool PathMatches(const std::string& prefix, const std::string& path);
// Full match of text against pattern, "*" matching any run of characters;
// false when either is empty; case-sensitive.
bool WildcardMatch(const std::string& pattern, const std::string& text);

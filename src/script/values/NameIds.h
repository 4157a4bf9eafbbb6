#pragma once
// Names by number. Every name a script uses (a variable, a member, a
// function) is given a number the first time code naming it is compiled or
// a table gains it, and keeps it for the life of the process; code that runs
// looks names up by these numbers, never by their text.

#include <cstdint>
#include <string>
#include <string_view>

using NameId = int32_t;

// The number of that name (the same for equal texts, from any thread). Made
// on first demand; numbers start at 1 and are never reused.
NameId InternName(std::string_view name);

// Counts of look-ups by a name's text: every InternName, and every look-up
// of a table or store by text, counts one. Code that runs counts none, which
// tests read here.
int64_t NameLookupsByText();
void NoteLookupByText();

// A name as look-ups take it: its text, and its number. Made from a text
// (where code is compiled) it numbers the text; nodes that run keep one made
// once.
class NameRef {
 public:
  // NOLINTNEXTLINE(google-explicit-constructor): a text is numbered here.
  NameRef(const std::string& text) : text_(text), id_(InternName(text)) {}
  // NOLINTNEXTLINE(google-explicit-constructor): the same.
  NameRef(const char* text) : text_(text), id_(InternName(text_)) {}
  NameRef(std::string_view text, NameId id) : text_(text), id_(id) {}
  std::string_view Text() const { return text_; }
  NameId Id() const { return id_; }

 private:
  std::string_view text_;
  NameId id_;
};

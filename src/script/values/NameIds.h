#pragma once
// Names by number. Every name a script uses (a variable, a member, a
// function) is given a number the first time code naming it is compiled or
// a table gains it, and keeps it for the life of the process; code that runs
// looks names up by these numbers, never by their text.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  NameRef(const std::string& text) : text_(&text), id_(InternName(text)) {}
  NameRef(const std::string& text, NameId id) : text_(&text), id_(id) {}
  // NOLINTNEXTLINE(google-explicit-constructor): a literal is numbered here
  // (the text is then the numbering's own copy, kept for the process).
  NameRef(const char* text);
  const std::string& Text() const { return *text_; }
  NameId Id() const { return id_; }
  // Whether a text is this name's (where flat code is built).
  friend bool operator==(const std::string& a, const NameRef& b) { return a == *b.text_; }

 private:
  const std::string* text_;
  NameId id_;
};

// A table's entries by their names' numbers (functions of a scope, structs
// of a program, native functions of a registry): kept beside the table's
// own map by text, changed where it changes, read where code runs. A sorted
// vector: tables are small and read far more often than written.
template <typename T>
class NameIndex {
 public:
  T* Find(NameId id) const {
    const auto it = LowerBound(id);
    return it != entries_.end() && it->first == id ? it->second : nullptr;
  }
  // Null removes the entry.
  void Set(NameId id, T* value) {
    const auto it = LowerBound(id);
    if (it != entries_.end() && it->first == id) {
      if (value != nullptr) {
        entries_[static_cast<size_t>(it - entries_.begin())].second = value;
      } else {
        entries_.erase(it);
      }
    } else if (value != nullptr) {
      entries_.insert(it, {id, value});
    }
  }
  void Clear() { entries_.clear(); }
  size_t Size() const { return entries_.size(); }

 private:
  using Entry = std::pair<NameId, T*>;
  typename std::vector<Entry>::const_iterator LowerBound(NameId id) const {
    return std::lower_bound(entries_.begin(), entries_.end(), id,
                            [](const Entry& e, NameId key) { return e.first < key; });
  }
  std::vector<Entry> entries_;
};

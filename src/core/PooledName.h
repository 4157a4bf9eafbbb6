#pragma once
// Names that many compiled statements hold alike (variable and parameter
// names) are kept once for the whole process: a statement holds a pointer to
// the one copy instead of a string of its own. The pool only grows, and
// holds each distinct name once, so its size follows the scripts'
// vocabulary, not their length; a pooled name stays valid for the life of
// the process, so copies of compiled code may outlive the program that made
// them. Safe to use from any thread.

#include <string>
#include <string_view>

class PooledName {
 public:
  // The empty name.
  PooledName() : text_(&Empty()) {}
  explicit PooledName(std::string_view text) : text_(text.empty() ? &Empty() : &Intern(text)) {}

  const std::string& Str() const { return *text_; }
  operator const std::string&() const { return *text_; }  // NOLINT: reads as the name it stands for
  bool operator==(const PooledName& other) const { return text_ == other.text_; }

 private:
  static const std::string& Empty();
  static const std::string& Intern(std::string_view text);

  const std::string* text_;
};

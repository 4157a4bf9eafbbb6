#pragma once
// The process-wide table of symbols the text scanners recognise: one-byte
// symbols in a set, longer ones in a list in registration order, matched
// longest first (among equally long ones, the first registered). An
// instance is only a handle to the one table.

#include <string>
#include <vector>

class OperatorTable {
 public:
  // Registers the standard list on the first call in the process:
  // , ( ) { } [ ] ; : // /* */ + - * / = -= += *= /= ++ -- >= > <= < == != && || ! $ & % . # @ ? \.
  void RegisterDefaults();
  // A list of symbols ending with the empty string "".
  void Register(const char* symbol, ...);

  // The symbol the text [text, end) begins with, copied to out; its length,
  // or 0 when none.
  int ReadLongestSymbol(const char* text, const char* end, std::string& out) const;
  // The length of the symbol the text [text, end) begins with (the one
  // ReadLongestSymbol reads), or 0 when none.
  int LongestSymbolLength(const char* text, const char* end) const;
  // The length of `wanted` when the symbol the text begins with is exactly
  // `wanted`, else 0 (so "=" does not match before "==").
  int MatchSymbol(const char* text, const char* end, const char* wanted) const;

  // The registered symbols, for inspection.
  const std::vector<std::string>& MultiByteSymbols() const;
  bool IsSingleSymbol(unsigned char c) const;
  // Changes whenever a symbol is registered (so scanners can tell whether a
  // token they read earlier would still read the same).
  unsigned Generation() const { return generation_; }

 private:
  friend struct OperatorTableRegistrar;
  static inline unsigned generation_ = 0;
};

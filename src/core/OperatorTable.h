#pragma once
// The process-wide table of symbols the text scanners recognise: one-byte
// symbols in a set, longer ones in a list in registration order, matched
// longest first (among equally long ones, the first registered). An
// instance is only a handle to the one table.

#include <cstdint>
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
  // ReadLongestSymbol reads), or 0 when none. Inline: scanners ask it for
  // every symbol they read.
  int LongestSymbolLength(const char* text, const char* end) const {
    if (text >= end) return 0;
    const unsigned char first = static_cast<unsigned char>(*text);
    if (text + 1 < end) {
      const unsigned char second = static_cast<unsigned char>(text[1]);
      if (((secondBytes_[first][second >> 6] >> (second & 63)) & 1) != 0) return LongestWithMulti(text, end);
    }
    return single_[first] ? 1 : 0;
  }
  // LongestSymbolLength where no multi-byte symbol may begin the text
  // (which must not be empty): 1 for a one-byte symbol, 0 for none; -1 when
  // a multi-byte symbol may begin it (ask LongestSymbolLength then).
  int ShortSymbolLength(const char* text, const char* end) const {
    const unsigned char first = static_cast<unsigned char>(*text);
    if (text + 1 < end) {
      const unsigned char second = static_cast<unsigned char>(text[1]);
      if (((secondBytes_[first][second >> 6] >> (second & 63)) & 1) != 0) return -1;
    }
    return single_[first] ? 1 : 0;
  }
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
  // LongestSymbolLength where a multi-byte symbol may begin the text.
  int LongestWithMulti(const char* text, const char* end) const;
  static inline unsigned generation_ = 0;
  // Copies of the table's one-byte symbols and, for each first byte, the
  // second bytes of the multi-byte symbols that begin with it (a text whose
  // second byte is not among them begins with no multi-byte symbol: most
  // "+", "=" and "<" are followed by a blank).
  static inline bool single_[256] = {};
  static inline uint64_t secondBytes_[256][4] = {};
};

#pragma once
// The literal value parser: bools, ints, floats, percents, colours, strings
// and command values read from a token source. Anything it does not accept
// is a fatal "Sintax Error" report (the box, then CException_Internal).

#include <cstdint>
#include <string_view>

#include "core/TextScanner.h"
#include "script/values/CommandValue.h"

// One literal from the scanner's next token into out (passed empty).
// allowBareWord turns an identifier that is no keyword into a string.
void ParseValueExpression(TextScanner& scanner, Variant& out, bool allowSingleQuoted, bool allowBareWord);
// "+" or "-" followed by an integer, or an integer alone.
void ParseSignedInteger(TextScanner& scanner, int& out);
// The parameter list of a command literal: "(" [name "=" literal {"," ...}] ")".
void ParseCommandArguments(TextScanner& scanner, const char* name, CommandValue& out, bool allowSingleQuoted,
                           bool allowBareWord);

// The word of a colour name ("clear", "red", ...); false for other words.
bool LookUpColorName(std::string_view word, uint32_t& argb);

// Command literals nest; deeper nesting than this is refused as a syntax
// error so that damaged text cannot exhaust the stack.
constexpr int kMaxLiteralNesting = 64;

#pragma once
// Shift-JIS (CP932) string utilities. A character is one byte, or two when
// the first is a lead byte (0x81-0x9F, 0xE0-0xFC); every scan steps over
// double-byte characters so that a trail byte never matches.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// printf-style formatting into a caller buffer. Text that does not fit is cut
// and the buffer's last byte set to NUL; the result is then negative.
// Always formats with a '.' decimal point whatever the process locale.
int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Formatting into a 4096-byte buffer (cut to 4095 bytes).
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline bool IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsSjisKanjiLeadByte(uint8_t b) { return (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Index of the first / last one-byte character equal to `byte`, or -1.
int FindSjisChar(const std::string& text, char byte);
int FindSjisCharFrom(const std::string& text, int start, char byte);
int RFindSjisChar(const std::string& text, char byte);
int CountSjisChars(const std::string& text);

// Copies the character at `index` into buffer (1 or 2 bytes + NUL) and
// returns the next index. Past the end or a cut character is fatal.
int GetSjisCharAt(const std::string& text, int index, char buffer[3]);
int GetSjisCodeAt(const std::string& text, int index, uint16_t& code);
std::string GetSjisCharByIndex(const std::string& text, int n);
std::string GetLastSjisChar(const std::string& text);
std::string StringFromSjisCode(uint16_t code);

// The text made safe for the text mark-up: "&" before every one-byte ".",
// ",", "<", ">", "&", "(" and ")"; double-byte characters are copied whole
// (a trail byte is never escaped). The script built-in Text, the text
// decors and the edit control all use this one routine.
std::string EscapeMarkupText(const std::string& text);

// Decimal parsing of texts holding nothing but digits. Values that do not fit
// in 32 bits are rejected (false).
bool ParseUnsignedStrict(const std::string& text, uint32_t& out);
bool ParseUnsignedLoose(const std::string& text, uint32_t& out);
bool ParseFractionDigits(const std::string& text, double& out);

// Code lists: variable arguments, each holding one byte in its low 8 bits,
// ending with 0.
bool EqualsCharCodes(const std::string& text, int first, ...);
std::string BuildStringFromCharCodes(int first, ...);

void SplitString(char delimiter, const std::string& text, std::vector<std::string>& out);
size_t SkipBlanksAt(const std::string& text, size_t pos);
size_t FindFieldEnd(const std::string& text, size_t pos, char delimiter);
std::string JoinStrings(const std::string& separator, const std::vector<std::string>& parts);
void AppendWithSeparator(std::string& text, const std::string& separator, const std::string& item);
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);

// ASCII A-Z lower-cased in place; double-byte characters left alone.
void ToLowerSjis(std::string& text);
std::string ToLowerSjisCopy(const std::string& text);

// CP932 <-> UTF-16.
std::u16string WideFromNarrow(const std::string& text);
std::string NarrowFromWide(const std::u16string& text);

// floor(x + 0.5): halves go up, also for negative values.
int32_t RoundToInt(double x);
// x rounded to the nearest single-precision value, as a double. Kept out of
// line and through a volatile float: g++ 12 at -O2 and above pairs two
// neighbouring double-to-float-to-double conversions into vector ones and
// then drops both as a no-op, so a plain static_cast<float> does not round
// there.
double RoundToSingle(double x);
// n / 2 * 2, truncating toward zero.
int32_t RoundDownToEven(int32_t n);

#pragma once
// Conversions between engine text (CP932 bytes) and the UTF-8 / UTF-16 the
// operating system and toolkits use. Only the platform boundary converts.

#include <string>
#include <string_view>

namespace platform {

// Invalid or unmappable sequences become U+FFFD / '?'.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);
std::u16string Cp932ToUtf16(std::string_view cp932);
std::string Utf16ToCp932(std::u16string_view utf16);

}  // namespace platform

#pragma once
// "Check.mdx" is Shift-JIS (Windows code page 932) text; the dialog and the
// file system want UTF-8. Hashwick converts on its own, with iconv.

#include <string>
#include <string_view>

namespace hashwick {

// Invalid or unmappable bytes become U+FFFD.
std::string SjisToUtf8(std::string_view sjis);

// Unmappable characters become "?". Used by the tests to write lists.
std::string Utf8ToSjis(std::string_view utf8);

}  // namespace hashwick

#include "tools/filecheck/SjisText.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace hashwick {
namespace {

// Converts with iconv; a byte sequence the converter refuses is skipped
// (`skip` bytes at a time) and `replacement` is written in its place.
std::string Convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement, size_t skip) {
  std::string out;
  if (in.empty()) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: keep the ASCII part, mark the rest.
    for (char c : in) {
      if (static_cast<unsigned char>(c) < 0x80) out += c;
      else out += replacement;
    }
    return out;
  }
  std::vector<char> buffer(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer.data(), static_cast<size_t>(dst - buffer.data()));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a lead byte at the very end): replace and go on.
    const size_t n = skip < srcLeft ? skip : srcLeft;
    src += n;
    srcLeft -= n;
    out += replacement;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  return Convert("UTF-8", "CP932", sjis, "\xEF\xBF\xBD", 1);
}

std::string Utf8ToSjis(std::string_view utf8) {
  std::string out;
  // Step whole UTF-8 characters so that one bad character gives one "?".
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len > utf8.size()) len = utf8.size() - i;
    out += Convert("CP932", "UTF-8", utf8.substr(i, len), "?", len);
    i += len;
  }
  return out;
}

}  // namespace hashwick

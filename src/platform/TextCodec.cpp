#include "platform/TextCodec.h"

#include <errno.h>
#include <iconv.h>

#include <mutex>
#include <vector>

namespace platform {
namespace {

// iconv descriptors are not thread-safe; one per direction, guarded.
struct Converter {
  iconv_t cd;
  std::mutex lock;
  Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

std::string Convert(Converter& c, std::string_view in, const char* replacement, size_t unitIn) {
  std::string out;
  if (in.empty()) return out;
  std::lock_guard<std::mutex> g(c.lock);
  if (c.cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  std::vector<char> buf(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    size_t r = iconv(c.cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf.data(), buf.size() - dstLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one input unit and emit a replacement.
      out += replacement;
      // unitIn: 1 = CP932 (skip a lead+trail pair when there is one),
      // 2 = UTF-16 code unit, 0 = UTF-8 (skip one whole sequence).
      unsigned char b = static_cast<unsigned char>(*src);
      size_t skip = unitIn == 0 ? 1 : unitIn;
      if (unitIn == 1 && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) skip = 2;
      if (unitIn == 0) {
        skip = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        for (size_t k = 1; k < skip && k < srcLeft; ++k)
          if ((static_cast<unsigned char>(src[k]) & 0xC0) != 0x80) { skip = k; break; }
      }
      if (skip > srcLeft) skip = srcLeft;
      src += skip;
      srcLeft -= skip;
    }
  }
  return out;
}

// The converters live until the process ends, never destroyed: destructors
// of statics run at exit in the reverse order of construction, and one made
// before a converter's first use (a static that removes its folder, a last
// log line) converts after an ordinary static converter would have closed
// its descriptor, handing iconv freed state.
Converter& SjisToUtf8() { static Converter* c = new Converter("UTF-8", "CP932"); return *c; }
Converter& Utf8ToSjis() { static Converter* c = new Converter("CP932", "UTF-8"); return *c; }
Converter& SjisToUtf16() { static Converter* c = new Converter("UTF-16LE", "CP932"); return *c; }
Converter& Utf16ToSjis() { static Converter* c = new Converter("CP932", "UTF-16LE"); return *c; }

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) { return Convert(SjisToUtf8(), cp932, "\xEF\xBF\xBD", 1); }

std::string Utf8ToCp932(std::string_view utf8) { return Convert(Utf8ToSjis(), utf8, "?", 0); }

std::u16string Cp932ToUtf16(std::string_view cp932) {
  std::string bytes = Convert(SjisToUtf16(), cp932, "\xFD\xFF", 1);
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t k = 0; k < out.size(); ++k)
    out[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                   (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
  return out;
}

std::string Utf16ToCp932(std::u16string_view utf16) {
  std::string bytes(utf16.size() * 2, '\0');
  for (size_t k = 0; k < utf16.size(); ++k) {
    bytes[2 * k] = static_cast<char>(utf16[k] & 0xFF);
    bytes[2 * k + 1] = static_cast<char>(utf16[k] >> 8);
  }
  return Convert(Utf16ToSjis(), bytes, "?", 2);
}

}  // namespace platform

// Builds a mark-up text from the input, one piece per byte (tags, their
// parts, the characters with a meaning of their own, double-byte and raw
// characters), and parses it in the three dialects at owner modes 400 and
// 500. Every failure must be a report. What the dynamic and typing parsers
// write back for the log (objects aside, which the backlog does not know)
// must parse in the backlog's dialect to the same characters and ruby.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Error.h"
#include "platform/Platform.h"
#include "text/Markup.h"

namespace {

const char* const kPieces[] = {
    "<", ">", "/", "B", "I", "U", "S", "FONT", "TYPE", "RUBY", "WAIT", "SPACE", "BR", "IMG", "SOUND",
    "OBJECT", "W", "PR", " ", "=", "text", "size", "time", "src", "color", "effect", "style", "face",
    "'a'", "\"b\"", "'", "\"", "\\", "1", "-3", "150%", "1.5", "red", "true", "@C(x=1)", "(", ")", ",", ".",
    "&", "\x8A\xBF", "\x8E\x9A", "\x82\xA0", "\x83\x5C", "\x81\x41", "\r", "\n", "\t", "x", "\x81",
};
constexpr size_t kPieceCount = sizeof(kPieces) / sizeof(kPieces[0]);

// Well-formed snippets, so that many texts parse and are written back.
const char* const kSnippets[] = {
    "&<", "&&", "&(", "&)", "&,", "&.", "\x8A\xBF\x8E\x9A(\x82\xA0\x82\xA2)", "(ab/\x82\xA0)", "<B>", "</B>",
    "<I>", "</I>", "<RUBY text='x'>", "</RUBY>", "<RUBY text=\"'\\\\\">", "<RUBY text='\x83\x5C\"'>", "<BR>",
    "<WAIT time=5>", "<FONT size=20>", "</FONT>", "<SPACE size=2>", "a", "\x82\xA0", ",", ".", "<IMG src='p.png'>",
    "<IMG src='a\"b.png'>", "<SOUND src='s.wav'>", " ", "\x81\x40", "<", ">", "\r", "/", ")",
};
constexpr size_t kSnippetCount = sizeof(kSnippets) / sizeof(kSnippets[0]);

std::string Text(const uint8_t* data, size_t size) {
  std::string t;
  if (size > 0 && (data[0] & 1)) {
    for (size_t i = 1; i < size; ++i) t += kSnippets[data[i] % kSnippetCount];
    return t;
  }
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b >= 0xF0) {
      t += static_cast<char>(data[i] ^ 0xF0);  // now and then a raw byte (NUL too)
    } else {
      t += kPieces[b % kPieceCount];
    }
  }
  return t;
}

// The characters and ruby texts of a list, in order.
std::string Visible(const MarkupList& list) {
  std::string s;
  for (const auto& e : list) {
    if (e->Kind() == kMarkupChar) s += "c" + static_cast<const CharElement*>(e.get())->text;
    if (e->Kind() == kMarkupRuby) s += "r" + static_cast<const RubyElement*>(e.get())->text + "|";
  }
  return s;
}

std::string VisibleStatic(const StaticMarkupList& list) {
  std::string s;
  for (const auto& e : list) {
    if (e->Kind() == kStaticChar) {
      const uint16_t code = static_cast<const StaticCharElement*>(e.get())->code;
      s += "c";
      if (code > 0xFF) s += static_cast<char>(code >> 8);
      s += static_cast<char>(code & 0xFF);
    }
    if (e->Kind() == kStaticRuby) s += "r" + static_cast<const StaticRubyElement*>(e.get())->text + "|";
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    platform::SetHeadless(true);
    return true;
  }();
  (void)once;
  const std::string text = Text(data, size);
  for (int32_t mode : {400, 500}) {
    MarkupSettings settings;
    settings.ownerMode = mode;
    for (MarkupDialect dialect : {MarkupDialect::kDynamic, MarkupDialect::kText}) {
      MarkupList list;
      try {
        MarkupParser parser(dialect, settings);
        parser.Parse(text, list, 0, true);
      } catch (const CException&) {
        continue;
      }
      bool hasObject = false;
      for (const auto& e : list) hasObject |= e->Kind() == kMarkupObject;
      if (hasObject) continue;
      const std::string written = MarkupToText(list, 0, list.size(), true);
      StaticMarkupList back;
      try {
        MarkupParser reader(MarkupDialect::kStatic, settings);
        reader.ParseStatic(written, back);
      } catch (const CException&) {
        std::abort();  // the log of a text that parsed must read back
      }
      if (Visible(list) != VisibleStatic(back)) std::abort();
    }
    for (bool ruby : {true, false}) {
      settings.rubyEnabled = ruby;
      try {
        MarkupParser parser(MarkupDialect::kStatic, settings);
        StaticMarkupList out;
        parser.ParseStatic(text, out);
      } catch (const CException&) {
      }
    }
  }
  return 0;
}

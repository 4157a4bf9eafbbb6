// sorvane-dev glyph: draws one character as the text decors do; and
// sorvane-dev fonts: how face names resolve.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/Path.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "platform/fonts/Fonts.h"
#include "text/FontDefinitions.h"
#include "text/FontDescription.h"
#include "text/GlyphCache.h"
#include "text/TextRasterizer.h"
#include "tools/dev/DevCommand.h"

namespace {

// Two font commands. The glyph command turns its arguments into a FontStyle and a 16-bit Shift-JIS
// code, measures the character, draws it into a buffer the size of the measured box and saves that
// as a PNG. The fonts command takes each name through the Font.def table, the alias step and the
// platform's face resolution, and prints what each stage gave. With --game, both load the game's
// definitions before they look at a font. Refused arguments give exit code 2, work that fails
// gives 1.
bool ParseColour(const std::string& text, uint32_t& out) {
  std::string t = text;
  // The '#' goes before the "0x", so either prefix may be present. A bare "0x" is left as it is,
  // and the check after strtoul then refuses it at the 'x'.
  if (!t.empty() && t[0] == '#') t = t.substr(1);
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
  if (t.empty() || t.size() > 8) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(t.c_str(), &end, 16);
  if (end == nullptr || *end != '\0') return false;
  out = static_cast<uint32_t>(v);
  // This covers shorter text too: "FF" becomes 0xFF0000FF, an opaque blue. Eight digits keep the
  // alpha they state, even 00.
  if (t.size() <= 6) out |= 0xFF000000u;  // RRGGBB: opaque
  return true;
}

// Loads the game's Font.def (from its System pack) when asked; false with
// a message when the folder has none.
bool UseGame(const std::string& folder, const char* command) {
  // The base directory comes first, because the lookup and the load below both name Font.def by a
  // relative path.
  SetBaseDirectory(platform::EnginePathFromNative(folder));
  if (!PackEntryExists(Path("System/Font.def"))) {
    std::fprintf(stderr, "sorvane-dev %s: %s has no System/Font.def in its System pack\n", command,
                 platform::NativePath(platform::EnginePathFromNative(folder) + "\\System.dat").c_str());
    return false;
  }
  LoadFontDefinitions(Path("System/Font.def"));
  return true;
}

int RunGlyph(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  FontStyle style;
  // Opaque black unless --color says otherwise; rim and shadow keep what FontStyle starts with
  // unless their options are given.
  style.color = 0xFF000000;
  bool vertical = false;
  std::string game;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--vertical") {
      vertical = true;
    } else if (a == "--bold") {
      style.bold = 1;
    } else if (a == "--italic") {
      style.italic = 1;
    } else if ((a == "--rim" || a == "--shadow" || a == "--color") && i + 1 < args.size()) {
      uint32_t c = 0;
      // The increment consumes the value, so from here args[i] is the colour text while a still
      // names the option. The message needs both.
      if (!ParseColour(args[++i], c)) {
        std::fprintf(stderr, "sorvane-dev glyph: %s wants a colour AARRGGBB or RRGGBB, not '%s'\n", a.c_str(),
                     args[i].c_str());
        return 2;
      }
      (a == "--rim" ? style.rim : a == "--shadow" ? style.shadow : style.color) = c;
    } else if (a == "--game" && i + 1 < args.size()) {
      game = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "sorvane-dev glyph: unknown option '%s'\n", a.c_str());
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 5) {
    std::fprintf(stderr,
                 "usage: sorvane-dev glyph <face> <size> <quality> <char> <out.png> [--rim c] [--shadow c] "
                 "[--vertical] [--game <folder>]\n");
    return 2;
  }
  style.face = platform::Utf8ToCp932(positional[0]);
  // atoi gives 0 for text that is no number, and the range check below refuses 0 for size and
  // quality alike.
  style.size = std::atoi(positional[1].c_str());
  const int quality = std::atoi(positional[2].c_str());
  if (style.size < 1 || style.size > 1024 || quality < 1 || quality > 3) {
    std::fprintf(stderr, "sorvane-dev glyph: size 1..1024 and quality 1..3, not '%s' and '%s'\n",
                 positional[1].c_str(), positional[2].c_str());
    return 2;
  }
  const std::string ch = platform::Utf8ToCp932(positional[3]);
  // Two bytes count as one character only behind a lead byte of 0x81 or more, so "ab" is refused.
  // The cast matters where char is signed, as a lead byte would compare as negative.
  if (ch.empty() || ch.size() > 2 || (ch.size() == 2 && !(static_cast<unsigned char>(ch[0]) >= 0x81))) {
    std::fprintf(stderr, "sorvane-dev glyph: '%s' is not one Shift-JIS character\n", positional[3].c_str());
    return 2;
  }
  // The lead byte goes into the high half: the bytes 82 A0 become 0x82A0, while a single 'A' is
  // 0x0041.
  const uint16_t code = ch.size() == 2 ? static_cast<uint16_t>(static_cast<unsigned char>(ch[0]) << 8 |
                                                               static_cast<unsigned char>(ch[1]))
                                       : static_cast<unsigned char>(ch[0]);
  if (!game.empty() && !UseGame(game, "glyph")) return 1;
  DetectLargeMemory();
  TextRasterizer r;
  int32_t ox, oy, w, h, bw, bh, asc, desc;
  // The measurements come back through the references, which hold nothing before this call. Draw
  // below must get the same style, code and direction, or the character would not match the box
  // measured here.
  r.MeasureChar(style, code, !vertical, ox, oy, w, h, bw, bh, asc, desc);
  std::printf("character %d x %d, box %d x %d, offsets (%d, %d), ascent %d, descent %d\n", w, h, bw, bh, ox, oy,
              asc, desc);
  if (bw <= 0 || bh <= 0) {
    std::fprintf(stderr, "sorvane-dev glyph: the character has an empty box\n");
    return 1;
  }
  PixelBuffer buffer;
  // Zero is a fully transparent pixel, so whatever the character leaves untouched stays clear in
  // the PNG.
  if (buffer.CreateFilled(bw, bh, 0) != 0) return 1;
  buffer.SetHasAlpha(true);
  r.Draw(quality, buffer, code, RectI(0, 0, bw, bh), style, !vertical);
  const std::string out = platform::EnginePathFromNative(positional[4]);
  if (int32_t s = SavePng(&buffer, Path(out))) {
    std::fprintf(stderr, "sorvane-dev glyph: cannot write %s (code %d)\n", platform::NativePath(out).c_str(), s);
    return 1;
  }
  return 0;
}

int RunFonts(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  std::string game;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--game" && i + 1 < args.size()) {
      game = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      std::fprintf(stderr, "sorvane-dev fonts: unknown option '%s'\n", args[i].c_str());
      return 2;
    } else {
      names.push_back(platform::Utf8ToCp932(args[i]));
    }
  }
  if (!game.empty() && !UseGame(game, "fonts")) return 1;
  FontDefinitionTable& table = FontDefinitionTable::Instance();
  if (names.empty()) {
    for (const char* n : {"G", "M", "@G", "@M", "ＭＳ Ｐゴシック", "ＭＳ Ｐ明朝", "C"}) names.push_back(n);
    // The names from Font.def follow the fixed ones, and without a loaded definition file the
    // table may add nothing.
    for (const auto& [name, def] : table.Entries()) names.push_back(name);
  }
  for (const std::string& name : names) {
    std::printf("%s", platform::Cp932ToUtf8(name).c_str());
    const FontDefinition* def = table.Find(name);
    // A bitmap font has no face to resolve, so its line ends here with its file.
    if (def != nullptr && def->raster) {
      std::printf(" -> bitmap font %s\n", platform::Cp932ToUtf8(def->file.Text()).c_str());
      continue;
    }
    // The table is asked before the aliases, so a Font.def entry called "G" wins over the alias G.
    // The face an entry names still goes through the alias step below.
    std::string face = def != nullptr ? def->face : name;
    if (def != nullptr) std::printf(" -> Font.def face %s", platform::Cp932ToUtf8(face).c_str());
    face = ResolveFaceAliasName(face);
    const platform::FaceResolution f = platform::ResolveFace(face);
    // The joined family text is a temporary that lives until the end of this statement, long
    // enough for printf to read it.
    std::printf(" -> %s -> %s [%s, %s%s%s]\n", platform::Cp932ToUtf8(face).c_str(),
                f.file.empty() ? "(no font file)" : f.file.c_str(), f.how.c_str(),
                f.family.empty() ? "" : (f.family + ", ").c_str(), f.fixedPitch ? "fixed pitch" : "proportional",
                f.vertical ? ", vertical" : "");
  }
  return 0;
}

const DevCommandRegistrar kGlyph({
    "glyph",
    "draw one character as the text decors do, into a PNG",
    "usage: sorvane-dev glyph <face> <size> <quality> <char> <out.png> [--rim c] [--shadow c]\n"
    "                         [--vertical] [--color c] [--bold] [--italic] [--game <folder>]\n"
    "\n"
    "Measures and draws <char> in the font <face> (a face, an alias G, M, @G,\n"
    "@M, or with --game a name of the game's System/Font.def) at <size>\n"
    "pixels and drawing quality 1, 2 or 3, and writes the character's box as\n"
    "a PNG with alpha. Prints the character's size, its box, its offsets in\n"
    "the box, its ascent and descent. Colours are AARRGGBB or RRGGBB (hex).\n",
    RunGlyph,
});

const DevCommandRegistrar kFonts({
    "fonts",
    "show how face names resolve to font files",
    "usage: sorvane-dev fonts [--game <folder>] [name...]\n"
    "\n"
    "For each name (by default the aliases, the usual Japanese faces and,\n"
    "with --game, every name of the game's System/Font.def): the Font.def\n"
    "entry, the face after the aliases, and the font file it is drawn with.\n",
    RunFonts,
});

}  // namespace

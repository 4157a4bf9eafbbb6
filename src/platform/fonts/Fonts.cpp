/*
 * Turns CP932 face names into font files, opens them with FreeType, and measures and draws CP932
 * text as one-colour pixels on a caller's 32-bit surface. Font::Create() resolves the name through
 * bindings, the alias table and fontconfig, then opens or reuses the face and works out pixel
 * sizes, metrics and synthetic styles. Extent() and Draw() split the text into characters and step
 * by whole-pixel advances. Fonts on the same file share one FreeType face with its single glyph
 * slot and active size, so a font must activate its own size before measuring or rendering. The
 * public functions that touch the shared tables or faces hold one lock.
 */
#include "platform/fonts/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/TextCodec.h"

namespace platform {

namespace {

// One mutex guards the FreeType library, the face cache and the resolution
// tables; text is drawn on the main thread, so it is never contended there.
std::recursive_mutex& Lock() {
  // Recursive, so a thread that already holds it can take it again without blocking on itself.
  static std::recursive_mutex mutex;
  return mutex;
}

FT_Library Library() {
  // Initialisation is tried once. A failure stays as null for the rest of the process, and
  // OpenFace() then opens nothing.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// One opened font file with what was measured from it. It is shared by the fonts that resolve to
// the same file and index, so nothing specific to one request belongs here except under a key that
// names it.
struct FaceEntry {
  // Owned, and released in the destructor.
  FT_Face face = nullptr;
  hb_font_t* shaper = nullptr;
  // Font units per em, the divisor that turns the unit values below into pixels.
  int32_t upem = 2048;
  int32_t winAscent = 0;   // font units
  int32_t winDescent = 0;  // font units
  int32_t strikePos = 0;   // font units above the baseline
  int32_t strikeSize = 0;
  bool fixedPitch = false;
  bool hasBold = false;
  bool hasItalic = false;
  std::map<uint32_t, uint32_t> verticalForms;  // code point -> glyph
  // One FreeType size object per pixel size: switching between them does
  // not run the font's size program again.
  std::map<std::pair<int32_t, int32_t>, FT_Size> sizes;
  // The advance of "x" by (pixel height, bold strength).
  std::map<std::pair<int32_t, int32_t>, int32_t> naturalWidths;

  // Makes the given pixel size current on the shared face. The size object is created at first use
  // and kept in the map; it belongs to the face, which frees it in FT_Done_Face().
  void Activate(int32_t ppemX, int32_t ppemY) {
    const auto key = std::make_pair(ppemX, ppemY);
    auto it = sizes.find(key);
    if (it != sizes.end()) {
      if (face->size != it->second) FT_Activate_Size(it->second);
      return;
    }
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) {
      FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(ppemX), static_cast<FT_UInt>(ppemY));
      return;
    }
    // A new size object has no scale yet, and FT_Set_Pixel_Sizes() works on the active one, so it
    // has to be activated first.
    FT_Activate_Size(size);
    FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(ppemX), static_cast<FT_UInt>(ppemY));
    sizes[key] = size;
  }

  FaceEntry() = default;
  FaceEntry(const FaceEntry&) = delete;
  FaceEntry& operator=(const FaceEntry&) = delete;
  ~FaceEntry() {
    // The shaper holds its own reference to the face, so both releases are needed before FreeType
    // frees it.
    if (shaper != nullptr) hb_font_destroy(shaper);
    if (face != nullptr) FT_Done_Face(face);
  }
};

// Keyed by file and face index. Entries are not removed while the program runs, because FontHandle
// keeps plain pointers to them; the unique_ptr keeps those addresses stable as the map grows.
std::map<std::pair<std::string, int32_t>, std::unique_ptr<FaceEntry>>& Faces() {
  static std::map<std::pair<std::string, int32_t>, std::unique_ptr<FaceEntry>> faces;
  return faces;
}

// Face name in CP932, without a leading '@', to the file set by BindFaceToFile().
std::map<std::string, std::string>& Bindings() {
  static std::map<std::string, std::string> bindings;
  return bindings;
}

// Finished lookups under the full requested name, '@' included, since the vertical flag is part of
// the result.
std::map<std::string, FaceResolution>& Resolved() {
  static std::map<std::string, FaceResolution> resolved;
  return resolved;
}

bool FileExists(const std::string& file) {
  struct stat st;
  return !file.empty() && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Platform sources are UTF-8 (no execution-charset flag).
// The Japanese faces of the game data and the IPA family each maps to.
struct AliasRow {
  // Compared byte for byte with the converted request, so spellings that differ in spacing or
  // character width need rows of their own.
  const char* name;  // UTF-8
  const char* family;
  // Tried when fontconfig does not list the family.
  const char* debianFile;
  bool fixedPitch;
};

constexpr const char* kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* kPGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
constexpr const char* kMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
constexpr const char* kPMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf";

const AliasRow kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic", kGothicFile, true},
    {"ＭＳゴシック", "IPAGothic", kGothicFile, true},
    {"MS Gothic", "IPAGothic", kGothicFile, true},
    {"ＭＳ Ｐゴシック", "IPAPGothic", kPGothicFile, false},
    {"MS PGothic", "IPAPGothic", kPGothicFile, false},
    {"ＭＳ ＵＩ Gothic", "IPAPGothic", kPGothicFile, false},
    {"MS UI Gothic", "IPAPGothic", kPGothicFile, false},
    {"ＭＳ 明朝", "IPAMincho", kMinchoFile, true},
    {"ＭＳ明朝", "IPAMincho", kMinchoFile, true},
    {"MS Mincho", "IPAMincho", kMinchoFile, true},
    {"ＭＳ Ｐ明朝", "IPAPMincho", kPMinchoFile, false},
    {"MS PMincho", "IPAPMincho", kPMinchoFile, false},
};


bool FontconfigReady() {
  // fontconfig's configuration is released at exit (no object of it is
  // kept past a call here), so leak checkers see a clean process.
  static bool ready = [] {
    if (FcInit() == 0) return false;
    std::atexit([] { FcFini(); });
    return true;
  }();
  return ready;
}

// The file of an exact family, or "" when fontconfig has none.
std::string FindFamilyFile(const std::string& family, int32_t& index) {
  if (!FontconfigReady()) return "";
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  std::string file;
  if (set != nullptr) {
    for (int i = 0; i < set->nfont && file.empty(); ++i) {
      FcChar8* f = nullptr;
      int idx = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &f) == FcResultMatch) {
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &idx);
        file = reinterpret_cast<const char*>(f);
        index = idx;
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return file;
}

// fontconfig's best match for Japanese text in the family.
std::string MatchFamily(const std::string& family, int32_t& index, std::string& matched, bool& mono) {
  if (!FontconfigReady()) return "";
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  // FcFontMatch() expects a pattern that has been through both substitutions, the configuration's
  // rules first and then the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  if (match != nullptr) {
    FcChar8* f = nullptr;
    FcChar8* fam = nullptr;
    int idx = 0, spacing = FC_PROPORTIONAL;
    if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch) file = reinterpret_cast<const char*>(f);
    if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch) matched = reinterpret_cast<const char*>(fam);
    FcPatternGetInteger(match, FC_INDEX, 0, &idx);
    if (FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch)
      mono = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
    index = idx;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

// Finds the file for a face name; the caller holds the lock. The order is a bound file, the alias
// family, fontconfig's best match, then the Gothic fallback. The result is cached even if no file
// was found, until BindFaceToFile() clears the table.
FaceResolution ResolveLocked(const std::string& cp932Face) {
  auto cached = Resolved().find(cp932Face);
  if (cached != Resolved().end()) return cached->second;
  FaceResolution r;
  std::string name = cp932Face;
  // A leading '@' asks for the vertical face. The rest of the name is looked up like the
  // horizontal one.
  if (!name.empty() && name[0] == '@') {
    r.vertical = true;
    name.erase(0, 1);
  }
  const std::string utf8 = Cp932ToUtf8(name);
  for (const AliasRow& row : kAliases) {
    if (utf8 != row.name) continue;
    r.family = row.family;
    r.fixedPitch = row.fixedPitch;
    r.aliased = true;
    r.how = "alias";
    break;
  }
  // A binding replaces only the file; family and pitch from a matching alias row stay. The file is
  // not tested here, so if it cannot be opened Font::Create() returns null instead of falling
  // back.
  auto bound = Bindings().find(name);
  if (bound != Bindings().end()) {
    r.file = bound->second;
    r.how = "file";
  } else if (r.aliased) {
    for (const AliasRow& row : kAliases) {
      if (utf8 != row.name) continue;
      r.file = FindFamilyFile(row.family, r.index);
      if (r.file.empty() && FileExists(row.debianFile)) {
        r.file = row.debianFile;
        r.index = 0;
      }
      break;
    }
  }
  // An aliased name has "how" set already and skips this step: if its family is missing it goes
  // straight to the fallback, not to a look-alike from fontconfig.
  if (r.file.empty() && r.how.empty() && !utf8.empty()) {
    bool mono = false;
    r.file = MatchFamily(utf8, r.index, r.family, mono);
    r.fixedPitch = mono;
    if (!r.file.empty()) r.how = "fontconfig";
  }
  // Family and pitch are overwritten along with the file, so they describe the font really used.
  // The aliased flag stays set, and Create() then takes the fixed pitch from here.
  if (r.file.empty()) {
    r.how = "fallback";
    r.family = "IPAGothic";
    r.fixedPitch = true;
    r.index = 0;
    r.file = FindFamilyFile("IPAGothic", r.index);
    if (r.file.empty() && FileExists(kGothicFile)) r.file = kGothicFile;
  }
  Resolved()[cp932Face] = r;
  return r;
}

// Returns the shared entry, or null if the file cannot be opened or has no scalable outlines.
// Failures are not cached, so a later call tries the file again.
FaceEntry* OpenFace(const std::string& file, int32_t index) {
  auto key = std::make_pair(file, index);
  auto it = Faces().find(key);
  if (it != Faces().end()) return it->second.get();
  if (Library() == nullptr || file.empty()) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), file.c_str(), index, &face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return nullptr;
  }
  // Glyphs are looked up by Unicode code point, which needs this character map.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  auto entry = std::make_unique<FaceEntry>();
  entry->face = face;
  entry->upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF. Without usable values there, the
  // general ascender and descender serve; the descender is negative below the baseline, hence the
  // sign change.
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    entry->winAscent = os2->usWinAscent;
    entry->winDescent = os2->usWinDescent;
    entry->strikePos = os2->yStrikeoutPosition;
    entry->strikeSize = os2->yStrikeoutSize;
  } else {
    entry->winAscent = face->ascender;
    entry->winDescent = -face->descender;
  }
  // Create() divides by this sum, so it must be positive. With 2048 units per em the substitutes
  // are 1792 and 256.
  if (entry->winAscent + entry->winDescent <= 0) {
    entry->winAscent = entry->upem * 7 / 8;
    entry->winDescent = entry->upem / 8;
  }
  if (entry->strikeSize <= 0) {
    entry->strikeSize = std::max<int32_t>(1, entry->upem / 20);
    entry->strikePos = entry->upem / 4;
  }
  entry->hasBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  entry->hasItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  // Fixed pitch as the text sees it: the narrow and the wide Latin letter
  // have one advance.
  FT_Fixed ai = 0, aw = 0;
  const FT_UInt gi = FT_Get_Char_Index(face, 'i'), gw = FT_Get_Char_Index(face, 'W');
  // Unscaled advances are in font units, so no pixel size has to be active yet. If either letter
  // is missing, the face counts as proportional.
  if (gi != 0 && gw != 0 && FT_Get_Advance(face, gi, FT_LOAD_NO_SCALE, &ai) == 0 &&
      FT_Get_Advance(face, gw, FT_LOAD_NO_SCALE, &aw) == 0)
    entry->fixedPitch = ai == aw;
  entry->shaper = hb_ft_font_create_referenced(face);
  FaceEntry* raw = entry.get();
  Faces()[key] = std::move(entry);
  return raw;
}

// One character of CP932 text: its bytes, its code point and whether it is
// a double-byte character.
struct Char {
  uint32_t code = 0;
  bool wide = false;
};

// The bytes between the two ranges, 0xA0 to 0xDF, include the half-width katakana and stand alone.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Splits CP932 text into characters. A lead byte at the very end has no partner and is taken as a
// single byte, so the loop always moves on and stays within the text.
std::vector<Char> Decode(std::string_view text) {
  std::vector<Char> out;
  for (size_t i = 0; i < text.size();) {
    const bool wide = IsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    const size_t n = wide ? 2 : 1;
    const std::u16string u = Cp932ToUtf16(text.substr(i, n));
    Char c;
    c.wide = wide;
    c.code = u.empty() ? 0xFFFD : u[0];
    // Joins a surrogate pair: D842 DFB7 gives 0x10000 + 0x10800 + 0x3B7 = 0x20BB7.
    if (u.size() >= 2 && u[0] >= 0xD800 && u[0] < 0xDC00)
      c.code = 0x10000 + ((u[0] - 0xD800) << 10) + (u[1] - 0xDC00);
    out.push_back(c);
    i += n;
  }
  return out;
}

// Swaps the red and blue bytes and clears the top one: 0x00112233 becomes 0x00332211. kNoTextColor
// has to be tested before this conversion.
uint32_t ColorToPixel(uint32_t colorref) {
  return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

}  // namespace

// The state behind one Font: the request, what it resolved to, and the sizes and synthetic styles
// derived from both. Create() fills it, and the drawing calls read it.
class FontHandle {
 public:
  // Not owned; it lives in Faces().
  FaceEntry* entry = nullptr;
  FontRequest request;
  FaceResolution resolution;
  FontMetrics metrics;
  int32_t ppemY = 16;
  int32_t ppemX = 16;  // pixel sizes of the face (x differs for a given width)
  int32_t boldStrength = 0;  // 26.6, 0 when not synthesised
  bool shear = false;
  bool rotated = false;

  // Needed before glyphs are loaded, since another font on the same face may have left its own
  // size active.
  void Apply() const { entry->Activate(ppemX, ppemY); }

  // The glyph of a character (the vertical form for double-byte
  // characters of a vertical face).
  FT_UInt GlyphOf(const Char& c, bool upright) const {
    FT_UInt g = FT_Get_Char_Index(entry->face, c.code);
    if (!upright || g == 0) return g;
    auto it = entry->verticalForms.find(c.code);
    if (it != entry->verticalForms.end()) return it->second;
    // Shaping the single character top to bottom lets HarfBuzz apply the font's vertical
    // substitutions. If that does not give exactly one real glyph, the ordinary one is kept.
    // Either answer is cached for the face, as it does not depend on the size.
    hb_buffer_t* buffer = hb_buffer_create();
    const uint32_t cp = c.code;
    hb_buffer_add_utf32(buffer, &cp, 1, 0, 1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_buffer_set_script(buffer, HB_SCRIPT_HAN);
    hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
    hb_shape(entry->shaper, buffer, nullptr, 0);
    unsigned int count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    FT_UInt v = count == 1 && info[0].codepoint != 0 ? info[0].codepoint : g;
    hb_buffer_destroy(buffer);
    entry->verticalForms[c.code] = v;
    return v;
  }

  // Double-byte characters of an '@' face stand upright in rotated text; other characters are
  // turned with the line.
  bool Upright(const Char& c) const { return rotated && resolution.vertical && c.wide; }

  // The advance of one character in whole pixels.
  // A fixed-pitch face gives every single-byte character its average width
  // and every double-byte one twice that.
  int32_t Advance(const Char& c) const {
    if (metrics.fixedPitch && metrics.aveCharWidth > 0) return c.wide ? 2 * metrics.aveCharWidth : metrics.aveCharWidth;
    const FT_UInt g = GlyphOf(c, false);
    // FreeType advances are in 1/64 pixel and are rounded to the nearest pixel: 746 gives (746 +
    // 32) >> 6 = 12. Synthetic bold adds its own rounded width. The load overwrites the shared
    // glyph slot.
    if (FT_Load_Glyph(entry->face, g, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return 0;
    return static_cast<int32_t>((entry->face->glyph->advance.x + 32) >> 6) + ((boldStrength + 32) >> 6);
  }

  // Renders the character's bitmap (8 bits of coverage) into the slot,
  // synthesising bold and italic and turning it for rotated text.
  bool Render(const Char& c) const {
    const FT_UInt g = GlyphOf(c, Upright(c));
    // Embedded bitmaps are refused because emboldening, slanting and turning work on outlines.
    if (FT_Load_Glyph(entry->face, g, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = entry->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (boldStrength > 0) FT_Outline_EmboldenXY(&slot->outline, boldStrength, 0);
    if (shear) {
      // 0x366A / 0x10000 is about 0.2126, a slant of 12 degrees.
      FT_Matrix m{0x10000, 0x0366A, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &m);
    }
    if (rotated && !Upright(c)) {
      FT_Matrix m{0, 0x10000, -0x10000, 0};  // (x, y) -> (y, -x): a quarter turn clockwise on screen
      FT_Outline_Transform(&slot->outline, &m);
    }
    // Hinted for one-bit output, rendered by the (much faster) smooth
    // rasterizer and cut at half coverage when drawn.
    return FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
  }
};

Font::Font(std::unique_ptr<FontHandle> handle) : handle_(std::move(handle)) {}
Font::~Font() = default;

// Builds a font whose full cell, ascent plus descent, is request.height pixels. Returns null for a
// height outside 1 to 4096, a width outside 0 to 4096, or a face that cannot be opened.
std::unique_ptr<Font> Font::Create(const FontRequest& request) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (request.height <= 0 || request.height > 4096 || request.width < 0 || request.width > 4096) return nullptr;
  auto h = std::make_unique<FontHandle>();
  h->request = request;
  h->resolution = ResolveLocked(request.face);
  h->entry = OpenFace(h->resolution.file, h->resolution.index);
  if (h->entry == nullptr) return nullptr;
  FaceEntry& e = *h->entry;
  const int32_t total = e.winAscent + e.winDescent;
  // The height covers the whole cell, so the em is scaled down from it. With 1000 units per em,
  // ascent 880 and descent 320, a height of 24 gives 24 * 1000 / 1200 = 20 pixels per em, ascent
  // 18, descent 6 and internal leading 4.
  h->ppemY = std::max<int32_t>(1, static_cast<int32_t>(std::lround(double(request.height) * e.upem / total)));
  h->ppemX = h->ppemY;
  // Both values, in tenths of a degree, are the same quarter turn. Any other angle is drawn
  // horizontally.
  h->rotated = request.angle == -900 || request.angle == 2700;
  FontMetrics& m = h->metrics;
  m.height = request.height;
  m.ascent = static_cast<int32_t>(std::lround(double(request.height) * e.winAscent / total));
  m.descent = request.height - m.ascent;
  m.internalLeading = std::max<int32_t>(0, request.height - h->ppemY);
  m.weight = request.weight;
  m.italic = request.italic;
  m.fixedPitch = h->resolution.aliased ? h->resolution.fixedPitch : e.fixedPitch;
  // Synthetic weight is 1/24 em with a floor of half a pixel: 24 pixels per em gives 64, one
  // pixel; 8 gives 21, raised to 32. The floor also makes the rounded extra advance at least one
  // pixel.
  if (request.weight >= 600 && !e.hasBold) h->boldStrength = std::max<int32_t>(32, h->ppemY * 64 / 24);
  h->shear = request.italic && !e.hasItalic;
  h->Apply();
  const auto naturalKey = std::make_pair(h->ppemY, h->boldStrength);
  auto known = e.naturalWidths.find(naturalKey);
  int32_t natural;
  if (known != e.naturalWidths.end()) {
    natural = known->second;
  } else {
    const Char x{'x', false};
    // Measured before aveCharWidth is assigned below, because Advance() returns that value without
    // looking at the glyph once it is positive on a fixed-pitch face.
    natural = h->Advance(x);
    if (natural <= 0) natural = std::max<int32_t>(1, h->ppemY / 2);
    e.naturalWidths[naturalKey] = natural;
  }
  if (request.width > 0 && request.width != natural) {
    // A requested width stretches the face sideways only: with a natural width of 12 and 24 pixels
    // per em, width 10 gives 20 horizontal pixels per em.
    h->ppemX = std::max<int32_t>(1, static_cast<int32_t>(std::lround(double(h->ppemY) * request.width / natural)));
    h->Apply();
  }
  m.aveCharWidth = request.width > 0 ? request.width : natural;
  // Uses the scale of the active size, so it has to follow the last Apply().
  m.maxCharWidth = static_cast<int32_t>(
      (FT_MulFix(e.face->max_advance_width, e.face->size->metrics.x_scale) + 32) >> 6);
  return std::unique_ptr<Font>(new Font(std::move(h)));
}

const FontMetrics& Font::Metrics() const { return handle_->metrics; }

// cx is the length along the text, also for rotated fonts, and cy is the cell height whatever the
// text. Empty text gives cx 0.
void Font::Extent(std::string_view cp932, int32_t& cx, int32_t& cy) const {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  handle_->Apply();
  cx = 0;
  for (const Char& c : Decode(cp932)) cx += handle_->Advance(c);
  cy = handle_->metrics.height;
}

// True for exactly one character that has a glyph; empty or longer text gives false. Glyph index 0
// is the missing-glyph box. The lookup does not depend on the pixel size, so Apply() is not
// needed.
bool Font::HasGlyph(std::string_view cp932Char) const {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::vector<Char> chars = Decode(cp932Char);
    // A code without a Unicode form decodes to the replacement character.
  return chars.size() == 1 && chars[0].code != 0xFFFD && FT_Get_Char_Index(handle_->entry->face, chars[0].code) != 0;
}

// Paints the background, then the glyphs, then the lines, clipped to the surface. Either colour
// can be kNoTextColor to leave out its part; without a text colour the underline and strike-out
// are left out too.
void Font::Draw(const TextSurface& s, int32_t x, int32_t y, std::string_view cp932, uint32_t textColor,
                uint32_t backColor) const {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (s.pixels == nullptr || s.width <= 0 || s.height <= 0) return;
  const FontHandle& h = *handle_;
  h.Apply();
  const FontMetrics& m = h.metrics;
  // Cell coordinates: u along the text from the start, v down from the
  // cell's top. Horizontal: screen (x + u, y + v); rotated: (x - 1 - v, y + u).
  auto plot = [&](int64_t sx, int64_t sy, uint32_t pixel) {
    if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) return;
    s.pixels[sy * int64_t{s.stride} + sx] = pixel;
  };
  // Fills a half-open range of cell coordinates. The 64-bit sums keep positions far off the
  // surface from overflowing before they are clipped.
  auto fillCell = [&](int32_t u0, int32_t u1, int32_t v0, int32_t v1, uint32_t pixel) {
    if (!h.rotated) {
      // The rectangle clipped to the surface once, then filled row by row.
      const int64_t sx0 = std::max<int64_t>(0, int64_t{x} + u0), sx1 = std::min<int64_t>(s.width, int64_t{x} + u1);
      const int64_t sy0 = std::max<int64_t>(0, int64_t{y} + v0), sy1 = std::min<int64_t>(s.height, int64_t{y} + v1);
      for (int64_t sy = sy0; sy < sy1 && sx0 < sx1; ++sy) {
        uint32_t* row = s.pixels + sy * int64_t{s.stride};
        std::fill(row + sx0, row + sx1, pixel);
      }
      return;
    }
    for (int32_t v = v0; v < v1; ++v)
      for (int32_t u = u0; u < u1; ++u) plot(int64_t{x} - 1 - v, int64_t{y} + u, pixel);
  };
  const std::vector<Char> chars = Decode(cp932);
  // The advances are known before drawing only when a background or a line
  // needs the whole width; otherwise each comes with its rendered glyph.
  const bool fixed = m.fixedPitch && m.aveCharWidth > 0;
  const bool needTotal = backColor != kNoTextColor || h.request.underline || h.request.strikeOut;
  // -1 marks an advance not known yet.
  std::vector<int32_t> advances(chars.size(), -1);
  int32_t total = 0;
  if (needTotal) {
    for (size_t i = 0; i < chars.size(); ++i) total += advances[i] = h.Advance(chars[i]);
  }
  if (backColor != kNoTextColor) fillCell(0, total, 0, m.height, ColorToPixel(backColor));
  if (textColor == kNoTextColor) return;
  const uint32_t pixel = ColorToPixel(textColor);
  int32_t u = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const Char& c = chars[i];
    // Set before rendering, because the slot's own advance may differ from the fixed cell that
    // Extent() counts.
    if (fixed && advances[i] < 0) advances[i] = c.wide ? 2 * m.aveCharWidth : m.aveCharWidth;
    if (h.Render(c)) {
      const FT_GlyphSlot slot = h.entry->face->glyph;
      // The same rounding as in Advance(). The two must stay alike, or drawn text drifts from the
      // width Extent() reports.
      if (advances[i] < 0)
        advances[i] = static_cast<int32_t>((slot->advance.x + 32) >> 6) + ((h.boldStrength + 32) >> 6);
      const FT_Bitmap& b = slot->bitmap;
      int64_t penX, penY;
      if (!h.rotated) {
        penX = int64_t{x} + u;
        penY = int64_t{y} + m.ascent;
      } else if (h.Upright(c)) {
        // The vertical form stands upright, its em square centred in the
        // character's cell.
        const int32_t hadv = advances[i];
        // With x 100, height 24 and advance 20 the glyph starts at 100 - 24 + 2 = 78. The baseline
        // is put 7/8 of an em below the em's top: for 20 pixels per em, (140 + 4) / 8 = 18 rows.
        penX = int64_t{x} - m.height + (m.height - hadv) / 2;
        penY = int64_t{y} + u + (advances[i] - h.ppemY) / 2 + (h.ppemY * 7 + 4) / 8;
      } else {
        // A turned glyph has its ascenders to the right, so its baseline is the column one ascent
        // left of x, and the pen moves down the screen.
        penX = int64_t{x} - m.ascent;
        penY = int64_t{y} + u;
      }
      // Moves slanted text left by the slope times the descent: a descent of 6 gives 1 pixel.
      if (h.shear && !h.rotated) penX -= (m.descent * 0x366A) >> 16;
      // The bitmap's rows and columns inside the surface, found once; a
      // pixel is set where the coverage is at least half.
      const int64_t left = penX + slot->bitmap_left, top = penY - slot->bitmap_top;
      // For a glyph starting 3 pixels left of the surface, left is -3 and copying begins at its
      // column 3. A glyph wholly outside leaves an empty range.
      const int64_t c0 = std::max<int64_t>(0, -left), c1 = std::min<int64_t>(b.width, int64_t{s.width} - left);
      const int64_t r0 = std::max<int64_t>(0, -top), r1 = std::min<int64_t>(b.rows, int64_t{s.height} - top);
      for (int64_t r = r0; r < r1; ++r) {
        const unsigned char* __restrict row = b.buffer + r * b.pitch + c0;
        uint32_t* __restrict out = s.pixels + (top + r) * int64_t{s.stride} + (left + c0);
        // Pixels below half coverage are written back unchanged, which keeps the background
        // without a branch that skips the store.
        for (int64_t i = 0; i < c1 - c0; ++i) out[i] = row[i] >= 128 ? pixel : out[i];
      }
    } else if (advances[i] < 0) {
      // A character that could not be rendered still takes up its width, so the ones after it stay
      // in place.
      advances[i] = h.Advance(c);
    }
    u += advances[i];
  }
  const FaceEntry& e = *h.entry;
  const double scale = double(h.ppemY) / e.upem;
  if (h.request.underline) {
    int32_t thick = std::max<int32_t>(1, static_cast<int32_t>(std::lround(e.face->underline_thickness * scale)));
    int32_t pos = static_cast<int32_t>(std::lround(-e.face->underline_position * scale));
    // FreeType's underline position is negative below the baseline, hence the sign change above.
    // The line sits at least a pixel below the baseline, less half its thickness, and is held
    // inside the cell: height 24, thickness 1 and ascent 18 with position 8 give row 23, not 26.
    int32_t v0 = std::min(m.height - thick, m.ascent + std::max(1, pos) - thick / 2);
    fillCell(0, total, std::max(0, v0), std::max(0, v0) + thick, pixel);
  }
  if (h.request.strikeOut) {
    int32_t thick = std::max<int32_t>(1, static_cast<int32_t>(std::lround(e.strikeSize * scale)));
    // The strike-out position is measured up from the baseline: 512 of 2048 units at 20 pixels per
    // em is 5, so ascent 18 puts the line at row 13.
    int32_t v0 = m.ascent - static_cast<int32_t>(std::lround(e.strikePos * scale));
    fillCell(0, total, std::max(0, v0), std::max(0, v0) + thick, pixel);
  }
}

FaceResolution ResolveFace(const std::string& cp932Face) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return ResolveLocked(cp932Face);
}

// Ties a face name to a font file; an empty file name removes the binding. Fonts already created
// keep the face they opened.
void BindFaceToFile(const std::string& cp932Face, const std::string& nativeFile) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::string name = cp932Face;
  // Dropping the '@' lets one binding serve the horizontal and the vertical face.
  if (!name.empty() && name[0] == '@') name.erase(0, 1);
  if (nativeFile.empty())
    Bindings().erase(name);
  else
    Bindings()[name] = nativeFile;
  // Both forms of the name may be cached, so the whole table is dropped and later lookups start
  // afresh.
  Resolved().clear();
}

// Lists face names in CP932, each with its '@' twin, sorted by bytes and without duplicates. The
// alias names appear whether or not their fonts are installed.
std::vector<InstalledFace> EnumerateFaces() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::map<std::string, bool> faces;
  for (const AliasRow& row : kAliases) {
    const std::string name = Utf8ToCp932(row.name);
    faces[name] = row.fixedPitch;
    faces["@" + name] = row.fixedPitch;
  }
  if (FontconfigReady()) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set != nullptr) {
      for (int i = 0; i < set->nfont; ++i) {
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
        const bool mono = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
        FcChar8* family = nullptr;
        // A font can carry several family names, such as one per language, and each becomes an
        // entry.
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k) {
          const std::string name = Utf8ToCp932(reinterpret_cast<const char*>(family));
          // The first entry for a name wins, so the alias table's pitch is not replaced by
          // fontconfig's.
          if (faces.count(name) == 0) {
            faces[name] = mono;
            faces["@" + name] = mono;
          }
        }
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  }
  std::vector<InstalledFace> out;
  for (const auto& [name, fixed] : faces) out.push_back(InstalledFace{name, fixed});
  return out;
}

}  // namespace platform

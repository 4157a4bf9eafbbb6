/*
 * Reads named text styles from a file into a table, lays them over a running TextStyle, and
 * computes the effects that animate single characters. Each definition keeps a flag per field next
 * to its values; parsing sets the flags, a derived style inherits them, and ApplyTo copies just
 * the flagged fields. Loading sets the table's folder before it parses, since sound paths are
 * built from it. The effect code stands apart: it turns elapsed time into a transform and keeps no
 * state between calls.
 */
#include "text/TextStyle.h"

#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "core/File.h"
#include "core/FreeFormScanner.h"
#include "core/MersenneTwister.h"
#include "core/OperatorTable.h"
#include "decor/DecorConstruction.h"
#include "graphics/Transform2D.h"
#include "script/values/LiteralParser.h"
#include "script/values/ScriptType.h"
#include "script/values/Variant.h"
#include "text/FontDefinitions.h"
#include "text/TextErrors.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The number is a constant handed in by the failing check, not the place reached in the text.
// Callers rely on this not returning: after a failed base lookup, for one, the next statement uses
// the pointer.
[[noreturn]] void Fail(int line) { ReportSyntaxError(kSourceTextStyles, line); }

}  // namespace

void DescribeTextStyle(FieldList& out, const TextStyle& s) {
  FieldList style;
  style.Int("size", s.size).Colour("color", s.color).Colour("shadow", s.shadow).Colour("rim", s.rim).Text("face", s.face)
      .Flag("bold", s.bold != 0).Flag("italic", s.italic != 0).Flag("strike", s.strike != 0)
      .Flag("under", s.under != 0).Int("effect", s.effect).Int("interval", s.interval).Int("speed", s.speed)
      .File("sound", s.sound);
  out.Group("style", style);
}

// The flags decide, not the values, so a style can set a field to its default on purpose. One that
// gives only size leaves colour, face and the rest of t alone.
void TextStyleDef::ApplyTo(TextStyle& t) const {
  const TextStyle& s = style;
  if (given[kStyleSize]) t.size = s.size;
  if (given[kStyleColor]) t.color = s.color;
  if (given[kStyleShadow]) t.shadow = s.shadow;
  if (given[kStyleRim]) t.rim = s.rim;
  if (given[kStyleFace]) t.face = s.face;
  if (given[kStyleBold]) t.bold = s.bold;
  if (given[kStyleItalic]) t.italic = s.italic;
  if (given[kStyleStrike]) t.strike = s.strike;
  if (given[kStyleUnder]) t.under = s.under;
  if (given[kStyleEffect]) t.effect = s.effect;
  if (given[kStyleInterval]) t.interval = s.interval;
  if (given[kStyleSpeed]) t.speed = s.speed;
  if (given[kStyleSound]) t.sound = s.sound;
}

TextStyleTable& TextStyleTable::Instance() {
  static TextStyleTable table;
  return table;
}

// The table keeps ownership. The pointer survives later inserts, as each definition is allocated
// by itself, but not Clear.
const TextStyleDef* TextStyleTable::Find(const std::string& name) const {
  auto it = styles_.find(name);
  return it == styles_.end() ? nullptr : it->second.get();
}

// def is taken by value, so a refused one is destroyed here and pointers the caller kept to it go
// stale.
bool TextStyleTable::Insert(const std::string& name, std::unique_ptr<TextStyleDef> def) {
  if (Has(name)) return false;
  styles_[name] = std::move(def);
  return true;
}

void TextStyleTable::Clear() { styles_.clear(); }

// The position in the list plus one is the code: "Normal" is 1, "Bang" 3, "Splash" 13. The order
// must therefore match the kEffect constants that ApplyCharEffect switches on. Upper and lower
// case differ.
int32_t ParseCharEffect(const std::string& name) {
  static const char* const kNames[] = {"Normal",  "Spit",      "Bang", "Jump", "Fade",   "Shutter", "Flicker",
                                       "Stretch", "OffCenter", "Rise", "Wave", "Spring", "Splash"};
  for (int32_t i = 0; i < 13; ++i)
    if (name == kNames[i]) return i + 1;
  Fail(344);
}

std::string StyleValueAsString(const Variant& value, int line) {
  if (value.Kind() != TypeKind::String) Fail(line);
  return value.Text();
}

Path StyleValueAsPath(const Variant& value, const std::string& folder) {
  if (value.Kind() != TypeKind::String) Fail(256);
  return Path(CombinePath(folder, value.Text()));
}

uint32_t StyleValueAsColor(const Variant& value) {
  if (value.Kind() != TypeKind::Color) Fail(263);
  return value.ColorValue();
}

int32_t StyleValueAsInt(const Variant& value) {
  if (value.Kind() != TypeKind::Int) Fail(270);
  return value.IntValue();
}

bool StyleValueAsBool(const Variant& value) {
  if (value.Kind() != TypeKind::Bool) Fail(291);
  return value.BoolValue();
}

void LoadTextStyles(TextStyleTable& table, const Path& path) {
  // Cleared before the file is opened, so a failed load leaves an empty table and not the old
  // styles.
  table.Clear();
  File file;
  if (int32_t r = file.OpenRead(path, false)) {
    ShowLoadError(kSourceTextStyles, 38, static_cast<uint32_t>(r));
    return;
  }
  table.SetFolder(DirectoryPart(path.Text()) + "\\");
  FreeFormScanner scanner(reinterpret_cast<const char*>(file.GetData()), static_cast<int32_t>(file.GetSize()), true);
  OperatorTable operators;
  operators.RegisterDefaults();
  scanner.SetOperatorTable(operators);
  ParseTextStyles(table, scanner);
}

// Reads entries of the form style name : base { key = value, key = value }, where the base and the
// keys may be left out. A key given twice keeps its last value.
void ParseTextStyles(TextStyleTable& table, TextScanner& scanner) {
  for (;;) {
    if (scanner.IsAtEnd()) return;
    std::string word;
    if (scanner.ReadIdentifier(word) != 0) Fail(96);
    if (word != "style") Fail(98);
    std::string name;
    if (scanner.ReadIdentifier(name) != 0) Fail(103);
    auto owned = std::make_unique<TextStyleDef>();
    TextStyleDef* def = owned.get();
    if (!table.Insert(name, std::move(owned))) ReportInternalError(kSourceTextStyles, 73);
    if (scanner.ExpectSymbol(":") == 0) {
      std::string base;
      if (scanner.ReadIdentifier(base) != 0) Fail(119);
      // The base must stand earlier in the text. Copying its whole record brings the flags along,
      // so inherited fields count as given by the new style too.
      const TextStyleDef* from = table.Find(base);
      if (from == nullptr) Fail(123);
      *def = *from;
    }
    if (scanner.ExpectSymbol("{") != 0) Fail(129);
    if (scanner.ExpectSymbol("}") == 0) continue;
    for (;;) {
      if (scanner.IsAtEnd()) Fail(143);
      std::string key;
      if (scanner.ReadToken(key) != kTokenIdentifier) Fail(147);
      if (scanner.ExpectSymbol("=") != 0) Fail(152);
      Variant value;
      ParseValueExpression(scanner, value, false, false);
      TextStyle& s = def->style;
      int flag;
      if (key == "color") {
        s.color = StyleValueAsColor(value);
        flag = kStyleColor;
      } else if (key == "shadow") {
        s.shadow = StyleValueAsColor(value);
        flag = kStyleShadow;
      } else if (key == "rim") {
        s.rim = StyleValueAsColor(value);
        flag = kStyleRim;
      } else if (key == "size") {
        s.size = StyleValueAsInt(value);
        flag = kStyleSize;
      } else if (key == "bold") {
        s.bold = StyleValueAsBool(value);
        flag = kStyleBold;
      } else if (key == "italic") {
        s.italic = StyleValueAsBool(value);
        flag = kStyleItalic;
      } else if (key == "strike") {
        s.strike = StyleValueAsBool(value);
        flag = kStyleStrike;
      } else if (key == "under") {
        s.under = StyleValueAsBool(value);
        flag = kStyleUnder;
      } else if (key == "face") {
        const std::string face = StyleValueAsString(value, 249);
        if (!FontDefinitionTable::Instance().IsKnown(face)) Fail(203);
        s.face = face;
        flag = kStyleFace;
      } else if (key == "effect") {
        s.effect = ParseCharEffect(StyleValueAsString(value, 249));
        flag = kStyleEffect;
      } else if (key == "speed") {
        s.speed = StyleValueAsInt(value);
        flag = kStyleSpeed;
      } else if (key == "interval") {
        s.interval = static_cast<uint32_t>(StyleValueAsInt(value));
        flag = kStyleInterval;
      } else if (key == "sound") {
        s.sound = StyleValueAsPath(value, table.Folder());
        flag = kStyleSound;
      } else {
        Fail(225);
      }
      def->given[flag] = 1;
      std::string symbol;
      // A comma has to be followed by another key: in "size = 20, }" the brace is read where an
      // identifier is expected, and parsing fails.
      if (scanner.ReadToken(symbol) != kTokenSymbol) Fail(240);
      if (symbol == "}") break;
      if (symbol != ",") Fail(236);
    }
  }
}

uint32_t CharEffectSeed(uint32_t decorSerial, uint32_t clockMs) {
  // Mixed so that neighbouring serials and clocks give unrelated sequences.
  uint32_t x = decorSerial * 0x9E3779B1u ^ (clockMs + 0x7F4A7C15u);
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  return x;
}

// Returns the time still to run, in the units of t, or 0 when done. With speed 500 and factor 1.5,
// d is 750; at t = 300, p is 0.4 and 450 remain. The early return leaves the transform untouched.
int32_t ApplyCharEffect(int32_t code, uint32_t t, int32_t speed, double factor, const RectI& box, int32_t size,
                        uint32_t seed, Transform2D& transform) {
  const int64_t d = static_cast<int64_t>(std::trunc(speed * factor));
  const int64_t tt = t;
  // Bang goes on after d because its shake follows the scaling. A d of 0 must leave here, before
  // the division below.
  if (d == 0 || (code != kEffectBang && d <= tt)) return 0;
  const double p = std::min(1.0, double(tt) / double(d));
  double sx = 1, sy = 1, dx = 0, dy = 0, o = 1;
  int64_t remaining = d - tt;
  // Only Bang and OffCenter draw from the generator: it is seeded there
  // (seeding fills its whole state, which would cost more than the rest of
  // this for every character of a typing page).
  switch (code) {
    case kEffectNormal: break;
    // c falls from 1 to 0, so the character shrinks from three times its size while it fades in.
    case kEffectSpit: {
      const double c = std::cos(p * kPi / 2);
      o = 1 - c;
      sx = sy = 1 + 2 * c;
      break;
    }
    case kEffectBang:
      sx = sy = 2 - p * p;
      // The shrinking is over at d and the shake lasts 250 more, which remaining includes: d = 400
      // at t = 500 leaves 150.
      if (d <= tt && tt < d + 250) {
        MersenneTwister random;
        random.Seed(seed);
        dx = -(random.Next() % 5 - 2);
        dy = -(random.Next() % 5 - 2);
      }
      remaining = d - tt + 250;
      break;
    case kEffectJump: dy = std::trunc(-8 * std::sin(p * kPi)); break;
    case kEffectFade: o = 1 - std::cos(p * kPi / 2); break;
    case kEffectShutter: sx = std::sin(p * kPi / 2); break;
    case kEffectFlicker: sx = sy = 1 + std::sin(2 * kPi * p); break;
    case kEffectStretch: sx = sy = 1 + 0.5 * std::sin(2 * kPi * p); break;
    case kEffectOffCenter: {
      o = p;
      const double q = 1 - p;
      const int32_t m = 1 + static_cast<int32_t>(std::trunc(32 * q));
      const int32_t k = static_cast<int32_t>(std::trunc(16 * q));
      MersenneTwister random;
      random.Seed(seed);
      dx = random.Next() % m - k;
      dy = random.Next() % m - k;
      break;
    }
    // Starts one box height lower and climbs into place: with a height of 20, it is still 14
    // pixels low at p = 0.5.
    case kEffectRise:
      o = std::sin(p * kPi / 2);
      dy = std::trunc(std::cos(p * kPi / 2) * (box.bottom - box.top));
      break;
    case kEffectWave: dy = std::trunc(-3 * std::sin(2 * kPi * p)); break;
    case kEffectSpring:
      if (p < 1) {
        const double s = std::sin(p * kPi);
        dx = size * s * 0.2;
        sx = 1 + 1.2 * s;
      }
      break;
    case kEffectSplash: {
      const double s = std::sin(p * kPi);
      dx = size * s * 0.25;
      dy = -dx;
      sx = sy = 1 + 0.3 * s;
      break;
    }
    default: ReportInternalError(kSourceCharEffect, 815);
  }
  // The half sizes go in with the scale and come off with the second placement, so the character
  // scales about the middle of its box. Both use the same truncated halves, 7 for a width of 15,
  // so they cancel exactly.
  const int32_t hw = (box.right - box.left) / 2, hh = (box.bottom - box.top) / 2;
  Placement2D scale(hw, hh, o, sx, sy, 0);
  transform.Compose(scale.GetTransform());
  Placement2D offset(dx - hw, dy - hh, 1, 1, 1, 0);
  transform.Compose(offset.GetTransform());
  return static_cast<int32_t>(std::max<int64_t>(0, remaining));
}

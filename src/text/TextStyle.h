#pragma once
// Text styles: how a character looks (FontStyle) and how it appears (the
// character effect, the interval to the next character, the effect's
// duration and the typing sound). Named styles come from
// "System/TextStyle.def":
//
//   style Name [":" Base] "{" [key "=" value {"," key "=" value}] "}"
//
// and set only the fields their definition gives.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/Path.h"
#include "graphics/Rect.h"
#include "text/FontStyle.h"

class TextScanner;
class Transform2D;
class Variant;

class FieldList;

struct TextStyle : FontStyle {
  int32_t effect = 1;      // character effect code (Normal)
  uint32_t interval = 100;  // ms to the next character, before time scaling
  int32_t speed = 200;     // effect duration in ms, before time scaling
  Path sound;              // played when the character appears; empty: none
};

// A style's fields, in the order of a definition's keys, as one setting
// "style=(...)" of a prototype (DecorConstruction).
void DescribeTextStyle(FieldList& out, const TextStyle& style);

// The given-flags of a definition, in file order.
enum StyleKey : int {
  kStyleSize,
  kStyleColor,
  kStyleShadow,
  kStyleRim,
  kStyleFace,
  kStyleBold,
  kStyleItalic,
  kStyleStrike,
  kStyleUnder,
  kStyleEffect,
  kStyleInterval,
  kStyleSpeed,
  kStyleSound,
  kStyleKeyCount
};

struct TextStyleDef {
  TextStyle style;
  uint8_t given[kStyleKeyCount] = {};
  // Copies exactly the fields whose given-flag is set.
  void ApplyTo(TextStyle& target) const;
};

class TextStyleTable {
 public:
  static TextStyleTable& Instance();

  bool Has(const std::string& name) const { return styles_.count(name) != 0; }
  const TextStyleDef* Find(const std::string& name) const;
  // Takes the definition; false (nothing inserted) when the name exists.
  bool Insert(const std::string& name, std::unique_ptr<TextStyleDef> def);
  void Clear();
  const std::string& Folder() const { return folder_; }
  void SetFolder(const std::string& folder) {
    folder_ = folder;
    folderCopy_ = folder;
  }
  size_t Count() const { return styles_.size(); }

 private:
  std::string folder_;
  std::string folderCopy_;
  std::map<std::string, std::unique_ptr<TextStyleDef>> styles_;
};

// Empties the table and reads the file from its folder's pack. A file that
// cannot be opened shows the load-error question (20583, line 38). Grammar
// faults are fatal "Sintax Error" reports (20583, the line of the step); a
// style defined twice is an "Internal Error" (line 73).
void LoadTextStyles(TextStyleTable& table, const Path& path);
void ParseTextStyles(TextStyleTable& table, TextScanner& scanner);

// The character effects.
enum CharEffect : int32_t {
  kEffectNormal = 1,
  kEffectSpit,
  kEffectBang,
  kEffectJump,
  kEffectFade,
  kEffectShutter,
  kEffectFlicker,
  kEffectStretch,
  kEffectOffCenter,
  kEffectRise,
  kEffectWave,
  kEffectSpring,
  kEffectSplash,
};
// The code of an effect name; another name is a "Sintax Error" (20583, 344).
int32_t ParseCharEffect(const std::string& name);

// The value readers of the definition keys: each reports its line when the
// value is of another kind.
std::string StyleValueAsString(const Variant& value, int line);
Path StyleValueAsPath(const Variant& value, const std::string& folder);
uint32_t StyleValueAsColor(const Variant& value);
int32_t StyleValueAsInt(const Variant& value);
bool StyleValueAsBool(const Variant& value);

// The seed of the effects' random numbers for one character: from the
// decor's serial number and its typing clock.
uint32_t CharEffectSeed(uint32_t decorSerial, uint32_t clockMs);

// Composes onto the character's transform what the effect does to a
// character that appeared t ms ago; returns the effect time still to run
// (at least 0). factor: the decor's typing-speed factor; box: the
// character's box; size: the style's font size. A code outside 1..13 is an
// "Internal Error" (20108, 815).
int32_t ApplyCharEffect(int32_t code, uint32_t t, int32_t speed, double factor, const RectI& box, int32_t size,
                        uint32_t seed, Transform2D& transform);

#pragma once
// The layout settings the two typing text decors (TextDecor and
// DynamicTextDecor) have in common: the box, the pen's spacing and
// indentation, alignment, the writing direction, the drawing quality, the
// mark-up's base values and waits, ruby, the running style and the time
// scale. One record with one set of defaults; each decor keeps its own
// settings beside it. The Create commands read the matching parameters
// into it in one place (TextLayoutParams).

#include <cstdint>
#include <string>

#include "script/values/Variant.h"
#include "text/LinePen.h"
#include "text/Markup.h"
#include "text/TextStyle.h"

// Alignment codes (vertical: Top, Middle, BaseLine, Bottom, JustFit;
// horizontal: Left, Center, BaseLine, Right, JustFit).
enum : int32_t {
  kAlignTop = 1,
  kAlignMiddle = 2,
  kAlignBaseLine = 3,
  kAlignBottom = 4,
  kAlignJustFit = 5,
  kAlignLeft = 1,
  kAlignCenter = 2,
  kAlignRight = 4,
};

struct TextLayoutSettings {
  int32_t width = 0;
  int32_t height = 0;
  int32_t charSpace = 0;
  int32_t lineSpace = 8;
  int32_t lineMin = 16;
  int32_t quality = 4;  // 1-3, or 4: as the player's anti-aliasing setting says
  bool horizontal = true;
  int32_t vAlign = kAlignBaseLine;
  int32_t hAlign = kAlignLeft;
  bool fixedWidth = true;
  int32_t initialWait = 0;
  int32_t shortWait = 100;
  int32_t longWait = 500;
  int32_t baseSize = 16;
  int32_t baseSpeed = 200;
  int32_t baseInterval = 100;
  int32_t rubySize = 8;
  int32_t rubyOffset = 0;
  std::string basePath;
  TextStyle style;
  double timeScale = 1.0;
  int32_t indentHead = 0;
  int32_t indentNext = 0;

  // The base values set the running style's matching field too.
  void SetBaseSize(int32_t v) {
    baseSize = v;
    style.size = v;
  }
  void SetBaseSpeed(int32_t v) {
    baseSpeed = v;
    style.speed = v;
  }
  void SetBaseInterval(int32_t v) {
    baseInterval = v;
    style.interval = static_cast<uint32_t>(v);
  }
  LinePenSettings Pen() const {
    return {horizontal, fixedWidth, width, height, charSpace, lineSpace, lineMin, indentHead, indentNext};
  }
  // What a parse of the decor's mark-up reads.
  MarkupSettings Markup(int32_t ownerMode) const {
    MarkupSettings s;
    s.ownerMode = ownerMode;
    s.shortWait = shortWait;
    s.longWait = longWait;
    s.baseSize = baseSize;
    s.baseSpeed = baseSpeed;
    s.baseInterval = baseInterval;
    s.basePath = basePath;
    return s;
  }
};

// The layout parameters of CreateText and CreateDynamicText, with their
// defaults, as the commands' parameter lists fill them.
struct TextLayoutParams {
  Variant w;  // an integer, or "Auto"
  Variant h;
  std::string hAlign = "BaseLine";
  std::string vAlign = "BaseLine";
  std::string direction = "Horizonal";
  int32_t lineSpace = 8;
  int32_t lineMin = 16;
  int32_t charSpace = 0;
  int32_t rubySize = 8;
  int32_t rubyOffset = 0;
  int32_t baseSize = 16;
  int32_t baseInterval = 100;
  int32_t baseSpeed = 200;
  int32_t shortWait = 100;
  int32_t longWait = 500;
  int32_t indentHead = 0;
  int32_t indentNext = 0;

  TextLayoutParams() {
    w.SetString("Auto");
    h.SetString("Auto");
  }

  // Checked when the command is built, in this order (the first fault is
  // the one reported): the alignments and the direction ...
  void CheckWords();
  // ... then w and h.
  void CheckSize();
  bool Horizontal() const { return horizontalFlag; }
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }

  // Sets the record from the parameters, in the order the commands always
  // have: fixed width, spacing, alignment, direction, char space, then the
  // base values (which set the style's size, speed and interval), waits,
  // ruby and indentation.
  void ApplyTo(TextLayoutSettings& layout) const;

  bool horizontalFlag = true;
  bool fixedWidth = false;
  int32_t hCode = kAlignBaseLine;
  int32_t vCode = kAlignBaseLine;
  int32_t width = 0;
  int32_t height = 0;
};

// The layout entries of a Create command's parameter list:
//   compiler.ParseNamedParams(call, {..., SORVANE_TEXT_LAYOUT_PARAMS(p), ...});
#define SORVANE_TEXT_LAYOUT_PARAMS(p)                                                                       \
  Param<kParamAny>("w", (p).w), Param<kParamAny>("h", (p).h), Param<kParamInt>("line_space", (p).lineSpace), \
      Param<kParamInt>("line_min", (p).lineMin), Param<kParamInt>("char_space", (p).charSpace),               \
      Param<kParamString>("h_align", (p).hAlign), Param<kParamString>("v_align", (p).vAlign),                 \
      Param<kParamString>("direction", (p).direction), Param<kParamInt>("ruby_size", (p).rubySize),           \
      Param<kParamInt>("ruby_offset", (p).rubyOffset), Param<kParamInt>("base_size", (p).baseSize),           \
      Param<kParamInt>("base_interval", (p).baseInterval), Param<kParamInt>("base_speed", (p).baseSpeed),     \
      Param<kParamInt>("short_wait", (p).shortWait), Param<kParamInt>("long_wait", (p).longWait),             \
      Param<kParamInt>("indent_head", (p).indentHead), Param<kParamInt>("indent_next", (p).indentNext)

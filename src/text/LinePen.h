#pragma once
// The pen both typing text decors (TextDecor and DynamicTextDecor) lay
// their characters, pictures and objects with: cells placed along lines
// (along columns in vertical writing), wrapping at the width with the
// indentations, the text's extent and end point, and the ruby group that
// gathers the base characters of a reading and, when it ends, where the
// reading goes and how it is timed.

#include <cstdint>
#include <string>

#include "graphics/Rect.h"

// The decor's settings the pen reads, taken when a layout step runs.
struct LinePenSettings {
  bool horizontal = true;
  bool fixedWidth = true;
  int32_t width = 0;
  int32_t height = 0;
  int32_t charSpace = 0;
  int32_t lineSpace = 0;
  int32_t lineMin = 16;
  int32_t indentHead = 0;
  int32_t indentNext = 0;
};

// Where a ruby reading goes (its child's box) and its timing: the interval
// of its characters and the wait before the first.
struct RubyPlacement {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t interval = 0;
  int32_t initialWait = 0;
};

class LinePen {
 public:
  struct RubyGroup {
    bool active = false;
    bool broken = false;  // a line break came after its first base character
    int32_t startX = 0, startY = 0, endX = 0, endY = 0;
    int32_t count = 0;  // base characters
    int32_t time = 0;   // their typing time, waits included
    std::string text;
    std::string name;
  };

  // The pen at the head indentation of line 1, the line as high as the
  // minimum, no ruby group, no extent, end point (0, 0).
  void Reset(const LinePenSettings& s);
  // Places a cell of w x h: with fixed width, a cell that would run past
  // the width (the height in vertical writing) starts a new line first; an
  // open ruby group counts it with interval ms of typing. The extent grows
  // to hold it, the end point follows it and the pen moves past it and the
  // character spacing. Returns the cell.
  RectI Place(const LinePenSettings& s, int32_t w, int32_t h, uint32_t interval);
  // The next line (column), at the head indentation, or at the next-line
  // one for a wrap; an open ruby group that has base characters ends where
  // the line ended, one without moves its start to the new line.
  void NewLine(const LinePenSettings& s, bool wrapped);
  // A space of size pixels along the line.
  void Space(const LinePenSettings& s, int32_t size);
  // A wait inside a ruby group adds to the group's time.
  void Wait(uint32_t ms);
  // Opens a ruby group at the pen; false (nothing changed) when one is
  // open already.
  bool BeginRuby(const std::string& text, const std::string& name);
  // Closes the open group, ending it at the pen unless a line break ended
  // it before; false when none is open.
  bool EndRuby();
  // The reading of the group just closed: readingChars characters that
  // measure readingW x readingH in the ruby font, above the base (left of
  // it in vertical writing) by rubySize and rubyOffset, centred over the
  // base with at least the base length less one character's pad (two when
  // the reading has fewer characters than the base) plus rubySize; its
  // first character shows with the first base character and its last with
  // the last (styleInterval: the interval of the style in force).
  RubyPlacement PlaceRuby(const LinePenSettings& s, int32_t readingChars, int32_t readingW, int32_t readingH,
                          int32_t rubySize, int32_t rubyOffset, int32_t styleInterval) const;

  int32_t penX = 0, penY = 0;
  int32_t lineHeight = 16;
  int32_t lineNumber = 1;
  int32_t firstLineHeight = 16;
  int32_t extentRight = 0, extentBottom = 0;
  // The point after the last cell: its right end at its top (horizontal),
  // its left at its bottom (vertical).
  int32_t endX = 0, endY = 0;
  RubyGroup ruby;
};

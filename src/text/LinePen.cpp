/*
 * Computes where cells go along rows or columns, and where a ruby reading goes over its base
 * characters and how it is timed. Reset comes first; Place, Space and NewLine then move the pen,
 * and between BeginRuby and EndRuby the open group gathers its count, time and end points.
 * PlaceRuby reads those numbers, which stay in place after EndRuby until the next BeginRuby or
 * Reset.
 */
#include "text/LinePen.h"

#include <algorithm>

void LinePen::Reset(const LinePenSettings& s) {
  penX = s.horizontal ? s.indentHead : 0;
  penY = s.horizontal ? 0 : s.indentHead;
  lineNumber = 1;
  lineHeight = s.lineMin;
  firstLineHeight = s.lineMin;
  ruby = RubyGroup();
  endX = endY = 0;
  extentRight = extentBottom = 0;
}

RectI LinePen::Place(const LinePenSettings& s, int32_t w, int32_t h, uint32_t interval) {
  // With width 100 and the pen at 90, a cell of 16 wraps, while one of 10 just fits. The new line
  // is not tested again, so a cell wider than a line is still placed. Wrapping comes before the
  // ruby count, so a group whose first character wraps moves its start instead of being broken.
  if (s.fixedWidth && (s.horizontal ? penX + w > s.width : penY + h > s.height)) NewLine(s, true);
  if (ruby.active && !ruby.broken) {
    ++ruby.count;
    ruby.time += static_cast<int32_t>(interval);
  }
  lineHeight = std::max(lineHeight, s.horizontal ? h : w);
  if (lineNumber == 1) firstLineHeight = lineHeight;
  const RectI cell(penX, penY, penX + w, penY + h);
  extentRight = std::max(extentRight, cell.right);
  extentBottom = std::max(extentBottom, cell.bottom);
  if (s.horizontal) {
    // The end point and the extent leave out the character spacing; only the pen includes it.
    endX = cell.right;
    endY = penY;
    penX += w + s.charSpace;
  } else {
    endX = penX;
    endY = cell.bottom;
    penY += h + s.charSpace;
  }
  return cell;
}

void LinePen::NewLine(const LinePenSettings& s, bool wrapped) {
  // Saved before the pen moves, because a broken ruby group ends where the old line ended.
  const int32_t oldX = penX, oldY = penY;
  ++lineNumber;
  const int32_t indent = wrapped ? s.indentNext : s.indentHead;
  if (s.horizontal) {
    penX = indent;
    penY += s.lineSpace + lineHeight;
  } else {
    penX += s.lineSpace + lineHeight;
    penY = indent;
  }
  lineHeight = s.lineMin;
  if (ruby.active && !ruby.broken) {
    if (ruby.count > 0) {
      ruby.broken = true;
      ruby.endX = oldX;
      ruby.endY = oldY;
    } else {
      ruby.startX = penX;
      ruby.startY = penY;
    }
  }
}

void LinePen::Space(const LinePenSettings& s, int32_t size) {
  if (s.horizontal) {
    penX += size;
  } else {
    penY += size;
  }
}

void LinePen::Wait(uint32_t ms) {
  if (ruby.active) ruby.time += static_cast<int32_t>(ms);
}

bool LinePen::BeginRuby(const std::string& text, const std::string& name) {
  if (ruby.active) return false;
  ruby = RubyGroup();
  ruby.active = true;
  ruby.startX = penX;
  ruby.startY = penY;
  ruby.text = text;
  ruby.name = name;
  return true;
}

bool LinePen::EndRuby() {
  if (!ruby.active) return false;
  ruby.active = false;
  if (!ruby.broken) {
    ruby.endX = penX;
    ruby.endY = penY;
  }
  return true;
}

RubyPlacement LinePen::PlaceRuby(const LinePenSettings& s, int32_t readingChars, int32_t readingW,
                                 int32_t readingH, int32_t rubySize, int32_t rubyOffset, int32_t styleInterval) const {
  const int32_t m = readingChars, n = ruby.count;
  const int32_t b = s.horizontal ? ruby.endX - ruby.startX : ruby.endY - ruby.startY;
  // Four base characters over 64 pixels give a pad of 16, doubled to 32 for a reading of three.
  // With ruby size 8 the length is at least 64 - 32 + 8 = 40, so the reading starts 12 pixels into
  // the base. A reading longer than its base starts before it.
  int32_t pad = n != 0 ? b / n : 0;
  if (m < n) pad *= 2;
  const int32_t length = std::max(s.horizontal ? readingW : readingH, b - pad + rubySize);
  RubyPlacement p;
  if (s.horizontal) {
    p.x = ruby.startX + (b - length) / 2;
    p.y = ruby.startY + rubyOffset - rubySize;
    p.width = length;
    p.height = readingH;
  } else {
    p.x = ruby.startX + rubyOffset;
    p.y = ruby.startY + (b - length) / 2;
    p.width = readingW;
    p.height = length;
  }
  // Four base characters at 50 ms make 200. Three reading characters then get (200 - 50) / 2 = 75,
  // showing at 0, 75 and 150, the last together with the last base character. A single reading
  // character over several waits half the time, and over a single base character the time is
  // shared out evenly.
  const int32_t a = ruby.time;
  if (m <= 1) {
    if (n >= 2) p.initialWait = a / 2;
  } else if (n <= 1) {
    p.interval = a / m;
  } else {
    p.interval = a < styleInterval ? 0 : (a - styleInterval) / (m - 1);
  }
  return p;
}

/*
 * Measures the backlog's entries: each call fills in the rectangle of one entry and returns the
 * height at which it ends. Texts go through one private measure with shared styles and
 * line-breaking rules, pictures through the image measure. Layouts differ only in the right edge
 * of their texts; styles and rules are built once and shared by all of them.
 */
#include "gamedata/base/BackLogLayout.h"

#include <algorithm>

#include "core/Error.h"
#include "core/Path.h"
#include "gamedata/base/SystemTables.h"
#include "graphics/Rect.h"
#include "text/StaticTextDecor.h"

namespace {
constexpr int kSourceId = 80122;

FontStyle MakeStyle(int32_t size) {
  FontStyle s;
  s.size = size;
  s.color = 0xFF000000u;
  s.shadow = 0;
  s.rim = 0;
  s.face = "SysLog";
  return s;
}

LogRect FromRect(const RectI& r) { return {r.left, r.top, r.right, r.bottom}; }
}  // namespace

int32_t BackLogLayout::MeasureText(LogRect& rect, int32_t x, const std::string& text, bool continued,
                                   int32_t style) const {
  RectI r;
  // A continued text starts at 8 instead of 16, so it sits closer to what it continues.
  StaticTextDecor::MeasureText(&r, x, continued ? 8 : 16, text, textWidth_, 0, Style(style), 10, 1, 20, &NoLineStart(),
                               &LineRules());
  rect = FromRect(r);
  return r.bottom;
}

BackLogLayout& GetBackLogLayout() {
  static BackLogLayout layout;
  return layout;
}

// An unknown key gets the line style. The styles are static, so the returned references stay
// valid.
const FontStyle& BackLogLayout::Style(int32_t key) {
  static const FontStyle line = MakeStyle(20), spare = MakeStyle(24), message = MakeStyle(20);
  return key == kSpareStyle ? spare : (key == kMessageStyle ? message : line);
}

const std::set<std::string>& BackLogLayout::NoLineStart() {
  static const std::set<std::string> marks = {"、", "。", "」", "）", "］", "』", "】"};
  return marks;
}

const StaticLineRules& BackLogLayout::LineRules() {
  static const StaticLineRules rules = {
      {"，", "．", "・", "：", "；", "？", "！", "゛", "゜", "ヽ", "ヾ", "ゝ", "ゞ", "々", "ー", "〕", "｝", "〉", "》",
       "’", "”", "…", "‥", "ぁ", "ぃ", "ぅ", "ぇ", "ぉ", "っ", "ゃ", "ゅ", "ょ", "ゎ", "ァ", "ィ", "ゥ", "ェ", "ォ",
       "ッ", "ャ", "ュ", "ョ", "ヮ", "ヵ", "ヶ"},
      {"「", "『", "（", "［", "【", "〔", "｛", "〈", "《", "‘", "“"},
  };
  return rules;
}

std::string BackLogLayout::SpeakerPicture(const std::vector<std::string>& names, const std::string& face) {
  // An empty face is an internal error; a message without a picture says "None".
  if (face.empty()) ReportInternalError(kSourceId, 698);
  if (face == "None") return "";
  if (face == "Default") {
    // The default picture needs exactly one speaker: two names, or none, give no picture. The test
    // also keeps names[0] valid below.
    if (names.size() != 1) return "";
    // A speaker these tables lack (a save of an older game) has no picture.
    const SystemTables& tables = SystemTables::Instance();
    if (!tables.HasChar(names[0])) return "";
    return tables.GetChar(names[0]).logNamePicture.Text();
  }
  // Other values are the picture's path itself.
  return face;
}

int32_t BackLogLayout::MeasureBorder(LogRect& rect) {
  RectI r;
  StaticTextDecor::MeasureImage(&r, 157, 48, Path("SVGeneral\\BackLog\\BorderScene.png"));
  rect = FromRect(r);
  // The 32 is the gap below the picture: one that ends at 100 gives 132.
  return r.bottom + 32;
}

int32_t BackLogLayout::MeasureHeading(LogRect& rect, const std::string& episodeName) {
  // Starts as an empty rectangle at the heading's corner, so an unknown episode still returns 48 +
  // 32 = 80.
  RectI r(38, 48, 38, 48);
  // An episode these tables lack has no picture: the heading keeps its
  // gaps only.
  const SystemTables& tables = SystemTables::Instance();
  if (tables.HasEpisode(episodeName)) StaticTextDecor::MeasureImage(&r, 38, 48, tables.GetEpisode(episodeName).logPicture);
  rect = FromRect(r);
  return r.bottom + 32;
}

int32_t BackLogLayout::MeasureTextLine(LogRect& rect, const std::string& text, bool continued) {
  return MeasureText(rect, 28, text, continued, kLineStyle);
}

// Gives two results: textRect holds the text alone, rect the text joined with the speaker picture.
// Only the first part of a message shows the picture; a continued part has the same rectangle for
// both.
int32_t BackLogLayout::MeasureMessage(LogRect& rect, const std::vector<std::string>& names, const std::string& face,
                                      const std::string& text, bool continued, LogRect& textRect) {
  MeasureText(textRect, 106, text, continued, kMessageStyle);
  rect = textRect;
  if (!continued) {
    const std::string picture = SpeakerPicture(names, face);
    if (!picture.empty()) {
      RectI p;
      StaticTextDecor::MeasureImage(&p, 0, 18, Path(picture));
      // An empty picture rectangle is left out, since its corner alone could stretch the entry to
      // the left. Otherwise the union is taken: a text ending at 40 beside a picture ending at 114
      // makes the entry end at 114.
      if (p.right > p.left && p.bottom > p.top) {
        rect.left = std::min(rect.left, p.left);
        rect.top = std::min(rect.top, p.top);
        rect.right = std::max(rect.right, p.right);
        rect.bottom = std::max(rect.bottom, p.bottom);
      }
    }
  }
  // No gap is added here, unlike for the border and the heading.
  return rect.bottom;
}

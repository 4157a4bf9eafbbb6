#pragma once
// The backlog's layout measures, which the message log uses to place each
// entry: the margin, the border picture, the episode heading picture, text
// lines and messages (text at the right of an optional speaker picture).

#include <set>
#include <string>

#include "gamedata/base/MessageLog.h"
#include "text/FontStyle.h"
#include "text/StaticTextDecor.h"

class BackLogLayout : public MessageLogLayout {
 public:
  static constexpr int32_t kTopMargin = 50;
  // The right edge of the log's texts (log coordinates) the message log
  // measures its entries with.
  static constexpr int32_t kTextWidth = 500;
  // Style keys of the log's texts.
  enum : int32_t { kLineStyle = 102, kSpareStyle = 100, kMessageStyle = 103 };

  int32_t TopMargin() const override { return kTopMargin; }
  int32_t MeasureBorder(LogRect& rect) override;
  int32_t MeasureHeading(LogRect& rect, const std::string& episodeName) override;
  int32_t MeasureTextLine(LogRect& rect, const std::string& text, bool continued) override;
  int32_t MeasureMessage(LogRect& rect, const std::vector<std::string>& names, const std::string& face,
                         const std::string& text, bool continued, LogRect& textRect) override;

  // A layout whose texts run to another right edge (the backlog screen's
  // viewport).
  explicit BackLogLayout(int32_t textWidth = kTextWidth) : textWidth_(textWidth) {}
  int32_t TextWidth() const { return textWidth_; }

  // The three "SysLog" styles by key (102, 100, 103).
  static const FontStyle& Style(int32_t key);
  // The marks a log line never starts with; one of them may stand past the
  // right edge of a line (hang) rather than begin the next.
  static const std::set<std::string>& NoLineStart();
  // The rest of the log's line breaking: further characters no line starts
  // with (small kana, the long vowel mark, closing marks, "？", "！", "…"
  // and the like) and the opening marks no line ends with; where a line
  // would break next to one, the characters before the break go to the
  // next line with it.
  static const StaticLineRules& LineRules();
  // The speaker picture of a message: "" for none.
  static std::string SpeakerPicture(const std::vector<std::string>& names, const std::string& face);

 private:
  int32_t MeasureText(LogRect& rect, int32_t x, const std::string& text, bool continued, int32_t style) const;

  int32_t textWidth_;
};

// The process-wide layout the message logs measure with.
BackLogLayout& GetBackLogLayout();

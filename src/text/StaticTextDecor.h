#pragma once
// StaticTextDecor (type id 3003): a large still page of text spans and
// pictures placed by their owner (the backlog's whole history). Spans are
// filed in bands of 1024 pixels by the top of their rectangle, and every
// pass looks only at the band under the top of the view and its two
// neighbours. A span added with a measured rectangle is parsed and laid out
// only when a pass first finds it in view. Characters come from the glyph
// cache (bitmap fonts); ruby readings become TextDecor children. While the
// cursor is over a text span the decor sends "OnStaticText_FocusText" with
// the span's number to its script host.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/MessageListener.h"
#include "core/Path.h"
#include "decor/Surface.h"
#include "text/FontStyle.h"
#include "text/Markup.h"

class PixelBuffer;

enum : int {
  kSourceStaticTextDraw = 20096,
  kSourceStaticTextLayout = 20099,
};

class StaticSpan {
 public:
  enum : int32_t { kText = 1, kImage = 2 };
  virtual ~StaticSpan() = default;
  virtual int32_t GetKind() const = 0;
  int32_t x = 0, y = 0;
  bool measured = false;
  RectI rect;
};

class StaticTextSpan : public StaticSpan {
 public:
  int32_t GetKind() const override { return kText; }
  int32_t styleKey = -1;
  std::string text;
  StaticMarkupList elements;
  int32_t data = 0;
  // What a frame draws, in order: the characters and pictures of the
  // elements, copied when the layout places them. A frame reads this one
  // array instead of every element where the heap put it.
  struct DrawItem {
    RectI rect;
    uint16_t code = 0;                       // a character, when image is null
    StaticImageElement* image = nullptr;     // one of the elements
  };
  std::vector<DrawItem> drawList;
};

class StaticImageSpan : public StaticSpan {
 public:
  ~StaticImageSpan() override;
  int32_t GetKind() const override { return kImage; }
  Path path;
  PixelBuffer* picture = nullptr;  // a reference held in the image cache
};

// Line breaking beyond the hanging characters, for an owner that sets
// text in Japanese: characters that may not begin a line (besides the
// hanging ones, which may not either) and characters that may not end one.
// When a line must break where one of them would stand at its edge, the
// characters before the break move along to the next line, as many as it
// takes (never the whole line).
struct StaticLineRules {
  std::set<std::string> noLineStart;
  std::set<std::string> noLineEnd;
};

class StaticTextDecor : public Surface {
 public:
  static constexpr int32_t kBandHeight = 1024;

  StaticTextDecor(int32_t x, int32_t y, int32_t depth, int32_t widthLimit, int32_t height, int32_t spare);
  // Every setting, the styles and the hanging set; a copy starts without
  // spans (spans are never shared between decors).
  StaticTextDecor(const StaticTextDecor& other);
  ~StaticTextDecor() override;

  // ---- Decor operations. ----
  int32_t Rebuild() override { return 0; }
  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  Decor* Clone() const override { return new StaticTextDecor(*this); }
  void PropagateTransform(const Transform2D& t) override;
  void Resume() override;
  int32_t GetTypeId() const override { return 3003; }
  void GetSize(int32_t* width, int32_t* height) override;
  void GetContentRect(RectI* r) override;
  bool HasVisibleContent(const Transform2D& t) override;
  void OnUpdate(int32_t ms) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;

  // ---- Spans. ----
  void AddTextSpan(int32_t x, int32_t y, const std::string& text, const RectI* rect, int32_t styleKey, int32_t data);
  void AddImageSpan(int32_t x, int32_t y, const Path& path, const RectI* rect);
  void SetStyle(int32_t key, const FontStyle& style);
  void SetHangingChars(const std::set<std::string>& chars);
  // Prepares (parses, lays out, warms the glyph cache for) the spans that
  // a Paint with the same parent transform and clip would draw.
  void Prefetch(const Transform2D& t, const RectI* clip);
  // Runs the focus check: sends the event for the span under the cursor.
  bool CheckFocus();

  // The rectangle AddTextSpan without a rectangle would give the text in a
  // decor with these settings; no ruby child is made.
  static void MeasureText(RectI* out, int32_t x, int32_t y, const std::string& text, int32_t widthLimit,
                          int32_t height, const FontStyle& style, int32_t rubySize, int32_t rubyOffset,
                          int32_t wrapIndent, const std::set<std::string>* hangingChars,
                          const StaticLineRules* lineRules = nullptr);
  // (x, y, x + width, y + height) of the picture (a Load Error and 0 x 0
  // when it cannot be read).
  static void MeasureImage(RectI* out, int32_t x, int32_t y, const Path& path);
  static PixelBuffer* GetImage(const Path& path);

  // The band of a y value (truncated toward zero).
  static int32_t BandOf(int32_t y) { return y / kBandHeight; }
  const std::map<int32_t, std::unique_ptr<std::vector<std::unique_ptr<StaticSpan>>>>& Bands() const {
    return bands_;
  }
  // The bands a pass with the decor's point (0, 0) at screen y visits.
  static std::vector<int32_t> VisitedBands(double screenY);
  bool IsFocusCheckPending() const { return focusCheckPending_; }
  MessageListener* GetListener() { return &listener_; }

  // ---- Settings written directly by the owner. ----
  std::map<int32_t, FontStyle> styles;
  std::set<std::string> hangingChars;
  int32_t widthLimit;
  int32_t height;
  int32_t lineSpace = 8;
  int32_t charSpace = 0;
  int32_t minLineHeight = 8;
  std::string rubyFace = "G";
  int32_t rubySize = 8;
  int32_t rubyOffset = 0;
  int32_t spare;
  bool rubyEnabled = true;
  int32_t headIndent = 0;
  int32_t wrapIndent = 0;
  bool hangingEnabled = false;
  // Off (null) by default; not owned: the owner keeps the rules alive.
  const StaticLineRules* lineRules = nullptr;
  int32_t extentWidth = 0;
  int32_t extentHeight = 0;
  int32_t rubyCounter = 0;
  int32_t hangCount = 0;

 private:
  class FocusListener : public MessageListener {
   public:
    explicit FocusListener(StaticTextDecor* owner) : owner_(owner) {}
    int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

   private:
    StaticTextDecor* owner_;
  };
  struct Cursor {
    int32_t x = 0, y = 0, lineLeft = 0, right = 0, bottom = 0, lineHeight = 0, itemWidth = 0, itemHeight = 0;
  };
  struct RubyGroup {
    int32_t counter = 0;
    int32_t baseCount = 0;
    int32_t startX = 0, startY = 0, endX = 0, endY = 0;
    bool open = false;
    bool broken = false;
    std::string text;
    std::string name;
  };

  void ParseMarkup(StaticTextSpan& span, const std::string& text);
  void InsertSpan(std::unique_ptr<StaticSpan> span);
  void LayoutTextSpan(StaticTextSpan& span, int32_t x, int32_t y);
  void PlaceElement(StaticMarkupElement& e, bool isChar, uint16_t code, Cursor& c, RubyGroup& g);
  // With line rules: when the character at index i (itemWidth wide) must
  // begin a new line, the first index of the characters that go to the new
  // line with it (i when none need to).
  size_t BreakBefore(const StaticTextSpan& span, size_t i, size_t lineStart, uint16_t code, const Cursor& c) const;
  // Moves the elements from..to-1 of the line to the start of a new line.
  void CarryToNewLine(StaticTextSpan& span, size_t lineStart, size_t from, size_t to, Cursor& c, RubyGroup& g);
  void NewLine(bool wrapped, Cursor& c, RubyGroup& g);
  void EndRuby(Cursor& c, RubyGroup& g, const FontStyle* style);
  void MeasureImageSpan(StaticImageSpan& span);
  void DrawTextSpan(PixelBuffer& target, StaticTextSpan& span, const Transform2D& t, const RectI* clip);
  void DrawImageSpan(PixelBuffer& target, StaticImageSpan& span, const Transform2D& t, const RectI* clip);
  void PreloadGlyphs(StaticTextSpan& span, const Transform2D& t, const RectI* clip);
  const FontStyle* StyleFor(int32_t key, int sourceFileId, int line);
  Transform2D ContentTransform(const Transform2D& t);
  template <typename F>
  void ForVisibleSpans(const Transform2D& content, F fn);

  FocusListener listener_{this};
  std::map<int32_t, std::unique_ptr<std::vector<std::unique_ptr<StaticSpan>>>> bands_;
  bool focusCheckPending_ = false;
  // A pass laid spans out and the extents grew: the next update marks the
  // decor dirty, so that its recorded area covers what was drawn.
  bool extentsGrew_ = false;
};

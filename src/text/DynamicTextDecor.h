#pragma once
// DynamicTextDecor (type id 3002): text that arrives in pieces and types
// itself out. Each appended text (a segment, usually one message with an
// id) is parsed, laid out after what is already there and typed out on a
// clock; the decor stops at W marks until it is told "Next", reports every
// finished message for the message log and where the text ends, and hosts
// ruby readings ("RUBY%03d", themselves dynamic texts) and inline script
// objects ("OBJECT%03d") as children. It is also the Edit control's "Text"
// child.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "decor/ControlFactories.h"
#include "decor/Surface.h"
#include "graphics/PixelBuffer.h"
#include "text/LinePen.h"
#include "text/Markup.h"
#include "text/TextDecor.h"
#include "text/TextLayoutSettings.h"
#include "text/TextStyle.h"

enum : int {
  kSourceDynamicTiming = 20042,
  kSourceDynamicLayout = 20043,
  kSourceDynamicAlign = 20044,
};

// Typing states.
enum : int32_t {
  kDynamicIdle = 1,
  kDynamicTyping = 2,
  kDynamicStopped = 3,
  kDynamicFinished = 4,
};

// A finished message, reported for the message log once it has appeared.
class LogElement : public MarkupElement {
 public:
  int32_t Kind() const override { return kMarkupLog; }
  uint32_t due = 0;
  bool done = false;
  std::string id;
  std::string markup;
  bool sameId = false;
};

class SegmentStartElement : public MarkupElement {
 public:
  int32_t Kind() const override { return kMarkupSegmentStart; }
};

class SegmentEndElement : public MarkupElement {
 public:
  int32_t Kind() const override { return kMarkupSegmentEnd; }
  uint32_t due = 0;
  bool done = false;
  int32_t endX = 0;
  int32_t endY = 0;
  int32_t count = 0;
};

class DynamicTextDecor : public Surface, public EditTextChild {
 public:
  DynamicTextDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height);
  // The settings only: no elements, texts or clock.
  DynamicTextDecor(const DynamicTextDecor& other);
  ~DynamicTextDecor() override;

  // ---- Decor operations. ----
  int32_t Rebuild() override;
  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  Decor* Clone() const override { return new DynamicTextDecor(*this); }
  // The decor arguments and the layout box; the settings its Create command
  // gives it.
  void DescribeConstruction(DecorConstruction& out) const override;
  void OnMessage(const CommandValue& message) override;
  void ApplyOperation(NodeOperation& operation) override;
  int32_t GetTypeId() const override { return 3002; }
  void GetSize(int32_t* width, int32_t* height) override;
  void GetBounds(RectI* r) override;
  void GetContentRect(RectI* r) override;
  bool HasVisibleContent(const Transform2D& t) override;
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  void CollectAreaRects(std::vector<RectI>& out, const Transform2D& t, const RectI* clip) override;
  void CommitFrame() override;
  void OnEnter(int32_t ms) override;
  Transform2D* GetLocalTransform(Transform2D* out) override;
  Transform2D* GetLocalTransformWithOrigin(Transform2D* out) override;
  void OnUpdate(int32_t ms) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;
  void CollectOwnDirty(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip) override;

  // ---- Settings (none of them changes text already appended). ----
  const TextLayoutSettings& GetLayout() const { return layout_; }
  void SetLayout(const TextLayoutSettings& layout) { layout_ = layout; }
  void SetHorizontal(bool on) { layout_.horizontal = on; }
  bool IsHorizontal() const { return layout_.horizontal; }
  void SetFixedWidth(bool on) { layout_.fixedWidth = on; }
  void SetLineSpace(int32_t v) { layout_.lineSpace = v; }
  void SetLineMin(int32_t v) { layout_.lineMin = v; }
  void SetVAlign(int32_t code) { layout_.vAlign = code; }
  void SetHAlign(int32_t code) { layout_.hAlign = code; }
  void SetCharSpace(int32_t v) { layout_.charSpace = v; }
  void SetFontSize(float size) { layout_.style.size = static_cast<int32_t>(size); }
  void SetShadowColor(uint32_t argb) { shadow_ = argb; }
  void SetShadowThick(int32_t v) { shadowThick_ = v; }
  void SetShadowBlend(int32_t v) { shadowBlend_ = v; }
  void SetInitialWait(uint32_t ms) { layout_.initialWait = static_cast<int32_t>(ms); }
  void SetBaseSize(int32_t v);
  void SetBaseSpeed(int32_t v);
  void SetBaseInterval(int32_t v);
  void SetShortWait(uint32_t ms) { layout_.shortWait = static_cast<int32_t>(ms); }
  void SetLongWait(uint32_t ms) { layout_.longWait = static_cast<int32_t>(ms); }
  void SetObjectScriptPath(const Path& p) { objectScript_ = p; }
  void SetRubySize(int32_t v) { layout_.rubySize = v; }
  void SetRubyOffset(int32_t v) { layout_.rubyOffset = v; }
  void SetRubyFace(const std::string& face) { rubyFace_ = face; }
  void SetTimeScale(double scale) { layout_.timeScale = scale; }
  void SetIndentHead(int32_t v) { layout_.indentHead = v; }
  void SetIndentNext(int32_t v) { layout_.indentNext = v; }
  void SetSegmentEvents(bool on) { segmentEvents_ = on; }
  void SetBasePath(const std::string& path) { layout_.basePath = path; }
  void SetBaseMarkup(const std::string& markup) override { baseMarkup_ = markup; }
  void SetStyle(const TextStyle& style) { layout_.style = style; }
  void SetEffect(int32_t effect) { layout_.style.effect = effect; }
  void SetInterval(int32_t ms) override { layout_.style.interval = static_cast<uint32_t>(ms); }
  void SetSpeed(int32_t ms) { layout_.style.speed = ms; }
  void SetFace(const std::string& face) { layout_.style.face = face; }
  void SetQuality(int32_t q) { layout_.quality = q; }
  const TextStyle& GetStyle() const { return layout_.style; }
  int32_t GetShadowThick() const { return shadowThick_; }
  uint32_t GetShadowColor() const { return shadow_; }
  int32_t GetShadowBlend() const { return shadowBlend_; }
  uint32_t GetInitialWait() const { return static_cast<uint32_t>(layout_.initialWait); }
  double GetTimeScale() const { return layout_.timeScale; }
  const std::string& GetBasePath() const { return layout_.basePath; }

  // ---- Text. ----
  void AppendText(const std::string& text, const std::string& id) override;
  void AppendLineBreak() override { AppendText("<BR>", ""); }
  void Clear();
  // Parses the accumulated mark-up with a copy of the current style, closing
  // every tag, and drops the result (syntax errors are fatal).
  void CheckMarkup();
  void TypeOut();

  // ---- Queries. ----
  int32_t GetTypingState() const { return state_; }
  int32_t ComputeTotalTime() const;
  int32_t GetCharCount() const { return charCount_; }
  int32_t GetLineCount() const { return pen_.lineNumber; }
  int32_t GetFirstLineHeight() const { return pen_.firstLineHeight; }
  void GetEndPoint(double* x, double* y) const;
  std::string GetMarkup(bool withBreaks) const;
  int32_t GetCharPos(int32_t index, double* x, double* y) const;
  int32_t NextVisualIndex(int32_t index) const;
  int32_t PrevVisualIndex(int32_t index) const;
  int32_t GetElapsed() const { return elapsed_; }
  int32_t GetTotalTime() const { return totalTime_; }
  int32_t GetQuality() const { return layout_.quality; }
  const MarkupList& Elements() const { return elements_; }
  const std::string& GetAccumulatedMarkup() const { return accumulated_; }
  // This frame's area of characters still appearing (content space).
  const RectI& GetFrameDirtyRect() const { return frameDirty_; }
  // The element under a point of the picture (the decor placed by t); -1
  // for none.
  int32_t HitTestElement(double x, double y, const Transform2D& t, bool detail);
  // The union of the due glyph and shadow boxes at their effect placement.
  RectI TypedContentRect();

  // ---- EditTextChild. ----
  bool GetCharPos(int32_t index, double* x, double* y) override;
  int32_t HitTestElement(double x, double y, const Transform2D& t) override { return HitTestElement(x, y, t, false); }
  int32_t PrevVisualIndex(int32_t index) override { return static_cast<const DynamicTextDecor*>(this)->PrevVisualIndex(index); }
  int32_t NextVisualIndex(int32_t index) override { return static_cast<const DynamicTextDecor*>(this)->NextVisualIndex(index); }
  int32_t ElementCount() override { return static_cast<int32_t>(elements_.size()); }
  int32_t GetFontSize() override { return layout_.style.size; }

 private:
  struct RubyChild {
    Decor* child;
    int32_t line;  // the top (horizontal) or left (vertical) of its line
  };
  // What a walk of the clock calls for every due element: its index, the
  // time since it came due and the style in force.
  struct Walk;

  MarkupSettings ParseSettings() const;
  void StartMode(int32_t mode);
  void ResetLayoutCursor();
  LinePenSettings PenSettings() const;
  int64_t StepOf(size_t index, const TextStyle& style) const;
  int32_t TypingEndTime() const;
  int32_t AppearanceLength(const TextStyle& style) const;
  void RunDueElements();
  void PlaySound(const Path& path, bool loadAlways);
  void RecomputeRects();
  // Layout of the elements [from, end).
  void LayoutSegment(size_t from);
  void MeasureRange(size_t from);
  void LayoutRange(size_t from);
  void BeginRuby(RubyElement& e);
  void EndRuby(const TextStyle& style);
  void AlignLinesHorizontal(size_t from);
  void AlignColumnsVertical(size_t from);
  void PlaceObjectChildren(size_t from);
  void MakeShadowRects(size_t from);
  bool HasShadow() const { return (shadow_ >> 24) != 0 && shadowThick_ >= 1; }
  // Glyphs.
  void PrepareGlyph(size_t index, const TextStyle& style);
  void PrepareAllGlyphs();
  void PrepareDueGlyphs();
  // The blurred shadow of a finished picture (shadowThick_ larger on each side).
  std::unique_ptr<PixelBuffer> MakeShadowImage(const PixelBuffer& image) const;
  // The effect placement of a due visual element: box translation and the
  // effect, composed onto tr; returns the effect time still to run.
  int32_t EffectTransform(size_t index, const TextStyle& style, int64_t age, Transform2D& tr) const;
  void MarkAnimatingDirty();
  Transform2D ContentTransform(const Transform2D& t);
  const TextStyle& StyleAt(size_t index) const;

  // Settings.
  TextLayoutSettings layout_;
  std::string rubyFace_ = "G";
  Path objectScript_;
  uint32_t shadow_ = 0;
  int32_t shadowThick_ = 8;
  int32_t shadowBlend_ = 1;
  std::string baseMarkup_;
  bool segmentEvents_ = true;

  // Text and parser.
  MarkupList elements_;
  std::vector<const TextStyle*> styleOf_;  // the style in force at each element
  std::unique_ptr<MarkupParser> parser_;
  std::string accumulated_;
  int32_t objectCounter_ = 0;
  size_t segmentStart_ = 0;
  int32_t charCount_ = 0;

  // Layout cursor and extents.
  LinePen pen_;
  int32_t rubyCounter_ = 0;
  int32_t segEndX_ = 0, segEndY_ = 0;  // the segment end's point, aligned
  std::vector<RubyChild> segmentRubies_;
  RectI bounds_;
  RectI content_;

  // Typing.
  int32_t state_ = kDynamicIdle;
  int32_t elapsed_ = 0;
  int32_t totalTime_ = 0;
  int32_t nextCount_ = 0;
  int32_t waitingStop_ = -1;
  int32_t started_ = -1;
  int32_t prepared_ = -1;
  int32_t completed_ = -1;
  bool layoutValid_ = false;
  float speedFactor_ = 1.0f;
  bool built_ = false;
  RectI frameDirty_;
  RectI previousDirty_;
  // Where the typing has painted since the decor was last repainted as a
  // whole (in the parent's space, as the old bounds are): typing frames
  // repaint only the characters still appearing, so the old bounds do not
  // hold the characters typed since. Whatever takes them away (a clear,
  // hiding, a move, leaving the tree) repaints this too.
  RectI typedArea_;
  std::string lastId_;
  uint32_t serial_;
  SharedDecorValue* shared_ = nullptr;
};

// Registers the text area's factory of the Edit control's text child.
void RegisterDynamicTextEditChild();

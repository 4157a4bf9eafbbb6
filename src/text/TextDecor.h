#pragma once
// TextDecor (type id 1005): a marked-up text that types itself out. The
// text is parsed into elements, laid out once (lines, or columns running
// from right to left), rendered lazily into one ARGB surface as typing
// reaches each character, and painted from that surface: character by
// character with the appearance effects while typing, as one picture
// afterwards. Ruby readings are TextDecor children named "RUBY%04d".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "decor/Surface.h"
#include "graphics/PixelBuffer.h"
#include "text/LinePen.h"
#include "text/Markup.h"
#include "text/TextLayoutSettings.h"
#include "text/TextStyle.h"

class ImageEffectOperation;

enum : int {
  kSourceTextDecorLayout = 20111,
};

// Typing states.
enum : int32_t {
  kTextHidden = 1,
  kTextTyping = 2,
  kTextTyped = 3,
  kTextImageEffect = 4,
};

class TextDecor : public Surface {
 public:
  TextDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, const std::string& text);
  // Every setting and the current style; nothing laid out (the copy
  // rebuilds when it is set up).
  TextDecor(const TextDecor& other);
  ~TextDecor() override;

  // ---- Decor operations. ----
  int32_t Rebuild() override;
  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  Decor* Clone() const override { return new TextDecor(*this); }
  // The decor arguments, the layout box and the mark-up; the settings its
  // Create command gives it.
  void DescribeConstruction(DecorConstruction& out) const override;
  void OnMessage(const CommandValue& message) override;
  void ApplyOperation(NodeOperation& operation) override;
  int32_t GetTypeId() const override { return 1005; }
  void GetSize(int32_t* width, int32_t* height) override;
  void GetContentRect(RectI* r) override;
  bool HasVisibleContent(const Transform2D& t) override;
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  void OnEnter(int32_t ms) override;
  Transform2D* GetLocalTransform(Transform2D* out) override;
  Transform2D* GetLocalTransformWithOrigin(Transform2D* out) override;
  void OnUpdate(int32_t ms) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;

  // ---- Queries. ----
  int32_t GetTypingState() const { return state_; }
  int32_t GetCharCount() const { return charCount_; }
  // x = end-point x; y = end-point y + (bottom extent - end-point y) / 2.
  void GetEndPoint(double* x, double* y) const;
  int32_t GetRawEndX() const { return pen_.endX; }
  int32_t GetRawEndY() const { return pen_.endY; }
  int32_t GetTypingDuration() const { return duration_; }
  const TextStyle& GetStyle() const { return layout_.style; }
  int32_t GetClock() const { return clock_; }
  const MarkupList& Elements() const { return elements_; }
  // The one picture of the whole text (made now when it was not needed
  // before: characters that stand apart are drawn from shared pictures).
  const PixelBuffer& GetSurface();
  // Whether the characters are drawn from their shared pictures when the
  // placement allows (see CanDrawByGlyphs).
  bool DrawsFromGlyphs() const { return byGlyphs_ != 0 && glyphDrawing_ != 0; }
  // Off: every drawing goes through the one picture (for comparisons).
  void SetGlyphDrawing(bool on) { glyphDrawing_ = on ? 1 : 0; }
  double GetFactor() const { return factor_; }
  double GetTimeScale() const { return layout_.timeScale; }
  const std::string& GetText() const { return text_; }
  // Whether typing has reached the element (reset when typing ends).
  bool IsReached(size_t index) const { return index < ages_.size() && ages_[index] >= 0; }
  int32_t GetDrawQuality() const { return drawQuality_; }
  int32_t GetLineSpace() const { return layout_.lineSpace; }
  int32_t GetLineMin() const { return layout_.lineMin; }
  int32_t GetCharSpace() const { return layout_.charSpace; }
  int32_t GetHAlign() const { return layout_.hAlign; }
  int32_t GetVAlign() const { return layout_.vAlign; }
  int32_t GetRubySize() const { return layout_.rubySize; }
  int32_t GetRubyOffset() const { return layout_.rubyOffset; }
  bool IsFixedWidth() const { return layout_.fixedWidth != 0; }
  const std::string& GetLogId() const { return id_; }
  int32_t GetLogBracket() const { return logBracket_; }
  int32_t GetVoiceFlow() const { return voiceFlow_; }
  float GetVoiceVolume() const { return voiceVolume_; }
  float GetVoicePan() const { return voicePan_; }
  float GetVoiceFrequency() const { return voiceFrequency_; }
  const std::string& GetBasePath() const { return layout_.basePath; }
  int32_t GetShortWait() const { return layout_.shortWait; }
  int32_t GetLongWait() const { return layout_.longWait; }
  int32_t GetBaseSize() const { return layout_.baseSize; }
  int32_t GetBaseSpeed() const { return layout_.baseSpeed; }
  int32_t GetBaseInterval() const { return layout_.baseInterval; }

  // ---- Settings. ----
  const TextLayoutSettings& GetLayout() const { return layout_; }
  void SetLayout(const TextLayoutSettings& layout) { layout_ = layout; }
  void SetText(const std::string& text);
  void SetSize(int32_t width, int32_t height);
  void SetCharSpace(int32_t v) { layout_.charSpace = v; }
  void SetLineSpace(int32_t v) { layout_.lineSpace = v; }
  void SetLineMin(int32_t v) { layout_.lineMin = v; }
  void SetBasePath(const std::string& path) { layout_.basePath = path; }
  void SetQuality(int32_t q) { layout_.quality = q; }
  void SetHorizontal(bool on) { layout_.horizontal = on ? 1 : 0; }
  bool IsHorizontal() const { return layout_.horizontal != 0; }
  void SetVAlign(int32_t a) { layout_.vAlign = a; }
  void SetHAlign(int32_t a) { layout_.hAlign = a; }
  void SetFixedWidth(bool on) { layout_.fixedWidth = on ? 1 : 0; }
  void SetInitialWait(int32_t ms) { layout_.initialWait = ms; }
  void SetShortWait(int32_t ms) { layout_.shortWait = ms; }
  void SetLongWait(int32_t ms) { layout_.longWait = ms; }
  void SetBaseSize(int32_t v);
  void SetBaseSpeed(int32_t v);
  void SetBaseInterval(int32_t v);
  void SetRubySize(int32_t v) { layout_.rubySize = v; }
  void SetRubyOffset(int32_t v) { layout_.rubyOffset = v; }
  void SetStyle(const TextStyle& style) { layout_.style = style; }
  void SetFontSize(int32_t size) { layout_.style.size = size; }
  void SetEffect(int32_t effect) { layout_.style.effect = effect; }
  void SetInterval(int32_t ms) { layout_.style.interval = static_cast<uint32_t>(ms); }
  void SetSpeed(int32_t ms) { layout_.style.speed = ms; }
  void SetFace(const std::string& face) { layout_.style.face = face; }
  void SetTimeScale(double scale) { layout_.timeScale = scale; }
  void SetIndent(int32_t head, int32_t next) {
    layout_.indentHead = head;
    layout_.indentNext = next;
  }
  void SetReportEnd(bool on) { reportEnd_ = on ? 1 : 0; }
  void SetLogBracket(int32_t code) { logBracket_ = code; }
  void SetLogAndVoice(const std::string& id, const Path& voice, int32_t logBracket, int32_t voiceFlow,
                      float volume, float pan, float frequency);

  // ---- Typing. ----
  void TypeOut();
  void SetTypingState(int32_t state);
  // The message-log form of the text, wrapped in the log bracket.
  std::string ToMarkup(bool withBreaks) const;
  // Parses the text once in checking mode and drops the result.
  void Reparse();
  static std::string EscapeText(const std::string& text);

 private:
  struct RubyChild {
    Decor* child;
    int32_t line;  // the top (horizontal) or left (vertical) of its line
  };

  MarkupSettings ParseSettings() const;
  void ParseMarkup(MarkupList& out);
  void ClearElements();
  void Layout();
  LinePenSettings PenSettings() const;
  void BeginRuby(RubyElement& e);
  void EndRuby();
  void AlignHorizontal();
  void AlignVertical();
  int32_t ComputeTypingDuration();
  void TypingTick();
  void RenderUpTo(int32_t index);
  // Prepares an element reached by the typing: its shared picture, and its
  // pixels in the one picture when that exists.
  void RenderElement(size_t index);
  void DrawIntoSurface(size_t index);
  // Whether every character can be drawn from its own picture with the
  // pixels the one picture would give: only characters (no pictures), their
  // boxes inside the text's box and none overlapping another.
  bool CanDrawByGlyphs() const;
  // Makes the one picture, with every element rendered so far; false when
  // it cannot be made (or the text is empty).
  bool EnsureSurface();
  // Whether a character placed by tr may be drawn from its own picture: a
  // whole-pixel move, the Normal blend, no tint.
  bool DrawsByGlyph(const Transform2D& tr) const;
  // A pixel of the text in its box's coordinates.
  uint32_t TextPixel(int32_t x, int32_t y);
  void PlayTypingSound(const Path& path, bool loadAlways);
  void ReportTextEnd();
  void ShowRubyChild(const std::string& name, int32_t ms);
  uint32_t EffectSeed() const;
  // The effect transform of a reached character, composed onto tr; false
  // for elements that are not visual.
  bool CharTransform(size_t index, Transform2D& tr) const;
  Transform2D ContentTransform(const Transform2D& t);
  ScriptHost* Host();

  // Settings.
  std::string text_;
  TextLayoutSettings layout_;
  uint8_t reportEnd_ = 1;
  std::string id_;
  Path voice_;
  int32_t logBracket_ = 1;
  uint8_t voiceFlow_ = 0;
  float voiceVolume_ = 1.0f;
  float voicePan_ = 0.0f;
  float voiceFrequency_ = 1.0f;

  // Layout and typing state.
  MarkupList elements_;
  std::vector<const TextStyle*> styleOf_;  // the style in force at each element
  std::vector<int32_t> ages_;              // ms since a reached element appeared; -1 not reached
  std::vector<RubyChild> rubyChildren_;
  int32_t charCount_ = 0;
  LinePen pen_;
  int32_t rubyCounter_ = 0;
  const TextStyle* layoutStyle_ = nullptr;
  int32_t duration_ = -1;
  PixelBuffer surface_;  // made on demand (EnsureSurface)
  uint8_t byGlyphs_ = 0;
  std::vector<int32_t> byTop_;  // the characters with a box, by their tops
  int32_t maxCharHeight_ = 0;
  uint8_t glyphDrawing_ = 1;
  int32_t surfaceWidth_ = 0;
  int32_t surfaceHeight_ = 0;
  uint8_t allRendered_ = 0;
  int32_t renderedIndex_ = -1;
  int32_t reachedIndex_ = -1;
  int32_t state_ = kTextTyping;
  int32_t clock_ = 0;
  uint8_t built_ = 0;
  float factor_ = 1.0f;
  int32_t markedIndex_ = -1;
  int32_t drawQuality_ = 3;
  uint32_t serial_;
  ImageEffectOperation* effect_ = nullptr;
  SharedDecorValue* shared_ = nullptr;
};

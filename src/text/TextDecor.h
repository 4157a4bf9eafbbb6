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
  const TextStyle& GetStyle() const { return style_; }
  int32_t GetClock() const { return clock_; }
  const MarkupList& Elements() const { return elements_; }
  const PixelBuffer& GetSurface() const { return surface_; }
  double GetFactor() const { return factor_; }
  double GetTimeScale() const { return timeScale_; }
  const std::string& GetText() const { return text_; }
  // Whether typing has reached the element (reset when typing ends).
  bool IsReached(size_t index) const { return index < ages_.size() && ages_[index] >= 0; }
  int32_t GetDrawQuality() const { return drawQuality_; }
  int32_t GetLineSpace() const { return lineSpace_; }
  int32_t GetLineMin() const { return lineMin_; }
  int32_t GetCharSpace() const { return charSpace_; }
  int32_t GetHAlign() const { return hAlign_; }
  int32_t GetVAlign() const { return vAlign_; }
  int32_t GetRubySize() const { return rubySize_; }
  int32_t GetRubyOffset() const { return rubyOffset_; }
  bool IsFixedWidth() const { return fixedWidth_ != 0; }
  const std::string& GetLogId() const { return id_; }
  int32_t GetLogBracket() const { return logBracket_; }
  int32_t GetVoiceFlow() const { return voiceFlow_; }
  float GetVoiceVolume() const { return voiceVolume_; }
  float GetVoicePan() const { return voicePan_; }
  float GetVoiceFrequency() const { return voiceFrequency_; }
  const std::string& GetBasePath() const { return basePath_; }
  int32_t GetShortWait() const { return shortWait_; }
  int32_t GetLongWait() const { return longWait_; }
  int32_t GetBaseSize() const { return baseSize_; }
  int32_t GetBaseSpeed() const { return baseSpeed_; }
  int32_t GetBaseInterval() const { return baseInterval_; }

  // ---- Settings. ----
  void SetText(const std::string& text);
  void SetSize(int32_t width, int32_t height);
  void SetCharSpace(int32_t v) { charSpace_ = v; }
  void SetLineSpace(int32_t v) { lineSpace_ = v; }
  void SetLineMin(int32_t v) { lineMin_ = v; }
  void SetBasePath(const std::string& path) { basePath_ = path; }
  void SetQuality(int32_t q) { quality_ = q; }
  void SetHorizontal(bool on) { horizontal_ = on ? 1 : 0; }
  bool IsHorizontal() const { return horizontal_ != 0; }
  void SetVAlign(int32_t a) { vAlign_ = a; }
  void SetHAlign(int32_t a) { hAlign_ = a; }
  void SetFixedWidth(bool on) { fixedWidth_ = on ? 1 : 0; }
  void SetInitialWait(int32_t ms) { initialWait_ = ms; }
  void SetShortWait(int32_t ms) { shortWait_ = ms; }
  void SetLongWait(int32_t ms) { longWait_ = ms; }
  void SetBaseSize(int32_t v);
  void SetBaseSpeed(int32_t v);
  void SetBaseInterval(int32_t v);
  void SetRubySize(int32_t v) { rubySize_ = v; }
  void SetRubyOffset(int32_t v) { rubyOffset_ = v; }
  void SetStyle(const TextStyle& style) { style_ = style; }
  void SetFontSize(int32_t size) { style_.size = size; }
  void SetEffect(int32_t effect) { style_.effect = effect; }
  void SetInterval(int32_t ms) { style_.interval = static_cast<uint32_t>(ms); }
  void SetSpeed(int32_t ms) { style_.speed = ms; }
  void SetFace(const std::string& face) { style_.face = face; }
  void SetTimeScale(double scale) { timeScale_ = scale; }
  void SetIndent(int32_t head, int32_t next) {
    indentHead_ = head;
    indentNext_ = next;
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
  void RenderElement(size_t index);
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
  int32_t width_;
  int32_t height_;
  int32_t charSpace_ = 0;
  int32_t lineSpace_ = 8;
  int32_t lineMin_ = 16;
  std::string basePath_;
  int32_t quality_ = 4;
  uint8_t horizontal_ = 1;
  int32_t vAlign_ = kAlignBaseLine;
  int32_t hAlign_ = kAlignLeft;
  uint8_t fixedWidth_ = 1;
  int32_t initialWait_ = 0;
  int32_t shortWait_ = 100;
  int32_t longWait_ = 500;
  int32_t baseSize_ = 16;
  int32_t baseSpeed_ = 200;
  int32_t baseInterval_ = 100;
  int32_t rubySize_ = 8;
  int32_t rubyOffset_ = 0;
  TextStyle style_;
  double timeScale_ = 1.0;
  int32_t indentHead_ = 0;
  int32_t indentNext_ = 0;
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
  PixelBuffer surface_;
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

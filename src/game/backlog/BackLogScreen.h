#pragma once
// BackLogScreen: the message log as one long column the player scrolls:
// scene headings, border pictures, narration lines and messages with the
// speaker's picture, each at the place the log measured for it when it was
// added (BackLogLayout), or, in a viewport other than 500 wide, measured
// again for the viewport's width. The adventure screen pushes it over a
// picture of its own stage. The player scrolls with the wheel, the keys,
// the slider and the buttons of the UI script "SVGeneral/Script/BackLog.txt"
// (entry block "Main"), replays the voice of a message by clicking it, and
// leaves with the right button, Esc and the like, or by scrolling past the
// newest line.
//
// Decors: "OldVision" (the background), "Log" (the viewport: its height is
// the visible height, its width the texts' right edge), "Log/Node" (the
// log, a StaticTextDecor moved up by 28 pixels a line), "Log/Node/Voice%04d"
// (the voice button of a message, class "CVoiceButton"), "Slider" (the
// line), "Next", "Before", "PageNext", "PageBefore" and "Exit". The
// script's orders: "Exit", "Update" (the slider moved), "PlayVoice"
// (number).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/base/GameScreen.h"
#include "gamedata/base/MessageLog.h"

class PixelBuffer;
struct MessageLogEntry;

// Source id of the backlog's reports ("Internal Error").
enum : int { kSourceBackLog = 80122 };
enum BackLogLine : int {
  kLineBackLogFocusIndex = 159,  // a focus event for an entry the log lacks
  kLineBackLogVoiceIndex = 196,  // "PlayVoice" for an entry the log lacks
  kLineBackLogVoiceKind = 199,   // "PlayVoice" for an entry that is no message
  kLineBackLogKind = 560,        // an entry kind outside 100 to 104
  kLineBackLogEmptyFace = 801,   // a message without a face
};

class BackLogScreen : public GameScreen {
 public:
  enum : int32_t { kStateEntered = 100, kStateShowing = 101, kStateLeaving = 102 };
  static constexpr int32_t kLineHeight = 28;
  static constexpr int32_t kTopMargin = 50;
  static constexpr int32_t kBottomMargin = 50;
  static constexpr int32_t kEmptyHeight = 100;
  static constexpr int32_t kTextWidth = 500;
  static constexpr int32_t kSliderTrack = 380;
  static constexpr uint32_t kScrollMs = 100;

  // The screen owns the background picture (null: opaque black).
  explicit BackLogScreen(PixelBuffer* background);
  ~BackLogScreen() override;
  ScriptScreen* Clone() const override { return new BackLogScreen(*this); }

  void Activate(SceneManager& manager) override;
  void Update(uint32_t ms) override;
  void OnEvent(const CommandValue& order) override;
  int32_t PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  int32_t DefaultWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  void OnEnterState(int32_t state) override;

  // Shows the line at the top: at once, or moving there over 100 ms.
  void ScrollTo(int32_t line, bool atOnce);
  void SyncSlider();

  bool IsScrollable() const { return scrollable_; }
  int32_t ContentHeight() const { return contentHeight_; }
  int32_t LastLine() const { return lastLine_; }
  int32_t CurrentLine() const { return currentLine_; }
  int32_t OverScrollCount() const { return overScroll_; }
  bool HoldsBackground() const { return background_ != nullptr; }

 private:
  BackLogScreen(const BackLogScreen& other);
  void BuildLog();
  void ConfigureSlider();
  void Press(const char* decor);
  void ReleaseButton(const char* decor);
  // Down or the wheel toward the player at the last line.
  void OverScroll();
  int32_t OnKey(uint32_t key);
  void OnFocusText(const CommandValue& order);
  void PlayVoice(const CommandValue& order);
  const MessageLogEntry& EntryAt(int32_t index, int line) const;

  std::unique_ptr<PixelBuffer> background_;
  bool scrollable_ = false;
  int32_t contentHeight_ = 0;
  int32_t lastLine_ = 0;
  int32_t currentLine_ = 0;
  int32_t overScroll_ = 0;
  // Each entry's text rectangle as laid out (a message's voice button).
  std::vector<LogRect> textRects_;
};

/*
 * Shows the message log as one tall text node that moves behind a viewport. Activate builds the
 * log first, because the slider and the scroll position depend on the last line and the scrollable
 * flag that BuildLog works out. Keys and the wheel are mostly turned into button presses or slider
 * moves; an Update order then reads the slider and scrolls. An Exit order starts the leaving
 * state, and entering that state returns from the screen.
 */
#include "game/backlog/BackLogScreen.h"

#include <cstdio>

#include "commands/Movers.h"
#include "core/EasingCurves.h"
#include "core/Error.h"
#include "decor/Button.h"
#include "decor/InputServices.h"
#include "decor/Node.h"
#include "decor/Slider.h"
#include "gamedata/base/BackLogLayout.h"
#include "gamedata/base/MessageLog.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/SystemTables.h"
#include "game/screens/ScreenKeys.h"
#include "game/screens/ScreenScript.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "platform/WindowMessages.h"
#include "script/values/Variant.h"
#include "text/StaticTextDecor.h"

namespace {

const char kLog[] = "Log";
const char kLogNode[] = "Log/Node";
const char kSlider[] = "Slider";
const char* const kScrollButtons[] = {"Next", "Before", "PageNext", "PageBefore"};

RectI ToRect(const LogRect& r) { return RectI(r.left, r.top, r.right, r.bottom); }

// A rectangle without width or height counts as empty, and so does one with swapped sides.
bool IsEmpty(const LogRect& r) { return !(r.right > r.left && r.bottom > r.top); }

// Entry 7 gives Log/Node/Voice0007. The path lies below the text node, so the button moves with
// the text.
std::string VoiceButtonPath(int32_t index) {
  char text[40];
  std::snprintf(text, sizeof text, "Log/Node/Voice%04d", static_cast<int>(index));
  return text;
}

// Whether an entry continues the one before it: the same kind, and for a
// message the same speakers and face.
bool Continues(const MessageLogEntry& e, const MessageLogEntry* previous) {
  // The first entry and a change of kind start a new block. A withdrawn entry is compared too, so
  // a message right after one does not count as continued.
  if (previous == nullptr || previous->Kind != e.Kind) return false;
  if (e.Kind != MessageLogEntry::kMessage) return true;
  return previous->Names == e.Names && previous->Face == e.Face;
}

}  // namespace

BackLogScreen::BackLogScreen(PixelBuffer* background)
    : GameScreen(Path("SVGeneral\\Script\\BackLog.txt"), CommandValue("Main")), background_(background) {}

// Copies the GameScreen part alone. The layout and the scroll state are not taken over; Activate
// builds them.
BackLogScreen::BackLogScreen(const BackLogScreen& other) : GameScreen(other) {}

BackLogScreen::~BackLogScreen() = default;

void BackLogScreen::Activate(SceneManager& manager) {
  GameScreen::Activate(manager);
  // Moves the background out of the member, so it is there for one activation.
  AttachOldVision(*this, std::move(background_), 0xFF000000u);
  currentLine_ = 0;
  overScroll_ = 0;
  // Has to run before the next two calls, which use its lastLine_ and scrollable_.
  BuildLog();
  ConfigureSlider();
  // Opens the log at its newest end, without the scrolling movement.
  ScrollTo(lastLine_, true);
  ResetState(kStateEntered);
  ChangeStateByName(kStateShowing, "Enter");
  // The first frame shows the laid-out log.
  if (auto* node = dynamic_cast<StaticTextDecor*>(Stage().FindChild(kLogNode))) {
    // The transform is read after ScrollTo, so the part prepared is the one in view at the end of
    // the log.
    Transform2D t;
    Stage().GetPathTransform(kLog, &t);
    const RectI clip(0, 0, kWidth, kHeight);
    node->Prefetch(t, &clip);
  }
}

// Walks the entries once from top to bottom. y is the bottom of the last entry placed; each kind
// adds its own gap to y, puts its spans there, and y then moves to the entry's bottom.
void BackLogScreen::BuildLog() {
  const MessageLog& log = GetPlayData().Log;
  const int32_t count = static_cast<int32_t>(log.Count());
  // The viewport; without one the log still has a place to live.
  Decor* viewport = Stage().FindChild(kLog);
  // Without a viewport both stay 0: the width falls back to kTextWidth, and a log with entries
  // counts as scrollable if its content has any height.
  int32_t visibleWidth = 0, visibleHeight = 0;
  if (viewport != nullptr) {
    viewport->GetSize(&visibleWidth, &visibleHeight);
  } else {
    AttachDecor(kLog, new Node(0, 0, 0));
  }
  // The texts run to the viewport's right edge. The message log measured
  // its entries for a log 500 wide; in a viewport of another width they are
  // measured again for it, so that no line breaks short of the edge (a word
  // or two left alone on a line) or runs past it.
  const int32_t width = visibleWidth > 0 ? visibleWidth : kTextWidth;
  const bool remeasure = width != BackLogLayout::kTextWidth;
  BackLogLayout layout(width);
  auto* node = new StaticTextDecor(0, 0, 0, width, 0, 0);
  node->rubySize = 10;
  node->rubyOffset = 1;
  node->rubyFace = "SysRuby";
  for (int32_t key : {BackLogLayout::kLineStyle, BackLogLayout::kSpareStyle, BackLogLayout::kMessageStyle}) {
    node->SetStyle(key, BackLogLayout::Style(key));
  }
  node->wrapIndent = 20;
  node->lineSpace = 8;
  node->hangingEnabled = true;
  node->SetHangingChars(BackLogLayout::NoLineStart());
  // Laid out as the log measured the entries.
  node->lineRules = &BackLogLayout::LineRules();
  AttachDecor(kLogNode, node);

  const SystemTables& tables = SystemTables::Instance();
  // Indexed like the log. The same index goes into AddTextSpan and is used again when a focused
  // text asks for a voice button.
  textRects_.assign(static_cast<size_t>(count), LogRect{});
  int32_t y = kTopMargin;
  int32_t top = 0;  // measuring again: the bottom of the entry before
  for (int32_t i = 0; i < count; ++i) {
    const MessageLogEntry& e = log.Entry(static_cast<uint32_t>(i));
    const MessageLogEntry* previous = i > 0 ? &log.Entry(static_cast<uint32_t>(i - 1)) : nullptr;
    const bool continued = Continues(e, previous);
    // Starts from the rectangles stored in the log, which are used as they are when the width
    // matches.
    LogRect entryRect = e.Rect, textRect = e.TextRect;
    int32_t bottom = e.Bottom;
    if (remeasure && e.Kind != MessageLogEntry::kWithdrawn) {
      // As the message log adds entries: the first below the top margin,
      // each under the one before.
      if (top == 0) top = layout.TopMargin();
      // The measured rectangles start from the entry's own top, so top is added to them
      // afterwards. The height then gives the bottom of this entry and the top of the next.
      int32_t height = 0;
      switch (e.Kind) {
        case MessageLogEntry::kHeading:
          height = layout.MeasureHeading(entryRect, e.Text);
          break;
        case MessageLogEntry::kBorder:
          height = layout.MeasureBorder(entryRect);
          break;
        case MessageLogEntry::kTextLine:
          height = layout.MeasureTextLine(entryRect, e.Text, continued);
          break;
        case MessageLogEntry::kMessage:
          if (e.Face.empty()) ReportInternalError(kSourceBackLog, kLineBackLogEmptyFace);
          // The text rectangle is a separate result and needs the same move by top as the entry
          // rectangle below.
          height = layout.MeasureMessage(entryRect, e.Names, e.Face, e.Text, continued, textRect);
          textRect.top += top, textRect.bottom += top;
          break;
        default:
          ReportInternalError(kSourceBackLog, kLineBackLogKind);
      }
      entryRect.top += top, entryRect.bottom += top;
      // Both are set together: bottom drives y for the spans, top the next measurement.
      top = bottom = top + height;
    }
    textRects_[static_cast<size_t>(i)] = textRect;
    const RectI fixed = ToRect(entryRect);
    // An empty rectangle is passed as null, not as a rectangle of no size.
    const RectI* rect = IsEmpty(entryRect) ? nullptr : &fixed;
    switch (e.Kind) {
      case MessageLogEntry::kHeading:
        y += 48;
        // An episode these tables lack (a save of an older game) has no
        // picture.
        if (tables.HasEpisode(e.Text)) node->AddImageSpan(38, y, tables.GetEpisode(e.Text).logPicture, rect);
        break;
      case MessageLogEntry::kBorder:
        y += 48;
        node->AddImageSpan(157, y, Path("SVGeneral\\BackLog\\BorderScene.png"), rect);
        break;
      case MessageLogEntry::kTextLine:
        // Lines of one block stand 8 apart, a new block 16 below the one before.
        y += continued ? 8 : 16;
        node->AddTextSpan(28, y, e.Text, rect, BackLogLayout::kLineStyle, i);
        break;
      case MessageLogEntry::kMessage:
        y += continued ? 8 : 16;
        node->AddTextSpan(106, y, e.Text, rect, BackLogLayout::kMessageStyle, i);
        // The speaker picture appears at the first message of a block, in the space left of the
        // text, which starts at 106.
        if (!continued) {
          if (e.Face.empty()) ReportInternalError(kSourceBackLog, kLineBackLogEmptyFace);
          const std::string picture = BackLogLayout::SpeakerPicture(e.Names, e.Face);
          if (!picture.empty()) node->AddImageSpan(0, y + 2, Path(picture), rect);
        }
        break;
      case MessageLogEntry::kWithdrawn:
        continue;  // takes no space
      default:
        ReportInternalError(kSourceBackLog, kLineBackLogKind);
    }
    y = bottom;
  }
  // An empty log gets a fixed height and cannot be scrolled.
  contentHeight_ = count > 0 ? y + kBottomMargin : kEmptyHeight;
  scrollable_ = count > 0 && contentHeight_ > visibleHeight;
  // The added 1 brings the remainder into reach: with 605 pixels hidden and lines of 20, 605 / 20
  // + 1 = 31, while 30 would leave 5 pixels out of view. A scrollable log therefore has a last
  // line of at least 1.
  lastLine_ = scrollable_ ? (contentHeight_ - visibleHeight) / kLineHeight + 1 : 0;
}

void BackLogScreen::ConfigureSlider() {
  int32_t visibleWidth = 0, visibleHeight = 0;
  if (Decor* viewport = Stage().FindChild(kLog)) viewport->GetSize(&visibleWidth, &visibleHeight);
  auto* slider = dynamic_cast<Slider*>(Stage().FindChild(kSlider));
  // A slider without its Head part is left unconfigured.
  if (slider != nullptr && slider->FindChild("Head") != nullptr) {
    // A page is two lines shorter than the view, so some lines stay visible after a page step: 400
    // pixels with lines of 20 give 18. A very low viewport still moves by one line.
    int32_t page = visibleHeight / kLineHeight - 2;
    if (page < 1) page = 1;
    slider->Configure(0, lastLine_, lastLine_, 1, page, 0, scrollable_ ? kSliderTrack : 0);
  }
  // With nothing to scroll, the controls are switched off here, and ScrollTo returns before it
  // could enable them again.
  if (!scrollable_) {
    for (const char* button : kScrollButtons) Stage().SendToMatching(button, CommandValue("Disable"));
    Stage().SendToMatching(kSlider, CommandValue("Disable"));
  }
}

// Moves the text node up by whole lines and updates the buttons. It does not touch the slider, so
// callers that did not start from the slider follow it with SyncSlider or set the slider
// beforehand. The line is not checked against the range.
void BackLogScreen::ScrollTo(int32_t line, bool atOnce) {
  if (Decor* node = Stage().FindChild(kLogNode)) {
    const int32_t target = -kLineHeight * line;
    if (atOnce) {
      node->SetPosition(0, target);
    } else {
      MoveOperation move(kScrollMs, MakeIntValue(0), MakeIntValue(target), false, false, 1, false, EaseAccSig);
      node->ApplyOperation(move);
    }
  }
  // Set to the target at once, even while the node is still moving, so key handling compares with
  // where the view will end up.
  currentLine_ = line;
  if (!scrollable_) return;
  // At the first line the upward buttons are off, at the last line the downward ones.
  const bool atTop = line == 0, atEnd = line == lastLine_;
  const CommandValue enable("Enable"), disable("Disable");
  Stage().SendToMatching("Before", atTop ? disable : enable);
  Stage().SendToMatching("PageBefore", atTop ? disable : enable);
  Stage().SendToMatching("Next", atEnd && !atTop ? disable : enable);
  Stage().SendToMatching("PageNext", atEnd && !atTop ? disable : enable);
}

// Brings the slider to the line reached by a direct jump.
void BackLogScreen::SyncSlider() {
  if (auto* slider = dynamic_cast<Slider*>(Stage().FindChild(kSlider))) slider->SetValue(currentLine_);
}

void BackLogScreen::Update(uint32_t ms) {
  // Scrolling away from the last line clears the count of attempts to go past it.
  if (currentLine_ < lastLine_) overScroll_ = 0;
  // Holding Control makes time run 32 times as fast for the whole screen, movements included.
  const bool fast = IsVirtualKeyDown(static_cast<int32_t>(platform::vk::Control));
  GameScreen::Update(fast ? ms * 32 : ms);
}

void BackLogScreen::OnEnterState(int32_t state) {
  if (state == kStateLeaving) ReturnFromSubScreen("");
}

// ---- Input ----

void BackLogScreen::Press(const char* decor) { Stage().SendToMatching(decor, CommandValue("ButtonDown")); }

void BackLogScreen::ReleaseButton(const char* decor) { Stage().SendToMatching(decor, CommandValue("ButtonUp")); }

void BackLogScreen::OverScroll() {
  // The count starts again whenever the view is above the last line, so
  // the first attempt past the newest line leaves.
  if (++overScroll_ > 0) Press("Exit");
}

int32_t BackLogScreen::PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  namespace msg = platform::msg;
  namespace vk = platform::vk;
  // The base class goes first, and a nonzero answer means that the message is used up.
  if (const int32_t answer = GameScreen::PreviewWindowMessage(window, message, wParam, lParam)) return answer;
  // Input is ignored while the screen is still entering or already leaving.
  if (GetState() != kStateShowing) return 0;
  const uint32_t key = static_cast<uint32_t>(wParam);
  switch (message) {
    case msg::RButtonDown:
      Press("Exit");
      return 1;
    case msg::MouseWheel: {
      const int32_t notches = GetWheelNotches(wParam);
      // Turning the wheel down at the last line leaves the screen. A log too short to scroll has
      // its last line at 0, so the first downward turn leaves at once.
      if (currentLine_ == lastLine_ && notches < 0) {
        OverScroll();
        return 1;
      }
      auto* slider = dynamic_cast<Slider*>(Stage().FindChild(kSlider));
      if (slider == nullptr) return 0;
      slider->Wheel(notches);
      return 1;
    }
    // First press and repeat are handled alike, so a held Down key scrolls on and leaves the
    // screen once the last line is reached.
    case msg::KeyFirstPress:
    case msg::KeyRepeat:
      return OnKey(key);
    // Releases the button that OnKey pressed for the same key.
    case msg::KeyRelease:
      switch (key) {
        case vk::Prior:
          ReleaseButton("PageBefore");
          return 1;
        case vk::Next:
          ReleaseButton("PageNext");
          return 1;
        case vk::Up:
          ReleaseButton("Before");
          return 1;
        case vk::Down:
          ReleaseButton("Next");
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

int32_t BackLogScreen::OnKey(uint32_t key) {
  namespace vk = platform::vk;
  // At the end, the keys that move down leave the screen instead.
  const bool atEnd = currentLine_ == lastLine_;
  switch (key) {
    case vk::Prior:
      Press("PageBefore");
      SyncSlider();
      return 1;
    case vk::Next:
      Press(atEnd ? "Exit" : "PageNext");
      return 1;
    case vk::End:
      // The first End jumps to the last line, a second one leaves.
      if (atEnd) {
        Press("Exit");
      } else {
        ScrollTo(lastLine_, true);
        SyncSlider();
      }
      return 1;
    case vk::Home:
      ScrollTo(0, true);
      SyncSlider();
      return 1;
    case vk::Up:
      Press("Before");
      return 1;
    case vk::Down:
      if (atEnd) {
        OverScroll();
      } else {
        Press("Next");
      }
      return 1;
    // Used up without effect, so they go no further.
    case vk::Left:
    case vk::Right:
      return 1;
    default:
      // Keys that mean nothing here answer 0 and remain free for other handlers.
      if (!IsScreenLeaveKey(key)) return 0;
      Press("Exit");
      return 1;
  }
}

int32_t BackLogScreen::DefaultWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  namespace msg = platform::msg;
  namespace vk = platform::vk;
  if (const int32_t answer = GameScreen::DefaultWindowMessage(window, message, wParam, lParam)) return answer;
  // Return, Shift and Space are handled at this later stage, not in the preview, so that a focused
  // control can have them first.
  if (GetState() != kStateShowing || (message != msg::KeyFirstPress && message != msg::KeyRepeat)) return 0;
  const uint32_t key = static_cast<uint32_t>(wParam);
  if (key != vk::Return && key != vk::Shift && key != vk::Space) return 0;
  // With a control focused the key was its own.
  if (FocusKeys().GetFocused() == nullptr) Press("Exit");
  return 1;
}

// ---- Orders ----

const MessageLogEntry& BackLogScreen::EntryAt(int32_t index, int line) const {
  const MessageLog& log = GetPlayData().Log;
  // The line argument tells the error report which caller passed the index.
  if (index < 0 || index >= static_cast<int32_t>(log.Count())) ReportInternalError(kSourceBackLog, line);
  return log.Entry(static_cast<uint32_t>(index));
}

void BackLogScreen::OnEvent(const CommandValue& order) {
  const std::string& name = order.Name();
  if (name == "Exit") {
    ChangeStateByName(kStateLeaving, "Exit");
  } else if (name == "Update") {
    // Scrolls with the movement, unlike the jumps made by Home and End.
    if (auto* slider = dynamic_cast<Slider*>(Stage().FindChild(kSlider))) ScrollTo(slider->GetValue(), false);
  } else if (name == "OnStaticText_FocusText") {
    // The start value -1 makes an order without data fail the range check in EntryAt.
    int32_t data = -1;
    order.BindParams({Bind<kBindInt>("data", data)});
    const MessageLogEntry& e = EntryAt(data, kLineBackLogFocusIndex);
    if (e.Kind != MessageLogEntry::kMessage) return;
    // The button is made when its text first gets the focus; later focus orders find it by its
    // path and add no second one. Messages without voices get none.
    if (!e.Voices.empty() && !Stage().ExistsMatching(VoiceButtonPath(data))) {
      CommandValue buttonClass("CVoiceButton");
      // Carries the entry index under the same parameter name that PlayVoice binds.
      buttonClass.AddInt("number", data);
      // Where the screen laid the message's text out.
      const LogRect& text = textRects_[static_cast<size_t>(data)];
      buttonClass.AddInt("w", text.right - text.left);
      buttonClass.AddInt("h", text.bottom - text.top);
      auto* button = new Button(text.left, text.top, 0, ScriptPath(), buttonClass, true, 0, 500, 100);
      AttachDecor(VoiceButtonPath(data), button);
      button->Focus();
    }
  } else if (name == "PlayVoice") {
    PlayVoice(order);
  }
  // The base class also gets the order after it was handled here; only the early return for
  // entries that are not messages skips this.
  GameScreen::OnEvent(order);
}

void BackLogScreen::PlayVoice(const CommandValue& order) {
  // As with the focus order, a missing number stays -1 and is reported by EntryAt.
  int32_t number = -1;
  order.BindParams({Bind<kBindInt>("number", number)});
  const MessageLogEntry& e = EntryAt(number, kLineBackLogVoiceIndex);
  if (e.Kind != MessageLogEntry::kMessage) ReportInternalError(kSourceBackLog, kLineBackLogVoiceKind);
  std::vector<Path> files;
  files.reserve(e.Voices.size());
  // Keeps the order of the voices in the entry and passes them on in one call, together with the
  // speaker names.
  for (const std::string& voice : e.Voices) files.emplace_back(voice);
  PlayVoices(nullptr, e.Names, files);
}

/*
 * Turns mouse, wheel, key and script input into one integer value and keeps the head child at the
 * matching place. Window messages, keys and control words end in ApplyValue, or in ValueFromCursor
 * while the mouse holds a part; both snap, clamp and store the value, then move the head. Send
 * runs the slider's own handlers, while Notify tells the decors selected by the notify pattern. A
 * held flag goes with one mouse capture, so each way out of a hold has to drop both. Changes that
 * may put another part under a still cursor set hoverRetest_, which the next OnUpdate works off.
 */
#include "decor/Slider.h"

#include <cmath>

#include "core/String.h"
#include "decor/DecorConstruction.h"
#include "decor/DecorPath.h"
#include "decor/InputServices.h"
#include "script/values/ScriptType.h"
#include "script/vm/ScriptServices.h"

namespace msg = platform::msg;

namespace {
constexpr int32_t kVkPrior = 0x21, kVkNext = 0x22, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
}  // namespace

Slider::Slider(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand,
               bool tabStop, uint32_t tabOrder, const std::string& notify, int32_t min, int32_t max, int32_t init,
               int32_t pitch, int32_t page, int32_t snap, int32_t length, bool vertical, bool reverse)
    : Control(x, y, depth, script, classCommand, tabStop, tabOrder),
      notify_(notify),
      min_(min),
      max_(max),
      init_(init),
      pitch_(pitch),
      page_(page),
      length_(length),
      snap_(snap),
      vertical_(vertical ? 1 : 0),
      reverse_(reverse ? 1 : 0),
      value_(init) {}

// The copy starts at the other slider's init, not its current value; held, hover and enabled flags
// take their defaults, so a copy never shares a mouse capture.
Slider::Slider(const Slider& other)
    : Control(other),
      notify_(other.notify_),
      min_(other.min_),
      max_(other.max_),
      init_(other.init_),
      pitch_(other.pitch_),
      page_(other.page_),
      length_(other.length_),
      snap_(other.snap_),
      vertical_(other.vertical_),
      reverse_(other.reverse_),
      value_(other.init_) {}

Slider::~Slider() { DropHold(); }

// ---- Values ----

bool Slider::HasMovableHead() { return FindChild("Head") != nullptr && max_ - min_ > 0; }

// Maps the value linearly onto 0 to length_: with min 0, max 100 and length 200, value 25 puts the
// head at 50. Only the coordinate along the slider's axis is written; the other stays as the
// script set it. The range test also guards the division.
void Slider::PlaceHead(int32_t v) {
  Decor* head = FindChild("Head");
  const int32_t range = max_ - min_;
  if (head == nullptr || range <= 0) return;
  const double axis = static_cast<double>(v - min_) * length_ / range;
  double hx = 0.0, hy = 0.0;
  head->GetPosition(hx, hy);
  if (vertical_) {
    head->SetPosition(hx, axis);
  } else {
    head->SetPosition(axis, hy);
  }
}

bool Slider::ApplyValue(int32_t v, bool forced) {
  // A pitch of 0 or less leaves the value as it is (it has no granularity
  // to snap to).
  if (pitch_ <= 0) return false;
  // With pitch 5, 12 gives 2.4 steps, rounds to 2 and becomes 10. Clamping follows the rounding,
  // so min and max can be reached even when they are no multiples of the pitch.
  int32_t q = RoundToInt(static_cast<double>(v) / pitch_) * pitch_;
  if (q < min_) {
    q = min_;
  } else if (q > max_) {
    q = max_;
  }
  // Set-up and Configure force the placement, since the head may be in the wrong place although
  // the value is the same.
  if (!forced && q == value_) return false;
  value_ = q;
  // The value is already stored here; false only tells callers that no head moved, and so they
  // send no event.
  if (!HasMovableHead()) return false;
  PlaceHead(q);
  hoverRetest_ = 1;
  return true;
}

// Goes through OnMessage, so a locked slider reports the event but starts no handler for it.
void Slider::Send(const char* event) {
  const CommandValue message(event);
  ReportControlEvent(*this, message);
  OnMessage(message);
}

void Slider::Notify(const char* event) {
  CommandValue message(event);
  message.AddString("name", GetName());
  message.AddInt("value", value_);
  ReportControlEvent(*this, message);
  SendToMatching(notify_, message);
}

void Slider::Configure(int32_t min, int32_t max, int32_t init, int32_t pitch, int32_t page, int32_t snap,
                       int32_t length) {
  min_ = min, max_ = max, init_ = init, pitch_ = pitch, page_ = page, snap_ = snap, length_ = length;
  value_ = init;
  // Forced, because value_ already equals init and the head would otherwise stay where the old
  // range put it.
  ApplyValue(init, true);
}

void Slider::SetValue(int32_t value) {
  if (ApplyValue(value, false)) Notify("OnSlider_Changed");
}

// At min the clamped result equals the current value, so a further step sends nothing. The
// slider's own handler is started before the notify targets hear of the change; the other three
// step methods work alike.
void Slider::LineDec() {
  if (enabled_ && ApplyValue(value_ - pitch_, false)) {
    Send("OnSlider_LineDec");
    Notify("OnSlider_Changed");
  }
}

void Slider::LineInc() {
  if (enabled_ && ApplyValue(value_ + pitch_, false)) {
    Send("OnSlider_LineInc");
    Notify("OnSlider_Changed");
  }
}

void Slider::PageDec() {
  if (enabled_ && ApplyValue(value_ - page_, false)) {
    Send("OnSlider_PageDec");
    Notify("OnSlider_Changed");
  }
}

void Slider::PageInc() {
  if (enabled_ && ApplyValue(value_ + page_, false)) {
    Send("OnSlider_PageInc");
    Notify("OnSlider_Changed");
  }
}

void Slider::Wheel(int32_t notches) {
  const int32_t d = reverse_ ? -notches : notches;
  // With pitch 5 and value 50, two positive notches give 40, or 60 when reversed.
  if (ApplyValue(value_ - pitch_ * d, false)) Notify("OnSlider_Changed");
}

void Slider::CursorInLocalSpace(double* x, double* y) {
  int32_t cx = 0, cy = 0;
  GetCursorPosition(&cx, &cy);
  Transform2D t;
  GetGlobalTransform(&t);
  double px = cx, py = cy;
  // Undoing the global transform lets length_ and the head position be compared with the cursor
  // however the slider is moved or scaled.
  InverseMapPoint(t, px, py);
  *x = px;
  *y = py;
}

void Slider::ValueFromCursor(bool grab, bool snap) {
  // A length or pitch of 0 or less gives no mapping: the value stays.
  if (length_ <= 0 || pitch_ <= 0) return;
  double lx = 0.0, ly = 0.0;
  CursorInLocalSpace(&lx, &ly);
  double p = vertical_ ? ly : lx;
  if (grab) p -= vertical_ ? grabY_ : grabX_;
  // With min 0, max 100 and length 200, a cursor at 73 gives 36.5, cut to 36; pitch 5 then makes
  // it 35.
  int32_t v = static_cast<int32_t>(static_cast<double>(max_ - min_) * p / length_ + min_);
  // The coarser snap comes before the pitch, so the result still lies on the pitch grid: 36 with
  // snap 10 and pitch 5 becomes 40.
  if (snap && snap_ != 0) v = RoundToInt(static_cast<double>(v) / snap_) * snap_;
  v = RoundToInt(static_cast<double>(v) / pitch_) * pitch_;
  if (v < min_) {
    v = min_;
  } else if (v > max_) {
    v = max_;
  }
  // Mouse moves within one pitch step end here, without events.
  if (v == value_) return;
  value_ = v;
  // Without a head, or with an empty range, the value changes silently.
  if (!HasMovableHead()) return;
  PlaceHead(v);
  hoverRetest_ = 1;
  Notify("OnSlider_ChangedByControl");
  Notify("OnSlider_Changed");
}

void Slider::DragHead() { ValueFromCursor(headHeld_ != 0, false); }

void Slider::JumpToCursor() { ValueFromCursor(false, true); }

// ---- Presses ----

void Slider::PressHead(double x, double y) {
  if (headHeld_) return;
  headHeld_ = 1;
  CaptureMouse();
  double lx = x, ly = y;
  Transform2D t;
  GetGlobalTransform(&t);
  InverseMapPoint(t, lx, ly);
  double hx = 0.0, hy = 0.0;
  if (Decor* head = FindChild("Head")) head->GetPosition(hx, hy);
  // Keeps the distance from the head's origin to the press point. Pressing at 60 with the head at
  // 50 stores 10, which dragging subtracts again, so the head does not jump to the cursor.
  grabX_ = lx - hx;
  grabY_ = ly - hy;
  Send("OnSlider_HeadDown");
  DragHead();
}

void Slider::PressBar() {
  if (barHeld_) return;
  barHeld_ = 1;
  CaptureMouse();
  Send("OnSlider_BarDown");
  JumpToCursor();
}

void Slider::ReleaseHead() {
  if (!headHeld_) return;
  headHeld_ = 0;
  hoverRetest_ = 1;
  ReleaseMouse();
  // The hold and the capture are given up in any case; only the event depends on the slider still
  // being visible, enabled and unlocked.
  if (IsVisibleForInput() && enabled_ && !IsLocked()) Send("OnSlider_HeadUp");
}

void Slider::ReleaseBar() {
  if (!barHeld_) return;
  barHeld_ = 0;
  hoverRetest_ = 1;
  ReleaseMouse();
  if (IsVisibleForInput() && enabled_ && !IsLocked()) Send("OnSlider_BarUp");
}

void Slider::DropHold() {
  // The flags first, then one release for the one capture.
  if (!headHeld_ && !barHeld_) return;
  headHeld_ = barHeld_ = 0;
  ReleaseMouse();
}

bool Slider::IsInputReady() { return IsVisibleForInput() && enabled_ && !IsLocked() && IsControlActive(); }

// The owner decides which mouse buttons count. True means that a part took the press; a second
// button is refused while a part is held.
bool Slider::PressTest(uint32_t message, double x, double y) {
  ScriptHost* owner = Owner();
  if (owner == nullptr || !owner->IsDecideMessage(static_cast<int32_t>(message))) return false;
  if (!IsInputReady() || headHeld_ || barHeld_) return false;
  const std::string path = PathAt(x, y);
  const std::string own = GetFullPath();
  if (PathMatches(own + "/Head", path)) {
    PressHead(x, y);
    return true;
  }
  if (PathMatches(own + "/Bar", path)) {
    PressBar();
    return true;
  }
  return false;
}

void Slider::HoverTest() {
  if (!IsControlActive() || !enabled_ || IsLocked() || hoverTesting_) return;
  if (GetInputOwner() == nullptr) return;
  ScriptSystemServices& services = GetScriptSystemServices();
  // While the mouse is captured, by this slider or by something else, the hover state stays
  // frozen.
  if (services.IsMouseCaptured()) return;
  if (!services.IsWindowActive() && services.IsAutoPause()) return;
  // Makes a nested call return at once, so the hover flags are not tested halfway through a
  // change.
  hoverTesting_ = 1;
  const std::string path = PathAtCursor();
  const std::string own = GetFullPath();
  const bool onHead = PathMatches(own + "/Head", path);
  const bool onBar = PathMatches(own + "/Bar", path);
  FocusKeyHandler* keys = KeyHandler();
  // Losses are handled before gains: going from bar to head clears the focus first and then sets
  // it. In the other order the clearing would take away the focus just gained.
  if (!onHead && headHovered_) {
    if (keys != nullptr) keys->ClearFocusIf(this);
    Send("OnSlider_HeadUnFocus");
    headHovered_ = 0;
  }
  if (!onBar && barHovered_) {
    if (keys != nullptr) keys->ClearFocusIf(this);
    Send("OnSlider_BarUnFocus");
    barHovered_ = 0;
  }
  if (onHead && !headHovered_) {
    if (keys != nullptr) keys->SetFocus(this);
    Send("OnSlider_HeadFocus");
    headHovered_ = 1;
  }
  if (onBar && !barHovered_) {
    if (keys != nullptr) keys->SetFocus(this);
    Send("OnSlider_BarFocus");
    barHovered_ = 1;
  }
  hoverTesting_ = 0;
}

// ---- Control words ----

void Slider::Disable() {
  barHovered_ = 0;
  if (!enabled_) return;
  enabled_ = 0;
  // Started directly instead of through Send, so no control event is reported and OnMessage's lock
  // test does not apply.
  if (HasLabel("OnSlider_Disable")) StartHandler(CommandValue("OnSlider_Disable"));
  OnDisableHook();
}

void Slider::OnMessage(const CommandValue& message) {
  const std::string& name = message.Name();
  if (name == "#Lock") {
    Lock();
  } else if (name == "#Unlock") {
    Unlock();
  }
  // The test follows the lock words, because a locked slider must still be able to receive
  // "#Unlock".
  if (IsLocked()) return;
  if (name == "Enable") {
    if (!enabled_) {
      enabled_ = 1;
      OnEnable();
      hoverRetest_ = 1;
    }
    return;
  }
  if (name == "Disable") return Disable();
  if (name == "Dec") return LineDec();
  if (name == "Inc") return LineInc();
  if (name == "PageUp" || name == "PageDec") return PageDec();
  if (name == "PageDown" || name == "PageInc") return PageInc();
  if (name == "SetHead") {
    // Only an integer "value" moves the head; anything else is ignored.
    for (int i = 0; i < message.ParamCount(); ++i) {
      const NamedItem* item = message.ParamAt(i);
      if (item == nullptr || item->Name() != "value" || item->IsExpression()) continue;
      if (item->Value().Kind() != TypeKind::Int) return;
      // Unlike SetValue, this sends no "OnSlider_Changed", and it works while disabled too.
      ApplyValue(item->Value().IntValue(), false);
      return;
    }
    return;
  }
  // Unlike the buttons, also while disabled.
  if (HasLabel(name)) StartHandler(message);
}

// ---- Life cycle ----

void Slider::Setup() {
  headHeld_ = barHeld_ = headHovered_ = barHovered_ = hoverRetest_ = hoverTesting_ = 0;
  enabled_ = 1;
  value_ = init_;
  Control::Setup();
  // The head is looked up by name, so placing it waits for the base set-up. OnCreate comes last
  // and finds the value already snapped and clamped.
  ApplyValue(value_, true);
  OnCreate();
}

void Slider::Teardown() {
  OnTeardownHook();
  DropHold();
  Control::Teardown();
}

void Slider::Dispose() {
  if (!IsCreated()) return;
  DropHold();
  Control::Dispose();
}

void Slider::Suspend() {
  DropHold();
  Control::Suspend();
}

void Slider::Resume() {
  hoverRetest_ = 1;
  Control::Resume();
}

void Slider::Activate() {
  hoverRetest_ = 1;
  Control::Activate();
}

void Slider::OnUpdate(int32_t ms) {
  if (hoverRetest_) {
    // In keyboard mode the request is dropped, so a resting mouse cannot take the focus from the
    // keys.
    if (!GetScriptSystemServices().IsKeyboardMode()) HoverTest();
    hoverRetest_ = 0;
  }
  Control::OnUpdate(ms);
}

// ---- Window messages ----

int32_t Slider::OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case msg::Activate:
    case msg::ActivateApp:
      // Losing or gaining activation ends a hold like a button release, with its event, whereas
      // DropHold is silent.
      if (headHeld_) {
        ReleaseHead();
      } else if (barHeld_) {
        ReleaseBar();
      }
      hoverRetest_ = 1;
      return Control::OnWindowMessage(window, message, wParam, lParam);
    case msg::MouseMove:
      if (IsInputReady()) {
        if (!headHeld_ && !barHeld_) {
          HoverTest();
        } else {
          // Also serves a held bar: DragHead then uses neither grab offset nor snap, so the head
          // follows the cursor itself.
          DragHead();
        }
      }
      return Control::OnWindowMessage(window, message, wParam, lParam);
    case msg::LButtonDown:
    case msg::RButtonDown:
    case msg::MButtonDown:
      return PressTest(message, platform::PointX(lParam), platform::PointY(lParam)) ? 1 : 0;
    case msg::LButtonUp:
    case msg::RButtonUp:
    case msg::MButtonUp:
      if (headHeld_) {
        ReleaseHead();
      } else if (barHeld_) {
        ReleaseBar();
      }
      return Control::OnWindowMessage(window, message, wParam, lParam);
    case msg::MouseWheel:
      if (IsInputReady() && (headHovered_ || barHovered_)) {
        Wheel(GetWheelNotches(wParam));
        return 1;
      }
      return Control::OnWindowMessage(window, message, wParam, lParam);
    default: return Control::OnWindowMessage(window, message, wParam, lParam);
  }
}

// ---- Keyboard ----

void Slider::OnFocusGained() {
  // Keyboard focus shares the flag with mouse hovering, so a focused slider also answers the
  // wheel, and a head already hovered gets no second event.
  if (headHovered_) return;
  headHovered_ = 1;
  Send("OnSlider_HeadFocus");
}

void Slider::OnFocusLost() {
  if (!headHovered_) return;
  headHovered_ = 0;
  Send("OnSlider_HeadUnFocus");
}

bool Slider::OnKeyDown(FocusKeyHandler* handler, int32_t key) {
  // Moving to a neighbour control comes first, so a key that leads to one does not change the
  // value.
  if (MoveByNeighbour(handler, key)) return true;
  if (!CanFocus()) return false;
  switch (key) {
    case kVkPrior:
      reverse_ ? PageInc() : PageDec();
      return true;
    case kVkNext:
      reverse_ ? PageDec() : PageInc();
      return true;
    case kVkUp:
    case kVkDown:
      // An arrow across the slider's axis is not used here and goes on to the owner's decide-key
      // test.
      if (!vertical_) break;
      key == kVkUp ? LineDec() : LineInc();
      return true;
    case kVkLeft:
    case kVkRight:
      if (vertical_) break;
      key == kVkLeft ? LineDec() : LineInc();
      return true;
    default: break;
  }
  ScriptHost* owner = Owner();
  if (owner != nullptr && owner->IsDecideKey(key)) return true;
  return false;
}

void Slider::DescribeConstruction(DecorConstruction& out) const {
  Control::DescribeConstruction(out);
  // Records init, not the current value, so a slider built from this description starts at init.
  out.arguments.Text("notify", notify_).Int("min", min_).Int("max", max_).Int("init", init_).Int("pitch", pitch_)
      .Int("page", page_).Int("snap", snap_).Int("length", length_).Flag("vertical", vertical_ != 0)
      .Flag("reverse", reverse_ != 0);
}

/*
 * A text field control that shows its content through a child named "Text" and lets the user type
 * into it. Mouse hover or the focus key handler gives it focus; a click inside starts editing,
 * which also switches the input method on, and a click elsewhere ends it. Typed characters and
 * input method results meet in AppendTyped, which keeps the raw string in text_ and an escaped
 * form in the child. Each change of focus or editing is reported through SendEvent, except when
 * the control is being taken down.
 */
#include "decor/Edit.h"

#include "decor/ControlFactories.h"
#include "decor/DecorConstruction.h"
#include "decor/DecorPath.h"
#include "platform/InputMethod.h"
#include "script/values/BuiltinFunctions.h"
#include "script/vm/ScriptServices.h"

namespace msg = platform::msg;

namespace {
constexpr int32_t kTextTypeId = 3002;
constexpr int32_t kVkLeft = 0x25, kVkRight = 0x27;
}  // namespace

// The same message is first reported for the control and then handed to its own OnMessage.
void Edit::SendEvent(const char* event) {
  const CommandValue message(event);
  ReportControlEvent(*this, message);
  OnMessage(message);
}

Edit::Edit(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, const Path& script,
           const CommandValue& classCommand)
    : Control(x, y, depth, script, classCommand, false, 1), width_(width), height_(height) {}

// The current text and caret are not copied. Setup fills text_ from defaultText_ again and clears
// the focus and editing state taken over here.
Edit::Edit(const Edit& other)
    : Control(other),
      width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      defaultText_(other.defaultText_),
      focused_(other.focused_),
      editing_(other.editing_) {}

Edit::~Edit() { StopEditingSilently(); }

// Looked up on each call instead of being stored, and null when the child is absent or of another
// type, so callers have to test the result.
EditTextChild* Edit::TextChild() {
  Decor* child = FindChild("Text");
  if (child == nullptr || child->GetTypeId() != kTextTypeId) return nullptr;
  return dynamic_cast<EditTextChild*>(child);
}

// Ends editing without sending OnEdit_End. Teardown, Dispose and the destructor all call it; once
// editing_ is clear, further calls do nothing. The input method is switched off only if this
// control had switched it on.
void Edit::StopEditingSilently() {
  if (!editing_) return;
  editing_ = 0;
  if (!imeOn_) return;
  imeOn_ = 0;
  GetScriptSystemServices().SetInputMethodEnabled(false);
}

// ---- Life cycle ----

void Edit::Setup() {
  focused_ = editing_ = hoverTesting_ = 0;
  text_ = defaultText_;
  Control::Setup();
  if (Decor* child = MakeEditTextChild(width_, height_)) {
    AttachAt("Text", child);
    if (auto* text = dynamic_cast<EditTextChild*>(child)) {
      text->SetBaseMarkup(format_);
      text->SetInterval(0);
    }
    child->SetHitMode(kHitRect);
    child->Setup();
    child->ShowAndEnter();
    if (EditTextChild* text = TextChild()) {
      // The default text goes in unescaped, so markup in it takes effect, unlike typed text, which
      // AppendTyped escapes.
      text->AppendText(text_, "");
      // The caret starts after the text.
      caret_ = text->ElementCount();
    }
  }
}

void Edit::Teardown() {
  // Teardown while editing would leave the input method on for the game.
  StopEditingSilently();
  Control::Teardown();
}

void Edit::Dispose() {
  if (!IsCreated()) return;
  StopEditingSilently();
  Control::Dispose();
}

bool Edit::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  (void)force;
  if (!IsEffectivelyVisible()) return false;
  Transform2D full = t;
  Transform2D local;
  full.Compose(*GetLocalTransformWithOrigin(&local));
  // Checked before the inverse mapping, which is done only for a drawable transform. The point is
  // then in local coordinates, with right and bottom exclusive: at width 100, x = 99.5 hits and x
  // = 100 does not.
  if (!full.IsDrawable()) return false;
  InverseMapPoint(full, x, y);
  return x >= 0 && y >= 0 && x < width_ && y < height_;
}

// ---- Caret and editing ----

void Edit::SetCaret(int32_t index) {
  // Results of hit tests and caret moves are passed straight in; -1 means no position and leaves
  // the caret where it is.
  if (index == -1) return;
  caret_ = index;
  double x = 0.0, y = 0.0;
  if (EditTextChild* text = TextChild()) {
    // An index without a known position puts the mark at the origin. caret_ keeps the index all
    // the same.
    if (!text->GetCharPos(index, &x, &y)) x = y = 0.0;
  }
  if (Decor* mark = FindChild("Caret")) mark->SetPosition(x, y);
}

void Edit::BeginEdit() {
  if (IsLocked() || editing_) return;
  // Set before the event goes out, so a BeginEdit called from its handler returns at once. EndEdit
  // clears the flag before its event for the same reason.
  editing_ = 1;
  SendEvent("OnEdit_Begin");
  imeOn_ = 1;
  GetScriptSystemServices().SetInputMethodEnabled(true);
}

void Edit::EndEdit() {
  if (!editing_) return;
  editing_ = 0;
  SendEvent("OnEdit_End");
  // Outside editing the game runs without the input method.
  imeOn_ = 0;
  GetScriptSystemServices().SetInputMethodEnabled(false);
}

void Edit::AppendTyped(const std::string& raw) {
  EditTextChild* text = TextChild();
  if (text == nullptr) return;
  // Must be read before the append, which raises the count. With 5 elements and the caret at 5,
  // one typed letter moves it to 6; a caret at 2 stays at 2.
  const bool atEnd = caret_ >= text->ElementCount();
  text_ += raw;
  text->AppendText(EscapeMarkupText(raw), "");
  // A caret standing after the text stays after it.
  if (atEnd) SetCaret(text->ElementCount());
}

// ---- Hover ----

void Edit::TakeHover() {
  // While editing, the pointer changes nothing: the field neither takes nor loses focus until
  // editing ends.
  if (IsLocked() || editing_ || focused_) return;
  if (FocusKeyHandler* keys = KeyHandler()) keys->SetFocus(this);
  focused_ = 1;
  SendEvent("OnEdit_Focus");
}

void Edit::LoseHover() {
  if (IsLocked() || editing_ || !focused_) return;
  if (FocusKeyHandler* keys = KeyHandler()) keys->ClearFocusIf(this);
  focused_ = 0;
  SendEvent("OnEdit_UnFocus");
}

void Edit::HoverTest() {
  if (!IsControlActive() || !IsVisibleForInput() || IsLocked() || hoverTesting_ || !CanTestHover()) return;
  // Taking or losing hover sends events; the flag makes a HoverTest started from one of their
  // handlers return at once.
  hoverTesting_ = 1;
  if (PathMatches(GetFullPath(), PathAtCursor())) {
    TakeHover();
  } else {
    LoseHover();
  }
  hoverTesting_ = 0;
}

bool Edit::ClickTest(uint32_t message, double x, double y) {
  ScriptHost* owner = Owner();
  if (owner == nullptr || !owner->IsDecideMessage(static_cast<int32_t>(message))) return false;
  if (!IsControlActive() || IsLocked() || !IsVisibleForInput()) return false;
  if (PathMatches(GetFullPath(), PathAt(x, y))) {
    if (EditTextChild* text = TextChild()) {
      Transform2D t;
      GetGlobalTransform(&t);
      SetCaret(text->HitTestElement(x, y, t));
    }
    // A click into a field already being edited restarts it, sending OnEdit_End and then
    // OnEdit_Begin. If it was not being edited, EndEdit does nothing.
    EndEdit();
    BeginEdit();
    return true;
  }
  if (editing_) {
    // The click that ends editing goes no further.
    EndEdit();
    return true;
  }
  return false;
}

// ---- Window messages ----

int32_t Edit::OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case msg::Char: {
      if (editing_ && TextChild() != nullptr) {
        // Only the low byte counts, and only printable ASCII from space to tilde is stored. Other
        // codes except 13 add nothing, but the message still goes on to Control.
        const uint32_t c = static_cast<uint32_t>(wParam) & 0xFF;
        if (c >= 0x20 && c <= 0x7E) {
          AppendTyped(std::string(1, static_cast<char>(c)));
        } else if (c == 13) {
          // Shown, not stored.
          TextChild()->AppendLineBreak();
          // The break is already counted here, hence the - 1: a caret at 5 of 5 elements now sees
          // a count of 6, passes 5 >= 5 and moves to 6.
          if (caret_ >= TextChild()->ElementCount() - 1) SetCaret(TextChild()->ElementCount());
        }
      }
      Control::OnWindowMessage(window, message, wParam, lParam);
      return 0;
    }
    case msg::ImeStartComposition: {
      double x = 0.0, y = 0.0;
      int32_t size = 0;
      if (EditTextChild* text = TextChild()) {
        size = text->GetFontSize();
        if (!text->GetCharPos(caret_, &x, &y)) x = y = 0.0;
      }
      // The caret position is local to the control, so it is converted to global coordinates
      // before it is given to the input method.
      double point[2] = {x, y};
      LocalToGlobal(point, nullptr);
      GetScriptSystemServices().SetInputMethodCaret(static_cast<int32_t>(point[0]), static_cast<int32_t>(point[1]),
                                                    size);
      Control::OnWindowMessage(window, message, wParam, lParam);
      return 0;
    }
    case msg::ImeComposition: {
      if (!editing_) return Control::OnWindowMessage(window, message, wParam, lParam);
      // Without the result flag the composition is still in progress, and nothing is added yet.
      if ((static_cast<uint32_t>(lParam) & platform::kImeResultString) == 0) return 0;
      const std::string& result = platform::GetImeResultString();
      // A result of kMaxImeResult bytes or more is dropped whole, not shortened.
      if (result.size() < kMaxImeResult) AppendTyped(result);
      // Consumed: no character messages follow.
      return -1;
    }
    case msg::MouseMove:
      HoverTest();
      Control::OnWindowMessage(window, message, wParam, lParam);
      return 0;
    case msg::LButtonDown:
    case msg::RButtonDown:
    case msg::MButtonDown:
      // Returns 1 when the click started, restarted or ended editing. Button messages are not
      // passed on to Control here.
      return ClickTest(message, platform::PointX(lParam), platform::PointY(lParam)) ? 1 : 0;
    default:
      Control::OnWindowMessage(window, message, wParam, lParam);
      return 0;
  }
}

// ---- Keyboard ----

void Edit::OnFocusGained() {
  if (focused_) return;
  focused_ = 1;
  SendEvent("OnEdit_Focus");
}

void Edit::OnFocusLost() {
  if (!focused_) return;
  focused_ = 0;
  SendEvent("OnEdit_UnFocus");
}

bool Edit::OnKeyDown(FocusKeyHandler* handler, int32_t key) {
  (void)handler;
  // The arrow keys are claimed only while editing, and then even if there is no text child to move
  // the caret in.
  if (!editing_ || (key != kVkLeft && key != kVkRight)) return false;
  if (EditTextChild* text = TextChild()) {
    SetCaret(key == kVkLeft ? text->PrevVisualIndex(caret_) : text->NextVisualIndex(caret_));
  }
  return true;
}

// Writes defaultText_ and not text_, so what the user has typed is not part of the description.
void Edit::DescribeConstruction(DecorConstruction& out) const {
  // The size comes before the script; the tab settings after construction.
  Decor::DescribeConstruction(out);
  out.arguments.Int("w", width_).Int("h", height_);
  DescribeScript(out);
  out.settings.Flag("tab_stop", HasTabStop()).Int("tab_order", TabOrder()).Text("format", format_)
      .Text("default", defaultText_).Text("group", GetGroupsField());
}

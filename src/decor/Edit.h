#pragma once
// Edit (type id 3017): the text-entry control of the script screens. It
// shows its text through a child "Text" (the text area's DynamicTextDecor,
// made through the registered EditTextChildFactory), takes typed
// characters and input-method results while it is editing, places the
// input method's composition at the caret and moves an optional child
// "Caret" there. A click on the edit starts editing, a click elsewhere ends
// it. Events: "OnEdit_Focus", "OnEdit_UnFocus", "OnEdit_Begin",
// "OnEdit_End".
//
// The stored text keeps the raw bytes the player entered; what goes to the
// text child is escaped first, so that characters with a meaning in the
// mark-up are shown as typed instead of being read as mark-up.

#include <cstdint>
#include <string>

#include "decor/Control.h"

class EditTextChild;

class Edit : public Control {
 public:
  // Input-method results of this many bytes or more are dropped.
  static constexpr size_t kMaxImeResult = 256;

  Edit(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, const Path& script,
       const CommandValue& classCommand);
  // Copies the size, format, default text and the focused and editing
  // flags; the text starts empty.
  Edit(const Edit& other);
  ~Edit() override;

  void SetTab(bool tabStop, uint32_t tabOrder) {
    SetTabStop(tabStop);
    SetTabOrder(tabOrder);
  }
  void SetFormat(const std::string& format) { format_ = format; }
  void SetDefaultText(const std::string& text) { defaultText_ = text; }
  // -1 changes nothing; otherwise the caret stands before that element and
  // the "Caret" child moves to its cell.
  void SetCaret(int32_t index);
  void BeginEdit();
  void EndEdit();
  void HoverTest();
  // The click test of a button-down message; true when consumed.
  bool ClickTest(uint32_t message, double x, double y);

  // ---- Decor. ----
  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  Decor* Clone() const override { return new Edit(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  int32_t GetTypeId() const override { return 3017; }
  // The edit's own width x height box answers hits (its text child answers
  // only where it shows a character): without it an edit with no text
  // could never be hovered or clicked, so it could never begin editing.
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  int32_t OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

  // ---- FocusTarget. ----
  void OnFocusGained() override;
  void OnFocusLost() override;
  bool OnKeyDown(FocusKeyHandler* handler, int32_t key) override;

  // The "Text" child as the text operations (null when missing or of
  // another type).
  EditTextChild* TextChild();
  const std::string& GetText() const { return text_; }
  bool IsEditing() const { return editing_ != 0; }
  bool IsFocused() const { return focused_ != 0; }
  int32_t GetCaret() const { return caret_; }

 private:
  // Appends raw bytes to the stored text and their escaped form to the
  // text child.
  void AppendTyped(const std::string& raw);
  // The input method goes off for the game when an editing edit leaves
  // (no event).
  void StopEditingSilently();
  void SendEvent(const char* event);
  void TakeHover();
  void LoseHover();

  int32_t width_;
  int32_t height_;
  std::string format_;
  std::string defaultText_;
  uint8_t focused_ = 0;
  uint8_t editing_ = 0;
  int32_t caret_ = 0;
  std::string text_;
  uint8_t hoverTesting_ = 0;
  // This edit turned the input method on (a copy of an editing edit did
  // not, and leaves it alone).
  uint8_t imeOn_ = 0;
};

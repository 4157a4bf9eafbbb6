// Edit with a text child of the test's own (the text area registers the
// real one): typed characters and input-method results appended escaped
// while the stored text keeps the raw bytes, line breaks, the 256-byte
// limit, clicks that begin and end editing, the input method on only while
// editing, the caret, hover and keyboard focus.
#include "control_support.h"

#include "decor/Button.h"
#include "decor/Edit.h"
#include "platform/InputMethod.h"
#include "platform/WindowMessages.h"
#include "script/values/BuiltinFunctions.h"

using namespace controltest;
namespace msg = platform::msg;

namespace {

const char kScript[] =
    "class Ed {\r\n"
    "  method OnEdit_Focus() { Trace(text = \"focus\"); }\r\n"
    "  method OnEdit_UnFocus() { Trace(text = \"unfocus\"); }\r\n"
    "  method OnEdit_Begin() { Trace(text = \"begin\"); }\r\n"
    "  method OnEdit_End() { Trace(text = \"end\"); }\r\n"
    "}\r\n"
    "motion Main() { }\r\n";

class EditTest : public ControlTest {
 protected:
  using V = std::vector<std::string>;
  void SetUp() override {
    ControlTest::SetUp();
    WriteScript(kScript);
    services_.inputMethodEnabled = false;
  }
  // At (100, 100), 300 x 40.
  Edit* AddEdit(const std::string& name = "name", const std::string& text = "") {
    auto* e = new Edit(100, 100, 0, 300, 40, Path("Script\\Main.txt"), CommandValue("Ed"));
    e->SetFormat("<s 1>");
    e->SetDefaultText(text);
    e->SetTab(true, 0);
    stage_->Add(name, e);
    stage_->Frame(16);
    return e;
  }
  TestEditText* Text(Edit* e) { return dynamic_cast<TestEditText*>(e->FindChild("Text")); }
  std::vector<std::string> Trace() {
    std::vector<std::string> out;
    for (const std::string& ev : TakeEvents())
      if (ev.rfind("trace:", 0) == 0) out.push_back(ev.substr(6));
    return out;
  }
};

TEST_F(EditTest, SetupBuildsTheTextChildFromTheDefaultText) {
  Edit* e = AddEdit("name", "Ann");
  TestEditText* t = Text(e);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->base, "<s 1>");
  EXPECT_EQ(t->interval, 0);
  EXPECT_EQ(t->markup, "Ann");
  EXPECT_EQ(t->GetHitMode(), kHitRect);
  EXPECT_EQ(e->GetText(), "Ann");
  EXPECT_EQ(e->GetCaret(), 3);
  // Without the text area's factory there is no text child and typing
  // changes nothing.
  RegisterEditTextChildFactory(nullptr);
  Edit* bare = AddEdit("bare");
  EXPECT_EQ(bare->TextChild(), nullptr);
}

// The text child answers hits only where it shows something (the real one
// only on its characters): the edit's own box is what the player points at.
TEST_F(EditTest, TheEditsOwnBoxTakesHoverAndClicks) {
  RegisterEditTextChildFactory(nullptr);
  Edit* e = AddEdit();
  ASSERT_EQ(e->TextChild(), nullptr);
  Trace();
  MoveTo(399, 139);
  EXPECT_TRUE(e->IsFocused());
  EXPECT_EQ(Down(399, 139), 1);
  EXPECT_TRUE(e->IsEditing());
  EXPECT_EQ(Trace(), (V{"focus", "begin"}));
  // Just outside the 300 x 40 box.
  EXPECT_EQ(Down(400, 120), 1);
  EXPECT_FALSE(e->IsEditing());
  EXPECT_EQ(Down(200, 140), 0);
}

TEST_F(EditTest, TypedCharactersAreShownAtOnceAndStoredRaw) {
  Edit* e = AddEdit();
  Trace();
  // Not editing: nothing is taken.
  Char('x');
  EXPECT_TRUE(e->GetText().empty());
  EXPECT_EQ(Down(120, 110), 1);
  EXPECT_TRUE(e->IsEditing());
  EXPECT_TRUE(services_.inputMethodEnabled);
  EXPECT_EQ(Trace(), V{"begin"});
  for (char c : std::string("abc")) Char(c);
  EXPECT_EQ(e->GetText(), "abc");
  EXPECT_EQ(Text(e)->markup, "abc");
  // Backspace and other control characters do nothing; Return shows a
  // break without storing one; bytes above 0x7E are not typed characters.
  Char(8);
  Char(9);
  Char(static_cast<char>(0x82));
  Char(13);
  EXPECT_EQ(e->GetText(), "abc");
  EXPECT_EQ(Text(e)->markup, "abc\n");
}

TEST_F(EditTest, MarkupCharactersAreEscapedForTheTextChild) {
  Edit* e = AddEdit();
  Down(120, 110);
  const std::string typed = ")(<,.&>a";
  for (char c : typed) Char(c);
  EXPECT_EQ(e->GetText(), typed);
  EXPECT_EQ(Text(e)->markup, EscapeMarkupText(typed));
  // The same for an input-method result.
  EXPECT_EQ(Compose("x,y"), -1);
  EXPECT_EQ(e->GetText(), typed + "x,y");
  EXPECT_EQ(Text(e)->markup, EscapeMarkupText(typed) + EscapeMarkupText("x,y"));
  // Every element shows the character as typed.
  std::string shown;
  for (const std::string& el : Text(e)->elements) shown += el;
  EXPECT_EQ(shown, typed + "x,y");
}

TEST_F(EditTest, InputMethodResultsOfTwoHundredFiftySixBytesOrMoreAreDropped) {
  Edit* e = AddEdit();
  Down(120, 110);
  EXPECT_EQ(Compose(std::string(300, 'q')), -1);
  EXPECT_TRUE(e->GetText().empty());
  EXPECT_EQ(Compose(std::string(256, 'q')), -1);
  EXPECT_TRUE(e->GetText().empty());
  EXPECT_EQ(Compose(std::string(255, 'q')), -1);
  EXPECT_EQ(e->GetText().size(), 255u);
  // Double-byte text arrives whole ("日本" in code page 932).
  EXPECT_EQ(Compose("\x93\xFA\x96\x7B"), -1);
  EXPECT_EQ(e->GetText().substr(255), "\x93\xFA\x96\x7B");
  // Without the result flag nothing happens; outside editing nothing is
  // consumed.
  EXPECT_EQ(stage_->SendMessage(msg::ImeComposition, 0, 0), 0);
  Down(600, 500);
  EXPECT_EQ(Compose("zz"), 0);
  EXPECT_EQ(e->GetText().size(), 259u);
}

TEST_F(EditTest, ClicksBeginAndEndEditingAndTheInputMethodFollows) {
  Edit* e = AddEdit("name", "abcdef");
  Trace();
  EXPECT_EQ(Down(125, 110), 1);  // element 2
  EXPECT_EQ(e->GetCaret(), 2);
  EXPECT_EQ(Trace(), V{"begin"});
  EXPECT_EQ(Down(145, 110), 1);  // again: end, then begin
  EXPECT_EQ(e->GetCaret(), 4);
  EXPECT_EQ(Trace(), (V{"end", "begin"}));
  // A click elsewhere ends editing and is consumed.
  EXPECT_EQ(Down(600, 500), 1);
  EXPECT_FALSE(e->IsEditing());
  EXPECT_FALSE(services_.inputMethodEnabled);
  EXPECT_EQ(Trace(), V{"end"});
  EXPECT_EQ(Down(600, 500), 0);
}

TEST_F(EditTest, TeardownWhileEditingTurnsTheInputMethodOff) {
  Edit* e = AddEdit();
  Down(120, 110);
  ASSERT_TRUE(services_.inputMethodEnabled);
  // A copy of the editing edit never turned it on and leaves it alone.
  delete e->Clone();
  EXPECT_TRUE(services_.inputMethodEnabled);
  stage_->Root().RemoveChild(e);
  EXPECT_FALSE(services_.inputMethodEnabled);
}

TEST_F(EditTest, TheCaretMovesWithTheArrowsAndCarriesTheCaretChild) {
  Edit* e = AddEdit("name", "abcd");
  Node* caret = new Node(0, 0, 0);
  e->AttachAt("Caret", caret);
  caret->Setup();
  // Outside editing the arrows are not the edit's.
  keys_.SetFocus(e);
  EXPECT_FALSE(e->OnKeyDown(&keys_, platform::vk::Left));
  Down(135, 110);  // element 3
  double x = 0, y = 0;
  caret->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(x, 30.0);
  EXPECT_TRUE(e->OnKeyDown(&keys_, platform::vk::Left));
  EXPECT_EQ(e->GetCaret(), 2);
  caret->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(x, 20.0);
  EXPECT_TRUE(e->OnKeyDown(&keys_, platform::vk::Right));
  EXPECT_EQ(e->GetCaret(), 3);
  // The composition goes to the caret, mapped to the picture.
  stage_->SendMessage(msg::ImeStartComposition, 0, 0);
  const platform::ImeArea area = platform::GetImeArea();
  EXPECT_EQ(area.x, 130);
  EXPECT_EQ(area.y, 100);
  EXPECT_EQ(area.fontHeight, 24);
  EXPECT_FALSE(e->OnKeyDown(&keys_, platform::vk::Back));
}

TEST_F(EditTest, HoverTakesTheFocusOutsideEditingAndUpAndDownMoveIt) {
  Edit* e = AddEdit();
  Trace();
  MoveTo(120, 110);
  EXPECT_TRUE(e->IsFocused());
  EXPECT_EQ(keys_.GetFocused(), e);
  MoveTo(600, 500);
  EXPECT_FALSE(e->IsFocused());
  EXPECT_EQ(Trace(), (V{"focus", "unfocus"}));
  // While editing the hover stands.
  Down(120, 110);
  MoveTo(600, 500);
  EXPECT_TRUE(e->IsEditing());
  // Down moves the focus to a control below without ending editing.
  auto* b = new Button(100, 300, 0, Path("Script\\Main.txt"), CommandValue(""), true, 1, 0, 0);
  stage_->Add("ok", b);
  keys_.SetFocus(e);
  KeyDown(platform::vk::Down);
  KeyUp(platform::vk::Down);
  EXPECT_EQ(keys_.GetFocused(), b);
  EXPECT_TRUE(e->IsEditing());
}

}  // namespace

// Edit over the real text child (the text area's DynamicTextDecor, as
// RegisterDynamicTextEditChild makes it) on the tests' bitmap font at 24 px
// (half-width characters 12 x 24, solid): typed characters are shown at
// once, as typed, mark-up characters included, while the program runs on;
// Return shows a break only; the input method's long results are dropped.
#include "decor/Edit.h"
#include "decor/Node.h"
#include "decor/control_support.h"
#include "graphics/PixelBuffer.h"
#include "platform/InputMethod.h"
#include "platform/WindowMessages.h"
#include "text/DynamicTextDecor.h"
#include "text/Markup.h"
#include "text/text_support.h"
#include "core/CoreTestUtil.h"

using namespace controltest;
namespace msg = platform::msg;

namespace {

const char kScript[] =
    "class Ed {\r\n"
    "  method OnEdit_Begin() { Trace(text = \"begin\"); }\r\n"
    "}\r\n"
    "motion Main() { }\r\n";

class DynamicTextEditTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // The font's System pack and the script in one game folder.
    const std::string name = "dynamic_text_edit";
    texttest::UseHandFont(name);
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
    dir_ = coretest::ScratchFolderNative(name) + "/";
    WriteScript(kScript);
    // The real text child, over the decor tests' stand-in.
    RegisterDynamicTextEditChild();
    services_.inputMethodEnabled = false;
  }
  // At (100, 100), 300 x 40, white text at 24 px.
  Edit* AddEdit(const std::string& text = "") {
    auto* e = new Edit(100, 100, 0, 300, 40, Path("Script\\Main.txt"), CommandValue("Ed"));
    e->SetFormat("<FONT size=24 color=white>");
    e->SetDefaultText(text);
    stage_->Add("name", e);
    stage_->Frame(16);
    return e;
  }
  DynamicTextDecor* Text(Edit* e) { return dynamic_cast<DynamicTextDecor*>(e->FindChild("Text")); }
  // The characters of the text child, as they are shown.
  std::string Shown(Edit* e) {
    std::string out;
    for (const auto& el : Text(e)->Elements()) {
      if (el->Kind() == kMarkupChar) out += static_cast<const CharElement&>(*el).text;
      if (el->Kind() == kMarkupBreak) out += "\n";
    }
    return out;
  }
  int Count(Edit* e, int32_t kind) {
    int n = 0;
    for (const auto& el : Text(e)->Elements()) n += el->Kind() == kind;
    return n;
  }
  // How many of the first cells of the edit's first line show text (white
  // in the middle of the 12 x 24 cell) in the next frame.
  int LitCells(int cells) {
    stage_->Frame(16);
    PixelBuffer picture;
    stage_->RenderFull(picture);
    int lit = 0;
    for (int i = 0; i < cells; ++i) lit += picture.Row(112)[100 + 12 * i + 6] == 0xFFFFFFFFu;
    return lit;
  }
};

TEST_F(DynamicTextEditTest, TheTextChildShowsTheDefaultText) {
  Edit* e = AddEdit("Ann");
  ASSERT_NE(Text(e), nullptr);
  EXPECT_EQ(Text(e)->GetTypeId(), 3002);
  EXPECT_EQ(Shown(e), "Ann");
  EXPECT_EQ(LitCells(4), 3);
  EXPECT_EQ(e->GetText(), "Ann");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DynamicTextEditTest, TypedLettersAreShownAtOnceAndReturnOnlyBreaksTheLine) {
  Edit* e = AddEdit();
  EXPECT_EQ(Down(120, 110), 1);
  ASSERT_TRUE(e->IsEditing());
  for (char c : std::string("abc")) Char(c);
  EXPECT_EQ(e->GetText(), "abc");
  EXPECT_EQ(Shown(e), "abc");
  EXPECT_EQ(LitCells(4), 3);
  // Backspace does nothing; Return shows a break, the text keeps none.
  Char(8);
  EXPECT_EQ(Shown(e), "abc");
  Char(13);
  EXPECT_EQ(e->GetText(), "abc");
  EXPECT_EQ(Shown(e), "abc\n");
  Char('d');
  EXPECT_EQ(e->GetText(), "abcd");
  EXPECT_EQ(Count(e, kMarkupBreak), 1);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DynamicTextEditTest, MarkupCharactersAreShownAsTypedAndTheProgramRunsOn) {
  Edit* e = AddEdit();
  Down(120, 110);
  const std::string typed = ")(<,.&>";
  for (char c : typed) Char(c);
  EXPECT_EQ(Compose("x,y."), -1);
  EXPECT_EQ(e->GetText(), typed + "x,y.");
  EXPECT_EQ(Shown(e), typed + "x,y.");
  // No pauses from "," and ".": every character is out in the next frame.
  EXPECT_EQ(LitCells(11), 11);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DynamicTextEditTest, TheCaretFollowsClicksAndArrowsOverTheCharacters) {
  Edit* e = AddEdit("abcd");
  Node* caret = new Node(0, 0, 0);
  e->AttachAt("Caret", caret);
  caret->Setup();
  double x = -1, y = -1;
  // A click on "c" (the third 12-pixel cell) puts the caret before it.
  EXPECT_EQ(Down(130, 110), 1);
  caret->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(x, 24.0);
  EXPECT_TRUE(e->OnKeyDown(&keys_, platform::vk::Left));
  caret->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(x, 12.0);
  EXPECT_TRUE(e->OnKeyDown(&keys_, platform::vk::Right));
  caret->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(x, 24.0);
  // The composition window goes to the caret at the style's font size.
  stage_->SendMessage(msg::ImeStartComposition, 0, 0);
  const platform::ImeArea area = platform::GetImeArea();
  EXPECT_EQ(area.x, 124);
  EXPECT_EQ(area.y, 100);
  EXPECT_EQ(area.fontHeight, 24);
}

TEST_F(DynamicTextEditTest, LongInputMethodResultsAreDropped) {
  Edit* e = AddEdit();
  Down(120, 110);
  EXPECT_EQ(Compose(std::string(300, 'q')), -1);
  EXPECT_EQ(Shown(e), "");
  EXPECT_EQ(Compose(std::string(255, 'q')), -1);
  EXPECT_EQ(e->GetText().size(), 255u);
  EXPECT_EQ(Shown(e), std::string(255, 'q'));
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace

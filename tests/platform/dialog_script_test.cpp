// The headless dialog played from a script file (SORVANE_DIALOG_SCRIPT):
// what the model receives, what "list" writes, and lines that cannot be
// played.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Dialog.h"
#include "platform/TextCodec.h"

using namespace platform;

namespace {

// Two pages and the dialog's own OK, Cancel and tab control. Both pages
// have a control 7 (the ids of pages repeat in real sheets). Events are
// recorded as "<page> <id> <event> <value> <text>"; the model keeps the
// state as the settings framework does.
class TwoPages : public DialogModel {
 public:
  TwoPages() {
    frame_.controls = {Control(1, ControlKind::Button, "OK"), Control(2, ControlKind::Button, "Cancel"),
                       Control(50, ControlKind::Tab, "")};
    // The model hands out CP932 text while the literals here are UTF-8. Plain ASCII strings are
    // the same in both and need no conversion.
    pages_[0].title = Utf8ToCp932("基本");
    pages_[0].controls = {Control(0, ControlKind::Label, Utf8ToCp932("遥")), Control(7, ControlKind::Slider, ""),
                          Control(8, ControlKind::CheckBox, "On"), Control(9, ControlKind::Combo, "")};
    // Differs from the 65 that the scripts set, so the list output shows whether the slider really
    // moved.
    pages_[0].controls[1].pos = 40;
    // Two entries make 0 and 1 the valid selections; the script line "combo 9 2" relies on 2 being
    // out of range.
    pages_[0].controls[3].items = {{"a", 1}, {"b", 2}};
    pages_[0].controls[3].selected = 0;
    pages_[1].title = "Two";
    pages_[1].controls = {Control(7, ControlKind::Edit, "x"), Control(11, ControlKind::Label, "line\r\nnext")};
    pages_[1].controls[1].enabled = false;
  }
  std::string Title() override { return Utf8ToCp932("設定"); }
  int Width() override { return 300; }
  int Height() override { return 200; }
  DialogPage& Frame() override { return frame_; }
  size_t PageCount() override { return 2; }
  DialogPage& Page(size_t index) override { return pages_[index]; }
  int CurrentPage() override { return current_; }
  void Initialize() override { initialized = true; }
  // The result decides whether the dialog goes on: 0 keeps it open, anything else ends it and
  // becomes the result of RunModalDialog, with 1 for OK and 2 for Cancel or close. Page -1 stands
  // for the controls of Frame.
  int OnEvent(int page, uint32_t id, DialogEvent event, int value, const std::string& text) override {
    // Recorded before anything is changed, and converted back to UTF-8 so that expectations can be
    // written as plain literals. An empty text leaves a blank at the end of the entry.
    events.push_back(std::to_string(page) + " " + std::to_string(id) + " " + std::to_string(static_cast<int>(event)) +
                     " " + std::to_string(value) + " " + Cp932ToUtf8(text));
    // CurrentPage answers from this member, so a page switch counts only once this event has been
    // handled.
    if (page < 0 && event == DialogEvent::PageSelected) current_ = value;
    if (page < 0 && event == DialogEvent::Clicked) return id == 1 ? 1 : id == 2 ? 2 : 0;
    if (page < 0 && event == DialogEvent::Close) return 2;
    if (page >= 0) {
      // The lookup stays within the event's page, since id 7 is a slider on page 0 and an edit on
      // page 1.
      DialogControl* c = pages_[page].Find(id);
      if (event == DialogEvent::SliderMoved) c->pos = value;
      if (event == DialogEvent::Clicked) c->checked = !c->checked;
      if (event == DialogEvent::ComboSelected) c->selected = value;
      if (event == DialogEvent::EditChanged) c->text = text;
    }
    return 0;
  }
  std::vector<std::string> events;
  bool initialized = false;

 private:
  static DialogControl Control(uint32_t id, ControlKind kind, const std::string& text) {
    DialogControl c;
    c.id = id;
    c.kind = kind;
    c.text = text;
    return c;
  }
  DialogPage frame_;
  DialogPage pages_[2];
  int current_ = 0;
};

class DialogScript : public ::testing::Test {
 protected:
  // The process id keeps test programs that run at the same time from sharing files. An old log is
  // removed first, because Log would return its lines as if this test had written them.
  void SetUp() override {
    const std::string base = std::string("/tmp/dialog_script_") + std::to_string(getpid());
    script_ = base + ".txt";
    log_ = base + ".log";
    std::remove(log_.c_str());
    setenv("SORVANE_DIALOG_LOG", log_.c_str(), 1);
  }
  // Environment variables belong to the whole process and would otherwise reach later tests.
  void TearDown() override {
    unsetenv("SORVANE_DIALOG_LOG");
    unsetenv("SORVANE_DIALOG_SCRIPT");
    std::remove(script_.c_str());
    std::remove(log_.c_str());
  }
  int Play(const std::string& lines) {
    // The stream is a temporary that is closed at the end of this statement, so the script is
    // completely written before the dialog reads it.
    std::ofstream(script_, std::ios::binary) << lines;
    setenv("SORVANE_DIALOG_SCRIPT", script_.c_str(), 1);
    return RunModalDialog(model);
  }
  // If no log was written the stream fails to open and the result is an empty string.
  std::string Log() const {
    std::ifstream in(log_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  TwoPages model;
  std::string script_, log_;
};

}  // namespace

TEST_F(DialogScript, WithoutAScriptTheDialogIsCancelled) {
  unsetenv("SORVANE_DIALOG_SCRIPT");
  EXPECT_EQ(RunModalDialog(model), 2);
  EXPECT_TRUE(model.initialized);
  // The cancel comes from the player itself: the model is initialised, but no click on Cancel is
  // sent to it.
  EXPECT_TRUE(model.events.empty());
}

TEST_F(DialogScript, ActionsReachTheModelOnThePageShown) {
  // The script also holds a comment, a blank line and a CRLF ending. None of these may produce an
  // event, and the carriage return must not spoil the number 65.
  EXPECT_EQ(Play("# the first page\n"
                 "slider 7 65\r\n"
                 "click 8\n"
                 "\n"
                 "combo 9 1\n"
                 "page 1\n"
                 "edit 7 新しい 名前\n"
                 "click 1\n"
                 "click 2\n"),
            1);
  EXPECT_TRUE(model.initialized);
  // The edit text contains a blank, so everything after the id has to arrive as one text. Events
  // of the tab and of OK carry page -1 because they belong to the frame.
  const std::vector<std::string> expected = {
      "0 7 4 65 ",         // SliderMoved on page 0's slider 7
      "0 8 0 0 ",          // Clicked
      "0 9 5 1 ",          // ComboSelected
      "-1 50 6 1 ",        // PageSelected on the tab control
      "1 7 1 0 新しい 名前",  // EditChanged on page 1's edit 7, as CP932
      "-1 1 0 0 ",         // OK ends the dialog: the line after it is not played
  };
  EXPECT_EQ(model.events, expected);
}

TEST_F(DialogScript, CloseEndsWithTheModelsAnswerAndTheEndOfTheScriptCancels) {
  EXPECT_EQ(Play("close\n"), 2);
  // Closing is reported on the frame with id 0, and the 2 returned is the model's own answer.
  EXPECT_EQ(model.events, std::vector<std::string>{"-1 0 7 0 "});
  model.events.clear();
  // Running out of lines gives 2 as well, but without a Close event: only the slider's event is
  // recorded.
  EXPECT_EQ(Play("slider 7 3\n"), 2);
  EXPECT_EQ(model.events, std::vector<std::string>{"0 7 4 3 "});
}

TEST_F(DialogScript, ListWritesEveryControlWithItsState) {
  // The list shows 65 and not the initial 40, so it reports the state after the lines before it.
  // Both pages are written although only page 0 is shown, and the line break in the last label is
  // escaped to keep one control on one line.
  EXPECT_EQ(Play("slider 7 65\nlist\n"), 2);
  EXPECT_EQ(Log(),
            "dialog \"設定\"\n"
            "-1 1 button enabled=1 \"OK\"\n"
            "-1 2 button enabled=1 \"Cancel\"\n"
            "-1 50 tab enabled=1 \"\"\n"
            "page 0 \"基本\"\n"
            "0 0 label enabled=1 \"遥\"\n"
            "0 7 slider enabled=1 pos=65 0..100 \"\"\n"
            "0 8 check enabled=1 checked=0 \"On\"\n"
            "0 9 combo enabled=1 selected=0 \"\"\n"
            "page 1 \"Two\"\n"
            "1 7 edit enabled=1 \"x\"\n"
            "1 11 label enabled=0 \"line\\nnext\"\n");
}

TEST_F(DialogScript, ALineThatCannotBePlayedEndsTheDialogAndIsNamed) {
  // The reasons name the kind of control that was found, so the id is looked up before the action
  // is judged: "press 1" reaches the frame's OK and is refused as an action of a button. "page 2"
  // fails because the pages are 0 and 1.
  struct Case {
    const char* line;
    const char* why;
  } cases[] = {
      {"click 77", "no such control on the page shown"},
      {"click 7", "not an action of that slider"},
      {"slider 8 5", "not an action of that check"},
      {"combo 9 2", "not an action of that combo"},
      {"slider 7 x", "not an action of that slider"},
      {"page 2", "no such page"},
      {"click", "a control id is needed"},
      {"press 1", "not an action of that button"},
  };
  for (const Case& c : cases) {
    model.events.clear();
    std::remove(log_.c_str());
    // The list puts the bad line second, which the error must name, and fills the log before the
    // error. The final click on OK would return 1 if playing went on, so a result of 2 shows that
    // it stopped.
    EXPECT_EQ(Play(std::string("list\n") + c.line + "\nclick 1\n"), 2) << c.line;
    const std::string log = Log();
    const std::string error = std::string("error line 2 \"") + c.line + "\": " + c.why + "\n";
    // Checked first because the subtraction below is unsigned: a log shorter than the error would
    // wrap to a huge start and make substr throw.
    ASSERT_GE(log.size(), error.size()) << c.line;
    EXPECT_EQ(log.substr(log.size() - error.size()), error) << log;
    EXPECT_TRUE(model.events.empty()) << c.line;  // OK was not pressed
  }
  unsetenv("SORVANE_DIALOG_SCRIPT");
  // Unlike a script that is not set at all, one that cannot be opened is logged. The error has no
  // line number since no line was read.
  setenv("SORVANE_DIALOG_SCRIPT", (script_ + ".missing").c_str(), 1);
  std::remove(log_.c_str());
  EXPECT_EQ(RunModalDialog(model), 2);
  EXPECT_EQ(Log(), "error cannot be read\n");
}

#pragma once
// Modal dialogs (the settings sheet with its tab pages, the text view). The
// engine describes a dialog as a model: its controls, each with its numeric
// id and its state; the back-end builds the widgets from the model (the Qt
// one names each widget after its id), reports what the user did as events
// and shows the state the model then holds. Texts are CP932.
//
// Headless, a dialog is run by the driver a test installs: it receives the
// model after initialisation and plays the user (clicks, typing, choosing
// a page) through the same events.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class ControlKind { Label, GroupBox, Button, CheckBox, Edit, SpinButtons, Slider, Combo, TextView, Tab };

struct DialogControl {
  uint32_t id = 0;  // 0: a static control without an id
  ControlKind kind = ControlKind::Label;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;  // pixels, in the page
  bool enabled = true;
  bool checked = false;
  int limit = 0;  // an edit's character limit, 0: none
  // Sliders: range, position, line and page steps, tick marks.
  int min = 0, max = 100, pos = 0, line = 1, page = 10;
  std::vector<int> ticks;
  // Combo boxes: (text, data) items and the selected index (-1: none).
  std::vector<std::pair<std::string, int32_t>> items;
  int selected = -1;
  bool monospace = false;  // text views
};

struct DialogPage {
  uint16_t templateId = 0;
  std::string title;  // the tab's text
  std::vector<DialogControl> controls;
  DialogControl* Find(uint32_t id);
};

// What the user did.
enum class DialogEvent {
  Clicked,        // a button or a check box (a check box has toggled its state)
  EditChanged,    // an edit's text changed (the new text)
  SpinUp,         // the up arrow of spin buttons
  SpinDown,       // the down arrow
  SliderMoved,    // a slider's new position (value)
  ComboSelected,  // a combo box's new selection (value: index)
  PageSelected,   // the tab control shows another page (value: index)
  Close,          // the window's close command
  SystemCommand,  // an entry of the dialog's system menu (id: the entry's)
};

// An entry the program adds to a dialog's system menu.
struct DialogMenuItem {
  uint32_t id = 0;
  std::string text;  // with its "&" mnemonic
};

class DialogModel {
 public:
  virtual ~DialogModel() = default;
  virtual std::string Title() = 0;
  virtual int Width() = 0;
  virtual int Height() = 0;
  // Controls of the dialog itself (buttons, the tab control's place).
  virtual DialogPage& Frame() = 0;
  virtual size_t PageCount() = 0;
  virtual DialogPage& Page(size_t index) = 0;
  // The page shown first.
  virtual int CurrentPage() = 0;
  // Once, before the widgets are made from the model.
  virtual void Initialize() = 0;
  // Entries added to the dialog's system menu. Window managers take no
  // entries in the window's own menu, so the Qt back-end offers them in the
  // dialog's context menu (actions named after their ids); a model that
  // wants a button for one adds it to Frame() itself.
  virtual std::vector<DialogMenuItem> SystemMenu() { return {}; }
  // An event on control `id` of page `page` (-1: the dialog's own
  // controls). Non-zero: the dialog ends with that result.
  virtual int OnEvent(int page, uint32_t id, DialogEvent event, int value, const std::string& text) = 0;
};

// Runs a model modally: its result, or -1 when no dialog could be made.
int RunModalDialog(DialogModel& model);

using DialogBackend = std::function<int(DialogModel&)>;
void SetDialogBackend(DialogBackend backend);  // the toolkit back-end's
// Headless: the driver that plays the user; without one a dialog is played
// from the file SORVANE_DIALOG_SCRIPT names when that is set (see
// RunDialogScript), else it ends at once with 2 (Cancel) after its
// initialisation.
void SetHeadlessDialogDriver(DialogBackend driver);

// Plays the user of a headless dialog from a script, one action a line
// (UTF-8; blank lines and lines from "#" are skipped):
//   list               every control of the dialog and of its pages to the log
//   page <index>       the tab control shows that page
//   click <id>         a button or check box
//   slider <id> <pos>  a slider moved to pos
//   combo <id> <index> a combo box's item chosen
//   edit <id> <text>   an edit's new text
//   close              the window's close command
// Controls are looked up on the page shown, then among the dialog's own.
// The dialog's result when an action ends it, else 2 after the last line.
// A line that cannot be played is written to the log and to standard error,
// and the dialog ends with 2. The log is the file SORVANE_DIALOG_LOG names
// (appended to, UTF-8), standard output without it. Lines of "list":
//   dialog "<title>"
//   page <index> "<title>"       before the controls of each page
//   <page> <id> <kind> enabled=<0|1> [checked=<0|1>] [pos=<pos> <min>..<max>]
//       [selected=<index>] "<text>"
// with <page> -1 for the dialog's own controls and <kind> one of label,
// group, button, check, edit, spin, slider, combo, text, tab.
int RunDialogScript(DialogModel& model, const std::string& script);

}  // namespace platform

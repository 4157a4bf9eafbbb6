/*
 * Runs a modal sheet of settings pages over a working copy of the settings, and builds the
 * engine's own system page. Run copies the live configuration into system_, has the subclass add
 * the pages and starts the platform's modal dialog. Input then arrives in OnEvent, which updates
 * the control model, passes a message to the page's onCommand and reloads the page when that
 * returns true. Pages edit system_ directly and nothing here copies it back, so a cancelled sheet
 * leaves the live configuration alone and the caller of Run takes the result from System(). The
 * Dialog functions find controls by id and do nothing, or return a fallback, when the page has no
 * such control.
 */
#include "app/settings/SettingsDialog.h"

#include <algorithm>
#include <cstdarg>

#include "core/String.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

using platform::ControlKind;
using platform::DialogControl;
using platform::DialogEvent;

namespace {

// Lives as long as the program and is shared by the sheets that keep the base CurrentPageSlot, so
// the index may come from a sheet with more pages than the present one.
int32_t g_currentPage = 0;

// Ids of the frame's controls. The first two equal the results OnEvent returns for them, 1 and 2.
enum : uint32_t { kOk = 1, kCancel = 2, kDefaults = 3, kTab = 1076 };

const auto& Control = Dialog::MakeControl;

}  // namespace

// ---------------------------------------------------------------------------
// Control operations

namespace Dialog {

DialogControl MakeControl(uint32_t id, ControlKind kind, const std::string& text, int x, int y, int width,
                          int height) {
  DialogControl c;
  c.id = id;
  c.kind = kind;
  c.text = text;
  c.x = x;
  c.y = y;
  c.width = width;
  c.height = height;
  return c;
}

// Sets the range before anything moves the slider: SetSliderPos and OnEvent clamp to the min and
// max stored here. min must not exceed max, as std::clamp requires.
void InitSlider(DialogPage& page, uint32_t id, int min, int max, int line, int pageSize, int tickStep) {
  DialogControl* c = page.Find(id);
  if (!c) return;
  c->min = min;
  c->max = max;
  c->line = line;
  c->page = pageSize;
  // The old position may lie outside the new range, so it is pulled in: 80 with a new range of 0
  // to 50 becomes 50.
  c->pos = std::clamp(c->pos, min, max);
  c->ticks.clear();
  c->ticks.push_back(min);
  // The two ends get their ticks separately, so the loop adds just the multiples between them. For
  // 0 to 100 with a step of 10, k runs from 1 to 9 and gives 10 to 90. A step of 0 or less leaves
  // the end ticks alone and avoids a division by zero.
  if (tickStep > 0)
    for (int k = min / tickStep + 1; k < max / tickStep; ++k) c->ticks.push_back(k * tickStep);
  c->ticks.push_back(max);
}

void SetSliderPos(DialogPage& page, uint32_t id, int pos) {
  if (DialogControl* c = page.Find(id)) c->pos = std::clamp(pos, c->min, c->max);
}

int GetSliderPos(DialogPage& page, uint32_t id) {
  DialogControl* c = page.Find(id);
  return c ? c->pos : 0;
}

void SetCheck(DialogPage& page, uint32_t id, bool on) {
  if (DialogControl* c = page.Find(id))
    if (c->checked != on) c->checked = on;
}

bool GetCheck(DialogPage& page, uint32_t id) {
  DialogControl* c = page.Find(id);
  return c && c->checked;
}

// Formats into a fixed buffer, so the control gets at most 511 bytes of text. The last byte is set
// to zero after formatting, so the comparison and the assignment that follow always find an end.
void SetItemTextF(DialogPage& page, uint32_t id, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  platform::FormatV(buffer, sizeof buffer, format, args);
  va_end(args);
  buffer[511] = '\0';
  if (DialogControl* c = page.Find(id))
    if (c->text != buffer) c->text = buffer;
}

std::string GetItemText(DialogPage& page, uint32_t id) {
  DialogControl* c = page.Find(id);
  return c ? c->text : std::string();
}

void EnableItem(DialogPage& page, uint32_t id, bool enabled) {
  if (DialogControl* c = page.Find(id)) c->enabled = enabled;
}

void LimitText(DialogPage& page, uint32_t id, int limit) {
  if (DialogControl* c = page.Find(id)) c->limit = limit;
}

void AddComboItem(DialogPage& page, uint32_t id, const std::string& text, int32_t value) {
  if (DialogControl* c = page.Find(id)) c->items.emplace_back(text, value);
}

// Leaves the selection alone when the selected item already has this value, which matters when two
// items share one. With data 1, 2, 2 and the third item selected, asking for 2 keeps the third;
// from the first item the search stops at the second. A value no item has changes nothing.
void SelectComboByData(DialogPage& page, uint32_t id, int32_t value) {
  DialogControl* c = page.Find(id);
  if (!c) return;
  if (c->selected >= 0 && c->selected < static_cast<int>(c->items.size()) && c->items[c->selected].second == value)
    return;
  for (size_t i = 0; i < c->items.size(); ++i)
    if (c->items[i].second == value) {
      c->selected = static_cast<int>(i);
      return;
    }
}

int32_t GetComboData(DialogPage& page, uint32_t id) {
  DialogControl* c = page.Find(id);
  // The index is tested at both ends because OnEvent stores the dialog's selection without
  // checking it against the items.
  if (!c || c->selected < 0 || c->selected >= static_cast<int>(c->items.size())) return -1;
  return c->items[c->selected].second;
}

bool EditNumber(DialogPage& page, uint32_t id, uint32_t& number) {
  DialogControl* c = page.Find(id);
  if (!c) return false;
  return ParseUnsignedStrict(c->text.substr(0, 255), number);
}

void ReadEditNumber(DialogPage& page, uint32_t id, int32_t& value, int32_t min, int32_t max) {
  uint32_t n = 0;
  if (!EditNumber(page, id, n)) return;
  // The clamp is done in 64 bits because n can exceed the int32_t range. With limits 0 and 100,
  // 4000000000 gives 100; narrowed to 32 bits first it would be negative and give 0.
  value = static_cast<int32_t>(std::clamp<int64_t>(n, min, max));
}

}  // namespace Dialog

// ---------------------------------------------------------------------------
// The sheet

SettingsDialog::SettingsDialog() {
  // The pages (about 520 x 493 inside the tab control) are as high as the
  // controls page needs for its 29 rows of combo boxes at the height the
  // toolkit draws them, and as wide as two columns of the longest check box
  // texts.
  frame_.controls.push_back(Control(kTab, ControlKind::Tab, "", 8, 8, 524, 520));
  // The buttons sit below the tab control, whose right edge is at 532, and the last button ends
  // there too (428 + 104). OnEvent tells them apart by id when it is called with a negative page.
  frame_.controls.push_back(Control(kDefaults, ControlKind::Button, "初期設定に戻す", 8, 538, 130, 28));
  frame_.controls.push_back(Control(kOk, ControlKind::Button, "適用", 314, 538, 104, 28));
  frame_.controls.push_back(Control(kCancel, ControlKind::Button, "キャンセル", 428, 538, 104, 28));
}

SettingsDialog::~SettingsDialog() = default;

int32_t* SettingsDialog::CurrentPageSlot() { return &g_currentPage; }

// The stored index may not fit this sheet, so it is checked on each call: a stored 3 on a sheet
// with one page shows page 0. The slot itself is not corrected here.
int SettingsDialog::CurrentPage() {
  const int i = *CurrentPageSlot();
  return i >= 0 && i < static_cast<int>(pages_.size()) ? i : 0;
}

// The working copy is filled before AddPages, so a subclass can already read System() while it
// builds its pages. The pages are made anew for each run and dropped after it, while system_ keeps
// the edited values for the caller.
int32_t SettingsDialog::Run(SystemConfig& config) {
  config.CopyToDialog(system_);
  pages_.clear();
  AddPages();
  const int r = platform::RunModalDialog(*this);
  if (r == -1)
    platform::ShowBox("エラー", "設定ダイアログの生成に失敗しました", platform::BoxButtons::Ok,
                      platform::BoxIcon::Error);
  pages_.clear();
  return r;
}

// Every page is set up before any page is loaded. Loading relies on that: SetSliderPos clamps to
// the range InitSlider sets, and SelectComboByData finds only items that were added already.
void SettingsDialog::Initialize() {
  for (auto& p : pages_)
    if (p->onInit) p->onInit(*this, p->page);
  for (auto& p : pages_)
    if (p->onLoad) p->onLoad(*this, p->page);
  ShowPage(CurrentPage());
}

void SettingsDialog::ShowPage(int index) { *CurrentPageSlot() = index; }

// Resets the working copy alone, so cancelling afterwards still discards the defaults. The screen
// mode pair is saved first and put back after ResetToDefaults, so it survives whatever the
// subclass does to the block there. The pages are then reloaded, since their controls still show
// the old values.
void SettingsDialog::RestoreDefaults() {
  const int32_t mode = system_.ScreenMode, full = system_.FullMode;
  system_ = SystemConfigBlock();  // every default, the processor switches on
  ResetToDefaults();
  system_.ScreenMode = mode;
  system_.FullMode = full;
  for (auto& p : pages_)
    if (p->onLoad) p->onLoad(*this, p->page);
}

// A negative page means the frame; otherwise page is an index into pages_. The result 0 keeps the
// sheet open, 1 accepts and 2 cancels.
int SettingsDialog::OnEvent(int page, uint32_t id, DialogEvent event, int value, const std::string& text) {
  using namespace dialog_msg;
  if (page < 0) {
    if (event == DialogEvent::PageSelected) {
      // An index outside the pages is ignored, so the slot keeps the last good one.
      if (value >= 0 && value < static_cast<int>(pages_.size())) ShowPage(value);
      return 0;
    }
    if (event == DialogEvent::Close) return 2;
    if (event == DialogEvent::SystemCommand) {
      OnSystemCommand(id);
      return 0;
    }
    if (event != DialogEvent::Clicked) return 0;
    switch (id) {
      case kOk:
        // All checks run before the first store. A refusal by a later page therefore leaves no
        // earlier page stored, and the first refusal ends the loop, so the player sees one message
        // at a time.
        for (auto& p : pages_)
          if (p->onCheck && !p->onCheck(*this, p->page)) return 0;
        for (auto& p : pages_)
          if (p->onStore) p->onStore(*this, p->page);
        return 1;
      case kCancel: return 2;
      case kDefaults: RestoreDefaults(); return 0;
      default:
        // A button of the frame that stands for a system-menu entry.
        for (const platform::DialogMenuItem& item : systemMenu_)
          if (item.id == id) OnSystemCommand(id);
        return 0;
    }
  }
  if (page >= static_cast<int>(pages_.size())) return 0;
  SettingsPage& p = *pages_[page];
  DialogControl* c = p.page.Find(id);
  // A disabled control takes no input here, even if the dialog still reports an event for it. This
  // is what keeps the size edits fixed while the window size is locked.
  if (!c || !c->enabled) return 0;
  uint32_t message = Command;
  platform::WParam wParam = 0;
  switch (event) {
    case DialogEvent::Clicked:
      // The control model changes first, so onCommand already sees the new state of the control it
      // is told about.
      if (c->kind == ControlKind::CheckBox) c->checked = !c->checked;
      wParam = platform::MakeWParam(id, kClicked);
      break;
    case DialogEvent::EditChanged:
      // The limit counts bytes of the string, not characters; 0 or less means no limit.
      c->text = c->limit > 0 && static_cast<int>(text.size()) > c->limit ? text.substr(0, c->limit) : text;
      wParam = platform::MakeWParam(id, kEditChange);
      break;
    case DialogEvent::ComboSelected:
      c->selected = value;
      wParam = platform::MakeWParam(id, kSelChange);
      break;
    case DialogEvent::SliderMoved:
      // The position is clamped before it is packed into the message, so the page receives the
      // same number the control holds.
      c->pos = std::clamp(value, c->min, c->max);
      message = HScroll;
      wParam = platform::MakeWParam(kThumbPosition, static_cast<uint32_t>(c->pos));
      break;
    case DialogEvent::SpinUp:
    case DialogEvent::SpinDown:
      message = VScroll;
      wParam = event == DialogEvent::SpinUp ? kLineUp : kLineDown;
      break;
    default: return 0;
  }
  // A true result from onCommand means the settings changed or the control must be put back, and
  // the page is loaded again from them. On false the controls stay as the player left them, which
  // half-typed numbers need.
  if (p.onCommand && p.onCommand(*this, p.page, message, wParam, static_cast<platform::LParam>(id)) && p.onLoad)
    p.onLoad(*this, p.page);
  return 0;
}

// ---------------------------------------------------------------------------
// The system page

namespace {

// Ties a check box to the setting it edits through a member pointer, so loading and clicking need
// no code per box.
struct CheckField {
  uint32_t id;
  const char* text;
  bool SystemConfigBlock::*field;
  bool inverted;  // checked = off
};

// The order here does not decide the layout; the id lists in MakeSystemPage do. An id added here
// needs a control there as well, because the captions are filled in through Find without a null
// test.
const CheckField kChecks[] = {
    {1003, "SSE拡張命令を使用する", &SystemConfigBlock::IsUseSSE, false},
    {1004, "MMX拡張命令を使用する", &SystemConfigBlock::IsUseMMX, false},
    {1005, "部品の非同期生成機能を使用する", &SystemConfigBlock::IsReadyable, false},
    {1006, "ウィンドウを閉じる時に終了確認を行う", &SystemConfigBlock::IsValidExitDialog, false},
    {1007, "音楽と演出の同期機能を使用する", &SystemConfigBlock::IsSyncable, false},
    {1008, "自動的にサスペンドが行われないようにする", &SystemConfigBlock::IsCancelSleep, false},
    {1009, "自動的にモニターの電源が落ちないようにする", &SystemConfigBlock::IsCancelMonitorOff, false},
    {1010, "自動的にスクリーンセーバーが起動しないようにする", &SystemConfigBlock::IsCancelScreenSave, false},
    {1011, "非アクティブ時にサウンドをミュートする", &SystemConfigBlock::IsAutoMute, false},
    {1012, "非アクティブ時にシステムを一時停止する", &SystemConfigBlock::IsAutoPause, false},
    {1013, "起動時にシステム診断を行う", &SystemConfigBlock::IsDiagnosis, false},
    {1014, "ノイズ対策処理を行う", &SystemConfigBlock::IsNoiseCut, false},
    {1015, "サウンドを無効にする\n(ゲームの再起動が必要)", &SystemConfigBlock::IsUseSound, true},
    {1016, "ウィンドウサイズを固定する", &SystemConfigBlock::IsLockWindowSize, false},
};

enum : uint32_t { kWidthEdit = 1289, kWidthSpin = 1290, kHeightEdit = 1226, kHeightSpin = 1224 };

// The two size edits: each field, its smallest value and how a refusal
// names it.
struct SizeEdit {
  uint32_t edit, spin;
  int32_t SystemConfigBlock::*field;
  int32_t min;
  const char* name;
};
const SizeEdit kSizeEdits[] = {
    {kWidthEdit, kWidthSpin, &SystemConfigBlock::Width, kMinClientWidth, "横幅"},
    {kHeightEdit, kHeightSpin, &SystemConfigBlock::Height, kMinClientHeight, "縦幅"},
};
constexpr int32_t kMaxSize = 9999;  // four digits

// Whether the edit shows its field's number: what the player typed there
// was taken, or nothing was typed.
bool ShowsField(SettingsDialog& d, DialogPage& page, const SizeEdit& e) {
  uint32_t n = 0;
  return Dialog::EditNumber(page, e.edit, n) && static_cast<int64_t>(n) == static_cast<int64_t>(d.System().*e.field);
}

void LoadSystemPage(SettingsDialog& d, DialogPage& page) {
  SystemConfigBlock& s = d.System();
  // Comparing with inverted flips the meaning where needed: for box 1015, IsUseSound true against
  // inverted true gives false, so the box is clear while sound is on.
  for (const CheckField& f : kChecks) Dialog::SetCheck(page, f.id, (s.*f.field) != f.inverted);
  Dialog::SetItemTextF(page, kWidthEdit, "%d", s.Width);
  Dialog::SetItemTextF(page, kHeightEdit, "%d", s.Height);
  // The edits and their spin buttons follow the lock box, whose click reloads the page and so
  // switches them at once.
  const bool sizeFree = !s.IsLockWindowSize;
  for (uint32_t id : {kWidthEdit, kHeightEdit, kWidthSpin, kHeightSpin}) Dialog::EnableItem(page, id, sizeFree);
}

// Applies one message to the working copy. The result tells OnEvent whether to load the page
// again, so each return below also decides whether the player's text stays in the edit.
bool SystemPageCommand(SettingsDialog& d, DialogPage& page, uint32_t message, platform::WParam wParam,
                       platform::LParam lParam) {
  using namespace dialog_msg;
  SystemConfigBlock& s = d.System();
  if (message == Command) {
    const uint32_t id = platform::LowWord(wParam), code = platform::HighWord(wParam);
    for (const CheckField& f : kChecks)
      if (f.id == id && code == kClicked) {
        // Flips the setting rather than copying the box's state, so inverted boxes need no special
        // case. The reload that follows sets the box from the field, which keeps the two in step.
        s.*f.field = !(s.*f.field);
        return true;
      }
    for (const SizeEdit& e : kSizeEdits) {
      if (code != kEditChange || id != e.edit) continue;
      // A whole number from the picture's size to 9999 is the new size. A
      // smaller number, or no text, is a number still being typed: it
      // stays in the edit, the size keeps its value, and the button of id
      // 1 refuses it if it is left so. Any other character is refused at
      // once: the edit shows the size again.
      uint32_t n = 0;
      const std::string text = Dialog::GetItemText(page, id);
      if (!Dialog::EditNumber(page, id, n)) {
        // Decides what a failed parse means. An empty edit, or digits such as "0800" that the
        // strict parse refuses for the leading zero, may stay; "8a" asks for a reload, which puts
        // the old size back.
        const bool typing = text.empty() || (text.find_first_not_of("0123456789") == std::string::npos);
        return !typing;
      }
      if (n < static_cast<uint32_t>(e.min) || n > static_cast<uint32_t>(kMaxSize)) return false;
      s.*e.field = static_cast<int32_t>(n);
      return true;
    }
    return false;
  }
  for (const SizeEdit& e : kSizeEdits) {
    if (message != VScroll || lParam != e.spin) continue;
    // A step never takes a size below the picture's; one that is below it
    // already (a small screen's) may grow.
    int32_t& v = s.*e.field;
    if (wParam == kLineUp && v - 1 >= e.min) v = v - 1;
    // Stops at the largest size: from 9999 the sum is 10000 and the minimum brings it back to
    // 9999.
    if (wParam == kLineDown) v = std::min(v + 1, kMaxSize);
    // Loads the page itself to show the new size, so false is returned to spare OnEvent a second
    // load.
    LoadSystemPage(d, page);
    return false;
  }
  return false;
}

}  // namespace

// Builds the page with its controls and callbacks but without values; those come when Initialize
// runs onLoad.
std::unique_ptr<SettingsPage> MakeSystemPage() {
  auto p = std::make_unique<SettingsPage>();
  p->templateId = 241;
  p->title = "システム設定";
  p->page.templateId = 241;
  p->page.title = p->title;
  auto& c = p->page.controls;
  // A group box's controls start 23 pixels below its top, under its title.
  c.push_back(Control(0, ControlKind::GroupBox, "ウィンドウ設定", 6, 4, 508, 232));
  // 27 is the group's top of 4 plus 23. Eight boxes 22 apart put the last at 181, ending at 201,
  // just above the size row.
  int y = 27;
  for (uint32_t id : {1013u, 1012u, 1011u, 1010u, 1009u, 1008u, 1006u, 1016u}) {
    c.push_back(Control(id, ControlKind::CheckBox, "", 14, y, 492, 20));
    y += 22;
  }
  c.push_back(Control(0, ControlKind::Label, "ウィンドウサイズ", 14, 210, 100, 16));
  c.push_back(Control(0, ControlKind::Label, "横幅", 118, 210, 30, 16));
  // The edits are 22 high and the labels 16, so starting 3 pixels higher centres both on the same
  // line. Each spin button starts where its edit ends, here 150 + 52 = 202.
  c.push_back(Control(kWidthEdit, ControlKind::Edit, "", 150, 207, 52, 22));
  c.push_back(Control(kWidthSpin, ControlKind::SpinButtons, "", 202, 207, 16, 22));
  c.push_back(Control(0, ControlKind::Label, "縦幅", 230, 210, 30, 16));
  c.push_back(Control(kHeightEdit, ControlKind::Edit, "", 262, 207, 52, 22));
  c.push_back(Control(kHeightSpin, ControlKind::SpinButtons, "", 314, 207, 16, 22));
  c.push_back(Control(0, ControlKind::GroupBox, "サウンド設定", 6, 242, 508, 86));
  // This box is 34 high because its caption has two lines.
  c.push_back(Control(1015, ControlKind::CheckBox, "", 14, 265, 492, 34));
  c.push_back(Control(1014, ControlKind::CheckBox, "", 14, 301, 492, 20));
  c.push_back(Control(0, ControlKind::GroupBox, "内部設定", 6, 334, 508, 116));
  y = 357;
  for (uint32_t id : {1003u, 1004u, 1005u, 1007u}) {
    c.push_back(Control(id, ControlKind::CheckBox, "", 14, y, 492, 20));
    y += 22;
  }
  // Must come after the last check box is added, since the result of Find is used directly.
  for (const CheckField& f : kChecks) p->page.Find(f.id)->text = f.text;
  p->onInit = [](SettingsDialog&, DialogPage& page) {
    // Four characters are enough for kMaxSize, so a longer number cannot be entered.
    Dialog::LimitText(page, kWidthEdit, 4);
    Dialog::LimitText(page, kHeightEdit, 4);
  };
  p->onLoad = LoadSystemPage;
  // A size edit left with text that was not taken (no number, or one below
  // the picture's size) keeps the sheet open and says what it takes.
  p->onCheck = [](SettingsDialog& d, DialogPage& page) {
    for (const SizeEdit& e : kSizeEdits) {
      if (ShowsField(d, page, e)) continue;
      const std::string text = std::string("ウィンドウサイズの") + e.name + "には " + std::to_string(e.min) + " から " +
                               std::to_string(kMaxSize) + " までの数を入力してください。";
      platform::ShowBox(d.Title(), text, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
      return false;
    }
    return true;
  };
  // No store: an edit that passes the check shows its field, which already
  // holds what was typed.
  p->onCommand = SystemPageCommand;
  return p;
}

// Run calls this after clearing the old pages. The title set here also heads the warning box that
// the page's check shows.
void EngineSettingsDialog::AddPages() {
  SetTemplate(245, "詳細設定");
  Pages().push_back(MakeSystemPage());
}

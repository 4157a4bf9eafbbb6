#pragma once
// The settings-dialog framework: a modal sheet with a tab per page, each
// page a set of controls over the sheet's working copies of the settings.
// Pages work on their control models (platform/Dialog.h), so every page
// callback runs the same with the Qt dialog and headless.
//
// The game's settings sheet derives from SettingsDialog and adds its pages
// and blocks; EngineSettingsDialog is the sheet with the engine's own page
// alone (the system page, 241).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/SystemConfig.h"
#include "platform/Dialog.h"
#include "platform/WindowMessages.h"

class SettingsDialog;
using DialogPage = platform::DialogPage;

// Messages and notification codes a page's onCommand receives.
namespace dialog_msg {
constexpr uint32_t Command = 0x0111;  // wParam: low the control id, high the code; lParam: the id
constexpr uint32_t HScroll = 0x0114;  // slider: wParam low kThumbPosition, high the position; lParam: id
constexpr uint32_t VScroll = 0x0115;  // spin: wParam kLineUp or kLineDown; lParam: the id
constexpr uint32_t kClicked = 0;        // BN_CLICKED
constexpr uint32_t kSelChange = 1;      // CBN_SELCHANGE
constexpr uint32_t kEditChange = 0x0300;  // EN_CHANGE
constexpr uint32_t kLineUp = 0;
constexpr uint32_t kLineDown = 1;
constexpr uint32_t kThumbPosition = 4;
}  // namespace dialog_msg

struct SettingsPage {
  uint16_t templateId = 0;
  std::string title;
  DialogPage page;  // its controls
  std::function<void(SettingsDialog&, DialogPage&)> onInit;
  std::function<void(SettingsDialog&, DialogPage&)> onLoad;
  std::function<void(SettingsDialog&, DialogPage&)> onStore;
  // Before any page stores, at the button of id 1: false refuses what the
  // player entered on the page (the page has told why) and the dialog
  // stays open.
  std::function<bool(SettingsDialog&, DialogPage&)> onCheck;
  std::function<bool(SettingsDialog&, DialogPage&, uint32_t message, platform::WParam, platform::LParam)> onCommand;
};

class SettingsDialog : public platform::DialogModel {
 public:
  SettingsDialog();
  ~SettingsDialog() override;

  // 1 OK, 2 Cancel, -1 when the dialog could not be made (after its box).
  int32_t Run(SystemConfig& config);

  SystemConfigBlock& System() { return system_; }
  std::vector<std::unique_ptr<SettingsPage>>& Pages() { return pages_; }
  uint16_t TemplateId() const { return templateId_; }

  // platform::DialogModel
  std::string Title() override { return title_; }
  // Room for every text of the pages in the dialog face (12 pixels) and for
  // the controls page's 29 combo boxes.
  int Width() override { return 540; }
  int Height() override { return 576; }
  DialogPage& Frame() override { return frame_; }
  size_t PageCount() override { return pages_.size(); }
  DialogPage& Page(size_t index) override { return pages_[index]->page; }
  int CurrentPage() override;
  void Initialize() override;
  int OnEvent(int page, uint32_t id, platform::DialogEvent event, int value, const std::string& text) override;

  std::vector<platform::DialogMenuItem> SystemMenu() override { return systemMenu_; }

  // The index of the page to show; the base keeps one for the whole run of
  // the program, so the sheet opens on the page last shown.
  virtual int32_t* CurrentPageSlot();

 protected:
  // The subclass sets the template and the title and adds its pages.
  virtual void AddPages() = 0;
  // The subclass resets its own blocks (the defaults button).
  virtual void ResetToDefaults() = 0;
  void SetTemplate(uint16_t id, const std::string& title) {
    templateId_ = id;
    title_ = title;
  }
  // An entry of the dialog's system menu; choosing it, or clicking a frame
  // button of the same id, calls OnSystemCommand.
  void AddSystemMenuItem(uint32_t id, const std::string& text) { systemMenu_.push_back({id, text}); }
  virtual void OnSystemCommand(uint32_t id) {}

 private:
  void ShowPage(int index);
  void RestoreDefaults();

  std::vector<std::unique_ptr<SettingsPage>> pages_;
  uint16_t templateId_ = 0;
  std::string title_;
  SystemConfigBlock system_;
  DialogPage frame_;
  std::vector<platform::DialogMenuItem> systemMenu_;
};

// The system page (241, "システム設定") over the sheet's engine block.
std::unique_ptr<SettingsPage> MakeSystemPage();

// The sheet with the system page alone.
class EngineSettingsDialog : public SettingsDialog {
 protected:
  void AddPages() override;
  void ResetToDefaults() override {}
};

// Control operations on a page's controls.
namespace Dialog {
// A control at a place of its page (pixels).
platform::DialogControl MakeControl(uint32_t id, platform::ControlKind kind, const std::string& text, int x, int y,
                                    int width, int height);
void InitSlider(DialogPage& page, uint32_t id, int min, int max, int line, int pageSize, int tickStep);
void SetSliderPos(DialogPage& page, uint32_t id, int pos);
int GetSliderPos(DialogPage& page, uint32_t id);
void SetCheck(DialogPage& page, uint32_t id, bool on);
bool GetCheck(DialogPage& page, uint32_t id);
void SetItemTextF(DialogPage& page, uint32_t id, const char* format, ...) __attribute__((format(printf, 3, 4)));
std::string GetItemText(DialogPage& page, uint32_t id);
void EnableItem(DialogPage& page, uint32_t id, bool enabled);
void LimitText(DialogPage& page, uint32_t id, int limit);
void AddComboItem(DialogPage& page, uint32_t id, const std::string& text, int32_t value);
void SelectComboByData(DialogPage& page, uint32_t id, int32_t value);
// The selected item's data; -1 without a selection.
int32_t GetComboData(DialogPage& page, uint32_t id);
// A decimal number in the edit (at most 255 characters read) is clamped
// into min..max and stored; anything else leaves value as it was.
void ReadEditNumber(DialogPage& page, uint32_t id, int32_t& value, int32_t min, int32_t max);
// The edit's text as a whole decimal number (no sign, no leading zero, no
// other character; at most 255 characters read): true and the number, or
// false.
bool EditNumber(DialogPage& page, uint32_t id, uint32_t& number);
}  // namespace Dialog

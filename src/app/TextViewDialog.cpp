/*
 * Shows a whole text file in a modal dialog with a monospaced view and one close button. The
 * constructor loads the text and lays out both controls in the frame, Run hands the dialog to the
 * platform's modal loop, and OnEvent decides when it ends.
 */
#include "app/TextViewDialog.h"

#include "core/File.h"
#include "core/Path.h"
#include "platform/MessageBox.h"

using platform::ControlKind;
using platform::DialogControl;

TextViewDialog::TextViewDialog(const std::string& title, const Path& path) : title_(title) {
  DialogControl view;
  view.id = 1023;
  view.kind = ControlKind::TextView;
  view.x = 8;
  view.y = 8;
  view.width = 624;
  view.height = 420;
  view.monospace = true;
  File file;
  // An unreadable file shows an empty text.
  if (file.OpenRead(path, true) == 0 && file.GetSize() > 0)
    view.text.assign(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
  // push_back stores a copy, so a field set on view after this line would not reach the frame.
  frame_.controls.push_back(view);
  DialogControl close;
  close.id = 1;
  close.kind = ControlKind::Button;
  close.text = "閉じる";
  close.x = 528;
  close.y = 440;
  close.width = 104;
  close.height = 28;
  frame_.controls.push_back(close);
}

// Id 2 ends the dialog as well, although no control made here carries it.
int TextViewDialog::OnEvent(int, uint32_t id, platform::DialogEvent event, int, const std::string&) {
  if (event == platform::DialogEvent::Close) return 1;
  if (event == platform::DialogEvent::Clicked && (id == 1 || id == 2)) return 1;
  return 0;
}

int32_t TextViewDialog::Run(const std::string& title, const Path& path) {
  TextViewDialog dialog(title, path);
  const int r = platform::RunModalDialog(dialog);
  if (r == -1)
    platform::ShowBox("エラー", "設定ダイアログの生成に失敗しました", platform::BoxButtons::Ok,
                      platform::BoxIcon::Error);
  return r;
}

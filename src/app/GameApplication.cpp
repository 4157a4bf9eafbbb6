#include "app/GameApplication.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "app/AppServices.h"
#include "app/GameManager.h"
#include "app/MainMenu.h"
#include "app/settings/SystemConfig.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/InstanceMutex.h"
#include "core/OsServices.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

using platform::BoxAnswer;
using platform::BoxButtons;
using platform::BoxIcon;

namespace {

std::string ConfigPath() { return GetProgramDirectory() + "UserData\\Config.ini"; }

void Box(const char* caption, const std::string& text, bool markShown) {
  if (markShown) MarkFatalErrorShown();
  platform::ShowBox(caption, text, BoxButtons::Ok, BoxIcon::Error);
}

}  // namespace

// One side never shrinks the other: a stored 100000 x 600 is as wide as the
// screen allows and 600 high. The settings file is edited by hand and by the
// settings editor, and a size of 65535 x 65535 cannot even be allocated: the
// game would end at every start. On a screen too small for the picture, a
// side the picture does not fit fills the screen instead (the picture is
// drawn scaled to the window, and the whole of it stays in sight) for that
// run: the size read next time is raised to the picture's again.
void FitClientSizeToScreen(const MainWindow& win, int32_t& width, int32_t& height) {
  // The whole window, its frame and menu bar included, within the work
  // area (the screen without the desktop's panels).
  const platform::WindowRect work = GetWorkArea();
  const int32_t sw = work.Width(), sh = work.Height();
  platform::WindowRect outer;
  win.WindowRectForClientRect(platform::WindowRect{0, 0, width, height}, outer);
  const int32_t maxW = sw - (outer.Width() - width), maxH = sh - (outer.Height() - height);
  if (maxW < 1 || maxH < 1) return;
  const auto clampSide = [](int32_t side, int32_t picture, int32_t most) {
    return std::clamp(side, std::min(picture, most), most);
  };
  const int32_t given = width;
  width = clampSide(width, kMinClientWidth, maxW);
  // The menu bar's lines depend on the width: the frame's height is that of
  // the width the window gets (a narrow one's menu bar wraps).
  int32_t mostH = maxH;
  if (width != given) {
    win.WindowRectForClientRect(platform::WindowRect{0, 0, width, height}, outer);
    mostH = std::max<int32_t>(1, sh - (outer.Height() - height));
  }
  height = clampSide(height, kMinClientHeight, mostH);
}

int32_t GameApplication::Configure(WindowSettings& s) {
  s.title = "Sorvane";
  s.className = kMainWindowClass;
  s.width = 800;
  s.height = 600;
  s.style = 0xCB0000;
  s.largeIconId = 186;
  s.smallIconId = 192;
  s.menuId = kMainMenuId;
  return 0;
}

int32_t GameApplication::Initialize() {
  SetBaseDirectory(GetProgramDirectory());
  if (CreateDirectoryIfMissing(Path(GetProgramDirectory() + "UserData")) != 0) {
    platform::ShowBox("Sorvane",
                      "UserDataフォルダを作成できません\nCDドライブなどの読取専用ドライブからプログラムを実行していないか\n"
                      "ディスクが読取専用でないか、ディスクの空き容量が充分であるか確認してください\n"
                      "UserDataフォルダが無い場合、今後ファイルの保存に失敗する可能性があります\n",
                      BoxButtons::Ok, BoxIcon::Error);
    SuppressSaveErrors();
  }
  // A write killed half-way (power cut, killed process) left its hidden
  // temporary file beside the file it was to replace; the file itself is
  // whole. Nothing else writes there before this point.
  platform::RemoveStaleWriteFiles(GetProgramDirectory() + "UserData");
  SystemConfig& config = GetSystemConfig();
  config.Reset();
  Path path(ConfigPath());
  if (!LooseFileExists(path)) return 0;
  if (config.Read(path) != 0) {
    if (platform::ShowBox("Sorvane",
                          "設定データファイルを開けません\n設定データを初期化して処理を続行しますか？\n"
                          "処理を続けた場合、ゲームの設定情報が失われます",
                          BoxButtons::YesNo, BoxIcon::Error) != BoxAnswer::Yes)
      throw CException_Internal("");
    config.Reset();
  }
  MainWindow& win = GetMainWindow();
  int32_t width = config.GetWidth(), height = config.GetHeight();
  FitClientSizeToScreen(win, width, height);
  win.SetClientSize(width, height);
  int32_t x = config.GetPosX(), y = config.GetPosY();
  // The place: within the work area, like the size.
  const platform::WindowRect work = GetWorkArea();
  int32_t ww, wh;
  win.GetWindowSize(ww, wh);
  if (x == kConfigPositionNotSet || y == kConfigPositionNotSet) {
    // The window was placed in the middle for the first size it had; one
    // that now sticks out of the work area goes in the middle too.
    int32_t wx, wy;
    win.GetWindowPosition(wx, wy);
    if (wx < work.left || wy < work.top || wx + ww > work.right || wy + wh > work.bottom)
      win.SetWindowPosition(work.left + std::max(0, (work.Width() - ww) / 2),
                            work.top + std::max(0, (work.Height() - wh) / 2));
  } else {
    if (x + ww >= work.right) x = work.right - ww;
    if (y + wh >= work.bottom) y = work.bottom - wh;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    win.SetWindowPosition(x, y);
  }
  return 0;
}

void GameApplication::RunLoop() {
  AppServices services(*this);
  try {
    GameManager manager(GetMainWindow());
    manager.Run();
  } catch (const CException_Internal&) {
    // Its box was already shown.
  } catch (const CException_Script&) {
    Box("Sorvane - 予期せぬスクリプトエラー", "スクリプトの実行に失敗しました", false);
  } catch (const CException_IO& e) {
    Box("Sorvane - 予期せぬ入出力エラー", e.Message(), false);
  } catch (const CException& e) {
    Box("Sorvane - 予期せぬシステムエラー", e.Message(), false);
  } catch (const std::bad_alloc&) {
    Box("Sorvane - メモリエラー", "メモリの確保に失敗しました", true);
  } catch (const std::bad_exception& e) {
    Box("Sorvane - 予測不可能な例外エラー", e.what(), true);
  } catch (const std::length_error& e) {
    Box("Sorvane - ロジックエラー(冗長エラー)", e.what(), true);
  } catch (const std::out_of_range& e) {
    Box("Sorvane - ロジックエラー(範囲外参照)", e.what(), true);
  } catch (const std::invalid_argument& e) {
    Box("Sorvane - ロジックエラー(無効な引数)", e.what(), true);
  } catch (const std::domain_error& e) {
    Box("Sorvane - ロジックエラー(ドメインエラー)", e.what(), true);
  } catch (const std::logic_error& e) {
    Box("Sorvane - ロジックエラー(不明なエラー)", e.what(), true);
  } catch (const std::range_error& e) {
    Box("Sorvane - ランタイムエラー(範囲エラー)", e.what(), true);
  } catch (const std::overflow_error& e) {
    Box("Sorvane - ランタイムエラー(オーバーフロー)", e.what(), true);
  } catch (const std::underflow_error& e) {
    Box("Sorvane - ランタイムエラー(アンダーフロー)", e.what(), true);
  } catch (const std::runtime_error& e) {
    Box("Sorvane - ランタイムエラー(不明なエラー)", e.what(), true);
  }
}

int32_t GameApplication::Shutdown() {
  if (shutDown_) return 0;
  shutDown_ = true;
  // A failed write shows the writer's own save-error box: one failure, one box.
  SaveSettingsAtExit(GetSystemConfig(), GetMainWindow(), Path(ConfigPath()));
  return 0;
}

int RunGameProgram() {
  SingleInstanceGuard guard;
  CheckSingleInstance(guard, false);
  if (!guard.IsFirstInstance()) return 0;
  try {
    GameApplication app;
    app.Run();
  } catch (const CException_Internal&) {
    // Its box was already shown.
  } catch (const CException_Script&) {
    MarkFatalErrorShown();
    platform::ShowBox("スクリプトエラー", "スクリプトの実行に失敗しました", BoxButtons::Ok, BoxIcon::Error);
  } catch (const CException& e) {
    platform::ShowBox("Sorvane - 例外エラー", e.Message(), BoxButtons::Ok, BoxIcon::Error);
  } catch (const std::bad_alloc&) {
    Box("Sorvane - メモリエラー", "メモリの確保に失敗しました", true);
  } catch (const std::bad_exception&) {
    Box("Sorvane - 予測不能例外エラー", "予測不能な例外エラーです", true);
  }
  return 0;
}

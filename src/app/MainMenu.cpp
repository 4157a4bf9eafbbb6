/*
 * Supplies the main window's menu as one static table and hooks it, with a window-size query, into
 * the window layer. The first number of an entry is its depth, so the order of the table is its
 * structure: the 32bit entry at 2 sits under the screen mode entry at 1, which sits under the
 * settings entry at 0.
 */
#include "app/MainMenu.h"

#include "app/settings/SystemConfig.h"
#include "core/MainWindow.h"

const std::vector<platform::MenuEntry>& MainMenuTable() {
  using E = platform::MenuEntry;
  static const std::vector<E> table = {
      E{0, 0, "システム(&S)", false, false},
      E{1, kMenuExit, "終了(&X)", false, false},
      E{0, 0, "設定(&C)", false, false},
      E{1, 0, "スクリーンモード(&S)", false, false},
      E{2, kMenuFullScreen32, "フルスクリーン( 32bit )", true, false},
      E{2, kMenuFullScreen24, "フルスクリーン( 24bit )", true, false},
      E{2, kMenuFullScreen16, "フルスクリーン( 16bit )", true, false},
      E{2, kMenuFullScreenExpanded, "フルスクリーン( 拡大 )", true, false},
      E{2, 0, "", false, true},
      E{2, kMenuWindow, "ウィンドウ", true, false},
      E{1, kMenuRestoreWindowSize, "ウィンドウサイズを標準に戻す(&W)", false, false},
      E{1, kMenuSettings, "詳細設定(&C)...", false, false},
      E{1, 0, "", false, true},
      // The desktop's volume control (the mixer the game starts).
      E{1, kMenuVolumeControl, "ボリュームコントロールを開く(&V)...", false, false},
      E{0, 0, "ヘルプ(&H)", false, false},
      E{1, kMenuReadMe, "ReadMeを見る(&R)", false, false},
      E{1, kMenuDiagnosis, "診断情報を見る(&D)", false, false},
      E{1, kMenuWebSite, "Webサイトを見る(&W)", false, false},
      E{1, 0, "", false, true},
      E{1, kMenuVersion, "バージョン情報(&V)", false, false},
  };
  return table;
}

void RegisterApplicationResources() {
  RegisterMenuResource(kMainMenuId, MainMenuTable());
  // Reads the settings at each call, so a changed lock counts without registering again.
  MainWindow::SetSizeLockQuery([] { return GetSystemConfig().IsLockWindowSize(); });
}

// Prefloom, the settings tool. It reads no command-line options.
//
// The entry sets up the platform's dialogs and boxes (Qt) and runs the
// tool; no sound, no game window.

#include "platform/qt/QtPlatform.h"
#include "tools/settings/SettingsTool.h"

int main(int argc, char** argv) {
  platform::qt::Install(argc, argv);
  const int code = RunSettingsTool();
  platform::qt::Uninstall();
  return code;
}

#pragma once
// Prefloom, the settings tool: edits the game's three settings files
// ("UserData/Config.ini", "UserData/SVConfig.ini", "UserData/SVKeyMap.dat")
// with the game's own settings sheet, without starting the game. It shares
// code, not memory, with the game: the files are the only link.

#include <cstdint>
#include <string>

#include "gamedata/settings/SettingsSheet.h"
#include "platform/MessageBox.h"

// Source-file ids in the tool's error codes.
enum : int {
  kSourceSettingsTool = 1,
  kSourceVoiceList = 7,
};

constexpr const char* kToolCaption = "Sorvane 設定ツール";
// The class a second start looks for; none of the tool's windows has it, so
// a second start simply ends.
constexpr const char* kToolWindowClass = "KX_SORVANE_CONFIG";
constexpr uint32_t kAboutCommand = 2000;

// Where the tool runs: its folder (the base of every path, with a trailing
// "\") and its program file (the single-instance lock's name).
struct SettingsToolPlace {
  std::string folder;
  std::string programFile;
};

// The program: the running program's own place. 0 after Cancel or a good
// save, 1 after a fatal or load-error box or a failed save.
int RunSettingsTool();
int RunSettingsTool(const SettingsToolPlace& place);

// The tool's boxes name it ("Sorvane 設定ツール - ...", "Code: KX05.C-1.0-...")
// and show its icon.
void InstallSettingsToolIdentity();
platform::ProgramIcon MakeSettingsToolIcon();

// Whether the game of the same folder runs (its single-instance lock is
// held). The lock is probed and released at once.
bool IsGameRunningBeside(const std::string& programFile);

// The game's sheet as the tool shows it: its own caption, the About entry
// (system menu and "?" button, command 2000), every full-screen depth the
// display offers.
class SettingsToolSheet : public SettingsSheet {
 public:
  SettingsToolSheet();

 protected:
  void AddPages() override;
  void OnSystemCommand(uint32_t id) override;
};

// "バージョン情報": the tool's name, version and credits, with its icon.
void ShowSettingsToolAbout();

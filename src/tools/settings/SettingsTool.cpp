#include "tools/settings/SettingsTool.h"


#include "app/settings/SystemConfig.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/InstanceMutex.h"
#include "core/Path.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/KeyMap.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"
#include "tools/settings/VoiceList.h"

using platform::BoxAnswer;
using platform::BoxButtons;
using platform::BoxIcon;

namespace {

// Lines of the start-up's own reports.
enum : int { kLineWriteSystem = 64, kLineWriteGame = 66, kLineWriteKeys = 68 };

const char kAboutText[] =
    "Sorvane 設定ツール version 1.0\n"
    "\n"
    "Sorvane プロジェクト\n"
    "Prefloom 開発チーム";

const char kGameRunningText[] =
    "Sorvane が起動しています\n\n"
    "ゲームは終了するときに自分の設定を保存するため、"
    "ここで変更した設定はゲームの終了時に上書きされます\n"
    "ゲームを終了してから設定を変更することをお勧めします\n\n"
    "このまま設定ツールを続けますか？";

std::string FolderOf(const std::string& file) {
  std::string folder = DirectoryPart(file);
  if (!folder.empty() && folder.back() != '\\') folder.push_back('\\');
  return folder;
}

// The writer's result, then the tool's own box when it failed. True when
// the file was written.
bool Written(uint32_t result, int line, const Path& path) {
  if (result == 0) return true;
  ShowSaveError(kSourceSettingsTool, line, result, path);
  return false;
}

// The tool reads the game's own data (the voice list, loose or packed) as
// the game does: confined to the game folder, so that a name or a link
// leading out of it is refused with the reader's "Load Error" box, as the
// game refuses it. The earlier state comes back at the end of the scope.
class ConfinedReads {
 public:
  ConfinedReads() : kept_(AreReadsConfinedToGameFolder()) { ConfineReadsToGameFolder(true); }
  ~ConfinedReads() { ConfineReadsToGameFolder(kept_); }
  ConfinedReads(const ConfinedReads&) = delete;
  ConfinedReads& operator=(const ConfinedReads&) = delete;

 private:
  bool kept_;
};

int RunInPlace(const SettingsToolPlace& place) {
  SetBaseDirectory(place.folder);
  // A folder that cannot be made shows nothing here: the writers report.
  CreateDirectoryIfMissing(Path(place.folder + "UserData"));
  if (IsGameRunningBeside(place.programFile) &&
      platform::ShowBox(kToolCaption, kGameRunningText, BoxButtons::YesNo, BoxIcon::Warning, 1) != BoxAnswer::Yes)
    return 0;

  SystemConfig system;
  GameConfig game;
  KeyMap keys;
  VoiceList voices;
  {
    const ConfinedReads confined;
    voices.Read(Path("SVSystem\\Voice.txt"));
  }
  const VoiceNames names = voices.Names();
  const Path systemPath("UserData\\Config.ini"), gamePath("UserData\\SVConfig.ini"), keysPath("UserData\\SVKeyMap.dat");
  // A missing or damaged file leaves the defaults, or what was read before
  // the damage. The settings are the player's own files, not the game's:
  // read wherever "UserData" or a file of it leads (a folder kept with the
  // player's other files, a file synced elsewhere).
  system.Read(systemPath);
  game.Read(gamePath, &names);
  keys.Read(keysPath);

  SettingsToolSheet sheet;
  if (sheet.Run(system, game, keys, &names, voices.Rows(), SettingsSheet::DisplayDepths()) != 1) return 0;
  system.CopyFromDialog(sheet.System());
  game.SetSettings(sheet.Settings);
  keys.Codes() = sheet.KeyCodes;
  // Each file is written even when one before it failed.
  bool ok = Written(static_cast<uint32_t>(system.Write(systemPath)), kLineWriteSystem, systemPath);
  ok = Written(game.Write(gamePath), kLineWriteGame, gamePath) && ok;
  ok = Written(keys.Write(keysPath), kLineWriteKeys, keysPath) && ok;
  return ok ? 0 : 1;
}

}  // namespace

void InstallSettingsToolIdentity() {
  SetErrorBoxIdentity(std::string(kToolCaption) + " - ", "KX05.C-1.0");
  platform::SetProgramIcon(MakeSettingsToolIcon());
}

int RunSettingsTool() {
  InstallSettingsToolIdentity();
  SettingsToolPlace place;
  try {
    place.programFile = GetProgramFilePath();
    place.folder = GetProgramDirectory();
  } catch (const CException&) {
    return 1;
  }
  return RunSettingsTool(place);
}

int RunSettingsTool(const SettingsToolPlace& place) {
  SingleInstanceGuard guard;
  CheckSingleInstance(guard, false, &place.programFile, kToolWindowClass);
  if (!guard.IsFirstInstance()) return 0;
  try {
    return RunInPlace(place);
  } catch (const CException&) {
    // The box that ended the run was shown (fatal and load errors), or the
    // failure has none: the tool ends either way, and says so.
    return 1;
  }
}

bool IsGameRunningBeside(const std::string& programFile) {
  platform::InstanceLock probe;
  const std::string name = MakeInstanceMutexName(FolderOf(programFile) + "Sorvane");
  const bool held = probe.Acquire(platform::Cp932ToUtf8(name));
  probe.Release();
  return held;
}

SettingsToolSheet::SettingsToolSheet() {
  AddSystemMenuItem(kAboutCommand, "バージョン情報(&A)");
  // In the row of buttons, between the defaults button (3) and 適用.
  int y = 0;
  if (const platform::DialogControl* defaults = Frame().Find(3)) y = defaults->y;
  Frame().controls.push_back(Dialog::MakeControl(kAboutCommand, platform::ControlKind::Button, "?", 146, y, 28, 28));
}

void SettingsToolSheet::AddPages() {
  SettingsSheet::AddPages();
  SetTemplate(245, kToolCaption);
}

void SettingsToolSheet::OnSystemCommand(uint32_t id) {
  if (id >= kAboutCommand && id <= kAboutCommand + 15) ShowSettingsToolAbout();
}

void ShowSettingsToolAbout() {
  platform::BoxRequest box;
  box.caption = "バージョン情報";
  box.text = kAboutText;
  box.buttons = BoxButtons::Ok;
  box.icon = BoxIcon::Information;
  box.programIcon = true;
  platform::ShowBox(box);
}

platform::ProgramIcon MakeSettingsToolIcon() {
  // 32 x 32: a rounded dark-blue plate with three slider rails and their
  // knobs at different places.
  platform::ProgramIcon icon;
  icon.width = icon.height = 32;
  icon.argb.assign(32 * 32, 0);
  auto put = [&](int x, int y, uint32_t c) {
    if (x >= 0 && x < 32 && y >= 0 && y < 32) icon.argb[static_cast<size_t>(y * 32 + x)] = c;
  };
  for (int y = 1; y < 31; ++y)
    for (int x = 1; x < 31; ++x) {
      // Corners rounded with a radius of 6.
      const int cx = x < 7 ? 7 - x : (x > 24 ? x - 24 : 0);
      const int cy = y < 7 ? 7 - y : (y > 24 ? y - 24 : 0);
      if (cx * cx + cy * cy > 36) continue;
      const uint32_t shade = static_cast<uint32_t>(0x50 + (30 - y) * 2);
      put(x, y, 0xFF000000u | (0x20u << 16) | ((shade / 2) << 8) | shade);
    }
  const int knobs[3] = {11, 21, 15};
  for (int row = 0; row < 3; ++row) {
    const int y = 8 + row * 8;
    for (int x = 6; x < 26; ++x) put(x, y, 0xFFD8E0F0u);
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        if (dx * dx + dy * dy <= 9) put(knobs[row] + dx, y + dy, dx * dx + dy * dy <= 4 ? 0xFFFFC040u : 0xFF805010u);
  }
  return icon;
}

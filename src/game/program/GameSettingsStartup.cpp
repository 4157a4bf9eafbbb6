// The game's settings sheet in the settings menu: it edits copies of the
// engine block, the game settings and the key map; after OK the game
// settings and key map are applied and written to "UserData/".
#include <memory>

#include "app/GameHooks.h"
#include "app/settings/SystemConfig.h"
#include "core/Path.h"
#include "gamedata/base/GameData.h"
#include "gamedata/base/SystemFunctions.h"
#include "gamedata/base/SystemTables.h"
#include "game/program/ProgramSteps.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/KeyMap.h"
#include "gamedata/settings/SettingsSheet.h"

namespace {
std::unique_ptr<SettingsSheet> g_sheet;
VoiceNames g_voices;

SettingsSheet::VoiceRows RowsOf(const SystemTables& tables) {
  std::vector<std::string> names, groups;
  for (const auto& [name, entry] : tables.Voices()) {
    names.push_back(name);
    groups.push_back(entry->group == kVoiceGroupFemale ? "Female" : entry->group == kVoiceGroupMale ? "Male" : "");
  }
  return SettingsSheet::RowsFromTable(names, groups);
}
}  // namespace

void RegisterGameSettingsSheet() {
  SettingsSheetRun run;
  run.run = [](SystemConfigBlock& block) {
    const SystemTables& tables = SystemTables::Instance();
    g_voices = VoiceNamesOf(tables);
    g_sheet = std::make_unique<SettingsSheet>();
    return g_sheet->RunOnBlock(block, GetGameConfig(), GetKeyMap(), &g_voices, RowsOf(tables),
                               SettingsSheet::DisplayDepths());
  };
  run.applyAndWrite = [] {
    if (!g_sheet) return;
    GetGameConfig().SetSettings(g_sheet->Settings);
    GetKeyMap().Codes() = g_sheet->KeyCodes;
    g_sheet.reset();
    // A failed file offers the "Save Error" box (the settings writer its own).
    GetGameConfig().Write(Path("UserData\\SVConfig.ini"));
    WriteSheetKeyMap();
  };
  RegisterSettingsSheet(std::move(run));
}

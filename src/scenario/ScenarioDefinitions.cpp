/*
 * A name missing from the in-memory music or sound table is looked up again in one shared, empty
 * SystemTables, so that its own lookup reports the failure.
 */
#include "scenario/ScenarioDefinitions.h"

#include "gamedata/base/SystemTables.h"

const SystemTables& EmptySystemTables() {
  static const SystemTables empty;
  return empty;
}

Path ScenarioDefinitionTable::MusicFile(const std::string& name) const {
  auto it = musics_.find(name);
  return it != musics_.end() ? it->second : EmptySystemTables().GetMusic(name).path;
}

Path ScenarioDefinitionTable::SoundFile(const std::string& name) const {
  auto it = sounds_.find(name);
  return it != sounds_.end() ? it->second : EmptySystemTables().GetSound(name).path;
}

/*
 * Answers the scenario compiler's name lookups from two borrowed tables, either of which may be
 * null: a missing table makes a yes-or-no check false and a definition lookup null. Definitions go
 * out wrapped in View objects, which ViewOf builds on first use and keeps. Music and sound lookups
 * have no such quiet answer and fall back to the shared empty tables.
 */
#include "scenario/GameScenarioDefinitions.h"

#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/SystemTables.h"

bool GameScenarioDefinitions::HasChar(const std::string& name) const {
  return tables_ != nullptr && tables_->HasChar(name);
}

const ScenarioObjectDefinition* GameScenarioDefinitions::Find(const std::string& name) const {
  return objects_ != nullptr ? ViewOf(objects_->Find(name)) : nullptr;
}

const ScenarioObjectDefinition* GameScenarioDefinitions::FindInChar(const std::string& charName,
                                                                    const std::string& name) const {
  return objects_ != nullptr ? ViewOf(objects_->FindInChar(charName, name)) : nullptr;
}

bool GameScenarioDefinitions::HasFace(const std::string& charName, const std::string& face) const {
  return objects_ != nullptr && objects_->FindInFace(charName, face) != nullptr;
}

bool GameScenarioDefinitions::HasEpisode(const std::string& name) const {
  return tables_ != nullptr && tables_->HasEpisode(name);
}

bool GameScenarioDefinitions::HasMessageBack(const std::string& name) const {
  return tables_ != nullptr && tables_->HasMessageBack(name);
}

Path GameScenarioDefinitions::MusicFile(const std::string& name) const {
  return (tables_ != nullptr ? *tables_ : EmptySystemTables()).GetMusic(name).path;
}

Path GameScenarioDefinitions::SoundFile(const std::string& name) const {
  return (tables_ != nullptr ? *tables_ : EmptySystemTables()).GetSound(name).path;
}

// The cache is keyed by the definition's address and its View holds a reference, so definitions
// must outlive this object and stay where they are. The map holds views by unique_ptr, so a
// returned pointer stays good as more are added.
const ScenarioObjectDefinition* GameScenarioDefinitions::ViewOf(const ObjectDefinition* definition) const {
  if (definition == nullptr) return nullptr;
  std::unique_ptr<View>& view = views_[definition];
  if (!view) view = std::make_unique<View>(*definition);
  return view.get();
}

bool GameScenarioDefinitions::View::HasXDefine(const std::string& name) const {
  return definition_.xDefine.count(name) != 0;
}

bool GameScenarioDefinitions::View::HasYDefine(const std::string& name) const {
  return definition_.yDefine.count(name) != 0;
}

#pragma once
// The lookups of the picture commands answered by the game's own tables:
// the characters of "SVSystem/Char.txt" (SystemTables) and the object
// definitions of "SVSystem/Object.txt" (ObjectDefinitions) with their
// x_define and y_define names.

#include <map>
#include <memory>
#include <string>

#include "scenario/ScenarioDefinitions.h"

class ObjectDefinition;
class ObjectDefinitions;
class SystemTables;

class GameScenarioDefinitions : public ScenarioDefinitions {
 public:
  // Either may be null: no character, or no definition, is then known.
  GameScenarioDefinitions(const SystemTables* tables, const ObjectDefinitions* objects)
      : tables_(tables), objects_(objects) {}

  bool HasChar(const std::string& name) const override;
  const ScenarioObjectDefinition* Find(const std::string& name) const override;
  const ScenarioObjectDefinition* FindInChar(const std::string& charName, const std::string& name) const override;
  bool HasFace(const std::string& charName, const std::string& face) const override;
  bool HasEpisode(const std::string& name) const override;
  bool HasMessageBack(const std::string& name) const override;
  // Without tables every name is missing and reported as such.
  Path MusicFile(const std::string& name) const override;
  Path SoundFile(const std::string& name) const override;

 private:
  class View : public ScenarioObjectDefinition {
   public:
    explicit View(const ObjectDefinition& definition) : definition_(definition) {}
    bool HasXDefine(const std::string& name) const override;
    bool HasYDefine(const std::string& name) const override;

   private:
    const ObjectDefinition& definition_;
  };
  const ScenarioObjectDefinition* ViewOf(const ObjectDefinition* definition) const;

  const SystemTables* tables_;
  const ObjectDefinitions* objects_;
  mutable std::map<const ObjectDefinition*, std::unique_ptr<View>> views_;
};

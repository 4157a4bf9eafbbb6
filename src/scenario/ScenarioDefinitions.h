#pragma once
// What the scenario commands look up while they compile: the characters of
// "SVSystem/Char.txt", the object definitions of "SVSystem/Object.txt" with
// their named positions and face entries, and the music, sound, episode and
// message-back tables. The game's system tables answer through this
// interface; ScenarioDefinitionTable is a plain in-memory answer (tools,
// tests, a compilation without tables).

#include <map>
#include <set>
#include <string>

#include "core/Path.h"

class SystemTables;

// Tables that hold nothing: a name missing from the in-memory tables, or
// looked up without tables, is reported as the game's own tables report it,
// by their look-up.
const SystemTables& EmptySystemTables();

class ScenarioObjectDefinition {
 public:
  virtual ~ScenarioObjectDefinition() = default;
  // Whether the definition's x_define / y_define entries name the position.
  virtual bool HasXDefine(const std::string& name) const = 0;
  virtual bool HasYDefine(const std::string& name) const = 0;
};

class ScenarioDefinitions {
 public:
  virtual ~ScenarioDefinitions() = default;
  virtual bool HasChar(const std::string& name) const = 0;
  // The top-level definition of that name, or null.
  virtual const ScenarioObjectDefinition* Find(const std::string& name) const = 0;
  // The definition of that name in the character's block, or null.
  virtual const ScenarioObjectDefinition* FindInChar(const std::string& charName,
                                                     const std::string& name) const = 0;
  // Whether the character's face block holds the entry.
  virtual bool HasFace(const std::string& charName, const std::string& face) const = 0;
  virtual bool HasEpisode(const std::string& name) const = 0;
  virtual bool HasMessageBack(const std::string& name) const = 0;
  // The file of a Music or Sound table entry. A name the table does not
  // hold ends the program with that table's "Internal Error".
  virtual Path MusicFile(const std::string& name) const = 0;
  virtual Path SoundFile(const std::string& name) const = 0;
};

class ScenarioDefinitionTable : public ScenarioDefinitions {
 public:
  struct Definition : public ScenarioObjectDefinition {
    std::set<std::string> xDefines;
    std::set<std::string> yDefines;
    bool HasXDefine(const std::string& name) const override { return xDefines.count(name) != 0; }
    bool HasYDefine(const std::string& name) const override { return yDefines.count(name) != 0; }
  };

  void AddChar(const std::string& name) { chars_[name]; }
  Definition& AddDefinition(const std::string& name) { return definitions_[name]; }
  Definition& AddCharDefinition(const std::string& charName, const std::string& name) {
    return chars_[charName][name];
  }
  void AddFace(const std::string& charName, const std::string& face) { faces_[charName].insert(face); }
  void AddEpisode(const std::string& name) { episodes_.insert(name); }
  void AddMessageBack(const std::string& name) { messageBacks_.insert(name); }
  void AddMusic(const std::string& name, const Path& file) { musics_[name] = file; }
  void AddSound(const std::string& name, const Path& file) { sounds_[name] = file; }

  bool HasChar(const std::string& name) const override { return chars_.count(name) != 0; }
  const ScenarioObjectDefinition* Find(const std::string& name) const override {
    auto it = definitions_.find(name);
    return it != definitions_.end() ? &it->second : nullptr;
  }
  const ScenarioObjectDefinition* FindInChar(const std::string& charName, const std::string& name) const override {
    auto c = chars_.find(charName);
    if (c == chars_.end()) return nullptr;
    auto it = c->second.find(name);
    return it != c->second.end() ? &it->second : nullptr;
  }
  bool HasFace(const std::string& charName, const std::string& face) const override {
    auto c = faces_.find(charName);
    return c != faces_.end() && c->second.count(face) != 0;
  }
  bool HasEpisode(const std::string& name) const override { return episodes_.count(name) != 0; }
  bool HasMessageBack(const std::string& name) const override { return messageBacks_.count(name) != 0; }
  Path MusicFile(const std::string& name) const override;
  Path SoundFile(const std::string& name) const override;

 private:
  std::map<std::string, Definition> definitions_;
  std::map<std::string, std::map<std::string, Definition>> chars_;
  std::map<std::string, std::set<std::string>> faces_;
  std::set<std::string> episodes_;
  std::set<std::string> messageBacks_;
  std::map<std::string, Path> musics_;
  std::map<std::string, Path> sounds_;
};

#pragma once
// What the picture commands look up while they compile: the characters of
// "SVSystem/Char.txt" and the object definitions of "SVSystem/Object.txt"
// with their named positions. The game's system tables answer through this
// interface; ScenarioDefinitionTable is a plain in-memory answer (tools,
// tests, a compilation without tables).

#include <map>
#include <set>
#include <string>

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

 private:
  std::map<std::string, Definition> definitions_;
  std::map<std::string, std::map<std::string, Definition>> chars_;
};

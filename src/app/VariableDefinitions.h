#pragma once
// "System/Data.def": the engine's persistent script variables. "share"
// variables outlive every play-through (they are kept in "UserData/Share.dat",
// ShareFile.h); "play" variables are kept here for the game.
//
//   declaration := ("share" | "play") type-word "$" name "=" constant ";"

#include <cstdint>
#include <string>

#include "script/values/Variables.h"

class Path;

// Source-file id of the reader's reports.
enum : int { kSourceVariableDefinitions = 20409 };

// The type words of the definitions: "bool" 1, "int" 2, "float" 3,
// "percent" 4, "color" 5, "string" 6, "command" 100, "variant" 200, "void"
// 300 (exact and case-sensitive); any other word 0.
int32_t TypeCodeOfName(const std::string& word);

class VariableDefinitions {
 public:
  VariableDefinitions() = default;
  virtual ~VariableDefinitions() = default;

  void Clear();
  // Reads the file from its folder's pack only. An unreadable file ends the
  // program through the load-error box; a wrong declaration through the
  // "Sintax Error" box, naming the rule it broke (one box per failure).
  void Load(const Path& path);
  // Reads declarations from text (what Load does after opening the file).
  void Parse(const char* text, int32_t length);

  VariableTable& Share() { return share_; }
  VariableTable& Play() { return play_; }
  const VariableTable& Share() const { return share_; }
  const VariableTable& Play() const { return play_; }

 private:
  VariableTable share_;
  VariableTable play_;
};

// The program's one set of definitions.
VariableDefinitions& GetVariableDefinitions();

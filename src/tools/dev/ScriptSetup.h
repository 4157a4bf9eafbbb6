#pragma once
// What the script subcommands share: making a script readable the way a
// screen's script cache reads it, and printing recorded boxes.

#include <string>

// Sets the engine's base folder and makes <script> (relative to it) compile
// as a screen's cache compiles it: from the pack of its folder, else its
// ".tkn" twin there. When neither is packed but the script is a loose file,
// the loose files of its folder are packed into a temporary pack, which
// then serves as the base (includes from other folders are read from their
// own packs); the destructor removes it.
class ScriptSetup {
 public:
  ScriptSetup() = default;
  ScriptSetup(const ScriptSetup&) = delete;
  ScriptSetup& operator=(const ScriptSetup&) = delete;
  ~ScriptSetup();

  // script is an engine string (CP932). False with a message on failure.
  bool Prepare(const std::string& baseFolder, const std::string& script, std::string& error);

 private:
  std::string temporaryRoot_;
  std::string temporaryBase_;
  std::string packPath_;
  std::string folder_;
};

// A recorded box "caption|text" as one UTF-8 line, line ends written as \n.
std::string BoxLine(const std::string& cp932Record);

#pragma once
// What the script subcommands share: naming a script on the command line,
// making it readable the way a screen's script cache reads it, and printing
// recorded boxes.

#include <cstddef>
#include <cstdint>
#include <string>

class ObjectDefinitions;
class SimpleScriptContext;
class SystemTables;

// Sets the engine's base folder and makes the script compile as a screen's
// cache compiles it: from the pack of its folder, else its ".tkn" twin there.
// When neither is packed but the script is a loose file, the loose files of
// its folder are packed into a temporary pack that stands in for that
// folder's pack; every other folder is still read from its own pack in the
// base folder (includes, embeds and far calls into other folders). The
// destructor removes the temporary pack.
class ScriptSetup {
 public:
  ScriptSetup() = default;
  ScriptSetup(const ScriptSetup&) = delete;
  ScriptSetup& operator=(const ScriptSetup&) = delete;
  ~ScriptSetup();

  // baseFolder and script as given on the command line (UTF-8; the base
  // relative to the current folder, the script relative to the base, or
  // either absolute). A script outside the base folder is an error when the
  // base was given (baseGiven); otherwise its own folder becomes the base.
  // False with a message naming the paths on failure.
  bool Prepare(const std::string& baseFolder, bool baseGiven, const std::string& script, std::string& error);

  // The script as the engine names it: CP932, relative to the base folder.
  const std::string& Script() const { return script_; }
  // The script's and the base folder's native paths (UTF-8, absolute).
  const std::string& NativeScript() const { return nativeScript_; }
  const std::string& NativeBase() const { return nativeBase_; }

 private:
  std::string script_;
  std::string nativeScript_;
  std::string nativeBase_;
  std::string temporaryRoot_;  // engine form
  std::string packPath_;       // engine form: the temporary pack
  std::string substituted_;    // engine form: the pack it stands in for
};

// A native path (UTF-8) made absolute against from (an absolute native
// folder) with "." and ".." components resolved and separators made "/".
std::string AbsoluteNativePath(const std::string& path, const std::string& from);
// The current folder (UTF-8, absolute).
std::string CurrentNativeFolder();

// A recorded box "caption|text" as one UTF-8 line, line ends written as \n.
std::string BoxLine(const std::string& cp932Record);
// Prints "box <line>" for each box recorded since the count shown, which
// it advances.
void PrintNewBoxes(size_t& shown);
// A count from 0 to 2^31 - 1 written in decimal digits.
bool ParseCount(const std::string& text, int32_t& out);

// Installs every command handler scripts compile against (object, drawn
// decor, text and 3D commands), as the game's start-up does.
void InstallAllCommandHandlers();

// Loads "SVSystem/Object.txt" and then the system tables of "SVSystem/" as
// the game's first screen does, the share and play variables of Data.txt
// declared in variables (for the conditions and expressions that use
// them). False when a box ended the load (the boxes stay recorded).
bool LoadGameTables(ObjectDefinitions& objects, SystemTables& tables, SimpleScriptContext& variables);

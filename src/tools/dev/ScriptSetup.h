#pragma once
// What the script subcommands share: naming a script on the command line,
// making it readable the way a screen's script cache reads it, and printing
// recorded boxes.

#include <cstddef>
#include <cstdint>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decor/InputScript.h"

class Decor;

#include "gamedata/base/SystemTables.h"

class ObjectDefinitions;
class PixelBuffer;
class Scene;
class SceneManager;
class SimpleScriptContext;

// Sets the engine's base folder and makes the script compile as a screen's
// cache compiles it: from the pack of its folder, else its ".tkn" twin there.
// When neither is packed but the script is a loose file, the loose files of
// its folder are packed into a temporary pack that stands in for that
// folder's pack; every other folder is still read from its own pack in the
// base folder (includes, embeds and far calls into other folders). The
// destructor removes the temporary pack.
// Loads the base folder's "System/BalloonPadding.def", "System/Font.def"
// and "System/TextStyle.def", each when its System pack holds it, as the
// game does at its start. False, with a message naming the pack's native
// path, when the pack is there but damaged (its head, index or one of these
// files unreadable): nothing is loaded then.
bool LoadGameDefinitions(std::string& error);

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

// The share and play variables of Data.txt, copied into a script context
// when the tables hand them over (SystemTables::Load's receiver).
class TableVariables : public TableDataReceiver {
 public:
  explicit TableVariables(SimpleScriptContext& context) : context_(context) {}
  void TakeVariableDefinitions(SystemTables& tables) override;

 private:
  SimpleScriptContext& context_;
};

// Loads "SVSystem/Object.txt" and then the system tables of "SVSystem/" as
// the game's first screen does, the share and play variables of Data.txt
// declared in variables (for the conditions and expressions that use
// them). False when a box ended the load (the boxes stay recorded).
bool LoadGameTables(ObjectDefinitions& objects, SystemTables& tables, SimpleScriptContext& variables);

// A "<ms> hash [name]" line of a timed input file: a checkpoint where the
// picture's hash is printed, named or not.
struct HashPoint {
  uint32_t ms = 0;
  std::string name;  // letters, digits, '-', '_', '.' (not first); may be empty
};
// Whether a checkpoint name can stand as a file name on every system.
bool IsCheckpointName(const std::string& name);

// A timed input file of the run commands (sorvane-dev screen, play): its
// events, its "<ms> hash [name]" lines (by time, in file order at equal
// times) and the last time it names.
struct TimedInputFile {
  InputScript input;
  std::vector<HashPoint> hashes;
  uint32_t lastTime = 0;
};
// Reads and parses the file (a native path); false with a message that
// names the file (and the line of a bad or repeated checkpoint name).
bool ReadTimedInput(const std::string& nativePath, TimedInputFile& out, std::string& error);

// One line per decor of the tree under d (d itself at path, its children
// below it, by name): "tree <path> type=<id> pos=<x>,<y> size=<w>x<h>
// visible=<0|1> opacity=<o>".
void PrintDecorTree(Decor& d, const std::string& path);

// Runs a scene manager headless from its first screen (taken over), as the
// run commands do: before each frame the timed input due is delivered
// through the manager's key filter, then frames of frameMs ms are drawn
// into an 800x600 picture; the boxes are printed as they come, the
// picture's hash at the input's hash lines ("hash <ms> <hex>"), and
// report() prints what the command follows, after the start and after every
// frame. A close the game posts (Exit, EndGame) ends the run after that
// report, printed as "close <ms>". A named hash line prints "hash <ms>
// <hex> <name>"; hashed(point, ms, picture), when given, sees each
// checkpoint's picture after its line is printed. With pngPath (engine
// form), the last frame's picture is written there (pngWritten tells
// whether it could be). drawn(manager, ms, picture), when given, sees each
// frame's picture as soon as it is drawn, before report. The manager is
// shut down at the end and the programs released. False when a fatal
// report ended the run.
using HashedPicture = std::function<void(const HashPoint& point, uint32_t ms, const PixelBuffer& picture)>;
using DrawnFrame = std::function<void(SceneManager& manager, uint32_t ms, const PixelBuffer& picture)>;
bool RunHeadless(Scene* first, TimedInputFile& timed, int32_t frames, int32_t frameMs,
                 const std::function<void(SceneManager&)>& report, const std::string& pngPath = std::string(),
                 bool* pngWritten = nullptr, const HashedPicture& hashed = HashedPicture(),
                 const DrawnFrame& drawn = DrawnFrame());

// The run commands' frame options at args[i]: "--frames N" and "--frame-ms
// M" (above 0); i moves past the value. 0 not one of them, 1 read, 2 a bad
// value (said on standard error, after "sorvane-dev <command>: ").
int ParseFrameOption(const std::vector<std::string>& args, size_t& i, const char* command, int32_t& frames,
                     int32_t& frameMs);

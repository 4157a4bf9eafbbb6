// sorvane-dev episode: reads an episode file as the episode screen reads it
// when a game starts, and prints the element list the runner walks.
#include <cstdio>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/SystemTables.h"
#include "game/episode/EpisodeParser.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "script/values/ExpressionEval.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

const char kUsage[] =
    "usage: sorvane-dev episode [--base <folder>] <file>\n"
    "\n"
    "Reads the episode file <file> (relative to the game folder, or\n"
    "absolute) from the pack of its folder, or from the loose folder when it\n"
    "is not packed, as the game reads \"SVScript/SC/Main.txt\" when a game\n"
    "starts, and prints the flat element list the episode runner walks:\n"
    "  <index> <kind> scene     <label or -> <KIND>(<name> = <value>, ...)\n"
    "  <index> <kind> condition skip <n> <condition>\n"
    "  <index> <kind> jump      <offset, counted from the next element>\n"
    "  <index> <kind> end\n"
    "  <index> <kind> operate   <expression>\n"
    "  <index> <kind> episode   \"<name>\"\n"
    "after a line \"base path <folder>\": the folder the scenes' script\n"
    "paths are taken from (the last \"#base_path\" line of the file holds for\n"
    "every scene).\n"
    "\n"
    "The game folder is --base, else the current folder (the folder of\n"
    "<file> when <file> lies outside the current folder). When the game\n"
    "folder holds the system tables (\"SVSystem/Episode.txt\" and the rest),\n"
    "they are loaded first as the game loads them: episode names must be\n"
    "keys of Episode.txt, and expressions may use the share and play\n"
    "variables of Data.txt. Without them no episode name and no variable is\n"
    "known. A file the game would refuse prints the error box it would show.\n"
    "\n"
    "Exit code: 0 read, 1 refused or not found, 2 usage error.\n";

// Converts the engine's code page 932 text to UTF-8. Names and expression texts from the episode
// file go through it before they are printed.
std::string U(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

// Cuts the base directory off the front of a path that starts with it and returns other paths
// whole. The comparison is byte by byte, so a path that differs in case or separators counts as
// outside; a path equal to the base gives an empty string.
std::string Relative(const std::string& absolute) {
  const std::string base = GetBaseDirectory();
  if (absolute.size() >= base.size() && absolute.compare(0, base.size(), base) == 0) return absolute.substr(base.size());
  return absolute;
}

// An expression without a root node prints as "-", which also keeps ToString from being called
// through a null pointer.
std::string ExpressionText(const Expression& e) { return e.Root() != nullptr ? U(e.Root()->ToString()) : "-"; }

// Builds the text by the element's kind and prints it after the index and the kind's number. The
// casts are static, so each kind value must belong to exactly the class its case names; a new kind
// needs its own case with the matching class.
void PrintElement(size_t index, const EpisodeElement& e) {
  std::string line;
  switch (e.Kind()) {
    case kEpisodeScene: {
      const auto& scene = static_cast<const SceneElement&>(e);
      // A scene without a label prints "-" so that the column is never empty and the scene's kind
      // stays in the same place.
      line = "scene     " + (scene.Name().empty() ? std::string("-") : U(scene.Name())) + " " + U(scene.SceneKind()) + "(";
      for (int i = 0; i < scene.Args().ParamCount(); ++i) {
        const NamedArg* arg = scene.Args().ParamAt(i);
        line += (i ? ", " : "") + U(arg->Name()) + " = " + ExpressionText(*arg->Expression());
      }
      line += ")";
      break;
    }
    case kEpisodeCondition: {
      const auto& c = static_cast<const ConditionElement&>(e);
      line = "condition skip " + std::to_string(c.SkipCount()) + " " + ExpressionText(c.Condition());
      break;
    }
    case kEpisodeJump: {
      const int32_t offset = static_cast<const JumpElement&>(e).Offset();
      // to_string writes the minus sign itself, so only the plus has to be added: 2 prints as
      // "+2", 0 as "+0" and -3 as "-3". As the offset counts from the next element, "+2" at index
      // 4 leads to 4 + 1 + 2 = 7.
      line = "jump      " + std::string(offset >= 0 ? "+" : "") + std::to_string(offset);
      break;
    }
    case kEpisodeEnd:
      line = "end";
      break;
    case kEpisodeOperate:
      line = "operate   " + ExpressionText(static_cast<const OperateElement&>(e).Operation());
      break;
    case kEpisodeTitle:
      line = "episode   \"" + U(static_cast<const EpisodeTitleElement&>(e).EpisodeName()) + "\"";
      break;
    default:
      // An unlisted kind still gets its line, so the printed indices stay without gaps and the
      // skip and jump counts can be followed.
      line = "(kind made by no episode file)";
  }
  std::printf("%4zu %2d %s\n", index, e.Kind(), line.c_str());
}

// Loads the system tables when there are any, then the episode file, and prints the list only once
// the whole file has been read. A refused file therefore gives its boxes and no partial list.
int Run(const std::vector<std::string>& args) {
  std::string base, file;
  bool baseGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // A second --base, or one without a value, does not match here and ends in the usage text. So
    // do a second file name, an empty argument and any other word that starts with a dash.
    if (args[i] == "--base" && i + 1 < args.size() && !baseGiven) {
      base = args[++i];
      baseGiven = true;
    } else if (!args[i].empty() && args[i][0] != '-' && file.empty()) {
      file = args[i];
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  InstallAllCommandHandlers();  // class definitions of Object.txt may use the object commands
  ScriptSetup setup;
  std::string error;
  // The flag is passed along with the folder because "." alone would not tell a default from a
  // folder the user chose; without --base the folder may be taken from the place of the file.
  if (!setup.Prepare(baseGiven ? base : std::string("."), baseGiven, file, error)) {
    std::fprintf(stderr, "sorvane-dev episode: %s\n", error.c_str());
    return 1;
  }

  // These are declared before the environment and the episode that are built with them. C++
  // destroys locals in reverse order, so they outlive both.
  ObjectDefinitions objects;
  SystemTables tables;
  SimpleScriptContext variables;
  // Episode.txt stands for the whole set: if it is there, the tables must load, and a failure ends
  // the run with exit code 1. If it is not, loading is not tried and the run goes on without
  // tables.
  const bool haveTables = PackEntryExists(Path("SVSystem\\Episode.txt"));
  if (haveTables && !LoadGameTables(objects, tables, variables)) {
    std::printf("the system tables of %s did not load:\n", setup.NativeBase().c_str());
    for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
    return 1;
  }
  // This is a notice and not an error, as a file that uses no episode names or variables can still
  // be read. It goes to stderr, so the list on stdout keeps its form.
  if (!haveTables) {
    std::fprintf(stderr, "sorvane-dev episode: no system tables in %s (SVSystem.dat): no episode name or variable is known\n",
                 setup.NativeBase().c_str());
  }

  ScriptEnvironment env(&variables, nullptr);
  EpisodeFile episode;
  try {
    // A null table pointer tells the loader that there are no system tables. Passing the empty
    // object instead would hide the difference between missing tables and loaded ones.
    LoadEpisodeFile(Path(setup.Script()), env, haveTables ? &tables : nullptr, episode);
  } catch (const CException&) {
    std::printf("the episode file %s was refused:\n", setup.NativeScript().c_str());
    for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
    return 1;
  }
  std::printf("base path %s\n", U(Relative(episode.basePath)).c_str());
  // The index is the position in the flat list, which is what the skip counts and jump offsets are
  // measured in.
  for (size_t i = 0; i < episode.elements.size(); ++i) PrintElement(i, *episode.elements[i]);
  return 0;
}

// Registers Run under the name "episode" during static initialization, with the same usage text
// that Run prints for wrong arguments.
const DevCommandRegistrar kRegistrar({"episode", "print the element list of an episode file", kUsage, Run});

}  // namespace
